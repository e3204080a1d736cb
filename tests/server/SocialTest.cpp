// Friend codes and links, achievements and leaderboards over HTTP: the player's mistakes get plain
// answers, tampered and malformed requests the markers, and nothing of a refused request is stored.
#include "tests/server/ServerFixture.h"

#include "server/social/Social.h"

namespace servertest {
namespace {

using nlohmann::json;

// Tests start with three guests (alice, bob, carol) and two social accounts (g-1001, g-1002),
// because the leaderboards take runs from social accounts and not from guests.
class SocialTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Login("alice");
        Login("bob");
        Login("carol");
        // Social accounts (the sign-in check is off here: the checks have tests of their own).
        Login("g-1001", 1);
        Login("g-1002", 1);
    }
    // Tests that compare snapshots ask for the codes they need before the first snapshot, as a
    // first request may store a new code.
    std::string CodeOf(const std::string& user) {
        const auto r = Post("/ZB_Social/Friend_Code", {{"User_Code", user}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.Json().value("Friend_Code", "");
    }
    // A wrong code is still answered with 200 and no marker. Result in the body says what
    // happened, so callers compare that and not the status.
    json Add(const std::string& user, const std::string& code) {
        const auto r = Post("/ZB_Social/Friend_Add", {{"User_Code", user}, {"Friend_Code", code}});
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_FALSE(common::ContainsRejectionMarker(r.body)) << "a player's typing mistake must not end the game";
        return r.Json();
    }
    json FriendsOf(const std::string& user) {
        const auto r = Post("/ZB_Social/Friends", {{"User_Code", user}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.Json();
    }
    HttpReply Achieve(const std::string& user, const std::string& id) {
        return Post("/ZB_Game/Achieve", {{"User_Code", user}, {"Achievement", id}});
    }
    HttpReply Score(const std::string& user, int board, long long score) {
        return Post("/ZB_Game/Score", {{"User_Code", user}, {"Board", std::to_string(board)}, {"Score", std::to_string(score)}});
    }
    json Board(const std::string& user, int board) {
        const auto r = Post("/ZB_Game/Leaderboard", {{"User_Code", user}, {"Board", std::to_string(board)}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.Json();
    }
};

TEST_F(SocialTest, AFriendCodeIsShortReadableAndKept) {
    const auto code = CodeOf("alice");
    EXPECT_EQ(code.size(), 8u);
    // The alphabet has 32 symbols, ten digits and 22 letters, with I, L, O and U left out. Eight
    // of them make 32^8 codes, about 1.1 trillion.
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << code;
    EXPECT_EQ(CodeOf("alice"), code);
    EXPECT_NE(CodeOf("bob"), code);
    // Typed as people type: lower case, grouped, O for zero and I or L for one.
    EXPECT_EQ(server::NormaliseFriendCode("k7q2-m9xd"), "K7Q2M9XD");
    EXPECT_EQ(server::NormaliseFriendCode(" OIL0 1234 "), "01101234");
    EXPECT_FALSE(server::NormaliseFriendCode("K7Q2M9X"));
    // Nine characters, the last a U, which is not in the alphabet. If unknown characters were
    // dropped like separators, eight good ones would remain and the code would pass.
    EXPECT_FALSE(server::NormaliseFriendCode("K7Q2M9XDU"));
    EXPECT_FALSE(server::NormaliseFriendCode("K7Q2M9X!"));
}

TEST_F(SocialTest, TwoPlayersLinkByCodeAndEachSeesTheOtherRanked) {
    const auto bobCode = CodeOf("bob");
    std::string typed = bobCode.substr(0, 4) + "-" + bobCode.substr(4);
    // tolower needs a value that fits an unsigned char; a negative char would be undefined
    // behaviour, hence the inner cast.
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto linked = Add("alice", typed);
    EXPECT_EQ(linked.value("Result", ""), "linked");
    EXPECT_EQ(linked["Friend"]["name"], "dummy");

    // Both see the link, under the friend's code: no User_Code leaves the server.
    const auto alices = FriendsOf("alice");
    ASSERT_EQ(alices["data"].size(), 1u);
    EXPECT_EQ(alices["data"][0]["id"], "friend:" + bobCode);
    const auto bobs = FriendsOf("bob");
    ASSERT_EQ(bobs["data"].size(), 1u);
    EXPECT_EQ(bobs["data"][0]["id"], "friend:" + CodeOf("alice"));
    // Searches the whole reply and not one field, so alice's User_Code would be found wherever it
    // stood.
    EXPECT_EQ(FriendsOf("bob").dump().find("alice"), std::string::npos);
    EXPECT_EQ(FriendsOf("carol")["data"].size(), 0u);

    // The friend list goes to Friends_Ranking as it came.
    GameEnd("alice", QuestInfo({}), 0, 120, 1);
    GameEnd("bob", QuestInfo({}), 0, 300, 1);
    // Carol's distance is the longest of the three, so she would stand first in a ranking that
    // wrongly took her in.
    GameEnd("carol", QuestInfo({}), 0, 900, 1);
    for (const auto& [me, other] : {std::pair{"alice", "bob"}, std::pair{"bob", "alice"}}) {
        const auto r = Send(common::Protocol::Friends_Ranking, {me, "1", FriendsOf(me).dump(), "0", "dummy", "1"});
        ASSERT_EQ(r.status, 200) << r.body;
        const auto ranking = r.Json();
        // Two entries although each player has one friend, because the player is ranked among
        // them. The order is by score, 300 before 120, whoever asks.
        ASSERT_EQ(ranking["Friends"].size(), 2u) << me << " and " << other << ", not carol: " << r.body;
        EXPECT_EQ(ranking["Friends"][0]["Score"], 300);
        EXPECT_EQ(ranking["Friends"][1]["Score"], 120);
        // me is a const char*, so it is made a string first; == between two pointers would compare
        // addresses and not the text.
        EXPECT_EQ(ranking["MyRanking"]["Score"], std::string(me) == "alice" ? 120 : 300);
    }
}

TEST_F(SocialTest, WrongOwnAndDuplicateCodesGetClearAnswersAndChangeNothing) {
    const auto aliceCode = CodeOf("alice");
    const auto bobCode = CodeOf("bob");
    ASSERT_EQ(Add("alice", bobCode).value("Result", ""), "linked");
    const auto before = Snapshot();
    // ZZZZZZZZ is well formed, so it has to be looked up and not found, unlike "hello!", which is
    // no code at all. The choice between two values steps aside if alice's own code is ZZZZZZZZ,
    // which would give own_code.
    const struct {
        const char* what;
        std::string user, code, result;
    } cases[] = {
        {"a code no one has", "alice", aliceCode == "ZZZZZZZZ" ? "YYYYYYYY" : "ZZZZZZZZ", "unknown_code"},
        {"not a code at all", "alice", "hello!", "unknown_code"},
        {"an empty code", "alice", "", "unknown_code"},
        {"one's own code", "alice", aliceCode, "own_code"},
        {"a duplicate link", "alice", bobCode, "already_linked"},
        {"the same link from the other side", "bob", aliceCode, "already_linked"},
    };
    for (const auto& c : cases) {
        const auto r = Add(c.user, c.code);
        EXPECT_EQ(r.value("Result", ""), c.result) << c.what;
        EXPECT_FALSE(r.value("Message", "").empty()) << c.what;
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(FriendsOf("alice")["data"].size(), 1u);
}

TEST_F(SocialTest, TheFriendLimitHoldsForBothSides) {
    auto s = MakeSettings();
    s.maxFriendLinks = 1;
    Restart(s);
    const auto bob = CodeOf("bob");
    const auto carol = CodeOf("carol");
    ASSERT_EQ(Add("alice", bob).value("Result", ""), "linked");
    const auto before = Snapshot();
    // A link counts for both ends, so with a limit of 1 alice and bob are now full. Here the one
    // asking is full; in the next call carol has no friends yet and is refused because bob is
    // full.
    EXPECT_EQ(Add("alice", carol).value("Result", ""), "friend_limit");
    EXPECT_EQ(Add("carol", bob).value("Result", ""), "friend_limit") << "bob has his one friend";
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SocialTest, TheTenthBoxReportsItsAchievementOnce) {
    const auto first = Achieve("alice", "boxes_10");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Json().value("Result", ""), "unlocked");
    const auto unlocked = first.Json().value("Unlocked", "");
    // Two hours pass, so an unlock time written again by the second report would differ from the
    // first.
    Advance(std::chrono::hours(2));
    const auto again = Achieve("alice", "boxes_10");
    EXPECT_EQ(again.Json().value("Result", ""), "already");
    EXPECT_EQ(again.Json().value("Unlocked", ""), unlocked) << "the first unlock's time stays";
    EXPECT_EQ(Query("SELECT COUNT(*) FROM achievements").at(0).at(0), "1");

    Achieve("alice", "fever_500");
    Achieve("bob", "boxes_30");
    const auto list = Post("/ZB_Game/Achievements", {{"User_Code", "alice"}}).Json()["Achievements"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["Id"], "boxes_10");
    EXPECT_EQ(list[1]["Id"], "fever_500");
    // Every report the game makes has an id.
    for (auto id : server::AchievementIds()) EXPECT_EQ(Achieve("carol", std::string(id)).status, 200) << id;
    // 14 is the number of ids AchievementIds() gives: carol reported each once and each takes one
    // row. Adding or removing an id changes this number.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM achievements WHERE account_id = (SELECT id FROM accounts WHERE user_code = "
                    "'carol')").at(0).at(0), "14");
}

TEST_F(SocialTest, LeaderboardsHoldTheSignedInPlayersBestDistances) {
    // A signed-in player's run result enters the board; the client's own post is then kept.
    GameEnd("g-1001", QuestInfo({}), 0, 420, 2);
    // A shorter run after a longer one must leave 420 on the board. Posting 420 next brings
    // nothing new and is answered with "kept".
    GameEnd("g-1001", QuestInfo({}), 0, 300, 2);
    EXPECT_EQ(Score("g-1001", 2, 420).Json().value("Result", ""), "kept");
    GameEnd("g-1002", QuestInfo({}), 0, 650, 2);
    GameEnd("alice", QuestInfo({}), 0, 999, 2);  // a guest: ranked, but not on the board

    const auto board = Board("g-1001", 2);
    ASSERT_EQ(board["Scores"].size(), 2u) << board.dump();
    EXPECT_EQ(board["Scores"][0]["Score"], 650);
    EXPECT_EQ(board["Scores"][0]["Rank"], 1);
    EXPECT_EQ(board["Scores"][1]["Score"], 420);
    EXPECT_EQ(board["Mine"]["Rank"], 2);
    // No run was made on board 3, so Mine is left out of the reply and not sent with a zero.
    EXPECT_FALSE(Board("g-1001", 3).contains("Mine"));

    // A post for a distance no logged run reached is held back, without ending the game.
    const auto unrun = Score("g-1001", 2, 5000);
    EXPECT_FALSE(common::ContainsRejectionMarker(unrun.body));
    EXPECT_EQ(unrun.Json().value("Result", ""), "no_run");
    // The answer gives the best the server holds, 420, and not the 5000 that was claimed.
    EXPECT_EQ(unrun.Json().value("Best", 0), 420);
    // Alice did run 999 on board 2, so the refusal comes from her being a guest and not from a
    // missing run.
    EXPECT_EQ(Score("alice", 2, 999).Json().value("Result", ""), "not_signed_in");
    // A best that came before the board did (a guest's runs before the sign-in) is taken from the post.
    GameEnd("g-1002", QuestInfo({}), 0, 200, 4);
    // Removes the board's row but leaves the logged run of 200. The post that follows is accepted
    // because a run backs it, which the 5000 above did not have.
    Query("DELETE FROM board_scores WHERE board = 4");
    EXPECT_EQ(Score("g-1002", 4, 200).Json().value("Result", ""), "best");
    EXPECT_EQ(Board("g-1002", 4)["Scores"][0]["Score"], 200);
}

TEST_F(SocialTest, TamperedAndMalformedRequestsOnTheNewPathsChangeNothing) {
    // Taken first, because the tampered requests are already sent while their array is
    // initialised. The one comparison near the end covers both tables.
    const auto before = Snapshot();
    struct Tampered {
        const char* what;
        HttpReply reply;
        const char* reason;
    };
    // Boards 0 and 5 lie just outside the range 1 to 4. A score of 100001 is refused outright as
    // beyond any run, whereas 5000 in the leaderboard test is merely held back: possible, but not
    // logged.
    const Tampered tampered[] = {
        {"an unknown achievement", Achieve("alice", "boxes_11"), "unknown_achievement"},
        {"an achievement id that looks like SQL", Achieve("alice", "x'); DROP TABLE achievements;--"),
         "unknown_achievement"},
        {"board 0", Score("g-1001", 0, 10), "unknown_board"},
        {"board 5", Score("g-1001", 5, 10), "unknown_board"},
        {"a score beyond any run", Score("g-1001", 1, 100001), "score_beyond_run"},
        {"a negative score", Score("g-1001", 1, -1), "score_beyond_run"},
        {"reading board 9", Post("/ZB_Game/Leaderboard", {{"User_Code", "alice"}, {"Board", "9"}}), "unknown_board"},
        {"an unknown account's code", Post("/ZB_Social/Friend_Code", {{"User_Code", "nobody"}}), "unknown_user"},
        {"an unknown account's friends", Post("/ZB_Social/Friends", {{"User_Code", "nobody"}}), "unknown_user"},
        {"an unknown account's achievement", Achieve("nobody", "boxes_10"), "unknown_user"},
    };
    for (const auto& c : tampered) {
        EXPECT_TRUE(IsTampered(c.reply)) << c.what << ": " << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(c.reply.Json().value("Reason", ""), c.reason) << c.what;
    }
    struct Malformed {
        const char* what;
        std::string path, body;
        int status;
        const char* field;
    };
    // PostRaw sends these bodies as they stand, escapes included: %3B is a semicolon, + a space,
    // %0A a line feed, and %FF%FE is not valid UTF-8. 99999999999 does not fit 32 bits and is
    // malformed, while 100001 above is read as a number and then judged as tampering.
    const Malformed malformed[] = {
        {"missing code", "/ZB_Social/Friend_Add", "User_Code=alice", 400, "Friend_Code"},
        {"extra field", "/ZB_Social/Friends", "User_Code=alice&data=1", 400, "data"},
        {"field given twice", "/ZB_Social/Friend_Add", "User_Code=alice&Friend_Code=A&Friend_Code=B", 400, "Friend_Code"},
        {"overlong code", "/ZB_Social/Friend_Add", "User_Code=alice&Friend_Code=" + std::string(100, 'A'), 400,
         "Friend_Code"},
        {"invalid UTF-8 code", "/ZB_Social/Friend_Add", "User_Code=alice&Friend_Code=%FF%FE", 400, "Friend_Code"},
        {"non-numeric board", "/ZB_Game/Score", "User_Code=g-1001&Board=one&Score=5", 400, "Board"},
        {"overflowing score", "/ZB_Game/Score", "User_Code=g-1001&Board=1&Score=99999999999", 400, "Score"},
        {"SQL as a score", "/ZB_Game/Score", "User_Code=g-1001&Board=1&Score=1%3BDELETE+FROM+board_scores", 400,
         "Score"},
        {"missing achievement", "/ZB_Game/Achieve", "User_Code=alice", 400, "Achievement"},
        {"empty identity", "/ZB_Game/Achievements", "User_Code=", 400, "User_Code"},
        {"control character in identity", "/ZB_Game/Leaderboard", "User_Code=a%0Ab&Board=1", 400, "User_Code"},
        {"not a form", "/ZB_Social/Friend_Code", "just text", 400, "body"},
    };
    for (const auto& c : malformed) {
        const auto r = PostRaw(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_TRUE(IsBadRequest(r)) << c.what << ": " << r.body;
        // Field names the field at fault, or "body" when the text is no form at all.
        EXPECT_EQ(r.Json().value("Field", ""), c.field) << c.what;
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Post("/ZB_Social/Friend_Code", {{"User_Code", "alice"}, {"x", "1"}}).status, 400);
    const auto get = Get("/ZB_Social/Friends");
    // The path exists but does not take GET, hence 405 and not 404.
    EXPECT_EQ(get.status, 405);
}

}  // namespace
}  // namespace servertest
