#include "game/headless/GameSetup.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "common/Protocol.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Resources.h"
#include "engine/ui/UiInput.h"
#include "game/headless/GameHost.h"
#include "game/lobby/GameRecordsPanel.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/FBManager.h"
#include "game/net/GooglePlayManager.h"
#include "game/net/LobbyHooks.h"
#include "game/net/NetworkingManager.h"
#include "game/rider/RiderLobby.h"
#include "game/services/AdsAccount.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/AdsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/HouseAdService.h"
#include "game/services/HouseRewardedAdService.h"
#include "game/services/NotificationManager.h"
#include "game/services/OidcFacebookService.h"
#include "game/services/OidcGameService.h"
#include "game/services/ServerGameRecords.h"
#include "engine/platform/Application.h"
#include "game/services/ServerAnalyticsService.h"
#include "game/services/PlatformServices.h"
#include "game/shell/AccountLoader.h"
#include "game/data/Sinfo.h"
#include "game/headless/Script.h"
#include "game/lobby/LobbyDump.h"
#include "game/lobby/LobbyHud.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/net/NetDump.h"
#include "game/scenes/Scenes.h"
#include "game/shell/Screen.h"
#include "game/shell/ShellDump.h"
#include "game/shell/SoundIndex.h"
#include "game/rider/RiderScene.h"
#include "game/run_ui/RunUiScene.h"
#include "game/world/WorldDump.h"

