/*
 * Reads the game manager and the message manager and flattens their state into JSON, one object
 * per function. Both functions look the manager up without creating it and write the same keys
 * when it is absent, so a dump taken early has the same shape as a later one.
 */
#include "game/shell/ShellDump.h"

#include <nlohmann/json.hpp>

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Label.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"

namespace game {

nlohmann::json DumpGameState(engine::Engine& engine) {
    nlohmann::json j;
    const GameManager* gm = engine.TryManager<GameManager>();
    if (gm == nullptr) {
        j["stateIndex"] = 0;
        j["loadingStep"] = nullptr;
        j["loadComplete"] = false;
        j["isAuthed"] = false;
        j["Increased_speed_level"] = 0;
        return j;
    }
    j["stateIndex"] = static_cast<int>(gm->stateIndex);
    j["loadingStep"] = std::string(ToString(gm->m_LoadingStep));
    j["loadComplete"] = gm->Load_Complete;
    j["isAuthed"] = gm->isAuthed;
    j["Increased_speed_level"] = static_cast<int>(gm->Increased_speed_level);
    return j;
}

nlohmann::json DumpPopup(engine::Engine& engine) {
    nlohmann::json j;
    const MsgManager* msg = engine.TryManager<MsgManager>();
    // The label can be missing even when the manager exists; term and text are then empty strings.
    const engine::ui::Label* text = msg != nullptr ? msg->Message_Text.get() : nullptr;
    j["shown"] = msg != nullptr && msg->isShowing();
    j["kind"] = msg != nullptr ? msg->lastKind() : 0;
    j["term"] = text != nullptr ? text->term() : std::string();
    j["text"] = text != nullptr ? text->text() : std::string();
    // With no manager the count is 1 while shown is false.
    j["buttons"] = msg != nullptr ? msg->buttonCount() : 1;
    j["loading"] = msg != nullptr && msg->isLoadingShown();
    return j;
}

}  // namespace game
