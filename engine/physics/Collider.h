#pragma once
// Trigger volumes: boxes and spheres sized in their object's local space and tested in world
// space (the object's position, rotation and lossy scale) after every physics step. A volume
// takes part while its object is active in the hierarchy and the collider is enabled; the
// behaviours on its object then receive OnTriggerEnter / OnTriggerStay / OnTriggerExit.
//
// The sizes change through the setters only, so that the world hears of the change: a volume
// taking part is looked at again by the next pass only when its sizes, its object's pose (its own
// or a parent's) or its object's layer changed.
#include <cstdint>
#include <cstring>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/physics/Shapes.h"

namespace engine {

class PhysicsWorld;

class Collider : public Component, private TransformWatcher {
public:
    ~Collider() override;

    // Centre of the volume in the object's local space.
    const glm::vec3& center() const { return center_; }
    void SetCenter(const glm::vec3& localCenter);

    // Every volume is a trigger: it reports overlaps and pushes nothing.
    bool isTrigger() const { return true; }

    // The volume in world space from the object's transform as it is now. Derived again only when
    // the object's world pose or the volume's own sizes changed since the last call.
    WorldShape worldShape() const { return CachedShape().shape; }
    Bounds bounds() const { return CachedShape().bounds; }

    // Exact overlap test of the two volumes as they are now (whatever their state).
    bool Intersects(const Collider& other) const;

    // True while the collider takes part in its engine's physics world.
    bool registered() const { return world_ != nullptr; }

protected:
    Collider() = default;
    explicit Collider(const glm::vec3& localCenter) : center_(localCenter) {}
    Collider(const Collider& o) : Component(o), TransformWatcher(), center_(o.center_) {}

    // The volume in world space for that world pose of the object.
    virtual WorldShape ComputeWorldShape(const Transform::Pose& pose) const = 0;

    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override;

    struct ShapeCache {
        std::uint64_t poseStamp = 0;  // 0: never derived
        std::uint64_t sizes = 0;      // the sizes' version it was derived at
        glm::vec3 center{0.0f};
        WorldShape shape;
        Bounds bounds;
        std::uint64_t version = 0;  // counts the derivations
        // The world rotation and scale the shape was derived at, and its bounds' half size.
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        glm::vec3 extent{0.0f};
    };
    // Moves the cached shape to the new pose when only the pose's position (or the local centre)
    // changed, with the same result as deriving it afresh; false when it must be derived.
    virtual bool MoveShape(const Transform::Pose& /*pose*/, ShapeCache& /*cache*/) const { return false; }

    // For the setters of a volume's own sizes (a box's edges, a sphere's radius): writes `value`
    // into `field` and tells of the change, unless it holds those bits already.
    template <class T>
    void WriteSize(T& field, const T& value) {
        if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
        field = value;
        ++sizes_;
        Changed();
    }

private:
    friend class PhysicsWorld;
    const ShapeCache& CachedShape() const;
    // Brings the cache to the volume at the transform's pose now; true when it had to be derived
    // (the pose or the volume's centre or size changed since the cache was last brought up).
    bool UpdateShape() const;
    // The object's pose or layer changed (the transform tells).
    void TransformChanged(Change change) override;
    // Tells the world that the volume must be looked at again.
    void Changed();
    void Watch() { object().transform().AddWatcher(*this); }
    void Unwatch() { object().transform().RemoveWatcher(*this); }

    glm::vec3 center_{0.0f};
    std::uint64_t sizes_ = 1;  // the version of the sizes: counts their changes
    PhysicsWorld* world_ = nullptr;
    std::uint32_t slot_ = 0;
    mutable ShapeCache cache_;
};

// A box of `size` (full edge lengths) around `center`, both in local space.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
public:
    BoxCollider() = default;
    explicit BoxCollider(const glm::vec3& boxSize, const glm::vec3& localCenter = glm::vec3(0.0f)) : size_(boxSize) {
        SetCenter(localCenter);
    }

    const glm::vec3& size() const { return size_; }
    void SetSize(const glm::vec3& boxSize) { WriteSize(size_, boxSize); }

protected:
    WorldShape ComputeWorldShape(const Transform::Pose& pose) const override;
    // A box that only moved (animals running straight) keeps its axes, half extents and bounds' size.
    bool MoveShape(const Transform::Pose& pose, ShapeCache& cache) const override;

private:
    glm::vec3 size_{1.0f};
};

// A sphere of `radius` around `center` in local space; in world space the radius is scaled by
// the largest axis of the lossy scale.
class SphereCollider : public Cloneable<SphereCollider, Collider> {
public:
    SphereCollider() = default;
    explicit SphereCollider(float sphereRadius, const glm::vec3& localCenter = glm::vec3(0.0f))
        : radius_(sphereRadius) {
        SetCenter(localCenter);
    }

    float radius() const { return radius_; }
    void SetRadius(float sphereRadius) { WriteSize(radius_, sphereRadius); }

protected:
    WorldShape ComputeWorldShape(const Transform::Pose& pose) const override;

private:
    float radius_ = 0.5f;
};

}  // namespace engine
