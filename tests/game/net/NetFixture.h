/*
 * Builds a headless game around a scripted HTTP transport so that tests can drive the protocol
 * client frame by frame. A command posts through the fake transport, whose handler looks the path
 * up in the fixture's reply map; running frames then carries the answer back through the client to
 * the managers or the lobby. The recording lobby and run screens are components a test adds when
 * it needs them, and they turn hook calls into strings or counters to compare. Replies have to be
 * scripted before the command is sent, unless the test holds requests and completes them itself.
 */
#pragma once
// A headless host with a fake transport and the managers the protocol client talks to, with no
// scenes: the game manager is held inactive so its loading sequence does not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/Prefs.h"
#include "game/data/ChaManager.h"
#include "game/data/Sinfo.h"
#include "game/headless/GameHost.h"
#include "game/net/LobbyHooks.h"
#include "game/net/NetworkingManager.h"
#include "game/progress/QuestManager.h"
#include "game/services/PlatformServices.h"
#include "game/services/PlayHooks.h"
#include "game/services/RecordingFacebookService.h"
#include "game/services/RecordingGameService.h"
#include "game/services/RecordingRewardedAdService.h"
#include "game/services/RecordingVideoAdService.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"

#include "tests/support/HeadlessBoot.h"

namespace nettest {

// The trailing slash matters: the handler and SentPaths cut exactly this many characters off an
// address, and command paths have no leading slash.
inline constexpr const char* kBase = "http://server.test/";
// Given to the host as its device id, and expected again as Unique_Code in the sign-in change
// request.
inline constexpr const char* kDevice = "device-1";

// A lobby that records what the protocol client and the ads layer ask of it.
class RecordingLobby : public engine::Cloneable<RecordingLobby, engine::Behaviour>, public game::LobbyHooks {
public:
    // Entries stay in call order, and tests compare the whole list, so an extra, missing or
    // repeated call fails as well as a wrong one.
    std::vector<std::string> calls;  // "Execute_Open_Box:<reply>", "Refresh_Gold", ...
    int rankTheme = 3;
    // The reply text is appended unchanged after the colon, so a test sees both which handler ran
    // and exactly what it received. Hooks without a reply record their bare name.
    void Execute_Open_Box(const std::string& r) override { calls.push_back("Execute_Open_Box:" + r); }
    void Execute_Cheat_Gold(const std::string& r) override { calls.push_back("Execute_Cheat_Gold:" + r); }
    void Set_Rank_Data(const std::string& r) override { calls.push_back("Set_Rank_Data:" + r); }
    void Execute_Set_Nick(const std::string& r) override { calls.push_back("Execute_Set_Nick:" + r); }
    void Execute_Friends_Ranking(const std::string& r) override { calls.push_back("Execute_Friends_Ranking:" + r); }
    void Execute_Gold_Buff(const std::string& r) override { calls.push_back("Execute_Gold_Buff:" + r); }
    void Execute_Login_Bonus(const std::string& r) override { calls.push_back("Execute_Login_Bonus:" + r); }
    void Show_ReStart_Panel() override { calls.push_back("Show_ReStart_Panel"); }
    void Refresh_Box_Count() override { calls.push_back("Refresh_Box_Count"); }
    void Refresh_Gold() override { calls.push_back("Refresh_Gold"); }
    // A query, so it leaves no entry in calls; a test sets rankTheme to choose the answer.
    int Current_Rank_Theme() const override { return rankTheme; }
    void Quest_Ads_Complete() override { calls.push_back("Quest_Ads_Complete"); }
};

// Run screens that record the continue's answers.
class RecordingPlay : public engine::Cloneable<RecordingPlay, engine::Behaviour>, public game::PlayHooks {
public:
    int restartGranted = 0;
    int continueReopened = 0;
    void On_Complete_ReStart_Ads() override { ++restartGranted; }
    // The flag is ignored; just the number of calls is kept.
    void ContinuePanel_Open(bool) override { ++continueReopened; }
};

class NetTest : public ::testing::Test {
protected:
    NetTest() : fake_(std::make_shared<engine::FakeHttpTransport>()) {
        game::HostOptions o;
        o.headless = true;
        o.deviceId = kDevice;
        // The transport is shared: the host sends through the same object that the fixture keeps
        // for scripting replies and inspecting requests.
        o.transport = fake_;
        host_ = std::make_unique<game::GameHost>(o);
        e().MakeCurrent();
        herdhop_test::UsePackagedThemes(e());
        game::Sinfo::Set_Uri(kBase);
        // Scripted replies by path; a path with no reply fails like a dead server would.
        fake_->SetHandler([this](const std::string& url, const engine::HttpFields&) {
            const std::string path = url.substr(std::string(kBase).size());
            auto it = replies.find(path);
            if (it == replies.end()) return engine::FakeHttpReply{0, "", "Could not connect to server"};
            return it->second;
        });
        // The game manager exists (sign-in marks it) but stays still: no loading sequence.
        game::GameManager::Instance().object().SetActive(false);
        // Plain pointers for the tests' convenience; the fixture does not own these objects.
        net = &game::NetworkingManager::Instance();
        msg = &game::MsgManager::Instance();
        services = &game::PlatformServices::Of(e());
    }

