// Volumes in world space, the exact overlap tests, and the queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "engine/physics/Shapes.h"
#include "tests/engine/physics/TriggerProbe.h"

namespace engine::physics_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One volume for the table: a box of `size` or (size.x == 0) a sphere of `radius`.
struct Vol {
    glm::vec3 position{0.0f};
    glm::vec3 eulerDegrees{0.0f};
    glm::vec3 size{0.0f};
    float radius = 0.5f;
};

Vol SphereAt(glm::vec3 p, float r) { return {p, {}, {}, r}; }
Vol BoxAt(glm::vec3 p, glm::vec3 size, glm::vec3 euler = {}) { return {p, euler, size, 0.0f}; }

struct OverlapCase {
    const char* name;
    Vol a, b;
    bool overlap;
};

// Must stay above the table, whose initialisers read it: within one file such globals are set up
// in order of definition. Dividing a distance by it splits that distance equally over x and z,
// along the diagonal that the slabs' thin side faces.
const float kRoot2 = std::sqrt(2.0f);

// Touching counts as overlap: spheres of radius 0.5 one unit apart meet. The turned box reaches
// about 1.414 along x, past the sphere's near side at 1.35, while the unturned one stops at 1. The
// slabs are 0.2 thick, so centres 0.3 apart leave a gap of 0.1 and centres 0.15 apart overlap by
// 0.05. Each crossed cube reaches 0.707 towards the other, 1.414 together, which lies between the
// two distances 1.45 and 1.40.
const OverlapCase kOverlapCases[] = {
    {"SpheresTouching", SphereAt({0, 0, 0}, 0.5f), SphereAt({1, 0, 0}, 0.5f), true},
    {"SpheresJustApart", SphereAt({0, 0, 0}, 0.5f), SphereAt({0, 0, 1.001f}, 0.5f), false},
    {"SphereInsideSphere", SphereAt({0, 0, 0}, 3.0f), SphereAt({0.5f, 0, 0}, 0.1f), true},
    {"SphereTouchingBoxFace", BoxAt({0, 0, 0}, {2, 2, 2}), SphereAt({1.5f, 0, 0}, 0.5f), true},
    {"SphereJustOffBoxFace", BoxAt({0, 0, 0}, {2, 2, 2}), SphereAt({0, 0, 1.51f}, 0.5f), false},
    {"SphereNearBoxCornerInside", BoxAt({0, 0, 0}, {2, 2, 2}), SphereAt({1.3f, 1.3f, 0}, 0.5f), true},
    // The bounds overlap here, the shapes do not: the corner is 0.566 away.
    {"SphereNearBoxCornerOutside", BoxAt({0, 0, 0}, {2, 2, 2}), SphereAt({1.4f, 1.4f, 0}, 0.5f), false},
    {"SphereInsideBox", BoxAt({0, 0, 0}, {4, 4, 4}), SphereAt({0.5f, 0, 0}, 0.1f), true},
    {"RotatedBoxCornerReachesSphere", BoxAt({0, 0, 0}, {2, 2, 2}, {0, 45, 0}), SphereAt({1.55f, 0, 0}, 0.2f), true},
    {"UnrotatedBoxMissesThatSphere", BoxAt({0, 0, 0}, {2, 2, 2}), SphereAt({1.55f, 0, 0}, 0.2f), false},
    {"BoxesTouchingFaces", BoxAt({0, 0, 0}, {2, 2, 2}), BoxAt({2, 0, 0}, {2, 2, 2}), true},
    {"BoxesJustApart", BoxAt({0, 0, 0}, {2, 2, 2}), BoxAt({0, 0, 2.01f}, {2, 2, 2}), false},
    {"BoxInsideBox", BoxAt({0, 0, 0}, {5, 5, 5}), BoxAt({1, 1, 1}, {0.5f, 0.5f, 0.5f}, {10, 20, 30}), true},
    // Two long thin boxes side by side along a diagonal: their bounds overlap widely, and only
    // the boxes' own axes show the 0.1 gap (or the 0.05 overlap).
    {"DiagonalSlabsApart", BoxAt({0, 0, 0}, {4, 1, 0.2f}, {0, 45, 0}),
     BoxAt(glm::vec3(0.3f / kRoot2, 0, 0.3f / kRoot2), {4, 1, 0.2f}, {0, 45, 0}), false},
    {"DiagonalSlabsOverlapping", BoxAt({0, 0, 0}, {4, 1, 0.2f}, {0, 45, 0}),
     BoxAt(glm::vec3(0.15f / kRoot2, 0, 0.15f / kRoot2), {4, 1, 0.2f}, {0, 45, 0}), true},
    // A cube turned 45 degrees about z and one turned 45 degrees about x meet edge to edge; an
    // edge-cross axis separates them before any face axis does.
    {"CrossedEdgesApart", BoxAt({0, 0, 0}, {1, 1, 1}, {0, 0, 45}), BoxAt({0, 1.45f, 0}, {1, 1, 1}, {45, 0, 0}), false},
    {"CrossedEdgesTouching", BoxAt({0, 0, 0}, {1, 1, 1}, {0, 0, 45}), BoxAt({0, 1.40f, 0}, {1, 1, 1}, {45, 0, 0}), true},
};

// PhysicsTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Overlap : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {
protected:
    Object* Make(const std::string& name, const Vol& v) {
        Object* o = engine.CreateObject(name);
        o->transform().SetLocalPosition(v.position);
        o->transform().SetLocalEulerAngles(v.eulerDegrees);
        // The sign of size.x alone picks the kind, so a box in the table needs a positive x size;
        // a negative one would come out as a sphere.
        if (v.size.x > 0.0f) {
            o->AddComponent<BoxCollider>(v.size);
        } else {
            o->AddComponent<SphereCollider>(v.radius);
        }
        return o;
    }
};

TEST_P(Overlap, ExactTestAndTriggerPassAgreeBothWays) {
    const OverlapCase& c = GetParam();
    Object* a = Make("A", c.a);
    Object* b = Make("B", c.b);
    Collider& ca = *a->GetComponent<Collider>();
    Collider& cb = *b->GetComponent<Collider>();
    // The direct test runs before any step and in both orders, so that an answer depending on
    // which volume is asked shows up.
    EXPECT_EQ(ca.Intersects(cb), c.overlap);
    EXPECT_EQ(cb.Intersects(ca), c.overlap);
    Probe(a);
    EXPECT_EQ(Step(), c.overlap ? std::vector<std::string>{"A+B"} : std::vector<std::string>{});
    EXPECT_EQ(world.AreTouching(ca, cb), c.overlap);
    EXPECT_EQ(world.AreTouching(cb, ca), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(Cases, Overlap, ::testing::ValuesIn(kOverlapCases),
                         [](const ::testing::TestParamInfo<OverlapCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- world transforms

using Volumes = PhysicsTest;

TEST_F(Volumes, BoxFollowsParentPositionRotationAndScale) {
    Object* parent = engine.CreateObject("P");
    parent->transform().SetLocalPosition({10, 0, 20});
    parent->transform().SetLocalEulerAngles({0, 90, 0});  // local +x becomes world -z
    parent->transform().SetLocalScale({2, 2, 2});
    Object* child = parent->CreateChild("C");
    child->transform().SetLocalPosition({1, 0, 0});
    auto* box = child->AddComponent<BoxCollider>(glm::vec3(1, 2, 3), glm::vec3(0, 0, 1));

    const WorldShape s = box->worldShape();
    EXPECT_EQ(s.kind, WorldShape::Kind::Box);
    // Child at parent + rot * (2 * (1,0,0)) = (10, 0, 18); centre offset (0,0,1) * 2 turns to +x.
    EXPECT_NEAR(s.center.x, 12.0f, 1e-4f);
    EXPECT_NEAR(s.center.y, 0.0f, 1e-4f);
    EXPECT_NEAR(s.center.z, 18.0f, 1e-4f);
    // The full size (1, 2, 3) is halved and then doubled by the parent's scale. Half extents
    // belong to the box's own axes, so the turn does not reorder them.
    EXPECT_NEAR(s.halfExtents.x, 1.0f, 1e-5f);
    EXPECT_NEAR(s.halfExtents.y, 2.0f, 1e-5f);
    EXPECT_NEAR(s.halfExtents.z, 3.0f, 1e-5f);
    const Bounds b = box->bounds();  // turned a quarter: the long side lies along x
    EXPECT_NEAR(b.min.x, 9.0f, 1e-4f);
    EXPECT_NEAR(b.max.x, 15.0f, 1e-4f);
    EXPECT_NEAR(b.min.z, 17.0f, 1e-4f);
    EXPECT_NEAR(b.max.z, 19.0f, 1e-4f);
}

TEST_F(Volumes, SphereRadiusTakesTheLargestScaleAxisAndNegativeSizesCountAsPositive) {
    Object* o = engine.CreateObject("S");
    // The signs of the scale matter for the centre but not for sizes: the radius is 0.5 * 3 = 1.5,
    // while the centre's y is 1 * -3 = -3. The box below gets |-1 * 1| / 2 = 0.5 in x and |1 * -3|
    // / 2 = 1.5 in y.
    o->transform().SetLocalScale({1, -3, 2});
    auto* sphere = o->AddComponent<SphereCollider>(0.5f, glm::vec3(0, 1, 0));
    EXPECT_NEAR(sphere->worldShape().radius, 1.5f, 1e-6f);
    EXPECT_NEAR(sphere->worldShape().center.y, -3.0f, 1e-6f);
    auto* box = o->AddComponent<BoxCollider>(glm::vec3(-1, 1, 1));
    EXPECT_NEAR(box->worldShape().halfExtents.x, 0.5f, 1e-6f);
    EXPECT_NEAR(box->worldShape().halfExtents.y, 1.5f, 1e-6f);
}

TEST_F(Volumes, NonFiniteVolumeMeetsNothingUntilItIsSaneAgain) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a);
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    // A centre that is not a number ends the pair with an ordinary leave event.
    b->transform().SetLocalPosition({0, 0, std::nanf("")});
    EXPECT_THAT(Step(), ElementsAre("A-B"));
    // The position becomes finite again but the scale is now infinite, so there is still no pair,
    // and as the leave was already told, this step is silent.
    b->transform().SetLocalScale({std::numeric_limits<float>::infinity(), 1, 1});
    b->transform().SetLocalPosition({0, 0, 0});
    EXPECT_THAT(Step(), IsEmpty());
    b->transform().SetLocalScale({1, 1, 1});
    EXPECT_THAT(Step(), ElementsAre("A+B"));
}

// An independent check of the box test: the boxes' corners projected on all fifteen axes.
bool CornersSeparated(const WorldShape& a, const WorldShape& b, float margin, bool& nearTouching) {
    auto corners = [](const WorldShape& s) {
        std::vector<glm::vec3> out;
        for (int i = 0; i < 8; ++i) {
            glm::vec3 c = s.center;
            // The three low bits of i choose a side on each axis: i = 5, binary 101, takes plus x,
            // minus y and plus z.
            for (int k = 0; k < 3; ++k) c += s.axes[k] * (((i >> k) & 1) ? s.halfExtents[k] : -s.halfExtents[k]);
            out.push_back(c);
        }
        return out;
    };
    const auto ca = corners(a);
    const auto cb = corners(b);
    // Three face axes from each box and the nine cross products of their edges make the fifteen.
    // Two boxes are apart exactly when at least one of these axes separates their projections.
    std::vector<glm::vec3> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.axes[i]);
        axes.push_back(b.axes[i]);
        for (int j = 0; j < 3; ++j) axes.push_back(glm::cross(a.axes[i], b.axes[j]));
    }
    bool separated = false;
    nearTouching = false;
    for (glm::vec3 axis : axes) {
        const float len = glm::length(axis);
        // Nearly parallel edges give a cross product near zero, whose direction is mostly
        // rounding; the face axes decide such cases.
        if (len < 1e-3f) continue;
        axis /= len;
        float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
        for (const auto& p : ca) {
            amin = std::min(amin, glm::dot(p, axis));
            amax = std::max(amax, glm::dot(p, axis));
        }
        for (const auto& p : cb) {
            bmin = std::min(bmin, glm::dot(p, axis));
            bmax = std::max(bmax, glm::dot(p, axis));
        }
        // At most one of the two differences is positive. With a over 0 to 1 and b over 1.5 to 2
        // they are 0.5 and -2, so the gap is 0.5; overlapping spans give a negative gap.
        const float gap = std::max(bmin - amax, amin - bmax);
        // The loop goes on after a separating axis is found, because nearTouching has to take in
        // the remaining axes too.
        if (std::abs(gap) < margin) nearTouching = true;
        if (gap > 0.0f) separated = true;
    }
    return separated;
}

