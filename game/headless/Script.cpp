/*
 * Turns script text into a list of input events, and live UI events back into script lines.
 * ParseScript goes line by line, takes words off the front of each, converts them as the kind of
 * event requires and gives up at the first bad line. The events it returns stand in file order,
 * with frame numbers that never go down. ScriptLineFor writes the same grammar, but produces no
 * quit or seed lines.
 */
#include "game/headless/Script.h"

#include <charconv>
#include <cmath>

#include "engine/ui/UiInput.h"

namespace game {

namespace {

// The carriage return counts as blank too, so lines ending in \r\n parse the same as lines ending
// in \n.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits off the next whitespace-separated word.
std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The whole word has to be a number: "12px" stops short of the end and fails. from_chars also
// reads "inf" and "nan", which the isfinite test turns away.
bool ParseFloat(std::string_view s, float& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

struct EventWord {
    std::string_view name;
    ScriptEvent::Kind kind;
};

// Serves both directions, name to kind in ParseScript and kind to name in ScriptEventName. A kind
// without a row here cannot be parsed and is named "?".
constexpr EventWord kEvents[] = {
    {"press", ScriptEvent::Kind::Press}, {"release", ScriptEvent::Kind::Release}, {"drag", ScriptEvent::Kind::Drag},
    {"tap", ScriptEvent::Kind::Tap},     {"back", ScriptEvent::Kind::Back},       {"click", ScriptEvent::Kind::Click},
    {"text", ScriptEvent::Kind::Text},   {"quit", ScriptEvent::Kind::Quit},       {"seed", ScriptEvent::Kind::Seed},
};

}  // namespace

std::string_view ScriptEventName(ScriptEvent::Kind kind) {
    for (const EventWord& s : kEvents) {
        if (s.kind == kind) return s.name;
    }
    return "?";
}

std::optional<std::vector<ScriptEvent>> ParseScript(std::string_view text, ScriptError* error) {
    std::vector<ScriptEvent> events;
    int lineNo = 0;
    // Captures lineNo by reference, so the error carries the number of the line being read at the
    // time of the call. A null error is allowed and only loses the details.
    auto fail = [&](std::string message) -> std::optional<std::vector<ScriptEvent>> {
        if (error != nullptr) *error = {lineNo, std::move(message)};
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNo;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without a final newline nl is npos: the line is all that is left, and emptying the text
        // ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;

        ScriptEvent ev;
        ev.line = lineNo;
        std::string_view rest = line;
        const std::string_view frameWord = NextWord(rest);
        {
            const char* end = frameWord.data() + frameWord.size();
            // Frames are unsigned, so "-1" is refused, as is "5x", where reading stops before the
            // word's end.
            auto r = std::from_chars(frameWord.data(), end, ev.frame);
            if (r.ec != std::errc() || r.ptr != end) return fail("bad frame number '" + std::string(frameWord) + "'");
        }
        const std::string_view name = NextWord(rest);
        const EventWord* word = nullptr;
        for (const EventWord& s : kEvents) {
            if (s.name == name) word = &s;
        }
        if (word == nullptr) return fail("unknown event '" + std::string(name) + "'");
        ev.kind = word->kind;
        switch (ev.kind) {
            case ScriptEvent::Kind::Press:
            case ScriptEvent::Kind::Tap:
            case ScriptEvent::Kind::Drag: {
                const std::string_view a = NextWord(rest);
                const std::string_view b = NextWord(rest);
                if (!ParseFloat(a, ev.x) || !ParseFloat(b, ev.y)) {
                    return fail(std::string(name) + " needs two numbers");
                }
                break;
            }
            case ScriptEvent::Kind::Click:
                ev.name = std::string(NextWord(rest));
                if (ev.name.empty()) return fail("click needs an object name");
                break;
            case ScriptEvent::Kind::Seed: {
                const std::string_view n = NextWord(rest);
                const auto r = std::from_chars(n.data(), n.data() + n.size(), ev.seed);
                if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size()) {
                    return fail("seed needs a number from 0 to 4294967295");
                }
                break;
            }
            case ScriptEvent::Kind::Text:
                ev.name = std::string(NextWord(rest));
                if (ev.name.empty()) return fail("text needs an object name and a value");
                ev.value = std::string(Trim(rest));
                // The value has taken everything left, spaces included; clearing rest keeps the
                // leftover check below from refusing it.
                rest = {};
                break;
            default:
                break;
        }
        // Catches extra words after the arguments, so "5 release 3" fails, and so does "5 back #
        // note": a '#' starts a comment only at the front of a line.
        if (!Trim(rest).empty()) return fail("unexpected '" + std::string(Trim(rest)) + "' after " + std::string(name));
        // Equal frames pass, so a press and a release can share frame 5, but a line for frame 4
        // after them fails.
        if (!events.empty() && ev.frame < events.back().frame) {
            return fail("frame " + std::to_string(ev.frame) + " comes before the previous line's frame");
        }
        events.push_back(std::move(ev));
    }
    return events;
}

namespace {

std::string Number(float v) {
    // to_chars writes no terminator, so the string is built up to the returned end. The shortest
    // form of a float, such as "0.1", fits easily in 32 characters.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<std::string> ScriptLineFor(std::uint64_t frame, const engine::ui::UiEvent& e) {
    using T = engine::ui::UiEvent::Type;
    const std::string at = std::to_string(frame) + " ";
    switch (e.type) {
        case T::Press: return at + "press " + Number(e.point.x) + " " + Number(e.point.y);
        case T::Release: return at + "release";
        case T::Drag: return at + "drag " + Number(e.point.x) + " " + Number(e.point.y);
        case T::Tap: return at + "tap " + Number(e.point.x) + " " + Number(e.point.y);
        case T::Click:
            // ParseScript ends a name at a space: "OK Button" would come back as the name OK and
            // an unexpected word, so such a click gets no line.
            if (e.name.empty() || e.name.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
            return at + "click " + e.name;
        case T::Text:
            if (e.name.empty() || e.name.find_first_of(" \t\r\n") != std::string::npos ||
                e.value.find_first_of("\r\n") != std::string::npos) {
                return std::nullopt;
            }
            return at + "text " + e.name + " " + e.value;
        case T::KeyDown:
            if (e.key == engine::ui::Key::Back) return at + "back";
            return std::nullopt;
        case T::Move:
        case T::Type:
        case T::Compose: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace game
