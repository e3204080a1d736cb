/*
 * Turns each answered request into counters and prints them as Prometheus text. Observe maps the
 * path to a slot and the outcome to a column, then adds to that slot's atomics; Render walks the
 * same slots by index. Names and slots are laid out once in the constructor, so both index them
 * without a lock. Only the map of rejection reasons, which gains keys at run time, is guarded by a
 * mutex. Render may run while requests are being counted, so a page is not a snapshot of one
 * instant.
 */
#include "server/Metrics.h"

#include <cstdio>

#include "common/Protocol.h"
#include "common/ServiceProtocol.h"

namespace server {
namespace {

// The position is the index into Series::outcomes, so the length must match that array. "ok" must
// stay first, because Render prints column 0 even at zero, and "error" last, because OutcomeIndex
// falls back to the last entry.
constexpr std::array<std::string_view, 7> kOutcomes = {"ok",        "rejected",           "limited", "bad_request",
                                                       "not_found", "method_not_allowed", "error"};

// Six significant digits without trailing zeros: 0.0005 gives "0.0005" and 10.0 gives "10".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A label value in the exposition format: backslash, quote and newline escaped.
std::string Label(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '"') out += '\\';
        // A raw newline would end the sample line, so it becomes a backslash and the letter n; a
        // prefix alone, as for the quote, would not do.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

// The order here is a contract with SeriesIndex: commands, service commands, then exactly three
// extra names. A name added at the end would shift the offsets computed there and in Observe.
Metrics::Metrics() {
    for (const auto& c : common::Commands()) names_.emplace_back(c.name);
    for (const auto& c : common::ServiceCommands()) names_.emplace_back(c.name);
    names_.emplace_back("health");
    names_.emplace_back("metrics");
    names_.emplace_back("other");
    // make_unique value-initialises the array, so every counter starts at zero. Atomics cannot be
    // moved, hence an array of fixed size rather than a growing vector.
    series_ = std::make_unique<Series[]>(names_.size());
}

std::size_t Metrics::OutcomeIndex(std::string_view outcome) {
    // Only the part before the colon counts: "bad_request:nick" falls under "bad_request". Without
    // a colon, find gives npos and substr keeps the whole text.
    const auto kind = outcome.substr(0, outcome.find(':'));
    for (std::size_t i = 0; i < kOutcomes.size(); ++i)
        if (kOutcomes[i] == kind) return i;
    return kOutcomes.size() - 1;  // anything else counts as an error
}

// With 10 commands and 4 service commands, the third service command is slot 12, health 14,
// metrics 15 and the rest 16. Unknown paths share that last slot, so clients requesting made-up
// paths cannot add series.
std::size_t Metrics::SeriesIndex(std::string_view path) const {
    const std::size_t commands = names_.size() - 3;
    if (path == "/health") return commands;
    if (path == "/metrics") return commands + 1;
    if (const auto* cmd = common::FindCommandByPath(path)) {
        const auto all = common::Commands();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].id == cmd->id) return i;
    }
    if (const auto* cmd = common::FindServiceCommandByPath(path)) {
        const auto all = common::ServiceCommands();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].path == cmd->path) return common::Commands().size() + i;
    }
    return commands + 2;
}

void Metrics::Observe(std::string_view path, std::string_view outcome, int status, double seconds) {
    const std::size_t si = SeriesIndex(path);
    auto& s = series_[si];
    s.outcomes[OutcomeIndex(outcome)].fetch_add(1, std::memory_order_relaxed);
    // Bounds are inclusive, as the le label demands: 0.005 s lands in the 0.005 bucket, 0.006 s in
    // the 0.01 one. Above 10 s the loop ends at kBuckets.size(), the extra last bucket.
    std::size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    s.buckets[b].fetch_add(1, std::memory_order_relaxed);
    s.micros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);

    const bool rejected = outcome.starts_with("rejected:");
    const auto reason = rejected ? outcome.substr(9) : std::string_view();
    // One request adds one here, even when both the status and the outcome say it was limited.
    if (status == 429 || outcome.starts_with("limited")) rateLimited_.fetch_add(1, std::memory_order_relaxed);
    if (rejected && si < names_.size() - 3 && common::Commands()[si].id == common::Protocol::Game_Clear) {
        std::lock_guard lock(reasonsMutex_);
        // The map's transparent comparison lets find take the string_view as it is; a string is
        // built only for a reason not seen before.
        auto it = rejectedRuns_.find(reason);
        if (it == rejectedRuns_.end()) it = rejectedRuns_.emplace(std::string(reason), 0).first;
        ++it->second;
    }
}

