// The play scene's world objects, the templates, building from the packaged content, and the dump.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "common/Sheet.h"
#include "common/Tables.h"
#include "engine/physics/Collider.h"
#include "game/world/AnimationController.h"
#include "game/world/GroupController.h"
#include "game/world/NPCTemplates.h"
#include "game/world/NPC_Detect.h"
#include "game/world/ShapeLook.h"
#include "game/world/Stuck_Check.h"
#include "game/world/Wall_Detect.h"
#include "game/world/WorldDump.h"
#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
namespace {

class SceneTest : public WorldTest {};

TEST_F(SceneTest, BuildsTheObjectsThePartsFindByName) {
    std::map<ElementKind, int> elements;
    std::vector<int> slides;
    // Both callbacks must be set before Load, because the scene builder copies buildOptions while
    // the scene is loading. They write to locals of this test by reference, so they may not be
    // called after it ends.
    buildOptions.onElement = [&](engine::Object&, const ElementDef& e) { elements[e.kind] += 1; };
    buildOptions.onSlide = [&](engine::Object& slide, int theme) {
        EXPECT_EQ(slide.name(), "Map_Slide_" + std::to_string(theme));
        slides.push_back(theme);
    };
    Load();
    engine::Object* land = engine.Find("Land");
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetComponent<mapCycle>(), world.map);
    for (int t = 1; t <= 4; ++t) {
        engine::Transform* terrain = land->transform().Find("Map_" + std::to_string(t) + "T");
        ASSERT_NE(terrain, nullptr);
        // Twice the six pieces a theme defines. Each of the twelve objects needs its own Start
        // child, not just one of every pair.
        ASSERT_EQ(terrain->childCount(), 12);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NE(terrain->GetChild(k)->Find("Start"), nullptr) << "theme " << t << " piece " << k;
        }
        engine::Transform* obs = land->transform().Find("Map_" + std::to_string(t) + "TObs");
        ASSERT_NE(obs, nullptr);
        // One child for each of the 22 patterns in the theme, in contrast to the pieces above.
        EXPECT_EQ(obs->childCount(), 22);
        EXPECT_NE(land->transform().Find("Map_StartLine_" + std::to_string(t)), nullptr);
        EXPECT_NE(land->transform().Find("Map_Slide_" + std::to_string(t)), nullptr);
    }
    EXPECT_EQ(map().Map_StartLine.size(), 4u);
    EXPECT_EQ(map().Map_Slide.size(), 4u);
    ASSERT_TRUE(map().Theme4_lava_Collider);
    EXPECT_EQ(map().Theme4_lava_Collider->name(), "Theme4_lava_Collider");
    EXPECT_THAT(slides, ::testing::ElementsAre(1, 2, 3, 4));
    for (ElementKind k : {ElementKind::Spring, ElementKind::Coin, ElementKind::Bush, ElementKind::Wind, ElementKind::Wall,
                          ElementKind::Hole}) {
        // Indexing the map creates a zero for a kind that was never reported, so a missing kind
        // fails here under its own name.
        EXPECT_GT(elements[k], 0) << ElementKindName(k);
    }

    engine::Object* point = engine.Find("SpawnPoint");
    ASSERT_NE(point, nullptr);
    ASSERT_GE(point->transform().childCount(), 8);
    for (int i = 0; i < point->transform().childCount(); ++i) {
        engine::Object& cp = point->transform().GetChild(i)->object();
        EXPECT_NE(cp.GetComponent<engine::BoxCollider>(), nullptr);
        EXPECT_NE(cp.GetComponent<Stuck_Check>(), nullptr);
    }
    engine::Object* spawn = engine.Find("SpawnManager");
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(spawn->GetComponent<SpawnManager>(), world.spawner);
    ASSERT_NE(spawner().NPCGroupObj, nullptr);
    // The spawner must know exactly as many check points as SpawnPoint has children; a point added
    // to the scene but not to this list would break the match.
    EXPECT_EQ(spawner().Check_Points.size(), static_cast<std::size_t>(point->transform().childCount()));
    // The unparsed stage texts are handed on unchanged, since this is what a theme change puts
    // into Stage_Info for the spawner to read.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(world.Theme_NPC[static_cast<std::size_t>(t)], SourceContent().stageTexts[static_cast<std::size_t>(t)]);
}

