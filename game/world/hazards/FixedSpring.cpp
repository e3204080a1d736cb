/*
 * Relaunches the rider on contact and drives the spring's animation flag. Find fills the
 * references while they are empty, and each entry point calls it first, so a rider or animator
 * added after Start is still picked up.
 */
#include "game/world/hazards/FixedSpring.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

namespace game {

void FixedSpring::Find() {
    if (!charCon) charCon = FindHazardRider(engine());
    if (!springAnim && transform().childCount() > 0) {
        if (auto* anim = transform().GetChild(0)->object().GetComponent<AnimationController>()) {
            springAnim = anim->handleAs<AnimationController>();
        }
    }
}

void FixedSpring::Start() {
    Find();
    AnimatorInit();
}

// The flag stays true after a launch until this is called, since nothing else here clears it.
void FixedSpring::AnimatorInit() {
    Find();
    if (AnimationController* anim = springAnim.get()) anim->SetBool("isStart", false);
}

void FixedSpring::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag("Player")) return;
    Find();
    if (HazardRider* rider = charCon.get()) rider->DoJumpNPC(kSpringLaunchId, false);
    if (AnimationController* anim = springAnim.get()) anim->SetBool("isStart", true);
}

void FixedSpring::RemapReferences(const engine::CloneMap& map) { map.Remap(springAnim); }

}  // namespace game
