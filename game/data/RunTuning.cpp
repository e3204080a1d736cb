#include "game/data/RunTuning.h"

#include <charconv>
#include <memory>
#include <system_error>
#include <variant>

namespace game {

namespace {

using Member = std::variant<float RunTuning::*, double RunTuning::*, int RunTuning::*>;

struct Named {
    std::string_view key;
    Member member;
};

constexpr Named kMembers[] = {
    {"FEVER_MOVE_SPEED", &RunTuning::FEVER_MOVE_SPEED},
    {"FEVER_GAUGE_STEP", &RunTuning::FEVER_GAUGE_STEP},
    {"FEVER_LENGTH", &RunTuning::FEVER_LENGTH},
    {"FEVER_DRAIN", &RunTuning::FEVER_DRAIN},
    {"SPEED_UP_STEP", &RunTuning::SPEED_UP_STEP},
    {"SPEED_UP_MAX", &RunTuning::SPEED_UP_MAX},
    {"SLOW_MOTION_START", &RunTuning::SLOW_MOTION_START},
    {"SLOW_MOTION_RISE", &RunTuning::SLOW_MOTION_RISE},
    {"SLOW_MOTION_RISE_EVERY", &RunTuning::SLOW_MOTION_RISE_EVERY},
    {"CONTINUE_GAUGE_STEP", &RunTuning::CONTINUE_GAUGE_STEP},
    {"CONTINUE_GAUGE_WAIT", &RunTuning::CONTINUE_GAUGE_WAIT},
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
    return ec == std::errc() && p == end;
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
    const bool ok = std::visit(
        [&](auto member) {
            auto v = this->*member;
            if (!Parse(value, v) || v < 0) return false;
            this->*member = v;
            return true;
        },
        n->member);
    if (!ok && why != nullptr) {
        *why = "the value of " + std::string(key) + " must be a " +
               (std::holds_alternative<int RunTuning::*>(n->member) ? "whole number" : "number") +
               " of 0 or more: " + std::string(value);
    }
    return ok;
}

}  // namespace game
