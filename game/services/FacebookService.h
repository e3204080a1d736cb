#pragma once
// The Facebook platform: initialisation, login with read permissions, Graph requests and log out.
// Answers come through callbacks on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game {

// The answer to a login or a Graph request.
struct FacebookResult {
    std::string error;      // empty: no error
    bool cancelled = false;  // the user closed the dialog
    std::string rawResult;  // the reply text (JSON)
};

class FacebookService {
public:
    virtual ~FacebookService() = default;

    virtual bool IsInitialized() const = 0;
    // `onInitComplete` once the platform is ready; `onHideGame(false)` while a Facebook screen covers
    // the game and `onHideGame(true)` when the game shows again.
    virtual void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame) = 0;
    // Reports the app activation.
    virtual void ActivateApp() = 0;
    virtual bool IsLoggedIn() const = 0;
    // The answer may be absent (nullopt) when the platform gave none.
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const std::optional<FacebookResult>&)> done) = 0;
    // A Graph request with method GET ("/me?fields=name,email").
    virtual void GraphGet(const std::string& query, std::function<void(const FacebookResult&)> done) = 0;
    // The permissions granted to the current access token, comma-separated.
    virtual std::string GrantedPermissions() const = 0;
    virtual void LogOut() = 0;

    // As for the game service (GameService.h).
    virtual bool IsAvailable() const { return true; }
    virtual std::string IdToken() const { return {}; }
    virtual void Poll() {}
    virtual void WaitForSignIn() {}
};

}  // namespace game
