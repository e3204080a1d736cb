/*
 * Turns the text of server replies into checked C++ values. ParseJson bounds the nesting and
 * parses, and the Json* readers then take one key each out of the resulting object. JsonInt passes
 * string values on to ParseInt, so quoted and bare numbers end up under the same 32-bit limits.
 * Failure is an empty optional with an optional explanation, while an absent key is a success with
 * a default value.
 */
#include "game/net/ReplyValues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace game::reply_values {

namespace {

void Say(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

// Deeper documents than this are refused before parsing: no reply of the protocol nests more than a
// few levels, and a bounded depth keeps the parser's recursion small.
constexpr int kMaxJsonDepth = 64;

// Counts open brackets without parsing. Brackets inside strings must not count, so quotes are
// tracked, and a backslash shields the character after it: in "a\"[" the bracket is still text.
// Surplus closing brackets only take the depth below zero; the parser refuses such text later.
bool DepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    // Checked by hand so that a lone "-", "+5", " 5" and "5x" all fail; leading zeros pass, so
    // "007" gives 7.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    // Digits alone do not prove the range: "2147483648" fails here with an out-of-range error.
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> JsonInt(const nlohmann::json& object, std::string_view key, std::string* why) {
    if (!object.is_object()) {
        Say(why, "not a JSON object");
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    const nlohmann::json& v = *it;
    if (v.is_number_integer()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed. Each is
        // compared in its own 64-bit type before the cast, so no large value can wrap into a valid
        // int.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(u);
        } else {
            const auto s = v.get<std::int64_t>();
            if (s >= std::numeric_limits<int>::min() && s <= std::numeric_limits<int>::max())
                return static_cast<int>(s);
        }
        Say(why, std::string(key) + " is out of range");
        return std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range test has to come before the cast, since converting a double that does not fit
        // an int is undefined. 3.0 gives 3; 2.5 is refused.
        if (std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
        Say(why, std::string(key) + " is not a whole number");
        return std::nullopt;
    }
    if (v.is_string()) {
        if (auto n = ParseInt(v.get_ref<const std::string&>())) return n;
        Say(why, std::string(key) + " is not a whole number");
        return std::nullopt;
    }
    Say(why, std::string(key) + " is not a number");
    return std::nullopt;
}

std::optional<common::DateTime> JsonDate(const nlohmann::json& object, std::string_view key, std::string* why) {
    if (!object.is_object()) {
        Say(why, "not a JSON object");
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) return common::MinDateTime();
    // Null is an error here, unlike in JsonText.
    if (!it->is_string()) {
        Say(why, std::string(key) + " is not a date-time text");
        return std::nullopt;
    }
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return common::MinDateTime();
    if (auto t = common::ParseDateTime(text)) return t;
    Say(why, std::string(key) + " is not a date-time: \"" + text + "\"");
    return std::nullopt;
}

std::optional<std::string> JsonText(const nlohmann::json& object, std::string_view key, std::string* why) {
    if (!object.is_object()) {
        Say(why, "not a JSON object");
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (!it->is_string()) {
        Say(why, std::string(key) + " is not a text");
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* why) {
    // Must run before the parse, which is what it protects.
    if (!DepthWithin(text, kMaxJsonDepth)) {
        Say(why, "JSON nested too deeply");
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which must not be used
    // as data.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        Say(why, "not JSON");
        return std::nullopt;
    }
    return j;
}

}  // namespace game::reply_values
