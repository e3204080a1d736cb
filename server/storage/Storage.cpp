#include "server/storage/Storage.h"

#include "server/storage/sqlite/SqliteStorage.h"

namespace server {

std::unique_ptr<Storage> OpenStorage(const std::string& location, const StorageOptions& options) {
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        throw StorageError("PostgreSQL storage is not built into this server yet; give a SQLite file path");
    return std::make_unique<sqlite::SqliteStorage>(location, options);
}

}  // namespace server
