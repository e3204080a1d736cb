/*
 * Runs the game: it advances time, calls behaviours and systems in a fixed order, resumes waiting
 * sequences, and creates, wakes, copies and destroys objects and scenes. Frame drives it all;
 * scene changes and destroys asked for by game code are queued and applied at set points in it.
 * Game code may change almost anything while it is being called, so lists are walked by index,
 * entries are nulled instead of erased, handles are checked again before use, and compaction waits
 * for the end of the frame. Objects wake in two passes: a whole tree is marked active, then its
 * components are called.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace engine {

namespace {

// The engines alive on this thread, in order of construction; the destructor uses it to choose the
// next current one.
thread_local std::vector<Engine*> tLiveEngines;

// The frame loops walk lists of objects that lie apart on the heap: the one a few places ahead is
// asked for while the current one runs, so that it is in the cache by the time it is reached.
// (A hint only: a null entry or one past the end costs nothing and reads nothing.)
constexpr std::size_t kLookAhead = 2;

template <class T>
inline void Prefetch(const std::vector<T*>& list, std::size_t i) {
    if (i < list.size()) __builtin_prefetch(list[i]);
}
template <class T>
inline void Prefetch(const std::vector<std::shared_ptr<T>>& list, std::size_t i) {
    if (i < list.size()) __builtin_prefetch(list[i].get());
}
thread_local Engine* tCurrent = nullptr;

}  // namespace

Engine::Engine()
    : persistent_(std::make_unique<Scene>(*this, "DontDestroyOnLoad")),
      templates_(std::make_unique<Scene>(*this, "Templates")) {
    // The templates scene does not get this flag. PlaceCopy reads it to decide whether a new root
    // object should wake.
    persistent_->live_ = true;
    tLiveEngines.push_back(this);
    tCurrent = this;
}

Engine::~Engine() {
    // Coroutine frames first: their locals may hold handles into the scenes.
    for (auto& s : sequences_) {
        if (s->handle) {
            s->handle.destroy();
            // Emptied so that a record still held elsewhere keeps no dangling coroutine handle.
            s->handle = {};
        }
        s->finalized = true;
    }
    sequences_.clear();
    waitMarks_.clear();
    // These lists hold bare pointers to behaviours owned by the scenes, so they are emptied before
    // the scenes go.
    fixedUpdates_.clear();
    updates_.clear();
    lateUpdates_.clear();
    pendingStart_.clear();
    scenes_.clear();
    persistent_.reset();
    templates_.reset();
    std::erase(tLiveEngines, this);
    // The engine made most recently among those left takes over.
    if (tCurrent == this) tCurrent = tLiveEngines.empty() ? nullptr : tLiveEngines.back();
}

Engine& Engine::Current() {
    if (tCurrent == nullptr) throw std::logic_error("no engine is running");
    return *tCurrent;
}

Engine* Engine::CurrentOrNull() { return tCurrent; }

void Engine::MakeCurrent() { tCurrent = this; }

// Stamps start at 1 and are shared by the engines of the process. Relaxed order is enough, as only
// their uniqueness counts.
std::uint64_t Engine::NewLookupStamp() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Engine::MissingService(const char* type) const {
    throw std::logic_error(std::string("engine service missing: ") + type);
}

// Negative scales become 0. At 0 game time stands still: no fixed steps build up and waits in game
// seconds do not come due, while real-time waits do.
void Engine::SetTimeScale(double scale) { time_.timeScale = std::max(0.0, scale); }

void Engine::SetFixedDeltaTime(double seconds) {
    if (seconds > 0.0) time_.fixedDeltaTime = seconds;
}

// A second add of the same system is ignored. The place in the list is the order in which systems
// are called in each phase.
void Engine::AddSystem(EngineSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) { std::erase(systems_, system); }

// ---------------------------------------------------------------- frame loop

void Engine::Frame(double realSeconds) {
    MakeCurrent();
    if (beforeFrame_) beforeFrame_();
    // Before the clock moves, so that objects of a newly loaded scene get their Start and first
    // Update in this same frame.
    ApplySceneChanges();

    // A long stall is cut to maximumDeltaTime for game time, but realtimeSinceStartup takes the
    // full value. With a maximum of 0.1, a stall of 0.5 s moves unscaledTime by 0.1 and
    // realtimeSinceStartup by 0.5.
    const double frame = std::clamp(realSeconds, 0.0, time_.maximumDeltaTime);
    time_.frameCount += 1;
    time_.realtimeSinceStartup += std::max(0.0, realSeconds);
    time_.unscaledDeltaTime = frame;
    time_.unscaledTime += frame;
    time_.deltaTime = frame * time_.timeScale;
    time_.time += time_.deltaTime;

    RunPendingStarts();
    RunFixedSteps();

    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->DeliverInput(*this);

    // A second round: physics steps and input handlers may have activated behaviours, which
    // RunUpdate would skip while they are not started.
    RunPendingStarts();
    RunUpdate();
    ResumeWaiting(WaitKind::NextFrame);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterUpdate(*this);

    RunLateUpdate();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render(*this);

    // After rendering, so an object destroyed during this frame's updates is still in the tree
    // until here.
    ProcessDestroys();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame(*this);
    // Compaction moves entries to new indexes, so it comes after the loops that walk these lists
    // by index.
    CompactSequences();
    CompactBehaviours();
}

void Engine::RunFrames(int count, double realSeconds) {
    for (int i = 0; i < count; ++i) Frame(realSeconds);
}

// Spends the frame's game time in equal steps and keeps the rest for the next frame. With a step
// of 0.02 and a deltaTime of 0.05 it runs twice and leaves 0.01 in accumulator_.
void Engine::RunFixedSteps() {
    accumulator_ += time_.deltaTime;
    // The epsilon lets a step run when rounding leaves the sum a hair short of a full step; the
    // subtraction can then dip below zero, hence the reset to 0.
    while (time_.fixedDeltaTime > 0.0 && accumulator_ + kTimeEpsilon >= time_.fixedDeltaTime) {
        accumulator_ -= time_.fixedDeltaTime;
        if (accumulator_ < 0.0) accumulator_ = 0.0;
        time_.fixedTime += time_.fixedDeltaTime;
        time_.physicsStepCount += 1;
        time_.inFixedStep = true;
        // Behaviours activated by the previous step get their Start before this step's
        // FixedUpdate.
        RunPendingStarts();
        // The length is taken once: a behaviour activated during this pass joins the end and waits
        // for the next step.
        const std::size_t n = fixedUpdates_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Prefetch(fixedUpdates_, i + kLookAhead);
            Behaviour* b = fixedUpdates_[i];
            if (b != nullptr && b->live_ && b->started_) b->FixedUpdate();
        }
        for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->PhysicsStep(*this);
        ResumeWaiting(WaitKind::NextPhysicsStep);
        time_.inFixedStep = false;
    }
}

void Engine::RunPendingStarts() {
    // Start may enable further behaviours; they join the end of the list and start too.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Behaviour* b = pendingStart_[i];
        // Entries are null when the behaviour was deactivated before its turn.
        if (b == nullptr || !b->live_ || b->started_) continue;
        // Set before the call: a Start that switches its own behaviour off and on again must not
        // put it back in the queue.
        b->started_ = true;
        b->Start();
    }
    pendingStart_.clear();
}

void Engine::RunUpdate() {
    // Behaviours that activate during the pass are beyond n and get their first Update next frame.
    // Those switched off meanwhile are null entries, since erasing would shift the rest under the
    // loop.
    const std::size_t n = updates_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Prefetch(updates_, i + kLookAhead);
        Behaviour* b = updates_[i];
        if (b != nullptr && b->live_ && b->started_) b->Update();
    }
}

void Engine::RunLateUpdate() {
    const std::size_t n = lateUpdates_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Prefetch(lateUpdates_, i + kLookAhead);
        Behaviour* b = lateUpdates_[i];
        if (b != nullptr && b->live_ && b->started_) b->LateUpdate();
    }
}

void Engine::CompactBehaviours() {
    if (!activeDirty_) return;
    std::erase(fixedUpdates_, nullptr);
    std::erase(updates_, nullptr);
    std::erase(lateUpdates_, nullptr);
    activeDirty_ = false;
}

// ---------------------------------------------------------------- sequences

SequenceRef Engine::StartSequence(Behaviour& owner, std::string name, Sequence sequence, bool isInvoke) {
    // The sequence runs at once, inside this call, up to its first wait. An empty reference comes
    // back when there is nothing to run or the owner is inactive; delayed calls are exempt from
    // the second check and may be set on inactive objects.
    if (!sequence.valid()) return {};
    if (!isInvoke && !owner.object().activeInHierarchy()) {
        log_.Error("Sequence '" + name + "' could not be started: the object '" + owner.object().name() +
                   "' is inactive");
        return {};
    }
    // Must be set before the sequence is listed, as the stop and query methods return early
    // without it.
    owner.startedSequence_ = true;
    auto s = std::make_shared<SequenceState>();
    s->handle = sequence.Release();
    s->self = s;
    s->engine = this;
    s->owner = &owner;
    s->ownerAlive = owner.liveness();
    s->name = std::move(name);
    s->isInvoke = isInvoke;
    s->handle.promise().state = s.get();
    // Listed before it first runs, because the body's first wait is copied into the slot that
    // AddSequence assigns.
    AddSequence(s);
    ResumeSequence(s);
    return SequenceRef(s);
}

// Makes the parent wait for the child. The parent has no due time of its own: ResumeSequence
// continues it when the child finishes, and the cleared mark makes the frame scan pass it by.
void Engine::AdoptChild(const std::shared_ptr<SequenceState>& parent, const std::shared_ptr<SequenceState>& child) {
    child->parent = parent;
    if (parent) {
        parent->wait = WaitKind::Child;
        parent->child = child;
        MarkNotWaiting(*parent);
    }
    AddSequence(child);
}

void Engine::MarkNotWaiting(const SequenceState& s) {
    // The slot is trusted only when the list holds this very record there, so a record not yet
    // listed cannot overwrite another's mark.
    if (s.slot < waitMarks_.size() && sequences_[s.slot].get() == &s) waitMarks_[s.slot].kind = WaitKind::None;
}

// sequences_ and waitMarks_ run in parallel: index i in both belongs to the same sequence, and
// code that moves one must move the other.
void Engine::AddSequence(std::shared_ptr<SequenceState> s) {
    s->slot = static_cast<std::uint32_t>(sequences_.size());
    sequences_.push_back(std::move(s));
    waitMarks_.push_back({});
}

// Copies the wait into the compact mark that ResumeWaiting reads first. The physics flag lets
// steps without such waits skip the scan.
void Engine::NoteWait(const SequenceState& s) {
    if (s.wait == WaitKind::NextPhysicsStep) physicsStepWaits_ = true;
    if (s.slot < waitMarks_.size() && sequences_[s.slot].get() == &s) waitMarks_[s.slot] = {s.until, s.waitFrame, s.wait};
}

namespace {

// Frees the coroutine frame but leaves the record in the list until CompactSequences. It runs once
// per record and must not be called while the body is on the stack, since it would destroy a
// running frame.
void Finalize(SequenceState& s) {
    if (s.finalized) return;
    s.finalized = true;
    if (s.engine != nullptr) s.engine->NoteFinalized();
    if (s.handle) {
        s.handle.destroy();
        s.handle = {};
    }
}

}  // namespace

void Engine::ResumeSequence(const std::shared_ptr<SequenceState>& state) {
    std::shared_ptr<SequenceState> s = state;  // keep alive while it runs
    if (s->finalized || s->done || s->stopped || s->running || !s->handle) return;
    // The body may use its owner through a bare pointer, so it is not resumed once the owner is
    // gone.
    if (!s->ownerAlive || !s->ownerAlive->alive) {
        s->stopped = true;
        Finalize(*s);
        return;
    }
    // Cleared before resuming, so that the wait the body sets at its next suspension is the one
    // that stays.
    s->wait = WaitKind::None;
    MarkNotWaiting(*s);
    s->running = true;
    // A depth above zero tells CompactSequences that a body is on the stack.
    ++resumeDepth_;
    s->handle.resume();
    --resumeDepth_;
    s->running = false;
    // A body that stopped itself could not be freed while it ran; that is done here, after it has
    // suspended.
    if (s->stopped || s->done) Finalize(*s);
    if (s->stopped) {
        return;
    }
    // A finished child continues its parent at once, in the same frame, provided the parent still
    // waits for this very child.
    if (s->done) {
        if (auto parent = s->parent.lock()) {
            if (!parent->running && !parent->stopped && parent->wait == WaitKind::Child && parent->child == s) {
                parent->child.reset();
                ResumeSequence(parent);
            }
        }
    }
}

// Stopping spreads both ways, to the child it waits for and to a parent waiting for it. Marking
// stopped first ends the recursion: stopping parent P stops child C, C finds P waiting and calls
// back, and that call returns at once.
void Engine::StopSequence(const std::shared_ptr<SequenceState>& state) {
    std::shared_ptr<SequenceState> s = state;
    if (s->stopped || s->done) return;
    s->stopped = true;
    if (s->child) StopSequence(s->child);
    if (auto parent = s->parent.lock()) {
        // A child stopped on its own ends the sequence that waits for it.
        if (parent->wait == WaitKind::Child && parent->child == s) StopSequence(parent);
    }
    // A running sequence is freed by ResumeSequence when it next suspends.
    if (!s->running) Finalize(*s);
}

// The stops below look at each sequence through the list's own pointer and take a counted
// reference only to stop one (stopping may change the list).
void Engine::StopSequences(const Behaviour& owner, std::string_view name, bool invokes) {
    if (!owner.startedSequence_) return;
    // Sequences started while others are being stopped lie beyond n and are left alone. The second
    // bound covers a list that has shrunk.
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n && i < sequences_.size(); ++i) {
        const SequenceState* s = sequences_[i].get();
        if (s->owner == &owner && s->isInvoke == invokes && s->name == name) StopSequence(std::shared_ptr(sequences_[i]));
    }
}

void Engine::StopAllSequences(const Behaviour& owner, bool includeInvokes) {
    if (!owner.startedSequence_) return;
    // The size is read again each turn, so sequences that appear while others are stopped are
    // reached too.
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        const SequenceState* s = sequences_[i].get();
        if (s->owner == &owner && (includeInvokes || !s->isInvoke)) StopSequence(std::shared_ptr(sequences_[i]));
    }
}

void Engine::StopAllInvokes(const Behaviour& owner) {
    if (!owner.startedSequence_) return;
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        const SequenceState* s = sequences_[i].get();
        if (s->owner == &owner && s->isInvoke) StopSequence(std::shared_ptr(sequences_[i]));
    }
}

bool Engine::IsSequenceRunning(const Behaviour& owner, std::string_view name, bool invokes) const {
    if (!owner.startedSequence_) return false;
    for (const auto& s : sequences_) {
        // Ended records stay listed until compaction, so being found by name is not enough.
        if (s->owner == &owner && s->isInvoke == invokes && s->name == name && !s->done && !s->stopped) return true;
    }
    return false;
}

std::size_t Engine::RunningSequenceCount() const {
    std::size_t n = 0;
    for (const auto& s : sequences_) {
        if (!s->done && !s->stopped) ++n;
    }
    return n;
}

// Called with two phases: NextPhysicsStep after each fixed step, and NextFrame once after Update,
// which also serves the timed and Until waits.
void Engine::ResumeWaiting(WaitKind phase) {
    if (phase == WaitKind::NextPhysicsStep) {
        if (!physicsStepWaits_) return;
        // Set again below by every sequence still waiting, and by every one that waits anew.
        physicsStepWaits_ = false;
    }
    // Sequences started during this pass are not visited; they have already run to their first
    // wait.
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Looked at through the list's own pointer (nothing runs while the plain kinds are
        // checked); a counted reference is taken only to resume, or to run a predicate, which may
        // change the list.
        if (phase != WaitKind::NextPhysicsStep) {
            // The copy first: a wait that cannot be due this frame leaves the record unread.
            const WaitMark& m = waitMarks_[i];
            // A wait begun in this frame is not due before the next one, even when its time is
            // already up.
            if (m.frame >= time_.frameCount) continue;
            switch (m.kind) {
                case WaitKind::NextFrame:
                case WaitKind::Until:
                    break;
                case WaitKind::Seconds:
                    if (time_.time + kTimeEpsilon < m.until) continue;
                    break;
                case WaitKind::SecondsRealtime:
                    if (time_.realtimeSinceStartup + kTimeEpsilon < m.until) continue;
                    break;
                default:
                    continue;
            }
        }
        const SequenceState* s = sequences_[i].get();
        // The mark is only a quick filter. The record decides, since an earlier resume in this
        // pass may have stopped or changed this sequence.
        if (s->done || s->stopped || s->running || s->finalized) continue;
        bool ready = false;
        if (phase == WaitKind::NextPhysicsStep) {
            if (s->wait != WaitKind::NextPhysicsStep) continue;
            // A wait recorded at step 7 is held while the count is 7 and ready at 8.
            ready = s->waitStep < time_.physicsStepCount;
            if (!ready) physicsStepWaits_ = true;
        } else if (s->waitFrame < time_.frameCount) {
            switch (s->wait) {
                case WaitKind::NextFrame:
                    ready = true;
                    break;
                case WaitKind::Seconds:
                    ready = time_.time + kTimeEpsilon >= s->until;
                    break;
                case WaitKind::SecondsRealtime:
                    ready = time_.realtimeSinceStartup + kTimeEpsilon >= s->until;
                    break;
                case WaitKind::Until: {
                    const std::shared_ptr<SequenceState> held = sequences_[i];
                    // An empty predicate counts as true. The predicate runs once a frame and may
                    // itself stop the sequence; ResumeSequence checks for that.
                    if (!held->predicate || held->predicate()) ResumeSequence(held);
                    continue;
                }
                default:
                    break;
            }
        }
        if (ready) {
            const std::shared_ptr<SequenceState> held = sequences_[i];
            ResumeSequence(held);
        }
    }
}

void Engine::CompactSequences() {
    // Put off while a body is on the stack; the flag stays set, so a later frame does the work.
    if (resumeDepth_ != 0 || !finalizedSequences_) return;
    finalizedSequences_ = false;
    // The records that stay keep their order, each with its copy, and learn their new places.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        if (sequences_[i]->finalized) continue;
        // With records A, B, C and B finalized, C moves from index 2 to 1, takes its mark along
        // and gets slot 1. A stale slot would make later waits miss their mark.
        if (kept != i) {
            sequences_[kept] = std::move(sequences_[i]);
            waitMarks_[kept] = waitMarks_[i];
            sequences_[kept]->slot = static_cast<std::uint32_t>(kept);
        }
        ++kept;
    }
    sequences_.resize(kept);
    waitMarks_.resize(kept);
}

// ---------------------------------------------------------------- lifecycle

void Engine::ComponentAdded(Component& c) {
    // On an inactive object the component waits; ActivateComponentsOf reaches it when the object
    // wakes.
    if (c.object_->activeInHierarchy_) ActivateComponent(c);
}

void Engine::ComponentEnabledChanged(Component& c) {
    // A component about to be destroyed can still be switched off, but not on again.
    if (c.destroyPending_ && c.enabled_) return;
    if (c.enabled_) {
        if (c.object_->activeInHierarchy_ && !c.live_) {
            // Set before the hook, so a hook that disables its own component finds it live and the
            // matching OnDeactivated follows.
            c.live_ = true;
            c.OnActivated();
        }
    } else if (c.live_) {
        c.live_ = false;
        c.OnDeactivated();
    }
}

void Engine::ActivateComponent(Component& c) {
    // Awake comes once, even on a disabled component.
    if (!c.awoken_) {
        c.awoken_ = true;
        c.OnFirstActivation();
    }
    // Checked after Awake, which may have disabled the component, switched its object off or asked
    // for its destruction.
    if (c.enabled_ && !c.live_ && c.object_->activeInHierarchy_ && !c.destroyPending_) {
        c.live_ = true;
        c.OnActivated();
    }
}

void Engine::DeactivateComponent(Component& c) {
    if (c.live_) {
        c.live_ = false;
        c.OnDeactivated();
    }
}

void Engine::BehaviourActivated(Behaviour& b) {
    // Each list keeps the order of activation, so the calls come in that order.
    const unsigned calls = b.frameCalls();
    if ((calls & kFixedUpdateCall) != 0) fixedUpdates_.push_back(&b);
    if ((calls & kUpdateCall) != 0) updates_.push_back(&b);
    if ((calls & kLateUpdateCall) != 0) lateUpdates_.push_back(&b);
    b.OnEnable();
    // OnEnable may have switched the behaviour off again. BehaviourDeactivated has then taken it
    // out of the frame lists, and it must not be queued for Start.
    if (!b.started_ && b.live_) pendingStart_.push_back(&b);
}

// Entries are nulled, not erased, because a frame loop may be walking these lists by index right
// now; activeDirty_ has them swept at the end of the frame.
void Engine::BehaviourDeactivated(Behaviour& b) {
    b.OnDisable();
    const unsigned calls = b.frameCalls();
    // A live behaviour is in each of its lists once (it joins as it goes live and leaves as it stops
    // being live), most likely near the end when it went live lately (a freshly made copy switched
    // off at once): searched from the back, up to that one entry.
    const auto dropLast = [&b](std::vector<Behaviour*>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (*it == &b) {
                *it = nullptr;
                return true;
            }
        }
        return false;
    };
    if ((calls & kFixedUpdateCall) != 0 && dropLast(fixedUpdates_)) activeDirty_ = true;
    if ((calls & kUpdateCall) != 0 && dropLast(updates_)) activeDirty_ = true;
    if ((calls & kLateUpdateCall) != 0 && dropLast(lateUpdates_)) activeDirty_ = true;
    // Needs no dirty flag, as RunPendingStarts empties that whole list.
    dropLast(pendingStart_);
}

namespace {

// Marks the subtree active in the hierarchy (respecting each object's own flag) and lists
// the objects that became active, parents first.
void MarkActive(Engine& e, Object& o, std::vector<Handle<Object>>& out, bool& (*flag)(Object&)) {
    flag(o) = true;
    e.NoteActiveName(o.name());
    out.push_back(o.handle());
    for (const auto& ch : o.children()) {
        // A child switched off by its own flag keeps its whole subtree inactive; children already
        // active are not listed twice.
        if (ch->activeSelf() && !ch->activeInHierarchy() && !ch->destroyPending()) MarkActive(e, *ch, out, flag);
    }
}

}  // namespace

// Lets the free function MarkActive write a private flag of Object.
bool& Engine::ActiveFlag(Object& o) { return o.activeInHierarchy_; }

// Looks at the root's own flag only; the caller must already know that its parent or scene is
// live.
void Engine::ActivateTree(Object& root) {
    if (!root.activeSelf_ || root.destroyPending_) return;
    std::vector<Handle<Object>> woken;
    MarkActive(*this, root, woken, &Engine::ActiveFlag);
    ActivateComponentsOf(woken);
}

void Engine::ActivateComponentsOf(const std::vector<Handle<Object>>& objects) {
    // Every object is marked first, so Awake and OnEnable see the whole tree (Find works).
    // Components may change the tree while they wake: re-check on every step.
    for (const auto& h : objects) {
        Object* o = h.get();
        if (o == nullptr) continue;
        // Index and size are read anew because Awake may add components; the check below stops
        // when one of them switches the object off.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            if (!o->activeInHierarchy_) break;
            ActivateComponent(*o->components_[i]);
        }
    }
}

void Engine::DeactivateTree(Object& root) {
    if (!root.activeInHierarchy_) return;
    // Cleared before the hooks run, so OnDisable sees the object as inactive. It also makes a
    // nested call on the same object return at once.
    root.activeInHierarchy_ = false;
    for (std::size_t i = 0; i < root.components_.size(); ++i) {
        Component& c = *root.components_[i];
        DeactivateComponent(c);
        // Deactivating the object ends ordinary sequences, also on disabled behaviours, while
        // delayed calls go on. Disabling just the component does not stop its sequences.
        if (Behaviour* b = c.AsBehaviour()) StopAllSequences(*b, false);
    }
    for (std::size_t i = 0; i < root.children_.size(); ++i) DeactivateTree(*root.children_[i]);
}

// ---------------------------------------------------------------- objects

Object* Engine::CreateObject(std::string name, Object* parent) {
    // The parent decides first, then the scene whose builder is running, then the active scene.
    if (parent != nullptr) return parent->CreateChild(std::move(name));
    Scene& scene = building_ != nullptr ? *building_ : ActiveScene();
    return scene.CreateObject(std::move(name));
}

Object* Engine::CreateTemplate(std::string name) { return templates_->CreateObject(std::move(name)); }

// Recursive copy of settings, components and children. It fills the lists directly, so nothing
// wakes here, and records each pair of original and copy in map for the remapping that follows.
void Engine::CopyTree(const Object& from, Object& to, CloneMap& map, std::vector<Component*>& copies) {
    map.Add(&from, &to, to.liveness_);
    to.tag_ = from.tag_;
    to.layer_ = from.layer_;
    to.activeSelf_ = from.activeSelf_;
    to.transform_.SetLocalPosition(from.transform_.localPosition());
    to.transform_.SetLocalRotation(from.transform_.localRotation());
    to.transform_.SetLocalScale(from.transform_.localScale());
    // Sized once: the copy has what the original has.
    to.components_.reserve(to.components_.size() + from.components_.size());
    to.children_.reserve(to.children_.size() + from.children_.size());
    for (const auto& c : from.components_) {
        std::unique_ptr<Component> copy = c->Clone();
        copy->object_ = &to;
        map.Add(c.get(), copy.get(), copy->liveness_);
        copies.push_back(copy.get());
        to.components_.push_back(std::move(copy));
        to.ComponentsChanged();
    }
    for (const auto& ch : from.children_) {
        auto child = std::unique_ptr<Object>(new Object(*this, to.scene_, ch->name_));
        child->parent_ = &to;
        Object& ref = *child;
        to.children_.push_back(std::move(child));
        CopyTree(*ch, ref, map, copies);
    }
}

void Engine::CopyWhole(const Object& original, Object& copy) {
    CloneMap map;
    std::vector<Component*> copies;
    CopyTree(original, copy, map, copies);
    // A second pass: a handle may refer to an object copied later than its holder, so the map must
    // be complete first.
    for (Component* c : copies) c->RemapReferences(map);
}

Object& Engine::PlaceCopy(const Object& original, Object* parent, Scene* scene, bool& live) {
    auto copy = std::unique_ptr<Object>(new Object(*this, scene, original.name_));
    Object& ref = *copy;
    // The copy is built before it is attached. When the parent is the original itself, or lies
    // inside it, the copying does not run into the new copy.
    CopyWhole(original, ref);
    if (parent != nullptr) {
        ref.parent_ = parent;
        parent->children_.push_back(std::move(copy));
        // Tells the caller whether the surroundings are active; waking is left to it, so that it
        // can place the copy first.
        live = parent->activeInHierarchy_;
    } else {
        scene->roots_.push_back(std::move(copy));
        live = scene->live_;
    }
    return ref;
}

Object* Engine::Instantiate(const Object& original, Object* parent) {
    Scene* scene = parent != nullptr ? parent->scene_ : nullptr;
    // Without a parent the copy joins the original's scene if that is live and not the templates
    // scene, otherwise the scene being built or the active one.
    if (scene == nullptr) {
        scene = (original.scene_ != nullptr && original.scene_->live_ && original.scene_ != templates_.get())
                    ? original.scene_
                    : (building_ != nullptr ? building_ : &ActiveScene());
    }
    bool live = false;
    Object& ref = PlaceCopy(original, parent, scene, live);
    if (live && ref.activeSelf_) ActivateTree(ref);
    return &ref;
}

Object* Engine::Instantiate(const Object& original, const glm::vec3& position, const glm::quat& rotation,
                            Object* parent) {
    Scene* scene = parent != nullptr ? parent->scene_ : nullptr;
    // Here the original's own scene plays no part.
    if (scene == nullptr) scene = building_ != nullptr ? building_ : &ActiveScene();
    bool live = false;
    Object& ref = PlaceCopy(original, parent, scene, live);
    // Placed before it wakes, so Awake and OnEnable see where it is.
    ref.transform_.SetPosition(position);
    ref.transform_.SetRotation(rotation);
    if (live && ref.activeSelf_) ActivateTree(ref);
    return &ref;
}

void Engine::Destroy(Object* object, double delaySeconds) {
    if (object == nullptr) return;
    // A delayed destroy runs on game time and does not mark the object yet. It holds a handle, so
    // an object that dies earlier is simply dropped from the list.
    if (delaySeconds > 0.0) {
        delayedDestroy_.push_back({object->handle(), time_.time + delaySeconds});
        return;
    }
    // The flag keeps an object from being queued twice.
    if (object->destroyPending_) return;
    object->destroyPending_ = true;
    pendingDestroy_.push_back(object->handle());
}

void Engine::Destroy(Component* component) {
    if (component == nullptr || component->destroyPending_) return;
    component->destroyPending_ = true;
    pendingComponentDestroy_.push_back(component->handle());
}

// First moves delayed destroys that are due into the pending queue, then empties both pending
// queues, so an object whose time is up goes in the same call.
void Engine::ProcessDestroys() {
    for (auto it = delayedDestroy_.begin(); it != delayedDestroy_.end();) {
        if (!it->object) {
            it = delayedDestroy_.erase(it);
        } else if (time_.time + kTimeEpsilon >= it->at) {
            Destroy(it->object.get());
            it = delayedDestroy_.erase(it);
        } else {
            ++it;
        }
    }
    // OnDestroy may destroy more; go on until nothing is left.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        // Moved out first, as OnDestroy may queue more while this batch is walked. The handles are
        // checked one by one, since an earlier destroy may have taken a later entry with it.
        auto components = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (auto& h : components) {
            if (Component* c = h.get()) DestroyComponentNow(*c);
        }
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& h : objects) {
            if (Object* o = h.get()) DestroyNow(*o);
        }
    }
}

namespace {

void CollectSubtree(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (const auto& ch : o.children()) CollectSubtree(*ch, out);
}

}  // namespace

// Works in stages: the tree is switched off, OnDestroyed reaches its components, handles are made
// empty, and last the memory goes. Handles into the tree therefore still work during the OnDestroy
// calls.
void Engine::DestroyNow(Object& object) {
    object.destroyPending_ = true;
    DeactivateTree(object);
    // Collected after deactivation, as OnDisable may have changed the tree.
    std::vector<Object*> subtree;
    CollectSubtree(object, subtree);
    for (Object* o : subtree) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            c.destroyPending_ = true;
            // A component that has not been awake gets no OnDestroy.
            if (c.awoken_) c.OnDestroyed();
        }
    }
    for (Object* o : subtree) {
        o->liveness_->alive = false;
        for (auto& c : o->components_) {
            c->liveness_->alive = false;
            // Ends what was started after the component's own OnDestroyed, for example by another
            // component's OnDestroy.
            if (Behaviour* b = c->AsBehaviour()) StopAllSequences(*b, true);
        }
    }
    auto& list = object.parent_ != nullptr ? object.parent_->children_ : object.scene_->roots_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &object) {
            // Taken out of the list before it is freed, so destructors run with the parent's list
            // already in order.
            std::unique_ptr<Object> doomed = std::move(*it);
            list.erase(it);
            doomed.reset();
            return;
        }
    }
}

void Engine::DestroyComponentNow(Component& c) {
    DeactivateComponent(c);
    if (c.awoken_) c.OnDestroyed();
    c.liveness_->alive = false;
    if (Behaviour* b = c.AsBehaviour()) StopAllSequences(*b, true);
    auto& list = c.object_->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) {
            // Held until the return, so the component is freed only after the object has been told
            // of the change.
            std::unique_ptr<Component> doomed = std::move(*it);
            list.erase(it);
            c.object_->ComponentsChanged();
            return;
        }
    }
}

namespace {

// Depth first, a parent before its children, in list order. An inactive object hides its whole
// subtree.
Object* FindIn(const std::vector<std::unique_ptr<Object>>& list, std::string_view name) {
    for (const auto& o : list) {
        if (!o->activeInHierarchy()) continue;
        if (o->name() == name) return o.get();
        if (Object* f = FindIn(o->children(), name)) return f;
    }
    return nullptr;
}

// False from visit ends the whole walk, and is passed up through the levels.
bool VisitIn(const std::vector<std::unique_ptr<Object>>& list, const std::function<bool(Object&)>& visit) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Object& o = *list[i];
        if (!o.activeInHierarchy()) continue;
        if (!visit(o)) return false;
        if (!VisitIn(o.children(), visit)) return false;
    }
    return true;
}

}  // namespace

// Answers from a short list of recent results, misses included, before walking the live scenes in
// load order and then the persistent one. A kept object is checked again for being active and for
// its name.
Object* Engine::Find(std::string_view name) const {
    for (std::size_t i = 0; i < foundCount_; ++i) {
        Found& f = found_[i];
        if (f.name != name) continue;
        if (!f.object) {
            // Nothing of that name was found, and none became active since (a handle made empty
            // by its object's end never gets here: empty answers hold no token).
            if (f.object.Token() == nullptr) return nullptr;
        } else if (Object* o = f.object.get(); o->activeInHierarchy_ && o->name_ == name) {
            return o;
        }
        // The kept object went, was switched off or renamed: searched again below.
        for (std::size_t j = i + 1; j < foundCount_; ++j) std::swap(found_[j - 1], found_[j]);
        --foundCount_;
        break;
    }
    Object* found = nullptr;
    for (const auto& s : scenes_) {
        if (!s->live_) continue;
        if ((found = FindIn(s->roots_, name)) != nullptr) break;
    }
    if (found == nullptr) found = FindIn(persistent_->roots_, name);
    // Kept newest first; the oldest answer makes room.
    if (foundCount_ < kKeptFinds) ++foundCount_;
    // Rotates the last slot to the front and overwrites it there; in a full list that slot holds
    // the oldest stored answer. A hit does not move its entry up.
    for (std::size_t j = foundCount_ - 1; j > 0; --j) std::swap(found_[j], found_[j - 1]);
    found_[0].name.assign(name);
    found_[0].object = found != nullptr ? found->handle() : Handle<Object>();
    return found;
}

void Engine::ForgetFound(std::string_view name) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < foundCount_; ++i) {
        if (found_[i].name == name) continue;
        // Swapped instead of overwritten, so dropped entries end up behind foundCount_ and their
        // slots can be reused.
        if (kept != i) std::swap(found_[kept], found_[i]);
        ++kept;
    }
    foundCount_ = kept;
}

void Engine::VisitActive(const std::function<bool(Object&)>& visit) const {
    for (const auto& s : scenes_) {
        if (s->live_ && !VisitIn(s->roots_, visit)) return;
    }
    VisitIn(persistent_->roots_, visit);
}

std::vector<Object*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    VisitActive([&](Object& o) {
        if (o.CompareTag(tag)) out.push_back(&o);
        return true;
    });
    return out;
}

Object* Engine::FindWithTag(std::string_view tag) const {
    Object* found = nullptr;
    VisitActive([&](Object& o) {
        if (o.CompareTag(tag)) found = &o;
        // Returning false once something is found stops the walk at the first match.
        return found == nullptr;
    });
    return found;
}

// Counts inactive objects and those of the persistent scene as well, but not the templates.
std::size_t Engine::ObjectCount() const {
    std::size_t n = 0;
    std::function<void(const std::vector<std::unique_ptr<Object>>&)> count =
        [&](const std::vector<std::unique_ptr<Object>>& list) {
            for (const auto& o : list) {
                ++n;
                count(o->children());
            }
        };
    for (const auto& s : scenes_) count(s->roots_);
    count(persistent_->roots_);
    return n;
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

bool Engine::HasScene(std::string_view name) const { return builders_.find(name) != builders_.end(); }

void Engine::LoadScene(std::string_view name, LoadSceneMode mode) {
    if (!HasScene(name)) {
        log_.Error("LoadScene: no scene named '" + std::string(name) + "'");
        return;
    }
    // Only queued: the change happens at the start of the next Frame, so the calling code keeps
    // its scene until then.
    pendingScenes_.push_back({std::string(name), mode, false});
}

// The mode is not read for an unload. A name that is not loaded by then is passed over.
void Engine::UnloadSceneAsync(std::string_view name) { pendingScenes_.push_back({std::string(name), LoadSceneMode::Single, true}); }

bool Engine::IsSceneLoaded(std::string_view name) const { return GetScene(name) != nullptr; }

std::vector<std::string> Engine::LoadedSceneNames() const {
    std::vector<std::string> out;
    for (const auto& s : scenes_) {
        if (s->live_) out.push_back(s->name());
    }
    return out;
}

Scene* Engine::GetScene(std::string_view name) const {
    for (const auto& s : scenes_) {
        if (s->name() == name && s->live_) return s.get();
    }
    return nullptr;
}

// The first live scene in load order.
Scene& Engine::ActiveScene() {
    for (const auto& s : scenes_) {
        if (s->live_) return *s;
    }
    // Objects made outside any loaded scene (tests, tools) go to an implicit one.
    scenes_.push_back(std::make_unique<Scene>(*this, "Untitled"));
    scenes_.back()->live_ = true;
    return *scenes_.back();
}

void Engine::UnloadNow(Scene& scene) {
    scene.unloading_ = true;
    while (!scene.roots_.empty()) DestroyNow(*scene.roots_.back());
    // Carries out the destroys that OnDestroy calls have queued, while the scene still exists.
    ProcessDestroys();
    scene.live_ = false;
    // Frees the scene, so the caller's reference is dead from here on.
    std::erase_if(scenes_, [&](const std::unique_ptr<Scene>& s) { return s.get() == &scene; });
}

void Engine::ApplySceneChanges() {
    // Moved out first: a load asked for while these scenes wake waits for the next frame.
    auto pending = std::move(pendingScenes_);
    pendingScenes_.clear();
    for (const auto& p : pending) {
        if (p.unload) {
            if (Scene* s = GetScene(p.name)) UnloadNow(*s);
            continue;
        }
        // A single load clears the scene list but leaves the persistent scene alone.
        if (p.mode == LoadSceneMode::Single) {
            while (!scenes_.empty()) UnloadNow(*scenes_.back());
        }
        auto it = builders_.find(p.name);
        if (it == builders_.end()) continue;
        scenes_.push_back(std::make_unique<Scene>(*this, p.name));
        Scene& scene = *scenes_.back();
        Scene* outer = building_;
        // While the builder runs, objects created without a parent land in this scene. The
        // previous value is put back so that nested builds work.
        building_ = &scene;
        it->second(scene);
        building_ = outer;
        // Live only after the builder is done, so nothing wakes in a half-built scene. The roots
        // are then marked together before the first Awake.
        scene.live_ = true;
        std::vector<Handle<Object>> woken;
        for (std::size_t i = 0; i < scene.roots_.size(); ++i) {
            Object& root = *scene.roots_[i];
            if (root.activeSelf_ && !root.activeInHierarchy_) MarkActive(*this, root, woken, &Engine::ActiveFlag);
        }
        ActivateComponentsOf(woken);
    }
}

// Moves the whole tree that holds the object, since scenes own roots.
void Engine::DontDestroyOnLoad(Object* object) {
    if (object == nullptr) return;
    Object* root = object;
    while (root->parent_ != nullptr) root = root->parent_;
    if (root->scene_ == persistent_.get()) return;
    Scene* from = root->scene_;
    for (auto it = from->roots_.begin(); it != from->roots_.end(); ++it) {
        if (it->get() == root) {
            std::unique_ptr<Object> owned = std::move(*it);
            from->roots_.erase(it);
            persistent_->roots_.push_back(std::move(owned));
            break;
        }
    }
    root->SetSceneRecursive(persistent_.get());
    // Searched last now: an answer found before it may no longer be the first.
    if (root->activeInHierarchy_) ForgetAllFound();
    // Taken out of a scene still being built, the root would miss the waking at the end of that
    // build, so it is woken here.
    if (!from->live_ && root->activeSelf_ && !root->activeInHierarchy_) ActivateTree(*root);
}

}  // namespace engine
