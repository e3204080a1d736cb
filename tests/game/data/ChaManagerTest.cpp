// The character and effect catalogue: reading both sheets, short and odd sheets, lookups, themes,
// ownership marks, the random entries and the current ids.
#include <gtest/gtest.h>

#include <set>

#include "engine/platform/Random.h"
#include "engine/ui/Atlas.h"
#include "game/data/ChaManager.h"
#include "tests/game/data/DataFixture.h"

using game::ChaManager;
using gametest::DataFixture;
using gametest::Rows;

namespace {

// Every full row below lists its cells in this column order.
const std::vector<std::string> kChaHeaders = {"id", "name", "description", "image_name", "theme", "model_name"};
const std::vector<std::string> kEffectHeaders = {"id", "name", "model_name", "atlas_name"};

// Joins gtest's fixture with the data fixture, which supplies the engine, the resources and the
// log counters. SetUp() only registers the sheets; they are read when a test calls Load(), so a
// test can first replace one by adding a sheet under the same name.
class Catalogue : public ::testing::Test, public DataFixture {
protected:
    void SetUp() override {
        // The ids leave gaps on purpose for lookups: id 4 sits at index 2, so using an id as an
        // index would fail. Theme -1 marks a character that is not listed, and id -1 is the random
        // entry.
        AddSheet("ChaList", kChaHeaders,
                 {{"0", "Tumbo", "Herd boy", "portrait_tumbo", "1", "rider_tumbo"},
                  {"1", "Zuri", "Ranger", "portrait_zuri", "1", "rider_zuri"},
                  {"4", "Liana", "Vine swinger", "portrait_liana", "2", "rider_liana"},
                  {"8", "Finn", "Ice fisher", "portrait_finn", "3", "rider_finn"},
                  {"20", "Hidden", "Not listed", "portrait_hidden", "-1", "rider_hidden"},
                  {"-1", "Random", "Any", "portrait_random", "0", "rider_random"}});
        AddSheet("EffectList", kEffectHeaders,
                 {{"0", "Dust", "tail_dust", "none"},
                  {"1", "Rainbow", "tail_rainbow", "atlas_rainbow"},
                  {"2", "Stars", "tail_stars", "atlas_stars"},
                  {"-1", "Random", "tail_random", "none"}});
    }
    // Reads the sheets on the first call for a manager; sheets added later are not picked up, so
    // they must be in place before this.
    ChaManager& Load() {
        ChaManager& m = ChaManager::Instance();
        m.Mgr_Init();
        return m;
    }
};

}  // namespace

TEST_F(Catalogue, ReadsBothSheetsInRowOrder) {
    ChaManager& m = Load();
    EXPECT_TRUE(m.isLoadInfo);
    ASSERT_EQ(m.Characters.size(), 6u);
    const game::Cha_Info& liana = m.Characters[2];
    EXPECT_EQ(liana.Cha_ID, 4);
    EXPECT_EQ(liana.Cha_Name, "Liana");
    EXPECT_EQ(liana.Cha_Desc, "Vine swinger");
    EXPECT_EQ(liana.Cha_Theme, 2);
    EXPECT_EQ(liana.Cha_Modelname, "rider_liana");
    EXPECT_FALSE(liana.isGot);
    ASSERT_EQ(m.TailEffects.size(), 4u);
    EXPECT_EQ(m.TailEffects[1].Tail_ID, 1);
    EXPECT_EQ(m.TailEffects[1].Tail_Name, "Rainbow");
    EXPECT_EQ(m.TailEffects[1].Tail_Modelname, "tail_rainbow");
    EXPECT_EQ(m.TailEffects[1].Atlas_name, "atlas_rainbow");
    EXPECT_EQ(m.TailEffects[3].Tail_ID, ChaManager::kRandomId);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Catalogue, CurrentIdsStartAtZeroZeroAndThemeOne) {
    ChaManager& m = Load();
    EXPECT_EQ(m.Current_Cha_ID, 0);
    EXPECT_EQ(m.Current_Tail_ID, 0);
    EXPECT_EQ(m.Current_Theme_ID, 1);
    ASSERT_NE(m.Current_Cha(), nullptr);
    EXPECT_EQ(m.Current_Cha()->Cha_Name, "Tumbo");
    m.Current_Cha_ID = 8;
    m.Current_Tail_ID = 2;
    EXPECT_EQ(m.Current_Cha()->Cha_Name, "Finn");
    EXPECT_EQ(m.Current_Tail()->Tail_Name, "Stars");
}

TEST_F(Catalogue, ASecondInitChangesNothing) {
    ChaManager& m = Load();
    m.Characters[0].isGot = true;
    AddSheet("ChaList", kChaHeaders, {{"9", "Other", "", "", "1", ""}});
    // A second read would leave one character with id 9. The six entries and the ownership mark
    // must survive instead.
    m.Mgr_Init();
    ASSERT_EQ(m.Characters.size(), 6u);
    EXPECT_TRUE(m.Characters[0].isGot);
}

