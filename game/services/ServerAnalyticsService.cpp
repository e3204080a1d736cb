/*
 * Queues events as JSON text, mirrors the queue in a file and posts it from the front in batches,
 * one request at a time. LogEvent appends an event and Poll sends or settles a batch; both save
 * the queue after changing it. Events being sent stay at the front, counted by inFlight_, until
 * the server answers, so a run that ends before the reply sends them again next time.
 */
#include "game/services/ServerAnalyticsService.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"
#include "game/data/Sinfo.h"
#include "game/services/AdsAccount.h"

namespace game {

using nlohmann::json;

ServerAnalyticsService::ServerAnalyticsService(engine::Engine& engine, std::filesystem::path queueFile)
    : engine_(engine), file_(std::move(queueFile)) {
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        // A line cut short by a crash is dropped; the others are whole events.
        if (json::accept(line)) queue_.push_back(line);
    }
    while (queue_.size() > kQueueLimit) queue_.pop_front();
    // Leftover events count as logged at time 0, so even a few of them go out once the clock
    // passes 10 s.
    if (!queue_.empty()) oldestAt_ = 0.0;
}

void ServerAnalyticsService::LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) {
    json ps = json::array();
    for (const auto& p : params) {
        if (const auto* text = std::get_if<std::string>(&p.value))
            ps.push_back(json::array({p.name, *text}));
        else
            ps.push_back(json::array({p.name, std::get<std::int64_t>(p.value)}));
    }
    if (queue_.empty()) oldestAt_ = now_;
    // dump() without indentation escapes line breaks inside text, which keeps each event on one
    // line as the file's line-by-line reading requires.
    queue_.push_back(json{{"Name", name}, {"Params", ps}}.dump());
    if (queue_.size() > kQueueLimit) {
        // Never the events of a batch on its way.
        if (inFlight_ == 0) {
            // Poll later erases the first inFlight_ entries, so popping the front during a request
            // would make it erase events never sent.
            queue_.pop_front();
            engine_.log().Warning("Analytics queue full; the oldest event was dropped");
        }
    }
    Save();
}

void ServerAnalyticsService::Poll(double realtimeSeconds) {
    now_ = realtimeSeconds;
    if (request_) {
        if (!request_->isDone()) return;
        const bool rejected = common::IsRejectedReply(request_->text);
        if (request_->ok() && !rejected) {
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
            oldestAt_ = queue_.empty() ? -1.0 : now_;
        } else if (request_->status == 400) {
            // The server will never take this batch: keeping it would stop every later one.
            engine_.log().Warning("Analytics batch refused by the server; " + std::to_string(inFlight_) + " events dropped");
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
        } else {
            // Also reached by a successful reply that carries a rejection; the batch stays queued.
            retryAt_ = now_ + kRetrySeconds;
        }
        request_.reset();
        inFlight_ = 0;
        Save();
        return;
    }
    if (queue_.empty() || now_ < retryAt_) return;
    // Five events wait until 10 s have passed since oldestAt_; twenty go at once.
    if (queue_.size() < kBatchSize && now_ - oldestAt_ < kBatchDelaySeconds) return;
    const std::string userCode = AdsAccount::Of(engine_).User().User_Code();
    if (userCode.empty()) return;  // not signed in yet
    // At most 100 events travel together: 250 queued go as 100, 100 and 50.
    inFlight_ = std::min<std::size_t>(queue_.size(), kBatchSize * 5);
    std::string batch = "[";
    for (std::size_t i = 0; i < inFlight_; ++i) batch += (i ? "," : "") + queue_[i];
    batch += "]";
    request_ = engine_.Service<engine::HttpClient>().PostForm(
        Sinfo::Get(engine_).Uri + std::string(common::servicepath::Events),
        {{std::string(common::field::User_Code), userCode}, {std::string(common::servicefield::Events), batch}});
}

void ServerAnalyticsService::Save() const {
    if (file_.empty()) return;
    const auto tmp = std::filesystem::path(file_.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& e : queue_) out << e << "\n";
        if (!out) return;
    }
    // Renaming a finished copy over the old file means a crash while writing leaves the previous
    // queue readable.
    std::error_code ec;
    std::filesystem::rename(tmp, file_, ec);
}

}  // namespace game
