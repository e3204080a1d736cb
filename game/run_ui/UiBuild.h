#pragma once
// Small helpers the run's screens use to build their widgets in code.
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "engine/ui/Color.h"

namespace engine::ui {
class Button;
class Label;
class Sprite;
}  // namespace engine::ui

namespace engine {
class Behaviour;
}

namespace game::uibuild {

// The atlas of the run's screens.
inline constexpr const char* kAtlas = "Play";

// A child on the UI layer at a local position.
engine::Object* Child(engine::Object& parent, std::string name, glm::vec3 position = {0.0f, 0.0f, 0.0f});
// A child that is the root of its own draw layer (a panel of that depth).
engine::Object* PanelChild(engine::Object& parent, std::string name, int depth);
engine::ui::Sprite* AddSprite(engine::Object& o, std::string sprite, float w, float h,
                              engine::ui::Color color = engine::ui::Color::White(), int depth = 0);
// A sprite that shows the part given by its fill amount, from the left.
engine::ui::Sprite* AddFilled(engine::Object& o, std::string sprite, float w, float h, float fill, int depth = 0);
engine::ui::Label* AddLabel(engine::Object& o, std::string text, float w, float h, int fontSize, int depth = 1);
// A button with its sprite; a click runs the target's operation of that name.
engine::ui::Button* AddButton(engine::Object& o, std::string sprite, float w, float h, engine::Behaviour& target,
                              std::string operation, int depth = 1);
// A box over the whole canvas that takes every touch (nothing under a modal screen is touched).
void AddTouchBlocker(engine::Object& o);
// A dimmed full-canvas backdrop that blocks touches.
engine::Object* AddBackdrop(engine::Object& parent, std::string name, float dimAlpha);

}  // namespace game::uibuild
