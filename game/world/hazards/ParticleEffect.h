#pragma once
// A particle effect as far as the game drives it: played, stopped, and advanced by a time of its
// own. Headless there is nothing to draw; the effect keeps its clock, how often it was started,
// and whether it runs, so that tests can read it and a renderer can pose it.
#include "engine/core/Component.h"

namespace game {

class ParticleEffect : public engine::Cloneable<ParticleEffect, engine::Component> {
public:
    float duration = 1.0f;  // seconds one emission lasts
    bool loop = false;

    // Starts the effect from its beginning (shows it too).
    void Play();
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    // Advances the effect by `seconds` (with its child effects when `withChildren`); `restart`
    // begins from time 0 first. A one-shot effect stops at its duration.
    void Simulate(double seconds, bool withChildren, bool restart);

    double time() const { return time_; }
    int playCount() const { return plays_; }

private:
    void Advance(double seconds);
    bool playing_ = false;
    double time_ = 0.0;
    int plays_ = 0;
};

}  // namespace game
