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

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Collider::~Collider() {
    if (world_ != nullptr) world_->Unregister(*this);
}

void Collider::SetCenter(const glm::vec3& localCenter) {
    if (SameBits(center_, localCenter)) return;
    center_ = localCenter;
    Changed();
}

void Collider::Changed() {
    if (world_ != nullptr) world_->Touch(slot_);
}

void Collider::TransformChanged(Change change) {
    if (world_ == nullptr) return;
    if (change == Change::Components) {
        world_->ComponentsChanged(slot_);
    } else {
        world_->Touch(slot_);
    }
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
    UpdateShape();
    return cache_;
}

bool Collider::UpdateShape() const {
    ShapeCache& c = cache_;
    const Transform& t = object().transform();
    const std::uint64_t stamp = t.worldPoseStamp();
    if (c.poseStamp == stamp && c.sizes == sizes_ && SameBits(c.center, center_)) return false;
    const Pose& pose = t.worldPose();
    if (c.version == 0 || c.sizes != sizes_ || !MoveShape(pose, c)) {
        c.shape = ComputeWorldShape(pose);
        c.extent = c.shape.extent();
        c.bounds = {c.shape.center - c.extent, c.shape.center + c.extent};
        c.rotation = pose.rotation;
        c.scale = pose.scale;
    }
    c.poseStamp = stamp;
    c.center = center_;
    c.sizes = sizes_;
    ++c.version;
    return true;
}

WorldShape BoxCollider::ComputeWorldShape(const Pose& p) const {
    const glm::vec3 c = p.position + p.rotation * (p.scale * center());
    return WorldShape::Box(c, p.rotation, p.scale * size_ * 0.5f);
}

bool BoxCollider::MoveShape(const Pose& p, ShapeCache& c) const {
    // The axes come from the rotation alone and the half extents from the scale and the size (the
    // same size: checked by the caller), so with both unchanged only the centre is derived again.
    if (c.shape.kind != WorldShape::Kind::Box || !SameBits(c.rotation, p.rotation) || !SameBits(c.scale, p.scale)) {
        return false;
    }
    const glm::vec3 moved = p.position + p.rotation * (p.scale * center());
    c.shape.center = moved;
    c.shape.aligned = c.shape.axes == glm::mat3(1.0f) && Finite(moved) && Finite(c.shape.halfExtents);
    c.bounds = {moved - c.extent, moved + c.extent};
    return true;
}

WorldShape SphereCollider::ComputeWorldShape(const Pose& p) const {
    const glm::vec3 c = p.position + p.rotation * (p.scale * center());
    const glm::vec3 s = glm::abs(p.scale);
    return WorldShape::Sphere(c, radius_ * std::max({s.x, s.y, s.z}));
}

}  // namespace engine