TEST(BoxTest, AgreesWithProjectedCornersOnRandomBoxes) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
    std::uniform_real_distribution<float> half(0.1f, 1.5f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomBox = [&] {
        // The quaternion is not normalised here. CornersSeparated takes its axes from the finished
        // shape, so both tests judge the same box whatever length was drawn.
        glm::quat q(unit(rng), unit(rng), unit(rng), unit(rng));
        return WorldShape::Box({pos(rng), pos(rng), pos(rng)}, q, {half(rng), half(rng), half(rng)});
    };
    int overlapping = 0;
    int apart = 0;
    for (int i = 0; i < 20000; ++i) {
        const WorldShape a = randomBox();
        const WorldShape b = randomBox();
        bool near = false;
        const bool separated = CornersSeparated(a, b, 1e-3f, near);
        // Within 1e-3 of touching on some axis, rounding alone could tip one of the two tests, so
        // the pair is passed over and counted on neither side.
        if (near) continue;
        ASSERT_EQ(Overlaps(a, b), !separated) << "case " << i;
        ASSERT_EQ(Overlaps(b, a), !separated) << "case " << i;
        (separated ? apart : overlapping) += 1;
    }
    // Both outcomes are well represented.
    EXPECT_GT(overlapping, 3000);
    EXPECT_GT(apart, 3000);
}

