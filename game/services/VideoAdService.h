#pragma once
// The second ads service: video ads from a placement that answer failed, skipped or finished.
#include <functional>
#include <string>
#include <string_view>

namespace game {

enum class ShowResult { Failed, Skipped, Finished };

constexpr std::string_view ShowResultName(ShowResult r) {
    switch (r) {
        case ShowResult::Failed: return "Failed";
        case ShowResult::Skipped: return "Skipped";
        case ShowResult::Finished: return "Finished";
    }
    return "Failed";
}

struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
    // The purpose of the ad (an Ad_Type value); a service that verifies views with the game server
    // starts the view for it.
    int purpose = -1;
};

class VideoAdService {
public:
    virtual ~VideoAdService() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize(const std::string& gameId) = 0;
    // Whether a placement has an ad ready; the empty name is the default placement.
    virtual bool IsReady(std::string_view placement = {}) const = 0;
    // Shows the default placement; the answer goes to the options' callback.
    virtual void Show(const ShowOptions& options) = 0;
    // Delivers answers that are due; the owning manager calls it once a frame with the real time.
    virtual void Poll(double realtimeSeconds) = 0;
};

}  // namespace game
