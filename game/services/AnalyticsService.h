#pragma once
// The analytics service: named events with parameters. Delivery is the service's business; the game
// neither waits for nor checks it.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace game {

struct AnalyticsParam {
    std::string name;
    std::variant<std::string, std::int64_t> value;
    bool operator==(const AnalyticsParam&) const = default;
};

// The service's standard event and parameter names.
namespace analytics {
inline constexpr const char* kEventLogin = "login";
inline constexpr const char* kEventPostScore = "post_score";
inline constexpr const char* kEventSignUp = "sign_up";
inline constexpr const char* kParamScore = "score";
inline constexpr const char* kParamLevel = "level";
inline constexpr const char* kParamCharacter = "character";
}  // namespace analytics

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) = 0;
    // Delivery work that is due (a service that sends batches); the manager calls it once a frame.
    virtual void Poll(double realtimeSeconds) { (void)realtimeSeconds; }
};

// Keeps every event in memory (nothing leaves the device); tests and the dump read them.
class RecordingAnalyticsService : public AnalyticsService {
public:
    struct Event {
        std::string name;
        std::vector<AnalyticsParam> params;
        bool operator==(const Event&) const = default;
    };
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override {
        events.push_back({name, params});
    }
    std::vector<Event> events;
};

}  // namespace game
