// The ranking row view: formatting a ranking entry, the first-place mark, the sign-in mark, rows of
// missing users and entries that cannot be shown.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/data/DataManager.h"
#include "game/progress/Ranker_Data.h"
#include "tests/game/data/DataFixture.h"

using engine::ui::Label;
using engine::ui::Sprite;
using game::Ranker_Data;
using json = nlohmann::json;

namespace {

// Each test gets its own row, bound and still without an entry, over a table of two characters.
// The engine, the table helpers and Errors() are inherited from DataFixture.
class Row : public ::testing::Test, public gametest::DataFixture {
protected:
    // The order matters: the sheet must be in place before LoadTablesInfo reads the tables, and
    // the log is cleared last so that Errors() counts only what the test itself causes.
    void SetUp() override {
        AddTableList({"QuestList", "ChaList", "NPCList", "EffectList"});
        // The ids leave a gap on purpose: id 5 is the second line, so a lookup by position instead
        // of by id would miss portrait_mojo, and 99 matches no line.
        AddSheet("ChaList", {"id", "name", "image_name"}, {{"0", "Tumbo", "portrait_tumbo"}, {"5", "Mojo", "portrait_mojo"}});
        game::DataManager::LoadTablesInfo();
        row = MakeRow("RankRow");
        engine.log().Clear();
    }
    // Builds the object tree the view expects: one child per widget, named as the view's field.
    // Ranker_Data is added last, because it finds its widgets among children that already exist.
    Ranker_Data* MakeRow(const char* name) {
        ::engine::Object* o = engine.CreateObject(name);
        for (const char* s : {"Char_Image", "Auth_Image", "Top_Score", "Verified_Mark"}) o->CreateChild(s)->AddComponent<Sprite>();
        for (const char* l : {"Nick", "Score", "Rank"}) o->CreateChild(l)->AddComponent<Label>();
        o->GetComponentInChildren<Sprite>();  // children exist before the view binds to them
        return o->AddComponent<Ranker_Data>();
    }
    // A complete entry with the five required keys. "Verified" is left out because it is optional;
    // the tests that need it add it themselves.
    static json Entry(int rank, long long score, int charId, const char* nick, int auth) {
        return json{{"Rank", rank}, {"Score", score}, {"Char_Id", charId}, {"User_Nick", nick}, {"Auth_Type", auth}};
    }
    // What the row shows, in one line.
    static std::string Shown(const Ranker_Data& r) {
        // Needs all six widgets bound, since each is dereferenced. It gives sprite names but not
        // whether the two pictures are active, and it leaves out Verified_Mark, so tests check
        // those separately.
        return r.Rank->text() + "|" + r.Nick->text() + "|" + r.Score->text() + "|" + r.Char_Image->spriteName() + "|" +
               r.Auth_Image->spriteName() + "|" + (r.Top_Score->object().activeSelf() ? "top" : "-");
    }
    Ranker_Data* row = nullptr;
};

}  // namespace

TEST(RankerScore, DigitsGroupedByThousandsThenM) {
    // Zero has no digits at all, so only the "M" is left. The sign stays in front and is not
    // counted in a group: -4321 gives "-4,321M". The last case is the largest 32-bit signed value.
    const std::pair<long long, const char*> cases[] = {
        {0, "M"},         {7, "7M"},          {999, "999M"},           {1000, "1,000M"},
        {12345, "12,345M"}, {1234567, "1,234,567M"}, {-4321, "-4,321M"}, {2147483647, "2,147,483,647M"}};
    for (const auto& [score, text] : cases) EXPECT_EQ(Ranker_Data::FormatScore(score), text) << score;
}

TEST_F(Row, TheViewFindsItsWidgetsByName) {
    // ASSERT stops the test at an unbound widget; the name check at the end dereferences one.
    ASSERT_TRUE(row->Char_Image);
    ASSERT_TRUE(row->Auth_Image);
    ASSERT_TRUE(row->Top_Score);
    ASSERT_TRUE(row->Nick);
    ASSERT_TRUE(row->Score);
    ASSERT_TRUE(row->Rank);
    EXPECT_EQ(row->Score->object().name(), "Score");
}

