/*
 * Signs the user in through the platform's game service in two steps. Apple_Login asks for
 * authentication, and on success its callback starts the GetIdToken sequence, which copies the
 * local user's name and id into the protocol client. mAuthenticating is cleared when the answer
 * comes and set again once that hand-over begins.
 */
#include "game/net/GameCenterManager.h"

#include "engine/core/Engine.h"
#include "game/net/NetworkingManager.h"
#include "game/services/PlatformServices.h"
#include "game/shell/GameManager.h"

namespace game {

GameCenterManager& GameCenterManager::Instance() { return engine::Engine::Current().GetManager<GameCenterManager>(); }

void GameCenterManager::Apple_Login() {
    // The answer can come after this manager is gone; the handle then gives null and the callback
    // does nothing.
    auto self = handleAs<GameCenterManager>();
    PlatformServices::Of(engine()).Game().Authenticate([self](bool success) {
        GameCenterManager* m = self.get();
        if (m == nullptr) return;
        engine::Engine& e = m->engine();
        m->mAuthenticating = false;
        if (!success) {
            e.log().Warning("Failed to sign in with Game Center.");
            return;
        }
        const GameServiceUser u = PlatformServices::Of(e).Game().LocalUser();
        e.log().Info("Login successful!");
        e.log().Info("Local user's username is " + u.userName);
        e.log().Info("Local user's id is " + u.id);
        m->StartSequence("GetIdToken", m->GetIdToken());
    });
}

engine::Sequence GameCenterManager::GetIdToken() {
    engine::Engine& e = engine();
    mAuthenticating = true;
    const GameServiceUser u = PlatformServices::Of(e).Game().LocalUser();
    e.log().Info("IOS User's NickName = " + u.userName);
    NetworkingManager& net = NetworkingManager::Instance();
    // The nickname goes in before Set_User_Id, which may start an Auth_Change request built from
    // the same record.
    net.User().User_nick(u.userName);
    net.Set_User_Id(u.id, Auth_Type::Apple);
    GameManager::Instance().isAuthed = true;
    co_await engine::NextFrame();
}

}  // namespace game
