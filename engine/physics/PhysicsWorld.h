#pragma once
// The trigger pass of one engine. After every physics step it finds the overlapping pairs of
// live volumes (sort-and-sweep along z, then the exact test), compares them with the pairs of
// the step before and sends the events:
//   - pairs that parted:           OnTriggerExit,
//   - pairs that began to overlap: OnTriggerEnter,
//   - pairs that go on:            OnTriggerStay,
// in that order. Within a group pairs go by key: the two volumes' activation serials, lower
// first. So the pairs of any one volume come in the order in which the other volumes were
// activated (of two animals entering a probe in the same step, the one activated first comes
// first). Each event goes to every live behaviour of the earlier-activated volume's object, then
// of the other's, that overrides that trigger call; each receives the other volume. An object's
// behaviours are gathered the first time a pass delivers to it; a behaviour added to it after that
// hears from the next pass.
//
// A pass looks again only at the volumes told of a change since the last one (their object's
// pose, their own sizes, their object's layer); the others keep their place in the sweep list,
// and their pairs with each other stand as they were.
//
// A volume that stops taking part (its object deactivated or destroyed, the collider disabled
// or destroyed) ends its pairs without exit events, even in the middle of delivering a step;
// when it takes part again while inside another volume, the pair enters again. Two volumes on
// the same object never pair; the layer matrix says which layers see each other (all by default).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Shapes.h"

namespace engine {

struct RaycastHit {
    Collider* collider = nullptr;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
};

class PhysicsWorld final : public EngineSystem {
public:
    static constexpr int kLayerCount = 32;
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of that engine; installed (as a service and a frame-loop system) on first use.
    static PhysicsWorld& For(Engine& engine);

    void PhysicsStep(Engine& engine) override;
    // One trigger pass at the current transforms (the frame loop calls it after every physics step).
    void Step();

    // ---- layer matrix (layers 0..31; objects on other layers see every layer) ----
    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool GetLayerCollision(int layerA, int layerB) const;
    // Whether a volume on layer A and one on layer B pair when one's object is the other's parent
    // (by default they do). For a sensor on a child that is never meant to see its own parent.
    void SetParentChildPairs(int layerA, int layerB, bool pair);
    // Restores the default: every layer sees every layer, parents and children included.
    void ResetLayerCollisions();

    // ---- queries at the current transforms, over the live volumes, in activation order ----
    // `layerMask` has bit n set for layer n; volumes on layers outside 0..31 match kAllLayers only.
    std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                         std::uint32_t layerMask = kAllLayers) const;
    std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                      const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                      std::uint32_t layerMask = kAllLayers) const;
    // The nearest volume along the ray within maxDistance (ties: the earliest activated). A ray
    // that starts inside a volume hits it at distance 0. False for a zero direction.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                 float maxDistance = std::numeric_limits<float>::infinity(),
                 std::uint32_t layerMask = kAllLayers) const;

    // ---- state ----
    // Volumes taking part now.
    std::size_t colliderCount() const { return slots_.size() - free_.size(); }
    // Pairs found overlapping by the last pass whose volumes still take part, in delivery order.
    std::vector<std::pair<Collider*, Collider*>> TouchingPairs() const;
    std::size_t touchingPairCount() const { return TouchingPairs().size(); }
    // Whether the last pass found the two overlapping and both still take part.
    bool AreTouching(const Collider& a, const Collider& b) const;
    std::uint64_t passCount() const { return passes_; }
    // Overlapping pairs found by the last pass (before its events were delivered).
    std::size_t lastPassPairCount() const { return previous_.size(); }
    // Pairs the last pass gave the exact test: bounds met on layers that see each other, and at
    // least one of the two volumes changed (the pairs of two unchanged volumes stand as they were).
    std::size_t lastPassCandidateCount() const { return candidates_; }
    // Volumes the last pass looked at again (new, or told of a change); the others cost it nothing
    // before the sweep.
    std::size_t lastPassRefreshCount() const { return refreshed_; }

