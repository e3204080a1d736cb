#pragma once
// HTTP in the browser: every form POST goes out through Emscripten's fetch. Replies arrive
// between frames (the browser's event loop); they are kept until the next Poll(), so the game
// sees every reply at the start of a frame, as with the desktop's transport. The page cannot
// block, so WaitAll() completes only what has arrived: a loop that wants the headless rule
// (no frame while a request is in flight) holds its frames while InFlight() is not zero.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/HttpTransport.h"

namespace engine::web {

class FetchHttpTransport : public HttpTransport {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};
    static constexpr std::size_t kDefaultMaxReplyBytes = 4u << 20;

    FetchHttpTransport();
    ~FetchHttpTransport() override;
    FetchHttpTransport(const FetchHttpTransport&) = delete;
    FetchHttpTransport& operator=(const FetchHttpTransport&) = delete;

    void Start(std::shared_ptr<HttpRequest> request) override;
    void Poll() override;
    void WaitAll() override { Poll(); }
    std::size_t InFlight() const override;

    struct Transfer;  // one request on its way (public for the fetch callbacks)

private:
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace engine::web
