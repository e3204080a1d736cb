#pragma once
// The prefabs the lobby loads by path, built in code on first use and kept in the engine's
// template scene: the character list entries (the rider's own model, "Cha_Prefab/<model name>",
// with a drag handle and a touch box), the effect list entries ("Lobby_Effect/<model name>": the
// effect's icon, which animates through its atlas, or its tail's model when it has no atlas; a frame
// and a lock), and the sprite atlases of
// the effect icons ("Lobby_Effect/Effect_Atlas/<atlas name>", frames "image0000" on).
#include <map>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Color.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

class Tail_Info;

// A model in a list: the centred one is the preview, shown larger and slowly turning; the others
// stand in the list's pose. Works in unscaled time, so that it turns in a paused game too.
class EntryTurn : public engine::Cloneable<EntryTurn, engine::Behaviour> {
public:
    static constexpr float kPreviewGrowth = 1.3f;          // the preview's size over the others'
    static constexpr float kDegreesPerSecond = 40.0f;
    bool centred = false;
    void Update() override;

private:
    float yaw_ = 0.0f;      // degrees turned away from the pose
    float grow_ = 1.0f;     // 1 .. kPreviewGrowth
    float baseScale_ = 0.0f;
};

class LobbyTemplates {
public:
    static constexpr std::string_view kEffectFolder = "Lobby_Effect/";
    static constexpr std::string_view kEffectAtlasFolder = "Lobby_Effect/Effect_Atlas/";
    // Frames of every effect icon atlas.
    static constexpr int kEffectFrames = 8;
    // The touch box of a character entry, in the model's units (it stands on its origin).
    static constexpr float kEntryWidth = 1.4f;
    static constexpr float kEntryHeight = 1.9f;
    // How a model in a list stands: turned to the player and a little to one side, tipped
    // forward so that its top shows.
    static const glm::quat kEntryPose;

    static LobbyTemplates& Of(engine::Engine& engine);
    explicit LobbyTemplates(engine::Engine& engine) : engine_(engine) {}

    // A new entry of the character list under `parent`, named "<model name>(Clone)", on the UI layer.
    engine::Object* CharacterEntry(std::string_view modelName, int characterId, engine::Object& parent);
    // A new entry of the effect list under `parent`, named "<model name>(Clone)".
    engine::Object* EffectEntry(const Tail_Info& tail, engine::Object& parent);
    // The colour an effect's icon is tinted with (its icons share their pictures).
    static engine::ui::Color EffectTint(const Tail_Info& tail);
    // The effect's template (registers its atlas when it has one).
    const engine::Object* LoadEffect(const Tail_Info& tail);

private:
    engine::Engine& engine_;
    std::map<std::string, engine::Object*, std::less<>> templates_;
};

}  // namespace game
