#include "engine/platform/HttpClient.h"

namespace engine {

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport) : transport_(std::move(transport)) {}

std::shared_ptr<HttpRequest> HttpClient::PostForm(std::string url, HttpFields fields, HttpFields headers) {
    auto request = std::make_shared<HttpRequest>(std::move(url), std::move(fields));
    request->headers = std::move(headers);
    if (transport_) {
        transport_->Start(request);
    } else {
        request->Fail("no HTTP transport");
    }
    return request;
}

void HttpClient::Poll() {
    if (transport_) transport_->Poll();
}

void HttpClient::WaitAll() {
    if (transport_) transport_->WaitAll();
}

std::size_t HttpClient::InFlight() const { return transport_ ? transport_->InFlight() : 0; }

}  // namespace engine
