#pragma once
// Scene objects: name, tag, layer, active flag, transform, parent, ordered children and
// components. Objects are owned by their parent (or by their scene when at the root).
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class Component;
class Engine;
class Object;
class Scene;
class Transform;

// Hears of changes to what a cache derived from a transform and its object depends on: the world
// pose (a local value of the transform or of a parent, or another parent), the object's layer and
// its list of components. A transform tells of a pose change when it becomes marked, so once until
// its pose is derived again: a watcher that wants to hear of every change derives the pose after
// each call.
class TransformWatcher {
public:
    enum class Change : std::uint8_t { Pose, Layer, Components };
    virtual void TransformChanged(Change change) = 0;

protected:
    TransformWatcher() = default;
    TransformWatcher(const TransformWatcher&) {}  // a copy watches nothing yet
    TransformWatcher& operator=(const TransformWatcher&) { return *this; }
    virtual ~TransformWatcher() = default;

private:
    friend class Transform;
    TransformWatcher* nextWatcher_ = nullptr;
};

namespace detail {

// dynamic_cast<T*> of a component, with each answer kept per most-derived type and thread: a cast
// of one type of object to T always comes out the same (null, or the same displacement), so the
// type hierarchy is searched once per type instead of on every lookup. `C` is the component type
// (a parameter only so that it may be incomplete here).
template <class T, class C>
T* CastComponent(C* c) {
    static_assert(!std::is_const_v<C>);
    if (c == nullptr) return nullptr;
    struct Slot {
        const std::type_info* type;
        std::ptrdiff_t offset;
        bool ok;
    };
    constexpr std::size_t kSlots = 64;
    thread_local Slot slots[kSlots] = {};
    const std::type_info* type = &typeid(*c);
    std::size_t i = (reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots;
    for (std::size_t n = 0; n < kSlots; ++n, i = (i + 1) % kSlots) {
        Slot& slot = slots[i];
        if (slot.type == type) {
            return slot.ok ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset) : nullptr;
        }
        if (slot.type == nullptr) {
            T* t = dynamic_cast<T*>(c);
            slot.offset = t != nullptr ? reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(t)) -
                                             reinterpret_cast<char*>(c)
                                       : 0;
            slot.ok = t != nullptr;
            slot.type = type;
            return t;
        }
    }
    return dynamic_cast<T*>(c);
}

}  // namespace detail

// Position, rotation and scale of an object relative to its parent; world values are derived
// through the parent chain. Rotation is a quaternion; Euler angles are in degrees, applied
// in the order z, x, y (roll, then pitch, then yaw) as usual for a y-up world.
//
// The local values change only through the setters, so a transform knows when its world pose is
// out of date: a change marks it and every descendant, and a query derives the pose again only
// for a marked transform (from its parent's pose, derived first if marked too). An unmarked
// transform answers from its cache without looking at its parents. Writing a value with the same
// bits as the one held changes nothing. The result is bit for bit the one a fresh walk up the
// hierarchy gives.
class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object& object() const { return owner_; }

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& position) {
        if (!SameBits(position, localPosition_)) {
            localPosition_ = position;
            Changed();
        }
    }
    void SetLocalRotation(const glm::quat& rotation) {
        if (!SameBits(rotation, localRotation_)) {
            localRotation_ = rotation;
            Changed();
        }
    }
    void SetLocalScale(const glm::vec3& scale) {
        if (!SameBits(scale, localScale_)) {
            localScale_ = scale;
            Changed();
        }
    }

    // World position, rotation and lossy scale from one walk up the hierarchy.
    struct Pose {
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
    };
    // Good until a local value of the object or of a parent changes.
    const Pose& worldPose() const { return stamp_ == 0 ? Derive() : world_; }
    // Changes whenever the world pose is derived again after a change of the object or a parent
    // (never 0); equal stamps mean an equal pose. Lets a cache of something derived from the pose
    // (a volume's world shape) tell whether it is still good.
    std::uint64_t worldPoseStamp() const {
        if (stamp_ == 0) Derive();
        return stamp_;
    }
    // Whether a local value of the object or of a parent changed since the world pose was last
    // derived.
    bool worldPoseStale() const { return stamp_ == 0; }

    glm::vec3 position() const { return worldPose().position; }
    void SetPosition(const glm::vec3& world);
    glm::quat rotation() const { return worldPose().rotation; }
    void SetRotation(const glm::quat& world);
    glm::vec3 lossyScale() const { return worldPose().scale; }

    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }  // +z of the object in world space
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }    // +x
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }       // +y

    void Translate(const glm::vec3& delta, bool worldSpace = false) {
        const Pose& w = worldPose();
        SetPosition(worldSpace ? w.position + delta : w.position + w.rotation * delta);
    }
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false) {
        if (worldSpace) {
            SetRotation(FromEuler(eulerDegrees) * rotation());
        } else {
            SetLocalRotation(localRotation_ * FromEuler(eulerDegrees));
        }
    }

    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

    // Hierarchy (children in order, inactive ones included).
    Transform* parent() const;
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    // A direct child by name, or a path "a/b/c" through descendants; inactive children included.
    Transform* Find(std::string_view nameOrPath) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Transform& ancestor) const;

    static glm::quat FromEuler(const glm::vec3& degrees) {
        // The same few angles come every frame (a coin's spin, an animal's steering step), so each
        // thread keeps the last answers, found by the angles' bits: the trigonometry is saved, and
        // the answer is the one it gives.
        const std::uint32_t x = std::bit_cast<std::uint32_t>(degrees.x);
        const std::uint32_t y = std::bit_cast<std::uint32_t>(degrees.y);
        const std::uint32_t z = std::bit_cast<std::uint32_t>(degrees.z);
        EulerEntry& e = eulerCache_[(x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ z * 0xC2B2AE3Du) >> 29];
        if (e.used && e.x == x && e.y == y && e.z == z) return e.q;
        return FromEulerMissed(degrees, e);
    }
    static glm::vec3 ToEuler(const glm::quat& q);

    // A watcher hears of this transform's changes until it is removed (before it goes).
    void AddWatcher(TransformWatcher& watcher);
    void RemoveWatcher(TransformWatcher& watcher);

