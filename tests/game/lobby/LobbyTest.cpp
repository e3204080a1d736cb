// The lobby on the whole game, headless: menus and the back key, the gold rule of the box buttons,
// character and effect selection, box replies and their reveal, the quest rows, the nickname rules,
// and every lobby receiver wired.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Protocol.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextInput.h"
#include "engine/platform/Localization.h"
#include "engine/ui/Slider.h"
#include "engine/audio/AudioSource.h"
#include "game/data/Cha_Data.h"
#include "game/data/Config.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/shell/AudioPlayer.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/services/PlatformServices.h"
#include "game/services/RecordingGameService.h"
#include "game/services/ServiceSettings.h"
#include "tests/game/lobby/LobbyFixture.h"

using lobbytest::LobbyFixture;

namespace {

// Both the find and the component lookup are dereferenced unchecked, so call this only after Boot.
// The reference belongs to the current host and must not be kept across host.reset().
game::CharacterController& Rider(engine::Engine& e) {
    return *e.Find(game::CharacterController::kObjectName)->GetComponent<game::CharacterController>();
}

// Dereferences the parse result directly, so it is meant for well-formed literals only; a text
// that does not parse would leave nothing to dereference.
common::DateTime At(const char* text) { return *common::ParseDateTime(text); }

// `n` horse emoji, two 16-bit units each.
std::string Horses(int n) {
    // Each horse is four bytes of UTF-8 but two 16-bit units, so Horses(7) is 28 bytes long and
    // counts as 14 units. That gap lets the nickname test tell the two ways of counting apart.
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xF0\x9F\x90\xB4";
    return s;
}

}  // namespace

// ---- the lobby's start and its receivers ----------------------------------------------------------

TEST_F(LobbyFixture, EveryLobbyReceiverIsWiredInTheWholeGame) {
    Boot();
    const nlohmann::json d = Dump();
    EXPECT_EQ(d["unassignedHooks"], nlohmann::json::array()) << d["unassignedHooks"].dump();
    EXPECT_FALSE(LogHas("Lobby receiver not assigned"));
    // LogCount compares whole lines, so this also proves that the lobby was initiated once and not
    // again during the boot.
    EXPECT_EQ(LogCount("Lobby Manager Initiate."), 1);
    // The main lobby: every main button but the menus' back button.
    EXPECT_EQ(d["buttons"], (nlohmann::json{"Char", "Quest", "Box", "Map", "Rank", "Option"}));
    EXPECT_EQ(d["Lobby_index"], 0);
    EXPECT_EQ(d["goldLbl"], "500");
    EXPECT_EQ(d["nickPanel"], false) << "a user with a nickname";
}

TEST_F(LobbyFixture, TheNicknamePanelShowsAtEveryStartWhileTheNicknameIsDummy) {
    // Set before Boot, because the fake builds the user data from the account when the game asks
    // for it while starting.
    account.nick = "dummy";
    Boot();
    EXPECT_EQ(Dump()["nickPanel"], true);
    // A tap on the strip does not reach the run under the panel.
    engine::ui::FindUi(E())->Tap(0.0f, -300.0f);
    Frames(3);
    // The same tap does start a run in a lobby without the panel, as the last test of this file
    // shows, so a false value here means that the panel took it.
    EXPECT_FALSE(Rider(E()).isRun);
    // Boot builds the new host before it assigns the pointer, so without this reset the old and
    // the new game would be alive together for a while and share the Instance() singletons.
    host.reset();
    Boot();  // the server still says "dummy"
    EXPECT_EQ(Dump()["nickPanel"], true);
}

// ---- the back key and the menus ---------------------------------------------------------------------

TEST_F(LobbyFixture, BackKeyQuitQuestionMenusAndCancel) {
    // The index column is the lobby's depth: 0 is the main lobby, 1 an open menu, and -1 the state
    // after back was pressed in the main lobby. It stays at -1 when the quit question closes and
    // returns to 0 only through a menu.
    struct Case {
        const char* what;
        std::vector<std::string> steps;  // "back", "cancel" (the question's cancel button), or a button
        int index;
        bool popup;
        const char* menu;
    };
    // The longest case runs through every state: back gives -1 with the question, back closes the
    // question, Box gives 1, back gives 0, and the last back gives -1 with the question again.
    // Without the trip through the menu, the third back would do nothing, as the third case shows.
    const Case cases[] = {
        {"back in the main lobby asks to quit", {"back"}, -1, true, ""},
        {"back closes the question", {"back", "back"}, -1, false, ""},
        {"a further back closes nothing", {"back", "back", "back"}, -1, false, ""},
        {"the question's cancel", {"back", "cancel"}, -1, false, ""},
        {"back closes a menu", {"Char", "back"}, 0, false, ""},
        {"back closes the quest menu", {"Quest", "back"}, 0, false, ""},
        {"a menu opened and closed makes back ask again", {"back", "back", "Box", "back", "back"}, -1, true, ""},
        {"the options button closes its own menu", {"Option", "Option"}, 0, false, ""},
        {"a menu stays open", {"Box"}, 1, false, "Menu_Box"},
        {"the menus' back button", {"Quest", "Lobby"}, 0, false, ""},
    };
    for (const Case& c : cases) {
        Boot();
        for (const std::string& step : c.steps) {
            if (step == "back") {
                Back();
            } else if (step == "cancel") {
                Click("Cancel_Btn");
            } else {
                // A missing button fails inside Click and returns from that helper only, so the
                // remaining steps still run and the checks below may then fail as a consequence.
                Click(step);
            }
        }
        const nlohmann::json d = Dump();
        EXPECT_EQ(d["Lobby_index"], c.index) << c.what;
        EXPECT_EQ(Popup()["shown"], c.popup) << c.what;
        // The kind is compared only while a popup is up; kind 2 is the quit question.
        if (c.popup) {
            EXPECT_EQ(Popup()["kind"], 2) << c.what;
        }
        EXPECT_EQ(d["menu"], c.menu) << c.what;
        if (c.index == 0) {
            EXPECT_TRUE(E().Find("TouchControl") != nullptr) << c.what << ": the touch control is back";
        }
        // Each case needs a fresh game, since the index and an open question would carry over into
        // the next one.
        host.reset();
    }
}

// ---- gold and boxes ----------------------------------------------------------------------------------

