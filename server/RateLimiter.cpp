#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace server {

RateLimiter::RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

bool RateLimiter::Take(std::string_view key, TimePoint now, int& retryAfterSeconds) {
    retryAfterSeconds = 0;
    if (!enabled()) return true;
    auto& shard = shards_[std::hash<std::string_view>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mutex);
    // Buckets that have filled up again hold nothing worth keeping: dropped when the table grows.
    // A sweep that frees little moves the next one out, so a table of busy keys is not swept on every
    // request.
    if (shard.buckets.size() > shard.sweepAt) {
        for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
            const double secs = std::chrono::duration<double>(now - it->second.at).count();
            if (it->second.tokens + secs * perSecond_ >= burst_)
                it = shard.buckets.erase(it);
            else
                ++it;
        }
        shard.sweepAt = std::max<std::size_t>(20000, 2 * shard.buckets.size());
    }
    auto [it, fresh] = shard.buckets.try_emplace(std::string(key));
    Bucket& b = it->second;
    if (fresh) {
        b.tokens = burst_;
    } else {
        const double secs = std::max(0.0, std::chrono::duration<double>(now - b.at).count());
        b.tokens = std::min(burst_, b.tokens + secs * perSecond_);
    }
    b.at = now;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_)));
    return false;
}

}  // namespace server