// ---------------------------------------------------------------- queries

using Queries = PhysicsTest;

TEST_F(Queries, OverlapSphereAndBoxListLiveVolumesInActivationOrderByLayer) {
    Object* far = Sphere("Far", {0, 0, 10});
    Object* b = Box("B", {1, 0, 0});
    Object* a = Sphere("A", {-1, 0, 0});
    Object* off = Sphere("Off", {0, 0, 0});
    // Off sits at the centre of the sphere queries, so it would appear in their results if
    // inactive volumes were listed.
    off->SetActive(false);
    a->SetLayer(2);
    (void)far;
    // B comes before A because it was made first; both centres are equally far from the query's.
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 0.6f),
                ElementsAre(b->GetComponent<Collider>(), a->GetComponent<Collider>()));
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 0.6f, 1u << 2), ElementsAre(a->GetComponent<Collider>()));
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 0.4f), IsEmpty());
    // The second argument is half extents: z runs from 0 to 10 and reaches Far, while 0.1 in x
    // stops short of A and B.
    EXPECT_THAT(world.OverlapBox({0, 0, 5}, {0.1f, 0.1f, 5.0f}), ElementsAre(far->GetComponent<Collider>()));
    // Queries read transforms as they are now, not as of the last step.
    b->transform().SetLocalPosition({0, 0, 50});
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 0.6f), ElementsAre(a->GetComponent<Collider>()));
}

