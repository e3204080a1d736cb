#pragma once
// Components live on objects. Behaviours are the components with game code: they receive the
// lifecycle calls, own timed sequences and delayed calls, and answer operations by name.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/Handle.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace engine {

class Behaviour;
class Collider;
class Engine;

// Old-to-new pairs of one Instantiate: lets a copied component point its handles at the copies
// of objects and components inside the copied tree instead of at the originals.
class CloneMap {
public:
    // `token` is the copy's own liveness, which outlives the map (no count taken here).
    void Add(const void* original, void* copy, const std::shared_ptr<Liveness>& token) {
        entries_.push_back({original, copy, &token});
    }
    // Rewrites `h` to the copy when it refers into the copied tree; leaves it otherwise.
    template <class T>
    void Remap(Handle<T>& h) const {
        const T* target = h.get();
        if (target == nullptr) return;
        for (const auto& e : entries_) {
            if (e.original == static_cast<const void*>(target)) {
                h = Handle<T>(static_cast<T*>(e.copy), *e.token);
                return;
            }
        }
    }

private:
    struct Entry {
        const void* original;
        void* copy;
        const std::shared_ptr<Liveness>* token;
    };
    std::vector<Entry> entries_;
};

class Component {
public:
    virtual ~Component();
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    Engine& engine() const { return object_->engine(); }
    const std::string& name() const { return object_->name(); }
    template <class T>
    T* GetComponent() const {
        return object_->GetComponent<T>();
    }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // The object is active in the hierarchy and the component is enabled.
    bool isActiveAndEnabled() const { return live_; }

    // Deep copy for Instantiate. Copies settings; engine state (awake, sequences) starts fresh.
    virtual std::unique_ptr<Component> Clone() const = 0;
    // Called on each copy once the whole tree is copied, before anything wakes: point handles
    // that referred into the original tree at the copies (map.Remap(handle)).
    virtual void RemapReferences(const CloneMap& /*map*/) {}

    // Non-null for behaviours (cheaper than a cast in the engine's hot paths).
    virtual Behaviour* AsBehaviour() { return nullptr; }
    // The per-frame calls (FrameCall bits) the engine makes on this component. Only behaviours
    // have any, and a behaviour made with Cloneable only those its class overrides.
    virtual unsigned frameCalls() const { return 0; }
    // The trigger calls (TriggerCall bits) the component takes: only behaviours have any, and a
    // behaviour made with Cloneable only those its class overrides.
    virtual unsigned triggerCalls() const { return 0; }
    // Whether the component takes any trigger event.
    bool takesTriggers() const { return triggerCalls() != 0; }

    Handle<Component> handle() { return Handle<Component>(this, liveness_); }
    template <class T>
    Handle<T> handleAs() {
        return Handle<T>(dynamic_cast<T*>(this), liveness_);
    }
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }

protected:
    Component() = default;
    Component(const Component& o) : enabled_(o.enabled_) {}

    // Engine hooks for components that join engine systems (physics, UI). Called when the
    // component starts or stops taking part: its object active in the hierarchy and it enabled.
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    // Called once, the first time the object is active in the hierarchy.
    virtual void OnFirstActivation() {}
    // Called when the component is destroyed, after OnDeactivated.
    virtual void OnDestroyed() {}

private:
    friend class Object;
    friend class Engine;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;
    bool destroyPending_ = false;
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
};

// The trigger calls a behaviour can take.
enum TriggerCall : unsigned {
    kTriggerEnterCall = 1u << 0,
    kTriggerStayCall = 1u << 1,
    kTriggerExitCall = 1u << 2,
    kAllTriggerCalls = kTriggerEnterCall | kTriggerStayCall | kTriggerExitCall,
};

// The per-frame calls a behaviour can take part in.
enum FrameCall : unsigned {
    kFixedUpdateCall = 1u << 0,
    kUpdateCall = 1u << 1,
    kLateUpdateCall = 1u << 2,
    kAllFrameCalls = kFixedUpdateCall | kUpdateCall | kLateUpdateCall,
};

class Behaviour : public Component {
public:
    Behaviour* AsBehaviour() override { return this; }
    // A behaviour that implements Clone() itself is called for all three; Cloneable narrows it.
    unsigned frameCalls() const override { return kAllFrameCalls; }
    unsigned triggerCalls() const override { return kAllTriggerCalls; }
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    // Start has run.
    bool started() const { return started_; }

