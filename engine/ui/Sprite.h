#pragma once
// A picture from an atlas, by sprite name. A filled sprite (type Filled) shows the part given by
// fillAmount, which is always kept within 0..1.
#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {

enum class SpriteType { Simple, Sliced, Tiled, Filled };
enum class FillDirection { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Sprite : public Cloneable<Sprite, Widget> {
public:
    SpriteType type = SpriteType::Simple;
    FillDirection fillDirection = FillDirection::Horizontal;
    bool invert = false;  // fill from the other end

    const std::string& spriteName() const { return spriteName_; }
    void spriteName(std::string name) { spriteName_ = std::move(name); }
    const std::string& atlas() const { return atlas_; }
    void atlas(std::string name) { atlas_ = std::move(name); }

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1 (NaN reads as 0).
    void fillAmount(float amount) { fillAmount_ = Clamp01(amount); }

private:
    std::string spriteName_;
    std::string atlas_;
    float fillAmount_ = 1.0f;
};

}  // namespace engine::ui
