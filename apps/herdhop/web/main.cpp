// herdhop in the browser: the game library on the page's canvas (WebGL 2), its touches, its
// sound (Web Audio) and its storage (IndexedDB), talking to the game server that served the page.
// The frame loop follows the browser's animation frames with the measured frame time and the
// fixed physics step, as the desktop window does.
//
// The page's address may carry settings (for tests and comparisons with headless runs), after
// the '?' or, for long ones that the server need not see (a script), after the '#':
//   ?seed=N&device=ID&now=yyyy-MM-dd%20HH:mm:ss   as the headless flags
//   &fixed=1     every frame is 1/60 s, and no frame runs while a request is in flight (headless rule);
//                frames run back to back, several per animation frame (the first one drawn), to get
//                through scripts fast
//   &prefs=JSON  preferences set before the game starts, as {"key": value, ...}
//   &script=TEXT an input script, one event a line, as --script
//   &frames=N    stop after N frames
//   &server=URL  another game server than the page's own origin
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/herdhop/desktop/Themes.h"
#include "apps/herdhop/desktop/Juice.h"
#include "apps/herdhop/desktop/WorldView.h"
#include "common/DateTime.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/sdl/WavFile.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/web/WebAudioBackend.h"
#include "engine/platform/web/WebInput.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/Letterbox.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/data/Sinfo.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/shell/Screen.h"
#include "engine/render/gl/Skin.h"

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/data";
constexpr double kFrame = 1.0 / 60.0;
constexpr double kMaxFrame = 1.0 / 3.0;
constexpr int kMaxFixedFramesPerAnimationFrame = 120;

// clang-format off
// The value of a setting of the page's address ("" for the origin), copied into `out` when it
// fits; returns its length in bytes, -1 when the address has no such setting.
EM_JS(int, herdhop_query, (const char* name, char* out, int size), {
    const key = UTF8ToString(name);
    let v = key === "" ? window.location.origin + "/" : new URLSearchParams(window.location.search).get(key);
    if (v === null && key !== "") v = new URLSearchParams(window.location.hash.slice(1)).get(key);
    if (v === null) return -1;
    const n = lengthBytesUTF8(v);
    if (n < size) stringToUTF8(v, out, size);
    return n;
});
EM_JS(void, herdhop_mount_storage, (), {
    // The data folder lives in IndexedDB; the game starts once it has been read back.
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    FS.syncfs(true, (err) => {
        if (err) console.warn("herdhop: the stored data could not be read: " + err);
        Module._herdhop_start();
    });
});
EM_JS(void, herdhop_sync_storage, (), {
    if (Module.herdhopSyncing) { Module.herdhopSyncAgain = true; return; }
    Module.herdhopSyncing = true;
    const done = (err) => {
        Module.herdhopSyncing = false;
        if (err) console.warn("herdhop: the data could not be stored: " + err);
        if (Module.herdhopSyncAgain) { Module.herdhopSyncAgain = false; _herdhop_sync_storage_again(); }
    };
    FS.syncfs(false, done);
});
EM_JS(void, herdhop_open_url, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });
EM_JS(void, herdhop_page_event, (const char* name, const char* detail), {
    if (Module.herdhopEvent) Module.herdhopEvent(UTF8ToString(name), UTF8ToString(detail));
});
// clang-format on

std::string Query(const char* name) {
    std::string value(256, '\0');
    int n = herdhop_query(name, value.data(), static_cast<int>(value.size()));
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) >= value.size()) {
        value.assign(static_cast<std::size_t>(n) + 1, '\0');
        n = herdhop_query(name, value.data(), static_cast<int>(value.size()));
    }
    value.resize(static_cast<std::size_t>(std::max(n, 0)));
    return value;
}

template <class T>
bool ParseNumber(const std::string& text, T& out) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

struct FrameTimes {
    std::vector<double> cpuMs;       // the game's frame (simulation and drawing calls), per frame
    std::vector<double> intervalMs;  // between animation frames
};

