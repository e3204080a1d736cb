// libFuzzer target for the server's request handling, in process, on a throwaway database: the form
// parser and every command's rules, as the HTTP layer calls them. An input is a session, one request
// a line: "<command name or path> <url-encoded form>", or "+<seconds>" to move the clock on. Each
// input starts on a new empty database and the shipped content.
//
// Checked on every request: nothing throws out of the handler; the status is one the protocol
// answers with; a JSON reply is JSON; no request fails as an internal error (a storage failure or an
// exception inside a rule would show as one: the database here is healthy).
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "common/Protocol.h"
#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/Settings.h"
#include "server/rules/GameService.h"
#include "server/storage/Storage.h"

namespace {

const server::Catalogue& Content() {
    static const server::Catalogue catalogue = server::Catalogue::Load(HERDHOP_PACKAGE_DIR);
    return catalogue;
}

std::filesystem::path Folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        auto d = base / ("herdhop-fuzz-server-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void RemoveDatabase(const std::filesystem::path& db) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(db.string() + suffix, ec);
}

bool KnownStatus(int status) {
    switch (status) {
        case 200: case 400: case 403: case 404: case 409: case 429: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const server::Catalogue& catalogue = Content();
    const std::filesystem::path db = Folder() / "server.db";
    RemoveDatabase(db);

    server::StorageOptions so;
    so.syncFull = false;
    std::unique_ptr<server::Storage> storage = server::OpenStorage(db.string(), so);
    server::Settings settings;
    settings.allowCheats = true;  // every command's rules, the debug one too
    auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20812));  // 2026-12-25
    server::GameService service(*storage, catalogue, settings, [&now] { return now; });

    std::string_view input(reinterpret_cast<const char*>(data), size);
    int requests = 0;
    while (!input.empty() && requests < 64) {
        const std::size_t nl = input.find('\n');
        const std::string_view line = input.substr(0, nl);
        input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
        if (!line.empty() && line.front() == '+') {
            // The clock moves forward by at most a year a step and stays within the system clock.
            std::int64_t seconds = 0;
            for (char c : line.substr(1)) {
                if (c < '0' || c > '9' || seconds > 31'536'000) break;
                seconds = seconds * 10 + (c - '0');
            }
            if (seconds > 31'536'000) seconds = 31'536'000;
            const auto next = now + std::chrono::seconds(seconds);
            if (common::DateTimeFromSystem(next) < common::MaxSystemClockDateTime() - std::chrono::hours(24 * 366))
                now = next;
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view body = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        const common::Command* command = common::FindCommandByPath(name);
        if (command == nullptr) command = common::FindCommand(common::FindProtocol(name));
        if (command == nullptr) continue;
        ++requests;

        server::Reply reply;
        try {
            reply = service.Handle(*command, server::Form::Parse(body));
        } catch (const server::BadRequest& e) {
            // The HTTP layer answers these with 400, as the parser's own refusal.
            if (e.field().empty() || std::string_view(e.what()).empty()) std::abort();
            continue;
        }
        if (!KnownStatus(reply.status)) std::abort();
        if (reply.outcome.rfind("error", 0) == 0) std::abort();
        if (reply.contentType == "application/json" && !nlohmann::json::accept(reply.body)) std::abort();
    }
    storage.reset();
    RemoveDatabase(db);
    return 0;
}
