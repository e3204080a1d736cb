#pragma once
// A behaviour that writes every trigger event it receives as a line "<self><kind><other>"
// (kind '+' enter, '=' stay, '-' exit; names are object names unless a label is given) and can
// run a hook on each event.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine::physics_test {

struct EventLog {
    std::vector<std::string> lines;

    // Takes the lines written so far.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    long Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
};

class TriggerProbe : public Cloneable<TriggerProbe, Behaviour> {
public:
    TriggerProbe() = default;
    explicit TriggerProbe(EventLog* log, std::string labelText = {}) : sink(log), label(std::move(labelText)) {}

    EventLog* sink = nullptr;
    std::string label;  // empty: the object's name
    std::function<void(TriggerProbe& self, char kind, Collider& other)> hook;
    int enters = 0;
    int stays = 0;
    int exits = 0;

    void OnTriggerEnter(Collider& other) override {
        ++enters;
        Record('+', other);
    }
    void OnTriggerStay(Collider& other) override {
        ++stays;
        Record('=', other);
    }
    void OnTriggerExit(Collider& other) override {
        ++exits;
        Record('-', other);
    }

private:
    void Record(char kind, Collider& other) {
        if (sink != nullptr) sink->lines.push_back((label.empty() ? object().name() : label) + kind + other.object().name());
        if (hook) {
            auto h = hook;  // the hook may replace itself
            h(*this, kind, other);
        }
    }
};

// An engine with its physics world; one frame of 0.02 s is exactly one physics step.
class PhysicsTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = PhysicsWorld::For(engine);
    EventLog events;

    Object* Sphere(const std::string& name, const glm::vec3& position, float radius = 0.5f) {
        Object* o = engine.CreateObject(name);
        o->transform().SetLocalPosition(position);
        o->AddComponent<SphereCollider>(radius);
        return o;
    }
    Object* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size = glm::vec3(1.0f)) {
        Object* o = engine.CreateObject(name);
        o->transform().SetLocalPosition(position);
        o->AddComponent<BoxCollider>(size);
        return o;
    }
    TriggerProbe* Probe(Object* o, std::string label = {}) {
        return o->AddComponent<TriggerProbe>(&events, std::move(label));
    }
    // Runs physics steps (one frame each) and returns the events written by them.
    std::vector<std::string> Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) engine.Frame(0.02);
        return events.Take();
    }
};

}  // namespace engine::physics_test