    // Runs the sequence at once up to its first wait, then on the engine's schedule.
    // Refused (logged) when the object is not active in the hierarchy.
    SequenceRef StartSequence(std::string name, Sequence sequence);
    // Starts the sequence-returning operation of that name from the name table.
    bool StartSequence(std::string_view operationName);
    // Stops every running copy of that name on this behaviour.
    void StopSequence(std::string_view name);
    void StopAllSequences();
    bool IsSequenceRunning(std::string_view name) const;

    // Delayed calls of operations by name (game time).
    void Invoke(std::string_view operation, double delaySeconds);
    void InvokeRepeating(std::string_view operation, double delaySeconds, double repeatSeconds);
    void CancelInvoke(std::string_view operation);
    void CancelInvoke();
    bool IsInvoking(std::string_view operation) const;

    // The name table: runs the operation of that name. Sequence-returning operations are
    // started as sequences of that name. False when the name is unknown.
    virtual bool CallMethod(std::string_view name);

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o) {}

private:
    friend class Engine;
    void OnActivated() override;
    void OnDeactivated() override;
    void OnFirstActivation() override;
    void OnDestroyed() override;
    bool started_ = false;
    // A sequence or delayed call was started on it: only then is there any to look for when its
    // sequences are stopped or asked about (most behaviours never start one).
    bool startedSequence_ = false;
};

// The per-frame calls class D overrides: D's FixedUpdate, Update or LateUpdate (its own or an
// intermediate base's) has another type than Behaviour's.
template <class D>
constexpr unsigned OverriddenFrameCalls() {
    unsigned calls = 0;
    if constexpr (!std::is_same_v<decltype(&D::FixedUpdate), void (Behaviour::*)()>) calls |= kFixedUpdateCall;
    if constexpr (!std::is_same_v<decltype(&D::Update), void (Behaviour::*)()>) calls |= kUpdateCall;
    if constexpr (!std::is_same_v<decltype(&D::LateUpdate), void (Behaviour::*)()>) calls |= kLateUpdateCall;
    return calls;
}

// The trigger calls class D overrides (its own or an intermediate base's).
template <class D>
constexpr unsigned OverriddenTriggerCalls() {
    using Plain = void (Behaviour::*)(Collider&);
    unsigned calls = 0;
    if constexpr (!std::is_same_v<decltype(&D::OnTriggerEnter), Plain>) calls |= kTriggerEnterCall;
    if constexpr (!std::is_same_v<decltype(&D::OnTriggerStay), Plain>) calls |= kTriggerStayCall;
    if constexpr (!std::is_same_v<decltype(&D::OnTriggerExit), Plain>) calls |= kTriggerExitCall;
    return calls;
}

// Implements Clone() by copy construction: class Foo : public Cloneable<Foo, Behaviour> {...}.
// For a behaviour it also reports the per-frame calls Foo overrides, so the engine calls Foo
// only for those (a behaviour with no FixedUpdate is never visited in the physics steps).
template <class Derived, class Base>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    unsigned frameCalls() const override {
        if constexpr (std::is_base_of_v<Behaviour, Base>) {
            return OverriddenFrameCalls<Derived>();
        } else {
            return Base::frameCalls();
        }
    }
    unsigned triggerCalls() const override {
        if constexpr (std::is_base_of_v<Behaviour, Base>) {
            return OverriddenTriggerCalls<Derived>();
        } else {
            return Base::triggerCalls();
        }
    }
};

// A per-class table from names to member operations, for CallMethod:
//   bool CallMethod(std::string_view n) override {
//       static const engine::MethodTable<Foo> table{{"Bar", &Foo::Bar}, {"Seq", &Foo::Seq}};
//       return table.Call(*this, n) || Behaviour::CallMethod(n);
//   }
template <class T>
class MethodTable {
public:
    using Plain = void (T::*)();
    using Seq = Sequence (T::*)();
    using Entry = std::variant<Plain, Seq>;

    MethodTable(std::initializer_list<std::pair<std::string_view, Entry>> entries) : entries_(entries) {}

    bool Call(T& self, std::string_view name) const {
        for (const auto& [n, e] : entries_) {
            if (n != name) continue;
            if (const Plain* p = std::get_if<Plain>(&e)) {
                (self.**p)();
            } else {
                self.StartSequence(std::string(name), (self.*std::get<Seq>(e))());
            }
            return true;
        }
        return false;
    }
    bool Has(std::string_view name) const {
        for (const auto& [n, e] : entries_) {
            if (n == name) return true;
        }
        return false;
    }

private:
    std::vector<std::pair<std::string_view, Entry>> entries_;
};

}  // namespace engine
