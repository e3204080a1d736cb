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

// A volume in its object's local space: what a collider describes.
struct LocalVolume {
    WorldShape::Kind kind = WorldShape::Kind::Sphere;
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};  // box: its full edge lengths; sphere: the radius in x
};

// What a derivation of a volume's world shape leaves for the next one: the pose's rotation and
// scale it was derived at and its bounds' half size. A box whose pose kept its rotation and scale
// (an animal running straight) keeps its axes, half extents and bounds' size, and a sphere whose
// pose kept its scale keeps its radius: then only the centre is derived again.
struct ShapeBasis {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    glm::vec3 extent{0.0f};
    bool alignable = false;  // a box along the world axes with finite half extents
};

// Brings `shape` and `basis` to the volume `local` at the object's world pose `pose`, with the
// same bits as a derivation afresh; `rebuild` when the basis holds nothing to build on (never
// derived, or the local volume changed since). True when the shape's bits changed.
bool DeriveShape(const LocalVolume& local, const Transform::Pose& pose, bool rebuild, WorldShape& shape,
                 ShapeBasis& basis);

// The bounds of a shape derived with that basis.
inline Bounds BoundsOf(const WorldShape& shape, const ShapeBasis& basis) {
    return {shape.center - basis.extent, shape.center + basis.extent};
}

class Collider : public Component, private TransformWatcher {
public:
    ~Collider() override;

    // Centre of the volume in the object's local space.
    const glm::vec3& center() const { return local_.center; }
    void SetCenter(const glm::vec3& localCenter) { WriteLocal(local_.center, localCenter); }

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

    // The volume in its object's local space.
    const LocalVolume& local() const { return local_; }

protected:
    explicit Collider(WorldShape::Kind kind, const glm::vec3& size) { local_ = {kind, glm::vec3(0.0f), size}; }
    Collider(const Collider& o) : Component(o), TransformWatcher(), local_(o.local_) {}

    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override;

    // For the setters of the local volume (its centre, a box's edges, a sphere's radius): writes
    // `value` into `field` and tells of the change, unless it holds those bits already.
    template <class T>
    void WriteLocal(T& field, const T& value) {
        if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
        field = value;
        ++localVersion_;
        Changed();
    }
    LocalVolume local_;

private:
    friend class PhysicsWorld;
    struct ShapeCache {
        std::uint64_t poseStamp = 0;     // 0: never derived
        std::uint64_t localVersion = 0;  // the local volume's version it was derived at
        WorldShape shape;
        ShapeBasis basis;
        Bounds bounds;
    };
    const ShapeCache& CachedShape() const;
    // The object's pose or layer changed (the transform tells).
    void TransformChanged(Change change) override;
    // Tells the world that the local volume changed.
    void Changed();
    void Watch() { object().transform().AddWatcher(*this); }
    void Unwatch() { object().transform().RemoveWatcher(*this); }

    // Read by every pose change of the object (kept beside the watcher's link).
    PhysicsWorld* world_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint64_t localVersion_ = 1;  // counts the changes of the local volume
    mutable ShapeCache cache_;
};

// A box of `size` (full edge lengths) around `center`, both in local space.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
public:
    BoxCollider() : BoxCollider(glm::vec3(1.0f)) {}
    explicit BoxCollider(const glm::vec3& boxSize, const glm::vec3& localCenter = glm::vec3(0.0f))
        : Cloneable(WorldShape::Kind::Box, boxSize) {
        SetCenter(localCenter);
    }

    const glm::vec3& size() const { return local_.size; }
    void SetSize(const glm::vec3& boxSize) { WriteLocal(local_.size, boxSize); }
};

// A sphere of `radius` around `center` in local space; in world space the radius is scaled by
// the largest axis of the lossy scale.
class SphereCollider : public Cloneable<SphereCollider, Collider> {
public:
    SphereCollider() : SphereCollider(0.5f) {}
    explicit SphereCollider(float sphereRadius, const glm::vec3& localCenter = glm::vec3(0.0f))
        : Cloneable(WorldShape::Kind::Sphere, glm::vec3(sphereRadius, 0.0f, 0.0f)) {
        SetCenter(localCenter);
    }

    float radius() const { return local_.size.x; }
    void SetRadius(float sphereRadius) { WriteLocal(local_.size.x, sphereRadius); }
};

}  // namespace engine
