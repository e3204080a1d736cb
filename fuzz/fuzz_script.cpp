// libFuzzer target for the headless input script: any text is either read whole (every event then
// writes back as a line that reads as the same event, frames in order) or refused with the number of
// a line that exists and a message. The events read are then delivered to the whole game (the shipped
// package, no server: the title, the loading and its popups), one frame apart: never a crash, a hang or
// undefined behaviour, whatever the names and coordinates. The game is made once and lives on from
// input to input (as a long scripted session would), and is made again after a quit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <memory>

#include "engine/platform/FakeHttpTransport.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"

namespace {

std::string Number(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string Line(const game::ScriptEvent& ev) {
    std::string line = std::to_string(ev.frame) + " " + std::string(game::ScriptEventName(ev.kind));
    using Kind = game::ScriptEvent::Kind;
    switch (ev.kind) {
        case Kind::Press:
        case Kind::Tap:
        case Kind::Drag: line += " " + Number(ev.x) + " " + Number(ev.y); break;
        case Kind::Click: line += " " + ev.name; break;
        case Kind::Text: line += " " + ev.name + (ev.value.empty() ? "" : " " + ev.value); break;
        case Kind::Seed: line += " " + std::to_string(ev.seed); break;
        default: break;
    }
    return line + "\n";
}

// Held through a plain pointer and never destroyed at exit: the engine's thread-local registry is
// gone by the time static objects are destroyed.
std::unique_ptr<game::GameHost>& Host() {
    static auto& host = *new std::unique_ptr<game::GameHost>();
    static unsigned uses = 0;
    // Made again now and then too: the fake transport records every request it is given.
    if (++uses % 2000 == 0) host.reset();
    if (!host) {
        game::HostOptions o;
        o.headless = true;
        o.packageDir = HERDHOP_PACKAGE_DIR;
        o.deviceId = "fuzz-device";
        o.serverUrl = "http://fuzz.test/";
        o.transport = std::make_shared<engine::FakeHttpTransport>();
        host = std::make_unique<game::GameHost>(o);
        host->engine().log().SetMemoryLimit(64);
        game::InstallGame(*host);
    }
    return host;
}

bool Same(const game::ScriptEvent& a, const game::ScriptEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.x == b.x && a.y == b.y && a.name == b.name &&
           a.value == b.value && a.seed == b.seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    game::ScriptError error;
    const auto events = game::ParseScript(text, &error);
    if (!events) {
        if (error.line < 1 || error.message.empty()) std::abort();
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (static_cast<std::size_t>(error.line) > lines) std::abort();
        return 0;
    }
    std::string written;
    for (std::size_t i = 0; i < events->size(); ++i) {
        const auto& ev = (*events)[i];
        if (i > 0 && ev.frame < (*events)[i - 1].frame) std::abort();
        if (!std::isfinite(ev.x) || !std::isfinite(ev.y)) std::abort();
        written += Line(ev);
    }
    game::ScriptError again;
    const auto reread = game::ParseScript(written, &again);
    if (!reread || reread->size() != events->size()) std::abort();
    for (std::size_t i = 0; i < events->size(); ++i) {
        if (!Same((*events)[i], (*reread)[i])) std::abort();
    }

    // Delivered to the game: at most 64 events and one frame between two of them.
    auto& host = Host();
    host->engine().MakeCurrent();
    std::size_t delivered = 0;
    for (const auto& ev : *events) {
        if (++delivered > 64) break;
        std::string why;
        if (!host->Deliver(ev, &why) && why.empty()) std::abort();
        host->Frame();
        if (host->quitRequested()) {
            host.reset();
            break;
        }
    }
    return 0;
}
