// What an operator watches, in the Prometheus text format on GET /metrics: requests by command and
// outcome, a latency histogram per command, rejected runs by reason, rate-limit hits, and the storage's
// retries and pool waits. Counting is lock-free on the request path (one slot per command).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/Storage.h"

namespace server {

class Metrics {
public:
    // The upper bounds of the latency histogram's buckets, in seconds.
    static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                         0.1,    0.25,  0.5,    1.0,   2.5,   5.0,  10.0};

    Metrics();

    // One answered request. `path` is the request's path; `outcome` the access log's outcome
    // ("ok", "rejected:<reason>", "bad_request:<field>", "not_found", "error"...).
    void Observe(std::string_view path, std::string_view outcome, int status, double seconds);

    // Figures the storage and the rules keep themselves, read when the page is rendered.
    struct External {
        std::uint64_t storageRetries = 0;
        Storage::Stats storage;
    };
    std::string Render(const External& external) const;

private:
    struct Series {
        std::array<std::atomic<std::uint64_t>, 7> outcomes{};   // by Outcome
        std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};  // the last: above them all
        std::atomic<std::uint64_t> micros{0};                    // sum of durations
    };
    static std::size_t OutcomeIndex(std::string_view outcome);
    std::size_t SeriesIndex(std::string_view path) const;

    std::vector<std::string> names_;   // per series: the command name, "health", "metrics", "other"
    std::unique_ptr<Series[]> series_;
    std::atomic<std::uint64_t> rateLimited_{0};
    mutable std::mutex reasonsMutex_;
    std::map<std::string, std::uint64_t, std::less<>> rejectedRuns_;  // Game_End rejections by reason
};

}  // namespace server
