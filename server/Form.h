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

// Percent-encodes a text for a form (unreserved characters as they are, space as '+').
std::string FormEscape(std::string_view text);

}  // namespace server
