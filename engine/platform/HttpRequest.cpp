/*
 * Turns fields and headers into the text that is sent, and records how a request ended.
 * EncodeForm() builds the body from escaped names and values, and HeaderLine() returns one header
 * or an empty string. Complete(), Fail() and CompleteLike() set the outcome before done_ and
 * return early if done_ is already set, so a later call can't alter the first result.
 */
#include "engine/platform/HttpRequest.h"

#include <string>

namespace engine {
namespace {

// Percent-encodes every byte but the unreserved characters A-Z a-z 0-9 - . _ ~.
std::string Escape(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        // A plain char may be negative, and shifting it would give a negative index. As unsigned,
        // byte 0xC3 becomes %C3; a space becomes %20.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string HttpRequest::EncodeForm(const HttpFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // Even a field with an empty name and value adds "=", so an empty body means that no field
        // has been written.
        if (!body.empty()) body += '&';
        body += Escape(name);
        body += '=';
        body += Escape(value);
    }
    return body;
}

std::string HttpRequest::HeaderLine(const std::string& name, const std::string& value) {
    if (name.empty()) return {};
    for (unsigned char c : name) {
        const bool token = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' ||
                           c == '\'' || c == '*' || c == '+' || c == '^' || c == '`' || c == '|' || c == '~';
        if (!token) return {};
    }
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return {};
    }
    return name + ": " + value;
}

void HttpRequest::Complete(long httpStatus, std::string body) {
    if (done_) return;
    status = httpStatus;
    text = std::move(body);
    if (httpStatus < 200 || httpStatus > 299) error = "HTTP error " + std::to_string(httpStatus);
    done_ = true;
}

void HttpRequest::Fail(std::string why, long httpStatus) {
    if (done_) return;
    status = httpStatus;
    // ok() takes an empty error for success, so a failure needs some text.
    error = why.empty() ? std::string("request failed") : std::move(why);
    done_ = true;
}

void HttpRequest::CompleteLike(const HttpRequest& other) {
    if (done_ || !other.done_) return;
    status = other.status;
    text = other.text;
    error = other.error;
    done_ = true;
}

}  // namespace engine