TEST_F(LobbyFixture, BoxButtonsFollowGoldAndBoxCount) {
    // The buy button is shown only when the user holds no box, and the open button only when there
    // is one. Whether buying is enabled depends on gold alone, which is why the row with 5000 gold
    // and 3 boxes expects a hidden button that is still enabled.
    struct Case {
        int gold, boxes;
        bool buyShown, buyEnabled, openShown;
    };
    // 300 gold is the limit: 300 enables buying and 299 does not.
    const Case cases[] = {
        {300, 0, true, true, false}, {299, 0, true, false, false}, {0, 0, true, false, false},
        {0, 1, false, false, true},  {5000, 3, false, true, true},
    };
    Boot();
    Click("Box");
    for (const Case& c : cases) {
        // With an argument these calls write the value, without one they read it. Every row sets
        // both gold and boxes and then asks for both redraws, so one booted game serves all rows
        // and their order does not matter.
        User().User_Gold(c.gold);
        User().Box_count(c.boxes);
        Lobby().Refresh_Gold();
        Lobby().Refresh_Box_Count();
        const nlohmann::json d = Dump();
        const std::string what = std::to_string(c.gold) + " gold, " + std::to_string(c.boxes) + " boxes";
        EXPECT_EQ(d["goldLbl"], std::to_string(c.gold)) << what;
        EXPECT_EQ(d["box"]["buy"]["shown"], c.buyShown) << what;
        EXPECT_EQ(d["box"]["buy"]["enabled"], c.buyEnabled) << what;
        EXPECT_EQ(d["box"]["open"]["shown"], c.openShown) << what;
        // The open button has no disabled state of its own here: whenever it is shown it can be
        // pressed, so one column serves both checks.
        EXPECT_EQ(d["box"]["open"]["enabled"], c.openShown) << what;
    }
}

TEST_F(LobbyFixture, BoxRepliesRevealWhatTheyHold) {
    // The ids to check use -2 for "none" because -1 is taken: it is the id of the random entry in
    // both lists, so a -1 here would match a real row.
    struct Case {
        const char* what;
        std::string reply;
        const char* log;     // the line the reveal logs
        const char* kind;    // revealKind
        int content;         // models or effects placed over the box
        int charOwned;       // a character id that must be owned afterwards (-2: none checked)
        int effectOwned;     // an effect id that must be owned and unlocked afterwards (-2: none)
        int owned;           // characters owned afterwards
    };
    // The account starts with character 0 and effect 0, so those ids give the "already" cases.
    // Only the first case raises the number of owned characters, from 1 to 2. A New_Char that is
    // null or absent leaves the reply to New_Effect.
    const Case cases[] = {
        {"a new character", R"({"Gold":200,"Box_Count":0,"New_Char":5,"Characters":[0,5]})", "New Character!",
         "character", 1, 5, -2, 2},
        {"a character already owned", R"({"Gold":200,"Box_Count":0,"New_Char":0})", "Already Get", "character", 1, 0, -2,
         1},
        {"a new effect with an atlas", R"({"Gold":200,"Box_Count":0,"New_Char":null,"New_Effect":1})", "New Effect!",
         "effect", 1, -2, 1, 1},
        {"a new effect without an atlas", R"({"Gold":200,"Box_Count":0,"New_Effect":6})", "New Effect!", "effect", 1, -2,
         6, 1},
        {"an effect already owned", R"({"Gold":200,"Box_Count":0,"New_Effect":0})", "Already Get", "effect", 1, -2, 0, 1},
        {"a character the catalogue does not know", R"({"Gold":200,"Box_Count":0,"New_Char":99})", "", "unknown", 0, -2,
         -2, 1},
        {"an effect the catalogue does not know", R"({"Gold":200,"Box_Count":0,"New_Effect":77})", "", "unknown", 0, -2,
         -2, 1},
    };
    for (const Case& c : cases) {
        replies["Buy_Box"] = c.reply;
        Boot();
        Click("Box");
        Click("Box_Buy_Btn");
        // Sixty frames are one second of game time, which leaves room for the reply and the whole
        // flash before the content is checked.
        Frames(60);  // the reply, the 0.65 s flash and the content
        const nlohmann::json d = Dump();
        EXPECT_EQ(d["goldLbl"], "200") << c.what;
        // The reply carries the gold that is left, 200 of the account's 500; the label and the
        // user record must both show it.
        EXPECT_EQ(User().User_Gold(), 200) << c.what;
        EXPECT_EQ(d["box"]["revealKind"], c.kind) << c.what;
        EXPECT_EQ(d["box"]["block"], true) << c.what << ": the player closes the reveal";
        EXPECT_EQ(d["box"]["content"].size(), static_cast<std::size_t>(c.content)) << c.what;
        EXPECT_EQ(d["box"]["image"], "box_box_in_01") << c.what;
        // An empty log text marks the cases with an id the catalogue lacks. They still take the
        // gold and block the screen, but place no content and must log the unknown id instead of
        // stopping the game.
        if (c.log[0] != '\0') {
            EXPECT_EQ(LogCount(c.log), 1) << c.what;
            EXPECT_EQ(d["box"]["back"], "box_box_in_02") << c.what;
        } else {
            EXPECT_TRUE(LogHas("not in the catalogue")) << c.what;
            EXPECT_EQ(Popup()["shown"], false) << c.what << ": an unknown id does not end the game";
        }
        int owned = 0;
        for (const auto& entry : d["characters"]["entries"]) {
            owned += entry["owned"].get<bool>() ? 1 : 0;
            // The list shows ownership by material alone, so a character won from the box must
            // turn from the mono to the colour material without a restart.
            EXPECT_EQ(entry["material"], entry["owned"].get<bool>() ? "Lobby_Color" : "Lobby_Mono") << c.what;
            if (entry["id"] == c.charOwned) {
                EXPECT_EQ(entry["owned"], true) << c.what;
            }
        }
        EXPECT_EQ(owned, c.owned) << c.what;
        for (const auto& entry : d["characters"]["effects"]) {
            // The random entry, id -1, is never locked even though it may not count as owned.
            // Every other effect is locked exactly when it is not owned.
            EXPECT_EQ(entry["locked"], !entry["owned"].get<bool>() && entry["id"] != -1) << c.what << ": effect " << entry["id"];
            if (entry["id"] == c.effectOwned) {
                EXPECT_EQ(entry["owned"], true) << c.what;
            }
        }
        // A tap on the blocker puts the box back at rest.
        Lobby().OnClick_Box_Block();
        // The blocker's handler is called directly and not through Click, so a single frame has to
        // be enough for the content to go and both box images to return.
        Frames(1);
        const nlohmann::json after = Dump();
        EXPECT_EQ(after["box"]["block"], false) << c.what;
        EXPECT_EQ(after["box"]["content"].size(), 0u) << c.what;
        EXPECT_EQ(after["box"]["image"], "box_box") << c.what;
        EXPECT_EQ(after["box"]["back"], "box_box") << c.what;
        // The next case must start again from one character and one effect, so the game that took
        // in this reply is thrown away.
        host.reset();
        sent.clear();
    }
}

