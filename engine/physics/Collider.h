#pragma once
// Trigger volumes: boxes and spheres sized in their object's local space and tested in world
// space (the object's position, rotation and lossy scale) after every physics step. A volume
// takes part while its object is active in the hierarchy and the collider is enabled; the
// behaviours on its object then receive OnTriggerEnter / OnTriggerStay / OnTriggerExit.
#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/physics/Shapes.h"

namespace engine {

class PhysicsWorld;

class Collider : public Component {
public:
    ~Collider() override;

    // Centre of the volume in the object's local space.
    glm::vec3 center{0.0f};

    // Every volume is a trigger: it reports overlaps and pushes nothing.
    bool isTrigger() const { return true; }

    // The volume in world space from the object's transform as it is now.
    virtual WorldShape worldShape() const = 0;
    Bounds bounds() const { return worldShape().bounds(); }

    // Exact overlap test of the two volumes as they are now (whatever their state).
    bool Intersects(const Collider& other) const;

    // True while the collider takes part in its engine's physics world.
    bool registered() const { return world_ != nullptr; }

protected:
    Collider() = default;
    explicit Collider(const glm::vec3& localCenter) : center(localCenter) {}
    Collider(const Collider& o) : Component(o), center(o.center) {}

    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    std::uint32_t slot_ = 0;
};

// A box of `size` (full edge lengths) around `center`, both in local space.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
public:
    BoxCollider() = default;
    explicit BoxCollider(const glm::vec3& boxSize, const glm::vec3& localCenter = glm::vec3(0.0f)) : size(boxSize) {
        center = localCenter;
    }

    glm::vec3 size{1.0f};

    WorldShape worldShape() const override;
};

// A sphere of `radius` around `center` in local space; in world space the radius is scaled by
// the largest axis of the lossy scale.
class SphereCollider : public Cloneable<SphereCollider, Collider> {
public:
    SphereCollider() = default;
    explicit SphereCollider(float sphereRadius, const glm::vec3& localCenter = glm::vec3(0.0f))
        : radius(sphereRadius) {
        center = localCenter;
    }

    float radius = 0.5f;

    WorldShape worldShape() const override;
};

}  // namespace engine
