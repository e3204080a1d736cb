/*
 * Turns the world's content into live scene objects. BuildWorld sets the layer rules, takes the
 * content from its options or through LoadWorldContent, builds the animal templates, and then
 * fills the strip, the spawn point and the spawner. Builder makes the objects for single elements
 * and whole pieces and reports what it made to an optional callback. Parsed content is shared
 * across the process through a small cache guarded by a mutex. The strip's root stays inactive
 * until the last step, so anything the cycler needs on waking has to be set before that.
 */
#include "game/world/WorldScene.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Application.h"
#include "engine/platform/Resources.h"
#include "game/world/AnimationController.h"
#include "game/world/NPCTemplates.h"
#include "game/world/ShapeLook.h"
#include "game/world/SpawnManager.h"
#include "game/world/Stuck_Check.h"
#include "game/world/WorldContent.h"
#include "game/world/mapCycle.h"

namespace game {

namespace {

glm::vec3 V(const Vec3f& v) { return {v.x, v.y, v.z}; }

// Scales byte channels to the 0..1 range: 255 becomes 1.0 and 51 becomes 0.2.
glm::vec4 C(const Rgba& c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f};
}

// A name given in the content wins. Walls, holes and zones without one are called after their tag,
// or after their kind when they have no tag either.
std::string DefaultName(const ElementDef& e) {
    if (!e.name.empty()) return e.name;
    switch (e.kind) {
        case ElementKind::Spring: return "GoldSpring";
        case ElementKind::Coin: return "Coin";
        case ElementKind::Bush: return "SpawnBush";
        case ElementKind::Wind: return "WindEffect";
        case ElementKind::Prop: return "Prop";
        default: return e.tag.empty() ? std::string(ElementKindName(e.kind)) : e.tag;
    }
}

// The layer of an element's volume (see kLayerRiderOnly).
int LayerOf(const ElementDef& e) {
    // Coins, bushes and wind are rider-only whatever their tag; other kinds depend on the tag.
    // ConfigureWorldLayers switches this layer off against animals, their sensors and the check
    // points, so a "Wall_Player" wall meets the rider while animals pass through it.
    if (e.kind == ElementKind::Coin || e.kind == ElementKind::Bush || e.kind == ElementKind::Wind) return kLayerRiderOnly;
    if (e.tag == "Wall_Player" || e.tag == "Terrain" || e.tag == "Wall") return kLayerRiderOnly;
    return 0;
}

// Creates the objects for content elements under a given parent. It keeps no state between calls
// besides the options, so elements can be built in any order.
class Builder {
public:
    explicit Builder(const WorldBuildOptions& options) : options_(options) {}