TEST_F(Row, RankOneKeepsTheFirstPlaceMark) {
    ASSERT_TRUE(row->Set_Data(Entry(1, 1234567, 5, "Ann", 1)));
    // Character 5 becomes portrait_mojo through ChaList, and sign-in kind 1 becomes
    // ranking_social_gp. The mark is on because nothing has hidden it yet.
    EXPECT_EQ(Shown(*row), "1|Ann|1,234,567M|portrait_mojo|ranking_social_gp|top");
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Row, OtherRanksHideIt) {
    // A score of 0 also passes through FormatScore here, so the row shows a bare "M".
    ASSERT_TRUE(row->Set_Data(Entry(2, 0, 0, "Bo", 0)));
    EXPECT_EQ(Shown(*row), "2|Bo|M|portrait_tumbo|ranking_social_guest|-");
    // A later rank-1 entry does not show the mark again.
    ASSERT_TRUE(row->Set_Data(Entry(1, 5, 0, "Cy", 2)));
    EXPECT_EQ(Shown(*row), "1|Cy|5M|portrait_tumbo|ranking_social_f|-");
}

TEST_F(Row, SignInMarks) {
    const std::pair<int, const char*> cases[] = {{0, "ranking_social_guest"}, {1, "ranking_social_gp"},
                                                 {2, "ranking_social_f"}, {3, "ranking_social_a"}};
    // One row serves all the cases in turn, so it ends on kind 3, which is the mark the unknown
    // kind below must leave in place.
    for (const auto& [auth, sprite] : cases) {
        ASSERT_TRUE(row->Set_Data(Entry(3, 10, 0, "x", auth)));
        EXPECT_EQ(row->Auth_Image->spriteName(), sprite) << auth;
    }
    ASSERT_TRUE(row->Set_Data(Entry(3, 10, 0, "x", 7)));  // unknown kind: the mark stays as it was
    EXPECT_EQ(row->Auth_Image->spriteName(), "ranking_social_a");
}

// The server marks an entry whose run it played again; a server without a checker sends no mark.
TEST_F(Row, TheVerifiedMarkShowsForVerifiedEntriesOnly) {
    ASSERT_TRUE(row->Verified_Mark);
    // Both the number 1 and the text "1" count as verified. Other values hide the mark but do not
    // make the entry fail, unlike a bad required field. The order also makes the mark go on, off
    // and on again on the same row.
    const std::pair<json, bool> cases[] = {{1, true}, {0, false}, {"1", true}, {json(), false}, {"yes", false}, {2, false}};
    for (const auto& [verified, shown] : cases) {
        json entry = Entry(2, 10, 0, "x", 0);
        // A null case means the key is absent from the entry, not sent as null.
        if (!verified.is_null()) entry["Verified"] = verified;
        ASSERT_TRUE(row->Set_Data(entry)) << verified;
        EXPECT_EQ(row->Verified_Mark->object().activeSelf(), shown) << verified;
    }
    // Turns the mark on first, so that None_User has something to hide.
    ASSERT_TRUE(row->Set_Data(json{{"Rank", 1}, {"Score", 5}, {"Char_Id", 0}, {"User_Nick", "v"}, {"Auth_Type", 0}, {"Verified", 1}}));
    row->None_User();
    EXPECT_FALSE(row->Verified_Mark->object().activeSelf()) << "a missing user's row shows no mark";
}

TEST_F(Row, AnUnknownCharacterShowsNoPicture) {
    // An id missing from ChaList does not make the entry bad: Set_Data still succeeds and only the
    // picture is dropped.
    ASSERT_TRUE(row->Set_Data(Entry(4, 10, 99, "x", 0)));
    EXPECT_EQ(row->Char_Image->spriteName(), "");
    EXPECT_FALSE(row->Char_Image->object().activeSelf()) << "no picture is drawn, not an empty sprite";
    // Rows are reused, so hiding the picture must be undone by the next known character.
    ASSERT_TRUE(row->Set_Data(Entry(5, 10, 0, "x", 0)));
    EXPECT_TRUE(row->Char_Image->object().activeSelf()) << "a known character's picture shows again";
}

