/*
 * Changes run tuning values by name. A table pairs each key with a pointer to its member, so Set
 * can look up the key, take the member's type from the pointer and pick the matching text reader.
 * The text is read into a copy, and the member is written only once the whole text has passed. Of
 * hands out the engine's one set, creating it on first use, while Set changes the object it is
 * called on.
 */
#include "game/data/RunTuning.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <system_error>
#include <type_traits>
#include <variant>

namespace game {

namespace {

using Member = std::variant<float RunTuning::*, double RunTuning::*, int RunTuning::*, RiderProbe RunTuning::*,
                            RiderSphereProbe RunTuning::*>;

struct Named {
    std::string_view key;
    Member member;
};

// Keys match exactly, case included, and a member without an entry here is unknown to both Has and
// Set. A member of a new type also needs a place in Member, a Parse that reads it and a KindOf
// text.
constexpr Named kMembers[] = {
    {"FEVER_MOVE_SPEED", &RunTuning::FEVER_MOVE_SPEED},
    {"FEVER_GAUGE_STEP", &RunTuning::FEVER_GAUGE_STEP},
    {"FEVER_LENGTH", &RunTuning::FEVER_LENGTH},
    {"FEVER_DRAIN", &RunTuning::FEVER_DRAIN},
    {"FEVER_END_JUMP", &RunTuning::FEVER_END_JUMP},
    {"SPEED_UP_STEP", &RunTuning::SPEED_UP_STEP},
    {"SPEED_UP_MAX", &RunTuning::SPEED_UP_MAX},
    {"SLOW_MOTION_START", &RunTuning::SLOW_MOTION_START},
    {"SLOW_MOTION_RISE", &RunTuning::SLOW_MOTION_RISE},
    {"SLOW_MOTION_RISE_EVERY", &RunTuning::SLOW_MOTION_RISE_EVERY},
    {"EAGLE_AHEAD", &RunTuning::EAGLE_AHEAD},
    {"EAGLE_HEIGHT", &RunTuning::EAGLE_HEIGHT},
    {"EAGLE_STEP", &RunTuning::EAGLE_STEP},
    {"EAGLE_PASSED_BEHIND", &RunTuning::EAGLE_PASSED_BEHIND},
    {"CONTINUE_DROP_HEIGHT", &RunTuning::CONTINUE_DROP_HEIGHT},
    {"CONTINUE_GAUGE_STEP", &RunTuning::CONTINUE_GAUGE_STEP},
    {"CONTINUE_GAUGE_WAIT", &RunTuning::CONTINUE_GAUGE_WAIT},
    {"PROBE_BODY", &RunTuning::PROBE_BODY},
    {"PROBE_LANDING", &RunTuning::PROBE_LANDING},
    {"PROBE_CRASH", &RunTuning::PROBE_CRASH},
    {"PROBE_FEVER", &RunTuning::PROBE_FEVER},
    {"PROBE_PASSING", &RunTuning::PROBE_PASSING},
    {"PROBE_RECORD", &RunTuning::PROBE_RECORD},
    {"PROBE_GROUND", &RunTuning::PROBE_GROUND},
    {"PROBE_GLIDE_TARGET", &RunTuning::PROBE_GLIDE_TARGET},
};

const Named* Find(std::string_view key) {
    for (const Named& n : kMembers) {
        if (n.key == key) return &n;
    }
    return nullptr;
}

// The whole text as a T (a float is read as a float, not through a double, so a value reads as
// the same number its literal in code would be).
template <class T>
bool Parse(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character it cannot use, so the end check refuses "20x", and
    // "1.5" for an int. Empty text, a leading space or a leading plus sign fails through ec.
    return ec == std::errc() && p == end;
}

// `count` numbers separated by single or repeated spaces, and nothing else.
template <std::size_t N>
bool ParseNumbers(std::string_view text, std::array<float, N>& out) {
    std::size_t i = 0;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t stop = std::min(text.find(' '), text.size());
        // The count is tested first, so a surplus number is refused before out[N] could be
        // touched.
        if (i == N || !Parse(text.substr(0, stop), out[i])) return false;
        ++i;
        text.remove_prefix(stop);
    }
    return i == N;
}

// "0.8 1.2 0.8 0 0.6 0" gives size (0.8, 1.2, 0.8) and centre (0, 0.6, 0). A zero or negative size
// is refused, a negative centre is fine, and out is untouched on failure.
bool Parse(std::string_view text, RiderProbe& out) {
    std::array<float, 6> v{};
    if (!ParseNumbers(text, v) || v[0] <= 0 || v[1] <= 0 || v[2] <= 0) return false;
    out = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
    return true;
}

bool Parse(std::string_view text, RiderSphereProbe& out) {
    std::array<float, 4> v{};
    if (!ParseNumbers(text, v) || v[0] <= 0) return false;
    out = {v[0], {v[1], v[2], v[3]}};
    return true;
}

template <class T>
std::string KindOf() {
    if constexpr (std::is_same_v<T, int>) return "whole number of 0 or more";
    if constexpr (std::is_same_v<T, RiderProbe>) return "probe: a size (three numbers above 0) then a centre (three numbers)";
    if constexpr (std::is_same_v<T, RiderSphereProbe>) return "sphere probe: a radius above 0 then a centre (three numbers)";
    return "number of 0 or more";
}

}  // namespace

RunTuning& RunTuning::Of(engine::Engine& e) {
    if (RunTuning* t = e.TryService<RunTuning>()) return *t;
    return e.AddService(std::make_unique<RunTuning>());
}

bool RunTuning::Has(std::string_view key) { return Find(key) != nullptr; }

bool RunTuning::Set(std::string_view key, std::string_view value, std::string* why) {
    const Named* n = Find(key);
    if (n == nullptr) {
        if (why != nullptr) *why = "no run tuning value " + std::string(key);
        return false;
    }
    std::string kind;
    const bool ok = std::visit(
        [&](auto member) {
            auto v = this->*member;
            using T = decltype(v);
            // Set before parsing, so the message below can name the expected form when the text is
            // refused.
            kind = KindOf<T>();
            if (!Parse(value, v)) return false;
            if constexpr (std::is_arithmetic_v<T>) {
                if (v < 0) return false;
            }
            this->*member = v;
            return true;
        },
        n->member);
    if (!ok && why != nullptr) *why = "the value of " + std::string(key) + " must be a " + kind + ": " + std::string(value);
    return ok;
}

}  // namespace game
