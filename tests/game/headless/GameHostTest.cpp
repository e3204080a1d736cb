/*
 * Drives a headless game host over a fake HTTP transport and checks its frame clock, its dump,
 * when replies arrive, that prefs outlive it and which script events it takes alone. Each test
 * builds its options first, over a data folder of its own, then the host, and then feeds it frames
 * or events. State passes from one host to the next only where a test opens the same folder twice.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "game/headless/GameHost.h"
#include "game/headless/Script.h"
#include "tests/support/TestDir.h"

namespace {


// Each call makes a new fake transport, so two hosts on one folder share only the files in it.
game::HostOptions Options(const std::filesystem::path& dir) {
    game::HostOptions o;
    o.headless = true;
    o.dataDir = dir;
    o.deviceId = "device-1";
    o.transport = std::make_shared<engine::FakeHttpTransport>();
    return o;
}

}  // namespace

TEST(GameHost, HeadlessFramesAreFixedAndTheDumpHasTheBasicKeys) {
    const herdhop_test::TestDir folder;
    const auto dir = folder / "data";
    game::GameHost host(Options(dir));
    host.AddDumpSection("extra", [] { return nlohmann::json{{"k", 1}}; });
    for (int i = 0; i < 60; ++i) host.Frame();
    const nlohmann::json d = host.Dump();
    EXPECT_EQ(d["frame"], 60);
    // Sixty frames of 1/60 s add up to one second; the tolerance absorbs rounding.
    EXPECT_NEAR(d["time"].get<double>(), 1.0, 1e-9);
    EXPECT_TRUE(d["scenes"].is_array());
    EXPECT_TRUE(d["log"].is_array());
    EXPECT_TRUE(d["prefs"].is_object());
    EXPECT_EQ(d["extra"]["k"], 1);
}

TEST(GameHost, RepliesLandBeforeTheNextFrameBegins) {
    const herdhop_test::TestDir folder;
    const auto dir = folder / "data";
    auto options = Options(dir);
    auto fake = std::static_pointer_cast<engine::FakeHttpTransport>(options.transport);
    fake->SetHandler([](const std::string&, const engine::HttpFields&) { return engine::FakeHttpReply{200, "ok", ""}; });
    game::GameHost host(options);
    auto request = host.engine().Service<engine::HttpClient>().PostForm("http://x/y", {{"a", "1"}});
    EXPECT_FALSE(request->isDone());
    host.Frame();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->text, "ok");
}

TEST(GameHost, PrefsAreSavedAtShutdownAndReadOnTheNextStart) {
    const herdhop_test::TestDir folder;
    const auto dir = folder / "data";
    {
        // The inner scope destroys this host, which writes the prefs, before the second one reads
        // the folder.
        game::GameHost host(Options(dir));
        host.engine().Service<engine::Prefs>().SetInt("Play_Count", 3);
        host.Frame();
    }
    game::GameHost again(Options(dir));
    EXPECT_EQ(again.engine().Service<engine::Prefs>().GetInt("Play_Count"), 3);
}

TEST(GameHost, QuitEventEndsTheRunAndOtherEventsNeedAnInputLayer) {
    const herdhop_test::TestDir folder;
    const auto dir = folder / "data";
    game::GameHost host(Options(dir));
    game::ScriptEvent back;
    back.kind = game::ScriptEvent::Kind::Back;
    std::string why;
    // This bare host has no input layer, so Back is refused with a reason, while Quit needs none.
    EXPECT_FALSE(host.Deliver(back, &why));
    EXPECT_FALSE(why.empty());
    game::ScriptEvent quit;
    quit.kind = game::ScriptEvent::Kind::Quit;
    EXPECT_TRUE(host.Deliver(quit));
    EXPECT_TRUE(host.quitRequested());
}
