// The map strip: laying pieces and patterns, taking them back, the eagle flag, themes and the slide.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
namespace {

using ::testing::ElementsAre;
using Laid = std::vector<std::pair<int, float>>;  // child index under the terrain root, world z

// Answers the slide's operations by name and writes them down.
class SlideRecorder : public engine::Cloneable<SlideRecorder, engine::Behaviour> {
public:
    // Points at a vector owned by the test body. While it is null, calls are still answered but
    // nothing is written down.
    std::vector<std::string>* calls = nullptr;
    int theme = 0;
    // Returning true for the five known names marks them as handled. Any other name goes on to the
    // base class, so it keeps its usual result and leaves no entry in the list.
    bool CallMethod(std::string_view name) override {
        static const std::set<std::string_view> known = {"GameStartMoveFunc", "GameOverContinue", "GameOverMoveFunc",
                                                         "GameStartReadyMoveFunc", "PauseOverFunc"};
        if (known.count(name) == 0) return Behaviour::CallMethod(name);
        if (calls != nullptr) calls->push_back(std::to_string(theme) + ":" + std::string(name));
        return true;
    }
};

class MapCycleTest : public WorldTest {
protected:
    // Takes one-based piece numbers, while Strip() and currSettingMapNum report zero-based
    // indices: {1, 2, 3} shows up as 0, 1, 2. The theme must be 1 to 4, since it indexes the array
    // below. The sequence has to be in place before Map_Change, which lays the first three pieces
    // from it.
    void LoadWithSequence(std::vector<int> sequence, int theme = 1) {
        Load();
        std::vector<int>* lists[4] = {&map().Map_1T_TerrainPattern, &map().Map_2T_TerrainPattern,
                                      &map().Map_3T_TerrainPattern, &map().Map_4T_TerrainPattern};
        *lists[theme - 1] = std::move(sequence);
        map().Map_Change(theme);
    }
    // Goes from the oldest piece to the newest, so back() is the piece laid last. The sibling
    // index tells the two copies of one piece apart, which currSettingMapNum does not.
    Laid Strip() {
        Laid out;
        for (const auto& h : map().currSettingMap) {
            out.emplace_back(h->transform().GetSiblingIndex(), h->transform().position().z);
        }
        return out;
    }
    // Steps until `done` holds; the number of steps taken, or -1 after `limit`.
    int StepsUntil(const std::function<bool()>& done, int limit) {
        // The condition is tested before the first step, so a result of 0 means that it held
        // already. On success at most `limit` steps were taken.
        for (int i = 0; i <= limit; ++i) {
            if (done()) return i;
            Steps(1);
        }
        return -1;
    }
    // Lays the next piece as the relocation does.
    void LayNext() {
        // The piece is laid from the current index before the index moves on. With a sequence of
        // four, index 3 lays the last entry and then becomes 0.
        map().MapSetting(map().patternNum);
        map().patternNum = (map().patternNum + 1) % static_cast<int>(map().currMapPattern.size());
    }
    // The shown patterns are exactly the ones recorded for the strip, and the queue holds one entry
    // per marked element on it.
    void ExpectPatternsPaired() {
        // A value of -1 stands for a piece that got no pattern. It is left out of the shown set
        // but still takes up an entry, so the size check at the end can compare the pattern list
        // with the piece list one to one.
        std::set<int> expected;
        int marked = 0;
        for (int c : map().currSettingObsNum) {
            if (c >= 0) expected.insert(c);
            if (c >= 0 && map().IsMarkedPattern(c)) ++marked;
        }
        // Index 3 is piece 4, which counts as marked whatever pattern it carries. A piece 4 with a
        // marked pattern therefore accounts for two queue entries, one from each loop.
        for (int n : map().currSettingMapNum) marked += n == 3 ? 1 : 0;
        std::set<int> shown;
        for (std::size_t i = 0; i < map().currMapObsPattern.size(); ++i) {
            if (map().currMapObsPattern[i]->activeSelf()) shown.insert(static_cast<int>(i));
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(map().checkPatternQueue.size(), static_cast<std::size_t>(marked));
        EXPECT_EQ(map().currSettingObsNum.size(), map().currSettingMap.size());
    }
    // Looks at the patterns alone. Piece 4 also holds the eagle flag down, so callers compare this
    // with the flag only once that piece has left the strip.
    bool MarkedPatternOnStrip() {
        for (int c : map().currSettingObsNum) {
            if (c >= 0 && map().IsMarkedPattern(c)) return true;
        }
        return false;
    }
};

// Pieces lie 72 apart from z 144, and zPos is the position of the newest one. Each time the rider
// reaches that position the next piece goes down 72 further on and the oldest is taken back, so
// the strip stays at three.
TEST_F(MapCycleTest, LaysThreePiecesThenTheNextWhenTheRiderReachesTheNewest) {
    LoadWithSequence({1, 2, 3, 4});
    EXPECT_EQ(Strip(), (Laid{{0, 144.0f}, {1, 216.0f}, {2, 288.0f}}));
    EXPECT_FLOAT_EQ(map().zPos, 288.0f);
    EXPECT_EQ(map().patternNum, 3);
    ExpectPatternsPaired();

    map().GameStart_Map();
    Steps(120);
    EXPECT_EQ(Strip().size(), 3u) << "the rider has not reached the third piece";

    // The rider is put exactly on the third piece. The limit of 50 steps is one second, the pace
    // at which the relocation lays pieces.
    rider->SetZ(288.0f);
    const int steps = StepsUntil([&] { return Strip().back().first == 3; }, 50);
    ASSERT_GE(steps, 0) << "piece 4 is laid within a second";
    EXPECT_EQ(Strip(), (Laid{{1, 216.0f}, {2, 288.0f}, {3, 360.0f}}));
    engine::Object& first = *map().currMapList[0];
    EXPECT_FALSE(first.activeSelf());
    EXPECT_EQ(first.transform().localPosition(), glm::vec3(0.0f));
    EXPECT_FALSE(rider->isSpawnBirdLand) << "piece 4 forbids eagles as soon as it is laid";
    ExpectPatternsPaired();

    // It stays false while piece 4 is on the strip, through the wrap of the sequence.
    Seconds(3.0);
    EXPECT_FALSE(rider->isSpawnBirdLand);
    // With four entries the index has wrapped to 0, so piece 1 comes next at 360 + 72 = 432. The
    // strip is then pieces 3, 4, 1 and after the next lay 4, 1, 2, which is why the flag has to
    // stay false through both.
    rider->SetZ(360.0f);
    ASSERT_GE(StepsUntil([&] { return Strip().back().second == 432.0f; }, 50), 0);
    EXPECT_EQ(Strip().back().first, 0) << "the sequence starts again with piece 1";
    EXPECT_FALSE(rider->isSpawnBirdLand);
    rider->SetZ(432.0f);
    ASSERT_GE(StepsUntil([&] { return Strip().back().second == 504.0f; }, 50), 0);
    EXPECT_FALSE(rider->isSpawnBirdLand);

    // Piece 4 leaves when the third piece after it is laid.
    rider->SetZ(504.0f);
    ASSERT_GE(StepsUntil([&] { return Strip().back().second == 576.0f; }, 50), 0);
    Steps(50);
    EXPECT_EQ(Strip(), (Laid{{0, 432.0f}, {1, 504.0f}, {2, 576.0f}}));
    // Patterns are drawn at random, so the flag cannot be compared with a fixed value here. With
    // piece 4 gone it depends on whether a marked pattern happens to lie on the strip.
    EXPECT_EQ(rider->isSpawnBirdLand, !MarkedPatternOnStrip());
    ExpectPatternsPaired();
}

// A piece object can stand in just one place, so a repeat needs a second object, found six places
// further in the list: piece 2 is index 1 and its copy is index 7. currSettingMapNum records 1 for
// both, which keeps the choice of pattern tied to the piece and not to the copy.
TEST_F(MapCycleTest, TheSamePieceTwiceRunningLaysItsSecondCopy) {
    LoadWithSequence({2, 2, 3});
    EXPECT_EQ(Strip(), (Laid{{1, 144.0f}, {7, 216.0f}, {2, 288.0f}}));
    EXPECT_THAT(map().currSettingMapNum, ElementsAre(1, 1, 2));
    EXPECT_EQ(map().patternNum, 0) << "a sequence of three goes on with its first entry";
}

TEST_F(MapCycleTest, TheSequenceWrapsAround) {
    LoadWithSequence({1, 2, 3, 5});
    map().GameStart_Map();
    rider->SetZ(288.0f);
    ASSERT_GE(StepsUntil([&] { return Strip().back().second == 360.0f; }, 50), 0);
    EXPECT_EQ(Strip().back().first, 4);
    rider->SetZ(360.0f);
    ASSERT_GE(StepsUntil([&] { return Strip().back().second == 432.0f; }, 50), 0);
    EXPECT_EQ(Strip().back().first, 0) << "the fifth piece is entry 0 again";
    // The first three lays leave the index at 3, the fourth wraps it to 0 and the fifth lays entry
    // 0 and moves it to 1.
    EXPECT_EQ(map().patternNum, 1);
}

// Even eight pieces reach only z 144 + 7 * 72 = 648, so the rider's position never holds a lay
// back and the one-second wait is the sole limit. mapCount includes the three pieces laid by
// Map_Change.
TEST_F(MapCycleTest, AtMostOnePieceASecond) {
    LoadWithSequence({1, 2, 3, 4, 5, 6});
    rider->SetZ(100000.0f);  // far past every piece
    map().GameStart_Map();
    Steps(240);
    // Laid at once, then once a second: five pieces in 4.8 seconds.
    EXPECT_EQ(map().mapCount, 3 + 5);
}

struct BandCase {
    std::vector<int> sequence;
};

class PatternBands : public MapCycleTest, public ::testing::WithParamInterface<BandCase> {};

// Calls the laying directly instead of running frames, which gives each piece of a sequence dozens
// of random draws. The mixed sequence checks that neighbours from different bands do not disturb
// each other.
TEST_P(PatternBands, EachPieceGetsAPatternOfItsBand) {
    LoadWithSequence(GetParam().sequence);
    std::map<int, std::set<int>> seen;  // piece index -> patterns
    for (int lay = 0; lay < 400; ++lay) {
        LayNext();
        const int piece = map().currSettingMapNum.back();
        const int pattern = map().currSettingObsNum.back();
        // The recorded index is zero-based and the band lookup takes the piece number, hence the +
        // 1. Both ends of a band belong to it: 16 to 17 is two patterns.
        const PatternBand band = PatternBandForPiece(piece + 1);
        if (pattern != -1) {
            EXPECT_GE(pattern, band.first) << "piece " << piece + 1;
            EXPECT_LE(pattern, band.last) << "piece " << piece + 1;
        }
        if (pattern != -1) seen[piece].insert(pattern);
        ExpectPatternsPaired();
    }
    for (const auto& [piece, patterns] : seen) {
        const PatternBand band = PatternBandForPiece(piece + 1);
        EXPECT_EQ(static_cast<int>(patterns.size()), band.last - band.first + 1) << "every pattern of the band shows up";
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PatternBands,
                         ::testing::Values(BandCase{{1, 2, 3}}, BandCase{{4, 5, 6}}, BandCase{{1, 4, 2, 5, 3, 6}}));

TEST_F(MapCycleTest, NoMarkedPatternUntilTwoPiecesWereTakenBack) {
    LoadWithSequence({1, 2, 3});
    // The three first pieces are laid without any take-back: after a marked one, the rest are not.
    bool markedSeen = false;
    for (int c : map().currSettingObsNum) {
        if (markedSeen) {
            EXPECT_FALSE(map().IsMarkedPattern(c));
        }
        markedSeen = markedSeen || map().IsMarkedPattern(c);
    }
    // Starts at 2 when none of the first three was marked, because the next lay may then carry a
    // marked pattern at once. Otherwise it starts at 0, and two pieces have to be taken back
    // first.
    int returnsSinceMarked = markedSeen ? 0 : 2;
    int marked = 0;
    for (int lay = 0; lay < 1500; ++lay) {
        LayNext();  // takes one piece back first
        returnsSinceMarked += 1;
        const int c = map().currSettingObsNum.back();
        if (map().IsMarkedPattern(c)) {
            EXPECT_GE(returnsSinceMarked, 2) << "lay " << lay;
            returnsSinceMarked = 0;
            ++marked;
        }
    }
    // The spacing rule allows at most one marked pattern in two lays, about 750 here. The lower
    // bound keeps the spacing check from passing simply because no marked pattern was drawn.
    EXPECT_GT(marked, 100) << "marked patterns do come";
    ExpectPatternsPaired();
}

TEST_F(MapCycleTest, RestartAfterALongRunLaysTheFirstPiecesAgain) {
    std::vector<std::string> calls;
    // The hook has to be set before Load() builds the slides. Every theme's recorder shares one
    // list, and the theme prefix shows which slide was told.
    buildOptions.onSlide = [&](engine::Object& slide, int theme) {
        auto* r = slide.AddComponent<SlideRecorder>();
        r->calls = &calls;
        r->theme = theme;
    };
    LoadWithSequence({3, 1, 4, 2, 6, 5}, 2);
    // 75 lays move the newest piece to 288 + 75 * 72 = 5688. A restart that failed to reset zPos
    // would lay the first pieces out there.
    for (int i = 0; i < 75; ++i) LayNext();
    ASSERT_GT(map().currSettingMap.back()->transform().position().z, 5000.0f);
    calls.clear();
    map().MapRestart();
    EXPECT_EQ(Strip(), (Laid{{2, 144.0f}, {0, 216.0f}, {3, 288.0f}}));
    EXPECT_EQ(map().mapCount, 3);
    EXPECT_EQ(map().patternNum, 3);
    EXPECT_FLOAT_EQ(map().zPos, 288.0f);
    int shownPieces = 0;
    for (const auto& h : map().currMapList) shownPieces += h->activeSelf() ? 1 : 0;
    EXPECT_EQ(shownPieces, 3);
    ExpectPatternsPaired();
    EXPECT_THAT(calls, ElementsAre("2:GameStartReadyMoveFunc"));
    EXPECT_TRUE(map().Map_2T->activeSelf()) << "the theme stays shown";
}

TEST_F(MapCycleTest, APieceWithNoPatternLeftKeepsAnEmptyEntry) {
    // Piece 4 three times running (content the build refuses): its band of two patterns is used up
    // by the first two, so the third gets none and an empty entry keeps the take-back paired.
    LoadWithSequence({4, 4, 4, 1});
    ASSERT_EQ(map().currSettingObsNum.size(), 3u);
    // The two patterns may come in either order, so they are compared as a set.
    EXPECT_EQ((std::set<int>{map().currSettingObsNum[0], map().currSettingObsNum[1]}), (std::set<int>{16, 17}));
    EXPECT_EQ(map().currSettingObsNum[2], -1);
    ExpectPatternsPaired();
    const int firstPattern = map().currSettingObsNum[0];
    LayNext();  // piece 1: the first piece 4 goes back with its own pattern
    EXPECT_FALSE(map().currMapObsPattern[static_cast<std::size_t>(firstPattern)]->activeSelf());
    EXPECT_EQ(map().currSettingObsNum[1], -1);
    ExpectPatternsPaired();
    // The second of these lays takes back the piece with the empty entry. If -1 had not been
    // stored, the pattern list would be one short from there on and each piece would take a
    // neighbour's pattern with it.
    for (int i = 0; i < 6; ++i) {
        LayNext();
        ExpectPatternsPaired();
    }
}

// The exact list also shows that Map_Change tells the slide nothing, and that the slides of the
// other three themes hear none of these events.
TEST_F(MapCycleTest, SlideHearsTheRunsEvents) {
    std::vector<std::string> calls;
    buildOptions.onSlide = [&](engine::Object& slide, int theme) {
        auto* r = slide.AddComponent<SlideRecorder>();
        r->calls = &calls;
        r->theme = theme;
    };
    Load();
    map().Map_Change(3);
    map().GameStart_Map();
    EXPECT_TRUE(map().IsSequenceRunning("MapRelocation"));
    map().GameContinue();
    EXPECT_TRUE(map().IsSequenceRunning("MapRelocation")) << "a death with a continue offer leaves the strip running";
    map().GameOver_Map();
    EXPECT_FALSE(map().IsSequenceRunning("MapRelocation"));
    map().MapRestart();
    map().PauseOverMap_Slide();
    EXPECT_THAT(calls, ElementsAre("3:GameStartMoveFunc", "3:GameOverContinue", "3:GameOverMoveFunc",
                                   "3:GameStartReadyMoveFunc", "3:PauseOverFunc"));
}

// 140 steps are 2.8 seconds, so one relocation lays at 0, 1 and 2 seconds. If the loop from the
// first start were still running, it would lay pieces of its own and raise the count.
TEST_F(MapCycleTest, StartingTwiceKeepsOneRelocation) {
    LoadWithSequence({1, 2, 3, 4, 5, 6});
    map().GameStart_Map();
    Steps(10);
    map().MapRestart();
    rider->SetZ(100000.0f);
    map().GameStart_Map();  // a restart from the pause panel: no game over in between
    Steps(140);
    EXPECT_EQ(map().mapCount, 3 + 3);
}

TEST_F(MapCycleTest, ThemeChangeShowsOnlyThatThemesObjects) {
    Load();
    map().Map_Change(4);
    EXPECT_TRUE(map().Map_4T->activeSelf());
    EXPECT_TRUE(map().Map_4TObs->activeSelf());
    EXPECT_TRUE(map().Map_StartLine[3]->activeSelf());
    EXPECT_TRUE(map().Map_Slide[3]->activeSelf());
    EXPECT_TRUE(map().Theme4_lava_Collider->activeSelf());
    EXPECT_EQ(map().currentTheme(), 4);

    // Themes are numbered from 1 and the arrays from 0, so theme 4 is entry 3. The change has to
    // take back theme 4's pieces as well as hide its roots, and the new strip begins at z 144
    // again.
    map().Map_Change(2);
    EXPECT_FALSE(map().Map_4T->activeSelf());
    EXPECT_FALSE(map().Map_4TObs->activeSelf());
    EXPECT_FALSE(map().Map_StartLine[3]->activeSelf());
    EXPECT_FALSE(map().Theme4_lava_Collider->activeSelf());
    EXPECT_TRUE(map().Map_2T->activeSelf());
    EXPECT_TRUE(map().Map_StartLine[1]->activeSelf());
    EXPECT_EQ(Strip().size(), 3u);
    EXPECT_EQ(Strip()[0].second, 144.0f);
    for (const auto& h : map().Map_4T_List) EXPECT_FALSE(h->activeSelf());
}

// With no earlier theme there is no strip to fall back on. The call leaves the theme at 0 and
// writes a log line instead of indexing past the four themes.
TEST_F(MapCycleTest, AnUnknownThemeBeforeAnyOtherLaysNothing) {
    Load();
    map().Map_Change(9);
    EXPECT_TRUE(map().currSettingMap.empty());
    EXPECT_EQ(map().currentTheme(), 0);
    EXPECT_TRUE(engine.log().Contains("no terrain to lay"));
}

// Checked before any Map_Change, as laying is what shows a piece. The size assertions come first
// so that an empty list cannot pass the loops.
TEST_F(MapCycleTest, EveryPieceAndPatternIsHiddenWhenTheSceneStarts) {
    Load();
    for (const auto* list : {&map().Map_1T_List, &map().Map_2T_List, &map().Map_3T_List, &map().Map_4T_List}) {
        ASSERT_EQ(list->size(), 12u);
        for (const auto& h : *list) EXPECT_FALSE(h->activeSelf());
    }
    for (const auto* list : {&map().Map_1TObs_List, &map().Map_2TObs_List, &map().Map_3TObs_List, &map().Map_4TObs_List}) {
        ASSERT_EQ(list->size(), 22u);
        for (const auto& h : *list) EXPECT_FALSE(h->activeSelf());
    }
}

}  // namespace
}  // namespace game::world_test