private:
    friend class Object;
    template <class T>
    static bool SameBits(const T& a, const T& b) {
        // Bitwise: a sign of zero or a NaN must count as a change exactly when the arithmetic that
        // derives the world pose could give a different result.
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
    void Changed() {
        if (stamp_ != 0) MarkStale();
    }
    struct EulerEntry {
        std::uint32_t x, y, z;
        bool used;
        glm::quat q;
    };
    static inline thread_local EulerEntry eulerCache_[8] = {};
    static glm::quat FromEulerMissed(const glm::vec3& degrees, EulerEntry& entry);

    // Marks this transform and its descendants (a marked transform's descendants are all marked).
    void MarkStale();
    // The children whose pose may be clean: each child joins its parent's list when its pose is
    // derived and leaves it when the parent marks it (or it goes, or moves to another parent), so
    // a mark reaches the children that need it without a look at the others.
    void JoinCleanList(Transform& parent) const;
    void LeaveCleanList() const;
    // Derives the world pose of a marked transform (and of its marked parents first).
    const Pose& Derive() const;
    void Tell(TransformWatcher::Change change) {
        for (TransformWatcher* w = watchers_; w != nullptr; w = w->nextWatcher_) w->TransformChanged(change);
    }

    // The cache first, as a query reads it: the stamp (0 while the transform is marked) and the
    // pose. Then what a setter reads (the local values, the watchers to tell), then the owner, whose
    // parent link lies just before this transform.
    mutable std::uint64_t stamp_ = 0;
    mutable Pose world_{};
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    TransformWatcher* watchers_ = nullptr;
    Object& owner_;
    mutable Transform* cleanFirst_ = nullptr;  // the list of children that may be clean
    mutable Transform* cleanIn_ = nullptr;     // the parent whose list holds this one
    mutable Transform* cleanPrev_ = nullptr;
    mutable Transform* cleanNext_ = nullptr;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    const std::string& name() const { return name_; }
    void SetName(std::string name);
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) {
        if (layer == layer_) return;
        layer_ = layer;
        transform_.Tell(TransformWatcher::Change::Layer);
    }
    // Sets the layer of this object and every descendant.
    void SetLayerRecursively(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Object* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }

    // Adds a new child object (at the end of the children).
    Object* CreateChild(std::string name);

    Scene* scene() const { return scene_; }
    Engine& engine() const { return *engine_; }
    // True once Destroy was asked for (the object goes at the end of the frame).
    bool destroyPending() const { return destroyPending_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* t = detail::CastComponent<T>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = detail::CastComponent<T>(c.get())) out.push_back(t);
        }
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& ch : children_) {
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Object* o = this; o != nullptr; o = o->parent_) {
            if (auto* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes (to a value no object had before) whenever a component is added or removed: lets a
    // cache of the object's components tell cheaply whether it is still good.
    std::uint64_t componentsStamp() const { return componentsStamp_; }

    Handle<Object> handle() { return Handle<Object>(this, liveness_); }
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }

    // Searches the active objects of every loaded scene of the current engine.
    static Object* Find(std::string_view name);

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    Object(Engine& engine, Scene* scene, std::string name);

    void Attach(std::unique_ptr<Component> c);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (const auto& c : components_) {
            if (auto* t = detail::CastComponent<T>(c.get())) out.push_back(t);
        }
        for (const auto& ch : children_) ch->CollectInChildren<T>(out, includeInactive);
    }
    void SetSceneRecursive(Scene* scene);
    static std::uint64_t NewStamp();
    void ComponentsChanged() {
        componentsStamp_ = NewStamp();
        transform_.Tell(TransformWatcher::Change::Components);
    }

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // set by the engine when the object joins a live tree
    bool destroyPending_ = false;
    // Read for many objects in a row by the trigger pass (with the layer and the transform's pose
    // stamp), so kept beside them.
    std::uint64_t componentsStamp_ = NewStamp();
    Object* parent_ = nullptr;  // beside the transform, which reads it to derive its pose
    Transform transform_;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
};

}  // namespace engine
