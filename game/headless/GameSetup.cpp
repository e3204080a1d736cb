#include "game/headless/GameSetup.h"

#include <nlohmann/json.hpp>

#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Resources.h"
#include "engine/ui/UiInput.h"
#include "game/headless/GameHost.h"
#include "game/data/Sinfo.h"
#include "game/headless/Script.h"
#include "game/lobby/LobbyDump.h"
#include "game/net/NetDump.h"
#include "game/scenes/Scenes.h"
#include "game/shell/Screen.h"
#include "game/shell/ShellDump.h"
#include "game/shell/SoundIndex.h"
#include "game/rider/RiderScene.h"
#include "game/run_ui/RunUiScene.h"
#include "game/world/WorldDump.h"

namespace game {

namespace {

// Script events become UI input, delivered in the next frame's input step. A click or a text for
// an object that nothing on screen answers to is refused at once, so a script names its fault.
bool DeliverToUi(engine::ui::UiInput& ui, const ScriptEvent& ev, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    switch (ev.kind) {
        case ScriptEvent::Kind::Press: ui.Press(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Release: ui.Release(); return true;
        case ScriptEvent::Kind::Drag: ui.Drag(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Tap: ui.Tap(ev.x, ev.y); return true;
        case ScriptEvent::Kind::Back: ui.Back(); return true;
        case ScriptEvent::Kind::Click:
            if (ui.FindClickTarget(ev.name) == nullptr) return refuse("no button named '" + ev.name + "' on screen");
            ui.Click(ev.name);
            return true;
        case ScriptEvent::Kind::Text:
            if (ui.FindTextInput(ev.name) == nullptr) return refuse("no text input named '" + ev.name + "' on screen");
            ui.Text(ev.name, ev.value);
            return true;
        case ScriptEvent::Kind::Quit:
            // The host handles quit itself.
            return true;
    }
    return refuse("unknown event");
}

}  // namespace

void InstallGame(GameHost& host) {
    engine::Engine& e = host.engine();
    e.MakeCurrent();
    engine::InstallPhysics(e);
    engine::ui::UiInput& ui = engine::ui::InstallUi(e);
    engine::AudioSystem& audio = engine::InstallAudio(e);
    if (auto index = e.Service<engine::Resources>().LoadText(kSoundIndexPath)) {
        RegisterSoundIndex(audio.clips(), *index, e.log());
    } else {
        e.log().Warning("No sound list in the package; the game plays silence");
    }
    Screen::Of(e);
    // The server every request goes to (the runner checks the address before it gets here).
    if (!host.options().serverUrl.empty()) Sinfo::Set_Uri(host.options().serverUrl);

    RegisterGameScenes(e);
    e.LoadScene(kTitleScene, engine::LoadSceneMode::Single);

    host.SetInputSink([&ui](const ScriptEvent& ev, std::string* why) { return DeliverToUi(ui, ev, why); });

    host.AddDumpSection("game", [&e] { return DumpGameState(e); });
    host.AddDumpSection("rider", [&e] { return DumpRider(e); });
    host.AddDumpSection("hud", [&e] { return DumpHud(e); });
    host.AddDumpSection("popup", [&e] { return DumpPopup(e); });
    host.AddDumpSection("user", [&e] { return DumpUser(e); });
    host.AddDumpSection("sent", [&e] { return DumpSent(e); });
    host.AddDumpSection("world", [&e] { return WorldDump(e); });
    host.AddDumpSection("lobby", [&e] { return DumpLobby(e); });
}

}  // namespace game