TEST_F(Catalogue, ExtraColumnsAreIgnoredAndMissingOnesStayEmpty) {
    AddSheet("ChaList", {"id", "name", "description", "image_name", "theme", "model_name", "rarity"},
             {{"3", "Mika", "Lookout", "portrait_mika", "1", "rider_mika", "rare"}});
    AddSheet("EffectList", {"id", "name", "model_name"}, {{"5", "Embers", "tail_embers"}});
    ChaManager& m = Load();
    ASSERT_EQ(m.Characters.size(), 1u);
    EXPECT_EQ(m.Characters[0].Cha_Modelname, "rider_mika");
    ASSERT_EQ(m.TailEffects.size(), 1u);
    // The effect sheet has no atlas_name column, so the field keeps its empty default.
    EXPECT_EQ(m.TailEffects[0].Atlas_name, "");

    ::engine::Engine e;
    // Once this second engine exists, Instance() hands out a manager of its own that has loaded
    // nothing yet, so Mgr_Init() below really reads the five-column sheet. With the earlier
    // manager, the model name would still be "rider_mika".
    auto& r = e.AddService(std::make_unique<::engine::Resources>(e.log()));
    common::Sheet five;
    five.headers = {"id", "name", "description", "image_name", "theme"};
    five.rows = {{"3", "Mika", "Lookout", "portrait_mika", "1"}};
    r.AddMemory("Data/ChaList", common::EncodeSheet(five));
    ChaManager& fresh = ChaManager::Instance();
    fresh.Mgr_Init();
    ASSERT_EQ(fresh.Characters.size(), 1u);
    EXPECT_EQ(fresh.Characters[0].Cha_Theme, 1);
    EXPECT_EQ(fresh.Characters[0].Cha_Modelname, "");
}

// Each flat list starts with the number of rows, header included, and the number of columns. The
// character list promises four rows of six cells but ends after two cells of the last one.
TEST_F(Catalogue, ACutOrBadSheetKeepsWhatWasReadAndLogsOneLine) {
    // Cut inside the third character: the third entry keeps the cells it got.
    AddStrings("ChaList", {"4", "6", "id", "name", "description", "image_name", "theme", "model_name",  //
                           "0", "Tumbo", "d", "p", "1", "m",                                             //
                           "1", "Zuri", "d", "p", "1", "m",                                              //
                           "4", "Liana"});
    // A theme that is not a number stops the effect sheet there.
    AddStrings("EffectList", {"3", "4", "id", "name", "model_name", "atlas_name",  //
                              "0", "Dust", "tail_dust", "none",                   //
                              "x", "Rainbow", "tail_rainbow", "atlas_rainbow"});
    ChaManager& m = Load();
    ASSERT_EQ(m.Characters.size(), 3u);
    // Cells are stored as they are read, so the cut entry has its id and name, and the fields
    // after them stay empty.
    EXPECT_EQ(m.Characters[2].Cha_ID, 4);
    EXPECT_EQ(m.Characters[2].Cha_Name, "Liana");
    EXPECT_EQ(m.Characters[2].Cha_Modelname, "");
    // The entry is added before its cells are parsed: "x" fails as an id, and an entry with an
    // empty name is left behind.
    ASSERT_EQ(m.TailEffects.size(), 2u);
    EXPECT_EQ(m.TailEffects[1].Tail_Name, "");
    EXPECT_TRUE(m.isLoadInfo);
    // The whole log is compared, so each bad sheet may leave exactly one line, with the sheet's
    // name at its end.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "SheetTruncated caught and ignored. Using default values. ChaList",
                           "CellFormatError caught and ignored. Using default values. EffectList"}));
}

TEST_F(Catalogue, MissingSheetsLeaveEmptyListsAndALine) {
    // Removes the sheets that SetUp() registered.
    resources->ClearMemory();
    ChaManager& m = Load();
    EXPECT_TRUE(m.Characters.empty());
    EXPECT_TRUE(m.TailEffects.empty());
    // The flag says that loading has been run, not that it found anything.
    EXPECT_TRUE(m.isLoadInfo);
    // One line for each of the two sheets.
    EXPECT_EQ(Count("SheetMissing caught and ignored. Using default values. "), 2);
}

