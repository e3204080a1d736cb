/*
 * Links the game to Facebook and to the share functions. Sign-in runs from Auth through the login
 * to the profile request, whose answer sets the user's identity, raises the isAuthed flags and
 * tells the lobby; a failed login falls back to a guest identity instead. The friend list is
 * fetched the same way and passed on to the game server for the ranking. Answers come through
 * callbacks, and those that need the manager hold a handle to it and do nothing if it is gone.
 * Links are shared by opening a web address with encoded parameters.
 */
#include "game/net/FBManager.h"

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "game/net/LobbyHooks.h"
#include "game/net/NetworkingManager.h"
#include "game/net/ReplyValues.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "game/shell/GameManager.h"

namespace game {

namespace {

FacebookService& Facebook(engine::Engine& e) { return PlatformServices::Of(e).Facebook(); }

}  // namespace

FBManager& FBManager::Instance() { return engine::Engine::Current().GetManager<FBManager>(); }

void FBManager::Start() {
    FacebookService& fb = Facebook(engine());
    if (fb.IsInitialized()) return;
    // A handle instead of this: the callbacks may run after the manager has been destroyed, and
    // get() then gives null.
    auto self = handleAs<FBManager>();
    fb.Init(
        [self] {
            if (FBManager* m = self.get()) m->OnInitComplete();
        },
        [self](bool shown) {
            if (FBManager* m = self.get()) m->OnHideGame(shown);
        });
}

void FBManager::OnInitComplete() {
    Facebook(engine()).ActivateApp();
    engine().log().Info("FaceBook Manager Initiate.");
}

// Game time stands still while the game is hidden. Coming back sets the scale to 1.0, whatever it
// was before.
void FBManager::OnHideGame(bool isGameShown) { engine().SetTimeScale(isGameShown ? 1.0 : 0.0); }

void FBManager::Auth() {
    engine().log().Info("Facebook Auth");
    FacebookService& fb = Facebook(engine());
    // A session that is still logged in needs no login dialog and goes straight to the profile.
    if (fb.IsLoggedIn()) {
        getUserInfoFromFacebook();
        return;
    }
    auto self = handleAs<FBManager>();
    fb.LogInWithReadPermissions({"public_profile", "email", "user_friends"},
                                [self](const std::optional<FacebookResult>& result) {
                                    if (FBManager* m = self.get()) m->HandleResult(result);
                                });
}

void FBManager::HandleResult(const std::optional<FacebookResult>& result) {
    // No result, an error, a cancelled dialog and an empty reply are all treated alike.
    if (!result || !result->error.empty() || result->cancelled || result->rawResult.empty()) {
        // At start-up (the sign-in step waits for an identity) a login that failed, was cancelled
        // or cannot be made on this device would leave the game waiting for ever: it starts as a
        // guest instead, and the next start does too. Signed in already, nothing changes.
        engine::Engine& e = engine();
        GameManager& game = GameManager::Instance();
        if (game.isAuthed) return;
        e.log().Warning("Facebook sign-in failed; starting as a guest");
        // Saved in the preferences for the next start; the line after it sets the same value for
        // this one.
        e.Service<engine::Prefs>().SetInt("IsAuth", static_cast<int>(common::Auth_Type::Guest));
        game.AuthType = static_cast<int>(common::Auth_Type::Guest);
        const auto* device = e.TryService<engine::Device>();
        NetworkingManager::Instance().Set_User_Id(device != nullptr ? device->UniqueIdentifier() : std::string(),
                                                  common::Auth_Type::Guest);
        // Raised last: whoever waits for this flag may go on at once and needs the user id already
        // set.
        game.isAuthed = true;
        return;
    }
    getUserInfoFromFacebook();
}

// Asks for name and email only. The answer goes to DealWithProfilePicture, which despite its name
// reads those texts and handles no picture.
void FBManager::getUserInfoFromFacebook() {
    auto self = handleAs<FBManager>();
    Facebook(engine()).GraphGet("/me?fields=name,email", [self](const FacebookResult& result) {
        if (FBManager* m = self.get()) m->DealWithProfilePicture(result);
    });
}

void FBManager::DealWithProfilePicture(const FacebookResult& result) {
    engine::Engine& e = engine();
    if (!result.error.empty()) {
        // Asked again, without limit, but not from inside the failed answer: a little later.
        StartSequence("RetryProfile", RetryProfile());
        return;
    }
    std::string why;
    // Each step runs only if the reply was parsed, and they share one reason text for the log.
    // Nothing is stored until both fields are read, so the user never ends up with a name from one
    // account and an old email.
    const auto profile = reply_values::ParseJson(result.rawResult, &why);
    const auto name = profile ? reply_values::JsonText(*profile, "name", &why) : std::nullopt;
    const auto mail = profile ? reply_values::JsonText(*profile, "email", &why) : std::nullopt;
    if (!profile || !name || !mail) {
        e.log().Error("Facebook profile cannot be read: " + why);
        return;
    }
    NetworkingManager& net = NetworkingManager::Instance();
    net.User().User_Name(*name);
    net.User().User_Email(*mail);
    // Gets the whole reply, not just an id. Failure shows in the user's sign-in kind, which is why
    // it is tested right after and before a flag is raised.
    net.Set_User_Id(result.rawResult, Auth_Type::FaceBook);
    if (net.User().Auth() == Auth_Type::Guest) return;  // the profile gave no identity (logged)
    GameManager::Instance().isAuthed = true;
    isAuthed = true;
    // With no lobby up there is nobody to tell; the flags are set by then and can be read later.
    if (LobbyHooks* lobby = LobbyHooks::Find(e)) lobby->Check_Login();
}

// Waits in real time, since OnHideGame may have stopped game time and a scaled wait would then
// never end. Another failed answer starts it again.
engine::Sequence FBManager::RetryProfile() {
    co_await engine::WaitForSecondsRealtime(kProfileRetrySeconds);
    getUserInfoFromFacebook();
}

void FBManager::Request_Friends_Ranking() {
    auto self = handleAs<FBManager>();
    Facebook(engine()).GraphGet("/me/friends?fields=id,name,scores", [self](const FacebookResult& result) {
        if (FBManager* m = self.get()) m->Check(result);
    });
}

void FBManager::Check(const FacebookResult& result) {
    engine::Engine& e = engine();
    // A failed friend list has no list to send; sending its empty text would only get the request
    // refused by the server, which ends the game.
    if (!result.error.empty()) {
        e.log().Warning("Facebook friend list not received: " + result.error);
        return;
    }
    LobbyHooks* lobby = LobbyHooks::Find(e);
    if (lobby == nullptr) {
        e.log().Warning("Friend list received with no lobby up; no ranking asked for.");
        return;
    }
    // The theme is read when the list arrives, not when it was asked for, so the ranking is for
    // the page the lobby is on by then.
    NetworkingManager::Instance().Protocol_Friends_Ranking(result.rawResult,
                                                           std::to_string(lobby->Current_Rank_Theme()));
}

void FBManager::LogOut() { Facebook(engine()).LogOut(); }

// Percent-encodes one value for a query, byte by byte: "a b" becomes "a%20b", and a two-byte UTF-8
// letter becomes two escapes. It also encodes ":" and "/", so it must not be run over a whole
// address.
std::string FBManager::EscapeDataString(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, because a negative char from a byte above 127 would index outside kHex.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

void FBManager::ShareToFacebook(const std::string& linkParameter, const std::string& nameParameter,
                                const std::string& captionParameter, const std::string& descriptionParameter,
                                const std::string& pictureParameter, const std::string& redirectParameter) {
    // Each value is encoded on its own, so an "&" or "=" inside a text cannot begin a new
    // parameter.
    const std::string url = std::string(service_ids::kFacebookFeedDialog) +
                            "?app_id=" + EscapeDataString(std::string(service_ids::kFacebookAppId)) +
                            "&link=" + EscapeDataString(linkParameter) + "&name=" + EscapeDataString(nameParameter) +
                            "&caption=" + EscapeDataString(captionParameter) +
                            "&description=" + EscapeDataString(descriptionParameter) +
                            "&picture=" + EscapeDataString(pictureParameter) +
                            "&redirect_uri=" + EscapeDataString(redirectParameter);
    engine().Service<engine::Application>().OpenURL(url);
}

void FBManager::ShareToTwitter(const std::string& textToDisplay, const std::string& language) {
    const std::string url = std::string(service_ids::kTwitterTweetIntent) + "?text=" + EscapeDataString(textToDisplay) +
                            "&lang=" + EscapeDataString(language);
    engine().Service<engine::Application>().OpenURL(url);
}

void FBManager::OnBtnFaceBook() {
    ShareToFacebook(std::string(service_ids::kGamePage), "My Funny Game", "My Caption Message",
                    "My Description Message", std::string(service_ids::kSharePicture),
                    std::string(service_ids::kFacebookHome));
}

// Cuts the text at fixed positions, so it depends on that exact format: the time 14:07:09 becomes
// 140709. Leaving out the colons matters because some file systems do not allow them in names.
std::string FBManager::ScreenShotFileName(const common::DateTime& localTime) {
    // "yyyy-MM-dd HH:mm:ss" -> "yyyy-MM-dd-HHmmss"
    std::string t = common::FormatDateTime(localTime);
    std::string out = t.substr(0, 10) + "-" + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2);
    return out + ".png";
}

void FBManager::Share_ScreenShot() {
    engine::Engine& e = engine();
    ShareRequest request;
    request.fileName = ScreenShotFileName(common::DateTimeFromSystem(e.Service<engine::Device>().LocalNow()));
    request.subject = "SUBJECT";
    request.chooserTitle = "Share Via";
    engine::Log& log = e.log();
    // An empty path means the share failed and why holds the reason. The callback uses the
    // engine's log and not the manager, so it needs no handle to it.
    PlatformServices::Of(e).Share().ShareScreenshot(request, [&log](const std::string& path, const std::string& why) {
        if (path.empty()) {
            log.Warning("Screenshot not shared: " + why);
        } else {
            log.Info("Screenshot shared: " + path);
        }
    });
}

// The page address goes in as the text of the tweet, so it is encoded like any other text.
void FBManager::OnBtnTwitter() { ShareToTwitter(std::string(service_ids::kGamePage), "kor"); }

}  // namespace game