    void Element(engine::Object& parent, const ElementDef& e) {
        switch (e.kind) {
            case ElementKind::Coin: {
                // At least one coin is made even for a count of zero or less. Coin i lies i steps
                // from the first: a count of 3 from z 10 with a z step of 2 gives 10, 12 and 14.
                // Each coin is reported on its own.
                for (int i = 0; i < std::max(1, e.count); ++i) {
                    engine::Object* coin = parent.CreateChild(DefaultName(e));
                    coin->SetTag(e.tag);
                    coin->SetLayer(LayerOf(e));
                    const float k = static_cast<float>(i);
                    coin->transform().SetLocalPosition(V(e.pos) + glm::vec3(e.step.x * k, e.step.y * k, e.step.z * k));
                    coin->AddComponent<engine::SphereCollider>(e.size.x * 0.5f);
                    coin->AddComponent<ShapeLook>("coin", V(e.size), C(e.color));
                    Notify(*coin, e);
                }
                return;
            }
            case ElementKind::Spring: {
                engine::Object* spring = parent.CreateChild(DefaultName(e));
                spring->SetTag(e.tag);
                // A spring stands on the ground whatever y its element gives. The collider and the
                // body are raised by half the height instead, so a spring 2 high spans 0 to 2
                // above its root.
                spring->transform().SetLocalPosition(glm::vec3(e.pos.x, 0.0f, e.pos.z));
                spring->AddComponent<engine::BoxCollider>(V(e.size), glm::vec3(0.0f, e.size.y * 0.5f, 0.0f));
                engine::Object* body = spring->CreateChild("Spring_Body");
                body->transform().SetLocalPosition(glm::vec3(0.0f, e.size.y * 0.5f, 0.0f));
                body->AddComponent<AnimationController>();
                body->AddComponent<ShapeLook>("spring", V(e.size), C(e.color));
                Notify(*spring, e);
                return;
            }
            case ElementKind::Bush: {
                engine::Object* strip = parent.CreateChild(DefaultName(e));
                strip->transform().SetLocalPosition(glm::vec3(e.pos.x, 0.0f, e.pos.z));
                int row = 0;
                // Each row becomes a floor object holding all its bush variants, numbered from 1.
                // All variants are left active here; showing one per row is not decided at build
                // time.
                for (const auto& r : e.rows) {
                    engine::Object* floor = strip->CreateChild("bushFloor_" + std::to_string(++row));
                    floor->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, r.z));
                    int k = 0;
                    for (float x : r.xs) {
                        engine::Object* bush = floor->CreateChild("Bush_" + std::to_string(++k));
                        bush->transform().SetLocalPosition(glm::vec3(x, 0.0f, 0.0f));
                        bush->SetLayer(LayerOf(e));
                        bush->AddComponent<engine::BoxCollider>(V(e.size), glm::vec3(0.0f, e.size.y * 0.5f, 0.0f));
                        engine::Object* leaves = bush->CreateChild("Leaves");
                        leaves->transform().SetLocalPosition(glm::vec3(0.0f, e.size.y * 0.5f, 0.0f));
                        leaves->AddComponent<ShapeLook>("bush", V(e.size), C(e.color));
                        engine::Object* lion = bush->CreateChild("Lion");
                        lion->transform().SetLocalPosition(glm::vec3(0.0f, 0.7f, 0.0f));
                        lion->AddComponent<AnimationController>();
                        lion->AddComponent<ShapeLook>("lion", glm::vec3(1.2f, 1.4f, 2.2f),
                                                      glm::vec4(0.85f, 0.6f, 0.2f, 1.0f));
                        // The lion is built with its bush but starts hidden, so it can be revealed
                        // later without creating objects during play.
                        lion->SetActive(false);
                    }
                }
                // The strip is reported once, after all rows exist, so the callback can walk the
                // finished bushes.
                Notify(*strip, e);
                return;
            }
            default: {
                engine::Object* o = parent.CreateChild(DefaultName(e));
                if (!e.tag.empty()) o->SetTag(e.tag);
                o->SetLayer(LayerOf(e));
                o->transform().SetLocalPosition(V(e.pos));
                // Props are only looks and get no collider; walls, holes and zones get a box of
                // their full size centred on the object.
                if (e.kind != ElementKind::Prop) o->AddComponent<engine::BoxCollider>(V(e.size));
                o->AddComponent<ShapeLook>(e.shape, V(e.size), C(e.color));
                Notify(*o, e);
                return;
            }
        }
    }

    void Elements(engine::Object& parent, const std::vector<ElementDef>& list) {
        for (const auto& e : list) Element(parent, e);
    }

    // Builds one piece, named for example "Map_2T_3" or, for its second copy, "Map_2T_3_2". A
    // number the theme does not define still gives an object with a "Start" at z 0 and a ground,
    // so the pieces after it keep their place among the root's children.
    engine::Object* Piece(engine::Object& root, const ThemeDef& theme, int themeId, int number, bool copy) {
        const PieceDef* def = theme.FindPiece(number);
        engine::Object* piece = root.CreateChild("Map_" + std::to_string(themeId) + "T_" + std::to_string(number) +
                                                 (copy ? "_2" : ""));
        engine::Object* start = piece->CreateChild("Start");
        start->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, def != nullptr ? def->startZ : 0.0f));
        engine::Object* ground = piece->CreateChild("Ground");
        // The slab is 0.2 thick and centred at -0.1, so its top lies at y 0. Centred at z 36, it
        // covers the piece from 0 to 72, and it is 42 wide, 3 beyond the rider's limit on each
        // side.
        ground->transform().SetLocalPosition(glm::vec3(0.0f, -0.1f, kPieceLength * 0.5f));
        ground->AddComponent<ShapeLook>("box", glm::vec3(2.0f * kStripHalfWidth + 6.0f, 0.2f, kPieceLength),
                                        C(theme.ground));
        if (def != nullptr) Elements(*piece, def->elements);
        return piece;
    }

    void Notify(engine::Object& o, const ElementDef& e) {
        if (options_.onElement) options_.onElement(o, e);
    }

private:
    // Held by reference, so the options have to outlive the builder.
    const WorldBuildOptions& options_;
};

}  // namespace

