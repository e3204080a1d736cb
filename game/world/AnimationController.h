#pragma once
// A body's animation controller as far as the game drives it: named triggers, named booleans and
// one-shot clips. It keeps what was asked of it (how often each trigger fired, the booleans, the
// last clip) so that tests and the headless dump can read it and a renderer can pose the model.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace game {

class AnimationController : public engine::Cloneable<AnimationController, engine::Component> {
public:
    void SetTrigger(std::string_view name) {
        ++triggers_[std::string(name)];
        lastTrigger_ = std::string(name);
    }
    int TriggerCount(std::string_view name) const {
        auto it = triggers_.find(name);
        return it == triggers_.end() ? 0 : it->second;
    }
    const std::string& lastTrigger() const { return lastTrigger_; }

    void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
    bool GetBool(std::string_view name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }

    // Plays a one-shot clip from its start.
    void Play(std::string_view clip) {
        lastClip_ = std::string(clip);
        ++plays_;
    }
    const std::string& lastClip() const { return lastClip_; }
    int playCount() const { return plays_; }

    // Back to the entry state: booleans cleared, nothing playing.
    void Rebind() {
        bools_.clear();
        lastClip_.clear();
    }

private:
    std::map<std::string, int, std::less<>> triggers_;
    std::map<std::string, bool, std::less<>> bools_;
    std::string lastTrigger_;
    std::string lastClip_;
    int plays_ = 0;
};

}  // namespace game