TEST_F(LobbyFixture, TheRevealWaitsForTheFlashBeforeShowingTheContent) {
    replies["Box_Open"] = R"({"Gold":500,"Box_Count":1,"New_Char":3})";
    // With boxes in stock the menu shows the open button in place of the buy button, and it sends
    // Box_Open, not Buy_Box.
    account.boxes = 2;
    Boot();
    Click("Box");
    // The fixture's own Click would run three frames by itself; this test counts frames from the
    // click, so it goes to the interface directly.
    engine::ui::FindUi(E())->Click("Open_Btn");
    // The click, the reply one frame later: the flash runs, nothing shown yet.
    Frames(4);
    EXPECT_EQ(Dump()["box"]["flash"], true);
    EXPECT_EQ(Dump()["box"]["block"], false);
    EXPECT_EQ(Dump()["box"]["content"].size(), 0u);
    // The box count is taken from the reply at once; only the content waits for the flash.
    EXPECT_EQ(User().Box_count(), 1);
    Frames(30);  // about half a second of the 0.65 s
    // This is frame 34 after the click, about 0.57 s, still short of the flash time.
    EXPECT_EQ(Dump()["box"]["content"].size(), 0u);
    // At frame 44, about 0.73 s after the click, the 0.65 s are over even when the frames spent on
    // the request are taken off.
    Frames(10);
    EXPECT_EQ(Dump()["box"]["content"], (nlohmann::json{"rider_mika(Clone)"}));
    EXPECT_EQ(Dump()["box"]["block"], true);
    Frames(10);  // 0.1 s later the flash is gone; the content stays
    EXPECT_EQ(Dump()["box"]["flash"], false);
    EXPECT_EQ(Dump()["box"]["content"].size(), 1u);
    // Leaving and opening the box menu again clears it.
    Click("Lobby");
    Click("Box");
    EXPECT_EQ(Dump()["box"]["content"].size(), 0u);
    EXPECT_EQ(Dump()["box"]["block"], false);
}

TEST_F(LobbyFixture, AnUnreadableBoxReplyEndsTheGameThroughThePatchPopup) {
    replies["Buy_Box"] = "Service Unavailable";
    Boot();
    Click("Box");
    Click("Box_Buy_Btn");
    // The text is not JSON, so nothing can be read from it. Popup kind 4 must come up, and the
    // gold stays at the 500 of the account because the reply is rejected before any part is
    // applied.
    Frames(2);
    EXPECT_EQ(Popup()["shown"], true);
    EXPECT_EQ(Popup()["kind"], 4);
    EXPECT_EQ(User().User_Gold(), 500) << "nothing applied";
}

TEST_F(LobbyFixture, TheTenthAndThirtiethBoxReportTheirAchievements) {
    struct Case {
        int before;  // Box_Open_Count before the box
        const char* achievement;
    };
    // The saved count is the number before the box, so 9 stands for the tenth box and 29 for the
    // thirtieth. The neighbours on both sides prove that the report comes at exactly those numbers
    // and is not repeated on the next box.
    const Case cases[] = {{8, ""}, {9, "achievement_box_10"}, {10, ""}, {28, ""}, {29, "achievement_box_30"}, {30, ""}};
    replies["Buy_Box"] = R"({"Gold":200,"Box_Count":0,"New_Char":0})";
    Boot();
    // The cast to a reference throws if the game runs with another service, which ends the test
    // here and not later with an empty call list.
    auto& service = dynamic_cast<game::RecordingGameService&>(game::PlatformServices::Of(E()).Game());
    Click("Box");
    for (const Case& c : cases) {
        E().Service<engine::Prefs>().SetInt("Box_Open_Count", c.before);
        // The recorded calls pile up over the cases, so each case compares with the number before
        // its own box.
        const std::size_t reportsBefore = service.CallsOf("ReportProgress").size();
        // The reply is handed straight to the handler, so six boxes can be opened without sending
        // a request, paying gold or waiting for a reveal.
        Lobby().Execute_Open_Box(replies["Buy_Box"]);
        EXPECT_EQ(E().Service<engine::Prefs>().GetInt("Box_Open_Count", 0), c.before + 1);
        const auto reports = service.CallsOf("ReportProgress");
        if (c.achievement[0] == '\0') {
            EXPECT_EQ(reports.size(), reportsBefore) << "box " << c.before + 1;
        } else {
            ASSERT_EQ(reports.size(), reportsBefore + 1) << "box " << c.before + 1;
            EXPECT_EQ(reports.back().args.at(0), c.achievement);
        }
    }
}

TEST_F(LobbyFixture, TheDebugGoldGrantSetsTheGold) {
    // The grant button appears only when the user data allows it, so the flag has to be set before
    // Boot.
    account.cheats = true;
    replies["Gold_Cheat"] = R"({"UserGold":12345})";
    Boot();
    Click("Option");
    Click("Btn_Debug");
    ASSERT_EQ(Dump()["goldGrant"], true);
    Click("Btn_Gold_Cheat");
    Frames(2);
    // The value in the reply replaces the gold; it is not added to the 500 the user had.
    EXPECT_EQ(User().User_Gold(), 12345);
    EXPECT_EQ(Dump()["goldLbl"], "12345");
}

TEST_F(LobbyFixture, TheDebugPageHidesTheGoldGrantOfAServerThatRefusesIt) {
    Boot();  // the user data says Cheats="0"
    Click("Option");
    Click("Btn_Debug");
    EXPECT_EQ(Dump()["debugPage"], true);
    EXPECT_EQ(Dump()["goldGrant"], false);
    Lobby().Gold_Cheat();  // a stale binding: nothing is asked of the server
    Frames(3);
    // These frames are enough for a request to reach the fake, so a count of zero means that the
    // method itself declined to send one.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Gold_Cheat"), 0);
    EXPECT_EQ(Popup()["shown"], false);
}

