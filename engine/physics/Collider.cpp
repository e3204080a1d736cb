#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {

using Pose = Transform::Pose;

Pose WorldPose(const Object& o) { return o.transform().worldPose(); }

}  // namespace

Collider::~Collider() {
    if (world_ != nullptr) world_->Unregister(*this);
}

bool Collider::Intersects(const Collider& other) const { return Overlaps(worldShape(), other.worldShape()); }

void Collider::OnActivated() { PhysicsWorld::For(engine()).Register(*this); }

void Collider::OnDeactivated() {
    if (world_ != nullptr) world_->Unregister(*this);
}

void Collider::OnDestroyed() {
    if (world_ != nullptr) world_->Unregister(*this);
}

WorldShape BoxCollider::worldShape() const {
    const Pose p = WorldPose(object());
    const glm::vec3 c = p.position + p.rotation * (p.scale * center);
    return WorldShape::Box(c, p.rotation, p.scale * size * 0.5f);
}

WorldShape SphereCollider::worldShape() const {
    const Pose p = WorldPose(object());
    const glm::vec3 c = p.position + p.rotation * (p.scale * center);
    const glm::vec3 s = glm::abs(p.scale);
    return WorldShape::Sphere(c, radius * std::max({s.x, s.y, s.z}));
}

}  // namespace engine
