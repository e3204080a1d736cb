#pragma once
// Tweens: behaviours that move a value from `from` to `to` over `duration` seconds after
// `delay`, in game time or, with ignoreTimeScale, in real time (they then go on while the game
// is paused). An enabled tween plays; it starts advancing on the frame after it was started
// (enabled, or PlayForward / PlayReverse called). Style Once disables the tween at the end and
// runs onFinished; Loop starts over; PingPong turns round at each end.
#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Action.h"

namespace engine::ui {

enum class TweenStyle { Once, Loop, PingPong };
enum class TweenMethod { Linear, EaseIn, EaseOut, EaseInOut };

class Tweener : public Behaviour {
public:
    float duration = 1.0f;
    float delay = 0.0f;
    bool ignoreTimeScale = false;
    TweenStyle style = TweenStyle::Once;
    TweenMethod method = TweenMethod::Linear;
    EventActions onFinished;

    // 0 at `from`, 1 at `to`.
    float tweenFactor() const { return static_cast<float>(factor_); }
    // +1 playing forward, -1 in reverse.
    int direction() const { return direction_; }
    bool isPlaying() const { return enabled(); }

    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    void Play(bool forward);
    void Toggle() { Play(direction_ < 0); }
    // Back to the start of the current direction (`from` forward, `to` in reverse), delay again.
    void ResetToBeginning();
    // Applies the value at `factor` (0..1) at once.
    void Sample(float factor);

    void OnEnable() override;
    void Update() override;

protected:
    Tweener() = default;
    Tweener(const Tweener&) = default;
    // Applies the eased factor to the target.
    virtual void Apply(float easedFactor) = 0;

private:
    double Eased(double f) const;

    double factor_ = 0.0;
    int direction_ = 1;
    double delayLeft_ = -1.0;  // < 0: not yet armed for this play
    std::uint64_t startFrame_ = 0;
};

// Alpha of the widget on the object (else the panel on it).
class TweenAlpha : public Cloneable<TweenAlpha, Tweener> {
public:
    float from = 1.0f;
    float to = 1.0f;
    float value() const;

protected:
    void Apply(float easedFactor) override;
};

// Local scale of the object.
class TweenScale : public Cloneable<TweenScale, Tweener> {
public:
    glm::vec3 from{1.0f};
    glm::vec3 to{1.0f};
    glm::vec3 value() const;

protected:
    void Apply(float easedFactor) override;
};

}  // namespace engine::ui