namespace game {

namespace {

// Script events become UI input, delivered in the next frame's input step. A click or a text for
// an object that nothing on screen answers to is refused at once, so a script names its fault.
bool DeliverToUi(engine::ui::UiInput& ui, const ScriptEvent& ev, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    switch (ev.kind) {
        case ScriptEvent::Kind::Press: ui.Press(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Release: ui.Release(); return true;
        case ScriptEvent::Kind::Drag: ui.Drag(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Tap: ui.Tap(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Back: ui.Back(); return true;
        case ScriptEvent::Kind::Click:
            if (ui.FindClickTarget(ev.name) == nullptr) return refuse("no button named '" + ev.name + "' on screen");
            ui.Click(ev.name);
            return true;
        case ScriptEvent::Kind::Text:
            if (ui.FindTextInput(ev.name) == nullptr) return refuse("no text input named '" + ev.name + "' on screen");
            ui.Text(ev.name, ev.value);
            return true;
        case ScriptEvent::Kind::Quit:
        case ScriptEvent::Kind::Seed:
            // The host handles these itself.
            return true;
    }
    return refuse("unknown event");
}

// The loading sequence's steps, done by the protocol client and the sign-in managers.
class NetAccountLoader final : public AccountLoader {
public:
    int CheckNetwork() override { return NetworkingManager::Instance().CheckNetwork(); }
    void Auth_FaceBook() override { FBManager::Instance().Auth(); }
    void Auth_Google() override { GooglePlayManager::Instance().Auth(); }
    void Set_Guest_Id(const std::string& deviceId) override {
        NetworkingManager::Instance().Set_User_Id(deviceId, common::Auth_Type::Guest);
    }
    void Init(int authType) override { NetworkingManager::Instance().Init(authType); }
    bool check_data_load() override { return NetworkingManager::Instance().check_data_load(); }
};

// The ads' account: the protocol client's user record and gold-buff request, the lobby's refresh.
class NetAdsAccount final : public AdsAccount {
public:
    explicit NetAdsAccount(engine::Engine& e) : engine_(e) {}
    User_Info& User() override { return NetworkingManager::Instance().User(); }
    void Protocol_Gold_Buff() override { NetworkingManager::Instance().Protocol_Gold_Buff(); }
    bool Quest_Ads_Complete() override {
        LobbyHooks* lobby = LobbyHooks::Find(engine_);
        if (lobby == nullptr) return false;
        lobby->Quest_Ads_Complete();
        return true;
    }

private:
    engine::Engine& engine_;
};

// The rider's view of the lobby manager on show.
class ManagerRiderLobby final : public RiderLobby {
public:
    void SetLobbyCanvas(bool shown) override {
        if (LobbyManager* lobby = LobbyManager::Find()) {
            if (engine::Object* canvas = lobby->Lobby_Canvas.get()) canvas->SetActive(shown);
        }
    }
    bool isDoubleJump() const override {
        const LobbyManager* lobby = LobbyManager::Find();
        return lobby != nullptr && lobby->isDoubleJump;
    }
};

// The lobby timer's view of the run's HUD: the gold buff's seconds left for its sign.
class PlayUiLobbyHud final : public LobbyHud {
public:
    explicit PlayUiLobbyHud(engine::Engine& engine) : engine_(engine) {}
    void SetGoldBuffLeftTime(float seconds) override {
        if (PlayUIManager* hud = Hud()) hud->goldBuffLeftTime = seconds;
    }

private:
    // The HUD on show: the one found last while it stays shown (a game has one), else a search of
    // the loaded scenes (every object and component: too dear for a once-a-second timer).
    PlayUIManager* Hud() {
        if (PlayUIManager* hud = hud_.get(); hud != nullptr && hud->object().activeInHierarchy()) return hud;
        PlayUIManager* found = engine_.FindObjectOfType<PlayUIManager>();
        hud_ = found != nullptr ? found->handleAs<PlayUIManager>() : engine::Handle<PlayUIManager>();
        return found;
    }

    engine::Engine& engine_;
    engine::Handle<PlayUIManager> hud_;
};

// The game service's screens on the desktop: the lobby's own records panel.
class LobbyRecordScreens final : public GameRecordScreens {
public:
    explicit LobbyRecordScreens(engine::Engine& engine) : engine_(engine) {}
    void ShowAchievements(GameRecords& records) override {
        if (GameRecordsPanel* p = GameRecordsPanel::Of(engine_)) p->ShowAchievements(records);
    }
    void ShowLeaderboard(GameRecords& records) override {
        const LobbyManager* lobby = LobbyManager::Find();
        if (GameRecordsPanel* p = GameRecordsPanel::Of(engine_)) p->ShowLeaderboard(records, lobby ? lobby->Current_Rank_Theme() : 1);
    }
    void ShowFriends(GameRecords& records) override {
        if (GameRecordsPanel* p = GameRecordsPanel::Of(engine_)) p->ShowFriends(records);
    }

private:
    engine::Engine& engine_;
};

}  // namespace

void WireParts(engine::Engine& e) {
    if (e.TryService<AccountLoader>() == nullptr) e.AddService<AccountLoader>(std::make_unique<NetAccountLoader>());
    if (e.TryService<AdsAccount>() == nullptr) e.AddService<AdsAccount>(std::make_unique<NetAdsAccount>(e));
    if (e.TryService<RiderLobby>() == nullptr) e.AddService<RiderLobby>(std::make_unique<ManagerRiderLobby>());
    if (e.TryService<GameRecordScreens>() == nullptr) e.AddService<GameRecordScreens>(std::make_unique<LobbyRecordScreens>(e));
    if (e.TryService<LobbyHud>() == nullptr) e.AddService<LobbyHud>(std::make_unique<PlayUiLobbyHud>(e));
}

void InstallGame(GameHost& host) {
    engine::Engine& e = host.engine();
    e.MakeCurrent();
    WireParts(e);
    engine::InstallPhysics(e);
    engine::ui::UiInput& ui = engine::ui::InstallUi(e);
    engine::AudioSystem& audio = engine::InstallAudio(e);
    if (auto index = e.Service<engine::Resources>().LoadText(kSoundIndexPath)) {
        RegisterSoundIndex(audio.clips(), *index, e.log());
    } else {
        e.log().Warning("No sound list in the package; the game plays silence");
    }
    Screen::Of(e);
    // The server every request goes to (the runner checks the address before it gets here).
    if (!host.options().serverUrl.empty()) Sinfo::Set_Uri(host.options().serverUrl);
    if (host.options().oidcServices) {
        const HostOptions& o = host.options();
        engine::signin::BrowserOpener open = o.openBrowser;
#ifdef __EMSCRIPTEN__
        // The page's sign-in stand-in never opens anything.
        if (!open) open = [](const std::string&) { return false; };
#else
        if (!open) open = [](const std::string& url) { return engine::Application::LaunchOpener("xdg-open", url); };
#endif
        // Achievements and scores are kept by the game server, asked for by the record's account.
        auto records = std::make_shared<ServerGameRecords>(e, [] {
            NetworkingManager& net = NetworkingManager::Instance();
            return ServerGameRecords::Identity{net.User().User_Code(), net.Bearer_Token()};
        });
        PlatformServices::Of(e).SetGame(std::make_unique<OidcGameService>(e, o.googleProvider, open, records));
        auto& facebook = PlatformServices::Of(e).SetFacebook(std::make_unique<OidcFacebookService>(e, o.facebookProvider, open));
        facebook.SetFriendList([records](std::function<void(const FacebookResult&)> done) {
            records->FetchFriends([done = std::move(done)](bool ok, std::string list) {
                done(FacebookResult{ok ? std::string() : std::string("the friend list could not be read"), false,
                                    std::move(list)});
            });
        });
    }
    if (host.options().houseAds) {
        PlatformServices::Of(e).SetRewardedAds(std::make_unique<HouseRewardedAdService>(e));
        PlatformServices::Of(e).SetVideoAds(std::make_unique<HouseAdService>(e));
        // The ads managers live from the start, so a rewarded ad and a full-screen ad are loaded
        // before the first is wanted.
        AdsManager::Instance();
        GoogleAdManager::Instance();
    }
    if (host.options().serverAnalytics) {
        PlatformServices::Of(e).SetAnalytics(
            std::make_unique<ServerAnalyticsService>(e, host.options().dataDir / "analytics_queue.jsonl"));
        // The manager delivers the queue from the start (events a previous session left included).
        AnalyticsManager::Instance();
    }

    if (host.options().installPlatform) host.options().installPlatform(e);
    // The reminders are scheduled afresh at every start.
    NotificationManager::Instance();

    RegisterGameScenes(e);
    e.LoadScene(kTitleScene, engine::LoadSceneMode::Single);

    host.SetInputSink([&ui](const ScriptEvent& ev, std::string* why) { return DeliverToUi(ui, ev, why); });

    host.AddDumpSection("game", [&e] { return DumpGameState(e); });
    host.AddDumpSection("rider", [&e] { return DumpRider(e); });
    host.AddDumpSection("hud", [&e] { return DumpHud(e); });
    host.AddDumpSection("popup", [&e] { return DumpPopup(e); });
    host.AddDumpSection("user", [&e] { return DumpUser(e); });
    host.AddDumpSection("sent", [&e] { return DumpSent(e); });
    host.AddDumpSection("world", [&e] { return WorldDump(e); });
    host.AddDumpSection("lobby", [&e] { return DumpLobby(e); });
}

}  // namespace game