TEST_F(LobbyFixture, ARefusedGoldGrantTakesTheButtonAwayAndEndsNothing) {
    // The server said it grants, then refuses (its setting changed while the game ran).
    account.cheats = true;
    // The reply holds the general tampering marker together with a reason. The marker alone must
    // not decide: with this reason the game goes on, without a popup and without quitting.
    replies["Gold_Cheat"] = nlohmann::json{{std::string(common::reply::Rejected), std::string(common::kTamperedMarker)},
                                           {"Reason", "cheats_disabled"}}
                                .dump();
    Boot();
    Click("Option");
    Click("Btn_Debug");
    ASSERT_EQ(Dump()["goldGrant"], true);
    Click("Btn_Gold_Cheat");
    Frames(3);
    EXPECT_EQ(Popup()["shown"], false) << "a refused debug grant is not tampering";
    EXPECT_FALSE(host->quitRequested());
    EXPECT_EQ(Dump()["goldGrant"], false);
    EXPECT_EQ(User().User_Gold(), 500);
    // Leaving and reopening the page draws it anew while the account still says that cheats are
    // granted. The button has to stay away because of the remembered refusal.
    Click("Btn_Debug_Back");
    Click("Btn_Debug");
    EXPECT_EQ(Dump()["goldGrant"], false) << "the refusal holds for the rest of the game";
}

// ---- characters and effects ----------------------------------------------------------------------------

TEST_F(LobbyFixture, SelectingACharacterDressesTheRiderAndSwitchesTheTheme) {
    // Character 1 is left out so that the first drag lands on one the player does not own, while 5
    // belongs to another theme and can be selected.
    account.characters = {0, 5, 9};
    Boot();
    Click("Char");
    Frames(3);
    nlohmann::json d = Dump();
    EXPECT_EQ(d["menu"], "Menu_Character");
    EXPECT_EQ(d["characters"]["centred"], 0) << "the list centres the character in use";
    EXPECT_EQ(d["characters"]["name"], "Tumbo");
    EXPECT_EQ(d["characters"]["theme"], "button_1thema");
    // Drag the list one entry to the left and let it snap: the next character is centred.
    auto& ui = *engine::ui::FindUi(E());
    ui.Press(0.0f, 100.0f);
    // Drag takes steps, not positions. The two steps move the list 230 units in all, and the snap
    // after the release then settles on the next entry.
    ui.Drag(-120.0f, 0.0f);
    ui.Drag(-110.0f, 0.0f);
    for (int i = 0; i < 8; ++i) ui.Drag(0.0f, 0.0f);  // held still before letting go: no fling
    ui.Release();
    Frames(40);
    d = Dump();
    // This is a character id, not a place in the list, as the 5 further down shows.
    EXPECT_EQ(d["characters"]["centred"], 1);
    EXPECT_EQ(d["characters"]["lock"], "character_lock") << "not owned";
    // For a character that is not owned the select button is hidden, so it cannot be put on from
    // here.
    EXPECT_EQ(d["characters"]["select"]["shown"], false);
    // Centre the Jungle character the player owns and put it on.
    for (const auto& h : Lobby().Character_Objs) {
        const auto* data = h->GetComponent<game::Cha_Data>();
        // Centring is done by the list that holds the entry, hence the step up to the parent. The
        // entry is searched by id so that the test does not depend on the list's order.
        if (data->this_Cha->Cha_ID == 5) h->parent()->GetComponent<engine::ui::CenterOnChild>()->CenterOn(*h.get());
    }
    Frames(30);
    d = Dump();
    EXPECT_EQ(d["characters"]["centred"], 5);
    EXPECT_EQ(d["characters"]["name"], "Mojo");
    EXPECT_EQ(d["characters"]["theme"], "button_2thema");
    EXPECT_EQ(d["characters"]["lock"], "character_lock_in");
    ASSERT_TRUE(d["characters"]["select"]["shown"]);
    Click("Cha_Select_Btn");
    // One press must change the rider, the theme in use and the saved choice together, and then
    // return to the main lobby. The theme follows from the character: 5 belongs to theme 2.
    EXPECT_EQ(Rider(E()).currCharacterID, 5);
    EXPECT_EQ(Rider(E()).currThemeID, 2);
    EXPECT_EQ(game::ChaManager::Instance().Current_Theme_ID, 2);
    // The default of -9 is no character's id, so a choice that was never saved cannot pass for a
    // saved one.
    EXPECT_EQ(E().Service<engine::Prefs>().GetInt("selectChar", -9), 5);
    EXPECT_EQ(Dump()["Lobby_index"], 0);
}

TEST_F(LobbyFixture, TheRandomEntriesPickOwnedItemsAndKeepTheirMark) {
    account.characters = {0, 7};
    account.effects = {0, 2, 3};
    Boot();
    game::LobbyManager& lobby = Lobby();
    engine::Object* randomEntry = nullptr;
    for (const auto& h : lobby.Character_Objs) {
        if (h->GetComponent<game::Cha_Data>()->this_Cha->Cha_ID == -1) randomEntry = h.get();
    }
    ASSERT_NE(randomEntry, nullptr) << "the random entry is listed";
    // The pick is random, so one round proves little. Twelve rounds on an account with only 0 and
    // 7 make a pick outside the owned ones very likely to show up.
    for (int i = 0; i < 12; ++i) {
        // Each round opens the menu again, since making a selection leads back to the main lobby.
        // Check2 then marks the entry and Change_Character acts on the marked one.
        lobby.OnClick_Main_Button(0);
        lobby.Check2(*randomEntry);
        lobby.Change_Character();
        const int id = Rider(E()).currCharacterID;
        EXPECT_TRUE(id == 0 || id == 7) << "picked " << id;
        // For characters the catalogue keeps the character that was drawn, not the random mark -1;
        // effects work the other way round, as checked below.
        EXPECT_NE(game::ChaManager::Instance().Current_Cha_ID, -1);
    }
    // The random effect is the last entry of the effect list, so no search is needed.
    engine::Object* randomEffect = lobby.Effect_Objs.back().get();
    lobby.OnClick_Main_Button(0);
    lobby.Switch_Effect_Panel();
    lobby.Eff_Check(*randomEffect);
    lobby.Effect_Select();
    // The chosen effect stays -1 while the rider wears a real one. A reader of Current_Tail_ID
    // must therefore be ready for -1 and take the worn effect from the rider.
    EXPECT_EQ(game::ChaManager::Instance().Current_Tail_ID, -1);
    EXPECT_GE(Rider(E()).currTailID, 0);
    EXPECT_LE(Rider(E()).currTailID, 9);
    EXPECT_EQ(Dump()["Lobby_index"], 0);
}

TEST_F(LobbyFixture, ACharacterWithoutAThemeIsNeverListed) {
    Boot();
    game::ChaManager& catalogue = game::ChaManager::Instance();
    const std::size_t listed = Lobby().Character_Objs.size();
    EXPECT_EQ(listed, catalogue.Characters.size()) << "every character of the shipped catalogue has a theme";
    // The shipped catalogue has no character without a theme, so the test makes one by changing id
    // 3 in memory and then has the list built again. The entry count must fall by exactly one.
    catalogue.Find_Cha(3)->Cha_Theme = -1;
    Lobby().Create_Character_List();
    Frames(1);
    EXPECT_EQ(Lobby().Character_Objs.size(), listed - 1);
    for (const auto& entry : Dump()["characters"]["entries"]) EXPECT_NE(entry["id"], 3);
    EXPECT_NE(catalogue.Find_Cha(3), nullptr) << "it stays in the catalogue";
}

