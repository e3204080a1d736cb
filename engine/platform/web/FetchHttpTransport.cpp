#include "engine/platform/web/FetchHttpTransport.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace engine::web {

struct FetchHttpTransport::Transfer {
    std::shared_ptr<HttpRequest> request;
    std::string body;
    // The request headers as the fetch wants them: name, value, ..., null. The strings they point
    // into live in `headerText`.
    std::vector<std::string> headerText;
    std::vector<const char*> headers;
    emscripten_fetch_t* fetch = nullptr;
    bool finished = false;  // the browser is done with it; the outcome waits for Poll()
    long status = 0;
    std::string reply;
    std::string error;
};

namespace {


// Closes a fetch without hearing from it again (closing one still running reports it aborted).
void Close(emscripten_fetch_t* fetch) {
    fetch->__attributes.onsuccess = nullptr;
    fetch->__attributes.onerror = nullptr;
    fetch->__attributes.onprogress = nullptr;
    fetch->__attributes.onreadystatechange = nullptr;
    emscripten_fetch_close(fetch);
}

void Finish(emscripten_fetch_t* fetch, bool success) {
    auto* t = static_cast<FetchHttpTransport::Transfer*>(fetch->userData);
    if (t == nullptr || t->finished) return;
    t->status = fetch->status;
    if (fetch->numBytes > FetchHttpTransport::kDefaultMaxReplyBytes) {
        t->error = "reply larger than " + std::to_string(FetchHttpTransport::kDefaultMaxReplyBytes) + " bytes";
    } else {
        if (fetch->data != nullptr && fetch->numBytes > 0) {
            t->reply.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
        if (!success && fetch->status == 0) {
            // No reply at all: the server is unreachable, the request timed out or was refused.
            t->error = fetch->statusText[0] != '\0' ? std::string(fetch->statusText) : std::string("network error");
        }
    }
    t->finished = true;
    t->fetch = nullptr;
    Close(fetch);
}

void OnSuccess(emscripten_fetch_t* fetch) { Finish(fetch, true); }
void OnError(emscripten_fetch_t* fetch) { Finish(fetch, false); }

}  // namespace

FetchHttpTransport::FetchHttpTransport() = default;

FetchHttpTransport::~FetchHttpTransport() {
    // Requests still on their way are left to the browser: closing a fetch that is being sent
    // makes the browser fail it half-made. They report to nobody.
    for (auto& t : transfers_) {
        if (t->fetch == nullptr) continue;
        t->fetch->userData = nullptr;
        t->fetch->__attributes.onsuccess = nullptr;
        t->fetch->__attributes.onerror = nullptr;
        t->fetch->__attributes.onprogress = nullptr;
        t->fetch->__attributes.onreadystatechange = nullptr;
    }
}

void FetchHttpTransport::Start(std::shared_ptr<HttpRequest> request) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->body = t->request->Body();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    t->headerText = {"Content-Type", "application/x-www-form-urlencoded"};
    for (const auto& [name, value] : t->request->headers) {
        if (HttpRequest::HeaderLine(name, value).empty()) continue;
        t->headerText.push_back(name);
        t->headerText.push_back(value);
    }
    for (const std::string& h : t->headerText) t->headers.push_back(h.c_str());
    t->headers.push_back(nullptr);
    attr.requestHeaders = t->headers.data();
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
    attr.timeoutMSecs = static_cast<unsigned long>(kDefaultTimeout.count());
    attr.userData = t.get();
    attr.onsuccess = &OnSuccess;
    attr.onerror = &OnError;
    Transfer* raw = t.get();
    transfers_.push_back(std::move(t));
    raw->fetch = emscripten_fetch(&attr, raw->request->url.c_str());
    if (raw->fetch == nullptr && !raw->finished) {
        raw->error = "the browser refused the request";
        raw->finished = true;
    }
}

void FetchHttpTransport::Poll() {
    // Complete in the order started, so replies keep their order within a frame.
    std::vector<std::unique_ptr<Transfer>> done;
    auto split = std::stable_partition(transfers_.begin(), transfers_.end(),
                                       [](const std::unique_ptr<Transfer>& t) { return !t->finished; });
    std::move(split, transfers_.end(), std::back_inserter(done));
    transfers_.erase(split, transfers_.end());
    for (auto& t : done) {
        if (!t->error.empty()) {
            t->request->Fail(t->error, t->status);
        } else {
            t->request->Complete(t->status, std::move(t->reply));
        }
    }
}

std::size_t FetchHttpTransport::InFlight() const { return transfers_.size(); }

}  // namespace engine::web

namespace engine {

std::unique_ptr<HttpTransport> MakePlatformHttpTransport() { return std::make_unique<web::FetchHttpTransport>(); }

}  // namespace engine
