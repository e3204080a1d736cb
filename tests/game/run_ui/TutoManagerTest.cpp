/*
 * Drives the tutorial manager through page openings and taps, then checks the state those leave in
 * the game, the interface and the stored preferences. Opening a page puts the game in state 5 with
 * a time scale of 0; taps step through the page's images, and the closing tap either opens the
 * next page or lets the game go on. Where the chain ends depends on isLobby and on the state
 * before the call. The rider and lobby objects keep lists of the calls they receive, which is how
 * the tests tell the endings apart. Character and hand animation runs beside all this and has to
 * keep moving while game time stands still.
 */
#include "game/run_ui/TutoManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/platform/Prefs.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiInput.h"
#include "game/run_ui/RunUiScene.h"
#include "tests/game/run_ui/RunUiFixture.h"

namespace {

using game::TutoManager;

class TutoManagerTest : public runuitest::RunUiTest {
protected:
    // The manager is fetched first and a frame run after it, so a test body starts with a manager
    // that has already been through one frame.
    TutoManagerTest() : tuto(TutoManager::Instance()) { Frame(); }

    // The handle is tested before it is used, so an empty one counts as not shown.
    bool Shown(const engine::Handle<engine::Object>& o) { return o && o->activeInHierarchy(); }
    std::string CharSprite() { return tuto.tuto_CharUISprite->spriteName(); }
    std::string HandSprite() { return tuto.tuto_HandUISprite->spriteName(); }
    engine::Prefs& Prefs() { return E().Service<engine::Prefs>(); }
    // The pages and images on show, as the dump names them.
    nlohmann::json ShownPanels() { return game::DumpHud(E())["shown"]; }
    // Goes through the interface's input instead of calling Tuto_TouchFunc, so the route from the
    // screen to the manager is covered too. The frame afterwards lets the effects settle before
    // the checks.
    void Tap() {
        engine::ui::FindUi(E())->Tap(0.0f, 0.0f);
        Frame();
    }
    // Reads each image's own flag, whatever its parents are doing. Returns -1 when none is on.
    // With two on it records a failure and returns the later index, so {off, on} gives 1.
    int ShownImage(const std::vector<engine::Handle<engine::Object>>& images) {
        int shown = -1;
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two images shown";
                shown = static_cast<int>(i);
            }
        }
        return shown;
    }
    // The page number is streamed into most checks because this runs inside loops, where a bare
    // failure would not tell which page broke.
    void ExpectFrozen(int page) {
        EXPECT_EQ(State(), 5) << page;
        EXPECT_EQ(E().time().timeScale, 0.0) << page;
        EXPECT_TRUE(rider->onTutorial) << page;
        EXPECT_EQ(tuto.tutoNum, page);
        EXPECT_TRUE(Shown(tuto.PagePanel(page))) << page;
    }

    TutoManager& tuto;
};

TEST_F(TutoManagerTest, InstanceHoldsThePagesAndTheFrameLists) {
    EXPECT_EQ(tuto.object().name(), "TutorialManager");
    EXPECT_EQ(tuto.object().scene(), &E().PersistentScene());
    EXPECT_EQ(tuto.csChar.get(), rider);
    // The order matters, because the names are used in pairs: phase 1 alternates the two fright
    // frames, phase 2 the two cryy frames.
    EXPECT_EQ(tuto.tuto_CharSpriteString,
              (std::vector<std::string>{"tutorial_character_fright_01", "tutorial_character_fright_02",
                                        "tutorial_character_cryy_01", "tutorial_character_cryy_02",
                                        "tutorial_character_face_01", "tutorial_character_face_02"}));
    EXPECT_EQ(tuto.tuto_HandSpriteString, (std::vector<std::string>{"mouse_icon_01", "mouse_icon_02"}));
    EXPECT_EQ(tuto.tuto_CollTerrain_Img.size(), 2u);
    EXPECT_EQ(tuto.tuto_Fever_Img.size(), 3u);
    EXPECT_EQ(tuto.tuto_WindEffect_Img.size(), 2u);
    EXPECT_FALSE(Shown(tuto.tutoPanel));
    EXPECT_TRUE(Shown(tuto.object().handle()));
}