TEST_F(Catalogue, PortraitsAreKeptOnlyWhenTheSpriteExists) {
    // A portrait can be found in two ways: as an image resource of its own or as a name in the
    // registered atlas. Tumbo has the first and Liana the second; Zuri has neither, so the image
    // name is cleared.
    resources->AddMemory("Lobby_NPC/Sprite/portrait_tumbo", std::string_view("png"));
    auto& atlases = engine.AddService(std::make_unique<::engine::ui::AtlasRegistry>());
    atlases.Register("Lobby_NPC/Sprite", {"portrait_liana"});
    ChaManager& m = Load();
    EXPECT_EQ(m.Find_Cha(0)->Cha_Img, "portrait_tumbo");
    EXPECT_EQ(m.Find_Cha(4)->Cha_Img, "portrait_liana");
    EXPECT_EQ(m.Find_Cha(1)->Cha_Img, "");
}

TEST_F(Catalogue, LookupsThemesAndOwnership) {
    ChaManager& m = Load();
    EXPECT_EQ(m.Find_Cha(99), nullptr);
    EXPECT_EQ(m.Find_Tail(7), nullptr);
    EXPECT_EQ(m.Get_Cha_Theme(8), 3);
    // The random entry is a row like the others and returns the theme from its sheet row, without
    // an error.
    EXPECT_EQ(m.Get_Cha_Theme(-1), 0);
    EXPECT_EQ(Errors(), 0);
    // An unknown id gives -1 and logs an error. The unlisted character's row also holds theme -1,
    // so the value alone does not prove that an id is missing.
    EXPECT_EQ(m.Get_Cha_Theme(99), -1);
    EXPECT_EQ(Errors(), 1);

    EXPECT_TRUE(m.Set_Cha_Got(1));
    EXPECT_TRUE(m.Set_Tail_Got(2));
    EXPECT_FALSE(m.Set_Cha_Got(42));
    EXPECT_FALSE(m.Set_Tail_Got(42));
    // Checking each entry also shows that the failed calls with id 42 marked nothing.
    for (const auto& c : m.Characters) EXPECT_EQ(static_cast<bool>(c.isGot), c.Cha_ID == 1) << c.Cha_ID;
    for (const auto& t : m.TailEffects) EXPECT_EQ(static_cast<bool>(t.isGot), t.Tail_ID == 2) << t.Tail_ID;
}

TEST_F(Catalogue, TheRandomCharacterPicksOnlyOwnedListedCharacters) {
    ChaManager& m = Load();
    ::engine::Random random(7);
    // -1 here means there is nothing to pick; it is the same number as the random entry's id.
    EXPECT_EQ(m.Random_Cha_ID(random), -1);  // nothing owned
    m.Set_Cha_Got(20);                        // owned but never listed
    m.Set_Cha_Got(-1);                        // the random entry itself
    // Two characters are owned now, but neither may be drawn, so the result is still -1.
    EXPECT_EQ(m.Random_Cha_ID(random), -1);
    m.Set_Cha_Got(1);
    m.Set_Cha_Got(8);
    std::set<int> seen;
    // With two candidates, 200 draws are plenty to see both, and the fixed seed makes the outcome
    // repeatable.
    for (int i = 0; i < 200; ++i) seen.insert(m.Random_Cha_ID(random));
    EXPECT_EQ(seen, (std::set<int>{1, 8}));
}

TEST_F(Catalogue, TheRandomEffectDrawsFromZeroToCountMinusTwo) {
    ChaManager& m = Load();
    ::engine::Random random(3);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(m.Random_Tail_ID(random));
    // Four effects give the range 0 to 2, which leaves out the last row, the random entry itself.
    // The range comes from the number of rows, so it matches real ids only while these run from 0
    // without gaps.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    // With one effect, count minus two is -1 and the range would be empty; the draw has to give 0.
    m.TailEffects.resize(1);
    EXPECT_EQ(m.Random_Tail_ID(random), 0);
}

TEST_F(Catalogue, TheManagerIsOneObjectThatSurvivesSceneChangesAndGreetsOnStart) {
    engine.RegisterScene("scA", [](::engine::Scene& s) { s.CreateObject("A"); });
    engine.RegisterScene("scB", [](::engine::Scene& s) { s.CreateObject("B"); });
    engine.LoadScene("scA");
    engine.RunFrames(1);
    // The manager's object is created on demand by this call, inside the scene that is running.
    ChaManager& m = ChaManager::Instance();
    EXPECT_EQ(m.object().name(), "ChaManager");
    // The greeting is logged when the new object starts, which takes a frame.
    engine.RunFrames(1);
    EXPECT_EQ(Count("Character Manager Initiate."), 1);
    engine.LoadScene("scB");
    engine.RunFrames(2);
    // The same address and a single greeting show that the manager was neither rebuilt nor started
    // again by the scene change.
    EXPECT_EQ(&ChaManager::Instance(), &m);
    EXPECT_NE(engine.Find("ChaManager"), nullptr);
    EXPECT_EQ(Count("Character Manager Initiate."), 1);
}
