#include "server/storage/Storage.h"

#include "server/storage/postgres/PostgresStorage.h"
#include "server/storage/sqlite/SqliteStorage.h"

namespace server {

namespace {
[[noreturn]] void NotKept(const char* what) {
    throw StorageError(std::string("this storage backend does not keep ") + what);
}
}  // namespace

bool Transaction::AddVerifiedReplay(const VerifiedReplay&) { NotKept("verified replays"); }
std::optional<VerifiedReplay> Transaction::FindUnspentReplay(std::int64_t, int, std::int64_t, std::int64_t) {
    NotKept("verified replays");
}
void Transaction::SpendReplay(std::int64_t, std::int64_t) { NotKept("verified replays"); }
// A backend without verified replays has no verified runs: its rankings carry no mark.
bool Transaction::BestRunVerified(std::int64_t, int) { return false; }

void Storage::Write(const std::function<void(Transaction&)>& work) {
    auto tx = Begin(TransactionMode::Write);
    work(*tx);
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