// State 0 with isLobby false chains pages 0, 1 and 2, which take 1, 2 and 3 taps: six in all
// before the rider is told to close.
TEST_F(TutoManagerTest, FirstRunShowsDragTerrainAndFeverThenReturnsToTheLobby) {
    SetState(0);
    tuto.isLobby = false;
    tuto.CallTutorial(0);
    ExpectFrozen(0);
    EXPECT_FALSE(Shown(tuto.tuto_Char));
    EXPECT_FALSE(Shown(tuto.tuto_Hand));
    EXPECT_EQ(ShownPanels(), nlohmann::json::array({"tutoPanel", "tuto_DragPanel"}));

    Tap();  // page 0 closes, page 1 opens on its first image
    ExpectFrozen(1);
    // The preference is written as page 0 closes, while the chain is still running, and not at the
    // end of it.
    EXPECT_EQ(Prefs().GetInt("onTutoPrefs_Drag", 0), 1);
    EXPECT_FALSE(Shown(tuto.tuto_DragPanel));
    EXPECT_EQ(ShownImage(tuto.tuto_CollTerrain_Img), 0);
    EXPECT_TRUE(Shown(tuto.tuto_Char));
    EXPECT_TRUE(Shown(tuto.tuto_Hand));
    EXPECT_EQ(tuto.tuto_Char->transform().localPosition(), glm::vec3(224.0f, 335.0f, 0.0f));
    EXPECT_EQ(CharSprite(), "tutorial_character_fright_01");
    EXPECT_EQ(HandSprite(), "mouse_icon_01");
    // True while the first of the two images is up and false once the second has replaced it.
    EXPECT_TRUE(tuto.isBefore);

    Tap();  // second image, crying character
    ExpectFrozen(1);
    EXPECT_EQ(ShownImage(tuto.tuto_CollTerrain_Img), 1);
    EXPECT_EQ(CharSprite(), "tutorial_character_cryy_01");
    EXPECT_EQ(tuto.charPhaseNum, 2);
    EXPECT_FALSE(tuto.isBefore);

    Tap();  // page 2 with the example gauges
    ExpectFrozen(2);
    EXPECT_FALSE(Shown(tuto.tuto_CollTerrainPanel));
    EXPECT_EQ(ShownImage(tuto.tuto_Fever_Img), 0);
    EXPECT_EQ(tuto.tuto_Char->transform().localPosition(), glm::vec3(224.0f, 386.0f, 0.0f));
    EXPECT_EQ(CharSprite(), "tutorial_character_face_01");
    // 0.7 has no exact binary form, so this comparison allows rounding; the empty and full gauges
    // are exact and use plain equality.
    EXPECT_FLOAT_EQ(tuto.tuto_FeverGauge_Front1->fillAmount(), 0.7f);
    EXPECT_EQ(tuto.tuto_FeverGauge_Front2->fillAmount(), 0.0f);

    Tap();
    EXPECT_EQ(ShownImage(tuto.tuto_Fever_Img), 1);
    EXPECT_FLOAT_EQ(tuto.tuto_FeverGauge_Front1->fillAmount(), 0.9f);
    EXPECT_EQ(tuto.tutoFever_Se, 1);
    Tap();
    EXPECT_EQ(ShownImage(tuto.tuto_Fever_Img), 2);
    EXPECT_EQ(tuto.tuto_FeverGauge_Front2->fillAmount(), 1.0f);
    EXPECT_EQ(tuto.tutoFever_Se, 2);
    // Checked just before the last tap, so the single call found below must come from that tap.
    EXPECT_TRUE(rider->calls.empty());

    Tap();  // back to the lobby with the prompt; the next tap starts a run
    EXPECT_EQ(rider->calls, (std::vector<std::string>{"Tuto_DragTerrainFeverClose"}));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(E().time().timeScale, 1.0);
    EXPECT_FALSE(rider->onTutorial);
    EXPECT_FALSE(Shown(tuto.tutoPanel));
    EXPECT_FALSE(Shown(tuto.tuto_Char));
    // The animation has to end with the page, or it would go on changing sprites behind the lobby.
    EXPECT_FALSE(tuto.IsSequenceRunning("CharHandPhase"));
    EXPECT_EQ(Prefs().GetInt("onTutoPrefs_Drag", 0), 1);
    // HasKey is used because a missing key and a stored 0 would look the same through GetInt with
    // a default of 0.
    for (const char* key : {"onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        EXPECT_FALSE(Prefs().HasKey(key)) << key;
    }
    EXPECT_TRUE(lobby->calls.empty());
}

TEST_F(TutoManagerTest, FromTheLobbyAllSixPagesRunInARowAndStoreEveryPreference) {
    SetState(0);
    tuto.isLobby = true;
    tuto.CallTutorial(0);
    // Pairs of page and taps needed to leave it: 1 + 2 + 3 + 2 + 2 + 2 = 12 taps. The frozen check
    // runs before each tap, so the state after the twelfth is left to the checks below the loop.
    const std::vector<std::pair<int, int>> tapsPerPage{{0, 1}, {1, 2}, {2, 3}, {3, 2}, {4, 2}, {5, 2}};
    for (const auto& [page, taps] : tapsPerPage) {
        for (int t = 0; t < taps; ++t) {
            ExpectFrozen(page);
            Tap();
        }
    }
    EXPECT_EQ(lobby->calls, (std::vector<std::string>{"Lobby_Tutorial_Off"}));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(E().time().timeScale, 1.0);
    EXPECT_FALSE(Shown(tuto.tutoPanel));
    for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        EXPECT_EQ(Prefs().GetInt(key, 0), 1) << key;
    }
    // The lobby sequence does not hand the first-run close to the rider.
    EXPECT_TRUE(rider->calls.empty());
}

// What one of pages 3 to 5 should show after its first tap, and the preference its second tap
// stores.
struct HazardPage {
    int page;
    const char* pref;
    const char* secondFrame;
    int secondPhase;
};