TEST_F(LobbyFixture, TheEffectPageShowsLocksAndTheEffectInUse) {
    // Owning effect 1 but not 2 gives the page both an effect that can be selected and one that
    // cannot.
    account.effects = {0, 1};
    Boot();
    Click("Char");
    Click("CP_Effect_Btn");
    Frames(30);
    nlohmann::json d = Dump();
    EXPECT_EQ(d["characters"]["page"], "effect");
    EXPECT_EQ(d["characters"]["centredEffect"], 0);
    EXPECT_EQ(d["characters"]["effectInUse"], true);
    EXPECT_EQ(d["characters"]["effectSelect"]["enabled"], true);
    for (const auto& entry : d["characters"]["effects"]) {
        EXPECT_EQ(entry["locked"], !entry["owned"].get<bool>() && entry["id"] != -1) << entry.dump();
        if (entry["id"] == 1) {
            EXPECT_EQ(entry["sprite"], "image0000") << "an atlas effect shows its first frame";
        }
        // An effect with an atlas swaps both its sprite and its atlas; effect 6 below has none and
        // must keep the shared atlas, or its icon would be lost.
        if (entry["id"] == 1) {
            EXPECT_EQ(entry["atlas"], "Lobby_Effect/Effect_Atlas/atlas_rainbow");
        }
        if (entry["id"] == 6) {
            EXPECT_EQ(entry["atlas"], "Lobby_Effect") << "no atlas: the entry's own icon stays";
        }
    }
    game::LobbyManager& lobby = Lobby();
    lobby.Eff_Check(*lobby.Effect_Objs[2].get());  // not owned
    d = Dump();
    // An effect that is not owned can be looked at but not selected, and looking at it does not
    // change the one in use.
    EXPECT_EQ(d["characters"]["effectSelect"]["enabled"], false);
    EXPECT_EQ(d["characters"]["effectInUse"], false);
    // Eff_Check only marks the entry; the rider and the saved choice change when the select button
    // is pressed, so the order of these two lines matters.
    lobby.Eff_Check(*lobby.Effect_Objs[1].get());
    Click("Effect_Select_Btn");
    EXPECT_EQ(Rider(E()).currTailID, 1);
    EXPECT_EQ(E().Service<engine::Prefs>().GetInt("selectTail", -9), 1);
}

// ---- the quest panel ------------------------------------------------------------------------------------

namespace {

// Both dates keep their defaults, so quests from this helper suit only rows that show progress,
// not the waiting time of an empty slot.
game::Quest_Info Quest(int id, int count, int target, int reward = 50) {
    game::Quest_Info q;
    q.ID = id;
    q.Current_Count = count;
    q.TargetCount = target;
    q.Reward_Gold = reward;
    return q;
}

}  // namespace

TEST_F(LobbyFixture, QuestRowsInTheNormalAndTheRefreshView) {
    Boot();
    Click("Quest");
    // The device clock is 2024-05-01 09:00 UTC, 18:00 on the server's clock.
    game::Quest_Info empty;
    empty.Cleared_Date = At("2024-05-01 16:30:00");  // the next quest at 20:30: 2 h 30 min away
    // One quest of each sort: not reached, above its target, and an empty slot that holds nothing
    // but the time it was cleared. The row order in the checks below follows this list.
    User().Receive_Quests({Quest(1, 0, 10, 120), Quest(2, 12, 10, 300), empty});
    Lobby().Refresh_Quest_Panel();
    nlohmann::json rows = Dump()["quest"]["daily"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["title"], "Run 500 m in total.");
    EXPECT_EQ(rows[0]["progress"], "0/10");
    EXPECT_EQ(rows[0]["bar"], 0.0);
    EXPECT_EQ(rows[0]["reached"], false);
    EXPECT_EQ(rows[0]["reward"], "120");
    EXPECT_EQ(rows[1]["progress"], "10/10") << "a count above the target shows the target";
    EXPECT_EQ(rows[1]["bar"], 1.0);
    EXPECT_EQ(rows[1]["reached"], true);
    EXPECT_EQ(rows[2]["title"], "Next : 2H 30M");
    EXPECT_EQ(rows[2]["progress"], "");
    EXPECT_EQ(rows[2]["reward"], "");
    // The dump lists rows by slot and gives the place on screen separately, so a slot keeps its
    // number when its row moves.
    EXPECT_EQ(rows[2]["position"], 2) << "the empty slot goes to the end";
    for (const auto& r : rows) EXPECT_EQ(r["refresh"], false);
    EXPECT_EQ(Dump()["quest"]["isRefresh_Mode"], false);

    Click("Rq_Btn");  // the refresh view
    rows = Dump()["quest"]["daily"];
    EXPECT_EQ(Dump()["quest"]["isRefresh_Mode"], true);
    EXPECT_EQ(rows[0]["refresh"], true) << "a quest not reached can be refreshed";
    EXPECT_EQ(rows[1]["refresh"], false) << "a reached quest cannot";
    // In the refresh view the reached mark and the rewards are hidden, though the quest is still
    // complete: the mark returns with the normal view below.
    EXPECT_EQ(rows[1]["reached"], false);
    EXPECT_EQ(rows[2]["refresh"], true) << "an empty slot keeps its refresh control";
    EXPECT_EQ(rows[0]["reward"], "");
    Click("Rq_Btn");  // back to the normal view
    rows = Dump()["quest"]["daily"];
    EXPECT_EQ(rows[0]["refresh"], false);
    EXPECT_EQ(rows[1]["reached"], true);
    EXPECT_EQ(rows[0]["reward"], "120");

    // Rows beyond the quests the user holds are left as they are.
    User().Receive_Quests({Quest(3, 1, 4)});
    Lobby().Refresh_Quest_Panel();
    rows = Dump()["quest"]["daily"];
    EXPECT_EQ(rows[0]["progress"], "1/4");
    EXPECT_EQ(rows[1]["progress"], "10/10");
}

