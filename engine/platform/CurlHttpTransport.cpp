/*
 * Sends HTTP POST requests through one libcurl multi handle without blocking the caller. Start
 * packs a request into a Transfer and adds it to the multi handle; after that it advances only
 * while Poll or WaitAll runs Drive. Drive collects the finished transfers and Finish turns each
 * into Complete or Fail on its request, on the thread that made the call. The transfers map owns
 * whatever is in flight, keyed by easy handle.
 */
#include "engine/platform/CurlHttpTransport.h"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <string>

namespace engine {
namespace {

// Owns what libcurl only points to during a transfer: the body, the header list and the error
// buffer. It therefore has to stay at one address until its easy handle is removed from the multi
// handle.
struct Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string reply;
    std::size_t maxReply = 0;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list.
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A reply of exactly maxReply bytes is kept: with a limit of 10 and 8 bytes stored, a chunk of
    // 2 is appended and a chunk of 3 aborts.
    if (t->reply.size() + n > t->maxReply) {
        // libcurl reports the abort as a plain write error, so this flag lets Finish name the real
        // cause.
        t->tooLarge = true;
        return 0;  // makes libcurl abort the transfer
    }
    t->reply.append(data, n);
    return n;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct CurlHttpTransport::Impl {
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    std::size_t maxReply = kDefaultMaxReplyBytes;

    // Takes the transfer out of the map before telling the request, so InFlight no longer counts
    // it by then. The easy handle leaves the multi handle here and is freed when t goes out of
    // scope, in the order libcurl asks for.
    void Finish(CURL* easy, CURLcode result) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        curl_multi_remove_handle(multi, easy);

        // Stays 0 when the transfer ended before any response arrived.
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The size limit shows in two ways: OnData counted too many bytes, or libcurl saw from the
        // announced length that the reply would be too large.
        if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            t->request->Fail("reply larger than " + std::to_string(t->maxReply) + " bytes", status);
        } else if (result != CURLE_OK) {
            std::string why = t->errorBuffer[0] != '\0' ? std::string(t->errorBuffer) : curl_easy_strerror(result);
            while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
            t->request->Fail(why, status);
        } else {
            // Any HTTP status lands here, a 404 included, since libcurl counts a delivered error
            // page as success.
            t->request->Complete(status, std::move(t->reply));
        }
    }

    void Drive() {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            // The multi handle itself failed: nothing in flight can finish any more.
            const std::string why = std::string("HTTP transport failure: ") + curl_multi_strerror(mc);
            while (!transfers.empty()) {
                auto it = transfers.begin();
                it->second->request->Fail(why);
                // Must come before the erase, which frees the easy handle.
                curl_multi_remove_handle(multi, it->first);
                transfers.erase(it);
            }
            return;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            // The message does not outlive the removal of its handle inside Finish, so both values
            // are passed by value.
            if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
        }
    }
};

CurlHttpTransport::CurlHttpTransport() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->multi = curl_multi_init();
}

CurlHttpTransport::~CurlHttpTransport() {
    // Requests still in flight are failed rather than dropped. Handles are detached, then freed by
    // clear, and the multi handle is cleaned up last.
    for (auto& [easy, t] : impl_->transfers) {
        t->request->Fail("request cancelled");
        curl_multi_remove_handle(impl_->multi, easy);
    }
    impl_->transfers.clear();
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

void CurlHttpTransport::Start(std::shared_ptr<HttpRequest> request) {
    if (!request || request->isDone()) return;
    if (impl_->multi == nullptr) {
        request->Fail("HTTP transport unavailable");
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->body = t->request->Body();
    // The size limit and the timeout are read at the start; changing them later leaves running
    // transfers as they are.
    t->maxReply = impl_->maxReply;
    t->easy = curl_easy_init();
    if (t->easy == nullptr) {
        t->request->Fail("HTTP transport unavailable");
        return;
    }
    t->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // An empty value removes the Expect header, which libcurl may otherwise add to larger posts
    // and then wait for a go-ahead from the server.
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const auto& [name, value] : t->request->headers) {
        const std::string line = HttpRequest::HeaderLine(name, value);
        if (!line.empty()) t->headers = curl_slist_append(t->headers, line.c_str());
    }

    CURL* e = t->easy;
    const long timeoutMs = static_cast<long>(impl_->timeout.count());
    // The first option that fails skips the rest, and the request fails below without being
    // started.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, t->request->url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str()) == CURLE_OK;
    // With the size given, a body holding zero bytes is sent whole instead of ending at the first
    // one.
    ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxReply)) == CURLE_OK;
    // A redirect is not followed; its 3xx status and body reach the request as the reply.
    ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, "herdhop") == CURLE_OK;
    if (!ok) {
        t->request->Fail("HTTP request could not be set up");
        return;
    }
    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
        t->request->Fail("HTTP request could not be started");
        return;
    }
    // Only the pointer moves, so the addresses given to libcurl above stay valid.
    impl_->transfers.emplace(e, std::move(t));
}

void CurlHttpTransport::Poll() {
    if (impl_->transfers.empty()) return;
    impl_->Drive();
}

// Blocks until the map is empty, so a transfer added while it runs is waited for too.
void CurlHttpTransport::WaitAll() {
    while (!impl_->transfers.empty()) {
        impl_->Drive();
        if (impl_->transfers.empty()) break;
        // Sleeps until a socket is ready or libcurl's next timer is due (at most 100 ms).
        curl_multi_poll(impl_->multi, nullptr, 0, 100, nullptr);
    }
}

std::size_t CurlHttpTransport::InFlight() const { return impl_->transfers.size(); }

void CurlHttpTransport::SetTimeout(std::chrono::milliseconds timeout) { impl_->timeout = timeout; }
std::chrono::milliseconds CurlHttpTransport::Timeout() const { return impl_->timeout; }
void CurlHttpTransport::SetMaxReplyBytes(std::size_t bytes) { impl_->maxReply = bytes; }
std::size_t CurlHttpTransport::MaxReplyBytes() const { return impl_->maxReply; }

std::unique_ptr<HttpTransport> MakePlatformHttpTransport() { return std::make_unique<CurlHttpTransport>(); }

}  // namespace engine