std::string Metrics::Render(const External& ext) const {
    std::string o;
    o.reserve(16 * 1024);
    o += "# HELP herdhop_requests_total Requests answered, by command and outcome.\n"
         "# TYPE herdhop_requests_total counter\n";
    for (std::size_t i = 0; i < names_.size(); ++i)
        for (std::size_t k = 0; k < kOutcomes.size(); ++k) {
            const auto n = series_[i].outcomes[k].load(std::memory_order_relaxed);
            // Zero counts are left out to keep the page short, except "ok", which gives every
            // command at least one line from the start.
            if (n == 0 && k != 0) continue;
            o += "herdhop_requests_total{command=\"" + Label(names_[i]) + "\",outcome=\"" + std::string(kOutcomes[k]) +
                 "\"} " + std::to_string(n) + "\n";
        }
    o += "# HELP herdhop_request_duration_seconds Time from the request's arrival to its reply, by command.\n"
         "# TYPE herdhop_request_duration_seconds histogram\n";
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const auto& s = series_[i];
        std::uint64_t cumulative = 0;
        const std::string label = "command=\"" + Label(names_[i]) + "\"";
        for (std::size_t b = 0; b < kBuckets.size(); ++b) {
            // Observe fills one bucket per request, while the format wants running totals.
            // Requests of 0.0004 s and 0.003 s print as 1, 1, 1, 2 and stay at 2 from there on.
            cumulative += s.buckets[b].load(std::memory_order_relaxed);
            o += "herdhop_request_duration_seconds_bucket{" + label + ",le=\"" + Number(kBuckets[b]) + "\"} " +
                 std::to_string(cumulative) + "\n";
        }
        cumulative += s.buckets[kBuckets.size()].load(std::memory_order_relaxed);
        o += "herdhop_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(cumulative) + "\n";
        o += "herdhop_request_duration_seconds_sum{" + label + "} " +
             Number(static_cast<double>(s.micros.load(std::memory_order_relaxed)) / 1e6) + "\n";
        // The count reuses the running total instead of a counter of its own, so it equals the
        // +Inf bucket even while requests are being counted.
        o += "herdhop_request_duration_seconds_count{" + label + "} " + std::to_string(cumulative) + "\n";
    }
    o += "# HELP herdhop_rejected_runs_total Run results refused as tampered, by reason.\n"
         "# TYPE herdhop_rejected_runs_total counter\n";
    {
        std::lock_guard lock(reasonsMutex_);
        // Keeps the metric present before the first rejection; the "none" line goes away once a
        // real reason is counted.
        if (rejectedRuns_.empty()) o += "herdhop_rejected_runs_total{reason=\"none\"} 0\n";
        for (const auto& [reason, n] : rejectedRuns_)
            o += "herdhop_rejected_runs_total{reason=\"" + Label(reason) + "\"} " + std::to_string(n) + "\n";
    }
    o += "# HELP herdhop_rate_limited_total Requests refused by a rate limit.\n"
         "# TYPE herdhop_rate_limited_total counter\n"
         "herdhop_rate_limited_total " +
         std::to_string(rateLimited_.load(std::memory_order_relaxed)) + "\n";
    // From here on the storage figures come from the caller's External and are printed as given;
    // nothing in this class counts them.
    o += "# HELP herdhop_storage_retries_total Requests run again after a transient storage failure.\n"
         "# TYPE herdhop_storage_retries_total counter\n"
         "herdhop_storage_retries_total " +
         std::to_string(ext.storageRetries) + "\n";
    o += "# HELP herdhop_storage_pool_waits_total Transactions that waited for a pooled database connection.\n"
         "# TYPE herdhop_storage_pool_waits_total counter\n"
         "herdhop_storage_pool_waits_total " +
         std::to_string(ext.storage.poolWaits) + "\n";
    o += "# HELP herdhop_storage_pool_wait_seconds_total Time spent waiting for a pooled database connection.\n"
         "# TYPE herdhop_storage_pool_wait_seconds_total counter\n"
         "herdhop_storage_pool_wait_seconds_total " +
         Number(ext.storage.poolWaitSeconds) + "\n";
    o += "# HELP herdhop_storage_pool_connections Database connections of the pool.\n"
         "# TYPE herdhop_storage_pool_connections gauge\n"
         "herdhop_storage_pool_connections{state=\"in_use\"} " +
         std::to_string(ext.storage.poolInUse) + "\nherdhop_storage_pool_connections{state=\"max\"} " +
         std::to_string(ext.storage.poolSize) + "\n";
    return o;
}

}  // namespace server