private:
    // The live colliders overlapping `probe`, in activation order.
    std::vector<Collider*> OverlapShape(const WorldShape& probe, std::uint32_t layerMask) const;
    friend class Collider;

    enum class Event : std::uint8_t { Enter, Stay, Exit };

    // One component of a volume's object, as last seen: its liveness token (held, so that its
    // address cannot be reused by a newer component) and the behaviour it is, if any.
    struct Listener {
        std::shared_ptr<Liveness> token;
        Behaviour* behaviour;
        unsigned calls;  // the trigger calls it takes (TriggerCall bits)
    };
    // A volume is kept in a slot, in parts: what the pass reads for every volume (Slot, Family,
    // the shape) in small arrays of their own, what it reads to refresh one (Volume) in another;
    // the rest (Record) is read only to deliver to its object.
    struct Record {
        Collider* collider = nullptr;     // null: the slot is free
        std::vector<Listener> listeners;  // rebuilt when the object's components change
        std::uint64_t listenersPass = 0;  // the pass that last checked them
        bool listenersStale = true;       // the object's components changed since they were built
        unsigned listenerCalls = 0;       // the trigger calls any of them takes
    };
    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
    enum SlotFlag : std::uint8_t {
        kQueued = 1,   // on the list of volumes to look at in the next pass
        kChanged = 2,  // its shape, bounds, parent or layer changed in this pass (or it is new)
        kFresh = 4,    // registered and not looked at since
        kFinite = 8,   // all its values are finite numbers (else it is out of the sweep list)
    };
    struct Slot {
        std::uint64_t serial = 0;      // unique per activation, increasing; 0: the slot is free
        std::uint32_t item = kNoItem;  // its entry in the sweep list
        std::int32_t layer = 0;        // its object's layer at the last look
        std::uint8_t flags = 0;
    };
    // The volume in its object's local space and what its last derivation leaves for the next:
    // the pass derives its world shape from the transform's pose without the collider.
    struct Volume {
        const Transform* transform = nullptr;
        std::uint64_t poseStamp = 0;  // the pose the shape was derived at; 0: to be derived afresh
        ShapeBasis basis;
        LocalVolume local;
    };
    struct Family {  // for the same-object and parent-child rules
        const Object* object = nullptr;
        const Object* parent = nullptr;
    };
    struct Item {  // one entry of the sweep list, sorted by minZ
        float minZ, maxZ, minX, maxX, minY, maxY;
        std::uint64_t serial;    // 0: its volume left (the entry goes in the next pass)
        std::uint32_t slot;
        std::uint8_t bucket;     // its layer, or kLayerCount for layers outside 0..31
        std::uint8_t changed;    // the volume changed in this pass
    };
    struct Pair {
        std::uint64_t serialA, serialB;  // serialA < serialB
        std::uint32_t slotA, slotB;
        bool operator<(const Pair& o) const {
            return (serialA < o.serialA) | ((serialA == o.serialA) & (serialB < o.serialB));
        }
        bool SameKey(const Pair& o) const { return serialA == o.serialA && serialB == o.serialB; }
    };

    void Register(Collider& c);
    void Unregister(Collider& c);
    // The volume in that slot changed in its object's local space.
    void Reshape(std::uint32_t slot, const LocalVolume& local) {
        volumes_[slot].local = local;
        volumes_[slot].poseStamp = 0;
        Touch(slot);
    }
    // The components of the object of the volume in that slot changed.
    void ComponentsChanged(std::uint32_t slot) { records_[slot].listenersStale = true; }
    // The volume in that slot must be looked at again in the next pass.
    void Touch(std::uint32_t slot) {
        Slot& s = slots_[slot];
        if ((s.flags & kQueued) != 0) return;
        s.flags |= kQueued;
        queued_.push_back(slot);
    }
    bool Valid(std::uint32_t slot, std::uint64_t serial) const {
        return slot < slots_.size() && slots_[slot].serial == serial;
    }
    bool Valid(const Pair& p) const { return Valid(p.slotA, p.serialA) && Valid(p.slotB, p.serialB); }
    bool LayersCollide(int a, int b) const;
    static bool MaskMatches(std::uint32_t mask, int layer);
    void MarkChanged(std::uint32_t slot) {
        Slot& s = slots_[slot];
        if ((s.flags & kChanged) != 0) return;
        s.flags |= kChanged;
        changed_.push_back(slot);
    }
    void Refresh(std::uint32_t slot);
    void UpdateSweepList();
    void FindPairs();
    void MatchPairs();
    void RadixSort(Pair* data, std::size_t n);
    void KeepUnchangedPairs();
    std::size_t Neighbours(const Item& a, const Item* list, std::size_t from, std::size_t n);
    void SweepChanged(const std::vector<Item>& changed, const std::vector<Item>& all);
    // Bounds apart across the sweep axis: most neighbours along z fail here, so this test stays
    // in the sweep loop and only the rest goes on to PairOf.
    static bool ApartXY(const Item& a, const Item& b) {
        return (b.minX > a.maxX) | (a.minX > b.maxX) | (b.minY > a.maxY) | (a.minY > b.maxY);
    }
    bool PairOf(const Item& a, const Item& b);
    bool ParentChildPairs(int a, int b) const;
    void DeliverAll(const std::vector<Pair>& pairs, Event e);
    // Whether a behaviour of the object of the volume in that slot takes the call (its behaviours
    // gathered first, once per pass).
    bool Hears(std::uint32_t slot, unsigned call) {
        Record& r = records_[slot];
        if (r.listenersPass != passes_) UpdateListeners(r);
        return (r.listenerCalls & call) != 0;
    }
    bool DeliverSide(const Pair& p, bool firstSide, Event e, unsigned call);
    void UpdateListeners(Record& r);
    std::uint64_t SerialOf(const Collider& c) const;

    Engine& engine_;
    // By slot:
    std::vector<Record> records_;
    std::vector<Slot> slots_;
    std::vector<Family> families_;
    std::vector<Volume> volumes_;
    std::vector<WorldShape> shapes_;  // the volume in world space at the last look

    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> queued_;   // slots to look at in the next pass (see Touch)
    std::vector<std::uint32_t> changed_;  // slots marked kChanged in this pass
    std::vector<Item> items_;
    std::vector<Item> newcomers_;
    bool holes_ = false;  // some entries of the sweep list are of volumes that left
    std::vector<Pair> previous_;  // pairs of the last pass, sorted by key
    std::vector<Pair> current_;   // pairs found by this pass's tests (then: scratch)
    std::vector<std::uint8_t> pairGoesOn_;  // by pair of last pass: it overlaps in this pass too
    struct PairRange {  // the pairs of last pass whose first volume is in that slot
        std::uint64_t pass = 0;  // the pass that wrote it (else: none)
        std::uint32_t begin = 0, end = 0;
    };
    std::vector<PairRange> pairRanges_;  // by slot
    std::vector<Pair> radixScratch_;
    std::vector<std::uint32_t> hits_;  // Neighbours' answer
    std::vector<Pair> enters_, stays_, exits_;
    std::uint32_t layerMasks_[kLayerCount];
    std::uint32_t parentChildMasks_[kLayerCount];
    std::vector<Item> buckets_[kLayerCount + 1];  // the sweep list by layer; the last: other layers
    std::vector<Item> changedBuckets_[kLayerCount + 1];  // their changed volumes
    std::vector<Item> changedItems_;                     // the changed volumes of the sweep list
    std::size_t candidates_ = 0;
    std::size_t refreshed_ = 0;
    bool rulesChanged_ = false;  // the layer rules changed since the last pass: every pair is tested again
    std::uint64_t nextSerial_ = 1;
    std::uint64_t passes_ = 0;
    bool stepping_ = false;
};

// Installs the physics world on the engine (same as PhysicsWorld::For).
PhysicsWorld& InstallPhysics(Engine& engine);

}  // namespace engine
