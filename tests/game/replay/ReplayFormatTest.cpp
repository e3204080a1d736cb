// The replay file: what is written reads back the same, and every kind of damage or excess is
// refused with a reason instead of being played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "game/replay/Replay.h"
#include "game/replay/ReplayStore.h"

namespace game {
namespace {

using engine::ui::UiEvent;

Replay Sample() {
    Replay r;
    r.contentVersion = 0xC0FFEE01u;
    r.bootSeed = 7;
    r.seed = 4000000000u;
    r.theme = 3;
    r.frameTimes.assign(600, 1.0 / 60.0);
    r.frameTimes.push_back(0.031);  // a desktop frame that took longer
    r.frameTimes.push_back(1.0 / 60.0);
    r.events.push_back({5, UiEvent{UiEvent::Type::Press, {0.0f, -200.0f}, {}, {}, {}}});
    r.events.push_back({6, UiEvent{UiEvent::Type::Drag, {-3.0302525f, 0.0f}, {}, {}, {}}});
    r.events.push_back({6, UiEvent{UiEvent::Type::Release, {}, {}, {}, {}}});
    r.events.push_back({90, UiEvent{UiEvent::Type::KeyDown, {}, engine::ui::Key::Back, {}, {}}});
    r.events.push_back({400, UiEvent{UiEvent::Type::Click, {}, {}, "ContinuePanel_OkBtn", {}}});
    r.events.push_back({601, UiEvent{UiEvent::Type::Text, {}, {}, "NickInput", "도토리"}});
    r.result = {836.0f, 61, 122, 110, 11, {"ground", "eaten"}};
    return r;
}

// The session events (seeds, characters, clock jumps, replies, ads) read back as written.
void ExpectSameSessionEvents(const std::vector<ReplayEvent>& back, const std::vector<ReplayEvent>& written) {
    ASSERT_EQ(back.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(back[i].frame, written[i].frame) << i;
        EXPECT_EQ(back[i].kind, written[i].kind) << i;
        EXPECT_EQ(back[i].value, written[i].value) << i;
    }
}

// A session (format 4): the game's start before the run, the seeds and characters given between
// frames, the preferences and the account state the run read.
Replay SessionSample() {
    Replay r = Sample();
    r.session = true;
    r.startFrame = 300;
    r.prefs = R"({"Sens":0.75,"onTutoPrefs_Drag":1,"selectChar":4})";
    r.character = 4;
    r.effect = 2;
    r.account = Replay::kAccountNoAds | Replay::kAccountDoubleGold;
    ReplayEvent put;
    put.frame = 2;
    put.kind = ReplayEvent::Kind::Character;
    put.value = 4;
    ReplayEvent seed;
    seed.frame = 300;
    seed.kind = ReplayEvent::Kind::Seed;
    seed.value = 4000000000;
    r.events.insert(r.events.begin(), put);
    r.events.insert(r.events.begin() + 5, seed);
    return r;
}

// A session of format 6: the device clock it began at and jumped by, the gold buff the run read,
// the frames its replies were handed over in, what its ads answered.
Replay ClockedSample() {
    Replay r = SessionSample();
    r.startTime = 1'741'629'600'123'456'789;  // 2025-03-10 18:00:00.123456789 UTC
    r.goldBuffEnd = 1'741'663'800;           // on the server's clock
    auto add = [&r](std::uint32_t frame, ReplayEvent::Kind kind, std::int64_t value) {
        ReplayEvent e;
        e.frame = frame;
        e.kind = kind;
        e.value = value;
        const auto at = std::upper_bound(r.events.begin(), r.events.end(), frame,
                                         [](std::uint32_t f, const ReplayEvent& x) { return f < x.frame; });
        r.events.insert(at, e);
    };
    add(1, ReplayEvent::Kind::Reply, 0);
    add(7, ReplayEvent::Kind::Reply, 2);  // the second request's reply came after the third's
    add(9, ReplayEvent::Kind::Reply, 1);
    add(120, ReplayEvent::Kind::ClockJump, 1'800'250'000'000);  // half an hour asleep
    add(500, ReplayEvent::Kind::ClockJump, -2'000'000'001);     // the system's time set back
    add(60, ReplayEvent::Kind::Ad, 1);   // the rewarded video paid its reward...
    add(60, ReplayEvent::Kind::Ad, 0);   // ...and closed, in the same frame
    add(200, ReplayEvent::Kind::Ad, 3);  // a video ad skipped
    return r;
}

TEST(ReplayFormat, ASessionReadsBackWithItsClockRepliesAndBuffAndFormatFourStillReads) {
    const Replay r = ClockedSample();
    const std::string bytes = EncodeReplay(r);
    EXPECT_EQ(bytes[4], 6) << "a session is written in format 6";
    std::string why;
    const auto back = DecodeReplay(bytes, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->format, 6);
    EXPECT_EQ(back->startTime, r.startTime);
    EXPECT_EQ(back->goldBuffEnd, r.goldBuffEnd);
    ExpectSameSessionEvents(back->events, r.events);
    EXPECT_EQ(EncodeReplay(*back), bytes);
    EXPECT_EQ(back->replyFrames(), (std::vector<std::uint32_t>{1, 9, 7}));
    // A request sent again (its reply asked for it) is answered in the frame of its last reply.
    Replay again = *back;
    ReplayEvent retried;
    retried.frame = 20;
    retried.kind = ReplayEvent::Kind::Reply;
    retried.value = 1;
    again.events.insert(std::find_if(again.events.begin(), again.events.end(),
                                     [](const ReplayEvent& e) { return e.frame > 20; }),
                        retried);
    EXPECT_EQ(again.replyFrames(), (std::vector<std::uint32_t>{1, 20, 7}));
    // The run's first frame (300) begins after 300 frames of 1/60 s and the first jump only.
    EXPECT_NEAR(static_cast<double>(*back->runStartTime() - r.startTime - 1'800'250'000'000) / 1e9, 300.0 / 60.0, 1e-6);

    // Written as format 5, it reads without the ads' answers; an answer no ad gives is refused.
    const std::string five = EncodeReplay(r, 5);
    EXPECT_EQ(five[4], 5);
    const auto fiveBack = DecodeReplay(five, &why);
    ASSERT_TRUE(fiveBack) << why;
    EXPECT_EQ(fiveBack->format, 5);
    EXPECT_EQ(fiveBack->events.size(), r.events.size() - 3);
    EXPECT_TRUE(std::none_of(fiveBack->events.begin(), fiveBack->events.end(),
                             [](const ReplayEvent& e) { return e.kind == ReplayEvent::Kind::Ad; }));
    Replay unknown = r;
    for (ReplayEvent& e : unknown.events)
        if (e.kind == ReplayEvent::Kind::Ad) e.value = 5;
    EXPECT_FALSE(DecodeReplay(EncodeReplay(unknown), &why));

    // Written as format 4 (what older games wrote), it reads without what came later.
    const std::string old = EncodeReplay(r, 4);
    EXPECT_EQ(old[4], 4);
    const auto four = DecodeReplay(old, &why);
    ASSERT_TRUE(four) << why;
    EXPECT_EQ(four->format, 4);
    EXPECT_EQ(four->startTime, 0);
    EXPECT_EQ(four->goldBuffEnd, 0);
    EXPECT_FALSE(four->runStartTime());
    EXPECT_TRUE(four->replyFrames().empty());
    EXPECT_EQ(four->events.size(), SessionSample().events.size());
    EXPECT_EQ(four->prefs, r.prefs);
    EXPECT_EQ(EncodeReplay(*four, four->format), old) << "a format 4 file is written back as it was";
}

TEST(ReplayFormat, ASessionReadsBackWithItsStartAndAccount) {
    const Replay r = SessionSample();
    const std::string bytes = EncodeReplay(r);
    EXPECT_EQ(bytes[4], 6) << "a session is written in format 6";
    EXPECT_EQ(EncodeReplay(Sample())[4], 3) << "a run alone keeps format 3";
    std::string why;
    const auto back = DecodeReplay(bytes, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_TRUE(back->session);
    EXPECT_EQ(back->startFrame, 300u);
    EXPECT_EQ(back->prefs, r.prefs);
    EXPECT_EQ(back->character, 4);
    EXPECT_EQ(back->effect, 2);
    EXPECT_EQ(back->account, r.account);
    ExpectSameSessionEvents(back->events, r.events);
    EXPECT_EQ(EncodeReplay(*back), bytes);
    EXPECT_NEAR(back->runSeconds(), back->seconds() - 300.0 / 60.0, 1e-9);
}

TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
    const Replay r = Sample();
    const std::string bytes = EncodeReplay(r);
    std::string why;
    const auto back = DecodeReplay(bytes, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->contentVersion, r.contentVersion);
    EXPECT_EQ(back->bootSeed, r.bootSeed);
    EXPECT_EQ(back->seed, r.seed);
    EXPECT_EQ(back->theme, r.theme);
    EXPECT_EQ(back->frameTimes, r.frameTimes);
    ASSERT_EQ(back->events.size(), r.events.size());
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const auto& a = r.events[i];
        const auto& b = back->events[i];
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.event.type, b.event.type);
        EXPECT_EQ(a.event.point, b.event.point);  // floats kept to the bit
        EXPECT_EQ(a.event.key, b.event.key);
        EXPECT_EQ(a.event.name, b.event.name);
        EXPECT_EQ(a.event.value, b.event.value);
    }
    EXPECT_EQ(back->result.distance, 836.0f);
    EXPECT_EQ(back->result.deaths, r.result.deaths);
    EXPECT_EQ(EncodeReplay(*back), bytes);
    // Fixed frames cost one run of frame times: the file stays small.
    EXPECT_LT(bytes.size(), 200u);
}

std::string Resealed(std::string body) {  // a well-formed checksum over edited bytes
    std::uint32_t h = 2166136261u;
    for (unsigned char c : body) {
        h ^= c;
        h *= 16777619u;
    }
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(h >> (8 * i)));
    return body;
}

