#pragma once
// The Facebook kind on the desktop: the user signs in with an OpenID Connect provider (its own
// setting), and the profile request answers from the verified ID token, as the profile reply would:
// {"id": sub, "name": ..., "email": ...}. The friend list comes from the game server's friend links
// once the server keeps them; until then its request answers with an error, which leaves the
// friends ranking as it is.
#include <string>

#include "game/services/FacebookService.h"
#include "game/services/OidcAccount.h"

namespace game {

class OidcFacebookService : public FacebookService {
public:
    static constexpr const char* kRefreshKey = "FaceBook_Refresh_Token";
    static constexpr const char* kNoFriendList = "the friend list is not available on this platform yet";

    OidcFacebookService(engine::Engine& engine, engine::signin::OidcProvider provider, engine::signin::BrowserOpener open);

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame) override;
    void ActivateApp() override {}
    bool IsLoggedIn() const override { return account_.signedIn(); }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const std::optional<FacebookResult>&)> done) override;
    void GraphGet(const std::string& query, std::function<void(const FacebookResult&)> done) override;
    std::string GrantedPermissions() const override { return account_.signedIn() ? "public_profile,email" : ""; }
    void LogOut() override { account_.SignOut(); }

    bool IsAvailable() const override { return account_.configured(); }
    std::string IdToken() const override { return account_.idToken(); }
    void Poll() override { account_.Poll(); }
    void WaitForSignIn() override { account_.Wait(); }

    OidcAccount& account() { return account_; }

private:
    OidcAccount account_;
    bool initialized_ = false;
};

}  // namespace game
