#pragma once
// What the game shell asks of the screens that come later: the back key of the lobby, of the run's
// screens and of the tutorial, and the lobby's title overlay. The lobby manager, the run's HUD
// manager and the tutorial manager implement these; the shell finds them among the active objects,
// so neither side includes the other. With no screen to answer, the shell ignores the key.
#include "engine/core/Engine.h"

namespace game {

class LobbyShellHooks {
public:
    virtual ~LobbyShellHooks() = default;
    // The back key in the lobby (and during loading).
    virtual void On_Click_Android_Back() = 0;
    // The lobby's title overlay was clicked: hides it, opens the login bonus when one is due.
    virtual void Title_Off(engine::Object& title) = 0;

    static LobbyShellHooks* Find(engine::Engine& e) { return e.FindObjectOfType<LobbyShellHooks>(); }
};

class PlayShellHooks {
public:
    virtual ~PlayShellHooks() = default;
    virtual void Pause_On() = 0;                 // run in play
    virtual void Pause_Off() = 0;                // run paused
    virtual void ContinuePanel_CancelBtn() = 0;  // continue panel open
    virtual void ResultPanel_MainBtn() = 0;      // result panel open

    static PlayShellHooks* Find(engine::Engine& e) { return e.FindObjectOfType<PlayShellHooks>(); }
};

class TutoShellHooks {
public:
    virtual ~TutoShellHooks() = default;
    // A tutorial popup is open.
    virtual void Tuto_TouchFunc() = 0;

    static TutoShellHooks* Find(engine::Engine& e) { return e.FindObjectOfType<TutoShellHooks>(); }
};

}  // namespace game