TEST_F(Queries, RaycastFindsTheNearestVolumeAlongTheRay) {
    Object* nearBox = Box("NearBox", {0, 0, 5}, {2, 2, 2});
    Object* farSphere = Sphere("FarSphere", {0, 0, 10}, 1.0f);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 2}, hit));  // the direction need not be unit
    EXPECT_EQ(hit.collider, nearBox->GetComponent<Collider>());
    // The near face is at 5 - 1 = 4, and the distance stays in world units though the direction
    // given has length 2.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-5f);

    ASSERT_TRUE(world.Raycast({0, 0, 20}, {0, 0, -1}, hit));
    EXPECT_EQ(hit.collider, farSphere->GetComponent<Collider>());
    EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);

    ASSERT_TRUE(world.Raycast({0, 0.5f, 5}, {1, 0, 0}, hit));  // from inside
    EXPECT_EQ(hit.collider, nearBox->GetComponent<Collider>());
    EXPECT_EQ(hit.distance, 0.0f);

    // Four ways to hit nothing: a limit of 3.9 that stops short of the face at 4, a ray passing
    // above both volumes, both volumes behind the start, and a direction of zero length.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, hit, 3.9f));
    EXPECT_FALSE(world.Raycast({0, 3, 0}, {0, 0, 1}, hit));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, -1}, hit));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, hit));
    nearBox->SetLayer(7);
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, ~(1u << 7)));
    EXPECT_EQ(hit.collider, farSphere->GetComponent<Collider>());
}

TEST_F(Queries, RayHitsARotatedBoxOnItsCorner) {
    Object* o = Box("Diamond", {0, 0, 0}, {2, 2, 2});
    o->transform().SetLocalEulerAngles({0, 45, 0});
    RaycastHit hit;
    // The turned cube shows the ray an edge at x = -1.414, where two faces meet, so the distance
    // is 5 - 1.414 = 3.586.
    ASSERT_TRUE(world.Raycast({-5, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 5.0f - std::sqrt(2.0f), 1e-4f);
}

}  // namespace
}  // namespace engine::physics_test

