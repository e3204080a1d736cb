#pragma once
// The named numbers that shape a run besides Config's jump and movement values: the fever's speed,
// gauge and length, the speed-up step and cap, the slow motion after a death, and the continue
// countdown. Their values and the reasons for them are entries of Rider/Tuning.tsv (next to
// Config's); the members below hold the house values, which stay when the file is not packaged.
// One set per engine (RunTuning::Of).
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Engine.h"

namespace game {

// A box-shaped trigger volume of the rider, in the character's local space (the character's origin
// is at its feet).
struct RiderProbe {
    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};
};

// A sphere-shaped one.
struct RiderSphereProbe {
    float radius = 1.0f;
    glm::vec3 center{0.0f};
};

struct RunTuning {
    // ---- fever ----
    float FEVER_MOVE_SPEED = 0.7f;      // forward speed while riding the fever
    float FEVER_GAUGE_STEP = 0.02f;     // gauge filled per frame of a perfect landing's rise
    float FEVER_LENGTH = 6.0f;          // scale of the drain: one drain every FEVER_LENGTH x 0.005 s
    float FEVER_DRAIN = 0.006f;         // gauge drained per drain
    float FEVER_END_JUMP = 0.6f;        // launch speed of the jump off the animal at the fever's end
    // ---- speed-up ----
    float SPEED_UP_STEP = 0.01f;        // forward speed added per speed-up
    int SPEED_UP_MAX = 20;              // speed-ups per run
    // ---- slow motion after a death ----
    float SLOW_MOTION_START = 0.2f;     // time scale at the death
    float SLOW_MOTION_RISE = 0.1f;      // time scale added per rise
    double SLOW_MOTION_RISE_EVERY = 0.2;  // game seconds between rises
    // ---- the eagle ----
    float EAGLE_AHEAD = 40.0f;          // where it appears, ahead of the rider
    float EAGLE_HEIGHT = 5.0f;          // its flight height
    float EAGLE_STEP = 0.2f;            // distance it flies towards the rider per physics step
    float EAGLE_PASSED_BEHIND = 30.0f;  // how far behind the rider it leaves
    // ---- continue ----
    float CONTINUE_DROP_HEIGHT = 5.0f;  // height the rider drops from onto an animal after a continue
    float CONTINUE_GAUGE_STEP = 0.0033333334f;  // gauge drained per tick of the countdown
    double CONTINUE_GAUGE_WAIT = 0.01;          // game seconds between ticks
    // ---- the rider's probes (size, then centre) ----
    RiderProbe PROBE_BODY{{0.8f, 1.2f, 0.8f}, {0.0f, 0.6f, 0.0f}};      // the body, tag "Player"
    RiderProbe PROBE_LANDING{{1.6f, 0.5f, 2.2f}, {0.0f, 0.05f, 0.0f}};  // under the feet
    RiderProbe PROBE_CRASH{{0.6f, 1.0f, 0.6f}, {0.0f, 0.55f, 0.0f}};    // tag "Player_Fail"
    RiderProbe PROBE_FEVER{{2.4f, 3.0f, 3.0f}, {0.0f, -0.5f, 0.8f}};    // before the ridden animal
    RiderProbe PROBE_PASSING{{8.0f, 6.0f, 1.0f}, {0.0f, -1.0f, 0.0f}};  // counts passed animals
    RiderProbe PROBE_RECORD{{1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.0f}};    // meets the best-distance line
    RiderProbe PROBE_GROUND{{200.0f, 1.0f, 40.0f}, {0.0f, -0.4f, 0.0f}};  // the ground under the rider
    RiderSphereProbe PROBE_GLIDE_TARGET{6.0f, {0.0f, -2.0f, 6.0f}};     // animals a glide may reach

    // The engine's set (the house values until a tuning file is applied).
    static RunTuning& Of(engine::Engine& e);

    // Whether `key` names one of the members above.
    static bool Has(std::string_view key);
    // Sets the member `key` from `value`: a number of the member's kind (0 or more), or for a probe
    // its size then its centre as numbers separated by spaces ("0.8 1.2 0.8 0 0.6 0"; a sphere's
    // radius then its centre), sizes above 0. False, with `why`, when the key is unknown or the value
    // is not of that form.
    bool Set(std::string_view key, std::string_view value, std::string* why);
};

}  // namespace game
