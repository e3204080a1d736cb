// World poses are kept between queries and derived again only when a local value on the way to
// the root changed: whatever is written through the setters, in any order, a query must give the
// pose a fresh walk up the hierarchy gives, to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {
namespace {

Transform::Pose Walk(const Object& o) {
    const Transform& t = o.transform();
    if (o.parent() == nullptr) return {t.localPosition(), t.localRotation(), t.localScale()};
    const Transform::Pose p = Walk(*o.parent());
    return {p.position + p.rotation * (p.scale * t.localPosition()), p.rotation * t.localRotation(),
            p.scale * t.localScale()};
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
    leaf->transform().SetLocalPosition({1, 0, 0});
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 0, 0));
    const std::uint64_t before = leaf->transform().worldPoseStamp();
    EXPECT_EQ(leaf->transform().worldPoseStamp(), before) << "nothing changed: the pose is kept";

    root->transform().SetLocalPosition({0, 5, 0});  // a grandparent moves
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 5, 0));
    EXPECT_NE(leaf->transform().worldPoseStamp(), before);

    mid->transform().SetLocalScale({2, 2, 2});
    EXPECT_EQ(leaf->transform().position(), glm::vec3(2, 5, 0));
    root->transform().SetLocalRotation(Transform::FromEuler({0, 90, 0}));
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));

    // Moving under another parent, and back to the root.
    Object* other = engine.CreateObject("other");
    other->transform().SetLocalPosition({0, 0, 10});
    leaf->transform().SetParent(&other->transform(), false);
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));
    leaf->transform().SetParent(nullptr, false);
    EXPECT_EQ(leaf->transform().position(), leaf->transform().localPosition());

    // A sign of zero is a change too (it can show in later arithmetic).
    leaf->transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    const std::uint64_t plusZero = leaf->transform().worldPoseStamp();
    leaf->transform().SetLocalPosition({-0.0f, 0.0f, 0.0f});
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
                case 0: t.SetLocalPosition(t.localPosition() + glm::vec3(uni(-1, 1), uni(-1, 1), uni(-1, 1))); break;
                case 1: t.Rotate({uni(-40, 40), uni(-40, 40), 0}); break;
                case 2: t.SetLocalScale({uni(0.5f, 2), uni(0.5f, 2), uni(0.5f, 2)}); break;
                case 3: t.SetPosition({uni(-5, 5), 0, uni(-5, 5)}); break;
                case 4: {
                    Object* p = all[rng() % all.size()].get();
                    t.SetParent(p != nullptr && p != o ? &p->transform() : nullptr, rng() % 2 == 0);
                    break;
                }
                default: {
                    glm::vec3 p = t.localPosition();
                    p.z = uni(-100, 100);
                    t.SetLocalPosition(p);
                    break;
                }
            }
        }
        for (int q = 0; q < 10; ++q) {
            const Object* o = all[rng() % all.size()].get();
            if (o == nullptr) continue;
            ASSERT_TRUE(SameBits(o->transform().worldPose(), Walk(*o))) << "round " << round;
        }
    }
}

// Writing the value a transform already holds is no change: its pose and its descendants' poses
// keep their stamps. A real change marks the whole subtree, also below children that were never
// queried, and a clean subtree moved under another parent is derived again.
TEST(TransformCache, OnlyRealChangesMarkTheSubtree) {
    Engine engine;
    Object* root = engine.CreateObject("root");
    Object* mid = root->CreateChild("mid");
    Object* leaf = mid->CreateChild("leaf");
    leaf->transform().SetLocalPosition({1, 0, 0});
    const std::uint64_t leafStamp = leaf->transform().worldPoseStamp();
    const std::uint64_t midStamp = mid->transform().worldPoseStamp();
    root->transform().SetLocalPosition({0, 0, 0});
    root->transform().SetLocalRotation({1, 0, 0, 0});
    root->transform().SetLocalScale({1, 1, 1});
    EXPECT_FALSE(leaf->transform().worldPoseStale());
    EXPECT_EQ(leaf->transform().worldPoseStamp(), leafStamp);
    EXPECT_EQ(mid->transform().worldPoseStamp(), midStamp);

    root->transform().SetLocalScale({3, 3, 3});
    EXPECT_TRUE(mid->transform().worldPoseStale());
    EXPECT_TRUE(leaf->transform().worldPoseStale()) << "marked although its parent was not queried";
    EXPECT_EQ(leaf->transform().position(), glm::vec3(3, 0, 0));
    EXPECT_NE(leaf->transform().worldPoseStamp(), leafStamp);

    // A clean subtree under another parent.
    Object* other = engine.CreateObject("other");
    other->transform().SetLocalPosition({0, 7, 0});
    EXPECT_TRUE(SameBits(other->transform().worldPose(), Walk(*other)));
    mid->transform().SetParent(&other->transform(), false);
    EXPECT_TRUE(SameBits(leaf->transform().worldPose(), Walk(*leaf)));
    EXPECT_EQ(leaf->transform().position(), glm::vec3(1, 7, 0));
}