struct Page {
    std::unique_ptr<game::GameHost> host;
    engine::render::gl::GlRenderer* renderer = nullptr;
    engine::render::RenderSystem* render = nullptr;
    std::unique_ptr<engine::web::WebInput> input;
    std::unique_ptr<desktop::Juice> juice;
    engine::web::WebAudioBackend* audio = nullptr;
    std::vector<game::ScriptEvent> script;
    std::size_t nextEvent = 0;
    bool fixed = false;
    long long frames = -1;
    long long ran = 0;
    double lastTime = 0;
    int lastTheme = -1;
    bool stopped = false;
    std::string stopReason;
    std::filesystem::file_time_type prefsWritten{};
    double lastPrefsCheck = 0;
    FrameTimes times;
    std::string text;  // the last text handed to the page (dump, stats)
};

Page* g_page = nullptr;

void Stop(Page& page, std::string reason) {
    if (page.stopped) return;
    page.stopped = true;
    page.stopReason = std::move(reason);
    // The page stays open: the game stops where it is, its prefs saved (requests still in flight
    // are left to finish on their own).
    page.host->engine().Service<engine::Prefs>().Save();
    herdhop_sync_storage();
    herdhop_page_event("stopped", page.stopReason.c_str());
}

// Prefs are a file in the data folder: whenever it changed (the game saved it, or it has unsaved
// values), the folder goes back to IndexedDB.
void KeepPrefs(Page& page, double now) {
    if (now - page.lastPrefsCheck < 1000.0) return;
    page.lastPrefsCheck = now;
    auto& prefs = page.host->engine().Service<engine::Prefs>();
    if (prefs.Dirty()) prefs.Save();
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(std::filesystem::path(kDataDir) / "prefs.json", ec);
    if (!ec && written != page.prefsWritten) {
        page.prefsWritten = written;
        herdhop_sync_storage();
    }
}

// One frame of the game: the script's events for it, the frame, the text field, the prefs.
void Step(Page& page, double dt, double now) {
    game::GameHost& host = *page.host;
    engine::Engine& engine = host.engine();
    const std::uint64_t frame = engine.time().frameCount + 1;
    while (page.nextEvent < page.script.size() && page.script[page.nextEvent].frame <= frame) {
        const game::ScriptEvent& e = page.script[page.nextEvent++];
        std::string why;
        if (!host.Deliver(e, &why)) {
            engine.log().Error("script line " + std::to_string(e.line) + ": " + std::string(game::ScriptEventName(e.kind)) +
                               ": " + why);
        }
    }
    const double start = emscripten_get_now();
    host.Frame(dt);
    page.times.cpuMs.push_back(emscripten_get_now() - start);
    page.input->Update();
    KeepPrefs(page, now);
    ++page.ran;
    if (page.frames >= 0 && page.ran >= page.frames) Stop(page, "frames");
    if (host.quitRequested()) Stop(page, "quit");
}

EM_BOOL Frame(double now, void*) {
    Page& page = *g_page;
    if (page.stopped) return EM_FALSE;
    engine::Engine& engine = page.host->engine();

    // The canvas fills the window; the picture is 9:16 inside it, with bars.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    int curW = 0, curH = 0;
    emscripten_get_canvas_element_size(kCanvas, &curW, &curH);
    if (curW != w || curH != h) emscripten_set_canvas_element_size(kCanvas, w, h);
    page.input->SetSizes({static_cast<float>(cssW), static_cast<float>(cssH)},
                         {static_cast<float>(w), static_cast<float>(h)});
    game::Screen& screen = game::Screen::Of(engine);
    screen.displayWidth = w;
    screen.displayHeight = h;
    page.renderer->SetTarget(w, h, engine::render::gl::FitPortrait(w, h));
    const auto* cha = engine.TryManager<game::ChaManager>();
    const int theme = cha != nullptr ? cha->Current_Theme_ID : 1;
    if (theme != page.lastTheme) {
        page.renderer->SetEnvironment(desktop::EnvironmentForTheme(engine, theme));
        page.lastTheme = theme;
    }
    page.renderer->SetFallbackCamera(desktop::FollowCamera(engine));

    double dt = page.lastTime > 0 ? (now - page.lastTime) / 1000.0 : kFrame;
    if (page.lastTime > 0) page.times.intervalMs.push_back(now - page.lastTime);
    page.lastTime = now;
    if (!page.fixed) {
        Step(page, std::clamp(dt, 0.0, kMaxFrame), now);
        return page.stopped ? EM_FALSE : EM_TRUE;
    }
    // As headless: 1/60 s a frame, and a frame runs only once every reply in flight has landed.
    // The first frame of each animation frame is drawn, the others only simulated.
    const double budgetEnd = emscripten_get_now() + 20.0;
    for (int i = 0; i < kMaxFixedFramesPerAnimationFrame && !page.stopped; ++i) {
        auto& http = engine.Service<engine::HttpClient>();
        if (http.InFlight() > 0) {
            http.Poll();
            break;
        }
        page.render->enabled = i == 0;
        Step(page, kFrame, now);
        if (emscripten_get_now() > budgetEnd) break;
    }
    page.render->enabled = true;
    return page.stopped ? EM_FALSE : EM_TRUE;
}

