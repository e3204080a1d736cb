#include "engine/platform/HttpRequest.h"

#include <curl/curl.h>

#include <memory>

namespace engine {
namespace {

std::string Escape(const std::string& s) {
    if (s.empty()) return {};
    std::unique_ptr<char, decltype(&curl_free)> out(curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size())),
                                                    &curl_free);
    return out ? std::string(out.get()) : std::string();
}

}  // namespace

std::string HttpRequest::EncodeForm(const HttpFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += Escape(name);
        body += '=';
        body += Escape(value);
    }
    return body;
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
    error = why.empty() ? std::string("request failed") : std::move(why);
    done_ = true;
}

}  // namespace engine
