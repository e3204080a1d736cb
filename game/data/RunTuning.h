#pragma once
// The named numbers that shape a run besides Config's jump and movement values: the fever's speed,
// gauge and length, the speed-up step and cap, the slow motion after a death, and the continue
// countdown. Their values and the reasons for them are entries of Rider/Tuning.tsv (next to
// Config's); the members below hold the house values, which stay when the file is not packaged.
// One set per engine (RunTuning::Of).
#include <string>
#include <string_view>

#include "engine/core/Engine.h"

namespace game {

struct RunTuning {
    // ---- fever ----
    float FEVER_MOVE_SPEED = 0.7f;      // forward speed while riding the fever
    float FEVER_GAUGE_STEP = 0.02f;     // gauge filled per frame of a perfect landing's rise
    float FEVER_LENGTH = 6.0f;          // scale of the drain: one drain every FEVER_LENGTH x 0.005 s
    float FEVER_DRAIN = 0.006f;         // gauge drained per drain
    // ---- speed-up ----
    float SPEED_UP_STEP = 0.01f;        // forward speed added per speed-up
    int SPEED_UP_MAX = 20;              // speed-ups per run
    // ---- slow motion after a death ----
    float SLOW_MOTION_START = 0.2f;     // time scale at the death
    float SLOW_MOTION_RISE = 0.1f;      // time scale added per rise
    double SLOW_MOTION_RISE_EVERY = 0.2;  // game seconds between rises
    // ---- continue ----
    float CONTINUE_GAUGE_STEP = 0.0033333334f;  // gauge drained per tick of the countdown
    double CONTINUE_GAUGE_WAIT = 0.01;          // game seconds between ticks

    // The engine's set (the house values until a tuning file is applied).
    static RunTuning& Of(engine::Engine& e);

    // Whether `key` names one of the members above.
    static bool Has(std::string_view key);
    // Sets the member `key` from `value` (a number of the member's kind). False, with `why`, when
    // the key is unknown or the value is not such a number.
    bool Set(std::string_view key, std::string_view value, std::string* why);
};

}  // namespace game
