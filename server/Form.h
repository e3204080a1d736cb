// A URL-encoded form as the client posts it, parsed strictly, and the errors a request can end in.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Protocol.h"

namespace server {

// The request itself is malformed: answered with status 400 and the bad-request marker.
class BadRequest : public std::runtime_error {
public:
    BadRequest(std::string field, const std::string& message) : std::runtime_error(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

// The request is well formed but carries data that the game cannot have produced (or asks for what this
// account may not do): answered with the tampered-data marker.
class Rejected : public std::runtime_error {
public:
    Rejected(std::string reason, const std::string& message)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Too many requests from one address or account: answered 429 with Retry-After; nothing is applied.
class Limited : public std::runtime_error {
public:
    Limited(std::string reason, const std::string& message, int retryAfterSeconds)
        : std::runtime_error(message), reason_(std::move(reason)), retryAfter_(retryAfterSeconds) {}
    const std::string& reason() const { return reason_; }
    int retryAfter() const { return retryAfter_; }

private:
    std::string reason_;
    int retryAfter_;
};

class Form {
public:
    // Parses "a=1&b=x+y%21": '+' is a space, %XX a byte; names and values must be UTF-8 after decoding.
    // An empty body is a form without fields. Throws BadRequest (field "body") on a malformed body.
    static Form Parse(std::string_view body);

    // Checks that the form holds exactly the command's fields, each once (in any order), that the
    // integer fields are decimal 32-bit numbers and that constants have their value. Throws BadRequest
    // naming the first field at fault.
    void CheckFields(const common::Command& command) const;

    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    // The value of a field (the first when repeated), or nullptr.
    const std::string* Find(std::string_view name) const;
    // A field that CheckFields has accepted; throws BadRequest when it is missing.
    const std::string& Text(std::string_view name) const;
    int Int(std::string_view name) const;

    void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    // URL-encodes the fields in order (for tests and the load bench).
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Texts the server stores (identities, nicknames) and writes into the user-data XML hold only
// characters that XML 1.0 allows and no control characters: C0 (U+0000-U+001F), DEL and C1
// (U+007F-U+009F), U+FFFE and U+FFFF are refused. The text must be valid UTF-8 already.
bool IsStorableText(std::string_view utf8);
// The text with every character that IsStorableText refuses (and any invalid byte) replaced by U+FFFD,
// for writing rows stored before the rule into XML.
std::string StorableText(std::string_view utf8);

// Percent-encodes a text for a form (unreserved characters as they are, space as '+').
std::string FormEscape(std::string_view text);

}  // namespace server
