// The lobby's title over the lobby at start, and the login bonus it opens when one is due.
#include <gtest/gtest.h>

#include <string>

#include "game/rider/CharacterController.h"
#include "tests/game/lobby/LobbyFixture.h"

namespace {

using lobbytest::LobbyFixture;

game::CharacterController& Rider(engine::Engine& e) {
    return *e.Find(game::CharacterController::kObjectName)->GetComponent<game::CharacterController>();
}

// What the player sees after the first tap, by what the user record says at start.
TEST_F(LobbyFixture, TheTitlesTapOpensTheBonusWhenOneIsDueAndNothingElse) {
    struct Case {
        const char* name;
        bool bonusDue;
        const char* nick;
        bool bonusPanel;
        bool nickPanel;
    };
    const Case cases[] = {
        {"bonus due", true, "Hopper", true, false},
        {"no bonus", false, "Hopper", false, false},
        {"new player with a bonus", true, "dummy", true, true},
        {"new player, no bonus", false, "dummy", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        sent.clear();
        account.bonusDue = c.bonusDue;
        account.nick = c.nick;
        Boot(/*keepTitle=*/true);
        nlohmann::json d = Dump();
        ASSERT_EQ(d["title"], true) << "the title lies over the lobby at start";
        EXPECT_EQ(d["bonusPanel"], false) << "the bonus waits for the title to close";
        EXPECT_EQ(User().Daily_reward(), c.bonusDue ? 1 : 0);

        // The first tap, on the start line, closes the title; the run does not start under it.
        engine::ui::FindUi(E())->Tap(0.0f, -200.0f);
        Frames(3);
        d = Dump();
        EXPECT_EQ(d["title"], false);
        EXPECT_FALSE(Rider(E()).isRun);
        EXPECT_EQ(d["bonusPanel"], c.bonusPanel);
        EXPECT_EQ(d["nickPanel"], c.nickPanel);
        EXPECT_EQ(d["Lobby_index"], 0);
        // Nothing is asked of the server until the player collects.
        for (const std::string& s : SentCommands()) EXPECT_NE(s, "L_Bonus");
    }
}

TEST_F(LobbyFixture, CollectingTheBonusTakesTheServersGoldAndClosesThePanel) {
    account.bonusDue = true;
    account.gold = 500;
    replies["L_Bonus"] = R"({"UserGold": 580, "L_Bonus": 0})";
    Boot();
    ASSERT_EQ(Dump()["bonusPanel"], true);
    // The panel takes the taps: the strip under it starts no run.
    engine::ui::FindUi(E())->Tap(0.0f, -300.0f);
    Frames(3);
    EXPECT_FALSE(Rider(E()).isRun);
    EXPECT_EQ(Dump()["bonusPanel"], true);

    Click("LBonus_Btn");
    int asked = 0;
    for (const std::string& s : SentCommands()) asked += s == "L_Bonus" ? 1 : 0;
    EXPECT_EQ(asked, 1);
    nlohmann::json d = Dump();
    EXPECT_EQ(d["bonusPanel"], false);
    EXPECT_EQ(User().User_Gold(), 580);
    EXPECT_EQ(User().Daily_reward(), 0);
    EXPECT_EQ(d["goldLbl"], "580");

    // Now the strip takes the tap: the lobby hands over (to the first-run tutorial on this device).
    EXPECT_EQ(d["canvas"], true);
    engine::ui::FindUi(E())->Tap(0.0f, -300.0f);
    Frames(3);
    EXPECT_EQ(Dump()["canvas"], false);
}

}  // namespace
