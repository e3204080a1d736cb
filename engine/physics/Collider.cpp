#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {

using Pose = Transform::Pose;

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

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

const Collider::ShapeCache& Collider::CachedShape() const {
    const Transform& t = object().transform();
    const std::uint64_t stamp = t.worldPoseStamp();
    const glm::vec3 size = SizeKey();
    ShapeCache& c = cache_;
    if (c.poseStamp == stamp && SameBits(c.center, center) && SameBits(c.size, size)) return c;
    c.shape = ComputeWorldShape(t.worldPose());
    c.bounds = c.shape.bounds();
    c.poseStamp = stamp;
    c.center = center;
    c.size = size;
    ++c.version;
    return c;
}

WorldShape BoxCollider::ComputeWorldShape(const Pose& p) const {
    const glm::vec3 c = p.position + p.rotation * (p.scale * center);
    return WorldShape::Box(c, p.rotation, p.scale * size * 0.5f);
}

WorldShape SphereCollider::ComputeWorldShape(const Pose& p) const {
    const glm::vec3 c = p.position + p.rotation * (p.scale * center);
    const glm::vec3 s = glm::abs(p.scale);
    return WorldShape::Sphere(c, radius * std::max({s.x, s.y, s.z}));
}

}  // namespace engine