namespace engine {
namespace {

// Boxes along the world axes take a shorter way through the box test; it must agree with the
// general one to the bit, touching and nearly touching boxes included.
TEST(AlignedBoxes, TheShortTestAgreesWithTheGeneralOne) {
    std::mt19937 rng(5);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const glm::quat identity(1, 0, 0, 0);
    // The turn is too small to matter to the box's shape, yet enough to leave its aligned flag
    // false, which the assertion in the loop holds to.
    const glm::quat nearlyIdentity = glm::angleAxis(1e-7f, glm::vec3(0, 1, 0));
    int overlaps = 0;
    for (int i = 0; i < 20000; ++i) {
        const glm::vec3 ha(uni(0.1f, 3), uni(0.1f, 3), uni(0.1f, 3));
        const glm::vec3 hb(uni(0.1f, 3), uni(0.1f, 3), uni(0.1f, 3));
        glm::vec3 c(uni(-7, 7), uni(-7, 7), uni(-7, 7));
        // For example, ha.x = 1 and hb.x = 2 put the centre at 3, give or take 0.00001. Only x is
        // set this way, so such boxes may still be apart in y or z.
        if (i % 4 == 0) c.x = ha.x + hb.x + uni(-1e-5f, 1e-5f);  // faces within a hair of touching
        const WorldShape a = WorldShape::Box({0, 0, 0}, identity, ha);
        const WorldShape b = WorldShape::Box(c, identity, hb);
        ASSERT_TRUE(a.aligned && b.aligned);
        // The same boxes, with one of them turned by less than the float resolution of its axes:
        // the general test, on the same numbers.
        WorldShape general = WorldShape::Box(c, nearlyIdentity, hb);
        // Copying the axes leaves the aligned flag as it was, so b and general hold the same
        // numbers and differ in the flag that picks the route.
        general.axes = b.axes;
        ASSERT_FALSE(general.aligned);
        const bool fast = Overlaps(a, b);
        ASSERT_EQ(fast, Overlaps(a, general)) << i;
        ASSERT_EQ(Overlaps(b, a), Overlaps(general, a)) << i;
        overlaps += fast ? 1 : 0;
    }
    EXPECT_GT(overlaps, 1000);
    EXPECT_FALSE(WorldShape::Box({0, 0, 0}, glm::angleAxis(0.3f, glm::vec3(0, 1, 0)), {1, 1, 1}).aligned);
}

// A sphere against a box along the world axes takes a shorter way too, with the same answers:
// touching faces, edges and corners, offsets within a hair of touching, and offsets that are
// not finite numbers.
TEST(AlignedBoxes, TheShortSphereTestAgreesWithTheGeneralOne) {
    const glm::quat identity(1, 0, 0, 0);
    const glm::quat nearlyIdentity = glm::angleAxis(1e-7f, glm::vec3(0, 1, 0));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Case {
        glm::vec3 boxCenter, half, sphereCenter;
        float radius;
        int expected;  // 1 overlap, 0 apart, -1 whatever the general test says
    };
    // At the edge the sphere's centre is (1, 1, 0) past the box, a distance equal to the radius,
    // so rounding decides and no answer is fixed. The corner cases are (1, 1, 1) past it, a length
    // of 1.732, between the radii 1.7 and 1.8. The first row without a note touches a face: the
    // box ends at z = 2 - 4 = -2 and the sphere reaches -2.5 + 0.5 = -2.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0.5f, 1},            // inside
        {{0, 0, 0}, {1, 1, 1}, {1.5f, 0, 0}, 0.5f, 1},         // touching a face
        {{0, 0, 0}, {1, 1, 1}, {1.5001f, 0, 0}, 0.5f, 0},      // just off a face
        {{0, 0, 0}, {1, 2, 1}, {2, 3, 0}, std::sqrt(2.0f), -1},  // at an edge
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 1.8f, 1},            // a corner inside
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 1.7f, 0},            // a corner outside
        {{5, -3, 2}, {0.5f, 0.25f, 4}, {5, -3, -2.5f}, 0.5f, 1},
        {{0, 0, 0}, {1, 1, 1}, {inf, 0, 0}, 1.0f, -1},
        {{0, 0, 0}, {1, 1, 1}, {inf, inf, 0}, 1.0f, -1},
        {{0, 0, 0}, {1, 1, 1}, {nan, 0, 0}, 1.0f, -1},
        {{-big, 0, 0}, {1, 1, 1}, {big, 0, 0}, 1.0f, -1},      // the offset overflows
        {{big, 0, 0}, {1, 1, 1}, {-big, big, 0}, 1.0f, -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const WorldShape box = WorldShape::Box(c.boxCenter, identity, c.half);
        ASSERT_TRUE(box.aligned) << "case " << i;
        WorldShape general = WorldShape::Box(c.boxCenter, nearlyIdentity, c.half);
        general.axes = box.axes;
        ASSERT_FALSE(general.aligned);
        const WorldShape sphere = WorldShape::Sphere(c.sphereCenter, c.radius);
        const bool fast = Overlaps(sphere, box);
        EXPECT_EQ(fast, Overlaps(sphere, general)) << "case " << i;
        EXPECT_EQ(Overlaps(box, sphere), fast) << "case " << i;
        // Where -1 is given, agreement between the two routes and the two argument orders is the
        // whole check.
        if (c.expected >= 0) {
            EXPECT_EQ(fast, c.expected == 1) << "case " << i;
        }
    }
    // And many at random, a quarter of them within a hair of touching a face.
    std::mt19937 rng(9);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int overlaps = 0;
    for (int i = 0; i < 20000; ++i) {
        const glm::vec3 half(uni(0.1f, 3), uni(0.1f, 3), uni(0.1f, 3));
        const glm::vec3 center(uni(-7, 7), uni(-7, 7), uni(-7, 7));
        const float radius = uni(0.05f, 3);
        glm::vec3 at = center + glm::vec3(uni(-6, 6), uni(-6, 6), uni(-6, 6));
        // Puts the sphere's lowest point within 1e-5 of the height of the box's top face. x and z
        // stay random, so it meets the face itself only where they fall within the box.
        if (i % 4 == 0) at.y = center.y + half.y + radius + uni(-1e-5f, 1e-5f);
        const WorldShape box = WorldShape::Box(center, identity, half);
        WorldShape general = WorldShape::Box(center, nearlyIdentity, half);
        general.axes = box.axes;
        const WorldShape sphere = WorldShape::Sphere(at, radius);
        const bool fast = Overlaps(sphere, box);
        ASSERT_EQ(fast, Overlaps(sphere, general)) << i;
        overlaps += fast ? 1 : 0;
    }
    // Agreement would say little if nearly every pair were apart, so a fair number of overlaps is
    // required.
    EXPECT_GT(overlaps, 1000);
}

}  // namespace
}  // namespace engine
