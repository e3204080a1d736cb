#pragma once
// A fresh engine with the UI installed, and small helpers to build widgets on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace uitest {

namespace ui = engine::ui;

// Records the pointer events its object receives.
class Recorder : public engine::Cloneable<Recorder, engine::Behaviour>, public ui::UiEventHandler {
public:
    std::vector<std::string> events;
    glm::vec2 dragSum{0.0f};

    void OnPress(bool isPressed) override { events.push_back(isPressed ? "press" : "release"); }
    void OnDrag(glm::vec2 delta) override {
        events.push_back("drag");
        dragSum += delta;
    }
    void OnClick() override { events.push_back("click"); }
};

// Answers two operations by name.
class Target : public engine::Cloneable<Target, engine::Behaviour> {
public:
    int confirms = 0;
    int cancels = 0;
    void Confirm() { ++confirms; }
    void Cancel() { ++cancels; }
    bool CallMethod(std::string_view name) override {
        static const engine::MethodTable<Target> table{{"Confirm", &Target::Confirm}, {"Cancel", &Target::Cancel}};
        return table.Call(*this, name) || Behaviour::CallMethod(name);
    }
};

class UiTest : public ::testing::Test {
protected:
    UiTest() : input(ui::InstallUi(engine)) {}

    // An object at canvas (x, y) with a w x h touch area.
    engine::Object* Area(const std::string& name, float x, float y, float w, float h, int depth = 0,
                         engine::Object* parent = nullptr) {
        engine::Object* o = engine.CreateObject(name, parent);
        o->transform().SetLocalPosition({x, y, 0.0f});
        auto* a = o->AddComponent<ui::TouchArea>();
        a->size = {w, h, 0.0f};
        a->depth = depth;
        return o;
    }
    // A sprite button at canvas (x, y).
    ui::Button* MakeButton(const std::string& name, float x, float y, float w = 100, float h = 60, int depth = 0,
                           engine::Object* parent = nullptr) {
        engine::Object* o = engine.CreateObject(name, parent);
        o->transform().SetLocalPosition({x, y, 0.0f});
        auto* s = o->AddComponent<ui::Sprite>();
        s->width = w;
        s->height = h;
        s->depth = depth;
        s->spriteName("button");
        return o->AddComponent<ui::Button>();
    }
    void Frame() { engine.Frame(1.0 / 60.0); }

    engine::Engine engine;
    ui::UiInput& input;
};

}  // namespace uitest