// A watcher that asks for the pose as soon as it is told, as a cache that wants every change does.
class EagerWatcher : public TransformWatcher {
public:
    explicit EagerWatcher(Transform& t) : t_(t) { t_.AddWatcher(*this); }
    ~EagerWatcher() override { t_.RemoveWatcher(*this); }
    void TransformChanged(Change change) override {
        if (change != Change::Pose) return;
        ++told;
        last = t_.worldPose();
    }
    int told = 0;
    Transform::Pose last{};

private:
    Transform& t_;
};

// A mark reaches every child whose pose was derived, after the children moved between parents,
// after some went, and while watchers ask for poses in the middle of the marking.
TEST(TransformCache, AMarkReachesEveryDerivedChildAcrossMovesAndRemovals) {
    Engine engine;
    Object* a = engine.CreateObject("a");
    Object* b = engine.CreateObject("b");
    std::vector<Object*> kids;
    for (int i = 0; i < 6; ++i) kids.push_back(a->CreateChild("kid"));
    for (Object* k : kids) k->transform().SetLocalPosition({1, 0, 0});
    for (Object* k : kids) EXPECT_EQ(k->transform().position(), glm::vec3(1, 0, 0));

    // Two children move to b (the pose stays where it was in the world, then b moves them).
    kids[1]->transform().SetParent(&b->transform(), false);
    kids[4]->transform().SetParent(&b->transform(), false);
    EXPECT_EQ(kids[1]->transform().position(), glm::vec3(1, 0, 0));
    EXPECT_EQ(kids[4]->transform().position(), glm::vec3(1, 0, 0));
    b->transform().SetLocalPosition({0, 2, 0});
    EXPECT_TRUE(kids[1]->transform().worldPoseStale());
    EXPECT_TRUE(kids[4]->transform().worldPoseStale());
    EXPECT_FALSE(kids[0]->transform().worldPoseStale()) << "a did not move";
    EXPECT_EQ(kids[4]->transform().position(), glm::vec3(1, 2, 0));

    // Two of a's children go; the rest still hear of a's moves.
    engine.Destroy(kids[0]);
    engine.Destroy(kids[3]);
    engine.Frame(0.0);
    a->transform().SetLocalPosition({0, 0, 5});
    for (int i : {2, 5}) {
        EXPECT_TRUE(kids[i]->transform().worldPoseStale());
        EXPECT_EQ(kids[i]->transform().position(), glm::vec3(1, 0, 5));
    }
    EXPECT_EQ(kids[1]->transform().position(), glm::vec3(1, 2, 0)) << "b's children are not a's";

    // Watchers that derive again while their siblings are being marked: each hears of the change
    // once and sees the new pose, and the next move reaches all of them again.
    EagerWatcher w5(kids[5]->transform());
    {
        EagerWatcher w2(kids[2]->transform());
        for (int move = 1; move <= 3; ++move) {
            a->transform().SetLocalPosition({0, 0, 5.0f + static_cast<float>(move)});
            EXPECT_EQ(w2.told, move);
            EXPECT_EQ(w5.told, move);
            EXPECT_EQ(w2.last.position, glm::vec3(1, 0, 5.0f + static_cast<float>(move)));
            EXPECT_EQ(w5.last.position, glm::vec3(1, 0, 5.0f + static_cast<float>(move)));
        }
    }

    // A parent goes with derived children still listed under it; another parent's marks go on.
    kids[5]->transform().SetParent(&b->transform(), false);
    engine.Destroy(a);
    engine.Frame(0.0);
    b->transform().SetLocalPosition({0, 3, 0});
    EXPECT_EQ(w5.told, 5) << "told once of the move to b and once of b's move";
    EXPECT_TRUE(SameBits(kids[5]->transform().worldPose(), Walk(*kids[5])));
    EXPECT_EQ(kids[1]->transform().position(), glm::vec3(1, 3, 0));
}

