/*
 * Steps a sprite through a list of names by adding up elapsed time and spending it one frame step
 * at a time. Update moves the index and Show writes the matching name to the sprite. The list is
 * looked up anew on each use, so it can change while the animation plays.
 */
#include "engine/ui/SpriteAnimation.h"

#include "engine/core/Engine.h"
#include "engine/ui/Atlas.h"
#include "engine/ui/Sprite.h"

namespace engine::ui {

std::vector<std::string> SpriteAnimation::FrameNames() const {
    if (!frames.empty()) return frames;
    const Sprite* s = GetComponent<Sprite>();
    const AtlasRegistry* atlases = engine().TryService<AtlasRegistry>();
    if (s == nullptr || atlases == nullptr) return {};
    return atlases->SpritesWithPrefix(s->atlas(), namePrefix);
}

void SpriteAnimation::Play() {
    playing_ = true;
    const auto names = FrameNames();
    if (!loop && !names.empty() && index_ >= static_cast<int>(names.size()) - 1) {
        index_ = 0;  // a finished one-shot animation plays again from the start
        elapsed_ = 0.0;
        Show(names);
    }
}

void SpriteAnimation::ResetToBeginning() {
    index_ = 0;
    elapsed_ = 0.0;
    Show(FrameNames());
}

void SpriteAnimation::Show(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // The list may have shrunk since the index was set.
    if (index_ >= static_cast<int>(names.size())) index_ = 0;
    if (Sprite* s = GetComponent<Sprite>()) s->spriteName(names[static_cast<std::size_t>(index_)]);
}

void SpriteAnimation::Update() {
    if (!playing_ || framesPerSecond <= 0) return;
    const auto names = FrameNames();
    const int count = static_cast<int>(names.size());
    if (count == 0) return;
    const Time& t = engine().time();
    elapsed_ += ignoreTimeScale ? t.unscaledDeltaTime : t.deltaTime;
    const double step = 1.0 / framesPerSecond;
    bool changed = false;
    // At 10 frames per second a 0.25 s update advances two frames and keeps 0.05 s; the epsilon
    // accepts a sum that rounding left just short.
    while (elapsed_ + kTimeEpsilon >= step) {
        elapsed_ -= step;
        if (index_ + 1 < count) {
            ++index_;
        } else if (loop) {
            index_ = 0;
        } else {
            // Reached once the last frame has had its full step.
            playing_ = false;
            elapsed_ = 0.0;
            break;
        }
        changed = true;
    }
    // The epsilon can leave a tiny negative remainder.
    if (elapsed_ < 0.0) elapsed_ = 0.0;
    if (changed) Show(names);
}

}  // namespace engine::ui