class TutoHazardPageTest : public TutoManagerTest, public ::testing::WithParamInterface<HazardPage> {};

TEST_P(TutoHazardPageTest, DuringARunThePageTakesTwoTapsAndTheRunGoesOn) {
    const HazardPage& c = GetParam();
    SetState(1);
    tuto.isLobby = false;
    tuto.CallTutorial(c.page);
    ExpectFrozen(c.page);
    EXPECT_EQ(tuto.tuto_Char->transform().localPosition(), glm::vec3(224.0f, 335.0f, 0.0f));
    // Called directly with no frame run in between, so the image change and the close have to take
    // effect within the call itself.
    tuto.Tuto_TouchFunc();
    ExpectFrozen(c.page);
    EXPECT_EQ(CharSprite(), c.secondFrame);
    EXPECT_EQ(tuto.charPhaseNum, c.secondPhase);
    // One tap is not enough to count the page as seen; the key appears when the page closes.
    EXPECT_FALSE(Prefs().HasKey(c.pref));
    tuto.Tuto_TouchFunc();
    // Back to the state held before the call, where the first-run chain ends in state 0.
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(E().time().timeScale, 1.0);
    EXPECT_FALSE(rider->onTutorial);
    EXPECT_EQ(Prefs().GetInt(c.pref, 0), 1);
    EXPECT_FALSE(Shown(tuto.PagePanel(c.page)));
    EXPECT_TRUE(rider->calls.empty());
}

// Page 5 differs from the other two: its second image keeps the fright pair, so the phase stays 1.
INSTANTIATE_TEST_SUITE_P(Pages, TutoHazardPageTest,
                         ::testing::Values(HazardPage{3, "onTutoPrefs_Lion", "tutorial_character_cryy_01", 2},
                                           HazardPage{4, "onTutoPrefs_Eagle", "tutorial_character_cryy_01", 2},
                                           HazardPage{5, "onTutoPrefs_WindEffect", "tutorial_character_fright_01", 1}));

TEST_F(TutoManagerTest, CharacterAndHandAnimateInRealTimeWhileTheGameIsFrozen) {
    tuto.CallTutorial(3);  // fright pair
    ASSERT_EQ(E().time().timeScale, 0.0);
    // Holds a frame number and the joined sprite names for the frames where something changed. A
    // swap every 30 frames gives 30, 60 and 90 within the 95 frames run, and a stray extra swap
    // would show up as another entry.
    std::vector<std::pair<int, std::string>> changes;
    std::string last = CharSprite() + "|" + HandSprite();
    for (int f = 1; f <= 95; ++f) {
        Frame();
        const std::string now = CharSprite() + "|" + HandSprite();
        if (now != last) changes.emplace_back(f, now);
        last = now;
    }
    EXPECT_EQ(changes, (std::vector<std::pair<int, std::string>>{
                           {30, "tutorial_character_fright_02|mouse_icon_02"},
                           {60, "tutorial_character_fright_01|mouse_icon_01"},
                           {90, "tutorial_character_fright_02|mouse_icon_02"}}));
    // The tap lands while both second frames, set at frame 90, are showing. Reading the _01 names
    // right after it proves that the animation starts over instead of carrying on.
    tuto.Tuto_TouchFunc();  // the crying pair, from its first frame
    EXPECT_EQ(CharSprite(), "tutorial_character_cryy_01");
    EXPECT_EQ(HandSprite(), "mouse_icon_01");
    Frame(30);
    EXPECT_EQ(CharSprite(), "tutorial_character_cryy_02");
    Frame(30);
    EXPECT_EQ(CharSprite(), "tutorial_character_cryy_01");
}

TEST_F(TutoManagerTest, DragPageLeavesTheCharacterAndHandAlone) {
    // Switched on by hand beforehand, so the checks can tell "left alone" from "hidden by the
    // page" both on opening and on closing.
    tuto.tuto_Char->SetActive(true);
    tuto.isLobby = false;
    tuto.CallTutorial(0);
    EXPECT_TRUE(tuto.tuto_Char->activeSelf());
    EXPECT_FALSE(tuto.IsSequenceRunning("CharHandPhase"));
    tuto.EndTutorial(0);
    EXPECT_TRUE(tuto.tuto_Char->activeSelf());
}

TEST_F(TutoManagerTest, TapsOutsideAPageAndUnknownPagesDoNothing) {
    // No page has this number, so the tap finds nothing to advance or close.
    tuto.tutoNum = 9;
    tuto.Tuto_TouchFunc();
    EXPECT_FALSE(Shown(tuto.tutoPanel));
    SetState(1);
    // Pages run from 0 to 5, which makes 6 the first number past the end. The call must leave
    // state and time scale untouched, or the run would freeze with no page to tap away.
    tuto.CallTutorial(6);
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(E().time().timeScale, 1.0);
    EXPECT_FALSE(Shown(tuto.tutoPanel));
    EXPECT_TRUE(E().log().Contains("no tutorial page 6"));
}

}  // namespace
