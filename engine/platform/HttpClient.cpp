/*
 * Sends form posts through the transport and decides when the game's own replies reach the game. A
 * numbered request goes through Post() into pending_ and leaves it in HandOver(), once its wire
 * request is done and Due() allows it. Without holding, game and wire are one object, so
 * HandOver() only reports the number. While holding, the game's object stays unfinished until
 * CompleteLike() copies the outcome. HoldReplies() has to come before the requests it should hold,
 * because Post() decides on the copy.
 */
#include "engine/platform/HttpClient.h"

#include <algorithm>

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

std::shared_ptr<HttpRequest> HttpClient::PostGameForm(std::string url, HttpFields fields, HttpFields headers) {
    return Post(nextIndex_++, std::move(url), std::move(fields), std::move(headers));
}

std::shared_ptr<HttpRequest> HttpClient::PostGameFormAgain(const HttpRequest& answered) {
    // Without a number to reuse, the request is posted as a new one and takes the next number.
    if (answered.gameNumber < 0) return PostGameForm(answered.url, answered.fields, answered.headers);
    return Post(static_cast<std::uint64_t>(answered.gameNumber), answered.url, answered.fields, answered.headers);
}

std::shared_ptr<HttpRequest> HttpClient::Post(std::uint64_t index, std::string url, HttpFields fields, HttpFields headers) {
    auto request = std::make_shared<HttpRequest>(std::move(url), std::move(fields));
    request->headers = std::move(headers);
    request->gameNumber = static_cast<std::int64_t>(index);
    if (!transport_) {
        request->Fail("no HTTP transport");
        // This request never enters pending_, so the observer is told here instead of by
        // HandOver().
        if (observer_) observer_(index);
        return request;
    }
    Pending p{index, request, request};
    if (holding_) {
        // The transport completes a copy; the game's request is completed from it when it is due.
        p.wire = std::make_shared<HttpRequest>(request->url, request->fields);
        p.wire->headers = request->headers;
    }
    transport_->Start(p.wire);
    pending_.push_back(std::move(p));
    // A transport may answer at once: within this frame, as it would live.
    HandOver();
    return request;
}

bool HttpClient::Due(std::uint64_t index) const {
    // The current frame is frames_ - 1, so this holds from frame recordedFrames_ on: with 100
    // recorded frames, from the 101st BeginFrame() call.
    if (!holding_ || frames_ > recordedFrames_) return true;
    if (index >= holdFrames_.size() || holdFrames_[index] == kNever) return false;
    // A hold frame of 5 is met when frames_ reaches 6. The test for 0 keeps the unsigned
    // subtraction from wrapping before the first frame.
    return frames_ > 0 && holdFrames_[index] <= frames_ - 1;
}

void HttpClient::HandOver() {
    if (pending_.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        Pending& p = pending_[i];
        if (!p.wire->isDone() || !Due(p.index)) {
            // Entries still waiting slide down over the finished ones and keep their order: of A,
            // B, C with only B done, C moves to slot 1.
            if (kept != i) pending_[kept] = std::move(p);
            ++kept;
            continue;
        }
        if (p.wire != p.game) p.game->CompleteLike(*p.wire);
        if (observer_) observer_(p.index);
    }
    pending_.resize(kept);
}

void HttpClient::Poll() {
    if (transport_) transport_->Poll();
    // Only a playback hands over between frames what is due already; a recording marks replies in
    // the frame that first sees them (BeginFrame).
    if (holding_) HandOver();
}

void HttpClient::WaitAll() {
    if (transport_) transport_->WaitAll();
    if (holding_) HandOver();
}

void HttpClient::BeginFrame() {
    ++frames_;
    HandOver();
}

void HttpClient::SetHandOverObserver(std::function<void(std::uint64_t)> observer) { observer_ = std::move(observer); }

void HttpClient::HoldReplies(std::vector<std::uint32_t> frames, std::uint64_t recordedFrames) {
    holding_ = true;
    holdFrames_ = std::move(frames);
    recordedFrames_ = recordedFrames;
}

std::size_t HttpClient::InFlight() const {
    std::size_t held = 0;
    // A reply that has landed but is not due is finished for the transport, so it is counted from
    // pending_.
    if (holding_)
        for (const Pending& p : pending_) held += p.wire->isDone() ? 1 : 0;
    return (transport_ ? transport_->InFlight() : 0) + held;
}

}  // namespace engine
