#include "game/headless/GameSetup.h"

#include "game/headless/GameHost.h"

namespace game {

void InstallGame(GameHost& host) {
    // The engine runs with no game yet: subsystems hook in here as they land.
    host.engine().log().Info("Herd Hopper engine started");
}

}  // namespace game
