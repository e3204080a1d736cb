#pragma once
// Strict readers for the values inside server replies. Replies are outside input: a value that does
// not have the form the protocol gives is reported as an error, never guessed at.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"

namespace game::reply_values {

// A whole decimal number in the 32-bit range: an optional "-" and digits, nothing else.
std::optional<int> ParseInt(std::string_view text);

// An integer value of a JSON object under `key`: a JSON number with no fraction, or a string holding
// a whole decimal number, within the 32-bit range. An absent key reads as 0. nullopt when the value
// has another form (and `why` says what was wrong).
std::optional<int> JsonInt(const nlohmann::json& object, std::string_view key, std::string* why = nullptr);

// A date-time value of a JSON object under `key` ("yyyy-MM-dd HH:mm:ss"). An absent key or an
// empty string reads as the minimum date-time. nullopt for anything else.
std::optional<common::DateTime> JsonDate(const nlohmann::json& object, std::string_view key,
                                         std::string* why = nullptr);

// A text value of a JSON object under `key`; an absent key or null reads as empty. nullopt when the
// value is not a string.
std::optional<std::string> JsonText(const nlohmann::json& object, std::string_view key, std::string* why = nullptr);

// Parses JSON text without throwing; nullopt (and `why`) when it is not JSON. Bounded nesting.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* why = nullptr);

}  // namespace game::reply_values
