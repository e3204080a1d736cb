// Token buckets by key (an address, an account): `perSecond` tokens come back each second up to
// `burst`; each request takes one. Kept in memory, per server instance; thread-safe. Time is the
// server's clock (the caller passes it in), so a server run on a set or simulated clock refills its
// buckets as that clock moves; a step back refills nothing, and refilling goes on from there.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class RateLimiter {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // perSecond <= 0 or burst < 1: no limit.
    RateLimiter(double perSecond, double burst);

    bool enabled() const { return perSecond_ > 0 && burst_ >= 1; }
    // Takes a token for `key`. False when none is left; retryAfterSeconds then says when one is back.
    bool Take(std::string_view key, TimePoint now, int& retryAfterSeconds);

private:
    struct Bucket {
        double tokens = 0;
        TimePoint at{};
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
        std::size_t sweepAt = 20000;  // size that starts the next sweep for full buckets
    };
    double perSecond_;
    double burst_;
    std::array<Shard, 16> shards_;
};

}  // namespace server
