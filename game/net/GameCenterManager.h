#pragma once
// Sign-in with Game Center (iOS): authenticates the local user with the game service and hands the
// player id and name to the protocol client. A failed sign-in is only logged. Nothing in the game
// starts it on this build.
#include "engine/core/Component.h"

namespace game {

class GameCenterManager : public engine::Cloneable<GameCenterManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "GameCenterManager";
    static GameCenterManager& Instance();

    bool mAuthenticating = false;

    void Apple_Login();
    engine::Sequence GetIdToken();
};

}  // namespace game
