// Copies a SQLite database of the server into an empty PostgreSQL database: every account, quest slot,
// owned item, run and best run, with their ids, in one PostgreSQL transaction that is committed only
// after the copy's row counts and sums match the source's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace server::postgres {

struct TableFigures {
    std::string table;
    std::int64_t rows = 0;
    std::int64_t sum = 0;        // of the column named below (0 when none)
    std::string sumColumn;
};

struct MigrateReport {
    std::vector<TableFigures> tables;  // as verified on both sides
};

// Progress lines ("runs: 200000 of 1000000 rows").
using MigrateProgress = std::function<void(const std::string& line)>;

// Throws StorageError when either side cannot be opened, when the target holds any account or run
// (nothing is overwritten), or when the copy's figures differ from the source's (nothing is kept).
MigrateReport MigrateSqliteToPostgres(const std::string& sqlitePath, const std::string& postgresAddress,
                                      const MigrateProgress& progress = {});

}  // namespace server::postgres
