#pragma once
// What the run's screens read of a run: the rider controller's state as a const view, taken at the
// moment it is read (CharacterController::View). The screens keep no copy of it.
namespace engine {
class Object;
class Transform;
}  // namespace engine

namespace game {

struct RunView {
    bool isFeverOn = false;
    bool isCollEagle = false;
    int getCoinCount = 0;
    float moveDistance = 0.0f;                // metres run
    engine::Object* perfectIcon = nullptr;    // shown by the HUD for 0.8 s per perfect landing
    engine::Transform* charTrans = nullptr;   // the rider's own transform
};

}  // namespace game
