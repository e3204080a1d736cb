#include "engine/core/Object.h"


#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {

struct Trs {
    glm::vec3 pos;
    glm::quat rot;
    glm::vec3 scale;
};

Trs WorldOf(const Object& o) {
    const Transform::Pose w = o.transform().worldPose();
    return {w.position, w.rotation, w.scale};
}

// Stamps (of poses and of component lists) are unique across every object of every engine and
// thread, so a stamp remembered from an object that has since gone can never match its successor
// at the same address.
std::atomic<std::uint64_t> gNextStamp{1};

float SafeDiv(float a, float b) { return std::abs(b) < 1e-12f ? 0.0f : a / b; }

glm::vec3 SafeDiv(const glm::vec3& a, const glm::vec3& b) {
    return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)};
}

// The inverse of a world rotation as glm::inverse gives it. Nearly every object that moves each
// step has a parent that does not turn: for the identity, glm's conjugate divided by the dot
// product (exactly 1) is (1, -0, -0, -0), so that answer is given without the divisions.
bool IsIdentity(const glm::quat& q) {
    return std::bit_cast<std::uint32_t>(q.w) == std::bit_cast<std::uint32_t>(1.0f) &&
           (std::bit_cast<std::uint32_t>(q.x) | std::bit_cast<std::uint32_t>(q.y) |
            std::bit_cast<std::uint32_t>(q.z)) == 0;
}

glm::quat InverseRotation(const glm::quat& q) {
    if (IsIdentity(q)) return glm::quat(1.0f, -0.0f, -0.0f, -0.0f);
    return glm::inverse(q);
}

// Whether every component is finite and not zero: the inverse of the identity, (1, -0, -0, -0),
// times such a rotation adds only signed zeros to it, which leaves it as it is.
bool FiniteNonZero(float f) { return f != 0.0f && std::abs(f) <= std::numeric_limits<float>::max(); }
bool AllFiniteNonZero(const glm::quat& q) {
    return FiniteNonZero(q.w) && FiniteNonZero(q.x) && FiniteNonZero(q.y) && FiniteNonZero(q.z);
}

bool AllFinite(const glm::vec3& v) {
    return std::abs(v.x) <= std::numeric_limits<float>::max() && std::abs(v.y) <= std::numeric_limits<float>::max() &&
           std::abs(v.z) <= std::numeric_limits<float>::max();
}

bool IsOne(const glm::vec3& v) {
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    return std::bit_cast<std::uint32_t>(v.x) == one && std::bit_cast<std::uint32_t>(v.y) == one &&
           std::bit_cast<std::uint32_t>(v.z) == one;
}

// A finite vector turned by the identity (1, +0, +0, +0) or its inverse (1, -0, -0, -0) as glm's
// formula turns it: the formula adds to each component a sum of products of the zeros with the
// others, and these come to +0 whatever their signs, which leaves a value that is not zero as it
// is and makes -0 into +0.
glm::vec3 TurnedByIdentity(const glm::vec3& v) { return v + glm::vec3(0.0f); }

// The general formula of a child's world pose, out of line so that the short cut's code stays small.
[[gnu::noinline]] Transform::Pose Compose(const Transform::Pose& p, const glm::vec3& position, const glm::quat& rotation,
                                          const glm::vec3& scale) {
    return {p.position + p.rotation * (p.scale * position), p.rotation * rotation, p.scale * scale};
}

