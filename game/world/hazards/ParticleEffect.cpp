/*
 * Keeps a headless clock for an effect. Play and Simulate set it running, and time grows only in
 * Advance, which both an effect and its child effects go through.
 */
#include "game/world/hazards/ParticleEffect.h"

#include "engine/core/Object.h"

namespace game {

void ParticleEffect::Play() {
    object().SetActive(true);
    playing_ = true;
    time_ = 0.0;
    ++plays_;
}

void ParticleEffect::Advance(double seconds) {
    if (!playing_ || seconds <= 0.0) return;
    time_ += seconds;
    if (!loop && time_ >= duration) {
        // With a duration of 1.0, two steps of 0.7 end at 1.0, not 1.4.
        time_ = duration;
        playing_ = false;
    }
}

void ParticleEffect::Simulate(double seconds, bool withChildren, bool restart) {
    if (restart) {
        time_ = 0.0;
        playing_ = true;
    }
    Advance(seconds);
    if (!withChildren) return;
    // Starting at the children keeps this effect from advancing twice.
    for (const auto& child : object().children()) {
        for (ParticleEffect* p : child->GetComponentsInChildren<ParticleEffect>(true)) {
            if (restart) {
                p->time_ = 0.0;
                p->playing_ = true;
            }
            p->Advance(seconds);
        }
    }
}

}  // namespace game
