// The SQLite backend: one database file in WAL mode with foreign keys on, the schema kept by numbered
// migrations applied at open. Read transactions run side by side on pooled connections; write
// transactions are taken one at a time (BEGIN IMMEDIATE under an in-process lock, so writers queue
// instead of spinning on SQLITE_BUSY).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/storage/Storage.h"

namespace server::sqlite {

// One numbered schema step. Versions start at 1 and grow by one.
struct Migration {
    int version;
    const char* name;
    const char* sql;
};
const std::vector<Migration>& Migrations();

class SqliteStorage : public Storage {
public:
    // Opens (creating when missing) the database file and applies the migrations it lacks. Throws
    // StorageError naming the path and the cause: a folder that does not exist, a file that cannot be
    // written, a file that is not a database, a schema newer than this server.
    SqliteStorage(std::string path, const StorageOptions& options);
    ~SqliteStorage() override;

    std::unique_ptr<Transaction> Begin(TransactionMode mode) override;
    std::string Describe() const override { return "sqlite:" + path_; }

    // The schema version after the migrations.
    int SchemaVersion() const { return schemaVersion_; }

    struct Impl;

private:
    std::string path_;
    int schemaVersion_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::sqlite
