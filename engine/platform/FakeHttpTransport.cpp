#include "engine/platform/FakeHttpTransport.h"

namespace engine {

void FakeHttpTransport::Start(std::shared_ptr<HttpRequest> request) {
    if (!request) return;
    requests_.push_back(request);
    bodies_.push_back(request->Body());
    pending_.push_back(std::move(request));
}

void FakeHttpTransport::CompletePending() {
    if (held_) return;
    // Taken out first: a handler may start further requests, which wait for the next call.
    auto batch = std::move(pending_);
    pending_.clear();
    for (auto& request : batch) {
        if (!handler_) {
            request->Fail("no fake reply");
            continue;
        }
        FakeHttpReply reply = handler_(request->url, request->fields);
        if (!reply.error.empty()) {
            request->Fail(std::move(reply.error), reply.status == 200 ? 0 : reply.status);
        } else {
            request->Complete(reply.status, std::move(reply.body));
        }
    }
}

}  // namespace engine