void ShowError(const std::string& message) { herdhop_page_event("error", message.c_str()); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void herdhop_sync_storage_again() { herdhop_sync_storage(); }

EMSCRIPTEN_KEEPALIVE const char* herdhop_dump() {
    if (g_page == nullptr || !g_page->host) return "{}";
    g_page->text = g_page->host->DumpText();
    return g_page->text.c_str();
}

// Frame figures since the start: count, mean and 95th percentile of the game's CPU time per
// frame and of the interval between animation frames, in milliseconds.
EMSCRIPTEN_KEEPALIVE const char* herdhop_stats() {
    if (g_page == nullptr) return "{}";
    auto summary = [](std::vector<double> v) {
        nlohmann::json j = {{"count", v.size()}};
        if (v.empty()) return j;
        double sum = 0;
        for (double x : v) sum += x;
        std::sort(v.begin(), v.end());
        j["mean"] = sum / static_cast<double>(v.size());
        j["median"] = v[v.size() / 2];
        j["p95"] = v[std::min(v.size() - 1, v.size() * 95 / 100)];
        j["max"] = v.back();
        return j;
    };
    nlohmann::json j;
    j["frames"] = g_page->ran;
    j["cpuMs"] = summary(g_page->times.cpuMs);
    j["intervalMs"] = summary(g_page->times.intervalMs);
    j["stopped"] = g_page->stopped;
    j["stopReason"] = g_page->stopReason;
    g_page->text = j.dump();
    return g_page->text.c_str();
}

// Drops the frame figures gathered so far (a measurement starts after the loading).
EMSCRIPTEN_KEEPALIVE void herdhop_stats_reset() {
    if (g_page != nullptr) g_page->times = {};
}

EMSCRIPTEN_KEEPALIVE void herdhop_save() {
    if (g_page == nullptr || !g_page->host) return;
    g_page->host->engine().Service<engine::Prefs>().Save();
    herdhop_sync_storage();
}

EMSCRIPTEN_KEEPALIVE void herdhop_start();
}

