#pragma once
// The animal and group templates ("NPC_<number>") and the pool container template, built once per
// engine from the world content and kept in the engine's template scene. The spawner loads them by
// name as the game would load a prefab from its template folder.
#include <map>
#include <string>
#include <string_view>

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

struct AnimalLook;
struct GroupTemplateDef;
struct WorldContentSet;

class NPCTemplates {
public:
    static constexpr const char* kGroupContainerName = "NPCGroupObj";

    // The templates of that engine, or null when none were built.
    static const NPCTemplates* Find(engine::Engine& engine);
    // Builds the templates of the content into the engine (once; later calls return the same set).
    static NPCTemplates& Build(engine::Engine& engine, const WorldContentSet& content);

    // A template by name ("NPC_101", "NPCGroupObj"); null when there is none.
    const engine::Object* Load(std::string_view name) const;
    std::size_t size() const { return templates_.size(); }

    // The layout of one animal template (public for tests and tools).
    static engine::Object* BuildAnimal(engine::Engine& engine, const AnimalLook& look);
    static engine::Object* BuildGroup(engine::Engine& engine, const GroupTemplateDef& group, const NPCTemplates& animals);

private:
    std::map<std::string, engine::Object*, std::less<>> templates_;
};

}  // namespace game
