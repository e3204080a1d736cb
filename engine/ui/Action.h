#pragma once
// Actions that widgets run when something happens to them (a click, a finished tween, a moved
// slider): a function, or an operation called by name on a behaviour (Behaviour::CallMethod), as
// a popup does with the name of its confirm operation.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class Log;
}

namespace engine::ui {

struct EventAction {
    std::function<void()> function;
    Handle<Behaviour> target;  // with `method`: target->CallMethod(method)
    std::string method;

    static EventAction Call(std::function<void()> fn) { return {std::move(fn), {}, {}}; }
    static EventAction Method(Behaviour& target, std::string method) {
        return {{}, target.handleAs<Behaviour>(), std::move(method)};
    }
};

using EventActions = std::vector<EventAction>;

// Runs the actions in order on a copy of the list (an action may change the list). An operation
// whose behaviour is gone, or whose name the behaviour does not know, is skipped with a log line
// naming `who`.
void RunActions(const EventActions& actions, Log& log, std::string_view who);

}  // namespace engine::ui