TEST(LobbyQuestText, NextQuestTimeShowsHoursAndMinutes) {
    struct Case {
        const char* cleared;  // server clock; now is 18:00:00
        const char* shown;
    };
    // A new quest comes four hours after the last was cleared: 17:05 gives 21:05, which is 3 h 05
    // min after 18:00. Minutes are padded to two digits, hours are not. The text is empty when the
    // time is up and also when the minutes part is zero, as with 16:00:30, where 2 h 00 min 30 s
    // are left.
    const Case cases[] = {
        {"2024-05-01 16:30:00", "Next : 2H 30M"}, {"2024-05-01 17:05:00", "Next : 3H 05M"},
        {"2024-05-01 14:01:00", "Next : 0H 01M"}, {"2024-05-01 14:00:59", ""},  // 59 s left
        {"2024-05-01 16:00:30", ""},                                             // 2 h 00 min 30 s
        {"2024-05-01 14:00:00", ""},                                             // due now
        {"2024-05-01 10:00:00", ""},                                             // overdue
        {"0001-01-01 00:00:00", ""},                                             // never cleared
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::LobbyManager::NextQuestText(At(c.cleared), At("2024-05-01 18:00:00")), c.shown) << c.cleared;
    }
}

TEST(LobbyQuestText, SlotNumbersFollowTheFirstFiveCharacters) {
    // Clear and Renew are both five letters long, so the number is whatever follows them. It may
    // have several digits, but it must be there and hold digits only; otherwise the result is -1,
    // as for Clear1a.
    const std::pair<const char*, int> cases[] = {{"Clear0", 0}, {"Renew2", 2}, {"Clear12", 12}, {"Clear", -1},
                                                 {"ClearX", -1}, {"", -1},      {"Clear1a", -1}};
    for (const auto& [name, slot] : cases) EXPECT_EQ(game::LobbyManager::SlotFromName(name), slot) << name;
}

TEST_F(LobbyFixture, ClearingAReachedQuestAndRefreshingOneByAnAd) {
    // The answer empties slot 0, gives the time it was cleared and carries the new gold, 500 plus
    // the reward of 150.
    replies["Quest_Clear"] =
        R"({"Quests":[{"Id":"0","I_id":"0","Value":"0","Date":"","Cleared_Date":"2024-05-01 18:02:00"}],)"
        R"("User_Info":{"UserGold":650}})";
    Boot();
    // Only the first quest has reached its target, so clearing it must also take the alarm badge
    // away.
    User().Receive_Quests({Quest(1, 10, 10, 150), Quest(2, 1, 10), Quest(3, 0, 4)});
    Click("Quest");
    Lobby().Refresh_Quest_Panel();
    Frames(61);  // the lobby's timer shows the badge within a second
    EXPECT_EQ(Dump()["questAlarm"], true);
    Click("Clear0");
    Frames(2);
    EXPECT_EQ(sent.back(), "Quest_Clear");
    EXPECT_EQ(User().User_Gold(), 650);
    EXPECT_EQ(Dump()["goldLbl"], "650");
    EXPECT_EQ(Dump()["questAlarm"], false) << "no quest waits to be cleared";
    const nlohmann::json rows = Dump()["quest"]["daily"];
    // Cleared at 18:02, the slot is due at 22:02. The clock started at 18:00 and has run for a few
    // seconds, so a little less than 4 h 02 min is left and the minutes round down to 01.
    EXPECT_EQ(rows[0]["title"], "Next : 4H 01M");
    EXPECT_EQ(rows[0]["position"], 2);
    // The refresh view's control of slot 1 asks the ads layer; a paid ad requests the new quest.
    Click("Rq_Btn");
    Click("Renew1");
    // The slot is remembered while the ad runs, because the completion call below has no argument
    // that would name it.
    EXPECT_EQ(Lobby().Quest_Index, 1);
    // Stands in for the ads layer reporting a watched ad. The new quest is asked for only at this
    // point, not when the control is pressed.
    Lobby().Quest_Ads_Complete();
    Frames(2);
    EXPECT_EQ(sent.back(), "Quest_Get");
}

TEST_F(LobbyFixture, TheWeeklyTabFetchesAndShowsTheWeeklyList) {
    // Two quests on either side of their targets: 37 of 100 is still open, while 300 is enough for
    // the second to count as reached.
    replies["WQuest_List"] =
        R"({"Quests":[{"Id":"13","I_id":"0","Value":"37","Date":"2024-04-29 00:00:00","Cleared_Date":""},)"
        R"({"Id":"21","I_id":"1","Value":"300","Date":"2024-04-29 00:00:00","Cleared_Date":""}]})";
    Boot();
    Click("Quest");
    EXPECT_EQ(Dump()["quest"]["list"], "daily");
    Click("WQuest_Btn");
    Frames(2);
    // The weekly list is fetched when its tab is opened, so the rows can be checked only after the
    // reply has been routed.
    EXPECT_EQ(sent.back(), "WQuest_List");
    const nlohmann::json q = Dump()["quest"];
    EXPECT_EQ(q["list"], "weekly");
    EXPECT_EQ(q["weekly"][0]["title"], "Land on animals 100 times.");
    EXPECT_EQ(q["weekly"][0]["progress"], "37/100");
    EXPECT_EQ(q["weekly"][1]["reached"], true);
    Click("DQuest_Btn");
    Frames(2);
    EXPECT_EQ(Dump()["quest"]["list"], "daily");
}

// ---- the nickname -----------------------------------------------------------------------------------------

TEST_F(LobbyFixture, NicknameLengthsInSixteenBitUnits) {
    // Popup 8 reports a name that is too short and popup 9 one that is too long.
    struct Case {
        const char* what;
        std::string text;
        int popup;  // 0: sent
    };
    // Names of 2 to 14 units are sent. Counting bytes would refuse seven emoji, which are 28
    // bytes, and counting characters would refuse a single emoji and accept eight; only 16-bit
    // units give all of these results.
    const Case cases[] = {
        {"1 unit", "A", 8},
        {"empty", "", 8},
        {"2 units", "Ab", 0},
        {"14 units", "ABCDEFGHIJKLMN", 0},
        {"15 units", "ABCDEFGHIJKLMNO", 9},
        {"16 units", "ABCDEFGHIJKLMNOP", 9},
        {"17 units", "ABCDEFGHIJKLMNOPQ", 9},
        {"two Hangul syllables", "\xED\x95\x9C\xEA\xB8\x80", 0},
        {"one emoji is two units", "\xF0\x9F\x90\xB4", 0},
        {"seven emoji are fourteen", Horses(7), 0},
        {"eight emoji are sixteen", Horses(8), 9},
    };
    account.nick = "dummy";
    Boot();
    for (const Case& c : cases) {
        // The fake returns the same name, since the user record takes its nickname from the reply
        // and not from the text submitted.
        replies["Set_Nick"] = nlohmann::json{{"Nick", c.text}}.dump();
        sent.clear();
        Lobby().Submit_Nick(c.text);
        Frames(2);
        if (c.popup == 0) {
            EXPECT_EQ(sent, std::vector<std::string>{"Set_Nick"}) << c.what;
            EXPECT_EQ(Popup()["shown"], false) << c.what;
            EXPECT_EQ(User().User_nick(), c.text) << c.what;
            EXPECT_EQ(Dump()["nickPanel"], false) << c.what;
            // An accepted name closes the panel, so it is opened again by hand; otherwise the next
            // accepted case would find it closed already and prove nothing.
            Lobby().Nick_Panel->SetActive(true);
        } else {
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_EQ(Popup()["shown"], true) << c.what;
            EXPECT_EQ(Popup()["kind"], c.popup) << c.what;
            // The popup has to be closed before the next case, which would otherwise see the one
            // left over from here.
            Click("Confirm_Btn");
        }
    }
}

