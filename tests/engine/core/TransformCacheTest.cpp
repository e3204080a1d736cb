// World poses are kept between queries and derived again only when a local value on the way to
// the root changed: whatever is written to the public fields, in any order, a query must give the
// pose a fresh walk up the hierarchy gives, to the last bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {
namespace {

Transform::Pose Walk(const Object& o) {
    const Transform& t = o.transform();
    if (o.parent() == nullptr) return {t.localPosition, t.localRotation, t.localScale};
    const Transform::Pose p = Walk(*o.parent());
    return {p.position + p.rotation * (p.scale * t.localPosition), p.rotation * t.localRotation,
            p.scale * t.localScale};
}

bool SameBits(const Transform::Pose& a, const Transform::Pose& b) {
    return std::memcmp(&a.position, &b.position, sizeof(a.position)) == 0 &&
           std::memcmp(&a.rotation, &b.rotation, sizeof(a.rotation)) == 0 &&
           std::memcmp(&a.scale, &b.scale, sizeof(a.scale)) == 0;
}

TEST(TransformCache, ChangesOfTheObjectOrAnyParentShowAtOnce) {
    Engine engine;
    Object* root = engine.CreateObject("root");
    Object* mid = root->CreateChild("mid");
    Object* leaf = mid->CreateChild("leaf");
    leaf->transform().localPosition = {1, 0, 0};
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 0, 0));
    const std::uint64_t before = leaf->transform().worldPoseStamp();
    EXPECT_EQ(leaf->transform().worldPoseStamp(), before) << "nothing changed: the pose is kept";

    root->transform().localPosition = {0, 5, 0};  // a grandparent moves
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 5, 0));
    EXPECT_NE(leaf->transform().worldPoseStamp(), before);

    mid->transform().localScale = {2, 2, 2};
    EXPECT_EQ(leaf->transform().position(), glm::vec3(2, 5, 0));
    root->transform().localRotation = Transform::FromEuler({0, 90, 0});
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));

    // Moving under another parent, and back to the root.
    Object* other = engine.CreateObject("other");
    other->transform().localPosition = {0, 0, 10};
    leaf->transform().SetParent(&other->transform(), false);
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));
    leaf->transform().SetParent(nullptr, false);
    EXPECT_EQ(leaf->transform().position(), leaf->transform().localPosition);

    // A sign of zero is a change too (it can show in later arithmetic).
    leaf->transform().localPosition = {0.0f, 0.0f, 0.0f};
    const std::uint64_t plusZero = leaf->transform().worldPoseStamp();
    leaf->transform().localPosition = {-0.0f, 0.0f, 0.0f};
    EXPECT_NE(leaf->transform().worldPoseStamp(), plusZero);
    EXPECT_TRUE(std::signbit(leaf->transform().position().x));
}

TEST(TransformCache, RandomEditsOfAHierarchyAlwaysMatchAFreshWalk) {
    Engine engine;
    std::mt19937 rng(99);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<Handle<Object>> all;
    for (int i = 0; i < 60; ++i) {
        Object* parent = all.empty() || rng() % 3 == 0 ? nullptr : all[rng() % all.size()].get();
        Object* o = parent != nullptr ? parent->CreateChild("o") : engine.CreateObject("o");
        all.push_back(o->handle());
    }
    for (int round = 0; round < 400; ++round) {
        // A few edits anywhere, then queries in a random order (queries of children before or after
        // their parents, so that some caches are stale by several levels).
        for (int k = 0; k < 3; ++k) {
            Object* o = all[rng() % all.size()].get();
            if (o == nullptr) continue;
            Transform& t = o->transform();
            switch (rng() % 6) {
                case 0: t.localPosition += glm::vec3(uni(-1, 1), uni(-1, 1), uni(-1, 1)); break;
                case 1: t.Rotate({uni(-40, 40), uni(-40, 40), 0}); break;
                case 2: t.localScale = {uni(0.5f, 2), uni(0.5f, 2), uni(0.5f, 2)}; break;
                case 3: t.SetPosition({uni(-5, 5), 0, uni(-5, 5)}); break;
                case 4: {
                    Object* p = all[rng() % all.size()].get();
                    t.SetParent(p != nullptr && p != o ? &p->transform() : nullptr, rng() % 2 == 0);
                    break;
                }
                default: t.localPosition.z = uni(-100, 100); break;
            }
        }
        for (int q = 0; q < 10; ++q) {
            const Object* o = all[rng() % all.size()].get();
            if (o == nullptr) continue;
            ASSERT_TRUE(SameBits(o->transform().worldPose(), Walk(*o))) << "round " << round;
        }
    }
}

// Inside a read scope a pose checked once is kept; once the scope closes, edits made meanwhile
// show again (a scope is only for stretches that change nothing, so this edit breaks its promise
// on purpose, to show where the promise ends).
TEST(TransformCache, AReadScopeKeepsCheckedPosesUntilItCloses) {
    Engine engine;
    Object* root = engine.CreateObject("root");
    Object* leaf = root->CreateChild("leaf");
    leaf->transform().localPosition = {1, 0, 0};
    {
        const Transform::ReadScope scope;
        EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));
        root->transform().localPosition = {0, 2, 0};
        EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 0, 0)) << "checked in this scope: taken as it stands";
        {
            const Transform::ReadScope inner;  // a new scope checks again
            EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 2, 0));
        }
    }
    root->transform().localPosition = {0, 3, 0};
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 3, 0));
}

}  // namespace
}  // namespace engine
