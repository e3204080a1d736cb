// Base64 in the standard alphabet with padding, as replays travel in a form field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

std::string EncodeBase64(std::string_view bytes);
// Strict: the length a multiple of four, padding only at the end, no other character, and zero bits
// under the padding (so every byte string has exactly one text). nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace common
