#pragma once
// One HTTP form POST and, once it has finished, its outcome. Requests are created by HttpClient and
// completed by a transport; the code that started one polls isDone() once a frame.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

class HttpRequest {
public:
    HttpRequest(std::string url_, HttpFields fields_) : url(std::move(url_)), fields(std::move(fields_)) {}

    std::string url;
    HttpFields fields;  // in the order they are sent
    // Extra request headers (name, value), sent after the form's content type. Names and values
    // holding a line break or a NUL are not sent (see HeaderLine).
    HttpFields headers;

    // The number HttpClient::PostGameForm gave it among the game's own requests; -1 for others.
    std::int64_t gameNumber = -1;

    // Set once the request has finished.
    std::string error;  // empty when the request succeeded
    long status = 0;    // the reply's HTTP status; 0 when no reply came
    std::string text;   // the reply body

    bool isDone() const { return done_; }
    bool ok() const { return done_ && error.empty(); }

    // The request body: application/x-www-form-urlencoded, fields in order, UTF-8 bytes
    // percent-encoded except the unreserved characters A-Z a-z 0-9 - . _ ~.
    std::string Body() const { return EncodeForm(fields); }
    static std::string EncodeForm(const HttpFields& fields);
    // "Name: value" for a header that can be sent as it is; empty when the name is not a token or
    // the value holds a control character other than tab (nothing can be smuggled into the request).
    static std::string HeaderLine(const std::string& name, const std::string& value);

    // For transports. A reply whose status is not 2xx also sets `error` ("HTTP error 404"), the
    // body being kept in `text`. Only the first completion counts.
    void Complete(long httpStatus, std::string body);
    void Fail(std::string why, long httpStatus = 0);
    // Completes it as `other` was completed (a reply held and handed over later).
    void CompleteLike(const HttpRequest& other);

private:
    bool done_ = false;
};

}  // namespace engine
