#pragma once
// Sprite-frame animation: steps the sprite on its object through a list of sprite names at
// framesPerSecond. The frames are `frames` when given, else the names of the sprite's atlas
// starting with namePrefix (sorted). It plays from creation until paused; by default in real
// time, so it goes on while the game is paused.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine::ui {

class SpriteAnimation : public Cloneable<SpriteAnimation, Behaviour> {
public:
    int framesPerSecond = 30;
    std::string namePrefix;
    bool loop = true;
    bool ignoreTimeScale = true;
    std::vector<std::string> frames;

    bool isPlaying() const { return playing_; }
    int frameIndex() const { return index_; }
    // The frames in use (the explicit list, else those from the atlas).
    std::vector<std::string> FrameNames() const;

    void Play();
    void Pause() { playing_ = false; }
    // Shows the first frame and starts the timing over (does not change playing or paused).
    void ResetToBeginning();

    void Update() override;

private:
    void Show(const std::vector<std::string>& names);

    bool playing_ = true;
    int index_ = 0;
    double elapsed_ = 0.0;
};

}  // namespace engine::ui