TEST_F(Row, NoneUserShowsDashesAndNoPictures) {
    // Fills every column first, so that the dashes below prove None_User replaced old values.
    ASSERT_TRUE(row->Set_Data(Entry(1, 10, 0, "x", 0)));
    row->None_User();
    // Read by column: rank "-", nick "-", score "---", two empty sprite names, and a final "-" for
    // the hidden first-place mark.
    EXPECT_EQ(Shown(*row), "-|-|---|||-");
    EXPECT_FALSE(row->Char_Image->object().activeSelf());
    EXPECT_FALSE(row->Auth_Image->object().activeSelf());
}

TEST_F(Row, EntriesThatCannotBeShownLeaveTheRowAsItWas) {
    ASSERT_TRUE(row->Set_Data(Entry(1, 10, 0, "Ann", 0)));
    const std::string before = Shown(*row);
    auto without = [](const char* key) {
        // This entry differs from the shown one in every column of Shown, so a field written
        // before the entry is refused would be noticed.
        json e = Entry(2, 20, 5, "Bo", 1);
        e.erase(key);
        return e;
    };
    auto with = [](const char* key, json v) {
        json e = Entry(2, 20, 5, "Bo", 1);
        e[key] = std::move(v);
        return e;
    };
    // Three groups: values that are not objects, entries lacking one required key, and fields of
    // the wrong type. A fraction is refused as a score, and "5x" is refused whole instead of being
    // read as 5.
    const json bad[] = {json::array({1, 2}), json("rank"), json(),           without("Rank"), without("Score"),
                        without("Char_Id"),  without("User_Nick"), without("Auth_Type"), with("Score", "lots"),
                        with("Score", 1.5),  with("Rank", nullptr), with("User_Nick", 5), with("Char_Id", "5x")};
    for (const auto& e : bad) {
        // Cleared on every pass, so the count below means exactly one error per bad entry.
        engine.log().Clear();
        EXPECT_FALSE(row->Set_Data(e)) << e.dump();
        EXPECT_EQ(Shown(*row), before) << e.dump();
        EXPECT_EQ(Errors(), 1) << e.dump();
    }
    // Numbers sent as decimal text are read.
    EXPECT_TRUE(row->Set_Data(with("Score", "2500")));
    EXPECT_EQ(row->Score->text(), "2,500M");
}

TEST_F(Row, ACopiedRowShowsOnItsOwnWidgets) {
    ::engine::Object* copy = engine.Instantiate(row->object());
    Ranker_Data* r = copy->GetComponent<Ranker_Data>();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->Set_Data(Entry(2, 1000, 0, "Copy", 3)));
    // Rank 2 hides the mark on the copy only; the checks below show the original with its mark
    // still on and no nick.
    EXPECT_EQ(Shown(*r), "2|Copy|1,000M|portrait_tumbo|ranking_social_a|-");
    EXPECT_EQ(row->Nick->text(), "");
    EXPECT_TRUE(row->Top_Score->object().activeSelf());
    // The copy's field must point at the copy's own child, not at the widget of the row it was
    // made from.
    EXPECT_EQ(r->Nick->object().parent(), copy);
}

TEST_F(Row, WidgetsSetByTheSceneAreKeptAndFollowACopy) {
    ::engine::Object* o = engine.CreateObject("Placed");
    // The child is not called "Nick", so a search by name cannot find it; only the field set by
    // hand leads to it.
    Label* nick = o->CreateChild("NameText")->AddComponent<Label>();
    Ranker_Data* placed = o->AddComponent<Ranker_Data>();
    // Set after the component was added, and Set_Data must not replace it with the result of a
    // search.
    placed->Nick = nick->handleAs<Label>();
    ASSERT_TRUE(placed->Set_Data(Entry(3, 10, 0, "Dee", 0)));  // the other widgets are absent: skipped
    EXPECT_EQ(nick->text(), "Dee");

    ::engine::Object* copy = engine.Instantiate(*o);
    Ranker_Data* r = copy->GetComponent<Ranker_Data>();
    ASSERT_TRUE(r->Nick);
    // Instantiate redirects the hand-set field to the matching child of the copy. Without that,
    // "Eve" would be written over "Dee" on the original.
    EXPECT_EQ(r->Nick->object().parent(), copy);
    ASSERT_TRUE(r->Set_Data(Entry(4, 10, 0, "Eve", 0)));
    EXPECT_EQ(r->Nick->text(), "Eve");
    EXPECT_EQ(nick->text(), "Dee");
}
