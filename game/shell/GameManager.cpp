/*
 * Runs start-up as a state machine and turns the back key into an action for the current screen.
 * Update calls Loading_Step until Load_Complete is set; a step either does its work and stores the
 * next one or, while waiting for a sign-in or a reply, leaves the step unchanged and is tried
 * again next frame. Order matters: user data is requested only once isAuthed is true, and the play
 * and lobby scenes are loaded only after that data has been applied.
 */
#include "game/shell/GameManager.h"

#include <string>

#include "common/Protocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/data/DataManager.h"
#include "game/progress/QuestManager.h"
#include "game/shell/AccountLoader.h"
#include "game/shell/MsgManager.h"
#include "game/shell/Screen.h"
#include "game/shell/ShellHooks.h"

namespace game {

std::string_view ToString(Load_Step step) {
    switch (step) {
        case Load_Step::LOAD_DATA: return "LOAD_DATA";
        case Load_Step::LOAD_CHAR: return "LOAD_CHAR";
        case Load_Step::LOAD_EFFECT: return "LOAD_EFFECT";
        case Load_Step::LOAD_QUEST: return "LOAD_QUEST";
        case Load_Step::LOAD_AUTH: return "LOAD_AUTH";
        case Load_Step::LOAD_USER: return "LOAD_USER";
        case Load_Step::CHECK_AUTH: return "CHECK_AUTH";
        case Load_Step::END: return "END";
    }
    return "UNKNOWN";
}

GameManager& GameManager::Instance() { return engine::Engine::Current().GetManager<GameManager>(); }

void GameManager::Awake() {
    engine::Engine& e = engine();
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());

    // Portrait 9:16 at the display's full height, in a window; never sleeping; 60 frames a second.
    Screen& screen = Screen::Of(e);
    // Multiplying first matters: a height of 1920 gives 1920 * 9 / 16 = 1080, whereas 9 / 16 on
    // its own is 0 in integer arithmetic.
    screen.SetResolution(screen.displayHeight * 9 / 16, screen.displayHeight, false);
    screen.orientation = ScreenOrientation::Portrait;
    screen.sleepTimeout = Screen::kNeverSleep;
    screen.targetFrameRate = kTargetFrameRate;
}

void GameManager::Start() {
    engine().log().Info("Game Manager Initiate");
    Load_Complete = false;
    m_LoadingStep = Load_Step::LOAD_DATA;
}

void GameManager::Update() {
    if (engine::ui::GetKeyDown(engine::ui::Key::Back)) {
        // A press before the rider exists leaves the handle empty, and the search is made again at
        // the next press.
        if (!csCharCon) {
            if (engine::Object* rider = engine().Find("CharacterGroup")) csCharCon = rider->handle();
        }
        // Read once, before routing, because a handler may change stateIndex; the routing and the
        // test after it then both judge the screen that was on show when the key was pressed.
        const GameState state = State();
        Route_Back_Key(state);
        // Only in the lobby (and during loading) does the frame go on to its loading step.
        if (state != GameState::Lobby) return;
    }
    if (!Load_Complete) Loading_Step();
}

void GameManager::Route_Back_Key(GameState state) {
    engine::Engine& e = engine();
    switch (state) {
        case GameState::Lobby:
            // Before the lobby is up (during loading) nothing answers, and the key is ignored.
            if (auto* lobby = LobbyShellHooks::Find(e)) lobby->On_Click_Android_Back();
            return;
        case GameState::Run:
        case GameState::Paused:
        case GameState::ContinuePanel:
        case GameState::ResultPanel: {
            auto* play = PlayShellHooks::Find(e);
            if (play == nullptr) return;
            // These tests use the copied state, so a Pause_On that moves the game to Paused cannot
            // also trigger Pause_Off within the same press.
            if (state == GameState::Run) play->Pause_On();
            if (state == GameState::Paused) play->Pause_Off();
            if (state == GameState::ContinuePanel) play->ContinuePanel_CancelBtn();
            if (state == GameState::ResultPanel) play->ResultPanel_MainBtn();
            return;
        }
        case GameState::TutorialPopup:
            if (auto* tuto = TutoShellHooks::Find(e)) tuto->Tuto_TouchFunc();
            return;
        case GameState::None:
            return;
    }
    // Any other value: nothing.
}

