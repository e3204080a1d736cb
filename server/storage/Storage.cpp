/*
 * Chooses the PostgreSQL or SQLite backend from the prefix of the location text, and gives
 * backends a default way to run one unit of work and commit it.
 */
#include "server/storage/Storage.h"

#include "server/storage/postgres/PostgresStorage.h"
#include "server/storage/sqlite/SqliteStorage.h"

namespace server {

void Storage::Write(const std::function<void(Transaction&)>& work) {
    auto tx = Begin(TransactionMode::Write);
    work(*tx);
    // Skipped when `work` throws; destroying `tx` then rolls everything back.
    tx->Commit();
}

std::unique_ptr<Storage> OpenStorage(const std::string& location, const StorageOptions& options) {
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        return std::make_unique<postgres::PostgresStorage>(location, options);
    // "sqlite:PATH" names a SQLite file as plainly as PATH does.
    if (location.rfind("sqlite:", 0) == 0) return std::make_unique<sqlite::SqliteStorage>(location.substr(7), options);
    return std::make_unique<sqlite::SqliteStorage>(location, options);
}

}  // namespace server
