// The table store and the catalogue over the content that the build packaged (skipped when the
// package has not been built in this build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "game/data/ChaManager.h"
#include "game/data/DataManager.h"
#include "tests/game/data/DataFixture.h"

using game::ChaManager;
using game::DataManager;
using game::ETABLE;

namespace {

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";

class Packaged : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once, and googletest then does not run the test body, so
        // nothing reads a package that is not there.
        if (!std::filesystem::exists(kPackage / "XML" / "Tables")) GTEST_SKIP() << "no packaged content at " << kPackage;
        engine.AddService(std::make_unique<engine::Resources>(engine.log(), kPackage));
    }
    // Counts the log entries of level Error since this engine was made. Other levels do not count,
    // and the count is never reset, so a later check in the same test covers everything before it
    // too.
    long Errors() {
        return std::count(engine.log().Levels().begin(), engine.log().Levels().end(), engine::LogLevel::Error);
    }
    engine::Engine engine;
};

}  // namespace

TEST_F(Packaged, TheStoreLoadsTheFourTablesWithoutErrors) {
    DataManager::LoadTablesInfo();
    const DataManager& d = DataManager::Get();
    ASSERT_GE(d.m_DataSheet.size(), 4u);
    EXPECT_EQ(DataManager::GetSheetName(static_cast<int>(ETABLE::ChaList)), "ChaList");
    EXPECT_EQ(DataManager::GetSheetName(static_cast<int>(ETABLE::NPCList)), "NPCList");
    // On failure the message shows the first log line of whatever level, which need not be the
    // error itself. The empty check keeps front() off an empty list.
    EXPECT_EQ(Errors(), 0) << (engine.log().Lines().empty() ? "" : engine.log().Lines().front());
    EXPECT_TRUE(DataManager::IsThereHeader(ETABLE::ChaList, "image_name"));
    EXPECT_TRUE(DataManager::IsThereHeader(ETABLE::NPCList, "name"));
    // Every character has a portrait name the ranking rows can show, every animal a display name.
    for (const auto& id : DataManager::GetKeys(ETABLE::ChaList)) {
        const auto image = DataManager::GetValue(ETABLE::ChaList, id, "image_name");
        // The assertion ends the test on a missing value, so the dereference below never meets an
        // empty optional.
        ASSERT_TRUE(image) << id;
        EXPECT_FALSE(image->empty()) << id;
    }
    for (const auto& id : DataManager::GetKeys(ETABLE::NPCList)) {
        // value_or turns a missing cell into empty text, so a missing name and a blank one fail
        // the same way.
        EXPECT_FALSE(DataManager::GetValue(ETABLE::NPCList, id, "name").value_or("").empty()) << id;
    }
    // Counted again because the first count came before the lookups above, which may log errors of
    // their own.
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Packaged, TheCatalogueHasEveryThemeAndTheRandomEntriesLast) {
    ChaManager& m = ChaManager::Instance();
    m.Mgr_Init();
    EXPECT_EQ(Errors(), 0);
    ASSERT_GE(m.Characters.size(), 17u);
    EXPECT_EQ(m.Characters.back().Cha_ID, ChaManager::kRandomId);
    ASSERT_GE(m.TailEffects.size(), 9u);
    EXPECT_EQ(m.TailEffects.back().Tail_ID, ChaManager::kRandomId);
    std::set<int> themes;
    for (const auto& c : m.Characters) {
        // The random entry's theme stays out of the set, which is compared for equality below: a
        // missing theme and an unexpected extra one both fail.
        if (c.Cha_ID != ChaManager::kRandomId) themes.insert(c.Cha_Theme);
        EXPECT_FALSE(c.Cha_Modelname.empty()) << c.Cha_ID;
    }
    EXPECT_EQ(themes, (std::set<int>{1, 2, 3, 4}));
    // The random effect draws ids that exist.
    for (int id = 0; id + 1 < static_cast<int>(m.TailEffects.size()); ++id) EXPECT_NE(m.Find_Tail(id), nullptr) << id;
}