void herdhop_start() {
    static Page page;
    g_page = &page;

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.antialias = EM_TRUE;
    attrs.preserveDrawingBuffer = EM_TRUE;  // screenshots read the last frame shown
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context <= 0) {
        ShowError("This browser cannot show WebGL 2, which the game needs.");
        return;
    }
    emscripten_webgl_make_context_current(context);

    game::HostOptions options;
    options.dataDir = kDataDir;
    options.packageDir = "/package";
    std::string server = Query("server");
    if (server.empty()) server = Query("");  // the page's own origin
    options.serverUrl = game::Sinfo::NormalizeAddress(server);
    if (options.serverUrl.empty()) {
        ShowError("The game server's address '" + server + "' is not an http:// or https:// address.");
        return;
    }
    page.fixed = Query("fixed") == "1";
    options.headless = page.fixed;  // simulated clocks and replies before every frame
    if (const std::string seed = Query("seed"); !seed.empty() && !ParseNumber(seed, options.seed)) {
        ShowError("seed: '" + seed + "' is not a number");
        return;
    }
    options.deviceId = Query("device");
    if (const std::string now = Query("now"); !now.empty()) {
        const auto parsed = common::ParseDateTime(now);
        if (!parsed) {
            ShowError("now: '" + now + "' is not a time of the form \"yyyy-MM-dd HH:mm:ss\"");
            return;
        }
        options.now = std::chrono::system_clock::time_point(*parsed);
    }
    if (const std::string frames = Query("frames"); !frames.empty() && !ParseNumber(frames, page.frames)) {
        ShowError("frames: '" + frames + "' is not a number");
        return;
    }
    if (const std::string script = Query("script"); !script.empty()) {
        game::ScriptError err;
        auto parsed = game::ParseScript(script, &err);
        if (!parsed) {
            ShowError("script line " + std::to_string(err.line) + ": " + err.message);
            return;
        }
        page.script = std::move(*parsed);
    }

    nlohmann::json presetPrefs = nlohmann::json::object();
    if (const std::string prefs = Query("prefs"); !prefs.empty()) {
        presetPrefs = nlohmann::json::parse(prefs, nullptr, false);
        if (!presetPrefs.is_object()) {
            ShowError("prefs: not a JSON object of preference values");
            return;
        }
    }

    page.host = std::make_unique<game::GameHost>(options);
    game::GameHost& host = *page.host;
    auto& prefs = host.engine().Service<engine::Prefs>();
    for (const auto& [key, value] : presetPrefs.items()) {
        if (value.is_number_integer()) {
            prefs.SetInt(key, value.get<int>());
        } else if (value.is_number()) {
            prefs.SetFloat(key, value.get<float>());
        } else if (value.is_string()) {
            prefs.SetString(key, value.get<std::string>());
        } else {
            ShowError("prefs: the value of '" + key + "' is not a number or a text");
            return;
        }
    }
    game::InstallGame(host);
    engine::Engine& engine = host.engine();
    engine::Log& log = engine.log();
    log.SetSink(stderr);  // the browser's console

    engine::render::gl::GlApi api;
    std::string error;
    if (!api.Load(reinterpret_cast<engine::render::gl::GlApi::Loader>(&emscripten_webgl_get_proc_address), true,
                  &error)) {
        ShowError(error);
        return;
    }
    auto renderer = std::make_unique<engine::render::gl::GlRenderer>(api, &log);
    if (!renderer->Init(&error)) {
        ShowError("The renderer cannot start: " + error);
        return;
    }
    page.renderer = renderer.get();
    log.Info("Browser page: " + api.Describe());
    page.render = &engine::render::InstallRenderer(engine, std::move(renderer));
    // The desktop's look: baked models, the UI skin and the feel (squash, dust, trails, camera ease).
    engine::render::gl::GlRenderer& gl = *page.renderer;
    desktop::LoadModels(gl, options.packageDir, log);
    {
        engine::render::gl::Skin skin;
        if (!skin.Load(options.packageDir, &error) || !gl.LoadSkin(std::move(skin), &error)) {
            log.Warning("No UI skin (" + error + "): sprites are drawn as shapes");
        }
    }
    page.juice = std::make_unique<desktop::Juice>();
    desktop::Juice& juice = *page.juice;
    gl.SetShapeSource([&engine, &gl, &juice](std::vector<engine::render::gl::Shape>& out) {
        const auto* cha = engine.TryManager<game::ChaManager>();
        juice.Update(engine, cha != nullptr ? cha->Current_Theme_ID : 1);
        juice.LiftMusic(engine);
        desktop::AddWorldLooks(engine, gl, juice, out);
        juice.AddShapes(gl, out);
    });
    gl.SetMeshAdjust([&juice](const engine::render::MeshItem& item, glm::mat4& m) { juice.AdjustMesh(item, m); });
    gl.SetCameraAdjust([&juice](glm::mat4& camera) { juice.AdjustCamera(camera); });
    gl.SetUiAdjust([&juice](const engine::render::UiItem& item, engine::render::gl::GlRenderer::UiLook& look) {
        juice.AdjustUi(item, look);
    });

    engine::AudioSystem& audio = engine::InstallAudio(engine);
    const std::size_t clips = engine::audio::LoadWavFolder(audio.clips(), "/package/Sounds", log);
    auto backend = std::make_unique<engine::web::WebAudioBackend>();
    if (backend->Open()) {
        log.Info("Sound: Web Audio at " + std::to_string(backend->sampleRate()) + " Hz, " + std::to_string(clips) +
                 " clips");
        page.audio = backend.get();
        audio.SetBackend(std::move(backend));
    } else {
        log.Warning("No sound: this browser has no Web Audio");
    }
    engine.Service<engine::Application>().SetOpenURLHandler([](const std::string& url) { herdhop_open_url(url.c_str()); });

    engine::ui::UiInput& ui = engine::ui::InstallUi(engine);
    page.input = std::make_unique<engine::web::WebInput>(ui, kCanvas, [] { engine::web::WebAudioBackend::Unlock(); });

    herdhop_page_event("started", "");
    emscripten_request_animation_frame_loop(&Frame, nullptr);
}

int main() {
    herdhop_mount_storage();
    return 0;
}
