/*
 * Turns a touch on the bush's trigger into the rider's death. Awake finds the lion by its place
 * among the children, Start hides it, and OnTriggerEnter shows it, reports the catch and schedules
 * HideLion by name.
 */
#include "game/world/hazards/BushLion.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"

namespace game {

void BushLion::Awake() {
    charCon = FindHazardRider(engine());
    if (transform().childCount() > 1) {
        engine::Object& lion = transform().GetChild(1)->object();
        lionObj = lion.handle();
        if (auto* anim = lion.GetComponentInChildren<AnimationController>(true)) {
            lionAnim = anim->handleAs<AnimationController>();
        }
    }
}

void BushLion::Start() {
    if (engine::Object* lion = lionObj.get()) lion->SetActive(false);
}

void BushLion::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag("Player_Fail")) return;
    if (!charCon) charCon = FindHazardRider(engine());
    RiderView* view = charCon.view();
    // Invincibility is tested before anything is shown, so an invincible rider passes without the
    // lion appearing.
    if (view == nullptr || view->IsInvin()) return;
    if (engine::Object* lion = lionObj.get()) lion->SetActive(true);
    if (AnimationController* anim = lionAnim.get()) anim->SetBool("isCatch", true);
    charCon->EatCharacter();
    Invoke("HideLion", 0.25);
}

void BushLion::HideLion() {
    if (engine::Object* lion = lionObj.get()) lion->SetActive(false);
}

// Resolves the name that OnTriggerEnter gives to Invoke; the string there and the table entry must
// stay the same.
bool BushLion::CallMethod(std::string_view name) {
    static const engine::MethodTable<BushLion> table{{"HideLion", &BushLion::HideLion}};
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

void BushLion::RemapReferences(const engine::CloneMap& map) {
    map.Remap(lionObj);
    map.Remap(lionAnim);
}

}  // namespace game