TEST_F(SceneTest, EveryAnimalHasATemplateWithTheMoversLayout) {
    Load();
    const NPCTemplates* templates = NPCTemplates::Find(engine);
    ASSERT_NE(templates, nullptr);
    const auto table = common::ReadTsvFile((std::filesystem::path(HERDHOP_SOURCE_DIR) / "content/sheets/NPCList.tsv").string());
    for (const common::AnimalDef& a : common::LoadNPCList(common::SheetFromTsv(table, "NPCList"))) {
        // Animals and groups are both looked up as NPC_ plus their number, so a group may not
        // reuse an animal's number: one template cannot both have a mover, as here, and lack one,
        // as the groups below must.
        const engine::Object* t = templates->Load("NPC_" + std::to_string(a.id));
        ASSERT_NE(t, nullptr) << a.id;
        // Dereferenced without a check, which relies on the content rule that an animal in NPCList
        // has a look in Animals.xml.
        const AnimalLook& look = *SourceContent().FindAnimal(a.id);
        EXPECT_EQ(t->tag(), "NPC");
        EXPECT_NE(t->GetComponent<NPCMove>(), nullptr);
        ASSERT_NE(t->GetComponent<engine::BoxCollider>(), nullptr);
        EXPECT_EQ(t->GetComponent<engine::BoxCollider>()->size(), glm::vec3(look.w, look.h, look.l));
        // The body is reached by index, so it has to stay the first child; the ride position and
        // the two sensors are found by name and may move.
        const engine::Object& body = t->transform().GetChild(0)->object();
        EXPECT_NE(body.GetComponent<AnimationController>(), nullptr);
        ASSERT_NE(body.GetComponent<ShapeLook>(), nullptr);
        EXPECT_EQ(body.GetComponent<ShapeLook>()->shape, look.shape);
        EXPECT_FLOAT_EQ(t->transform().Find("RidePos")->localPosition().y, look.ride);
        const engine::Object& sensor = t->transform().Find("NPC_Detect")->object();
        EXPECT_EQ(sensor.tag(), "NPC_Detect");
        EXPECT_NE(sensor.GetComponent<NPC_Detect>(), nullptr);
        EXPECT_NE(sensor.GetComponent<engine::BoxCollider>(), nullptr);
        const engine::Object& walls = t->transform().Find("Wall_Detect")->object();
        EXPECT_NE(walls.GetComponent<Wall_Detect>(), nullptr);
        // The wall sensor reaches ahead of the nose.
        const auto* wallBox = walls.GetComponent<engine::BoxCollider>();
        // Centre minus half the depth is the rear face of the sensor box. For an animal 2 long the
        // nose is at z 1, so that face must lie beyond 0.9999; the small margin absorbs rounding
        // when the box starts right at the nose.
        EXPECT_GT(wallBox->center().z - wallBox->size().z * 0.5f, look.l * 0.5f - 1e-4f);
        for (const char* fx : {NPCMove::kJumpEffectName, NPCMove::kCoinName, NPCMove::kDangerMarkName}) {
            ASSERT_NE(t->transform().Find(fx), nullptr) << fx;
            EXPECT_FALSE(t->transform().Find(fx)->object().activeSelf()) << fx;
        }
    }
    for (const GroupTemplateDef& g : SourceContent().groups) {
        const engine::Object* t = templates->Load("NPC_" + std::to_string(g.number));
        ASSERT_NE(t, nullptr) << g.number;
        EXPECT_NE(t->GetComponent<GroupController>(), nullptr);
        EXPECT_EQ(t->GetComponent<NPCMove>(), nullptr) << "a group has no mover of its own";
        // Stops the test on a mismatch, because the loop below fetches children by member index
        // and needs them to exist, in the order the content lists them.
        ASSERT_EQ(t->transform().childCount(), static_cast<int>(g.members.size()));
        for (std::size_t i = 0; i < g.members.size(); ++i) {
            const engine::Transform* m = t->transform().GetChild(static_cast<int>(i));
            EXPECT_EQ(m->localPosition(), glm::vec3(g.members[i].x, 0.0f, g.members[i].z));
            EXPECT_NE(m->object().GetComponent<NPCMove>(), nullptr);
        }
    }
}

// Loads the scene directly, as the fixture's Load is meant to be called once. The template count
// must not grow, so the second build reuses what the first one made. The builder overwrites world,
// so the last check also shows that the name Land now leads to the new scene's map and not to the
// old one.
TEST_F(SceneTest, ASecondPlaySceneUsesTheSameTemplates) {
    Load();
    const std::size_t count = NPCTemplates::Find(engine)->size();
    engine.LoadScene("scPlay");
    Steps(1);
    EXPECT_EQ(NPCTemplates::Find(engine)->size(), count);
    ASSERT_NE(engine.Find("Land"), nullptr);
    EXPECT_EQ(engine.Find("Land")->GetComponent<mapCycle>(), world.map);
}

