/*
 * Checks how a table of texts, keyed by term and language, is loaded and queried. TSV text passes
 * through ParseTsv into LoadTerms, and the result is asked for texts by key and language. A fault
 * found in either step surfaces as a ContentError that carries the file name and line. The last
 * test covers the functions that build keys from ids.
 */
#include "common/Terms.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Terms, LoadsLanguagesAndTexts) {
    const auto terms = LoadTerms(ParseTsv("key\tEnglish\tKorean\nChar_0\tTumbo\t툼보\nL_Korean\t한국어\t한국어\n", "t.tsv"));
    EXPECT_EQ(terms.languages, (std::vector<std::string>{"English", "Korean"}));
    EXPECT_EQ(terms.keys, (std::vector<std::string>{"Char_0", "L_Korean"}));
    EXPECT_TRUE(terms.Has("Char_0"));
    EXPECT_FALSE(terms.Has("Char_1"));
    EXPECT_EQ(terms.Text("Char_0", "Korean"), "툼보");
    EXPECT_EQ(terms.Text("Char_0", "English"), "Tumbo");
    // An unknown language and an unknown key both give an empty result instead of throwing.
    EXPECT_FALSE(terms.Text("Char_0", "Japanese"));
    EXPECT_FALSE(terms.Text("Char_9", "English"));
    EXPECT_EQ(terms.LanguageIndex("Korean"), 1u);
}

TEST(Terms, ErrorsNameTheLine) {
    struct Case {
        const char* what;
        const char* text;
        int line;
    };
    const std::vector<Case> cases = {
        {"first header not key", "id\tEnglish\n", 1},
        {"no language", "key\n", 1},
        {"missing Korean text", "key\tEnglish\tKorean\nA\ta\ta\nB\tb\t\n", 3},
        {"repeated key", "key\tEnglish\nA\ta\n# c\nA\tb\n", 4},
        {"empty key", "key\tEnglish\n\tb\n", 2},
    };
    for (const auto& c : cases) {
        try {
            LoadTerms(ParseTsv(c.text, "l10n/terms.tsv"));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), "l10n/terms.tsv") << c.what;
            EXPECT_EQ(e.line(), c.line) << c.what << ": " << e.what();
        }
    }
}

TEST(Terms, TermNamesForIds) {
    EXPECT_EQ(CharacterTerm(3), "Char_3");
    // Ids are not range-checked; a negative one keeps its sign in the key.
    EXPECT_EQ(CharacterTerm(-1), "Char_-1");
    EXPECT_EQ(QuestTerm(12), "Quest_12");
    EXPECT_EQ(AnimalTerm(190), "NPC_190");
    EXPECT_EQ(EffectTerm(0), "Effect_0");
    EXPECT_EQ(LanguageTerm("Korean"), "L_Korean");
}
