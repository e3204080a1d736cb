#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) { ResetLayerCollisions(); }

PhysicsWorld::~PhysicsWorld() {
    // Volumes that outlive the world (engine teardown) must not call back into it.
    for (Record& r : records_) {
        if (r.collider == nullptr) continue;
        r.collider->Unwatch();
        r.collider->world_ = nullptr;
    }
    engine_.RemoveSystem(this);
}

PhysicsWorld& PhysicsWorld::For(Engine& engine) {
    if (PhysicsWorld* w = engine.TryService<PhysicsWorld>()) return *w;
    PhysicsWorld& w = engine.AddService(std::make_unique<PhysicsWorld>(engine));
    engine.AddSystem(&w);
    return w;
}

PhysicsWorld& InstallPhysics(Engine& engine) { return PhysicsWorld::For(engine); }

void PhysicsWorld::PhysicsStep(Engine& /*engine*/) { Step(); }

// ---------------------------------------------------------------- registration

void PhysicsWorld::Register(Collider& c) {
    if (c.world_ == this) return;
    if (c.world_ != nullptr) c.world_->Unregister(c);
    std::uint32_t slot = 0;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
        slots_.emplace_back();
        families_.emplace_back();
        volumes_.emplace_back();
        shapes_.emplace_back();
    }
    records_[slot] = Record{};
    records_[slot].collider = &c;
    Slot& s = slots_[slot];
    s.serial = nextSerial_++;
    s.item = kNoItem;
    s.layer = 0;
    s.flags = static_cast<std::uint8_t>((s.flags & kQueued) | kFresh);  // a free slot may still be queued
    families_[slot] = {&c.object(), nullptr};
    volumes_[slot] = {&c.object().transform(), 0, {}, c.local_};
    c.world_ = this;
    c.slot_ = slot;
    c.Watch();
    Touch(slot);
}

void PhysicsWorld::Unregister(Collider& c) {
    if (c.world_ != this) return;
    if (c.slot_ < records_.size() && records_[c.slot_].collider == &c) {
        Slot& s = slots_[c.slot_];
        if (s.item != kNoItem) {
            items_[s.item].serial = 0;
            holes_ = true;
        }
        s.serial = 0;
        s.item = kNoItem;
        s.flags &= kQueued;
        records_[c.slot_].collider = nullptr;
        families_[c.slot_] = {};
        free_.push_back(c.slot_);
    }
    c.Unwatch();
    c.world_ = nullptr;
}

std::uint64_t PhysicsWorld::SerialOf(const Collider& c) const {
    if (c.world_ != this || c.slot_ >= records_.size() || records_[c.slot_].collider != &c) return 0;
    return slots_[c.slot_].serial;
}

// ---------------------------------------------------------------- layers

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        engine_.log().Error("SetLayerCollision: layers must be 0 to 31, got " + std::to_string(layerA) + " and " +
                            std::to_string(layerB));
        return;
    }
    const std::uint32_t bitA = 1u << layerA;
    const std::uint32_t bitB = 1u << layerB;
    rulesChanged_ = true;
    if (collide) {
        layerMasks_[layerA] |= bitB;
        layerMasks_[layerB] |= bitA;
    } else {
        layerMasks_[layerA] &= ~bitB;
        layerMasks_[layerB] &= ~bitA;
    }
}

bool PhysicsWorld::GetLayerCollision(int layerA, int layerB) const { return LayersCollide(layerA, layerB); }

void PhysicsWorld::ResetLayerCollisions() {
    rulesChanged_ = true;
    std::fill(std::begin(layerMasks_), std::end(layerMasks_), kAllLayers);
    std::fill(std::begin(parentChildMasks_), std::end(parentChildMasks_), kAllLayers);
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return true;
    return ((layerMasks_[a] >> b) & 1u) != 0;
}