glm::quat EulerQuat(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- Transform

Transform::~Transform() {
    LeaveCleanList();
    for (Transform* c = cleanFirst_; c != nullptr;) {
        Transform* next = c->cleanNext_;
        c->cleanIn_ = c->cleanPrev_ = c->cleanNext_ = nullptr;
        c = next;
    }
}

void Transform::JoinCleanList(Transform& parent) const {
    if (cleanIn_ == &parent) return;
    LeaveCleanList();
    Transform* self = const_cast<Transform*>(this);
    cleanIn_ = &parent;
    cleanNext_ = parent.cleanFirst_;
    if (cleanNext_ != nullptr) cleanNext_->cleanPrev_ = self;
    parent.cleanFirst_ = self;
}

void Transform::LeaveCleanList() const {
    if (cleanIn_ == nullptr) return;
    if (cleanPrev_ != nullptr) {
        cleanPrev_->cleanNext_ = cleanNext_;
    } else {
        cleanIn_->cleanFirst_ = cleanNext_;
    }
    if (cleanNext_ != nullptr) cleanNext_->cleanPrev_ = cleanPrev_;
    cleanIn_ = cleanPrev_ = cleanNext_ = nullptr;
}

void Transform::MarkStale() {
    stamp_ = 0;
    if (watchers_ != nullptr) Tell(TransformWatcher::Change::Pose);
    // The list is taken whole first: a child derived again while the others are marked (by a
    // watcher that asks for its pose) joins a fresh list instead of this one.
    Transform* c = cleanFirst_;
    cleanFirst_ = nullptr;
    while (c != nullptr) {
        Transform* next = c->cleanNext_;
        c->cleanIn_ = c->cleanPrev_ = c->cleanNext_ = nullptr;
        if (c->stamp_ != 0) c->MarkStale();
        c = next;
    }
}

const Transform::Pose& Transform::Derive() const {
    if (owner_.parent_ == nullptr) {
        world_ = {localPosition_, localRotation_, localScale_};
    } else {
        Transform& parent = owner_.parent_->transform_;
        const Pose& p = parent.worldPose();
        JoinCleanList(parent);
        if (IsIdentity(p.rotation) && IsOne(p.scale) && IsIdentity(localRotation_) && AllFinite(localPosition_)) {
            // A child that does not turn under a parent that neither turns nor scales (most volumes
            // on moving objects): scaling by one changes nothing, the identity turns a finite vector
            // as its inverse does (a sum of products with +0 added to each component, always +0),
            // and the identity times the identity is the identity.
            world_.position = p.position + TurnedByIdentity(localPosition_);
            world_.rotation = localRotation_;
            world_.scale = p.scale * localScale_;
        } else {
            world_ = Compose(p, localPosition_, localRotation_, localScale_);
        }
    }
    stamp_ = Object::NewStamp();
    return world_;
}

void Transform::SetPosition(const glm::vec3& world) {
    if (owner_.parent_ == nullptr) {
        SetLocalPosition(world);
        return;
    }
    const Pose& p = owner_.parent_->transform_.worldPose();
    const glm::vec3 offset = world - p.position;
    if (IsIdentity(p.rotation) && AllFinite(offset)) {
        // Division by a scale of exactly one leaves the value as it is.
        const glm::vec3 turned = TurnedByIdentity(offset);
        SetLocalPosition(IsOne(p.scale) ? turned : SafeDiv(turned, p.scale));
        return;
    }
    SetLocalPosition(SafeDiv(InverseRotation(p.rotation) * offset, p.scale));
}

void Transform::SetRotation(const glm::quat& world) {
    if (owner_.parent_ == nullptr) {
        SetLocalRotation(world);
        return;
    }
    const glm::quat& p = owner_.parent_->transform_.worldPose().rotation;
    if (IsIdentity(p) && (IsIdentity(world) || AllFiniteNonZero(world))) {
        // (1, -0, -0, -0) * world: each component is the world's plus signed zeros, which leave a
        // value that is not zero as it is, and give +0 for the zeros of the identity.
        SetLocalRotation(world);
        return;
    }
    SetLocalRotation(InverseRotation(p) * world);
}

glm::quat Transform::FromEulerMissed(const glm::vec3& degrees, EulerEntry& entry) {
    entry.q = EulerQuat(degrees);
    entry.x = std::bit_cast<std::uint32_t>(degrees.x);
    entry.y = std::bit_cast<std::uint32_t>(degrees.y);
    entry.z = std::bit_cast<std::uint32_t>(degrees.z);
    entry.used = true;
    return entry.q;
}

glm::vec3 Transform::ToEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto R = [&](int row, int col) { return m[col][row]; };
    const float sx = std::clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y = 0.0f;
    float z = 0.0f;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        y = std::atan2(-R(2, 0), R(0, 0));
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::vec3 Transform::eulerAngles() const { return ToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(FromEuler(degrees)); }
glm::vec3 Transform::localEulerAngles() const { return ToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(FromEuler(degrees)); }

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    const Trs w = WorldOf(owner_);
    return w.pos + w.rot * (w.scale * local);
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    const Trs w = WorldOf(owner_);
    return SafeDiv(InverseRotation(w.rot) * (world - w.pos), w.scale);
}

