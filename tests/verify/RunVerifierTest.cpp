// The verifier plays submitted replays again: genuine runs pass, and every kind of tampering
// (another result claimed, edited input, damaged or foreign files) is caught with a reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"
#include "verify/RunVerifier.h"

namespace verify {
namespace {

// The player's own server knows more about them than the verifier's stand-in: gold, a box, a name.
const char* kPlayerData =
    "<user_data>"
    "<User_Info Id=\"u-77\" Nick=\"hopper\" Gold=\"1234\" Cash=\"0\" Box_Count=\"1\" pack_1=\"0\" pack_2=\"0\""
    " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\""
    " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
    "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
    "<Effect_Info Info='{\"Effects\":[]}'/>"
    "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
    "</user_data>";

std::filesystem::path Package() { return std::filesystem::path(HERDHOP_BINARY_DIR) / "package"; }

// The process id keeps test programs running at the same time apart. Within one process the same
// name gives the same folder, so a caller that needs it empty clears it first.
std::filesystem::path Scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("herdhop-verify-" + name + "-" + std::to_string(::getpid()));
}

// A bot run played against the player's server, as its replay file.
std::string Record(int theme, std::uint32_t seed) {
    // Filled by the onReplay callback while the session plays. It stays empty if no replay is
    // handed over.
    std::string bytes;
    const auto dir = Scratch("record");
    std::filesystem::remove_all(dir);
    game::HostOptions o;
    o.headless = true;
    o.dataDir = dir;
    o.packageDir = Package();
    o.serverUrl = "http://player.test/";
    o.deviceId = "player-device";
    o.seed = seed;
    // The game's clock starts at 2024-06-02 20:00 UTC whatever the real time is, so a recording
    // does not depend on when the suite runs.
    o.now = std::chrono::sys_days{std::chrono::year{2024} / 6 / 2} + std::chrono::hours{20};
    // The user data request gets the player's record and every other request an empty JSON object,
    // so no real server is needed.
    o.transport = std::make_shared<engine::FakeHttpTransport>([](const std::string& url, const engine::HttpFields&) {
        if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, kPlayerData, ""};
        return engine::FakeHttpReply{200, "{}", ""};
    });
    {
        // The inner scope ends the session and the host before their data folder is removed. The
        // callback writes to `bytes` by reference, which therefore has to outlive both.
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions options;
        options.theme = theme;
        options.onReplay = [&](const game::Replay& r) { bytes = game::EncodeReplay(r); };
        game::BotSession session(host, options);
        game::BotRunReport report;
        std::string why;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns a string.
        EXPECT_TRUE(session.Boot(&why)) << why;
        EXPECT_TRUE(session.PlayRun(seed, report, &why)) << why;
        host.Shutdown();
    }
    std::filesystem::remove_all(dir);
    return bytes;
}

// The claim that agrees with the replay's own stated result. The decoded value is used unchecked,
// so `bytes` must be a replay that decodes; the damaged cases below borrow the genuine run's claim
// instead.
Claim ClaimOf(const std::string& bytes) {
    const auto r = game::DecodeReplay(bytes);
    return {r->theme, r->result.distance, r->result.coins};
}

// Playing a run is costly, so the two recordings are made once and shared by the tests, which must
// only read them and edit decoded copies. The verifier is an ordinary member, so each test starts
// with a fresh one and an empty queue.
class Verifying : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Two themes and two seeds, so that the recordings differ in more than their input.
        genuine_ = new std::string(Record(2, 21));
        other_ = new std::string(Record(4, 8));
    }
    static void TearDownTestSuite() {
        delete genuine_;
        delete other_;
    }
    // Package, work folder, two workers and four queue places; the flood test below counts on the
    // last two.
    RunVerifier verifier{{Package(), Scratch("work"), 2, 4}};
    static std::string* genuine_;
    static std::string* other_;
};
std::string* Verifying::genuine_ = nullptr;
std::string* Verifying::other_ = nullptr;

TEST_F(Verifying, AGenuineRunPasses) {
    for (const std::string* bytes : {genuine_, other_}) {
        const Outcome o = verifier.Check(*bytes, ClaimOf(*bytes));
        EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason;
        EXPECT_EQ(o.distance, ClaimOf(*bytes).distance);
        EXPECT_GT(o.landings, 0);
        // The same session as an older game wrote it (format 4: no clock, no replies' frames) plays
        // as it did, at the fixed time with each reply in the frame after its request.
        const std::string four = game::EncodeReplay(*game::DecodeReplay(*bytes), 4);
        // Byte 4 of the file holds the format number. Without this check the test could pass while
        // still reading the current format.
        ASSERT_EQ(four[4], 4);
        const Outcome old = verifier.Check(four, ClaimOf(four));
        EXPECT_EQ(old.verdict, Verdict::Genuine) << old.reason;
        EXPECT_EQ(old.distance, o.distance);
    }
}

