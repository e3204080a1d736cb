/*
 * Feeds an effect with differences of the real-time clock, each Update measuring from the reading
 * the one before it left.
 */
#include "game/world/hazards/ParticleTime.h"

#include "engine/core/Engine.h"

namespace game {

void ParticleTime::Start() {
    if (!particle) {
        if (auto* p = GetComponent<ParticleEffect>()) particle = p->handleAs<ParticleEffect>();
    }
    // Without this reading the first step would cover all the time since startup.
    lastTime = engine().time().realtimeSinceStartup;
}

void ParticleTime::Update() {
    const double now = engine().time().realtimeSinceStartup;
    if (ParticleEffect* p = particle.get()) p->Simulate(now - lastTime, true, false);
    lastTime = now;
}

}  // namespace game
