// The SQLite backend: one database file in WAL mode with foreign keys on, the schema kept by numbered
// migrations applied at open. Read transactions run side by side on pooled connections. Writes go
// through one writer thread that owns the write connection: it runs the queued requests one after
// the other, each in a savepoint of one shared transaction, and commits them together (group
// commit), so one flush to disk covers many requests and writers never spin on SQLITE_BUSY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Runs on the writer thread in the batch being filled; returns once the batch is durable.
    void Write(const std::function<void(Transaction&)>& work) override;
    std::string Describe() const override { return "sqlite:" + path_; }

    // The schema version after the migrations.
    int SchemaVersion() const { return schemaVersion_; }

    // Committed batches and the requests they held, since the storage was opened, and the requests
    // queued for the writer now.
    struct BatchStats {
        std::uint64_t batches = 0;
        std::uint64_t requests = 0;
        std::size_t queued = 0;
    };
    BatchStats Batches() const;

    // Asked on the writer thread before each batch's commit; false makes the commit fail (SQLite
    // then rolls the batch back, as after a failed flush). For tests of what a failed commit does;
    // an empty function removes it.
    void SetCommitCheck(std::function<bool()> check);
    // Asked on the flusher thread before each sync of the log (synchronous=FULL); false makes the
    // sync fail as a failing disk would. For tests; an empty function removes it.
    void SetFlushCheck(std::function<bool()> check);

    struct Impl;

private:
    std::string path_;
    int schemaVersion_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::sqlite