TEST_F(Verifying, TamperedRunsAreCaughtWithAReason) {
    const Claim claim = ClaimOf(*genuine_);
    game::Replay edited = *game::DecodeReplay(*genuine_);
    for (game::ReplayEvent& e : edited.events) {
        // The stated result stays as it was, so playing the bent drags again no longer leads to
        // it. A drag at x = 200 becomes one at 100.
        if (e.event.type == engine::ui::UiEvent::Type::Drag) e.event.point.x *= 0.5f;  // steered otherwise
    }
    game::Replay inflated = *game::DecodeReplay(*genuine_);
    // The matching claim below is raised by the same 500, so file and claim agree with each other
    // and only playing the run again shows the difference.
    inflated.result.distance += 500.0f;  // the file itself claims more
    game::Replay foreign = *game::DecodeReplay(*genuine_);
    // XOR with a nonzero mask changes the version whatever it was, so the replay can never match
    // the package by chance.
    foreign.contentVersion ^= 0x5A5A5A5Au;
    // Mismatch is expected where the file can be played but its outcome differs from what is
    // claimed, Rejected where it cannot be taken as a replay of this content. The other theme
    // comes from theme % 4 + 1: 2 gives 3 and 4 gives 1, so it stays within 1 to 4 and always
    // differs.
    struct Case {
        const char* name;
        std::string bytes;
        Claim claim;
        Verdict verdict;
    } cases[] = {
        {"more distance claimed", *genuine_, {claim.theme, claim.distance + 100.0f, claim.coins}, Verdict::Mismatch},
        {"more coins claimed", *genuine_, {claim.theme, claim.distance, claim.coins + 50}, Verdict::Mismatch},
        {"another theme claimed", *genuine_, {claim.theme % 4 + 1, claim.distance, claim.coins}, Verdict::Mismatch},
        {"edited input", game::EncodeReplay(edited), claim, Verdict::Mismatch},
        {"inflated file", game::EncodeReplay(inflated), {claim.theme, claim.distance + 500.0f, claim.coins},
         Verdict::Mismatch},
        {"other content", game::EncodeReplay(foreign), claim, Verdict::Rejected},
        {"damaged", genuine_->substr(0, genuine_->size() - 9), claim, Verdict::Rejected},
        {"not a replay", "Score=99999", claim, Verdict::Rejected},
    };
    for (const Case& c : cases) {
        const Outcome o = verifier.Check(c.bytes, c.claim);
        EXPECT_EQ(o.verdict, c.verdict) << c.name << ": " << VerdictName(o.verdict) << " " << o.reason;
        EXPECT_FALSE(o.reason.empty()) << c.name;
    }
}

TEST_F(Verifying, WithoutAWorkFolderTheGamesPlayTheSameAndWriteNothing) {
    // Played from an empty current folder, which must stay empty.
    const std::filesystem::path here = Scratch("cwd");
    std::filesystem::remove_all(here);
    std::filesystem::create_directories(here);
    // The current folder belongs to the whole process, so it has to be put back before the test
    // ends. The checks in between are EXPECTs, which do not return early and skip that.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here);
    // The empty path means no work folder; the single worker is enough, as each check is waited
    // for.
    RunVerifier inMemory{{Package(), {}, 1, 4}};
    game::Replay edited = *game::DecodeReplay(*genuine_);
    for (game::ReplayEvent& e : edited.events) {
        if (e.event.type == engine::ui::UiEvent::Type::Drag) e.event.point.x *= 0.5f;
    }
    // All three are checked against the first recording's claim, so the set holds one match and
    // two that should fail. Both verifiers must agree on the figures as well as on the verdict.
    for (const std::string& bytes : {*genuine_, *other_, game::EncodeReplay(edited)}) {
        const Outcome a = inMemory.Check(bytes, ClaimOf(*genuine_));
        const Outcome b = verifier.Check(bytes, ClaimOf(*genuine_));
        EXPECT_EQ(a.verdict, b.verdict) << a.reason;
        EXPECT_EQ(a.distance, b.distance);
        EXPECT_EQ(a.coins, b.coins);
        EXPECT_EQ(a.landings, b.landings);
    }
    // Agreement alone would also hold if both verifiers refused everything.
    EXPECT_EQ(inMemory.Check(*genuine_, ClaimOf(*genuine_)).verdict, Verdict::Genuine);
    // Leave the folder before it is removed.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(here));
    std::filesystem::remove_all(here);
}

TEST_F(Verifying, ThePoolChecksInParallelAsOnOneThreadAndTurnsAFloodAway) {
    std::vector<std::future<Outcome>> futures;
    // Even turns send the first recording and odd turns the second, each with its own claim. Four
    // fit in the queue even if no worker has taken one yet, so all of them must be accepted.
    for (int i = 0; i < 4; ++i) futures.push_back(verifier.Submit(i % 2 == 0 ? *genuine_ : *other_, ClaimOf(i % 2 == 0 ? *genuine_ : *other_)));
    // Two workers and four places in the queue: a burst beyond that is turned away at once.
    std::vector<std::future<Outcome>> flood;
    // Everything is submitted before any result is waited for; collecting results in between would
    // let the queue drain and nothing would be turned away.
    for (int i = 0; i < 12; ++i) flood.push_back(verifier.Submit(*genuine_, ClaimOf(*genuine_)));
    for (auto& f : futures) EXPECT_EQ(f.get().verdict, Verdict::Genuine);
    int busy = 0;
    for (auto& f : flood) {
        const Outcome o = f.get();
        busy += o.verdict == Verdict::Busy ? 1 : 0;
        EXPECT_TRUE(o.verdict == Verdict::Busy || o.verdict == Verdict::Genuine) << VerdictName(o.verdict);
    }
    // How many are turned away depends on how fast the workers are, so only the presence of a
    // refusal is checked.
    EXPECT_GT(busy, 0);
}

}  // namespace
}  // namespace verify
