// Checks the content that the build packaged (build folder/package) as the game and the server will
// read it.
#include "common/Tables.h"
#include "common/Terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace common;

namespace {

// The tests read the packaged output, not the sources, so the package has to be built before they
// run.
const std::string kPackage = std::string(HERDHOP_BINARY_DIR) + "/package";

// Loads the packaged tables and terms once and shares them between the tests of this suite. The
// tests only read them; one that changed them would affect those running after it.
class PackagedContent : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test. Holding pointers delays the
    // loading until then, instead of doing it during static initialization.
    static void SetUpTestSuite() {
        tables_ = new GameTables(LoadGameTables(kPackage));
        terms_ = new Terms(LoadTerms(ReadTsvFile(kPackage + "/" + std::string(kTermsPath))));
    }
    static void TearDownTestSuite() {
        delete tables_;
        delete terms_;
        // Cleared so that no dangling pointer remains, and a repeated run in the same process
        // starts from the same state.
        tables_ = nullptr;
        terms_ = nullptr;
    }
    static GameTables* tables_;
    static Terms* terms_;

    static void ExpectTermInEveryLanguage(const std::string& key) {
        // A failed ASSERT leaves only this helper, not the calling test, so a caller's loop goes
        // on and reports the other missing terms as well.
        ASSERT_TRUE(terms_->Has(key)) << "missing term " << key;
        for (const auto& language : terms_->languages) {
            const auto text = terms_->Text(key, language);
            ASSERT_TRUE(text);
            // A key that exists with a blank cell for one language fails here, and the message
            // names that language.
            EXPECT_FALSE(text->empty()) << key << " in " << language;
        }
    }
};
GameTables* PackagedContent::tables_ = nullptr;
Terms* PackagedContent::terms_ = nullptr;

template <typename T>
void ExpectUniqueIds(const std::vector<T>& items, const char* what) {
    // insert reports false in second when the id is already in the set, so each repeat after the
    // first occurrence gives its own failure: ids 7, 7, 7 give two.
    std::set<int> ids;
    for (const auto& item : items) EXPECT_TRUE(ids.insert(item.id).second) << what << " id " << item.id << " repeats";
}

}  // namespace

TEST_F(PackagedContent, TableListNamesTheFourTablesInOrder) {
    const auto names = ParseTableListXml(ReadWholeFile(kPackage + "/" + std::string(kTableListPath)));
    // Guards the four index accesses below. More than four names are allowed, and the loop checks
    // the extra sheets too.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "QuestList");
    EXPECT_EQ(names[1], "ChaList");
    EXPECT_EQ(names[2], "NPCList");
    EXPECT_EQ(names[3], "EffectList");
    for (const auto& name : names) {
        EXPECT_TRUE(IsValidSheetName(name)) << name;
        const auto decoded = DecodeSheet(ReadWholeFile(kPackage + "/Data/" + name), name);
        // The streamed message is evaluated only when the check fails, so the error is not
        // dereferenced for a sheet that decoded well.
        EXPECT_TRUE(decoded.ok()) << name << ": " << decoded.error->Describe();
        EXPECT_FALSE(IndexRowsById(decoded.sheet).error) << name;
        // Duplicate keys are a separate field of the result, so they are checked in addition to
        // the error.
        EXPECT_TRUE(IndexRowsById(decoded.sheet).duplicateKeys.empty()) << name;
    }
}

TEST_F(PackagedContent, PassesTheCrossSheetChecks) {
    // ADD_FAILURE does not stop the loop, so one run lists all issues found; an empty list passes.
    for (const auto& issue : CheckGameTables(*tables_)) ADD_FAILURE() << issue.Describe();
}

TEST_F(PackagedContent, IdsAreUnique) {
    // Ids are compared within one table only. A quest and an effect may share a number.
    ExpectUniqueIds(tables_->quests, "quest");
    ExpectUniqueIds(tables_->characters, "character");
    ExpectUniqueIds(tables_->effects, "effect");
    ExpectUniqueIds(tables_->animals, "animal");
}