void PhysicsWorld::SetParentChildPairs(int layerA, int layerB, bool pair) {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        engine_.log().Error("SetParentChildPairs: layers must be 0 to 31, got " + std::to_string(layerA) + " and " +
                            std::to_string(layerB));
        return;
    }
    rulesChanged_ = true;
    if (pair) {
        parentChildMasks_[layerA] |= 1u << layerB;
        parentChildMasks_[layerB] |= 1u << layerA;
    } else {
        parentChildMasks_[layerA] &= ~(1u << layerB);
        parentChildMasks_[layerB] &= ~(1u << layerA);
    }
}

bool PhysicsWorld::ParentChildPairs(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return true;
    return ((parentChildMasks_[a] >> b) & 1u) != 0;
}

bool PhysicsWorld::MaskMatches(std::uint32_t mask, int layer) {
    if (layer < 0 || layer >= kLayerCount) return mask == kAllLayers;
    return ((mask >> layer) & 1u) != 0;
}

// ---------------------------------------------------------------- the pass

void PhysicsWorld::Refresh(std::uint32_t slot) {
    Slot& s = slots_[slot];
    Volume& v = volumes_[slot];
    Family& f = families_[slot];
    bool changed = false;
    const int layer = f.object->layer();
    if (layer != s.layer) {
        s.layer = layer;
        changed = true;
    }
    // The shape is derived again when the pose was (a change of the object or of a parent) or the
    // local volume changed; a change of the layer alone leaves it.
    const std::uint64_t stamp = v.transform->worldPoseStamp();
    const bool fresh = (s.flags & kFresh) != 0;
    if (fresh || stamp != v.poseStamp) {
        const bool rebuild = v.poseStamp == 0;
        v.poseStamp = stamp;
        const Object* parent = f.object->parent();  // a new parent is a new pose too
        // A pose that changed can still give the same volume (a sphere turning about its centre,
        // a coin): then its pairs stand as they were.
        const bool reshaped = DeriveShape(v.local, v.transform->worldPose(), rebuild, shapes_[slot], v.basis);
        if (fresh || parent != f.parent || reshaped) changed = true;
        f.parent = parent;
        // Any non-finite centre, axis or size shows in the bounds, and then in their sum (as do
        // coordinates so large that they overflow, which count as non-finite too).
        const Bounds b = BoundsOf(shapes_[slot], v.basis);
        const float sum = b.min.x + b.min.y + b.min.z + b.max.x + b.max.y + b.max.z;
        s.flags = static_cast<std::uint8_t>((s.flags & ~(kFresh | kFinite)) | (std::isfinite(sum) ? kFinite : 0));
    }
    if (changed) MarkChanged(slot);
}

