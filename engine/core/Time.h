#pragma once
#include <cstdint>

namespace engine {

// Frame and physics-step clocks. Game time (`time`, `deltaTime`, `fixedTime`) is scaled by
// `timeScale`; the unscaled and real-time values are not.
struct Time {
    double time = 0.0;               // game time at the start of this frame
    double deltaTime = 0.0;          // game seconds of this frame (scaled, capped)
    double unscaledTime = 0.0;
    double unscaledDeltaTime = 0.0;
    double realtimeSinceStartup = 0.0;
    double fixedTime = 0.0;          // game time of the current or last physics step
    // The physics step that a scene starts with (slow motion shrinks it and sets it back).
    static constexpr double kDefaultFixedDeltaTime = 0.02;
    double fixedDeltaTime = kDefaultFixedDeltaTime;  // game seconds per physics step
    double timeScale = 1.0;
    double maximumDeltaTime = 1.0 / 3.0;  // cap on one frame's time
    std::uint64_t frameCount = 0;
    std::uint64_t physicsStepCount = 0;
    bool inFixedStep = false;

    // The time a wait started now measures from: the physics step's time inside a step.
    double Now() const { return inFixedStep ? fixedTime : time; }
};

// Tolerance for comparing accumulated times, so that six frames of 1/60 s make 0.1 s.
inline constexpr double kTimeEpsilon = 1e-7;

}  // namespace engine