namespace {

// World content parsed from a set of file texts, shared read-only by every engine of the process
// that reads the same texts (a verifier pool starts a game per replay; each game reads it twice).
struct ParsedWorld {
    // The cache key. A missing file is kept as nullopt, which differs from a file that is there
    // but empty.
    std::vector<std::optional<std::string>> texts;  // as WorldContentFileNames() lists them
    std::shared_ptr<const WorldContentSet> content;
    std::vector<ContentIssue> issues;
};

// Looks for a set with exactly equal texts and moves it to the front; otherwise parses, adds the
// new set at the front and drops the last one beyond four. A dropped set lives on for as long as
// somebody holds its pointer.
std::shared_ptr<const ParsedWorld> ParsedWorldOf(std::vector<std::optional<std::string>> texts,
                                                 const std::vector<std::string>& names) {
    // A few sets are kept (tests build worlds from their own files), the latest first.
    constexpr std::size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const ParsedWorld>> kept;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i]->texts != texts) continue;
            std::shared_ptr<const ParsedWorld> found = kept[i];
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            kept.insert(kept.begin(), found);
            return found;
        }
    }
    // Parsing runs outside the lock so that it does not hold up other engines. Two threads that
    // miss on the same texts at once each parse them and get equal sets.
    auto parsed = std::make_shared<ParsedWorld>();
    parsed->content = std::make_shared<const WorldContentSet>(ParseWorldContent(
        [&](const std::string& name) -> std::optional<std::string> {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name) return texts[i];
            }
            return std::nullopt;
        },
        parsed->issues));
    // The texts may be moved only now, because the reader above hands them out while parsing.
    parsed->texts = std::move(texts);
    std::lock_guard lock(mutex);
    kept.insert(kept.begin(), parsed);
    if (kept.size() > kKept) kept.pop_back();
    return parsed;
}

}  // namespace

// Always returns a set, even without a resource service: every file then counts as missing and the
// issues are logged. Issues are cached with the set, so they are logged again on each load.
std::shared_ptr<const WorldContentSet> LoadWorldContent(engine::Engine& engine) {
    engine::Resources* resources = engine.TryService<engine::Resources>();
    const std::vector<std::string> names = WorldContentFileNames();
    std::vector<std::optional<std::string>> texts;
    texts.reserve(names.size());
    bool allPackaged = resources != nullptr;
    for (const std::string& name : names) {
        texts.push_back(resources != nullptr ? resources->LoadText(std::string(kWorldDir) + "/" + name) : std::nullopt);
        if (!texts.back()) allPackaged = false;
    }
    const std::shared_ptr<const ParsedWorld> parsed = ParsedWorldOf(std::move(texts), names);
    // The issue is copied because the cached set is shared and read-only; only the copy gets the
    // folder in front of its file name.
    for (ContentIssue issue : parsed->issues) {
        issue.file = std::string(kWorldDir) + "/" + issue.file;
        engine.log().Error("World content: " + issue.Describe());
    }
    // Every file is there but one is broken: a broken build, which the game does not play on.
    if (allPackaged && !parsed->issues.empty()) {
        if (auto* app = engine.TryService<engine::Application>()) {
            ContentIssue first = parsed->issues.front();
            first.file = std::string(kWorldDir) + "/" + first.file;
            app->Fail("broken content: " + first.Describe());
        }
    }
    return parsed->content;
}

// Switches off the layer pairs that must not meet. Pairs not named here, such as an animal against
// another animal's neighbour sensor, are left as they are.
void ConfigureWorldLayers(engine::Engine& engine) {
    engine::PhysicsWorld& physics = engine::PhysicsWorld::For(engine);
    for (int other : {kLayerAnimal, kLayerAnimalSensor, kLayerWallSensor, kLayerCheckPoint}) {
        physics.SetLayerCollision(kLayerWallSensor, other, false);
    }
    for (int other : {kLayerAnimal, kLayerAnimalSensor, kLayerWallSensor, kLayerCheckPoint}) {
        physics.SetLayerCollision(kLayerRiderOnly, other, false);
    }
    // Animals pass through each other and through the check points.
    physics.SetLayerCollision(kLayerAnimal, kLayerAnimal, false);
    physics.SetLayerCollision(kLayerAnimal, kLayerCheckPoint, false);
    physics.SetLayerCollision(kLayerCheckPoint, kLayerCheckPoint, false);
    // An animal's neighbour sensor ignores its own animal (NPC_Detect), and the body hears nothing.
    physics.SetParentChildPairs(kLayerAnimal, kLayerAnimalSensor, false);
}

