#pragma once
// Analytics delivered to the game server: events are queued, kept in a small file so that none is
// lost while the game is offline or closed, and posted in batches (ZB_Stats/Events) once 20 are
// waiting or 10 s after the oldest; a failed post is tried again 30 s later. The queue holds at most
// 1,000 events; beyond that the oldest are dropped (with a log line).
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/HttpRequest.h"
#include "game/services/AnalyticsService.h"

namespace engine {
class Engine;
}

namespace game {

class ServerAnalyticsService : public AnalyticsService {
public:
    static constexpr std::size_t kBatchSize = 20;
    static constexpr double kBatchDelaySeconds = 10.0;
    static constexpr double kRetrySeconds = 30.0;
    static constexpr std::size_t kQueueLimit = 1000;

    // Reads the events a previous run left in `queueFile`.
    ServerAnalyticsService(engine::Engine& engine, std::filesystem::path queueFile);

    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override;
    void Poll(double realtimeSeconds) override;

    std::size_t queued() const { return queue_.size(); }
    bool sending() const { return request_ != nullptr; }

private:
    void Save() const;

    engine::Engine& engine_;
    std::filesystem::path file_;
    std::deque<std::string> queue_;  // each event as its JSON text
    std::shared_ptr<engine::HttpRequest> request_;
    std::size_t inFlight_ = 0;       // events of the queue's front in the request
    double now_ = 0.0;
    double oldestAt_ = -1.0;         // when the oldest queued event was logged (or read)
    double retryAt_ = 0.0;
};

}  // namespace game
