// What a transform tells its watchers: a pose change once until the pose is derived again, as a
// turn when only the object's own rotation changed (to a modest quaternion), and as a pose change
// as soon as anything else changes too.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {
namespace {

using Change = TransformWatcher::Change;

// Keeps each change its transform tells, in order. It hands the transform its own address on
// construction and takes it back on destruction, so the transform must outlive the recorder;
// copying is deleted because a copy would never have been registered.
class Recorder : public TransformWatcher {
public:
    explicit Recorder(Transform& t) : transform_(t) { t.AddWatcher(*this); }
    ~Recorder() override { transform_.RemoveWatcher(*this); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    void TransformChanged(Change change) override { heard.push_back(change); }
    std::vector<Change> heard;

private:
    Transform& transform_;
};

// Silence gives an empty string, and a turn followed by a move gives "Turn Pose". A value other
// than the three named ones comes out as "Components".
std::string Names(const std::vector<Change>& changes) {
    std::string out;
    for (const Change c : changes) {
        if (!out.empty()) out += " ";
        out += c == Change::Pose ? "Pose" : c == Change::Turn ? "Turn" : c == Change::Layer ? "Layer" : "Components";
    }
    return out;
}

// Parent P > object O > child C, all derived; then `act`; then what O and C heard.
struct TellCase {
    const char* name;
    std::function<void(Object& p, Object& o, Object& c)> act;
    const char* object;
    const char* child;
};

void PrintTo(const TellCase& c, std::ostream* os) { *os << c.name; }

void Spin(Object& o) { o.transform().Rotate({0, 30, 0}); }

// In each row the first string is what O hears and the second what C hears. A child's world pose
// follows any change above it, so C hears Pose even where O hears Turn, and only its own rotation
// gives it a Turn.
const TellCase kTellCases[] = {
    {"OwnTurn", [](Object&, Object& o, Object&) { Spin(o); }, "Turn", "Pose"},
    {"TwoTurns", [](Object&, Object& o, Object&) {
         Spin(o);
         Spin(o);
     }, "Turn", "Pose"},
    {"TheSameRotation",
     [](Object&, Object& o, Object&) { o.transform().SetLocalRotation(o.transform().localRotation()); }, "", ""},
    {"TurnThenMove",
     [](Object&, Object& o, Object&) {
         Spin(o);
         // O was already told Turn, which does not cover a move, so Pose follows; C heard Pose at
         // the turn and stays quiet.
         o.transform().SetLocalPosition({1, 2, 3});
     },
     "Turn Pose", "Pose"},
    {"TurnThenScale",
     [](Object&, Object& o, Object&) {
         Spin(o);
         o.transform().SetLocalScale({2, 2, 2});
     },
     "Turn Pose", "Pose"},
    {"TurnThenTheParentMoves",
     [](Object& p, Object& o, Object&) {
         Spin(o);
         p.transform().SetLocalPosition({0, 0, 9});
     },
     "Turn Pose", "Pose"},
    {"TurnThenAnotherParent",
     [](Object&, Object& o, Object&) {
         Spin(o);
         // P still has its default pose here, so losing the parent counts as a pose change in
         // itself, whatever the numbers come to.
         o.transform().SetParent(nullptr, false);
     },
     "Turn Pose", "Pose"},
    {"TurnThenATurnOutOfRange",
     [](Object&, Object& o, Object&) {
         Spin(o);
         o.transform().SetLocalRotation(glm::quat(3, 0, 0, 0));
     },
     "Turn Pose", "Pose"},
    {"TurnDerivedThenTurnAgain",
     [](Object&, Object& o, Object&) {
         Spin(o);
         (void)o.transform().rotation();
         // Reading rotation() derived O, so this second turn is told anew. C was not derived in
         // between, and its one Pose still stands.
         Spin(o);
     },
     "Turn Turn", "Pose"},
    {"MoveThenTurn",
     [](Object&, Object& o, Object&) {
         // Pose covers everything until the next derivation, so the spin after it adds nothing.
         o.transform().SetLocalPosition({1, 2, 3});
         Spin(o);
     },
     "Pose", "Pose"},
    {"TheParentTurns", [](Object& p, Object&, Object&) { Spin(p); }, "Pose", "Pose"},
    {"TheChildTurns", [](Object&, Object&, Object& c) { Spin(c); }, "", "Turn"},
    {"TurnToAQuaternionOutOfRange",
     [](Object&, Object& o, Object&) { o.transform().SetLocalRotation(glm::quat(0, 0, 2.5f, 0)); }, "Pose", "Pose"},
    {"TurnToNaN",
     [](Object&, Object& o, Object&) {
         o.transform().SetLocalRotation(glm::quat(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
     },
     "Pose", "Pose"},
};

class Tells : public ::testing::TestWithParam<TellCase> {};

TEST_P(Tells, WhatTheWatchersHear) {
    Engine engine;
    Object* p = engine.CreateObject("P");
    Object* o = p->CreateChild("O");
    Object* c = o->CreateChild("C");
    o->transform().SetLocalPosition({0, 0, 1});
    c->transform().SetLocalPosition({1, 0, 0});
    (void)c->transform().worldPose();
    // The recorders come after the setup moves and the derivation, so they start empty with both
    // transforms ready to tell. Declared after the engine, they are destroyed before it and can
    // still unregister.
    Recorder heardO(o->transform());
    Recorder heardC(c->transform());
    GetParam().act(*p, *o, *c);
    EXPECT_EQ(Names(heardO.heard), GetParam().object);
    EXPECT_EQ(Names(heardC.heard), GetParam().child);
}

INSTANTIATE_TEST_SUITE_P(Cases, Tells, ::testing::ValuesIn(kTellCases),
                         [](const ::testing::TestParamInfo<TellCase>& p) { return std::string(p.param.name); });

// However a transform was told apart (turns, moves, derivations), its pose is the one a fresh walk
// gives, and a watcher that derives the pose after each call hears of every change.
TEST(TellsAndPoses, AWatcherThatDerivesHearsEveryChange) {
    Engine engine;
    Object* p = engine.CreateObject("P");
    Object* o = p->CreateChild("O");
    Recorder heard(o->transform());
    (void)o->transform().worldPose();
    const auto derived = [&] {
        // The count is taken before the derivation, so it holds what the steps so far have told;
        // the derivation then readies O to tell again.
        const std::size_t n = heard.heard.size();
        (void)o->transform().worldPose();
        return n;
    };
    Spin(*o);
    EXPECT_EQ(derived(), 1u);
    Spin(*o);
    EXPECT_EQ(derived(), 2u);
    o->transform().SetLocalPosition({0, 1, 0});
    EXPECT_EQ(derived(), 3u);
    Spin(*o);
    // No derivation lies between the spin and this move, so both are heard: 3 + 2 = 5.
    p->transform().SetLocalPosition({0, 0, 2});
    EXPECT_EQ(derived(), 5u);
    EXPECT_EQ(Names(heard.heard), "Turn Turn Pose Turn Pose");
    EXPECT_EQ(o->transform().position(), glm::vec3(0, 1, 2));
}

}  // namespace
}  // namespace engine
