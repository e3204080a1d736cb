#pragma once
// Asynchronous HTTP form POSTs through a replaceable transport (libcurl on the desktop, a fake in
// tests). PostForm() returns at once; the request completes during a later Poll() or WaitAll().
#include <memory>
#include <string>

#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpTransport.h"

namespace engine {

class HttpClient {
public:
    explicit HttpClient(std::unique_ptr<HttpTransport> transport);

    std::shared_ptr<HttpRequest> PostForm(std::string url, HttpFields fields, HttpFields headers = {});

    void Poll();
    void WaitAll();
    std::size_t InFlight() const;

    // The transport in use; nullptr when there is none (every request then fails at once).
    HttpTransport* Transport() const { return transport_.get(); }
    // Replaces the transport; requests still in flight on the old one are cancelled.
    void SetTransport(std::unique_ptr<HttpTransport> transport) { transport_ = std::move(transport); }

private:
    std::unique_ptr<HttpTransport> transport_;
};

}  // namespace engine
