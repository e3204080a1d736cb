/*
 * Runs the game in an SDL window: it opens the window with an OpenGL context, installs the
 * renderer, sound and pointer input in the engine, and repeats one loop until something asks to
 * stop. A pass of the loop takes the window's events, delivers scripted ones, advances the game or
 * a playback, copies the finished picture to whoever wants it, and then swaps the buffers.
 * Pictures must be read before that swap. The engine belongs to the host and outlives the window,
 * so the renderer and audio device are replaced by null ones before the function returns.
 */
#include "apps/herdhop/desktop/Desktop.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "apps/herdhop/desktop/FrameStats.h"
#include "apps/herdhop/desktop/Juice.h"
#include "apps/herdhop/desktop/KeyInput.h"
#include "apps/herdhop/desktop/ShapeModels.h"
#include "engine/render/gl/Letterbox.h"
#include "apps/herdhop/desktop/Themes.h"
#include "apps/herdhop/desktop/WorldView.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/sdl/SdlAudioBackend.h"
#include "engine/audio/sdl/WavFile.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/HttpClient.h"
#include "engine/render/ModelFile.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/Png.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/Widget.h"
#include "engine/ui/UiInput.h"
#include "apps/herdhop/desktop/CaptureTool.h"
#include "apps/herdhop/desktop/DesktopShare.h"
#include "game/headless/GameHost.h"
#include "game/services/PlatformServices.h"
#include "game/shell/Screen.h"
#include "game/world/ShapeLook.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The window, its GL context and the SDL video subsystem, released in order.
class Window {
public:
    // Releases in the reverse order of Open. The checks let it run after an Open that stopped
    // halfway, when some of the three were not made.
    ~Window() {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Returns false with the reason in error when neither kind of context can be made. error keeps
    // the text of a failed first attempt even if the second succeeds, so the return value decides.
    bool Open(const DesktopOptions& options, std::string& error) {
        // SDL can invent mouse events from touches and touches from the mouse. Both are off, or
        // one tap would reach PointerMapper twice.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches come as finger events only
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The input method shows its own candidate window; the field shows the text being composed.
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot start SDL video: ") + SDL_GetError();
            return false;
        }
        video_ = true;
        // These numbers stand in if the display's usable area cannot be asked for.
        SDL_Rect usable{0, 0, 1920, 1080};
        SDL_GetDisplayUsableBounds(0, &usable);
        const glm::ivec2 size = engine::render::gl::PortraitWindowSize(usable.h, options.windowHeight);
        // GL 3.3 core first, then OpenGL ES 3.0 (Mesa offers both; some drivers only one).
        for (bool es : {false, true}) {
            // The attributes have to be set before the window is made, because they choose its
            // pixel format. The reset keeps settings of the first attempt out of the second.
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
            if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            window_ = SDL_CreateWindow("Herd Hopper", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
            if (window_ == nullptr) {
                error = std::string("cannot open a window: ") + SDL_GetError();
                continue;
            }
            context_ = SDL_GL_CreateContext(window_);
            if (context_ != nullptr) {
                es_ = es;
                break;
            }
            error = std::string("cannot make an OpenGL ") + (es ? "ES 3.0" : "3.3 core") + " context: " + SDL_GetError();
            // The second attempt asks for other attributes, so it needs a new window; the null
            // pointer keeps the destructor from destroying this one again.
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (context_ == nullptr) return false;
        SDL_SetWindowMinimumSize(window_, 180, 320);
        // True when the driver accepted a swap interval of 1. The main loop sleeps by itself when
        // this is false, except with options.uncapped, which asks for an interval of 0 and no
        // sleep.
        vsync_ = !options.uncapped && SDL_GL_SetSwapInterval(1) == 0;
        if (options.uncapped) SDL_GL_SetSwapInterval(0);
        return true;
    }

    SDL_Window* get() const { return window_; }
    bool es() const { return es_; }
    bool vsync() const { return vsync_; }
    // In the units of mouse events. On a high-density display drawableSize below is larger, such
    // as 800 against 400, and the two must not be exchanged.
    glm::vec2 windowSize() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    glm::ivec2 drawableSize() const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {w, h};
    }

private:
    // Set once the subsystem has started, so the destructor quits it exactly when Open started it.
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool es_ = false;
    bool vsync_ = false;
};

// Reduces mouse and touch to one pointer for the UI. The first press owns it, and events of other
// fingers or the mouse are ignored until that owner lets go, so the UI sees Press, Move and
// Release in order. It keeps references to the UI and the window, which must both outlive it.
class PointerMapper {
public:
    PointerMapper(engine::ui::UiInput& ui, const Window& window) : ui_(ui), window_(window) {}