void PhysicsWorld::UpdateSweepList() {
    // Last pass's changes are old now.
    for (const std::uint32_t slot : changed_) {
        Slot& s = slots_[slot];
        s.flags &= static_cast<std::uint8_t>(~kChanged);
        if (s.item != kNoItem) items_[s.item].changed = 0;
    }
    changed_.clear();
    if (rulesChanged_) {
        // Other rules: every pair is tested again.
        for (Item& it : items_) {
            if (it.serial == 0) continue;
            it.changed = 1;
            MarkChanged(it.slot);
        }
    }
    const auto bucketOf = [](int layer) {
        return static_cast<std::uint8_t>(layer >= 0 && layer < kLayerCount ? layer : kLayerCount);
    };
    const auto fill = [&](Item& it, std::uint32_t slot) {
        const Bounds b = BoundsOf(shapes_[slot], volumes_[slot].basis);
        const Slot& s = slots_[slot];
        it.minX = b.min.x;
        it.maxX = b.max.x;
        it.minY = b.min.y;
        it.maxY = b.max.y;
        it.minZ = b.min.z;
        it.maxZ = b.max.z;
        it.serial = s.serial;
        it.slot = slot;
        it.bucket = bucketOf(s.layer);
        it.changed = (s.flags & kChanged) != 0 ? 1 : 0;
    };
    // Only the volumes told of a change (or new) are looked at; the others stand as they are in
    // the sweep list. Their objects and transforms lie all over memory: they are asked for a
    // few volumes ahead, so that they arrive meanwhile.
    newcomers_.clear();
    refreshed_ = 0;
    constexpr std::size_t kAhead = 4;
    const std::size_t queued = queued_.size();
    for (std::size_t k = 0; k < queued; ++k) {
        if (k + kAhead < queued) {
            const std::uint32_t ahead = queued_[k + kAhead];
            // The object's layer just before its transform, its parent just after.
            if (const Transform* t = volumes_[ahead].transform) {
                const char* bytes = reinterpret_cast<const char*>(t);
                __builtin_prefetch(bytes - 16);
                __builtin_prefetch(bytes + 48);
                __builtin_prefetch(bytes + 112);
            }
        }
        const std::uint32_t slot = queued_[k];
        Slot& s = slots_[slot];
        s.flags &= static_cast<std::uint8_t>(~kQueued);
        if (s.serial == 0) continue;  // left since
        Refresh(slot);
        ++refreshed_;
        const bool finite = (s.flags & kFinite) != 0;
        if (s.item != kNoItem) {
            if (finite) {
                fill(items_[s.item], slot);
            } else {
                // Out of the list until its values are sane again (it is looked at when they change).
                items_[s.item].serial = 0;
                s.item = kNoItem;
                holes_ = true;
            }
        } else if (finite) {
            Item it{};
            fill(it, slot);
            newcomers_.push_back(it);
        }
    }
    queued_.clear();

    bool reordered = false;
    if (holes_) {
        std::erase_if(items_, [](const Item& it) { return it.serial == 0; });
        holes_ = false;
        reordered = true;
    }
    // Nearly sorted already (things move little between steps): insertion sort. When many
    // volumes jumped far it would turn quadratic; past a budget of moves a stable sort finishes
    // the job with the same result.
    const auto lessZ = [](const Item& a, const Item& b) { return a.minZ < b.minZ; };
    std::size_t budget = 8 * items_.size() + 64;
    for (std::size_t i = 1; i < items_.size(); ++i) {
        if (!(items_[i].minZ < items_[i - 1].minZ)) continue;
        reordered = true;
        const Item key = items_[i];
        std::size_t j = i;
        while (j > 0 && items_[j - 1].minZ > key.minZ) {
            items_[j] = items_[j - 1];
            --j;
        }
        items_[j] = key;
        const std::size_t moved = i - j;
        if (moved >= budget) {
            std::stable_sort(items_.begin(), items_.end(), lessZ);
            break;
        }
        budget -= moved;
    }
    // Newcomers (and volumes whose values are sane again): sorted apart, then merged.
    if (!newcomers_.empty()) {
        reordered = true;
        auto byMinZ = [](const Item& a, const Item& b) {
            return a.minZ != b.minZ ? a.minZ < b.minZ : a.serial < b.serial;
        };
        std::sort(newcomers_.begin(), newcomers_.end(), byMinZ);
        const std::size_t oldCount = items_.size();
        items_.insert(items_.end(), newcomers_.begin(), newcomers_.end());
        std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(oldCount), items_.end(),
                           lessZ);
    }
    if (reordered) {
        for (std::size_t k = 0; k < items_.size(); ++k) slots_[items_[k].slot].item = static_cast<std::uint32_t>(k);
    }
}

bool PhysicsWorld::PairOf(const Item& a, const Item& b) {
    const Family& fa = families_[a.slot];
    const Family& fb = families_[b.slot];
    if (fa.object == fb.object) return false;
    if ((fa.parent == fb.object || fb.parent == fa.object) && !ParentChildPairs(a.bucket, b.bucket)) return false;
    ++candidates_;
    if (!Overlaps(shapes_[a.slot], shapes_[b.slot])) return false;
    if (a.serial < b.serial) {
        current_.push_back({a.serial, b.serial, a.slot, b.slot});
    } else {
        current_.push_back({b.serial, a.serial, b.slot, a.slot});
    }
    return true;
}