TEST_F(PackagedContent, FourCharactersPerThemeAndARandomEntry) {
    for (int theme = 1; theme <= kThemeCount; ++theme) {
        int count = 0;
        // Entries with a negative id do not count toward a theme's four characters.
        for (const auto& c : tables_->characters) count += (c.id >= 0 && c.theme == theme) ? 1 : 0;
        EXPECT_GE(count, 4) << "theme " << theme;
    }
    for (const auto& c : tables_->characters) {
        if (c.id >= 0) {
            EXPECT_GE(c.theme, 1) << c.id;
            // This bound is a literal, unlike the loop above. Raising kThemeCount for a fifth
            // theme means raising it here as well.
            EXPECT_LE(c.theme, 4) << c.id;
        }
    }
    // ASSERT, because the next line dereferences the entry.
    ASSERT_NE(tables_->FindCharacter(kRandomEntryId), nullptr);
    EXPECT_NE(tables_->FindCharacter(kRandomEntryId)->theme, kUnlistedTheme);  // the lobby lists it
    ASSERT_NE(tables_->FindCharacter(0), nullptr);  // the default character
}

TEST_F(PackagedContent, EightEffectsSomeWithoutAtlasAndARandomEntry) {
    int real = 0, noAtlas = 0;
    for (const auto& e : tables_->effects) {
        if (e.id < 0) continue;
        ++real;
        if (e.atlasName == kNoAtlas) ++noAtlas;
    }
    EXPECT_GE(real, 8);
    EXPECT_GE(noAtlas, 1);
    // Together with the check above, this demands both sorts: with eight real effects, between one
    // and seven may lack an atlas.
    EXPECT_LT(noAtlas, real);
    EXPECT_NE(tables_->FindEffect(kRandomEntryId), nullptr);
    EXPECT_NE(tables_->FindEffect(0), nullptr);  // the default effect
}

TEST_F(PackagedContent, EachThemeHasFiveToEightKindsAndItsPredator) {
    const std::vector<std::pair<int, std::string>> predators = {
        {1, "Lion"}, {2, "Tiger"}, {3, "Polar Bear"}, {4, "Tyrannosaur"}};
    for (const auto& [theme, predator] : predators) {
        int kinds = 0;
        const AnimalDef* danger = nullptr;
        for (const auto& a : tables_->animals) {
            if (a.theme != theme) continue;
            ++kinds;
            // If several animals of a theme are marked as danger, the last one in table order is
            // kept and compared below.
            if (a.danger) danger = &a;
            // Integer division makes the hundreds the theme: ids 200 to 299 belong to theme 2.
            EXPECT_EQ(a.id / 100, theme) << "animal " << a.id << " is numbered outside its theme";
        }
        // The count includes the predator, so a theme has four to seven other kinds when it has
        // one predator.
        EXPECT_GE(kinds, 5) << "theme " << theme;
        EXPECT_LE(kinds, 8) << "theme " << theme;
        ASSERT_NE(danger, nullptr) << "theme " << theme;
        EXPECT_EQ(danger->name, predator);
        // For theme 2 this is 290.
        EXPECT_EQ(danger->id, theme * 100 + 90);
    }
}

