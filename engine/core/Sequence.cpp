/*
 * Links coroutines to the engine's records of them. A wait writes its condition into the
 * sequence's SequenceState and stays suspended, and the engine is told through NoteWait. Awaiting
 * another sequence gives the child its own record, hands it to the engine and runs it at once, so
 * the parent suspends only if the child did not finish.
 */
#include "engine/core/Sequence.h"

#include <exception>

#include "engine/core/Engine.h"

namespace engine {

std::suspend_always Sequence::promise_type::final_suspend() noexcept {
    // Also reached after an exception, since unhandled_exception returns normally. Suspending here
    // keeps the frame allocated until destroy() is called on its handle.
    if (state != nullptr) state->done = true;
    return {};
}

void Sequence::promise_type::unhandled_exception() noexcept {
    if (state == nullptr) return;
    std::string what = "unknown exception";
    try {
        // Rethrowing the exception in flight is how its type is recovered; both handlers end it
        // here, as this function is noexcept.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    state->engine->log().Error("Sequence '" + state->name + "' ended by an exception: " + what);
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (handle_) handle_.destroy();
}

// Returning false resumes the parent immediately; true leaves it suspended.
bool Sequence::ChildAwaiter::await_suspend(Handle parent) {
    SequenceState* ps = parent.promise().state;
    if (ps == nullptr) {
        // Not run by the engine (should not happen): run nothing, continue.
        child.destroy();
        child = {};
        return false;
    }
    std::shared_ptr<SequenceState> parentState = ps->self.lock();
    childState = std::make_shared<SequenceState>();
    childState->handle = child;
    // The record holds the handle from here on.
    child = {};
    childState->self = childState;
    childState->engine = ps->engine;
    childState->owner = ps->owner;
    childState->ownerAlive = ps->ownerAlive;
    childState->name = ps->name;
    childState->isInvoke = ps->isInvoke;
    childState->handle.promise().state = childState.get();
    Engine& engine = *ps->engine;
    engine.AdoptChild(parentState, childState);
    engine.ResumeSequence(childState);
    // The child's code ran inside ResumeSequence and may have stopped the parent, so this test
    // comes before any that lets the parent continue.
    if (parentState->stopped) return true;  // stopped meanwhile: suspend and be cleaned up
    if (childState->done && !childState->stopped) {
        parentState->wait = WaitKind::None;
        parentState->child.reset();
        return false;  // the child finished without waiting: carry on at once
    }
    return true;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) {
    SequenceState* s = h.promise().state;
    if (s == nullptr) return;
    const Time& t = s->engine->time();
    s->wait = kind;
    s->waitFrame = t.frameCount;
    s->waitStep = t.physicsStepCount;
    if (kind == WaitKind::Seconds) {
        // Inside a physics step Now() is fixedTime: with fixedTime 2.00 and time 2.01, a wait of
        // 0.1 ends at 2.10.
        s->until = t.Now() + seconds;
    } else if (kind == WaitKind::SecondsRealtime) {
        s->until = t.realtimeSinceStartup + seconds;
    }
    s->predicate = std::move(predicate);
    s->engine->NoteWait(*s);
}

bool SequenceRef::running() const {
    // A record that is already gone locks to null and counts as not running.
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
}

void SequenceRef::Stop() {
    if (auto s = state_.lock()) s->engine->StopSequence(s);
}

}  // namespace engine
