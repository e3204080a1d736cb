#pragma once
// The lobby manager: the lobby's menus and selection. This holds the part a run relies on: the lobby
// canvas that a run hides and EndGame shows again, the lobby's tap-to-start prompt, the double-jump
// option, the regular-ad check, the end of a tutorial opened from the lobby, and the lobby's start
// (the rider takes the stored character and tail effect). The menus, boxes, rankings and options
// are built on top of it.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

namespace game {

class CharacterController;

class LobbyManager : public engine::Cloneable<LobbyManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "LobbyManager";
    static constexpr const char* kCanvasName = "Lobby_Canvas";
    static constexpr const char* kTapToStartName = "TapToStart";
    // Minutes that must pass between two regular ads, and the runs played before the first.
    static constexpr int kRegularAdMinutes = 4;
    static constexpr int kRegularAdMinPlays = 3;

    engine::Handle<engine::Object> Lobby_Canvas;    // the whole lobby interface (scene)
    engine::Handle<engine::Object> TapToStart_Obj;  // the lobby's tap-to-start prompt
    engine::Handle<engine::Object> Move_Manager;    // the touch control a tap in the lobby starts a run with
    engine::Handle<CharacterController> csChar;
    // Double jump on: a tap during a run jumps again (scene value; the options switch it).
    bool isDoubleJump = true;
    // The rider's crash probe is in use (options).
    bool isUseColl = true;
    // The lobby's back-key state: 0 main lobby, 1 a menu is open, 2 the language panel, -1 quit question.
    int Lobby_index = 0;

    // The single instance: the live one, else a new object "LobbyManager".
    static LobbyManager& Instance();
    // The live instance, or null (a run without a lobby).
    static LobbyManager* Find();

    void Awake() override;
    void Start() override;
    bool CallMethod(std::string_view name) override;

    // Shows the lobby canvas (a run has been left).
    void EndGame();
    // Whether a regular full-screen ad may be shown now: no account perk, at least four minutes
    // since the last ad, and more than three runs played.
    bool Check_Regular_Ad();
    // A tutorial opened from the lobby has ended: back to the main lobby, the run's prompt off.
    void Lobby_Tutorial_Off();
    // Back to the main lobby (index 6 of the main buttons); the other menus come with the lobby.
    void OnClick_Main_Button(int index);

    engine::Sequence TapToStart_Blink();

private:
    void Register();
};

}  // namespace game
