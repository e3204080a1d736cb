// A volume whose object only turned about its own origin is passed over by the trigger pass when
// the turn cannot change its shape (a sphere around the object's origin: a spinning coin). Every
// other change, and every turn that could change a shape to the bit, is looked at as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "TriggerProbe.h"

namespace engine::physics_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class Turns;

// A step's change to the sphere S (or to what carries it), starting from S touching the box.
struct TurnCase {
    const char* name;
    std::function<Object*(Turns& t)> make;  // makes S (the probe goes on it)
    std::function<void(Object& s)> change;
    std::size_t refreshed;  // volumes the next pass looks at again
    std::vector<std::string> events;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class Turns : public PhysicsTest, public ::testing::WithParamInterface<TurnCase> {
public:
    Object* MakeSphere(const std::string& name, const glm::vec3& position) { return Sphere(name, position); }
    Object* MakeSphereOn(Object& parent, const glm::vec3& local, const glm::vec3& centre = glm::vec3(0.0f)) {
        Object* s = parent.CreateChild("S");
        s->transform().SetLocalPosition(local);
        s->AddComponent<SphereCollider>(0.5f, centre);
        return s;
    }
    Object* Root(const std::string& name, const glm::vec3& position) {
        Object* o = engine.CreateObject(name);
        o->transform().SetLocalPosition(position);
        return o;
    }
};

void Spin(Object& s) { s.transform().Rotate({0.0f, 37.0f, 11.0f}); }

const glm::quat kHalfTurn = Transform::FromEuler({0.0f, 180.0f, 0.0f});

const TurnCase kTurnCases[] = {
    {"CentredSphereSpins", [](Turns& t) { return t.MakeSphere("S", {0, 0, 0}); }, Spin, 0,
     {"S=Box"}},
    // -0 plus a zero of the other sign is +0: the turn could change the centre's bits.
    {"CentredSphereAtMinusZeroSpins",
     [](Turns& t) { return t.MakeSphere("S", {-0.0f, 0, 0}); }, Spin, 1, {"S=Box"}},
    // Its centre is carried round by the turn: out of the box.
    {"OffCentreSphereTurns",
     [](Turns& t) {
         Object* s = t.Root("S", {0, 0, 0});
         s->transform().SetLocalPosition({0, 0, 1});
         s->AddComponent<SphereCollider>(0.5f, glm::vec3(0, 0, -1));
         return s;
     },
     [](Object& s) { s.transform().SetLocalRotation(kHalfTurn); }, 1, {"S-Box"}},
    // A parent's turn moves its children.
    {"ParentTurnsCarryingACentredSphere",
     [](Turns& f) {
         return f.MakeSphereOn(*f.Root("Carrier", {0, 0, 1}), {0, 0, -1});
     },
     [](Object& s) { s.parent()->transform().SetLocalRotation(kHalfTurn); }, 1, {"S-Box"}},
    {"CentredSphereSpinsAndMoves", [](Turns& t) { return t.MakeSphere("S", {0, 0, 0}); },
     [](Object& s) {
         Spin(s);
         s.transform().SetLocalPosition({0, 0, -5});
     },
     1, {"S-Box"}},
    {"CentredSphereSpinsThenItsParentMoves",
     [](Turns& f) {
         return f.MakeSphereOn(*f.Root("Carrier", {0, 0, 0}), {0, 0, 0});
     },
     [](Object& s) {
         Spin(s);
         s.parent()->transform().SetLocalPosition({0, 0, -5});
     },
     1, {"S-Box"}},
    {"CentredSphereSpinsThenShrinks", [](Turns& t) { return t.MakeSphere("S", {0, 0, 0}); },
     [](Object& s) {
         Spin(s);
         s.transform().SetLocalScale({0.1f, 0.1f, 0.1f});
     },
     1, {"S-Box"}},
    // A rotation that is not a number makes the volume meet nothing.
    {"CentredSphereTurnedToNaN", [](Turns& t) { return t.MakeSphere("S", {0, 0, 0}); },
     [](Object& s) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         s.transform().SetLocalRotation(glm::quat(nan, 0, 0, 0));
     },
     1, {"S-Box"}},
    {"CentredSphereSpinsThenTurnedToNaN",
     [](Turns& t) { return t.MakeSphere("S", {0, 0, 0}); },
     [](Object& s) {
         Spin(s);
         const float nan = std::numeric_limits<float>::quiet_NaN();
         s.transform().SetLocalRotation(glm::quat(nan, 0, 0, 0));
     },
     1, {"S-Box"}},
    // Under a parent whose rotation is huge, a modest turn can overflow the world rotation.
    {"CentredSphereUnderAHugeRotationTurns",
     [](Turns& f) {
         Object* carrier = f.Root("Carrier", {0, 0, 0});
         carrier->transform().SetLocalRotation(glm::quat(3e38f, 0, 0, 0));
         return f.MakeSphereOn(*carrier, {0, 0, 0});
     },
     [](Object& s) { s.transform().SetLocalRotation(glm::quat(2, 0, 0, 0)); }, 1, {"S-Box"}},
};

TEST_P(Turns, ThePassLooksAgainExactlyWhenTheShapeCouldChange) {
    const TurnCase& c = GetParam();
    Box("Box", {0, 0, 0.9f});
    Object* s = c.make(*this);
    Probe(s);
    ASSERT_THAT(Step(), ElementsAre("S+Box"));
    ASSERT_THAT(Step(), ElementsAre("S=Box"));
    c.change(*s);
    EXPECT_THAT(Step(), ElementsAreArray(c.events));
    EXPECT_EQ(world.lastPassRefreshCount(), c.refreshed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Turns, ::testing::ValuesIn(kTurnCases),
                         [](const ::testing::TestParamInfo<TurnCase>& p) { return std::string(p.param.name); });

// A coin spinning for many steps is never looked at, yet the pass sees at once when it moves, and
// whatever reads its pose meanwhile (a query) changes nothing of that.
TEST_F(PhysicsTest, ASpinningCoinIsPassedOverUntilItMoves) {
    Box("Box", {0, 0, 0.9f});
    Object* coin = Sphere("Coin", {0, 0, 0});
    Probe(coin);
    EXPECT_THAT(Step(), ElementsAre("Coin+Box"));
    for (int step = 0; step < 5; ++step) {
        coin->transform().Rotate({0, 7, 0});
        if (step == 2) {
            EXPECT_FALSE(world.OverlapSphere({0, 0, 0}, 0.1f).empty());
        }
        coin->transform().Rotate({0, 7, 0});
        EXPECT_THAT(Step(), ElementsAre("Coin=Box")) << "step " << step;
        EXPECT_EQ(world.lastPassRefreshCount(), 0u) << "step " << step;
    }
    coin->transform().Rotate({0, 7, 0});
    coin->transform().SetLocalPosition({0, 0, -3});
    EXPECT_THAT(Step(), ElementsAre("Coin-Box"));
    coin->transform().SetLocalPosition({0, 0, 0.4f});
    coin->transform().Rotate({0, 7, 0});
    EXPECT_THAT(Step(), ElementsAre("Coin+Box"));
    coin->transform().Rotate({0, 7, 0});
    EXPECT_THAT(Step(), ElementsAre("Coin=Box"));
    EXPECT_EQ(world.lastPassRefreshCount(), 0u);
    coin->transform().Rotate({0, 7, 0});
    coin->transform().SetLocalPosition({0, 0, -3});
    EXPECT_THAT(Step(), ElementsAre("Coin-Box"));
    EXPECT_THAT(Step(), IsEmpty());
}

}  // namespace
}  // namespace engine::physics_test
