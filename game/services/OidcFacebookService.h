#pragma once
// The Facebook kind on the desktop: the user signs in with an OpenID Connect provider (its own
// setting), and the profile request answers from the verified ID token, as the profile reply would:
// {"id": sub, "name": ..., "email": ...}. The friend list is the game server's friend links (made by
// friend codes), in the format the friends ranking sends on.
#include <string>

#include "game/services/FacebookService.h"
#include "game/services/OidcAccount.h"

namespace game {

class OidcFacebookService : public FacebookService {
public:
    static constexpr const char* kRefreshKey = "FaceBook_Refresh_Token";
    static constexpr const char* kNoFriendList = "no friend list is kept for this account";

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
    // Where the friend list comes from (the game server's friend links); without one the friend
    // request answers with an error.
    using FriendList = std::function<void(std::function<void(const FacebookResult&)> done)>;
    void SetFriendList(FriendList list) { friendList_ = std::move(list); }

private:
    OidcAccount account_;
    bool initialized_ = false;
    FriendList friendList_;
};

}  // namespace game