// Each call runs a single case and only stores the next step, so the seven working steps,
// LOAD_DATA to LOAD_USER, take at least seven frames.
void GameManager::Loading_Step() {
    engine::Engine& e = engine();
    switch (m_LoadingStep) {
        case Load_Step::LOAD_DATA:
            DataManager::LoadTablesInfo();
            m_LoadingStep = Load_Step::LOAD_CHAR;
            break;
        case Load_Step::LOAD_CHAR:
            ChaManager::Instance().Mgr_Init();
            m_LoadingStep = Load_Step::LOAD_EFFECT;
            break;
        case Load_Step::LOAD_EFFECT:
            m_LoadingStep = Load_Step::LOAD_QUEST;
            break;
        case Load_Step::LOAD_QUEST:
            QuestManager::Instance().Mgr_Init();
            m_LoadingStep = Load_Step::LOAD_AUTH;
            break;
        case Load_Step::LOAD_AUTH: {
            AccountLoader& net = AccountLoader::Of(e);
            if (net.CheckNetwork() == 0) MsgManager::Instance().Message_On("", Msg_Type::Force_Quit_By_Network);
            auto* prefs = e.TryService<engine::Prefs>();
            AuthType = prefs != nullptr ? prefs->GetInt("IsAuth", 0) : 0;
            if (AuthType < common::kAuthTypeMin || AuthType > common::kAuthTypeMax) {
                // Not a sign-in kind this game knows (an edited file, another version): start as a
                // guest, and store that so the sign-in operations see a guest too.
                e.log().Error("IsAuth " + std::to_string(AuthType) + " is not a sign-in kind; starting as a guest");
                AuthType = static_cast<int>(common::Auth_Type::Guest);
                prefs->SetInt("IsAuth", AuthType);
            }
            switch (AuthType) {
                case static_cast<int>(common::Auth_Type::FaceBook):
                    net.Auth_FaceBook();
                    break;
                case static_cast<int>(common::Auth_Type::Google):
                    net.Auth_Google();
                    break;
                case static_cast<int>(common::Auth_Type::Guest): {
                    const auto* device = e.TryService<engine::Device>();
                    // A guest waits for no sign-in answer, so isAuthed is set right here and
                    // CHECK_AUTH passes on the next frame. The Facebook and Google branches leave
                    // the flag to the sign-in, and CHECK_AUTH waits for it.
                    net.Set_Guest_Id(device != nullptr ? device->UniqueIdentifier() : std::string());
                    isAuthed = true;
                    break;
                }
                default:
                    // Apple (3) and unknown kinds: this sequence starts no sign-in.
                    break;
            }
            m_LoadingStep = Load_Step::CHECK_AUTH;
            break;
        }
        case Load_Step::CHECK_AUTH:
            // Leaving the step unchanged makes this a poll. Init is still called once per pass
            // through the sequence, as the step moves on straight after it.
            if (!isAuthed) break;
            AccountLoader::Of(e).Init(AuthType);
            m_LoadingStep = Load_Step::LOAD_USER;
            break;
        case Load_Step::LOAD_USER:
            if (!AccountLoader::Of(e).check_data_load()) break;
            if (auto* prefs = e.TryService<engine::Prefs>()) prefs->SetInt("Play_Count", 0);
            e.log().Info("Loading Complete.");
            // Both new scenes are requested before the title is unloaded, so the title is not
            // taken away ahead of its replacements.
            e.LoadScene("scPlay", engine::LoadSceneMode::Additive);
            e.LoadScene("scLobby", engine::LoadSceneMode::Additive);
            e.UnloadSceneAsync("scTitle");
            m_LoadingStep = Load_Step::END;
            break;
        // Idles here each frame until Load_Complete is set from outside; this class itself only
        // sets it to false.
        case Load_Step::END:
            break;
    }
}

void GameManager::Loading_Again() {
    engine::Engine& e = engine();
    e.UnloadSceneAsync("scPlay");
    e.UnloadSceneAsync("scLobby");
    e.LoadScene("scTitle", engine::LoadSceneMode::Single);
    // The manager is kept across scene loads, so its own progress has to be put back by hand: the
    // step returns to LOAD_DATA, and a false Load_Complete lets Update call Loading_Step again.
    m_LoadingStep = Load_Step::LOAD_DATA;
    Load_Complete = false;
}

// Makes Loading_Again callable by its text name; other names go on to Behaviour, and false means
// that neither knew the name.
bool GameManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<GameManager> table{{"Loading_Again", &GameManager::Loading_Again}};
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
