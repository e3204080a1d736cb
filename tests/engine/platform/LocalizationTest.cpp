/*
 * Exercises Localization with small tab-separated tables given as strings. LoadTsv reads the
 * languages from the header and the terms from the rows, SetLanguage picks a column, and GetTerm
 * answers from that column, then from the first language, then with the key itself. Change
 * listeners run on a real switch and after a successful reload, and a table with a bad header
 * leaves the loaded one in place. Problems show up in the Log, which the tests read back.
 */
#include "engine/platform/Localization.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

// English first (the fallback), a Korean column with one gap, a short row and escapes.
const char* kTable =
    "\xEF\xBB\xBF"
    "Key\tEnglish\tKorean\r\n"
    "Error_Connect_Network\tCheck your network.\t\xEB\x84\xA4\xED\x8A\xB8\xEC\x9B\x8C\xED\x81\xAC\r\n"
    "L_English\tEnglish\t\r\n"
    "Only_English\tOnly here\r\n"
    "\r\n"
    "Two_Lines\tfirst\\nsecond \\\\ \\t end\t\xEC\xB2\xAB\\n\xEB\x91\x98\r\n";

class LocalizationTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so the tests can count on a loaded table.
    void SetUp() override { ASSERT_TRUE(loc.LoadTsv(kTable)); }
    // Declared before loc, which is built from it; members are initialised in this order.
    Log log;
    Localization loc{log};
};

TEST_F(LocalizationTest, ListsLanguagesInTableOrderAndStartsWithTheFirst) {
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Korean"}));
    EXPECT_EQ(loc.CurrentLanguage(), "English");
    EXPECT_EQ(loc.GetTerm("Error_Connect_Network"), "Check your network.");
    // The byte order mark, the blank line, the empty cell and the short row are all accepted
    // without a log line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LocalizationTest, AnswersInTheCurrentLanguageWithFallbacks) {
    ASSERT_TRUE(loc.SetLanguage("Korean"));
    EXPECT_EQ(loc.CurrentLanguage(), "Korean");
    struct Case {
        const char* key;
        std::string text;
    };
    const Case cases[] = {
        {"Error_Connect_Network", "\xEB\x84\xA4\xED\x8A\xB8\xEC\x9B\x8C\xED\x81\xAC"},
        {"L_English", "English"},     // empty cell: the first language
        {"Only_English", "Only here"},  // short row: the first language
        {"Two_Lines", "\xEC\xB2\xAB\n\xEB\x91\x98"},
        {"No_Such_Term", "No_Such_Term"},  // unknown: the key itself
    };
    for (const auto& c : cases) EXPECT_EQ(loc.GetTerm(c.key), c.text) << c.key;
    EXPECT_TRUE(log.Contains("no text for term \"No_Such_Term\""));
    // Falling back to the first language is normal and is not logged; only a key with no text at
    // all is.
    EXPECT_FALSE(log.Contains("L_English"));
}

TEST_F(LocalizationTest, CellEscapesBecomeLineBreaksTabsAndBackslashes) {
    // The table holds a backslash followed by a letter, which the loader turns into the real
    // character. A doubled backslash becomes a single one.
    EXPECT_EQ(loc.GetTerm("Two_Lines"), "first\nsecond \\ \t end");
}

