/*
 * Makes the platform's game service active, signs the user in through it and passes the identity
 * on. Auth asks for authentication; on success its callback starts GetIdToken, which fills the
 * protocol client's record and has the lobby redo its sign-in labels. mAuthenticating drops to
 * false with each answer and becomes true in GetIdToken, so it marks a finished hand-over, not one
 * in progress.
 */
#include "game/net/GooglePlayManager.h"

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/net/LobbyHooks.h"
#include "game/net/NetworkingManager.h"
#include "game/services/PlatformServices.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"

namespace game {

GooglePlayManager& GooglePlayManager::Instance() { return engine::Engine::Current().GetManager<GooglePlayManager>(); }

// The service is made the game's game service as soon as the manager exists, so that a sign-in
// asked for in the same frame goes to it.
void GooglePlayManager::Awake() { PlatformServices::Of(engine()).Game().Activate(); }

void GooglePlayManager::Start() { engine().log().Info("GooglePlayManager Initiate."); }

void GooglePlayManager::Auth() {
    // A handle instead of this: the answer may arrive after the manager has been destroyed.
    auto self = handleAs<GooglePlayManager>();
    PlatformServices::Of(engine()).Game().Authenticate([self](bool success) {
        GooglePlayManager* m = self.get();
        if (m == nullptr) return;
        engine::Engine& e = m->engine();
        m->mAuthenticating = false;
        if (success) {
            const GameServiceUser u = PlatformServices::Of(e).Game().LocalUser();
            e.log().Info("Login successful!");
            e.log().Info("Local user's username is " + u.userName);
            e.log().Info("Local user's id is " + u.id);
            m->StartSequence("GetIdToken", m->GetIdToken());
            return;
        }
        e.log().Warning("Failed to sign in with Google Play Games.");
        MsgManager::Instance().Message_On("", Msg_Type::Force_Quit_By_Network);
        // With IsAuth back at 0, the next successful sign-in counts as a first one in Set_User_Id
        // and sends Auth_Change again.
        e.Service<engine::Prefs>().SetInt("IsAuth", 0);
    });
}

void GooglePlayManager::LogOut() {
    mAuthenticating = false;
    PlatformServices::Of(engine()).Game().SignOut();
}

engine::Sequence GooglePlayManager::GetIdToken() {
    engine::Engine& e = engine();
    mAuthenticating = true;
    const GameServiceUser u = PlatformServices::Of(e).Game().LocalUser();
    e.log().Info("Google User's NickName = " + u.userName);
    e.log().Info("Google User's Email = " + u.email);
    NetworkingManager& net = NetworkingManager::Instance();
    net.User().User_Code(u.id);
    net.Set_User_Id(u.id, Auth_Type::Google);
    GameManager::Instance().isAuthed = true;
    // Comes after mAuthenticating and the record are set, since the labels are drawn from that
    // state; without a lobby on show there is nothing to update.
    if (LobbyHooks* lobby = LobbyHooks::Find(e)) lobby->Check_Login();
    e.log().Info("Friends Loading...");
    co_await engine::NextFrame();
}

}  // namespace game
