#pragma once
// A transport for tests: a handler answers each request, every request is recorded, and replies
// land on the next Poll() (or WaitAll()), never during Start().
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/HttpTransport.h"

namespace engine {

struct FakeHttpReply {
    long status = 200;
    std::string body;
    std::string error;  // non-empty: the request fails with this error (a transport failure)
};

class FakeHttpTransport : public HttpTransport {
public:
    using Handler = std::function<FakeHttpReply(const std::string& url, const HttpFields& fields)>;

    // Without a handler every request fails with "no fake reply".
    explicit FakeHttpTransport(Handler handler = {}) : handler_(std::move(handler)) {}

    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    void Start(std::shared_ptr<HttpRequest> request) override;
    void Poll() override { CompletePending(); }
    void WaitAll() override { CompletePending(); }
    std::size_t InFlight() const override { return pending_.size(); }

    // While held, Poll() and WaitAll() complete nothing (to look at requests in flight).
    void Hold(bool hold) { held_ = hold; }

    // Every request started, in order, completed or not.
    const std::vector<std::shared_ptr<HttpRequest>>& Requests() const { return requests_; }
    // The encoded body of each request, parallel to Requests().
    const std::vector<std::string>& Bodies() const { return bodies_; }

private:
    void CompletePending();

    Handler handler_;
    bool held_ = false;
    std::vector<std::shared_ptr<HttpRequest>> pending_;
    std::vector<std::shared_ptr<HttpRequest>> requests_;
    std::vector<std::string> bodies_;
};

}  // namespace engine