    void Handle(const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_MOUSEBUTTONDOWN:
                // The device test drops mouse events that stand for a touch, in addition to the
                // hint set in Window::Open.
                if (ev.button.button != SDL_BUTTON_LEFT || ev.button.which == SDL_TOUCH_MOUSEID) return;
                // A press passes clamp as false and is ignored when no canvas point comes back; a
                // drag passes true.
                if (auto p = ToCanvas(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y), false)) Down(*p, -1);
                break;
            case SDL_MOUSEMOTION:
                // Mouse movement counts only while the mouse itself holds the pointer, so hovering
                // or a finger's drag does not move it.
                if (ev.motion.which == SDL_TOUCH_MOUSEID || pointer_ != -1 || !down_) return;
                if (auto p = ToCanvas(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y), true)) ui_.Move(p->x, p->y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button != SDL_BUTTON_LEFT || ev.button.which == SDL_TOUCH_MOUSEID) return;
                Up(-1);
                break;
            case SDL_FINGERDOWN: {
                // Finger positions come as fractions of the window, so 0.5 in a window 400 wide is
                // 200, the unit ToCanvas expects.
                const glm::vec2 ws = window_.windowSize();
                if (auto p = ToCanvas(ev.tfinger.x * ws.x, ev.tfinger.y * ws.y, false)) Down(*p, ev.tfinger.fingerId);
                break;
            }
            case SDL_FINGERMOTION: {
                if (!down_ || ev.tfinger.fingerId != pointer_) return;
                const glm::vec2 ws = window_.windowSize();
                if (auto p = ToCanvas(ev.tfinger.x * ws.x, ev.tfinger.y * ws.y, true)) ui_.Move(p->x, p->y);
                break;
            }
            case SDL_FINGERUP:
                Up(ev.tfinger.fingerId);
                break;
            case SDL_WINDOWEVENT:
                // The button or finger may be lifted over another window, and that event might not
                // arrive here. Releasing now keeps the UI from staying pressed.
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST && down_) Up(pointer_);
                break;
            default:
                break;
        }
    }

private:
    std::optional<glm::vec2> ToCanvas(float x, float y, bool clamp) const {
        // Both sizes are asked for at each event, so a resize takes effect with the next one.
        const glm::ivec2 d = window_.drawableSize();
        return engine::render::gl::WindowToCanvas({x, y}, window_.windowSize(), glm::vec2(d), clamp);
    }
    // One pointer: the mouse (-1) or the first finger down.
    void Down(glm::vec2 p, SDL_FingerID id) {
        if (down_) return;
        down_ = true;
        pointer_ = id;
        ui_.Press(p.x, p.y);
    }
    void Up(SDL_FingerID id) {
        // Lifting a second finger has a different id and leaves the first finger's press alone.
        if (!down_ || id != pointer_) return;
        down_ = false;
        ui_.Release();
    }

    engine::ui::UiInput& ui_;
    const Window& window_;
    // pointer_ has a meaning only while down_ is true: it keeps the last id after a release, and
    // its starting value is the mouse's.
    bool down_ = false;
    SDL_FingerID pointer_ = -1;
};

// The window's icon: the skin's "app_icon".
void SetWindowIcon(Window& window, const engine::render::gl::Skin& skin) {
    const engine::render::gl::SkinSprite* icon = skin.Find("app_icon");
    if (icon == nullptr) return;
    // The surface made below uses these pixels without copying them, so the vector must live until
    // the surface is freed. Four bytes a pixel give the row length of width * 4.
    std::vector<std::uint8_t> pixels = skin.Cut(*icon);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), icon->width, icon->height, 32, icon->width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window.get(), surface);
    SDL_FreeSurface(surface);
}

// Pages of every baked model (each mesh once, aliases left out), 3 across and 4 down, turned a
// little to show a side and the face, seen from the front and above, in the first theme's light.
bool WriteContactSheets(engine::render::gl::GlRenderer& renderer, Window& window, const std::filesystem::path& dir,
                        engine::Engine& e);