TEST_F(LobbyFixture, TheNicknameIsTypedIntoTheFieldAndSubmitted) {
    account.nick = "dummy";
    replies["Set_Nick"] = R"({"Nick":"Zebra Rider"})";
    Boot();
    auto& ui = *engine::ui::FindUi(E());
    // The tap gives the field the focus; the typed text goes to the field that has it.
    ui.Tap(0.0f, 80.0f);  // the field
    Frames(1);
    ui.Type("Zebra");
    // Two separate pieces check that typing adds to the text and keeps the space between them.
    ui.Type(" Rider");
    Frames(1);
    EXPECT_EQ(Dump()["nickInput"], "Zebra Rider");
    Click("Nick_Submit_Btn");
    Frames(2);
    EXPECT_EQ(sent.back(), "Set_Nick");
    EXPECT_EQ(User().User_nick(), "Zebra Rider");
    EXPECT_EQ(Dump()["nickPanel"], false);
}

// ---- ranking -----------------------------------------------------------------------------------------------

TEST_F(LobbyFixture, RankingThemesWrapAndRowsFollowTheReply) {
    replies["Get_Ranking"] =
        R"({"Ranking":[{"Rank":1,"Score":5200,"Char_Id":4,"User_Nick":"Kiki","Auth_Type":0},)"
        R"({"Rank":2,"Score":900,"Char_Id":0,"User_Nick":"Hopper","Auth_Type":0}],)"
        R"("MyRanking":{"Rank":2,"Score":900,"Char_Id":0,"User_Nick":"Hopper","Auth_Type":0}})";
    Boot();
    Click("Rank");
    nlohmann::json r = Dump()["ranking"];
    EXPECT_EQ(sent.back(), "Get_Ranking");
    ASSERT_EQ(r["rows"].size(), 2u) << "rows beyond the entries stay hidden";
    EXPECT_EQ(r["rows"][0]["nick"], "Kiki");
    // Scores are shown with a thousands separator and the unit M.
    EXPECT_EQ(r["rows"][0]["score"], "5,200M");
    EXPECT_EQ(r["rows"][1]["nick"], "Hopper");
    EXPECT_EQ(r["mine"]["nick"], "Hopper");
    // The theme arrows wrap both ways.
    struct Step {
        const char* button;
        int theme;
    };
    // The menu opens on theme 1, so the steps run 1, 4, 3, 4, 1, 2. Both wraps are covered, and so
    // is plain movement in each direction.
    const Step steps[] = {{"Rank_Prev_Btn", 4}, {"Rank_Prev_Btn", 3}, {"Rank_Next_Btn", 4}, {"Rank_Next_Btn", 1},
                          {"Rank_Next_Btn", 2}};
    for (const Step& s : steps) {
        Click(s.button);
        r = Dump()["ranking"];
        EXPECT_EQ(r["theme"], s.theme) << s.button;
        EXPECT_EQ(r["themeImage"], "button_" + std::to_string(s.theme) + "thema") << s.button;
        EXPECT_EQ(sent.back(), "Get_Ranking");
    }
    // A reply without the user's own entry and with fewer players.
    replies["Get_Ranking"] = R"({"Ranking":[{"Rank":1,"Score":70,"Char_Id":8,"User_Nick":"Yeti","Auth_Type":2}]})";
    Click("Rank_Next_Btn");
    r = Dump()["ranking"];
    // The second row was filled by the earlier reply and has to be hidden now, not left showing an
    // old player.
    ASSERT_EQ(r["rows"].size(), 1u);
    // Without an entry of their own the user gets placeholders, not the values of the previous
    // reply.
    EXPECT_EQ(r["mine"], (nlohmann::json{{"rank", "-"}, {"nick", "-"}, {"score", "---"}}));
    // The friends switch does nothing without a Facebook sign-in.
    sent.clear();
    Click("Rank_Friends_Btn");
    EXPECT_EQ(Dump()["ranking"]["friends"], false);
    EXPECT_TRUE(sent.empty());
}

// ---- options and language -----------------------------------------------------------------------------------

TEST_F(LobbyFixture, OptionsSwitchSoundMusicAndTheirLooks) {
    Boot();
    Click("Option");
    auto& audio = game::AudioPlayer::Instance();
    ASSERT_TRUE(audio.audio_BGM);
    // The music is started by hand so that there is something playing for the switch to stop.
    audio.PlayAudio_BGM();
    Frames(1);
    EXPECT_TRUE(audio.audio_BGM->isPlaying());
    Click("Opt_Bgm_Btn");
    EXPECT_FALSE(audio.audio_BGM->isPlaying()) << "music off stops it at once";
    // The default of -1 tells a stored "off" from a setting that was never written.
    EXPECT_EQ(E().Service<engine::Prefs>().GetInt("Opt_BGM", -1), 0);
    Click("Opt_Sound_Btn");
    EXPECT_EQ(E().Service<engine::Prefs>().GetInt("Opt_SOUND", -1), 0);
    nlohmann::json o = Dump()["options"];
    EXPECT_EQ(o["sound"], "button_sound_off");
    EXPECT_EQ(o["music"], "button_BGM_off");
    Click("Opt_Bgm_Btn");
    // Turning the music on again has to start it right away, without another call to
    // PlayAudio_BGM.
    EXPECT_TRUE(audio.audio_BGM->isPlaying());
    Click("Option_DoubleJumpOnOffBtn");
    Click("Opt_Collider_Btn");
    o = Dump()["options"];
    EXPECT_EQ(o["isDoubleJump"], false);
    EXPECT_EQ(o["isUseColl"], false);
    // The switch must reach the shared configuration as well as the button's look, because the
    // dump alone would not show that the game uses the new value.
    EXPECT_FALSE(game::Config::ins().USE_PLAYER_FAIL_COLLIDER);
    // The slider sets Sens = value + 0.5.
    Lobby().Sens_Slider->value(0.8f);
    // The slider at 0.8 stores 1.3. The offset keeps the sensitivity above zero even with the
    // slider at 0.
    EXPECT_FLOAT_EQ(E().Service<engine::Prefs>().GetFloat("Sens", 0.0f), 1.3f);
}

