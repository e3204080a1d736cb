#pragma once
// Facebook when it is not there: every call is recorded; the platform never finishes initialising,
// a login answers with an error and so does every Graph request. Tests switch it to answer as a
// working platform (a given login result and Graph replies).
#include <deque>
#include <string>
#include <vector>

#include "game/services/FacebookService.h"

namespace game {

class RecordingFacebookService : public FacebookService {
public:
    struct Call {
        std::string op;
        std::vector<std::string> args;
        bool operator==(const Call&) const = default;
    };
    static constexpr const char* kUnavailable = "Facebook is not available on this device";

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame) override;
    void ActivateApp() override;
    bool IsLoggedIn() const override { return loggedIn_; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const std::optional<FacebookResult>&)> done) override;
    void GraphGet(const std::string& query, std::function<void(const FacebookResult&)> done) override;
    std::string GrantedPermissions() const override { return loggedIn_ ? grantedPermissions : std::string(); }
    void LogOut() override;

    const std::vector<Call>& Calls() const { return calls_; }
    std::size_t CountOf(const std::string& op) const;

    // --- how it answers (defaults: unavailable)
    bool initSucceeds = false;
    // The login answer; nullopt answers with no result at all.
    std::optional<FacebookResult> loginResult = FacebookResult{kUnavailable, false, ""};
    // Graph replies, used in order; when they run out every request answers with an error.
    std::deque<FacebookResult> graphReplies;
    std::string grantedPermissions = "public_profile,email,user_friends";

    // The hide callback given to Init (tests call it as the platform would).
    const std::function<void(bool)>& hideCallback() const { return onHide_; }

private:
    std::vector<Call> calls_;
    bool initialized_ = false;
    bool loggedIn_ = false;
    std::function<void(bool)> onHide_;
};

}  // namespace game
