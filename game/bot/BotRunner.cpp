#include "game/bot/BotRunner.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "game/data/ChaManager.h"
#include "game/headless/GameHost.h"
#include "game/rider/CharacterController.h"
#include "game/shell/GameManager.h"

namespace game {

namespace {

constexpr double kFrame = 1.0 / 60.0;

CharacterController* FindRiderController(engine::Engine& e) {
    engine::Object* group = e.Find(CharacterController::kObjectName);
    return group != nullptr ? group->GetComponent<CharacterController>() : nullptr;
}

bool LobbyUp(engine::Engine& e) {
    const CharacterController* r = FindRiderController(e);
    return r != nullptr && GameManager::Instance().Load_Complete && r->isGameStart && r->isGameStartReady &&
           r->currCharacterID.get() >= 0;
}

}  // namespace

nlohmann::json BotReportJson(const BotRunReport& r) {
    return nlohmann::json{
        {"seed", r.seed},
        {"theme", r.theme},
        {"distance", r.distance},
        {"coins", r.coins},
        {"landings", r.landings},
        {"perfect", r.perfectLandings},
        {"fevers", r.fevers},
        {"doubleJumps", r.doubleJumps},
        {"continued", r.continued},
        {"cause", r.cause},
        {"deaths", r.deaths},
        {"seconds", std::round(r.seconds * 10.0) / 10.0},
    };
}

int RunBot(GameHost& host, const BotRunOptions& options, std::ostream& out, std::string* error,
           const std::function<void()>& beforeFrame) {
    engine::Engine& e = host.engine();
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return 1;
    };
    auto frame = [&] {
        if (beforeFrame) beforeFrame();
        host.Frame();
    };
    auto waitFor = [&](const std::function<bool()>& ready, double seconds) {
        for (double t = 0.0; t < seconds; t += kFrame) {
            if (ready()) return true;
            frame();
            if (host.quitRequested()) return false;
        }
        return ready();
    };

    // A player who has been through the tutorials.
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
            prefs->SetInt(key, 1);
        }
    }
    if (!waitFor([&] { return LobbyUp(e); }, options.maxBootSeconds)) {
        return fail("the lobby did not come up within " + std::to_string(static_cast<int>(options.maxBootSeconds)) +
                    " s of start-up");
    }
    CharacterController* rider = FindRiderController(e);
    int theme = rider->currThemeID.get();
    if (options.theme != 0 && options.theme != theme) {
        int id = -1;
        for (const Cha_Info& c : ChaManager::Instance().Characters) {
            if (c.Cha_Theme == options.theme && c.Cha_ID >= 0) {
                id = c.Cha_ID;
                break;
            }
        }
        if (id < 0) return fail("no character of theme " + std::to_string(options.theme) + " in the catalogue");
        rider->Character_Change(id);
        theme = options.theme;
        if (!waitFor([&] { return LobbyUp(e); }, 10.0)) return fail("the theme's start line did not come up");
    }

    BotOptions botOptions;
    botOptions.takeContinue = options.takeContinue;
    RiderBot bot(e, botOptions);
    for (int run = 0; run < options.runs; ++run) {
        const std::uint32_t seed = options.seed + static_cast<std::uint32_t>(run);
        bot.NewRun(seed, theme);
        bool seeded = false;
        const double start = e.time().unscaledTime;
        bool timedOut = false;
        while (!bot.finished()) {
            if (!seeded && bot.phase() == RiderBot::Phase::WaitStart) {
                e.Service<engine::Random>().Seed(seed);
                seeded = true;
            }
            bot.Tick();
            frame();
            if (host.quitRequested()) return fail("the game quit during run " + std::to_string(run));
            if (e.time().unscaledTime - start > options.maxRunSeconds) {
                timedOut = true;
                break;
            }
        }
        BotRunReport report = bot.report();
        if (timedOut) {
            rider = FindRiderController(e);
            report.distance = rider != nullptr ? rider->moveDistance.get() : 0.0f;
            report.cause = "timeout";
        }
        out << BotReportJson(report).dump() << '\n';
        out.flush();
        if (timedOut) return fail("run " + std::to_string(run) + " did not end within the time limit");
        if (run + 1 < options.runs && !waitFor([&] { return LobbyUp(e); }, 30.0)) {
            return fail("the next run's start line did not come up after run " + std::to_string(run));
        }
    }
    return 0;
}

}  // namespace game
