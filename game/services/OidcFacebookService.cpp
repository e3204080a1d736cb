#include "game/services/OidcFacebookService.h"

#include <nlohmann/json.hpp>

namespace game {

OidcFacebookService::OidcFacebookService(engine::Engine& engine, engine::signin::OidcProvider provider,
                                         engine::signin::BrowserOpener open)
    : account_(engine, std::move(provider), kRefreshKey, std::move(open)) {}

void OidcFacebookService::Init(std::function<void()> onInitComplete, std::function<void(bool)>) {
    // The browser is a window of its own on the desktop: the game is never covered, so the
    // visibility callback is not needed.
    initialized_ = true;
    if (onInitComplete) onInitComplete();
}

void OidcFacebookService::LogInWithReadPermissions(const std::vector<std::string>&,
                                                   std::function<void(const std::optional<FacebookResult>&)> done) {
    account_.SignIn([done = std::move(done)](const OidcAccount::Outcome& outcome) {
        if (!done) return;
        FacebookResult r;
        if (outcome.signedIn()) {
            r.rawResult = R"({"granted_permissions":["public_profile","email"]})";
        } else {
            r.error = outcome.error.empty() ? std::string("sign-in failed") : outcome.error;
            r.cancelled = outcome.kind == OidcAccount::Outcome::Kind::Cancelled;
        }
        done(r);
    });
}

void OidcFacebookService::GraphGet(const std::string& query, std::function<void(const FacebookResult&)> done) {
    if (!done) return;
    FacebookResult r;
    if (!account_.signedIn()) {
        r.error = "not signed in";
    } else if (query.rfind("/me?", 0) == 0) {
        const auto& c = account_.claims();
        // A profile without an e-mail still identifies the user: the e-mail is then empty.
        r.rawResult = nlohmann::json{{"id", c.subject}, {"name", c.name}, {"email", c.email}}.dump();
    } else if (query.rfind("/me/friends", 0) == 0) {
        if (friendList_) {
            friendList_(std::move(done));
            return;
        }
        r.error = kNoFriendList;
    } else {
        r.error = "unknown request " + query;
    }
    done(r);
}

}  // namespace game
