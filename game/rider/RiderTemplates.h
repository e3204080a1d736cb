#pragma once
// The rider's templates, kept in the engine's template scene and loaded by path as the game would
// load a prefab: the character models ("Cha_Prefab/<model name>"), the tail effects
// ("TailEffect/<model name>") and the crash effect ("Effect/Collision"). They are built in code on
// first use, one per name, and look alike but for their colours.
//
// A model has a box collider (switched off once put on), an animation controller and the body mesh
// (the material the outline effects swap). The body sits on child 0 of the root for the models of
// characters 0 and 1, and on child 0 of the root's child 0 for every other character.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

// The rotation of a tail effect: turns it about the character's up axis while a run is on.
class TailRotate : public engine::Cloneable<TailRotate, engine::Behaviour> {
public:
    float degreesPerStep = 6.0f;
    void FixedUpdate() override;
};

class RiderTemplates {
public:
    static constexpr std::string_view kModelFolder = "Cha_Prefab/";
    static constexpr std::string_view kTailFolder = "TailEffect/";
    static constexpr std::string_view kCollisionEffect = "Effect/Collision";

    // The set of that engine (made on first use).
    static RiderTemplates& Of(engine::Engine& engine);

    // A character model by its model name; `characterId` chooses where the body sits.
    const engine::Object* LoadModel(std::string_view modelName, int characterId);
    // A tail effect by its model name.
    const engine::Object* LoadTail(std::string_view modelName);
    const engine::Object* CollisionEffect();

    // Whether the tail effect of that name turns (has a TailRotate).
    static bool TailTurns(std::string_view modelName);

    explicit RiderTemplates(engine::Engine& engine) : engine_(engine) {}

private:
    engine::Engine& engine_;
    std::map<std::string, engine::Object*, std::less<>> templates_;
};

}  // namespace game
