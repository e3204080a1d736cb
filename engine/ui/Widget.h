#pragma once
// Widgets: the drawable parts of the UI, as components on UI objects. A widget is a box of
// `width` x `height` canvas units centred on its object, drawn in order of panel depth, then
// `depth`, then hierarchy order. Its colour's alpha is multiplied by the enabled widgets on its
// parents and by the panels above it (finalAlpha). Disabling the component switches its drawing
// off.
#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Color.h"

namespace engine::ui {

class Widget : public Component {
public:
    float width = 100.0f;
    float height = 100.0f;
    int depth = 0;

    const Color& color() const { return color_; }
    void color(const Color& c);
    float alpha() const { return color_.a; }
    // Clamped to 0..1.
    void alpha(float a);

    // The alpha the widget is drawn with.
    float finalAlpha() const;
    // Live (object active, component enabled) and not fully transparent.
    bool isVisible() const;
    // The widget's box on the canvas.
    CanvasRect rect() const;

protected:
    Widget() = default;
    Widget(const Widget&) = default;

private:
    Color color_;
};

// Alpha and draw-order base for a whole subtree: every widget under a panel is drawn with the
// panel's alpha multiplied in, and sorted by the panel's depth before its own.
class Panel : public Cloneable<Panel, Component> {
public:
    int depth = 0;

    float alpha() const { return alpha_; }
    // Clamped to 0..1.
    void alpha(float a);

private:
    float alpha_ = 1.0f;
};

// Clamps to 0..1; NaN reads as 0.
float Clamp01(float v);

}  // namespace engine::ui
