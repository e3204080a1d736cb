#pragma once
// HTTP through libcurl's multi interface, driven from the calling thread: Poll() moves every
// transfer on without blocking, WaitAll() blocks until none is left. Only http and https are
// spoken, redirects are not followed, and a reply larger than the bound ends the request with an
// error instead of filling memory.
#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/platform/HttpTransport.h"

namespace engine {

class CurlHttpTransport : public HttpTransport {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};
    static constexpr std::size_t kDefaultMaxReplyBytes = 4u * 1024u * 1024u;

    CurlHttpTransport();
    // Requests still in flight fail with "request cancelled".
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    void Start(std::shared_ptr<HttpRequest> request) override;
    void Poll() override;
    void WaitAll() override;
    std::size_t InFlight() const override;

    // The whole request (connection included) must finish within this time. Applies to requests
    // started afterwards.
    void SetTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds Timeout() const;
    void SetMaxReplyBytes(std::size_t bytes);
    std::size_t MaxReplyBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
