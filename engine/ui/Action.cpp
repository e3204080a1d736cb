/*
 * Carries out stored actions one by one, resolving each target when its turn comes, so an action
 * that destroys a later one's target leads to a log line.
 */
#include "engine/ui/Action.h"

#include "engine/core/Log.h"

namespace engine::ui {

void RunActions(const EventActions& actions, Log& log, std::string_view who) {
    const EventActions copy = actions;
    for (const EventAction& a : copy) {
        // A function takes precedence: when one is set, target and method are ignored.
        if (a.function) {
            a.function();
            continue;
        }
        if (a.method.empty()) continue;
        Behaviour* target = a.target.get();
        if (target == nullptr) {
            log.Error(std::string(who) + ": the target of '" + a.method + "' no longer exists");
            continue;
        }
        if (!target->CallMethod(a.method)) {
            log.Error(std::string(who) + ": no operation named '" + a.method + "' on '" + target->object().name() +
                      "'");
        }
    }
}

}  // namespace engine::ui