std::size_t PhysicsWorld::Neighbours(const Item& a, const Item* list, std::size_t from, std::size_t n) {
    // The volumes of list[from..n) that begin within a's length along z and whose bounds meet a's
    // across it, in list order. Most neighbours along z fail across it, unpredictably, so the test
    // only decides whether the index written is kept: no branch on it.
    if (hits_.size() < n - from) hits_.resize(n - from);
    std::uint32_t* out = hits_.data();
    std::size_t count = 0;
    for (std::size_t j = from; j < n && !(list[j].minZ > a.maxZ); ++j) {
        out[count] = static_cast<std::uint32_t>(j);
        count += static_cast<std::size_t>(!ApartXY(a, list[j]));
    }
    return count;
}

void PhysicsWorld::SweepChanged(const std::vector<Item>& changed, const std::vector<Item>& all) {
    // Pairs of two volumes that did not change stand as they were (KeepUnchangedPairs), so only
    // pairs with a changed volume are looked for: `changed` (the changed volumes of some layers)
    // against `all` (every volume of some layers, the changed ones among them), both sorted by
    // minZ and walked together. Each volume is tested against the volumes of the other list that
    // begin within its length along z. A pair of two changed volumes would be met from both
    // lists: it is taken only where the one that begins first (lower serial on a tie) leads from
    // `changed`, so a changed volume of `all` leads to nothing.
    std::size_t i = 0;
    std::size_t j = 0;
    const std::size_t nc = changed.size();
    const std::size_t na = all.size();
    while (i < nc && j < na) {
        if (changed[i].minZ <= all[j].minZ) {
            const Item& a = changed[i++];
            if (all[j].minZ > a.maxZ) continue;  // no neighbour along z (often)
            const std::size_t count = Neighbours(a, all.data(), j, na);
            for (std::size_t k = 0; k < count; ++k) {
                const Item& b = all[hits_[k]];
                // b begins at or after a; a changed b leads its own pairs unless it begins with a.
                if (b.changed != 0 && !(b.minZ > a.minZ || a.serial < b.serial)) continue;
                PairOf(a, b);
            }
        } else {
            const Item& b = all[j++];
            if (b.changed != 0 || changed[i].minZ > b.maxZ) continue;
            const std::size_t count = Neighbours(b, changed.data(), i, nc);
            for (std::size_t k = 0; k < count; ++k) PairOf(changed[hits_[k]], b);
        }
    }
}

void PhysicsWorld::FindPairs() {
    current_.clear();
    candidates_ = 0;
    KeepUnchangedPairs();
    if (changed_.empty()) return;  // every pair stands as it was
    std::uint64_t used = 0;         // bit n: bucket n has volumes
    std::uint64_t changedUsed = 0;  // bit n: bucket n has changed volumes
    for (const Item& it : items_) {
        used |= std::uint64_t{1} << it.bucket;
        changedUsed |= std::uint64_t{it.changed} << it.bucket;
    }
    // When every layer present sees every other (and itself), the whole list is swept at once.
    bool allMeet = true;
    for (int b = 0; b < kLayerCount; ++b) {
        const std::uint32_t usedLayers = static_cast<std::uint32_t>(used);
        if ((used >> b & 1u) != 0 && (layerMasks_[b] & usedLayers) != usedLayers) allMeet = false;
    }
    if (allMeet) {
        changedItems_.clear();
        for (const Item& it : items_) {
            if (it.changed != 0) changedItems_.push_back(it);
        }
        SweepChanged(changedItems_, items_);
        MatchPairs();
        return;
    }
    // Else the sweep list split by layer (each part keeps the order by minZ), and only parts whose
    // layers see each other are swept against each other, so layers that never pair cost nothing,
    // and neither do two parts without a changed volume.
    for (int b = 0; b <= kLayerCount; ++b) {
        if ((used >> b & 1u) == 0) continue;
        buckets_[b].clear();
        changedBuckets_[b].clear();
    }
    for (const Item& it : items_) {
        buckets_[it.bucket].push_back(it);
        if (it.changed != 0) changedBuckets_[it.bucket].push_back(it);
    }
    for (int a = 0; a <= kLayerCount; ++a) {
        if ((used >> a & 1u) == 0) continue;
        for (int b = a; b <= kLayerCount; ++b) {
            if ((used >> b & 1u) == 0 || ((changedUsed >> a | changedUsed >> b) & 1u) == 0) continue;
            if (!LayersCollide(a == kLayerCount ? -1 : a, b == kLayerCount ? -1 : b)) continue;
            if ((changedUsed >> a & 1u) != 0) SweepChanged(changedBuckets_[a], buckets_[b]);
            if (a != b && (changedUsed >> b & 1u) != 0) SweepChanged(changedBuckets_[b], buckets_[a]);
        }
    }
    MatchPairs();
}

