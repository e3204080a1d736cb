/*
 * Keeps each collider's world-space volume in step with its transform and passes changes on to the
 * physics world. Setters and transform notifications only notify the world while the collider is
 * registered; the shape itself is derived on demand in CachedShape, which compares the pose stamp
 * and local version with those of the last derivation. DeriveShape then redoes as little as the
 * change allows.
 */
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
    // By bits, 0.0 and -0.0 differ, while a NaN equals an identical NaN.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The same volume to the bit, field by field (the struct has padding).
bool SameShape(const WorldShape& a, const WorldShape& b) {
    return a.kind == b.kind && a.aligned == b.aligned && SameBits(a.center, b.center) && SameBits(a.axes, b.axes) &&
           SameBits(a.halfExtents, b.halfExtents) && SameBits(a.radius, b.radius);
}

}  // namespace

Collider::~Collider() {
    if (world_ != nullptr) world_->Unregister(*this);
}

void Collider::Changed() {
    // An unregistered collider needs no notice: WriteLocal has already raised localVersion_, so
    // the next CachedShape call derives afresh.
    if (world_ != nullptr) world_->Reshape(slot_, local_);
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
    ShapeCache& c = cache_;
    const Transform& t = object().transform();
    const std::uint64_t stamp = t.worldPoseStamp();
    // Pose stamps are never 0, so a cache that was never derived cannot match here.
    if (c.poseStamp == stamp && c.localVersion == localVersion_) return c;
    // A change of pose alone passes rebuild as false, which lets DeriveShape keep what the old
    // basis still covers.
    DeriveShape(local_, t.worldPose(), c.poseStamp == 0 || c.localVersion != localVersion_, c.shape, c.basis);
    c.bounds = BoundsOf(c.shape, c.basis);
    c.poseStamp = stamp;
    c.localVersion = localVersion_;
    return c;
}

bool DeriveShape(const LocalVolume& local, const Pose& p, bool rebuild, WorldShape& shape, ShapeBasis& basis) {
    // Scale first, then rotation, then translation: a local centre (1,0,0) at scale 2, unrotated,
    // with the object at (10,0,0), lands at (12,0,0).
    const glm::vec3 center = p.position + p.rotation * (p.scale * local.center);
    if (local.kind == WorldShape::Kind::Box) {
        // The axes come from the rotation alone and the half extents from the scale and the size,
        // so with both unchanged only the centre is derived again.
        if (!rebuild && shape.kind == WorldShape::Kind::Box && SameBits(basis.rotation, p.rotation) &&
            SameBits(basis.scale, p.scale)) {
            // Checked on every move, because a centre that is no longer finite ends the alignment
            // even though axes and extents are unchanged.
            const bool aligned = basis.alignable && Finite(center);
            const bool changed = !SameBits(shape.center, center) || aligned != shape.aligned;
            shape.center = center;
            shape.aligned = aligned;
            return changed;
        }
        // Halved because size holds full edges: an edge of 1 at scale 3 gives a half extent of
        // 1.5.
        const WorldShape box = WorldShape::Box(center, p.rotation, p.scale * local.size * 0.5f);
        const bool changed = !SameShape(shape, box);
        shape = box;
        basis.rotation = p.rotation;
        basis.scale = p.scale;
        basis.extent = box.extent();
        // The comparison with the identity is exact, so even a tiny rotation makes the box not
        // alignable. The centre is left out, as it can change without a rebuild.
        basis.alignable = box.axes == glm::mat3(1.0f) && Finite(box.halfExtents);
        return changed;
    }
    // A sphere's radius comes from the scale alone.
    if (!rebuild && shape.kind == WorldShape::Kind::Sphere && SameBits(basis.scale, p.scale)) {
        // Rotation is not compared, since it affects only the centre, which is already computed
        // above.
        const bool changed = !SameBits(shape.center, center);
        shape.center = center;
        return changed;
    }
    // Absolute values keep a mirrored scale from shrinking the radius: 0.5 at scale (1,-3,2)
    // becomes 1.5.
    const glm::vec3 s = glm::abs(p.scale);
    const WorldShape sphere = WorldShape::Sphere(center, local.size.x * std::max({s.x, s.y, s.z}));
    const bool changed = !SameShape(shape, sphere);
    shape = sphere;
    basis.rotation = p.rotation;
    basis.scale = p.scale;
    basis.extent = sphere.extent();
    basis.alignable = false;
    return changed;
}

}  // namespace engine
