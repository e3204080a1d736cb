/*
 * Forwards the component side of the lifecycle to the engine, which holds the lists of active
 * behaviours and the running sequences. A change of the enabled flag goes to the engine, which
 * calls back OnActivated or OnDeactivated; a Behaviour passes those on to join or leave the frame
 * loop. Delayed calls are sequences too, marked as invokes so that ordinary stops and queries pass
 * them by.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"

namespace engine {

Component::~Component() { liveness_->alive = false; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A component not yet on an object just keeps the flag; the engine reads it on activation.
    if (object_ != nullptr) object_->engine().ComponentEnabledChanged(*this);
}

void Behaviour::OnFirstActivation() { Awake(); }

void Behaviour::OnActivated() { engine().BehaviourActivated(*this); }

void Behaviour::OnDeactivated() { engine().BehaviourDeactivated(*this); }

void Behaviour::OnDestroyed() {
    OnDestroy();
    // After OnDestroy, so sequences started there end as well; true takes in the delayed calls.
    engine().StopAllSequences(*this, true);
}

SequenceRef Behaviour::StartSequence(std::string name, Sequence sequence) {
    return engine().StartSequence(*this, std::move(name), std::move(sequence));
}

bool Behaviour::StartSequence(std::string_view operationName) {
    if (CallMethod(operationName)) return true;
    engine().log().Error("StartSequence: no operation named '" + std::string(operationName) + "' on '" +
                         object().name() + "'");
    return false;
}

void Behaviour::StopSequence(std::string_view name) { engine().StopSequences(*this, name, false); }

void Behaviour::StopAllSequences() { engine().StopAllSequences(*this, false); }

bool Behaviour::IsSequenceRunning(std::string_view name) const {
    return engine().IsSequenceRunning(*this, name, false);
}

namespace {

// operation is taken by value because the coroutine frame outlives the caller's string. self is a
// bare pointer: the engine checks the owner's liveness before it resumes the body.
Sequence InvokeBody(Behaviour* self, std::string operation, double delay, double repeat) {
    co_await WaitForSeconds(delay);
    for (;;) {
        if (!self->CallMethod(operation)) {
            self->engine().log().Error("Invoke: no operation named '" + operation + "' on '" + self->object().name() +
                                       "'");
            co_return;
        }
        // Zero or a negative repeat means a single call.
        if (repeat <= 0.0) co_return;
        co_await WaitForSeconds(repeat);
    }
}

}  // namespace

void Behaviour::Invoke(std::string_view operation, double delaySeconds) {
    engine().StartSequence(*this, std::string(operation), InvokeBody(this, std::string(operation), delaySeconds, 0.0),
                           true);
}

void Behaviour::InvokeRepeating(std::string_view operation, double delaySeconds, double repeatSeconds) {
    engine().StartSequence(*this, std::string(operation),
                           InvokeBody(this, std::string(operation), delaySeconds, repeatSeconds), true);
}

void Behaviour::CancelInvoke(std::string_view operation) { engine().StopSequences(*this, operation, true); }

void Behaviour::CancelInvoke() { engine().StopAllInvokes(*this); }

bool Behaviour::IsInvoking(std::string_view operation) const {
    return engine().IsSequenceRunning(*this, operation, true);
}

bool Behaviour::CallMethod(std::string_view /*name*/) { return false; }

}  // namespace engine