// Sets no content in the options, so BuildWorld has to read the files from the engine's resources.
// There is no rider here either, so the test makes the theme change itself in the rider's order:
// the strip first, then the stage text, then the animals.
TEST(WorldPackage, BuildsFromThePackagedContent) {
    engine::Engine engine;
    engine.AddService(std::make_unique<engine::Random>(1u));
    auto& resources = engine.AddService(std::make_unique<engine::Resources>(engine.log()));
    engine::InstallPhysics(engine);
    for (const auto& name : WorldContentFileNames()) {
        resources.AddMemory(std::string(kWorldDir) + "/" + name, ReadContentFile(ContentDir() / name).value());
    }
    WorldObjects world;
    engine.RegisterScene("scPlay", [&](engine::Scene& scene) { world = BuildWorld(scene); });
    engine.LoadScene("scPlay");
    engine.Frame(0.02);
    ASSERT_NE(world.map, nullptr);
    for (const auto& line : engine.log().Lines()) EXPECT_EQ(line.find("World content"), std::string::npos) << line;
    world.map->Map_Change(2);
    EXPECT_EQ(world.map->currSettingMap.size(), 3u);
    world.spawner->Stage_Info = world.Theme_NPC[1];
    world.spawner->NPC_InitSetting();
    // The same 17 that the dump test finds for theme 1 with seed 7, although theme and seed differ
    // here.
    EXPECT_EQ(world.spawner->Alived_NPC, 17);
}

// With no files in the resources, the map and the spawner must still exist and accept a theme
// change, leaving no pieces and no animals. The frames at the end show that the empty world also
// keeps running.
TEST(WorldPackage, MissingContentIsLoggedAndLeavesAnEmptyWorld) {
    engine::Engine engine;
    engine.AddService(std::make_unique<engine::Random>(1u));
    engine.AddService(std::make_unique<engine::Resources>(engine.log()));
    engine::InstallPhysics(engine);
    WorldObjects world;
    engine.RegisterScene("scPlay", [&](engine::Scene& scene) { world = BuildWorld(scene); });
    engine.LoadScene("scPlay");
    engine.Frame(0.02);
    EXPECT_TRUE(engine.log().Contains("World content: World/Theme_1.xml: error: the file is missing"));
    world.map->Map_Change(1);
    EXPECT_TRUE(world.map->currSettingMap.empty());
    world.spawner->Stage_Info = world.Theme_NPC[0];
    world.spawner->NPC_InitSetting();
    EXPECT_EQ(world.spawner->Alived_NPC, 0);
    engine.RunFrames(10, 0.02);
}

TEST_F(SceneTest, DumpShowsTheStripAndThePool) {
    // Taken before any scene is loaded, so the dump must cope with an engine that has no map and
    // no spawner.
    const nlohmann::json empty = WorldDump(engine);
    EXPECT_EQ(empty["theme"], 0);
    EXPECT_TRUE(empty["pieces"].empty());
    LoadTheme(1);
    const nlohmann::json j = WorldDump(engine);
    EXPECT_EQ(j["theme"], 1);
    ASSERT_EQ(j["pieces"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = j["pieces"][i];
        EXPECT_EQ(p["index"], map().currSettingMapNum[i]);
        // Pieces follow each other every 72 units from 144 on, so the three stand at z 144, 216
        // and 288. No frame runs between the theme change and the dump, so these are the starting
        // places.
        EXPECT_EQ(p["z"], 144.0 + 72.0 * static_cast<double>(i));
        EXPECT_EQ(p["pattern"], map().currSettingObsNum[i]);
        EXPECT_EQ(p["copy"], false);
    }
    EXPECT_EQ(j["checkPatternQueue"], map().checkPatternQueue.size());
    EXPECT_EQ(j["alived"], 17);
    int out = 0;
    std::map<int, int> members;
    for (const auto& g : SourceContent().stages[0].groups) {
        for (const auto& m : g.members) members[m.Number] += 1;
    }
    for (const auto& k : SourceContent().stages[0].kinds) {
        // The kind must have an entry even when none of its animals is out, because indexing a
        // const json object with an absent key is undefined.
        const auto& a = j["animals"][std::to_string(k.Number)];
        // Each kind has 20 animals of its own, plus one for each place it fills in the stage's
        // groups. A kind that appears in two group places must therefore total 22, split in some
        // way between out and pooled.
        EXPECT_EQ(a["out"].get<int>() + a["pooled"].get<int>(), 20 + members[k.Number]) << k.Number;
        out += a["out"].get<int>();
    }
    EXPECT_EQ(out, 17);
    // Serializing is a check of its own: the library throws when a string in the dump is not valid
    // UTF-8.
    EXPECT_NO_THROW((void)j.dump());
}

}  // namespace
}  // namespace game::world_test
