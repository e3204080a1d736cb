#pragma once
// The game's screen settings: resolution, orientation, sleep and the target frame rate. A window
// front end reads them to size its window and pace its frames; headless runs just record them.
// The device's own display size (`displayWidth` x `displayHeight`, pixels) is what the game sizes
// its resolution from; a front end sets it before the game starts.
namespace engine {
class Engine;
}

namespace game {

enum class ScreenOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct Screen {
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSleep = -2;

    int displayWidth = 720;
    int displayHeight = 1280;

    int width = 720;
    int height = 1280;
    bool fullScreen = true;
    ScreenOrientation orientation = ScreenOrientation::AutoRotation;
    int sleepTimeout = kSystemSleep;
    int targetFrameRate = -1;  // -1: the platform's default pace

    void SetResolution(int w, int h, bool full) {
        width = w;
        height = h;
        fullScreen = full;
    }

    // The engine's screen settings; added as a service of the engine on first use.
    static Screen& Of(engine::Engine& engine);
};

}  // namespace game
