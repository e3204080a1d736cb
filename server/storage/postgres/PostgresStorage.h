// The PostgreSQL backend: several server instances share one database. Connections are pooled (the
// pool's size is a setting), statements are prepared once per connection, the schema is kept by
// numbered migrations applied at open under an advisory lock (instances that start together migrate
// once). Write transactions lock the account rows they read (SELECT ... FOR UPDATE), so requests of
// one account take turns whichever instance answers them.
//
// Failures that a second try may not meet (a dropped connection, a serialization failure, a deadlock,
// the database restarting, a unique key taken by a concurrent request) are thrown as
// TransientStorageError; a failure of COMMIT itself on a lost connection is not, since the
// transaction may have been committed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/storage/Storage.h"

struct pg_conn;  // libpq's PGconn

namespace server::postgres {

struct Migration {
    int version;
    const char* name;
    const char* sql;
};
const std::vector<Migration>& Migrations();

// Fills rank_tree from best_runs on an open connection (inside the caller's transaction): when the
// table is created on a database that holds runs, and after a migration copied them.
void RebuildRankTree(pg_conn* connection);

// "postgresql://user@host:port/db" of a connection address, without its password.
std::string RedactAddress(const std::string& address);

class PostgresStorage : public Storage {
public:
    // Connects, applies the migrations the database lacks and keeps the first connection in the pool.
    // Throws StorageError naming the (redacted) address and the cause.
    PostgresStorage(std::string address, const StorageOptions& options);
    ~PostgresStorage() override;

    std::unique_ptr<Transaction> Begin(TransactionMode mode) override;
    std::string Describe() const override { return described_; }
    Stats GetStats() const override;
    std::optional<bool> TakeSharedToken(std::string_view key, double perSecond, double burst,
                                        std::chrono::system_clock::time_point now, int& retryAfterSeconds) override;

    int SchemaVersion() const { return schemaVersion_; }

    struct Impl;

private:
    std::string described_;
    int schemaVersion_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::postgres