// Saves the picture in the renderer as a PNG, making its folder first. It has to run after Draw
// and before the buffers are swapped, since the back buffer's content is not defined after a swap.
// Failures go to standard error and return false.
bool Capture(engine::render::gl::GlRenderer& renderer, const std::string& path, engine::Log& log) {
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    if (!renderer.ReadPixels(rgb, w, h)) {
        std::cerr << "herdhop: --screenshot: the frame could not be read back\n";
        return false;
    }
    // A bare name such as "shot.png" has no parent and needs no folder. A folder that cannot be
    // made shows up as a failed write below.
    if (const auto parent = std::filesystem::path(path).parent_path(); !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
    }
    if (!engine::render::gl::WritePng(path, rgb, w, h, &error)) {
        std::cerr << "herdhop: --screenshot: " << error << "\n";
        return false;
    }
    log.Info("Screenshot written: " + path);
    return true;
}

// Draws the models page by page through a temporary shape source and camera, then the skin's
// pictures through hand-made draw lists, and saves each page. It returns false if any page failed,
// but goes on with the others.
bool WriteContactSheets(engine::render::gl::GlRenderer& renderer, Window& window, const std::filesystem::path& dir,
                        engine::Engine& e) {
    engine::Log& log = e.log();
    const std::vector<std::string> names = renderer.ModelNames();
    constexpr int kCols = 3, kRows = 4;
    const int perPage = kCols * kRows;
    bool ok = true;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    engine::render::gl::Environment env = EnvironmentForTheme(e, 1);
    env.sky = engine::ui::Color(0.86f, 0.9f, 0.95f);
    // The camera stands about 20 units from the point it looks at, so fog from 500 on leaves the
    // models clear.
    env.fogStart = 500.0f;
    env.fogEnd = 900.0f;
    renderer.SetEnvironment(env);
    engine::render::gl::CameraView view;
    {
        const glm::vec3 eye(0.0f, 15.0f, -14.0f), at(0.0f, 0.2f, -0.6f);
        // The camera's axes are built from its line of sight: right is square to the world's up
        // and forward, and up is square to both. They become the columns of the matrix, with the
        // eye's position last.
        const glm::vec3 forward = glm::normalize(at - eye);
        const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
        const glm::vec3 up = glm::cross(forward, right);
        view.world = glm::mat4(glm::vec4(right, 0), glm::vec4(up, 0), glm::vec4(forward, 0), glm::vec4(eye, 1));
        view.fieldOfView = 50.0f;
    }
    // Rounds up: 25 models at 12 a page give (25 + 11) / 12 = 3 pages.
    const int pages = (static_cast<int>(names.size()) + perPage - 1) / perPage;
    for (int page = 0; page < pages; ++page) {
        // The function refers to locals of this one by reference, so it must be taken out of the
        // renderer before returning; the null source set after the loop does that. page is copied.
        renderer.SetShapeSource([&, page](std::vector<engine::render::gl::Shape>& out) {
            for (int k = 0; k < perPage; ++k) {
                const std::size_t n = static_cast<std::size_t>(page * perPage + k);
                if (n >= names.size()) break;
                const int col = k % kCols, row = k / kCols;
                // Columns 0, 1 and 2 stand at x 2.9, 0 and -2.9. Row 0 lies at z 4.05 and row 3 at
                // -5.25, nearer to the camera, so the rows run down the picture.
                const glm::vec3 at((1 - col) * 2.9f, 0.0f, (row - 1.5f) * -3.1f - 0.6f);
                engine::render::gl::Shape sh;
                sh.modelId = renderer.FindModel(names[n]);
                // Each model as large as its cell allows, whichever of its sides is the longest.
                const glm::vec3 ext = glm::max(renderer.ModelExtent(sh.modelId), glm::vec3(1.0f));
                // Scales the longest side to 2.3: an extent of 1, 2, 4 becomes 0.575, 1.15, 2.3.
                // The floor of 1 above keeps the divisor away from zero.
                const glm::vec3 box = ext * (2.3f / std::max({ext.x, ext.y, ext.z}));
                // Read from right to left: sized, turned by 2.5 radians (about 143 degrees), then
                // moved to its cell and raised by half its height.
                sh.model = glm::translate(glm::mat4(1.0f), at + glm::vec3(0.0f, box.y * 0.5f, 0.0f)) *
                           glm::rotate(glm::mat4(1.0f), 2.5f, glm::vec3(0, 1, 0)) * glm::scale(glm::mat4(1.0f), box);
                sh.color = engine::ui::Color(1.0f, 1.0f, 1.0f, 1.0f);
                sh.motion = glm::vec3(0.9f, 0.0f, 1.0f);
                out.push_back(sh);
                engine::render::gl::Shape floor;
                floor.mesh = engine::render::gl::MeshId::Disc;
                floor.model = glm::translate(glm::mat4(1.0f), at) * glm::scale(glm::mat4(1.0f), glm::vec3(2.6f, 0.1f, 2.6f));
                floor.color = engine::ui::Color(0.78f, 0.8f, 0.84f);
                out.push_back(floor);
            }
        });
        renderer.SetFallbackCamera(view);
        engine::render::DrawList empty;
        // Twice: the first frame lets a window that is still settling take its size.
        for (int pass = 0; pass < 2; ++pass) {
            SDL_PumpEvents();
            const glm::ivec2 drawable = window.drawableSize();
            renderer.SetTarget(drawable.x, drawable.y, engine::render::gl::FitPortrait(drawable.x, drawable.y));
            renderer.BeginFrame({static_cast<std::uint64_t>(page), 0.0, 0.0});
            renderer.Draw(empty);
            // The first pass is shown and forgotten. The second stays in the back buffer for
            // Capture, which is why its EndFrame and swap come further down.
            if (pass == 0) {
                renderer.EndFrame();
                SDL_GL_SwapWindow(window.get());
            }
        }
        char file[64];
        std::snprintf(file, sizeof file, "models_%02d.png", page + 1);
        // Capture stands before ok, so a failed page does not keep the later ones from being
        // written.
        ok = Capture(renderer, (dir / file).string(), log) && ok;
        renderer.EndFrame();
        SDL_GL_SwapWindow(window.get());
    }
    log.Info("Contact sheets: " + std::to_string(names.size()) + " models on " + std::to_string(pages) + " pages");

    // The skin: every picture of the atlas, 4 across and 6 down, on a grey-blue card.
    const engine::render::gl::Skin& skin = renderer.skin();
    std::vector<std::string> sprites = skin.Names();
    constexpr int kSkinCols = 4, kSkinRows = 6;
    const int skinPages = (static_cast<int>(sprites.size()) + kSkinCols * kSkinRows - 1) / (kSkinCols * kSkinRows);
    // Clears the models and their camera, so the skin pages show the pictures alone.
    renderer.SetShapeSource(nullptr);
    renderer.SetFallbackCamera(std::nullopt);
    for (int page = 0; page < skinPages; ++page) {
        // The draw list holds bare pointers to the sprites, so they are kept here until the page
        // has been drawn.
        std::vector<std::unique_ptr<engine::ui::Sprite>> owned;
        engine::render::DrawList list;
        const float cellW = engine::ui::kCanvasWidth / kSkinCols, cellH = engine::ui::kCanvasHeight / kSkinRows;
        for (int k = 0; k < kSkinCols * kSkinRows; ++k) {
            const std::size_t n = static_cast<std::size_t>(page * kSkinCols * kSkinRows + k);
            if (n >= sprites.size()) break;
            const engine::render::gl::SkinSprite* pic = skin.Find(sprites[n]);
            auto sprite = std::make_unique<engine::ui::Sprite>();
            sprite->spriteName(sprites[n]);
            glm::vec2 size(static_cast<float>(pic->width) * pic->unitsPerPixel, static_cast<float>(pic->height) * pic->unitsPerPixel);
            // The picture must fit the cell with 16 units to spare, 8 on either side. The 1.0
            // among the factors means a small picture keeps its size, while one twice as wide as
            // its room is halved.
            size *= std::min({1.0f, (cellW - 16.0f) / size.x, (cellH - 16.0f) / size.y});
            engine::render::UiItem item;
            item.kind = engine::render::UiItemKind::Sprite;
            item.sprite = sprite.get();
            // The canvas has its origin in the middle and y pointing up. Picture 5 is in column 1,
            // row 1, so its centre lies one and a half cells in from the left and from the top.
            item.rect.center = {-engine::ui::kCanvasWidth * 0.5f + cellW * (static_cast<float>(k % kSkinCols) + 0.5f),
                                engine::ui::kCanvasHeight * 0.5f - cellH * (static_cast<float>(k / kSkinCols) + 0.5f)};
            item.rect.size = size;
            // Tinted pictures (plain white ones) show in a colour, the rest as they are.
            item.color = sprites[n] == "dim" || sprites[n] == "white" || sprites[n] == "fever_border"
                             ? engine::ui::Color(0.9f, 0.3f, 0.3f, 1.0f)
                             : engine::ui::Color(1.0f, 1.0f, 1.0f, 1.0f);
            list.ui.push_back(item);
            owned.push_back(std::move(sprite));
        }
        const glm::ivec2 drawable = window.drawableSize();
        renderer.SetTarget(drawable.x, drawable.y, engine::render::gl::FitPortrait(drawable.x, drawable.y));
        // Frame numbers go on after those of the model pages.
        renderer.BeginFrame({static_cast<std::uint64_t>(pages + page), 0.0, 0.0});
        renderer.Draw(list);
        char file[64];
        std::snprintf(file, sizeof file, "skin_%02d.png", page + 1);
        ok = Capture(renderer, (dir / file).string(), log) && ok;
        renderer.EndFrame();
        SDL_GL_SwapWindow(window.get());
    }
    return ok;
}

