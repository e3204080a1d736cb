#pragma once
// Input scripts for headless runs: one event a line, "<frame> <event> [args]", in canvas
// coordinates. Blank lines and lines starting with '#' are ignored.
//   press X Y | release | drag DX DY | tap X Y | back | click NAME | text NAME VALUE | quit
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {
struct UiEvent;
}

namespace game {

struct ScriptEvent {
    enum class Kind { Press, Release, Drag, Tap, Back, Click, Text, Quit, Seed };
    std::uint64_t frame = 0;
    Kind kind = Kind::Quit;
    float x = 0.0f;
    float y = 0.0f;
    std::string name;   // click, text
    std::string value;  // text (the rest of the line, spaces kept)
    std::uint32_t seed = 0;  // seed: the random generator's new seed
    int line = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script. On the first bad line returns nullopt and fills `error`.
std::optional<std::vector<ScriptEvent>> ParseScript(std::string_view text, ScriptError* error);

std::string_view ScriptEventName(ScriptEvent::Kind kind);

// The script line that delivers `event` at `frame` (numbers written so that they read back as the
// same floats), or nullopt for events a script cannot express (pointer moves, typing, Enter).
// A recorder of a session's input writes these lines; played back, they give the same frames.
std::optional<std::string> ScriptLineFor(std::uint64_t frame, const engine::ui::UiEvent& event);

}  // namespace game
