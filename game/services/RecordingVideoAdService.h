#pragma once
// The second ads service as a stand-in: a test placement that is always ready and whose ads play to
// the end after a short real-time delay (so a continue paid by an ad goes on), every call recorded.
// Tests change the readiness, the answer and the delay.
#include <optional>
#include <string>
#include <vector>

#include "game/services/VideoAdService.h"

namespace game {

class RecordingVideoAdService : public VideoAdService {
public:
    struct Call {
        std::string op;
        std::vector<std::string> args;
        bool operator==(const Call&) const = default;
    };

    bool IsInitialized() const override { return initialized_; }
    void Initialize(const std::string& gameId) override;
    bool IsReady(std::string_view placement = {}) const override;
    void Show(const ShowOptions& options) override;
    void Poll(double realtimeSeconds) override;

    const std::vector<Call>& Calls() const { return calls_; }
    std::size_t CountOf(const std::string& op) const;
    // An ad is on screen, its answer not yet given.
    bool showing() const { return pending_.has_value(); }

    // --- how it answers
    bool ready = true;
    ShowResult result = ShowResult::Finished;
    double answerDelaySeconds = 0.5;

private:
    struct Pending {
        ShowOptions options;
        ShowResult result;
        std::optional<double> shownAt;  // the first poll after the show
    };
    std::vector<Call> calls_;
    bool initialized_ = false;
    std::optional<Pending> pending_;
};

}  // namespace game
