#pragma once
// The click receiver on the lobby's title overlay: a click hands the overlay to the lobby, which
// hides it and opens the login bonus when one is due.
#include "engine/core/Component.h"
#include "engine/ui/Events.h"

namespace game {

class Lobby_Title_Controller : public engine::Cloneable<Lobby_Title_Controller, engine::Behaviour>,
                               public engine::ui::UiEventHandler {
public:
    void OnClick() override;
};

}  // namespace game