// A child's world pose takes a short cut when neither it nor its parent turns and the parent does
// not scale: whatever the values (zeros of either sign, values that are not finite, parents and
// children that only nearly are plain), the pose must be the general formula's to the last bit.
TEST(TransformCache, DerivedPoseUnderAPlainParentMatchesTheFormulaBitForBit) {
    Engine engine;
    Object* parent = engine.CreateObject("parent");
    Object* child = parent->CreateChild("child");
    std::mt19937 rng(11);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto component = [&]() {
        switch (rng() % 8) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return 1.0f;
            case 3: return rng() % 8 == 0 ? std::numeric_limits<float>::infinity() : -1.0f;
            default: return uni(-20.0f, 20.0f);
        }
    };
    auto vec = [&]() { return glm::vec3(component(), component(), component()); };
    const glm::quat rotations[] = {
        glm::quat(1.0f, 0.0f, 0.0f, 0.0f),   // the identity: the short cut
        glm::quat(1.0f, -0.0f, 0.0f, 0.0f),  // zeros of the other sign
        glm::quat(-1.0f, 0.0f, 0.0f, 0.0f),  // the same turn, other signs
        glm::normalize(glm::quat(0.9f, 0.0f, 0.3f, 0.0f)),
    };
    const glm::vec3 parentScales[] = {glm::vec3(1.0f), glm::vec3(1.0f, 1.0f, -1.0f), glm::vec3(2.0f)};
    int round = 0;
    for (const glm::quat& parentRotation : rotations) {
        for (const glm::vec3& parentScale : parentScales) {
            for (const glm::quat& childRotation : rotations) {
                parent->transform().SetLocalRotation(parentRotation);
                parent->transform().SetLocalScale(parentScale);
                child->transform().SetLocalRotation(childRotation);
                for (int k = 0; k < 300; ++k, ++round) {
                    parent->transform().SetLocalPosition(rng() % 4 == 0 ? glm::vec3(-0.0f, 0.0f, -0.0f) : vec());
                    child->transform().SetLocalPosition(vec());
                    child->transform().SetLocalScale(vec());
                    ASSERT_TRUE(SameBits(child->transform().worldPose(), Walk(*child))) << "round " << round;
                }
            }
        }
    }
}

// The world setters and FromEuler take short cuts (a parent that does not turn, angles asked for
// before): whatever the parent and the value, the local value written must be the one the plain
// formula gives, to the last bit, signs of zero included.
float PlainDiv(float a, float b) { return std::abs(b) < 1e-12f ? 0.0f : a / b; }

glm::quat PlainEuler(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

template <class T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(TransformSetters, WorldSettersAndEulerAnglesMatchThePlainFormulaBitForBit) {
    Engine engine;
    Object* parent = engine.CreateObject("parent");
    Object* child = parent->CreateChild("child");
    std::mt19937 rng(7);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Values with zeros of either sign, which the plain formula may turn into the other sign.
    auto component = [&]() {
        switch (rng() % 6) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            default: return uni(-50.0f, 50.0f);
        }
    };
    auto vec = [&]() { return glm::vec3(component(), component(), component()); };
    auto quat = [&]() {
        switch (rng() % 4) {
            case 0: return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            case 1: return glm::quat(1.0f, -0.0f, 0.0f, -0.0f);
            default: return glm::normalize(glm::quat(uni(-1, 1), uni(-1, 1), uni(-1, 1), uni(-1, 1)));
        }
    };
    for (int round = 0; round < 3000; ++round) {
        parent->transform().SetLocalPosition(rng() % 3 == 0 ? glm::vec3(0.0f) : vec());
        parent->transform().SetLocalRotation(quat());
        parent->transform().SetLocalScale(rng() % 2 == 0 ? glm::vec3(1.0f) : glm::vec3(uni(0.5f, 2.0f)));
        const Transform::Pose p = parent->transform().worldPose();

        const glm::vec3 world = vec();
        child->transform().SetPosition(world);
        const glm::vec3 r = glm::inverse(p.rotation) * (world - p.position);
        const glm::vec3 want(PlainDiv(r.x, p.scale.x), PlainDiv(r.y, p.scale.y), PlainDiv(r.z, p.scale.z));
        ASSERT_TRUE(Same(child->transform().localPosition(), want)) << "round " << round;

        const glm::quat rot = quat();
        child->transform().SetRotation(rot);
        ASSERT_TRUE(Same(child->transform().localRotation(), glm::inverse(p.rotation) * rot)) << "round " << round;

        // Steps of a few angles over and over (as turning objects ask), among many others.
        const glm::vec3 deg = rng() % 2 == 0 ? glm::vec3(0.0f, static_cast<float>(rng() % 5) - 2.0f, 0.0f)
                                             : glm::vec3(uni(-360, 360), uni(-360, 360), uni(-360, 360));
        ASSERT_TRUE(Same(Transform::FromEuler(deg), PlainEuler(deg))) << "round " << round;
    }
}

}  // namespace
}  // namespace engine