void Transform::AddWatcher(TransformWatcher& watcher) {
    watcher.nextWatcher_ = watchers_;
    watchers_ = &watcher;
}

void Transform::RemoveWatcher(TransformWatcher& watcher) {
    for (TransformWatcher** at = &watchers_; *at != nullptr; at = &(*at)->nextWatcher_) {
        if (*at == &watcher) {
            *at = watcher.nextWatcher_;
            watcher.nextWatcher_ = nullptr;
            return;
        }
    }
}

Transform* Transform::parent() const {
    return owner_.parent_ != nullptr ? &owner_.parent_->transform_ : nullptr;
}

int Transform::childCount() const { return static_cast<int>(owner_.children_.size()); }

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return &owner_.children_[static_cast<std::size_t>(index)]->transform_;
}

Transform* Transform::Find(std::string_view path) const {
    const Object* current = &owner_;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (const auto& ch : current->children_) {
            if (ch->name_ == part) {
                next = ch.get();
                break;
            }
        }
        if (next == nullptr) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return current == &owner_ ? nullptr : &const_cast<Object*>(current)->transform_;
}

int Transform::GetSiblingIndex() const {
    const auto& list = owner_.parent_ != nullptr ? owner_.parent_->children_ : owner_.scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &owner_) return static_cast<int>(i);
    }
    return -1;
}

void Transform::SetSiblingIndex(int index) {
    auto& list = owner_.parent_ != nullptr ? owner_.parent_->children_ : owner_.scene_->roots_;
    const int from = GetSiblingIndex();
    if (from < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (owner_.activeInHierarchy_) owner_.engine_->ForgetAllFound();  // Find's order changes
    auto self = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Object* o = &owner_; o != nullptr; o = o->parent_) {
        if (o == &ancestor.owner_) return true;
    }
    return false;
}

void Transform::SetParent(Transform* newParentTransform, bool worldPositionStays) {
    Object& self = owner_;
    Object* newParent = newParentTransform != nullptr ? &newParentTransform->owner_ : nullptr;
    if (newParent == self.parent_) return;
    if (newParent != nullptr && newParentTransform->IsChildOf(*this)) {
        self.engine_->log().Error("SetParent: '" + self.name_ + "' cannot become a child of its own descendant");
        return;
    }
    const Trs world = WorldOf(self);
    const bool wasActive = self.activeInHierarchy_;

    auto& from = self.parent_ != nullptr ? self.parent_->children_ : self.scene_->roots_;
    std::unique_ptr<Object> owned;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == &self) {
            owned = std::move(*it);
            from.erase(it);
            break;
        }
    }
    if (!owned) return;

    Scene* scene = self.scene_;
    if (newParent != nullptr) {
        newParent->children_.push_back(std::move(owned));
        scene = newParent->scene_;
    } else {
        scene->roots_.push_back(std::move(owned));
    }
    LeaveCleanList();
    self.parent_ = newParent;
    self.SetSceneRecursive(scene);
    Changed();  // another parent: the world pose must be derived again
    if (wasActive) self.engine_->ForgetAllFound();  // an active object moved: Find's order changes

    if (worldPositionStays) {
        if (newParent == nullptr) {
            SetLocalPosition(world.pos);
            SetLocalRotation(world.rot);
            SetLocalScale(world.scale);
        } else {
            const Trs p = WorldOf(*newParent);
            SetLocalPosition(SafeDiv(InverseRotation(p.rot) * (world.pos - p.pos), p.scale));
            SetLocalRotation(InverseRotation(p.rot) * world.rot);
            SetLocalScale(SafeDiv(world.scale, p.scale));
        }
    }

    const bool parentLive = newParent != nullptr ? newParent->activeInHierarchy_ : scene->live_;
    const bool nowActive = self.activeSelf_ && parentLive;
    if (wasActive && !nowActive) {
        self.engine_->DeactivateTree(self);
    } else if (!wasActive && nowActive) {
        self.engine_->ActivateTree(self);
    }
}