// One picture of the game as it stands, with a line over its top (a playback's state and keys).
void DrawPlayback(engine::Engine& engine, engine::render::gl::GlRenderer& renderer, const std::string& line) {
    engine::render::DrawList list;
    // RunDesktop switches the render system off while a playback steps, so the list is gathered
    // here by hand and the line is added to it.
    engine::render::GatherDrawList(engine, list);
    engine::ui::Sprite band;
    band.spriteName("white");
    engine::ui::Label text;
    text.fontSize = 26;
    text.width = 680.0f;
    text.height = 44.0f;
    text.text(line);
    // The centre is 34 below the canvas's top and the band is 60 high, which leaves a gap of 4
    // above it.
    const float top = engine::ui::kCanvasHeight * 0.5f - 34.0f;
    engine::render::UiItem backing;
    backing.kind = engine::render::UiItemKind::Sprite;
    backing.sprite = &band;
    backing.rect.center = {0.0f, top};
    backing.rect.size = {720.0f, 60.0f};
    backing.color = engine::ui::Color(0.0f, 0.0f, 0.0f, 0.55f);
    // A depth of 1,048,576 is meant to lie over the game's own panels, and the text takes one more
    // so that it lies over the band.
    backing.panelDepth = 1 << 20;
    engine::render::UiItem label;
    label.kind = engine::render::UiItemKind::Label;
    label.label = &text;
    label.rect.center = {0.0f, top};
    label.rect.size = {680.0f, 44.0f};
    label.color = engine::ui::Color(1.0f, 1.0f, 1.0f, 1.0f);
    label.panelDepth = (1 << 20) + 1;
    list.ui.push_back(backing);
    list.ui.push_back(label);
    const engine::Time& t = engine.time();
    renderer.BeginFrame({t.frameCount, t.time, t.unscaledTime});
    renderer.Draw(list);
    // The picture is finished but not shown; the main loop swaps after captures have read it.
    renderer.EndFrame();
}

}  // namespace

