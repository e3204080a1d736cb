#pragma once
#include "common/DateTime.h"
// Facebook: sign-in (login with read permissions, then the profile, handed to the protocol client),
// the friend list for the friends ranking, and share links. The game stands still while a Facebook
// screen covers it.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "game/services/FacebookService.h"

namespace game {

class FBManager : public engine::Cloneable<FBManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "FBManager";
    // Seconds before a failed profile request is sent again (it is repeated without limit).
    static constexpr double kProfileRetrySeconds = 1.0;

    static FBManager& Instance();

    // True once the Facebook profile has been handed to the protocol client.
    bool isAuthed = false;

    void OnInitComplete();
    void OnHideGame(bool isGameShown);

    void Auth();
    void HandleResult(const std::optional<FacebookResult>& result);
    void getUserInfoFromFacebook();
    void DealWithProfilePicture(const FacebookResult& result);

    void Request_Friends_Ranking();
    void Check(const FacebookResult& result);

    void LogOut();

    // Share links, opened in the device's browser; every argument is URL-escaped.
    void ShareToFacebook(const std::string& linkParameter, const std::string& nameParameter,
                         const std::string& captionParameter, const std::string& descriptionParameter,
                         const std::string& pictureParameter, const std::string& redirectParameter);
    void ShareToTwitter(const std::string& textToDisplay, const std::string& language);
    // Captures the whole screen into a PNG named by the local time ("yyyy-MM-dd-HHmmss.png") and hands
    // it to the platform's share target.
    void Share_ScreenShot();
    // The file name of a share taken at this local time.
    static std::string ScreenShotFileName(const common::DateTime& localTime);
    void OnBtnFaceBook();
    void OnBtnTwitter();

    // Percent-encodes every byte but A-Z a-z 0-9 - . _ ~.
    static std::string EscapeDataString(const std::string& text);

    void Start() override;


private:
    engine::Sequence RetryProfile();
};

}  // namespace game
