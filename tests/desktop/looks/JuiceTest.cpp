#include "apps/herdhop/desktop/Juice.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/ui/Label.h"

namespace desktop {
namespace {

using Look = engine::render::gl::GlRenderer::UiLook;

// The result panel's gold counts up in its label; every new number pops it, and the pop fades.
TEST(Juice, EachStepOfTheGoldCountUpPopsTheNumberAndThePopFades) {
    engine::Engine engine;
    engine::Object* o = engine.CreateObject("resultCoinLbl");
    auto* label = o->AddComponent<engine::ui::Label>();
    engine::Object* other = engine.CreateObject("distanceLbl");
    auto* otherLabel = other->AddComponent<engine::ui::Label>();
    engine::render::UiItem item;
    item.kind = engine::render::UiItemKind::Label;
    item.object = o;
    item.label = label;
    Juice juice;
    auto lookOf = [&](const engine::render::UiItem& it) {
        Look look;
        juice.AdjustUi(it, look);
        return look;
    };

    label->text("0");  // the panel opens at zero: nothing to pop
    EXPECT_FLOAT_EQ(lookOf(item).scale, 1.0f);
    label->text("1");
    const Look popped = lookOf(item);
    EXPECT_GT(popped.scale, 1.2f);
    EXPECT_LT(popped.tint.b, 0.6f);  // flashes gold
    // Another label with a changing number is left alone.
    engine::render::UiItem distance = item;
    distance.object = other;
    distance.label = otherLabel;
    otherLabel->text("12 m");
    EXPECT_FLOAT_EQ(lookOf(distance).scale, 1.0f);
    // The pop fades with the game's time.
    for (int i = 0; i < 30; ++i) {
        engine.Frame(1.0 / 60.0);
        juice.Update(engine, 1);
    }
    EXPECT_FLOAT_EQ(lookOf(item).scale, 1.0f);
}

}  // namespace
}  // namespace desktop