// Returns 0 after a normal end, 1 when the window, the OpenGL functions, the renderer or an output
// file failed, and 2 when a script event could not be delivered. A missing skin or sound device is
// only logged as a warning, and the game runs without it.
int RunDesktop(game::GameHost& host, const DesktopOptions& options) {
    engine::Engine& engine = host.engine();
    engine::Log& log = engine.log();

    Window window;
    std::string error;
    if (!window.Open(options, error)) {
        std::cerr << "herdhop: " << error << "\n"
                  << "herdhop: the window needs a display (DISPLAY or WAYLAND_DISPLAY) and OpenGL 3.3 or OpenGL ES 3.0;"
                     " run with --headless to play without one\n";
        return 1;
    }
    engine::render::gl::GlApi api;
    // The functions are looked up through the context that Open has just made current, so the
    // window has to come first.
    if (!api.Load(reinterpret_cast<engine::render::gl::GlApi::Loader>(&SDL_GL_GetProcAddress), window.es(), &error)) {
        std::cerr << "herdhop: " << error << "\n";
        return 1;
    }
    auto rendererOwned = std::make_unique<engine::render::gl::GlRenderer>(api, &log);
    // The engine takes the ownership a few lines below. This reference stays good until the null
    // renderer is installed at the end, and must not be used after that.
    engine::render::gl::GlRenderer& renderer = *rendererOwned;
    if (!renderer.Init(&error)) {
        std::cerr << "herdhop: the renderer cannot start: " << error << "\n";
        return 1;
    }
    log.Info("Desktop window: " + api.Describe() + (window.vsync() ? ", vsync" : ", no vsync"));
    engine::render::InstallRenderer(engine, std::move(rendererOwned));
    // The world's looks (animals, props, hazards) become models of primitives in every frame.
    LoadModels(renderer, host.options().packageDir, log);
    {
        engine::render::gl::Skin skin;
        // If loading fails, LoadSkin is not tried, and error holds the reason of whichever step
        // failed.
        if (!skin.Load(host.options().packageDir, &error) || !renderer.LoadSkin(std::move(skin), &error)) {
            log.Warning("No UI skin (" + error + "): sprites are drawn as shapes");
        } else {
            log.Info("UI skin: " + std::to_string(renderer.skin().size()) + " sprites");
            SetWindowIcon(window, renderer.skin());
        }
    }
    // Comes before the game's own shape source is set, because the contact sheets install theirs
    // and then clear it.
    if (!options.galleryDir.empty() && !WriteContactSheets(renderer, window, options.galleryDir, engine)) return 1;
    // The feel: squash, dust, sparkles, trails, camera ease and shake, from what the game shows.
    Juice juice;
    const auto themeNow = [&options] { return options.currentTheme ? options.currentTheme() : 1; };
    // The renderer keeps this function and the ones below, which refer to locals of RunDesktop.
    // They are declared ahead of the loop for that reason and stay alive as long as frames are
    // drawn.
    renderer.SetShapeSource([&engine, &renderer, &juice, &themeNow](std::vector<engine::render::gl::Shape>& out) {
        // Must come before the looks and shapes are added, since they are built from the state it
        // brings up to date.
        juice.Update(engine, themeNow());  // once a frame: the shapes are asked for once per frame
        juice.LiftMusic(engine);
        AddWorldLooks(engine, renderer, juice, out);
        juice.AddShapes(renderer, out);
    });
    renderer.SetMeshAdjust([&juice](const engine::render::MeshItem& item, glm::mat4& m) { juice.AdjustMesh(item, m); });
    renderer.SetCameraAdjust([&juice](glm::mat4& camera) { juice.AdjustCamera(camera); });
    renderer.SetUiAdjust([&juice](const engine::render::UiItem& item, engine::render::gl::GlRenderer::UiLook& look) {
        juice.AdjustUi(item, look);
    });

    // Sound: the generated clips from the package, played through the default device.
    engine::AudioSystem& audio = engine::InstallAudio(engine);
    // The clips are loaded even with options.mute, which leaves out the device alone.
    const std::size_t clips =
        engine::audio::LoadWavFolder(audio.clips(), host.options().packageDir / "Sounds", log);
    if (!options.mute) {
        auto backend = std::make_unique<engine::audio::SdlAudioBackend>();
        if (backend->Open({}, &error)) {
            log.Info("Sound: " + backend->driverName() + " at " + std::to_string(backend->sampleRate()) + " Hz, " +
                     std::to_string(clips) + " clips");
            audio.SetBackend(std::move(backend));
        } else {
            log.Warning("No sound: " + error);
        }
    }

    auto& app = engine.Service<engine::Application>();
    app.SetOpenURLHandler([](const std::string& url) { engine::Application::LaunchOpener("xdg-open", url); });

    // The game sizes its resolution from the display: here, the room the window may take.
    game::Screen& screen = game::Screen::Of(engine);
    {
        SDL_Rect usable{0, 0, 0, 0};
        // Asks about the display the window was opened on, which need not be the first one.
        SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window.get()), &usable);
        const glm::ivec2 size = engine::render::gl::PortraitWindowSize(usable.h, options.windowHeight);
        screen.displayWidth = std::max(usable.w, size.x);
        screen.displayHeight = size.y;
        screen.width = size.x;
        screen.height = size.y;
    }
    // Remembers the size last applied. A later difference means the game has changed the
    // resolution, while a resize by the player does not touch these fields here.
    glm::ivec2 screenSeen(screen.width, screen.height);

    engine::ui::UiInput& ui = engine::ui::InstallUi(engine);
    PointerMapper pointer(ui, window);
    TextEntry textEntry;
    FrameStats stats;
    std::size_t nextEvent = 0;
    std::size_t nextShot = 0;
    auto shots = options.shots;
    // Sorted by frame, so one index that moves forward is enough for the whole run. The script is
    // not sorted: it is read in its given order, and an early event placed after a late one waits
    // for it.
    std::sort(shots.begin(), shots.end());
    auto dumps = options.dumps;
    std::sort(dumps.begin(), dumps.end());
    std::size_t nextDump = 0;
    int status = 0;
    bool quit = false;
    // No theme seen yet: a value other than the current theme makes the first pass set the
    // environment.
    int lastTheme = -1;
    auto last = Clock::now();
    constexpr double kFrame = 1.0 / 60.0;
    constexpr double kMaxFrame = 1.0 / 3.0;

    engine::render::RenderSystem& playbackRender = engine.Service<engine::render::RenderSystem>();
    CaptureTool capture(host.options().dataDir);
    auto readFrame = [&renderer](CaptureTool::Frame& f) { return renderer.ReadPixels(f.rgb, f.width, f.height); };

    // A negative frame count runs until something asks to stop.
    for (long long i = 0; !quit && (options.frames < 0 || i < options.frames); ++i) {
        const auto frameStart = Clock::now();
        SDL_Event ev;
        // Set by a fresh press of "k" outside a text field. Whether a field was selected is noted
        // before the event is handled, so the key is judged by the state it arrived in. During a
        // playback the key goes to the playback instead.
        bool captureKey = false;
        while (SDL_PollEvent(&ev) != 0) {
            if (ev.type == SDL_QUIT) {
                quit = true;
            } else if (options.playback) {
                // Watching a recording: the keys steer the playback, nothing reaches the game.
                if (ev.type == SDL_KEYDOWN && ev.key.repeat == 0) {
                    const SDL_Keycode k = ev.key.keysym.sym;
                    // The keypad's 1, 2 and 4 are turned into the plain digits; other keys pass
                    // with their SDL code.
                    const int c = k == SDLK_KP_1 ? '1' : k == SDLK_KP_2 ? '2' : k == SDLK_KP_4 ? '4' : static_cast<int>(k);
                    options.playback->key(c);
                }
            } else if (const bool typing = ui.selectedInput() != nullptr; HandleTextEvent(ev, ui)) {
                // a key, typed text or the input method's composition; "k" is the capture key
                // unless it is typed into a text field
                if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_k && ev.key.repeat == 0 && !typing)
                    captureKey = true;
            } else {
                pointer.Handle(ev);
            }
        }
        if (quit) break;

        textEntry.Follow(ui, window.get());

        // The number of the frame about to run, so an event for frame 1 is delivered before the
        // first one.
        const std::uint64_t frame = engine.time().frameCount + 1;
        while (nextEvent < options.script.size() && options.script[nextEvent].frame <= frame) {
            const game::ScriptEvent& e = options.script[nextEvent++];
            std::string why;
            if (!host.Deliver(e, &why)) {
                std::cerr << "herdhop: " << options.scriptPath << ":" << e.line << ": " << game::ScriptEventName(e.kind)
                          << ": " << why << "\n";
                // The other events due for this frame are still tried, so their errors are printed
                // too; the test after the loop then stops before the frame runs.
                status = 2;
            }
        }
        if (status != 0 || host.quitRequested()) break;

        if (glm::ivec2(screen.width, screen.height) != screenSeen) {
            // The game set a resolution: the window takes it (the player may resize it again).
            screenSeen = glm::ivec2(screen.width, screen.height);
            if (!options.fullscreen && screen.width > 0 && screen.height > 0) {
                SDL_SetWindowSize(window.get(), screen.width, screen.height);
            }
        }
        if (screen.sleepTimeout == game::Screen::kNeverSleep) SDL_DisableScreenSaver();
        // Asked for on every pass, because the window can be resized or moved to a display of
        // another density.
        const glm::ivec2 drawable = window.drawableSize();
        renderer.SetTarget(drawable.x, drawable.y, engine::render::gl::FitPortrait(drawable.x, drawable.y));
        const int theme = options.currentTheme ? options.currentTheme() : 1;
        if (theme != lastTheme) {
            renderer.SetEnvironment(EnvironmentForTheme(engine, theme));
            lastTheme = theme;
        }
        renderer.SetFallbackCamera(FollowCamera(engine));

        const auto now = Clock::now();
        // After 20 ms the game advances by 0.02 s, and after a stall of 500 ms by a third of a
        // second. The first pass takes 1/60, since the time before it was spent on setting up.
        const double measured = std::chrono::duration<double>(now - last).count();
        last = now;
        // A frame lasts at most a third of a second (what a replay can hold): after a longer stall
        // the game's device clock jumps to the real time instead (GameHost::Frame).
        const double dt = options.fixedStep || i == 0 ? kFrame : std::clamp(measured, 0.0, kMaxFrame);
        if (options.fixedStep || options.waitForReplies) {
            // As headless: every reply in flight lands before the next frame, so a script sees
            // the same frames whatever the machine's speed.
            engine.Service<engine::HttpClient>().WaitAll();
        }
        // Runs after waiting for replies and before the clock of simStart, so its time is not
        // counted as simulation.
        if (options.beforeFrame) options.beforeFrame();
        const auto simStart = Clock::now();
        bool playbackOver = false;
        if (options.playback) {
            // The recording's own frames, drawn once at the end of this window frame with the
            // playback's line over them.
            playbackRender.enabled = false;
            // A false result ends the loop at the bottom of this pass, after the last state has
            // been drawn, captured and shown.
            playbackOver = !options.playback->step();
            playbackRender.enabled = true;
            DrawPlayback(engine, renderer, options.playback->status());
        } else {
            host.Frame(dt);
        }
        const auto simEnd = Clock::now();
        // The share service may be another kind, in which case the cast gives null and the step is
        // skipped.
        if (auto* share = dynamic_cast<DesktopScreenShare*>(&game::PlatformServices::Of(engine).Share()))
            share->AfterFrame(renderer);
        // The held state is read instead of a key event, since one capture a frame is wanted for
        // as long as the key is down. Typing a "v" into a text field does not count.
        const bool videoKey = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_V] != 0 && ui.selectedInput() == nullptr;
        // Placed between drawing and swapping, so the capture reads the frame just made.
        capture.Update(captureKey, videoKey, readFrame);
        // The writers leave their lines with the capture tool, and this thread passes them on, so
        // the engine's log is not called from theirs.
        for (const auto& line : capture.TakeLog()) log.Info(line);

        // The comparison is not for equality, because one pass of a playback may step over the
        // frame asked for. Several shots that are due get the same picture.
        while (nextShot < shots.size() && shots[nextShot].first <= engine.time().frameCount) {
            if (!Capture(renderer, shots[nextShot].second, log)) status = 1;
            ++nextShot;
        }
        while (nextDump < dumps.size() && dumps[nextDump].first <= engine.time().frameCount) {
            std::ofstream out(dumps[nextDump].second, std::ios::binary | std::ios::trunc);
            out << host.DumpText() << '\n';
            if (!out) {
                std::cerr << "herdhop: --dump-at: cannot write " << dumps[nextDump].second << "\n";
                status = 1;
            }
            ++nextDump;
        }
        bool stopNow = false;
        if (options.afterFrame) {
            const DesktopOptions::AfterFrame after = options.afterFrame();
            if (!after.shot.empty() && !Capture(renderer, after.shot, log)) status = 1;
            // The stop takes effect at the end of the pass, so this frame is still shown and
            // counted.
            stopNow = after.stop;
        }
        // Follows from the frame count alone: with frames = 1 it is true at i = 0. A run that ends
        // early for another reason takes no final screenshot.
        const bool lastFrame = options.frames >= 0 && i + 1 == options.frames;
        if (lastFrame && !options.screenshot.empty() && !Capture(renderer, options.screenshot, log)) status = 1;

        const auto presentStart = Clock::now();
        SDL_GL_SwapWindow(window.get());
        if (!window.vsync() && !options.uncapped) {
            // No vsync: hold the frame rate near 60 frames per second.
            const auto due = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
            // The target is counted from the start of the pass, so 10 ms of work leave a sleep of
            // about 6.7 ms. A pass that took longer returns at once.
            std::this_thread::sleep_until(due);
        }
        const auto frameEnd = Clock::now();

        if (options.stats) {
            const auto& rs = renderer.lastStats();
            FrameSample s;
            s.frameMs = Ms(frameStart, frameEnd);
            const double renderMs = rs.gatherMs + rs.sceneMs + rs.uiMs;
            // The renderer draws inside the interval from simStart to simEnd, so its times are
            // taken off: 12 ms with 5 ms of rendering leave 7 ms. The floor of 0 covers small
            // differences between the measurements.
            s.simMs = std::max(0.0, Ms(simStart, simEnd) - renderMs);
            s.gatherMs = rs.gatherMs;
            s.sceneMs = rs.sceneMs;
            s.scenePrepareMs = rs.scenePrepareMs;
            s.uiMs = rs.uiMs;
            // Includes the wait for vsync or the sleep above, so a large value can mean an idle
            // frame rather than a slow one.
            s.presentMs = Ms(presentStart, frameEnd);
            s.drawCalls = rs.drawCalls;
            s.triangles = rs.triangles;
            s.meshes = rs.meshes;
            s.sprites = rs.sprites;
            s.labels = rs.labels;
            stats.Add(s);
        }
        // Tested after the swap, so the picture of the last frame reaches the window.
        if (host.quitRequested() || stopNow || playbackOver) break;
    }
    if (options.stats) std::cerr << stats.Report();
    // The renderer and the audio device go before the window and its context.
    engine::InstallAudio(engine, std::make_unique<engine::NullAudioBackend>());
    // Destroys the OpenGL renderer while its context still exists. The window is a local and goes
    // when the function returns, but the engine lives on and would otherwise keep a renderer whose
    // context is gone, together with callbacks into dead locals.
    engine::render::InstallRenderer(engine, std::make_unique<engine::render::NullRenderer>());
    return status;
}

}  // namespace desktop