void PhysicsWorld::KeepUnchangedPairs() {
    // Pairs of last pass between two volumes that did not change (same shapes, layers and rules)
    // go on: the exact test would give what it gave then. The others go on only if the sweep
    // finds them again; to look them up, the pairs of last pass are indexed by their first volume
    // (sorted by key, the pairs of one first volume lie together).
    const std::size_t n = previous_.size();
    pairGoesOn_.assign(n, 0);
    if (pairRanges_.size() < slots_.size()) pairRanges_.resize(slots_.size());
    for (std::size_t k = 0; k < n; ++k) {
        const Pair& p = previous_[k];
        PairRange& r = pairRanges_[p.slotA];
        if (k == 0 || previous_[k - 1].serialA != p.serialA) r = {passes_, static_cast<std::uint32_t>(k), 0};
        r.end = static_cast<std::uint32_t>(k + 1);
        if (!Valid(p)) continue;
        const std::uint8_t a = slots_[p.slotA].flags;
        const std::uint8_t b = slots_[p.slotB].flags;
        pairGoesOn_[k] = static_cast<std::uint8_t>(((a | b) & kChanged) == 0 && (a & b & kFinite) != 0);
    }
}

void PhysicsWorld::MatchPairs() {
    // The pairs found by this pass's tests (each once): those of last pass go on, the others
    // enter, sorted by key (serialA, then serialB). Keys are unique, so any correct sort gives
    // the same list.
    enters_.clear();
    for (const Pair& p : current_) {
        const PairRange& r = pairRanges_[p.slotA];
        if (r.pass == passes_ && previous_[r.begin].serialA == p.serialA) {
            const Pair* first = previous_.data() + r.begin;
            const Pair* last = previous_.data() + r.end;
            const Pair* it =
                std::lower_bound(first, last, p.serialB, [](const Pair& q, std::uint64_t b) { return q.serialB < b; });
            if (it != last && it->serialB == p.serialB) {
                pairGoesOn_[static_cast<std::size_t>(it - previous_.data())] = 1;
                continue;
            }
        }
        enters_.push_back(p);
    }
    const std::size_t m = enters_.size();
    if (m < 64) {
        std::sort(enters_.begin(), enters_.end());
    } else {
        RadixSort(enters_.data(), m);
    }
}

void PhysicsWorld::RadixSort(Pair* data, std::size_t n) {
    // A radix sort by bytes of the two serials, lowest first, over only the bytes a serial can
    // have and skipping bytes all pairs share (stable, so each pass keeps the order of the bytes
    // below it).
    int serialBytes = 1;
    while (serialBytes < 8 && (nextSerial_ >> (8 * serialBytes)) != 0) ++serialBytes;
    radixScratch_.resize(n);
    Pair* from = data;
    Pair* to = radixScratch_.data();
    std::size_t count[256];
    for (int pass = 0; pass < 2 * serialBytes; ++pass) {
        const bool onB = pass < serialBytes;
        const int shift = 8 * (onB ? pass : pass - serialBytes);
        const auto digit = [&](const Pair& p) {
            return static_cast<std::size_t>(((onB ? p.serialB : p.serialA) >> shift) & 0xFFu);
        };
        std::fill(std::begin(count), std::end(count), std::size_t{0});
        for (std::size_t i = 0; i < n; ++i) ++count[digit(from[i])];
        if (count[digit(from[0])] == n) continue;  // every pair has this byte: the order stands
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) to[count[digit(from[i])]++] = from[i];
        std::swap(from, to);
    }
    if (from != data) std::copy(from, from + n, data);
}

