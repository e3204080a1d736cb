#pragma once
// A stand-in for the tutorial popups: records the pages asked for.
#include <vector>

#include "engine/core/Component.h"
#include "game/rider/RunHud.h"

namespace game {

class RecordingTutorial : public engine::Cloneable<RecordingTutorial, engine::Behaviour>, public RunTutorial {
public:
    std::vector<int> pages;  // CallTutorial arguments in order
    std::vector<bool> fromLobby;  // isLobby at each call

    void CallTutorial(int num) override {
        pages.push_back(num);
        fromLobby.push_back(isLobby);
    }
};

}  // namespace game
