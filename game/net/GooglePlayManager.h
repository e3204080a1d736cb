#pragma once
// Sign-in with Google Play Games: authenticates the local user with the game service and hands the
// player id to the protocol client. A failed sign-in ends the game through the forced-quit popup and
// makes the next start a guest start.
#include "engine/core/Component.h"

namespace game {

class GooglePlayManager : public engine::Cloneable<GooglePlayManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "GooglePlayManager";
    static GooglePlayManager& Instance();

    // True once the Google identity has been handed over; false after a sign-in answer and after
    // sign-out (the lobby labels its Google button by it).
    bool mAuthenticating = false;

    void Auth();
    void LogOut();
    engine::Sequence GetIdToken();

    void Awake() override;
    void Start() override;

};

}  // namespace game