void PhysicsWorld::Step() {
    if (stepping_) return;  // a handler ran the frame loop: this pass is still being delivered
    stepping_ = true;
    ++passes_;
    UpdateSweepList();
    enters_.clear();
    FindPairs();
    rulesChanged_ = false;

    // Last pass's pairs that go on stay, the others exit (in key order both); the pairs of this
    // pass are the ones that stay and the ones that entered, merged by key.
    stays_.clear();
    exits_.clear();
    for (std::size_t k = 0; k < previous_.size(); ++k) {
        (pairGoesOn_[k] != 0 ? stays_ : exits_).push_back(previous_[k]);
    }
    current_.resize(stays_.size() + enters_.size());
    std::merge(stays_.begin(), stays_.end(), enters_.begin(), enters_.end(), current_.begin());
    previous_.swap(current_);

    // A pair whose volume left (even during an earlier pass's delivery) has no valid ends and
    // ends here without an event.
    DeliverAll(exits_, Event::Exit);
    DeliverAll(enters_, Event::Enter);
    DeliverAll(stays_, Event::Stay);
    stepping_ = false;
}

void PhysicsWorld::DeliverAll(const std::vector<Pair>& pairs, Event e) {
    // Each pair to the earlier-activated volume's object, then to the other's; a side without a
    // behaviour taking this call is passed over. The records of the pairs a few ahead, and then
    // the behaviours they listed, are asked for early (memory all over the place, read in a row).
    const unsigned call = e == Event::Enter ? kTriggerEnterCall : (e == Event::Stay ? kTriggerStayCall : kTriggerExitCall);
    constexpr std::size_t kRecordAhead = 6;
    constexpr std::size_t kListenerAhead = 3;
    const std::size_t n = pairs.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kRecordAhead < n) {
            const Pair& ahead = pairs[k + kRecordAhead];
            if (ahead.slotA < records_.size()) __builtin_prefetch(&records_[ahead.slotA]);
            if (ahead.slotB < records_.size()) __builtin_prefetch(&records_[ahead.slotB]);
        }
        if (k + kListenerAhead < n) {
            const Pair& ahead = pairs[k + kListenerAhead];
            for (const std::uint32_t slot : {ahead.slotA, ahead.slotB}) {
                if (slot >= records_.size()) continue;
                const Record& r = records_[slot];
                if ((r.listenerCalls & call) == 0 || r.listeners.empty()) continue;
                __builtin_prefetch(r.listeners.front().behaviour);
            }
        }
        const Pair& p = pairs[k];
        if (!Valid(p)) continue;
        if (Hears(p.slotA, call) && !DeliverSide(p, true, e, call)) continue;
        if (Hears(p.slotB, call)) DeliverSide(p, false, e, call);
    }
}

bool PhysicsWorld::DeliverSide(const Pair& p, bool firstSide, Event e, unsigned call) {
    const std::uint32_t selfSlot = firstSide ? p.slotA : p.slotB;
    const std::uint32_t otherSlot = firstSide ? p.slotB : p.slotA;
    // Handlers may change anything, so before every call the pair is checked again, and the
    // record read afresh (new volumes may have moved the records). While the pair is valid its
    // records are the same activations, so their listener lists are the ones gathered in this
    // pass. A behaviour of the list that is gone was removed from its object, which marks the
    // list stale: only then are the tokens held there asked whether a behaviour still exists.
    const std::size_t count = records_[selfSlot].listeners.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (!Valid(p)) return false;
        const Record& r = records_[selfSlot];
        const Listener& l = r.listeners[k];
        if ((l.calls & call) == 0) continue;
        Behaviour* b = l.behaviour;
        if (b == nullptr || (r.listenersStale && !l.token->alive) || !b->isActiveAndEnabled()) continue;
        Collider& other = *records_[otherSlot].collider;
        switch (e) {
            case Event::Enter:
                b->OnTriggerEnter(other);
                break;
            case Event::Stay:
                b->OnTriggerStay(other);
                break;
            case Event::Exit:
                b->OnTriggerExit(other);
                break;
        }
    }
    return Valid(p);
}