TEST_F(LocalizationTest, AMissingTermIsLoggedOnce) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loc.GetTerm("Quest_99"), "Quest_99");
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(LocalizationTest, ListenersRunWhenTheLanguageChanges) {
    std::vector<std::string> seen;
    // The listener asks for the current language itself, so the switch must be complete before
    // listeners are called.
    loc.AddLanguageChangedListener([&] { seen.push_back(loc.CurrentLanguage()); });
    EXPECT_TRUE(loc.SetLanguage("Korean"));
    EXPECT_TRUE(loc.SetLanguage("Korean"));  // already current: no event
    EXPECT_FALSE(loc.SetLanguage("Klingon"));
    // Language names are matched with their case; a failed switch changes nothing and raises no
    // event.
    EXPECT_FALSE(loc.SetLanguage("korean"));
    EXPECT_EQ(loc.CurrentLanguage(), "Korean");
    EXPECT_TRUE(loc.SetLanguage("English"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Korean", "English"}));
}

TEST_F(LocalizationTest, RemovedListenersStopAndAListenerMayRemoveItself) {
    int a = 0, b = 0;
    int idA = 0;
    // The id is known only after the call returns, so the listener captures idA by reference. It
    // then removes itself while listeners are being run, and the one after it must still get its
    // turn.
    idA = loc.AddLanguageChangedListener([&] {
        ++a;
        loc.RemoveLanguageChangedListener(idA);
    });
    const int idB = loc.AddLanguageChangedListener([&] { ++b; });
    loc.SetLanguage("Korean");
    loc.SetLanguage("English");
    loc.RemoveLanguageChangedListener(idB);
    loc.SetLanguage("Korean");
    // The first listener hears only the first switch. The second hears Korean and English and is
    // gone before the third.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(LocalizationTest, ReloadingKeepsTheCurrentLanguageWhenItIsStillThere) {
    loc.SetLanguage("Korean");
    int events = 0;
    loc.AddLanguageChangedListener([&] { ++events; });
    ASSERT_TRUE(loc.LoadTsv("Key\tJapanese\tKorean\nA\ta-ja\ta-ko\n"));
    EXPECT_EQ(loc.CurrentLanguage(), "Korean");
    EXPECT_EQ(loc.GetTerm("A"), "a-ko");
    // Korean is missing from this table, so the first language takes over.
    ASSERT_TRUE(loc.LoadTsv("Key\tEnglish\nA\ta-en\n"));
    EXPECT_EQ(loc.CurrentLanguage(), "English");
    EXPECT_EQ(events, 2);  // labels refresh after each load
}

TEST_F(LocalizationTest, ABadHeaderKeepsThePreviousTable) {
    // After the two texts without a header come a first column not called Key, a header without
    // languages, a language listed twice and a language without a name.
    const char* bad[] = {"", "\n\n", "Name\tEnglish\nA\ta\n", "Key\nA\n", "Key\tEnglish\tEnglish\n",
                         "Key\t\tKorean\n"};
    for (const char* text : bad) {
        // Cleared on each round, so that the line found below belongs to this text and not to an
        // earlier one.
        log.Clear();
        EXPECT_FALSE(loc.LoadTsv(text)) << text;
        EXPECT_FALSE(log.Lines().empty()) << text;
        EXPECT_EQ(loc.Languages().size(), 2u);
        EXPECT_EQ(loc.GetTerm("Error_Connect_Network"), "Check your network.");
    }
}

TEST(Localization, BadRowsAreSkippedWithTheirLineNumber) {
    Log log;
    Localization loc(log);
    ASSERT_TRUE(loc.LoadTsv("Key\tEnglish\nA\tfirst\n\tno key\nA\tsecond\nB\tb\textra\n"));
    EXPECT_EQ(loc.GetTerm("A"), "first");
    EXPECT_EQ(loc.GetTerm("B"), "b");
    EXPECT_TRUE(log.Contains("line 3"));
    EXPECT_TRUE(log.Contains("line 4: repeated key \"A\""));
    EXPECT_TRUE(log.Contains("line 5"));
}

TEST(Localization, BeforeAnyTableEveryTermIsItsKey) {
    Log log;
    Localization loc(log);
    EXPECT_TRUE(loc.Languages().empty());
    EXPECT_EQ(loc.CurrentLanguage(), "");
    EXPECT_FALSE(loc.SetLanguage("English"));
    EXPECT_EQ(loc.GetTerm("Char_3"), "Char_3");
}

}  // namespace
}  // namespace engine

TEST(LocalizationSource, CommentLinesAndALowerCaseHeaderAreAccepted) {
    engine::Log log;
    engine::Localization loc(log);
    // Comment lines are skipped both before the header and between rows, so the header need not be
    // the first line.
    ASSERT_TRUE(loc.LoadTsv("# terms of the game\nkey\tEnglish\tKorean\n# popups\nOk\tOK\t확인\n"));
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Korean"}));
    EXPECT_EQ(loc.GetTerm("Ok"), "OK");
    EXPECT_FALSE(loc.HasTerm("# popups"));
}
