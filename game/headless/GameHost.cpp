/*
 * Builds an engine with its platform services, drives it frame by frame and reports its state. The
 * constructor registers the services and a hook that runs before each engine frame; Frame notes
 * the frame's length, and the hook uses it to advance the device clock after network replies are
 * taken in. Scripted events go to the engine's services or to the installed input sink, and the
 * dump gathers the engine's state with the registered sections. Shutdown saves the preferences
 * once, at the latest from the destructor.
 */
#include "game/headless/GameHost.h"

#include <string_view>

#include "game/services/PlatformServices.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <system_error>

#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Localization.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/platform/Resources.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"

namespace game {

namespace {

constexpr double kHeadlessFrame = 1.0 / 60.0;
constexpr const char* kDeviceIdKey = "Device_Unique_Id";

// Shares a transport the caller keeps (tests read the fake's records).
class SharedTransport : public engine::HttpTransport {
public:
    explicit SharedTransport(std::shared_ptr<engine::HttpTransport> inner) : inner_(std::move(inner)) {}
    void Start(std::shared_ptr<engine::HttpRequest> r) override { inner_->Start(std::move(r)); }
    void Poll() override { inner_->Poll(); }
    void WaitAll() override { inner_->WaitAll(); }
    std::size_t InFlight() const override { return inner_->InFlight(); }

private:
    std::shared_ptr<engine::HttpTransport> inner_;
};

}  // namespace

// The order of the services matters: the device identifier may come from the preferences, and the
// terms table is read through the resources, so both are added before they are needed.
GameHost::GameHost(HostOptions options) : options_(std::move(options)), engine_(std::make_unique<engine::Engine>()) {
    engine::Engine& e = *engine_;
    engine::Log& log = e.log();
    if (options_.logToStderr) log.SetSink(stderr);

    std::filesystem::path prefsPath;
    if (!options_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.dataDir, ec);
        // A failure here is only logged; the preferences still get their path in that folder.
        if (ec) log.Error("Cannot create the data folder " + options_.dataDir.string() + ": " + ec.message());
        prefsPath = options_.dataDir / "prefs.json";
    }
    auto& prefs = e.AddService(std::make_unique<engine::Prefs>(log, prefsPath));
    e.AddService(std::make_unique<engine::Resources>(log, options_.packageDir));
    auto& device = e.AddService(std::make_unique<engine::Device>(log));
    if (options_.headless) {
        device.UseSimulatedClock(options_.now.value_or(std::chrono::system_clock::now()));
    } else {
        device.UseSimulatedClock(options_.realClock ? options_.realClock() : std::chrono::system_clock::now());
    }
    if (!options_.deviceId.empty()) {
        if (!device.SetUniqueIdentifier(options_.deviceId)) log.Error("Device identifier refused (empty)");
    } else {
        // Only this branch hands over the preferences; an identifier given in the options is set
        // without them.
        device.LoadOrStoreUniqueIdentifier(prefs, kDeviceIdKey);
    }
    e.AddService(std::make_unique<engine::Application>(log));
    std::unique_ptr<engine::HttpTransport> transport;
    if (options_.transport) {
        // The client takes sole ownership of its transport, so the caller's shared one goes in
        // through a wrapper.
        transport = std::make_unique<SharedTransport>(options_.transport);
    } else {
        transport = engine::MakePlatformHttpTransport();
    }
    auto& http = e.AddService(std::make_unique<engine::HttpClient>(std::move(transport)));
    e.AddService(std::make_unique<engine::Random>(options_.seed));
    auto& l10n = e.AddService(std::make_unique<engine::Localization>(log));
    // A package without this table is passed over silently, while one that is present but
    // unreadable is logged and also marks the application as failed.
    if (auto terms = e.Service<engine::Resources>().LoadText("L10n/terms.tsv")) {
        if (!l10n.LoadTsv(*terms)) {
            log.Error("The terms table could not be read");
            e.Service<engine::Application>().Fail("broken content: L10n/terms.tsv: not a readable terms table");
        }
    }

    // The links the lower subsystems call up through: every host runs the whole game.
    WireParts(e);

    const bool headless = options_.headless;
    // The hook keeps references to services the engine holds, and reads frameSeconds_ through
    // `this` on each call, so it sees the length of the frame being run.
    e.SetBeforeFrame([this, &e, &http, &device, headless] {
        if (headless) {
            // Replies land on a fixed frame whatever the machine's speed; so do sign-ins.
            http.WaitAll();
            if (auto* services = e.TryService<PlatformServices>()) {
                services->Game().WaitForSignIn();
                services->Facebook().WaitForSignIn();
            }
        } else {
            http.Poll();
        }
        http.BeginFrame();
        device.AdvanceSimulated(frameSeconds_);
        // The sign-in services' answers (sign-ins, records, friends) are handed over here, whether
        // or not a manager of theirs is up.
        if (auto* services = e.TryService<PlatformServices>()) {
            services->Game().Poll();
            services->Facebook().Poll();
        }
    });
}

GameHost::~GameHost() { Shutdown(); }

void GameHost::Frame() { Frame(kHeadlessFrame); }