void PhysicsWorld::UpdateListeners(Record& r) {
    // The behaviours of the object, looked at once per pass and found again only when its list
    // of components changed. Behaviours added while a pass delivers hear from the next pass.
    r.listenersPass = passes_;
    if (!r.listenersStale) return;
    r.listenersStale = false;
    r.listeners.clear();
    r.listenerCalls = 0;
    for (const auto& c : r.collider->object().components()) {
        // Behaviours that do not override a trigger call would only be called to do nothing.
        const unsigned calls = c->triggerCalls();
        if (calls == 0) continue;
        if (Behaviour* b = c->AsBehaviour()) {
            r.listeners.push_back({c->liveness(), b, calls});
            r.listenerCalls |= calls;
        }
    }
}

// ---------------------------------------------------------------- queries and state

std::vector<Collider*> PhysicsWorld::OverlapShape(const WorldShape& probe, std::uint32_t layerMask) const {
    std::vector<std::pair<std::uint64_t, Collider*>> found;
    for (const Record& r : records_) {
        if (r.collider == nullptr || !MaskMatches(layerMask, r.collider->object().layer())) continue;
        if (Overlaps(probe, r.collider->CachedShape().shape)) {
            found.emplace_back(slots_[static_cast<std::size_t>(&r - records_.data())].serial, r.collider);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<Collider*> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius,
                                                   std::uint32_t layerMask) const {
    return OverlapShape(WorldShape::Sphere(center, radius), layerMask);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                const glm::quat& rotation, std::uint32_t layerMask) const {
    return OverlapShape(WorldShape::Box(center, rotation, halfExtents), layerMask);
}

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                           std::uint32_t layerMask) const {
    const float len = glm::length(direction);
    if (!(len > 1e-12f) || !std::isfinite(len) || !(maxDistance >= 0.0f)) return false;
    const glm::vec3 dir = direction / len;
    bool any = false;
    std::uint64_t bestSerial = 0;
    for (const Record& r : records_) {
        if (r.collider == nullptr || !MaskMatches(layerMask, r.collider->object().layer())) continue;
        float d = 0.0f;
        if (!RayHits(r.collider->CachedShape().shape, origin, dir, maxDistance, d)) continue;
        const std::uint64_t serial = slots_[static_cast<std::size_t>(&r - records_.data())].serial;
        if (!any || d < hit.distance || (d == hit.distance && serial < bestSerial)) {
            any = true;
            bestSerial = serial;
            hit.collider = r.collider;
            hit.distance = d;
            hit.point = origin + dir * d;
        }
    }
    return any;
}

std::vector<std::pair<Collider*, Collider*>> PhysicsWorld::TouchingPairs() const {
    std::vector<std::pair<Collider*, Collider*>> out;
    for (const Pair& p : previous_) {
        if (Valid(p)) out.emplace_back(records_[p.slotA].collider, records_[p.slotB].collider);
    }
    return out;
}

bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    const std::uint64_t sa = SerialOf(a);
    const std::uint64_t sb = SerialOf(b);
    if (sa == 0 || sb == 0 || sa == sb) return false;
    const Pair key{std::min(sa, sb), std::max(sa, sb), 0, 0};
    auto it = std::lower_bound(previous_.begin(), previous_.end(), key);
    return it != previous_.end() && it->SameKey(key) && Valid(*it);
}

}  // namespace engine
