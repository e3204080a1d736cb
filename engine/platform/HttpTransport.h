#pragma once
// How HTTP requests travel. The client hands every new request to Start(); the frame loop calls
// Poll() once a frame to complete the requests that have finished, and a headless loop calls
// WaitAll() before each frame so every reply lands on a frame that does not depend on the machine.
#include <cstddef>
#include <memory>

#include "engine/platform/HttpRequest.h"

namespace engine {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual void Start(std::shared_ptr<HttpRequest> request) = 0;
    // Completes the requests that have finished; never blocks.
    virtual void Poll() = 0;
    // Blocks until every request started so far has completed.
    virtual void WaitAll() = 0;
    virtual std::size_t InFlight() const = 0;
};

// The platform's own transport: libcurl on the desktop, fetch in the browser.
std::unique_ptr<HttpTransport> MakePlatformHttpTransport();

}  // namespace engine
