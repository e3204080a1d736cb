#pragma once
// The game manager: one instance for the game's whole life. When created it sets the screen up;
// from its first frame it walks the loading sequence, one step a frame (tables, characters,
// effects, quests, sign-in, the user record), then adds the play and lobby scenes and removes the
// title. Every frame after that it routes the back key by the screen on show (`stateIndex`).
// It also holds the run's speed-up level, which the rider sets and the animals read.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/data/Obscured.h"

namespace game {

// The loading steps. The numbers are not the order: CHECK_AUTH runs between LOAD_AUTH and LOAD_USER.
enum class Load_Step : int {
    LOAD_DATA = 0,
    LOAD_CHAR = 1,
    LOAD_EFFECT = 2,
    LOAD_QUEST = 3,
    LOAD_AUTH = 4,
    LOAD_USER = 5,
    CHECK_AUTH = 6,
    END = 7,
};
std::string_view ToString(Load_Step step);

// The screen the back key acts on: the values of `stateIndex`.
enum class GameState : int {
    None = -1,          // a death or the continue sequence running: the key does nothing
    Lobby = 0,          // the lobby, and the loading before it
    Run = 1,            // a run in play
    Paused = 2,         // a run paused
    ContinuePanel = 3,  // the continue panel open
    ResultPanel = 4,    // the result panel open
    TutorialPopup = 5,  // a tutorial popup open
};

class GameManager : public engine::Cloneable<GameManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "GameManager";
    static constexpr int kTargetFrameRate = 60;

    // While false, one loading step runs per frame. The lobby sets it true when its scene starts.
    bool Load_Complete = false;
    // The rider's object ("CharacterGroup"), looked up when the back key is first pressed.
    engine::Handle<engine::Object> csCharCon;
    ObscuredInt Selected_Cha_Id;
    Load_Step m_LoadingStep = Load_Step::LOAD_DATA;
    // The run's speed-up level: the rider writes it, the animals add level x 0.05 to their speed.
    ObscuredInt Increased_speed_level{0};
    // The sign-in kind read from the preference "IsAuth" (Auth_Type values).
    int AuthType = 0;
    // The user is identified (guest here, the sign-ins elsewhere).
    bool isAuthed = false;
    // The screen the back key acts on, a GameState value (kept as the number it is dumped as).
    ObscuredInt stateIndex{0};
    GameState State() const { return static_cast<GameState>(static_cast<int>(stateIndex)); }
    void SetState(GameState state) { stateIndex = static_cast<int>(state); }

    // The single instance; created on an object named "GameManager" when there is none.
    static GameManager& Instance();

    // Restarts the start-up: back to the title scene and LOAD_DATA.
    void Loading_Again();

    void Awake() override;
    void Start() override;
    void Update() override;
    bool CallMethod(std::string_view name) override;

private:
    // Acts on the back key by stateIndex.
    void Route_Back_Key(GameState state);
    void Loading_Step();
};

}  // namespace game