// ---------------------------------------------------------------- Object

Object::Object(Engine& engine, Scene* scene, std::string name)
    : engine_(&engine), scene_(scene), name_(std::move(name)), transform_(*this) {}

Object::~Object() {
    liveness_->alive = false;
    // Children and components go with their owner; their handles read as empty.
    children_.clear();
    components_.clear();
}

void Object::SetLayerRecursively(int layer) {
    SetLayer(layer);
    for (auto& ch : children_) ch->SetLayerRecursively(layer);
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const bool parentLive = parent_ != nullptr ? parent_->activeInHierarchy_ : (scene_ != nullptr && scene_->live_);
    if (active && parentLive && !destroyPending_) {
        engine_->ActivateTree(*this);
    } else if (!active && activeInHierarchy_) {
        engine_->DeactivateTree(*this);
    }
}

void Object::SetName(std::string name) {
    name_ = std::move(name);
    if (activeInHierarchy_) engine_->NoteActiveName(name_);
}

Object* Object::CreateChild(std::string name) {
    auto child = std::unique_ptr<Object>(new Object(*engine_, scene_, std::move(name)));
    child->parent_ = this;
    child->activeInHierarchy_ = activeInHierarchy_;
    if (activeInHierarchy_) engine_->NoteActiveName(child->name_);
    Object* raw = child.get();
    // Most objects have a few children or none: room for four at the first spares the growth steps.
    if (children_.empty()) children_.reserve(4);
    children_.push_back(std::move(child));
    return raw;
}

void Object::Attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component& ref = *c;
    // Nearly every object has one to four components: room for four at the first.
    if (components_.empty()) components_.reserve(4);
    components_.push_back(std::move(c));
    ComponentsChanged();
    engine_->ComponentAdded(ref);
}

void Object::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& ch : children_) ch->SetSceneRecursive(scene);
}

std::uint64_t Object::NewStamp() {
    // Each thread draws its stamps from a block of its own, taken from the shared counter only when
    // the block runs out: unique everywhere, without an atomic add on every derived pose.
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
    thread_local std::uint64_t next = 0;
    thread_local std::uint64_t end = 0;
    if (next == end) {
        next = gNextStamp.fetch_add(kBlock, std::memory_order_relaxed);
        end = next + kBlock;
    }
    return next++;
}

Object* Object::Find(std::string_view name) { return Engine::Current().Find(name); }

// ---------------------------------------------------------------- Scene

Object* Scene::CreateObject(std::string name) {
    auto obj = std::unique_ptr<Object>(new Object(engine_, this, std::move(name)));
    obj->activeInHierarchy_ = live_;
    if (live_) engine_.NoteActiveName(obj->name_);
    Object* raw = obj.get();
    roots_.push_back(std::move(obj));
    return raw;
}

Object* Scene::FindRoot(std::string_view name) const {
    for (const auto& r : roots_) {
        if (r->name() == name) return r.get();
    }
    return nullptr;
}

}  // namespace engine