// The order counts: the observer sees the frame before any clock jump, and frameSeconds_ is set
// before the engine's frame, whose hook reads it.
void GameHost::Frame(double realSeconds) {
    if (frameObserver_) frameObserver_(realSeconds);
    frameSeconds_ = realSeconds;
    if (!options_.headless) {
        // After this frame the device clock reads its time plus the frame's: far from the real
        // clock, it jumps there first (a recording notes the jump).
        auto& device = engine_->Service<engine::Device>();
        const auto real = options_.realClock ? options_.realClock() : std::chrono::system_clock::now();
        // The comparison uses the time the device clock will show once the hook has advanced it.
        // With the device at 10.0 s, the real clock at 12.0 s and a frame of 0.5 s, `after` is
        // 10.5 and `off` 1.5, above the slack of 1 s; the clock jumps to 11.5 and the frame then
        // brings it to 12.0. A negative frame length counts as zero here.
        const auto after = device.UtcNow() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                 std::chrono::duration<double>(std::max(0.0, realSeconds)));
        const auto off = std::chrono::duration_cast<std::chrono::nanoseconds>(real - after);
        if (off > kClockSlack || off < -kClockSlack) device.JumpSimulated(off);
    }
    engine_->Frame(realSeconds);
}

// Quit and Seed are handled before the sink is looked at, so they work with no input layer
// installed.
bool GameHost::Deliver(const ScriptEvent& event, std::string* why) {
    if (event.kind == ScriptEvent::Kind::Quit) {
        engine_->Service<engine::Application>().Quit();
        return true;
    }
    if (event.kind == ScriptEvent::Kind::Seed) {
        engine_->Service<engine::Random>().Seed(event.seed);
        return true;
    }
    if (!inputSink_) {
        if (why != nullptr) *why = "no input layer is installed";
        return false;
    }
    return inputSink_(event, why);
}

// A key added again replaces its section in place, so no key is held twice.
void GameHost::AddDumpSection(std::string key, DumpSection section) {
    for (auto& [k, s] : sections_) {
        if (k == key) {
            s = std::move(section);
            return;
        }
    }
    sections_.emplace_back(std::move(key), std::move(section));
}

nlohmann::json GameHost::Dump() const {
    const engine::Engine& e = *engine_;
    nlohmann::json j;
    j["frame"] = e.time().frameCount;
    j["time"] = e.time().time;
    j["scenes"] = e.LoadedSceneNames();
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& entry : e.Service<engine::Prefs>().Values()) {
        const std::string& key = entry.first;
        // Secrets kept in the preferences (the sign-in's refresh tokens) are never written out.
        constexpr std::string_view kSecret = "_Token";
        // Compares the end of the key only: for a key of 9 characters the comparison starts at
        // index 3, and shorter keys than the suffix are ruled out first.
        if (key.size() >= kSecret.size() && key.compare(key.size() - kSecret.size(), kSecret.size(), kSecret) == 0) {
            prefs[key] = "(kept)";
            continue;
        }
        std::visit([&prefs, &key](const auto& v) { prefs[key] = v; }, entry.second);
    }
    j["prefs"] = prefs;
    // Sections run after the built-in entries and before the log is copied, so lines they log are
    // included. A section keyed like an earlier entry, such as "time", overwrites it, while "log"
    // is itself overwritten.
    for (const auto& [key, section] : sections_) j[key] = section();
    j["log"] = engine_->log().Lines();
    return j;
}

std::string GameHost::DumpText() const {
    // Indented by two spaces. Bytes that are not valid UTF-8 are written as the replacement
    // character instead of making the dump throw.
    return Dump().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool GameHost::quitRequested() const { return engine_->Service<engine::Application>().QuitRequested(); }

void GameHost::Shutdown() {
    // Makes a second call do nothing, so an explicit Shutdown followed by the destructor saves
    // once.
    if (shutDown_) return;
    shutDown_ = true;
    engine_->Service<engine::Prefs>().Save();
    // A transport handed in by the caller is left in place.
    if (!options_.transport) {
        // Close the kept-alive connections now: a server stopped next (the embedded one) would
        // otherwise wait for them to time out.
        engine_->Service<engine::HttpClient>().SetTransport(engine::MakePlatformHttpTransport());
    }
}

std::filesystem::path DefaultPackageDir(const std::filesystem::path& programPath) {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("HERDHOP_PACKAGE"); env != nullptr && *env != '\0') return env;
    std::error_code ec;
    const std::filesystem::path beside = programPath.parent_path() / "package";
    // The error code overload makes a folder that cannot be examined count as absent instead of
    // throwing.
    if (std::filesystem::is_directory(beside, ec)) return beside;
#ifdef HERDHOP_PACKAGE_DIR
    return HERDHOP_PACKAGE_DIR;
#else
    // Without a build folder compiled in, this path is returned even though the check above
    // failed, so the caller may get a folder that does not exist.
    return beside;
#endif
}

std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "herdhop";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "herdhop";
    }
    // With neither variable set, the data goes under the working directory, so the folder depends
    // on where the program is started.
    return std::filesystem::current_path() / "herdhop-data";
}

}  // namespace game