TEST_F(LobbyFixture, LanguageChangeRedrawsTheLabelsAndIsKept) {
    Boot();
    Click("Option");
    Click("Btn_Language");
    // The language panel lies one level above the options menu, so the index goes to 2 and each
    // back takes off one level.
    EXPECT_EQ(Dump()["Lobby_index"], 2);
    EXPECT_EQ(Dump()["options"]["languagePanel"], true);
    Back();  // the back key closes the language panel, the options stay open
    EXPECT_EQ(Dump()["Lobby_index"], 1);
    EXPECT_EQ(Dump()["menu"], "Menu_Option");
    Click("Btn_Language");
    Click("Lan_Korean");
    // Choosing a language closes the panel by itself and leaves the options open.
    EXPECT_EQ(Dump()["Lobby_index"], 1);
    EXPECT_EQ(E().Service<engine::Localization>().CurrentLanguage(), "Korean");
    Click("Lobby");
    Click("Char");
    Frames(5);
    EXPECT_EQ(Dump()["characters"]["name"], "\xED\x88\xBC\xEB\xB3\xB4") << "Tumbo in Korean";
    // Destroying the host saves the prefs, and the second boot reads them from the same data
    // folder.
    host.reset();
    Boot();
    EXPECT_EQ(E().Service<engine::Localization>().CurrentLanguage(), "Korean") << "kept across a restart";
}

// ---- timers ------------------------------------------------------------------------------------------------

TEST_F(LobbyFixture, TheGoldBuffAndQuestRefreshTimersCountDownOnceASecond) {
    Boot();
    // The device clock runs with the frames; the server's clock is 9 hours ahead.
    const auto serverNow = [this] {
        return common::ServerClockFromUtc(
            common::DateTimeFromSystem(E().Service<engine::Device>().UtcNow()));
    };
    EXPECT_EQ(Dump()["buffTime"], "--:--");
    User().Buff_Time(serverNow() + std::chrono::seconds(3 * 60 + 5));
    User().Refreshed_Time(serverNow() + std::chrono::seconds(3600 + 5 * 60 + 3));
    // One frame more than a second, so that a timer which fires once a second has fired at least
    // once since the times were set.
    Frames(61);
    nlohmann::json d = Dump();
    const std::string shown = d["buffTime"];
    // 3:05 less about one second. Which of the two values shows depends on where in that second
    // the timer fired, so both are accepted.
    EXPECT_TRUE(shown == "3:04" || shown == "3:03") << shown;
    EXPECT_TRUE(User().Gold_buffed());
    EXPECT_FALSE(Lobby().Gold_Buff_Btn->GetComponent<engine::ui::Button>()->isEnabled());
    auto* hud = E().FindObjectOfType<game::PlayUIManager>();
    ASSERT_NE(hud, nullptr);
    EXPECT_GT(hud->goldBuffLeftTime, 180.0f) << "the HUD's gold-buff sign learns the time left";
    // Only the minutes and seconds of the refresh time: 1 h 05 min 03 s shows 5 and 03 (less the second gone).
    const std::string rq = d["quest"]["rqTime"];
    EXPECT_TRUE(rq == "5:02" || rq == "5:01") << rq;
    // The refresh button stays disabled for as long as its waiting time runs.
    EXPECT_EQ(d["quest"]["rqBtn"]["enabled"], false);
    // The buff ends while the lobby is shown: within a second the button is back.
    User().Buff_Time(serverNow());
    Frames(61);
    d = Dump();
    EXPECT_EQ(d["buffTime"], "--:--");
    EXPECT_FALSE(User().Gold_buffed());
    EXPECT_TRUE(Lobby().Gold_Buff_Btn->GetComponent<engine::ui::Button>()->isEnabled());
    EXPECT_EQ(hud->goldBuffLeftTime, 0.0f);
    // A permanent buff.
    User().Double_gold(1);
    // The permanent buff has no time left to count, so the label changes to a fixed sign at the
    // next tick of the timer.
    Frames(61);
    EXPECT_EQ(Dump()["buffTime"], "\xE2\x88\x9E");
}

TEST_F(LobbyFixture, OptionsAreKeptAcrossARestartAndTheNextRunUsesTheSensitivity) {
    Boot();
    for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        E().Service<engine::Prefs>().SetInt(key, 1);
    }
    Click("Option");
    Click("Opt_Sound_Btn");
    Click("Opt_Bgm_Btn");
    Lobby().Sens_Slider->value(0.8f);
    Click("Btn_Language");
    Click("Lan_Korean");
    // Saved by an explicit call and asserted, so that a failed write is reported here and not as
    // five wrong settings after the restart.
    ASSERT_TRUE(E().Service<engine::Prefs>().Save());
    host.reset();

    Boot();
    EXPECT_FALSE(game::Config::ins().SOUND_ON);
    EXPECT_FALSE(game::Config::ins().BGM_ON);
    // Only the sensitivity of 1.3 is stored, so the slider must get back to 0.8 by taking the
    // offset off again.
    EXPECT_FLOAT_EQ(Lobby().Sens_Slider->value(), 0.8f);
    EXPECT_EQ(E().Service<engine::Localization>().CurrentLanguage(), "Korean");
    EXPECT_EQ(Dump()["buttons"].size(), 6u);
    Click("Option");
    EXPECT_EQ(Dump()["options"]["sound"], "button_sound_off");
    EXPECT_EQ(Dump()["options"]["music"], "button_BGM_off");
    Click("Lobby");
    engine::ui::FindUi(E())->Tap(0.0f, -300.0f);
    Frames(10);
    // Asserted before the speed is read, because the sensitivity is checked on a run that has
    // really started.
    ASSERT_TRUE(Rider(E()).isRun);
    auto* move = E().Find(game::CharacterMove::kObjectName)->GetComponent<game::CharacterMove>();
    ASSERT_NE(move, nullptr);
    // The sensitivity multiplies the base speed, so a slider at 0.8 makes sideways movement 1.3
    // times as fast. Comparing with the base value keeps the check valid if that speed is tuned.
    EXPECT_FLOAT_EQ(move->xAxisMoveSpeed.get(), move->b_xAxisMoveSpeed.get() * 1.3f);
}
