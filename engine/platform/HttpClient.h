#pragma once
// Asynchronous HTTP form POSTs through a replaceable transport (libcurl on the desktop, a fake in
// tests). PostForm() returns at once; the request completes during a later Poll() or WaitAll().
//
// The game's own requests (PostGameForm: those whose replies shape the simulation, made alike by a
// live game and its playback) are numbered in the order they are made (0 the first), so that a
// recording can say in which frame each reply was handed over, and a playback can hand each over
// in that frame and not before (a reply that lands sooner is held). BeginFrame() marks each frame's
// start. Other requests (analytics, ads, sign-ins) go out and come back as they land.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpTransport.h"

namespace engine {

class HttpClient {
public:
    explicit HttpClient(std::unique_ptr<HttpTransport> transport);

    std::shared_ptr<HttpRequest> PostForm(std::string url, HttpFields fields, HttpFields headers = {});
    // One of the game's own requests: numbered, its reply's frame recorded or held (see above).
    std::shared_ptr<HttpRequest> PostGameForm(std::string url, HttpFields fields, HttpFields headers = {});
    // One of the game's own requests sent again because its reply asked for it (503: the server was
    // busy): it keeps the number of the first, and a recording notes each reply, so a playback
    // (whose server answered the first at once) hands that answer over in the frame of the last.
    std::shared_ptr<HttpRequest> PostGameFormAgain(const HttpRequest& answered);

    void Poll();
    void WaitAll();
    // Requests whose replies have not been handed over yet (held ones among them).
    std::size_t InFlight() const;

    // The transport in use; nullptr when there is none (every request then fails at once).
    HttpTransport* Transport() const { return transport_.get(); }
    // Replaces the transport; requests still in flight on the old one are cancelled.
    void SetTransport(std::unique_ptr<HttpTransport> transport) { transport_ = std::move(transport); }

    // The start of a frame, once the frame's replies have come in (after its Poll or WaitAll):
    // replies that have landed since the last frame are handed over in this one.
    void BeginFrame();
    // Told the number of each request whose reply is handed over, as it is (a recorder of the game).
    void SetHandOverObserver(std::function<void(std::uint64_t request)> observer);
    // Playback: the reply to request i is handed over no earlier than frame `frames[i]` (frames
    // counted by BeginFrame from 0; kNever or past the end: not while the recording lasts). From
    // frame `recordedFrames` on, replies are handed over as they land.
    static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
    void HoldReplies(std::vector<std::uint32_t> frames, std::uint64_t recordedFrames);
    // Frames begun so far.
    std::uint64_t frames() const { return frames_; }

private:
    struct Pending {
        std::uint64_t index = 0;
        std::shared_ptr<HttpRequest> game;  // what the game holds
        std::shared_ptr<HttpRequest> wire;  // what the transport completes (the same unless held)
    };
    std::shared_ptr<HttpRequest> Post(std::uint64_t index, std::string url, HttpFields fields, HttpFields headers);
    // Hands over the replies that have landed and are due.
    void HandOver();
    bool Due(std::uint64_t index) const;

    std::unique_ptr<HttpTransport> transport_;
    std::uint64_t nextIndex_ = 0;
    std::uint64_t frames_ = 0;  // BeginFrame calls so far: the current frame is frames_ - 1
    std::function<void(std::uint64_t)> observer_;
    bool holding_ = false;
    std::vector<std::uint32_t> holdFrames_;
    std::uint64_t recordedFrames_ = 0;
    std::vector<Pending> pending_;  // the game's requests whose replies are not handed over yet
};

}  // namespace engine
