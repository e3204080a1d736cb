/*
 * Advances a factor between 0 and 1 each frame, eases it and hands it to Apply, which the concrete
 * tweens use to set alpha or scale. Play sets the direction, arms the delay and enables the
 * behaviour; Update then uses up the delay, moves the factor and handles the ends according to the
 * style.
 */
#include "engine/ui/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/Engine.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {
constexpr double kEndEpsilon = 1e-6;
}

void Tweener::Play(bool forward) {
    direction_ = forward ? 1 : -1;
    // The delay is armed again only at the start of the direction or after a finished play, so
    // turning round midway is immediate. The factor is not rewound: replaying a finished tween the
    // same way ends again at its first advance.
    const bool atStart = forward ? factor_ <= kEndEpsilon : factor_ >= 1.0 - kEndEpsilon;
    if (atStart || delayLeft_ < 0.0) delayLeft_ = delay;
    // Also set here so that replaying an already enabled tween waits a frame too.
    startFrame_ = engine().time().frameCount;
    SetEnabled(true);
}

void Tweener::ResetToBeginning() {
    factor_ = direction_ > 0 ? 0.0 : 1.0;
    delayLeft_ = delay;
    Apply(static_cast<float>(Eased(factor_)));
}

void Tweener::Sample(float factor) {
    factor_ = Clamp01(factor);
    Apply(static_cast<float>(Eased(factor_)));
}

void Tweener::OnEnable() {
    startFrame_ = engine().time().frameCount;
    // A delay that is partly used resumes where it stopped.
    if (delayLeft_ < 0.0) delayLeft_ = delay;
}

// Maps 0 to 0 and 1 to 1. At 0.5, EaseIn gives about 0.29 and EaseOut about 0.71.
double Tweener::Eased(double f) const {
    constexpr double pi = std::numbers::pi;
    switch (method) {
        case TweenMethod::EaseIn:
            return 1.0 - std::sin(0.5 * pi * (1.0 - f));
        case TweenMethod::EaseOut:
            return std::sin(0.5 * pi * f);
        case TweenMethod::EaseInOut:
            return f - std::sin(2.0 * pi * f) / (2.0 * pi);
        case TweenMethod::Linear:
            break;
    }
    return f;
}

void Tweener::Update() {
    const Time& t = engine().time();
    if (t.frameCount == startFrame_) return;  // started during this frame: advance from the next one
    double dt = ignoreTimeScale ? t.unscaledDeltaTime : t.deltaTime;
    if (delayLeft_ > 0.0) {
        const double used = std::min(delayLeft_, dt);
        delayLeft_ -= used;
        // Time beyond the delay goes into the movement: 0.01 s left of it and a 0.03 s frame
        // advance the tween by 0.02 s.
        dt -= used;
        if (delayLeft_ <= kTimeEpsilon) delayLeft_ = 0.0;
        if (delayLeft_ > 0.0) return;
    }
    // A tween without duration goes on, since it needs no time to reach its end.
    if (dt <= 0.0 && duration > 0.0f) return;

    bool finished = false;
    if (duration <= 0.0f) {
        factor_ = direction_ > 0 ? 1.0 : 0.0;
        finished = style == TweenStyle::Once;
    } else {
        factor_ += dt / static_cast<double>(duration) * direction_;
        switch (style) {
            case TweenStyle::Once:
                if (direction_ > 0 && factor_ >= 1.0 - kEndEpsilon) {
                    factor_ = 1.0;
                    finished = true;
                } else if (direction_ < 0 && factor_ <= kEndEpsilon) {
                    factor_ = 0.0;
                    finished = true;
                }
                break;
            case TweenStyle::Loop:
                // Keeps the overshoot: 1.25 becomes 0.25, and below zero -0.25 becomes 0.75.
                if (factor_ > 1.0) factor_ -= std::floor(factor_);
                if (factor_ < 0.0) factor_ -= std::floor(factor_);
                break;
            case TweenStyle::PingPong:
                if (factor_ > 1.0) {
                    // Reflects the overshoot, 1.2 to 0.8; the clamp covers a frame longer than a
                    // whole pass.
                    factor_ = std::max(0.0, 2.0 - factor_);
                    direction_ = -1;
                } else if (factor_ < 0.0) {
                    factor_ = std::min(1.0, -factor_);
                    direction_ = 1;
                }
                break;
        }
    }
    Apply(static_cast<float>(Eased(factor_)));
    if (finished) {
        // Disarmed and disabled before the actions run, so that an action can play the tween again
        // without being undone here.
        delayLeft_ = -1.0;
        SetEnabled(false);
        RunActions(onFinished, engine().log(), "Tween on '" + object().name() + "'");
    }
}

float TweenAlpha::value() const {
    if (const Widget* w = GetComponent<Widget>()) return w->alpha();
    if (const Panel* p = GetComponent<Panel>()) return p->alpha();
    return 0.0f;
}

void TweenAlpha::Apply(float f) {
    const float v = from + (to - from) * f;
    // Same precedence as value(): the widget first, the panel only without one.
    if (Widget* w = GetComponent<Widget>()) {
        w->alpha(v);
    } else if (Panel* p = GetComponent<Panel>()) {
        p->alpha(v);
    }
}

glm::vec3 TweenScale::value() const { return transform().localScale(); }

void TweenScale::Apply(float f) { transform().SetLocalScale(from + (to - from) * f); }

}  // namespace engine::ui
