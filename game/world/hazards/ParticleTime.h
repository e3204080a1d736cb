#pragma once
// Keeps a particle effect running in real time: every frame it advances the effect (and its
// children) by the real time since the last frame, so the effect keeps its pace while the game's
// time scale is slowed or stopped.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/world/hazards/ParticleEffect.h"

namespace game {

class ParticleTime : public engine::Cloneable<ParticleTime, engine::Behaviour> {
public:
    double lastTime = 0.0;
    engine::Handle<ParticleEffect> particle;  // empty: the effect on this object

    void Start() override;
    void Update() override;
};

}  // namespace game
