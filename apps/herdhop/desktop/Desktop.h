#pragma once
// The desktop front end of the game: an SDL2 window with an OpenGL 3.3 core (or OpenGL ES 3.0)
// context showing the game in portrait 9:16 with bars when the window is another shape; the
// GL renderer and the SDL audio backend installed on the host's engine; the mouse (and touch)
// as the UI's pointer, Esc and Backspace as the back key, closing the window as quitting.
// Frames run at the display's refresh (vsync) with the measured frame time; the physics step
// stays the fixed one, so the game plays as it does headless.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/headless/Script.h"

namespace game {
class GameHost;
}

namespace desktop {

struct DesktopOptions {
    long long frames = -1;                  // stop after this many frames (-1: until closed)
    std::vector<game::ScriptEvent> script;  // scripted input, delivered like headless
    std::string scriptPath;                 // for messages
    std::string screenshot;                 // a PNG of the last frame (with `frames`)
    std::vector<std::pair<std::uint64_t, std::string>> shots;  // PNGs of given frames
    std::vector<std::pair<std::uint64_t, std::string>> dumps;  // JSON snapshots of given frames
    std::string galleryDir;                 // contact sheets of every model written here first
    bool stats = false;                     // print frame timings at exit
    bool fixedStep = false;                 // 1/60 s a frame whatever the clock says; replies waited for
    // Every reply in flight lands before the next frame (the embedded server on loopback answers
    // in a few milliseconds): the replies come in on the frames a replay of the session gives them.
    bool waitForReplies = false;
    bool uncapped = false;                  // no vsync and no frame limit
    bool mute = false;                      // no audio device
    int windowHeight = 0;                   // 0: 90 % of the screen's usable height
    bool fullscreen = false;
    // The current theme (1..4) for the scene's light and fog; null: theme 1.
    std::function<int()> currentTheme;
    // Called before every frame (a bot playing in the window queues its input there).
    std::function<void()> beforeFrame;
    // Called after every frame: a picture to write of it now (empty: none), and whether to stop.
    struct AfterFrame {
        std::string shot;
        bool stop = false;
    };
    std::function<AfterFrame()> afterFrame;
    // Playing a recording to be watched: the player's pointer and keys do not reach the game; each
    // window frame `step` runs the game's frames itself (none while paused, several at a higher
    // speed) and says whether there are more, `status` is the line shown over the top of the
    // picture, and every key pressed goes to `key` (its character: ' ', 'p', '1'...; 27 for Esc; the keypad's
    // digits as digits).
    struct Playback {
        std::function<bool()> step;
        std::function<std::string()> status;
        std::function<void(int)> key;
    };
    std::shared_ptr<Playback> playback;
};

// Runs the game in a window until it is closed, the game quits or `frames` have run.
// Returns the exit status: 0 normal end, 1 no window/GL could be made or a screenshot could not
// be written, 2 a script event could not be delivered.
int RunDesktop(game::GameHost& host, const DesktopOptions& options);

}  // namespace desktop
