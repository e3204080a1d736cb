// A volume's world shape is derived step by step from what the last derivation left (a box that
// only moved keeps its axes, a sphere whose scale stayed keeps its radius), by the trigger pass
// and by each collider's own cache. Whatever the order of poses, each step must give the same bits
// as a derivation afresh, and must say whether the bits changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"

namespace engine {
namespace {

using Kind = WorldShape::Kind;

template <class T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameShapeBits(const WorldShape& a, const WorldShape& b) {
    return a.kind == b.kind && a.aligned == b.aligned && Same(a.center, b.center) && Same(a.axes, b.axes) &&
           Same(a.halfExtents, b.halfExtents) && Same(a.radius, b.radius);
}

std::string Describe(const WorldShape& s) {
    return std::string(s.kind == Kind::Box ? "box" : "sphere") + " at " + std::to_string(s.center.x) + "," +
           std::to_string(s.center.y) + "," + std::to_string(s.center.z) + (s.aligned ? " aligned" : "");
}

struct Volume {
    const char* name;
    LocalVolume local;
};

const Volume kVolumes[] = {
    {"CentredBox", {Kind::Box, {0, 0, 0}, {1.2f, 1.0f, 2.0f}}},
    {"OffCentreBox", {Kind::Box, {0.0f, 0.5f, -1.5f}, {3.0f, 0.2f, 1.0f}}},
    {"NegativeSizeBox", {Kind::Box, {0.3f, 0, 0}, {-2.0f, 1.0f, -0.5f}}},
    {"CentredSphere", {Kind::Sphere, {0, 0, 0}, {0.5f, 0, 0}}},
    {"OffCentreSphere", {Kind::Sphere, {0, 0, 2.0f}, {2.0f, 0, 0}}},
};

void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

// Random poses in runs: moves only (most often), turns, rescales (negative, zero and infinite
// axes too), turns back to the identity, and a position that is not a number now and then.
class PoseWalk {
public:
    explicit PoseWalk(unsigned seed) : rng_(seed) {}

    Transform::Pose Next() {
        const int what = Pick(12);
        if (what < 6) {
            pose_.position += glm::vec3(Unit() - 0.5f, 0.0f, Unit());
        } else if (what == 6) {
            pose_.rotation = Transform::FromEuler({0.0f, 360.0f * Unit(), 0.0f});
        } else if (what == 7) {
            pose_.rotation = Transform::FromEuler({90.0f * Unit(), 360.0f * Unit(), 30.0f * Unit()});
        } else if (what == 8) {
            pose_.rotation = glm::quat(1, 0, 0, 0);
        } else if (what == 9) {
            const float choices[] = {1.0f, 2.0f, -1.0f, 0.0f, 0.5f, std::numeric_limits<float>::infinity()};
            pose_.scale[Pick(3)] = choices[Pick(6)];
        } else if (what == 10) {
            pose_.scale = glm::vec3(1.0f);
        } else {
            pose_.position.x = Pick(4) == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
        }
        return pose_;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float Unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }

    std::mt19937 rng_;
    Transform::Pose pose_{{0.0f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
};

class StepByStep : public ::testing::TestWithParam<Volume> {};

TEST_P(StepByStep, EveryStepHasTheBitsOfAFreshDerivation) {
    const LocalVolume& local = GetParam().local;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        PoseWalk walk(seed);
        WorldShape shape;
        ShapeBasis basis;
        DeriveShape(local, walk.Next(), true, shape, basis);
        for (int step = 0; step < 200; ++step) {
            const Transform::Pose pose = walk.Next();
            const WorldShape before = shape;
            const bool changed = DeriveShape(local, pose, false, shape, basis);

            WorldShape fresh;
            ShapeBasis freshBasis;
            DeriveShape(local, pose, true, fresh, freshBasis);
            ASSERT_TRUE(SameShapeBits(shape, fresh))
                << "seed " << seed << " step " << step << ": " << Describe(shape) << " vs " << Describe(fresh);
            ASSERT_TRUE(Same(basis.extent, freshBasis.extent)) << "seed " << seed << " step " << step;
            ASSERT_EQ(changed, !SameShapeBits(before, shape)) << "seed " << seed << " step " << step;

            // The bounds are the shape's, less and plus its extent along each world axis.
            const Bounds b = BoundsOf(shape, basis);
            const glm::vec3 e = fresh.extent();
            ASSERT_TRUE(Same(b.min, fresh.center - e) && Same(b.max, fresh.center + e))
                << "seed " << seed << " step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, StepByStep, ::testing::ValuesIn(kVolumes),
                         [](const ::testing::TestParamInfo<Volume>& p) { return std::string(p.param.name); });

// The derivation agrees with the plain formula: the centre carried by the object's pose, a box's
// half extents the scaled half size along the turned axes, a sphere's radius scaled by the
// largest axis of the scale.
TEST(DeriveShapeTest, FollowsThePoseAsTheFormulaSays) {
    const Transform::Pose pose{{1, 2, 3}, Transform::FromEuler({0, 90, 0}), {2, 1, -3}};
    WorldShape box;
    ShapeBasis basis;
    DeriveShape({Kind::Box, {1, 0, 0}, {1, 2, 3}}, pose, true, box, basis);
    EXPECT_EQ(box.kind, Kind::Box);
    EXPECT_NEAR(box.center.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.center.z, 3.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(box.halfExtents.x, 1.0f, 1e-6f);
    EXPECT_NEAR(box.halfExtents.z, 4.5f, 1e-6f);
    EXPECT_FALSE(box.aligned);
    // Turned a quarter about y: the bounds swap the x and z sizes.
    EXPECT_NEAR(basis.extent.x, 4.5f, 1e-5f);
    EXPECT_NEAR(basis.extent.z, 1.0f, 1e-5f);

    WorldShape sphere;
    DeriveShape({Kind::Sphere, {0, 0, 0}, {0.5f, 0, 0}}, pose, true, sphere, basis);
    EXPECT_EQ(sphere.kind, Kind::Sphere);
    EXPECT_EQ(sphere.center, glm::vec3(1, 2, 3));
    EXPECT_EQ(sphere.radius, 1.5f);
    EXPECT_EQ(basis.extent, glm::vec3(1.5f));
}

}  // namespace
}  // namespace engine
