#pragma once
// Input scripts for headless runs: one event a line, "<frame> <event> [args]", in canvas
// coordinates. Blank lines and lines starting with '#' are ignored.
//   press X Y | release | drag DX DY | tap X Y | back | click NAME | text NAME VALUE | quit
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct ScriptEvent {
    enum class Kind { Press, Release, Drag, Tap, Back, Click, Text, Quit };
    std::uint64_t frame = 0;
    Kind kind = Kind::Quit;
    float x = 0.0f;
    float y = 0.0f;
    std::string name;   // click, text
    std::string value;  // text (the rest of the line, spaces kept)
    int line = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script. On the first bad line returns nullopt and fills `error`.
std::optional<std::vector<ScriptEvent>> ParseScript(std::string_view text, ScriptError* error);

std::string_view ScriptEventName(ScriptEvent::Kind kind);

}  // namespace game