WorldObjects BuildWorld(engine::Scene& scene, const WorldBuildOptions& options) {
    engine::Engine& engine = scene.engine();
    ConfigureWorldLayers(engine);
    // Keeps the loaded set alive while content points into it. A set passed in the options stays
    // the caller's and has to last for the whole call.
    std::shared_ptr<const WorldContentSet> loaded;
    const WorldContentSet* content = options.content;
    if (content == nullptr) {
        loaded = LoadWorldContent(engine);
        content = loaded.get();
    }
    NPCTemplates& templates = NPCTemplates::Build(engine, *content);
    Builder build(options);
    WorldObjects out;
    for (std::size_t t = 0; t < 4; ++t) out.Theme_NPC[t] = content->stageTexts[t];

    // The strip. Land stays off while it is filled, so that the cycler wakes with its layout set.
    engine::Object* land = scene.CreateObject("Land");
    land->SetActive(false);
    mapCycle* map = land->AddComponent<mapCycle>();
    // These tables let one loop fill the numbered fields of the cycler; theme t is at index t - 1.
    engine::Handle<engine::Object>* terrain[4] = {&map->Map_1T, &map->Map_2T, &map->Map_3T, &map->Map_4T};
    engine::Handle<engine::Object>* obstacles[4] = {&map->Map_1TObs, &map->Map_2TObs, &map->Map_3TObs, &map->Map_4TObs};
    std::vector<int>* sequences[4] = {&map->Map_1T_TerrainPattern, &map->Map_2T_TerrainPattern,
                                      &map->Map_3T_TerrainPattern, &map->Map_4T_TerrainPattern};
    for (int t = 1; t <= 4; ++t) {
        const ThemeDef& theme = content->themes[static_cast<std::size_t>(t - 1)];
        engine::Object* root = land->CreateChild("Map_" + std::to_string(t) + "T");
        // All six originals come before the six copies, so piece n is child n - 1 and its copy
        // child n + 5. WorldDump relies on the same distance of six.
        for (int copy = 0; copy < 2; ++copy) {
            for (int n = 1; n <= kPieceCount; ++n) build.Piece(*root, theme, t, n, copy == 1);
        }
        *terrain[t - 1] = root->handle();
        engine::Object* obs = land->CreateChild("Map_" + std::to_string(t) + "TObs");
        for (int k = 0; k < kPatternCount; ++k) {
            // The object is made even when the theme lacks pattern k, so that a pattern's child
            // index stays equal to its number.
            engine::Object* pattern = obs->CreateChild("Map_" + std::to_string(t) + "TObs_" + std::to_string(k));
            if (const PatternDef* def = theme.FindPattern(k)) build.Elements(*pattern, def->elements);
        }
        *obstacles[t - 1] = obs->handle();
        *sequences[t - 1] = theme.terrainPattern;

        engine::Object* startLine = land->CreateChild("Map_StartLine_" + std::to_string(t));
        build.Elements(*startLine, theme.startLine);
        startLine->SetActive(false);
        // Start lines and slides are appended in theme order, so theme t ends up at index t - 1 in
        // both lists.
        map->Map_StartLine.push_back(startLine->handle());

        engine::Object* slide = land->CreateChild("Map_Slide_" + std::to_string(t));
        // Slide elements are shifted back by 35: one placed at z 40 lies at z 5 relative to Land.
        slide->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, -35.0f));
        build.Elements(*slide, theme.slide);
        slide->SetActive(false);
        // Runs after the slide's elements exist and while the slide is already inactive.
        if (options.onSlide) options.onSlide(*slide, t);
        map->Map_Slide.push_back(slide->handle());
    }
    engine::Object* lava = land->CreateChild("Theme4_lava_Collider");
    build.Elements(*lava, content->themes[3].lava);
    lava->SetActive(false);
    map->Theme4_lava_Collider = lava->handle();
    out.land = land;
    out.map = map;

    // The spawn point and its check points across the strip.
    engine::Object* point = scene.CreateObject("SpawnPoint");
    // The 0.2 lift is part of the check points' reach: 0.2 + 0.925 plus or minus half of 2.15
    // gives 0.05 to 2.2.
    point->transform().SetLocalPosition(glm::vec3(0.0f, 0.2f, 0.0f));
    for (int i = 0; i < kCheckPointCount; ++i) {
        engine::Object* cp = point->CreateChild("Check_" + std::to_string(i));
        cp->SetLayer(kLayerCheckPoint);
        // Centres the row on x 0: five points spaced 2 apart would lie at -4, -2, 0, 2 and 4. Each
        // box is 0.5 narrower than the spacing, which leaves a gap between neighbours.
        const float x = (static_cast<float>(i) - (kCheckPointCount - 1) * 0.5f) * kCheckPointSpacing;
        cp->transform().SetLocalPosition(glm::vec3(x, 0.0f, 0.0f));
        // From just above the ground (where holes reach up to 0.1) to 2.2; the lava floor stays below.
        cp->AddComponent<engine::BoxCollider>(glm::vec3(kCheckPointSpacing - 0.5f, 2.15f, 4.0f),
                                              glm::vec3(0.0f, 0.925f, 0.0f));
        cp->AddComponent<Stuck_Check>();
    }
    out.spawnPoint = point;

    // The spawner.
    engine::Object* spawnObject = scene.CreateObject("SpawnManager");
    SpawnManager* spawner = spawnObject->AddComponent<SpawnManager>();
    // The group container comes from the templates, so they have to be built before the spawner is
    // set up.
    spawner->NPCGroupObj = templates.Load(NPCTemplates::kGroupContainerName);
    out.spawnManager = spawnObject;
    out.spawner = spawner;

    // Comes last, so that the spawn point and the spawner are already in the scene when the cycler
    // wakes.
    land->SetActive(true);
    return out;
}

}  // namespace game