    engine::Engine& e() { return host_->engine(); }
    engine::Prefs& prefs() { return e().Service<engine::Prefs>(); }
    engine::FakeHttpTransport& fake() { return *fake_; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) host_->Frame();
    }
    bool LogHas(std::string_view text) { return e().log().Contains(text); }

    // Requests sent so far, by path (without the base address).
    std::vector<std::string> SentPaths() {
        std::vector<std::string> out;
        for (const auto& r : fake_->Requests()) out.push_back(r->url.substr(std::string(kBase).size()));
        return out;
    }
    // Needs at least one request to have been sent, since it reads the last element without
    // checking.
    const engine::HttpFields& LastFields() { return fake_->Requests().back()->fields; }

    // The engine creates the object and the test gets a reference to the component. That reference
    // must not be used after the object has been destroyed.
    RecordingLobby& AddLobby() {
        engine::Object* o = e().CreateObject("Lobby");
        return *o->AddComponent<RecordingLobby>();
    }
    RecordingPlay& AddPlay() {
        engine::Object* o = e().CreateObject("PlayUI");
        return *o->AddComponent<RecordingPlay>();
    }
    // This and the accessors below cast to a reference, so a host running some other
    // implementation raises std::bad_cast instead of handing back a null pointer.
    game::RecordingGameService& gameService() { return dynamic_cast<game::RecordingGameService&>(services->Game()); }
    game::RecordingFacebookService& facebook() {
        return dynamic_cast<game::RecordingFacebookService&>(services->Facebook());
    }
    game::RecordingRewardedAdService& rewardedAds() {
        return dynamic_cast<game::RecordingRewardedAdService&>(services->RewardedAds());
    }
    game::RecordingVideoAdService& videoAds() {
        return dynamic_cast<game::RecordingVideoAdService&>(services->VideoAds());
    }
    game::RecordingAnalyticsService& analytics() {
        return dynamic_cast<game::RecordingAnalyticsService&>(services->Analytics());
    }

    // Read when a request reaches the handler, so a test may add or change entries between
    // commands. Keys must match the path exactly.
    std::map<std::string, engine::FakeHttpReply> replies;
    game::NetworkingManager* net = nullptr;
    game::MsgManager* msg = nullptr;
    game::PlatformServices* services = nullptr;

private:
    std::shared_ptr<engine::FakeHttpTransport> fake_;
    // Declared last so that it is destroyed first, while the transport and the replies its handler
    // reads still exist.
    std::unique_ptr<game::GameHost> host_;
};

}  // namespace nettest