TEST_F(PackagedContent, QuestsCoverEveryKindBothTypesAndPay) {
    EXPECT_GE(tables_->quests.size(), 30u);
    std::set<int> kinds, types;
    for (const auto& q : tables_->quests) {
        kinds.insert(static_cast<int>(q.condition));
        types.insert(q.qType);
        EXPECT_GT(q.rewardGold, 0) << "quest " << q.id;
        EXPECT_GE(q.id, 1);
    }
    // Walks the whole range of kinds, so a kind added by raising kQuestActionMax fails here until
    // some quest uses it.
    for (int kind = kQuestActionMin; kind <= kQuestActionMax; ++kind) {
        EXPECT_TRUE(kinds.count(kind)) << "no quest of kind " << QuestActionName(kind);
    }
    // Equality demands that both types occur and that no third one does. The parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(types, (std::set<int>{0, 1}));
    // The special targets are all in use.
    std::set<int> targets;
    for (const auto& q : tables_->quests) targets.insert(q.targetId);
    for (int special : {kTargetAnyDanger, kTargetAnyEagle, kTargetCoin, kTargetFever}) {
        EXPECT_TRUE(targets.count(special)) << special;
    }
    // Accepts base + 1 to base + 4; the base itself does not count. One quest with such a target
    // is enough, not one for each theme.
    EXPECT_TRUE(std::any_of(targets.begin(), targets.end(),
                            [](int t) { return t > kTargetEagleThemeBase && t <= kTargetEagleThemeBase + 4; }));
}

TEST_F(PackagedContent, EveryIdHasItsTermInEveryLanguage) {
    // The helper loops over the languages that were loaded, so a missing language would go
    // unnoticed there. These two checks make sure both are present.
    EXPECT_TRUE(terms_->LanguageIndex("English"));
    EXPECT_TRUE(terms_->LanguageIndex("Korean"));
    // Entries with negative ids are included here, so they need terms too.
    for (const auto& c : tables_->characters) ExpectTermInEveryLanguage(CharacterTerm(c.id));
    for (const auto& q : tables_->quests) ExpectTermInEveryLanguage(QuestTerm(q.id));
    for (const auto& a : tables_->animals) ExpectTermInEveryLanguage(AnimalTerm(a.id));
    for (const auto& e : tables_->effects) ExpectTermInEveryLanguage(EffectTerm(e.id));
    // Each language's name must exist in every language: two languages need four texts.
    for (const auto& language : terms_->languages) ExpectTermInEveryLanguage(LanguageTerm(language));
}

TEST_F(PackagedContent, PopupAndScreenTermsArePresent) {
    // These keys do not come from table ids, so the loops of the previous test would not notice if
    // one went missing.
    for (const char* key : {"Error_Connect_Network", "Error_Need_Client_Patch", "Error_Data_Not_Match",
                            "Nick_Error_Length", "Popup_Quit", "Hud_TapToStart", "Hud_NewRecord",
                            "Hud_Continue_AdsNote", "Hud_Result_Restart", "Lobby_Btn_Char", "Lobby_Select",
                            "Box_Buy", "Rank_Friends", "Opt_Language", "QuestPanel_Daily", "Theme_1", "Theme_4"}) {
        ExpectTermInEveryLanguage(key);
    }
}

TEST_F(PackagedContent, KoreanTextsAreKorean) {
    // Names shown to Korean players are written in Hangul, not left in English.
    const auto hasHangul = [](const std::string& s) {
        // Hangul syllables U+AC00..U+D7A3 are encoded with a lead byte 0xEA..0xED.
        return std::any_of(s.begin(), s.end(), [](char c) {
            // char may be signed, in which case a byte such as 0xEA is negative and would never
            // compare as at least 0xEA without this cast.
            const auto b = static_cast<unsigned char>(c);
            // One matching byte is enough, so a text mixing Hangul with Latin letters or digits
            // passes. UTF-8 continuation bytes end at 0xBF and cannot match by accident.
            return b >= 0xEA && b <= 0xED;
        });
    };
    for (const auto& q : tables_->quests) EXPECT_TRUE(hasHangul(*terms_->Text(QuestTerm(q.id), "Korean"))) << q.id;
    for (const auto& a : tables_->animals) EXPECT_TRUE(hasHangul(*terms_->Text(AnimalTerm(a.id), "Korean"))) << a.id;
    EXPECT_TRUE(hasHangul(*terms_->Text("Error_Connect_Network", "Korean")));
}