TEST(ReplayFormat, TheRunTicketIsWrittenInAndReadBackAndOlderFilesHaveNone) {
    Replay r = Sample();
    r.player = PlayerTagOf("device-1");
    EXPECT_EQ(TicketText(r), "") << "none yet";
    const std::string none = EncodeReplay(r);
    ASSERT_TRUE(SetTicketText(r, "00FF10ee9a8b7c6d5e4f30211203a0b1"));
    EXPECT_EQ(TicketText(r), "00ff10ee9a8b7c6d5e4f30211203a0b1");
    for (const char* bad : {"", "00ff", "00ff10ee9a8b7c6d5e4f30211203a0b1ff", "g0ff10ee9a8b7c6d5e4f30211203a0b1",
                            "00ff10ee9a8b7c6d5e4f30211203a0b "}) {
        Replay other = r;
        EXPECT_FALSE(SetTicketText(other, bad)) << bad;
        EXPECT_EQ(other.ticket, r.ticket) << bad;
    }
    const std::string bytes = EncodeReplay(r);
    EXPECT_EQ(bytes.size(), none.size()) << "the ticket has a fixed place";
    const auto back = DecodeReplay(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(TicketText(*back), "00ff10ee9a8b7c6d5e4f30211203a0b1");
    EXPECT_EQ(back->player, r.player);
    EXPECT_EQ(EncodeReplay(*back), bytes);

    // The same run in format 2: no ticket after the player tag (magic, format, content, boot seed 7,
    // run seed 4000000000 in 5 bytes, theme, player: the ticket's 16 bytes start at byte 25).
    std::string v2 = bytes.substr(0, bytes.size() - 4);
    ASSERT_EQ(v2.substr(25, 16), std::string(reinterpret_cast<const char*>(r.ticket.data()), 16));
    v2.erase(25, 16);
    v2[4] = 2;
    std::string why;
    const auto old = DecodeReplay(Resealed(v2), &why);
    ASSERT_TRUE(old) << why;
    EXPECT_EQ(TicketText(*old), "");
    EXPECT_EQ(old->player, r.player);
    EXPECT_EQ(old->frameTimes, r.frameTimes);
    EXPECT_EQ(old->result.coins, r.result.coins);
}

TEST(ReplayFormat, DamagedOrExcessiveFilesAreRefusedWithAReason) {
    const std::string good = EncodeReplay(Sample());
    auto resealed = [](std::string body) {  // a well-formed checksum over edited bytes
        std::uint32_t h = 2166136261u;
        for (unsigned char c : body) {
            h ^= c;
            h *= 16777619u;
        }
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(h >> (8 * i)));
        return body;
    };
    const std::string body = good.substr(0, good.size() - 4);
    Replay longRun = Sample();
    longRun.frameTimes.assign(Replay::kMaxFrames + 1, 1.0 / 60.0);
    Replay slowFrame = Sample();
    slowFrame.frameTimes[3] = 2.0;
    Replay badTheme = Sample();
    badTheme.theme = 9;
    std::string otherVersion = body;
    otherVersion[4] = 7;
    // Two releases at frames 5 and 6, the second's delta then made 2^64 - 3: added as it stands it
    // would wrap round to frame 2, before the first.
    Replay twoEvents = Sample();
    twoEvents.events = {{5, UiEvent{UiEvent::Type::Release, {}, {}, {}, {}}},
                        {6, UiEvent{UiEvent::Type::Release, {}, {}, {}, {}}}};
    std::string wrapping = EncodeReplay(twoEvents);
    wrapping.resize(wrapping.size() - 4);
    const std::string plain("\x02\x05\x01\x01\x01", 5);  // two events; delta 5, release; delta 1, release
    ASSERT_NE(wrapping.find(plain), std::string::npos);
    wrapping.replace(wrapping.find(plain), plain.size(),
                     std::string("\x02\x05\x01\xfd\xff\xff\xff\xff\xff\xff\xff\xff\x01\x01", 14));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a replay"},
        {"another file", "GIF89a....", "not a replay"},
        {"flipped byte", [&] { std::string s = good; s[20] ^= 0x40; return s; }(), "checksum"},
        {"cut short", resealed(body.substr(0, body.size() / 2)), "malformed"},
        {"bytes after the end", resealed(body + "xx"), "unexpected bytes"},
        {"other format version", resealed(otherVersion), "format version 7"},
        {"a clock jump of more than a year", EncodeReplay([] {
             Replay r = ClockedSample();
             for (ReplayEvent& e : r.events)
                 if (e.kind == ReplayEvent::Kind::ClockJump) e.value = 400LL * 24 * 3600 * 1'000'000'000LL;
             return r;
         }()), "input event"},
        {"a reply to a request no session makes", EncodeReplay([] {
             Replay r = ClockedSample();
             for (ReplayEvent& e : r.events)
                 if (e.kind == ReplayEvent::Kind::Reply) e.value = Replay::kMaxEvents;
             return r;
         }()), "input event"},
        {"a start time before 1970", EncodeReplay([] {
             Replay r = ClockedSample();
             r.startTime = -5;
             return r;
         }()), "start time"},
        {"a session whose run starts after its last frame", EncodeReplay([] {
             Replay r = SessionSample();
             r.startFrame = r.frameTimes.size();
             return r;
         }()), "starts after the last frame"},
        {"unknown account flags", EncodeReplay([] {
             Replay r = SessionSample();
             r.account = 0x80;
             return r;
         }()), "account"},
        {"a character id out of range", EncodeReplay([] {
             Replay r = SessionSample();
             r.events[0].value = 1 << 20;
             return r;
         }()), "input event 0"},
        {"too long", EncodeReplay(longRun), "too long"},
        {"frame of two seconds", EncodeReplay(slowFrame), "frame times"},
        {"no such theme", EncodeReplay(badTheme), "header"},
        {"event delta that wraps round", resealed(wrapping), "input event 1"},
        {"too large", std::string(Replay::kMaxBytes + 1, 'H'), "larger than"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeReplay(c.bytes, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    // Random damage never crashes the reader and never passes the checksum.
    std::mt19937 rng(1);
    for (int i = 0; i < 2000; ++i) {
        std::string s = good;
        s[rng() % s.size()] = static_cast<char>(rng());
        if (s == good) continue;
        EXPECT_FALSE(DecodeReplay(s)) << i;
    }
}

TEST(ReplayStore, KeepsTheLastRunsAndEachThemesBest) {
    const auto dir = std::filesystem::temp_directory_path() / ("herdhop-replay-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ReplayStore store(dir);
    for (int i = 1; i <= ReplayStore::kLastRuns + 2; ++i) {
        Replay r = Sample();
        r.seed = static_cast<std::uint32_t>(i);
        r.theme = 1 + i % 2;
        r.result.distance = i == 3 ? 5000.0f : static_cast<float>(i);
        ASSERT_TRUE(store.Keep(r));
    }
    const auto newest = ReplayStore::Load(store.lastPath(1));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->seed, static_cast<std::uint32_t>(ReplayStore::kLastRuns + 2));
    const auto oldest = ReplayStore::Load(store.lastPath(ReplayStore::kLastRuns));
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->seed, 3u);
    EXPECT_FALSE(std::filesystem::exists(store.lastPath(ReplayStore::kLastRuns + 1)));
    EXPECT_EQ(ReplayStore::Load(store.bestPath(2))->seed, 3u);  // the 5000 m run stays the best
    EXPECT_EQ(ReplayStore::Load(store.bestPath(1))->seed, 6u);
    std::string why;
    EXPECT_FALSE(ReplayStore::Load(dir / "none.hhr", &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game
