#include "engine/app/Windowed.h"

#include "engine/app/FrameLoop.h"

#include "engine/ads/Ads.h"
#include "engine/core/BuildSettings.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/Recorder.h"
#include "engine/input/SdlInput.h"
#include "engine/net/Http.h"
#include "engine/net/Url.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "engine/store/PlayerPrefs.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#pragma GCC diagnostic pop

namespace engine {

#ifdef __EMSCRIPTEN__
namespace {
// The canvas's drawing buffer follows its size on the page times the screen's pixel ratio, capped
// by the page (Module.pixelRatioCap, Module.maxPixels) so that phones with dense screens stay fast.
void FollowCanvas(SDL_Window* win) {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW < 1 || cssH < 1)
        return;
    // clang-format off
    double cap = EM_ASM_DOUBLE({ return Number(Module["pixelRatioCap"]) || 2; });
    double budget = EM_ASM_DOUBLE({ return Number(Module["maxPixels"]) || 0; });
    // clang-format on
    double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 0.5, std::max(cap, 0.5));
    if (budget > 0 && cssW * cssH * ratio * ratio > budget) ratio = std::sqrt(budget / (cssW * cssH));
    int w = std::max(1, int(std::lround(cssW * ratio))), h = std::max(1, int(std::lround(cssH * ratio)));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(win, &cw, &ch);
    if (cw != w || ch != h) SDL_SetWindowSize(win, w, h);
}
}  // namespace
#endif

// --- the window ---------------------------------------------------------------------------

void App::TuneAllocator(bool tuned) {
#if defined(__GLIBC__)
    // Blocks up to 32 MiB come from the heap, which is trimmed only when 128 MiB lie free at its
    // top; a few arenas instead of one per driver thread.
    mallopt(M_MMAP_THRESHOLD, tuned ? 32 << 20 : 128 << 10);
    mallopt(M_TRIM_THRESHOLD, tuned ? 128 << 20 : 128 << 10);
    if (tuned) mallopt(M_ARENA_MAX, 2);
#else
    (void)tuned;
#endif
}

std::unique_ptr<GameWindow> GameWindow::Open(const Options& o) {
    App::TuneAllocator();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Error("no window: {}", SDL_GetError());
        return nullptr;
    }
    auto w = std::unique_ptr<GameWindow>(new GameWindow());
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas; UpdateSize follows it. The browser gives WebGL 2, that is ES 3.0.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    const int firstAttempt = 1;
#else
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    const int firstAttempt = 0;
#endif
    bool gles = false;
    // Desktop GL 3.3 core first; phones and some boards only have ES 3.0.
    for (int attempt = firstAttempt; attempt < 2 && !w->context_; ++attempt) {
        gles = attempt == 1;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if (w->window_) SDL_DestroyWindow(static_cast<SDL_Window*>(w->window_));
        w->window_ =
            SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
        if (!w->window_) break;
        w->context_ = SDL_GL_CreateContext(static_cast<SDL_Window*>(w->window_));
    }
    if (!w->window_ || !w->context_) {
        Log::Error("no GL 3.3 or ES 3.0 window: {}", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(w->window_), w->context_);
    w->SetVsync(o.vsync);
    if (!render::StartGl(gles)) return nullptr;
    w->UpdateSize(nullptr);
    GameWindow* self = w.get();
    render::SetWindowHooks({
        [self](int width, int height, bool full) {
            SDL_SetWindowSize(static_cast<SDL_Window*>(self->window_), width, height);
            self->SetFullscreen(full);
            self->UpdateSize(nullptr);
        },
        [self](bool full) { self->SetFullscreen(full); },
        [](int timeout) {
            if (timeout == SleepTimeout::NeverSleep)
                SDL_DisableScreenSaver();
            else
                SDL_EnableScreenSaver();
        },
        [self](bool on) { self->SetVsync(on); },
    });
    return w;
}

GameWindow::~GameWindow() {
    render::SetWindowHooks({});
    if (context_) render::Shutdown();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_Quit();
}

void GameWindow::UpdateSize(SdlInput* input) {
    auto* win = static_cast<SDL_Window*>(window_);
#ifdef __EMSCRIPTEN__
    FollowCanvas(win);
#endif
    int ww, wh;
    SDL_GetWindowSize(win, &ww, &wh);
    SDL_GL_GetDrawableSize(win, &pixelW_, &pixelH_);
    render::SetDrawableSize(pixelW_, pixelH_);
    if (input) input->SetWindowSize(ww, wh, pixelW_, pixelH_);
}

void GameWindow::SetFullscreen(bool on) {
    if (on == fullscreen_) return;
    fullscreen_ = on;
#ifdef __EMSCRIPTEN__
    // Only the page may go full screen, and only from a player's gesture: it is asked to.
    // clang-format off
    EM_ASM({ if (Module["requestFullscreen"]) Module["requestFullscreen"](!!$0); }, on);
    // clang-format on
    return;
#endif
    auto* win = static_cast<SDL_Window*>(window_);
    // Full screen is a borderless window over the whole display. A full-screen request needs a
    // window manager to grant it, and without one the window stays as it was while reporting the
    // display's size; a window moved and sized by the game is the size it says it is.
    if (on) {
        SDL_GetWindowPosition(win, &windowedX_, &windowedY_);
        SDL_GetWindowSize(win, &windowedW_, &windowedH_);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(win), 0), &screen) != 0) {
            Log::Warning("full screen: no display size ({}); the window stays as it is", SDL_GetError());
            fullscreen_ = false;
            return;
        }
        SDL_SetWindowBordered(win, SDL_FALSE);
        SDL_SetWindowPosition(win, screen.x, screen.y);
        SDL_SetWindowSize(win, screen.w, screen.h);
        SDL_RaiseWindow(win);
    } else {
        SDL_SetWindowBordered(win, SDL_TRUE);
        SDL_SetWindowSize(win, windowedW_, windowedH_);
        SDL_SetWindowPosition(win, windowedX_, windowedY_);
    }
}

void GameWindow::SetVsync(bool on) {
#ifdef __EMSCRIPTEN__
    // The browser's display frames pace the game; there is no swap interval to choose.
    (void)on;
    return;
#endif
    // Adaptive sync where there is one, plain vsync otherwise.
    if (on) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

bool GameWindow::Pump(SdlInput* input) {
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) {
            SetFullscreen(!fullscreen_);
            Screen::fullScreen(fullscreen_);
        }
        if (input) input->Handle(e);
    }
    // Resizes and moves between screens of other densities both change the drawable size.
    UpdateSize(input);
    return open;
}

void GameWindow::Present() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

// --- runners ------------------------------------------------------------------------------

bool App::WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba) {
    // A screen is opaque: the alpha left in the frame buffer by blending is not what was seen.
    std::vector<uint8_t> rgb;
    if (rgba.size() == size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4) {
        rgb.reserve(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    if (width < 1 || height < 1 || rgb.empty() ||
        !stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3)) {
        Log::Error("screenshot could not be written to '{}'", file);
        return false;
    }
    return true;
}

int App::RunWindowed(const RunOptions& o) {
    if (o.fixedDt && !(o.dt > 0 && o.dt <= double(Time::maximumDeltaTime))) {
        Log::Error("--dt in a window must be above 0 and at most {:.3f} s", double(Time::maximumDeltaTime));
        return 2;
    }
    GameWindow::Options wo;
    wo.width = o.width, wo.height = o.height;
    wo.title = Game().title;
    auto window = GameWindow::Open(wo);
    if (!window) return 1;
    auto sdl = std::make_unique<SdlInput>();
    SdlInput* input = sdl.get();
    if (!Prepare(o, std::move(sdl), true)) return 1;
    // The script replaced the window's input: events still need pumping, but go nowhere.
    if (!o.inputFile.empty()) input = nullptr;
    window->Pump(input);
    if (!World::LoadSceneNow(SceneToStart(o))) {
        Finish();
        return 1;
    }
    // Stopwatches read the steady clock in a window.
    World::UseRealClock(true);
    using Clock = std::chrono::steady_clock;
    // What the frames use lives as long as they come, which in a browser outlasts this call.
    struct Session {
        std::unique_ptr<GameWindow> window;
        SdlInput* input;
        int frames;
        double fixedDt;  // 0: the clock's
        int frame = 0;
        Clock::time_point last = Clock::now();
    };
    auto s = std::make_shared<Session>(Session{std::move(window), input, o.frames, o.fixedDt ? o.dt : 0.0});
    RunFrameLoop(
        [s] {
            if ((s->frames >= 0 && s->frame >= s->frames) || !s->window->Pump(s->input)) return false;
            ++s->frame;
            auto now = Clock::now();
            double dt = s->fixedDt > 0 ? s->fixedDt : std::chrono::duration<double>(now - s->last).count();
            s->last = now;
            World::Frame(dt);
            ReportFrame(s->frame, std::chrono::duration<double, std::milli>(Clock::now() - now).count());
            s->window->Present();
            return true;
        },
        [s] {
            World::UseRealClock(false);
            Finish();
            s->window.reset();
        });
    return 0;
}

int App::RunScreenshot(const RunOptions& o) {
    if (o.frames < 1) {
        Log::Error("--screenshot needs --frames N (at least 1)");
        return 2;
    }
    if (!(o.dt > 0) || !std::isfinite(o.dt)) {
        Log::Error("--dt must be a positive number of seconds");
        return 2;
    }
    GameWindow::Options wo;
    wo.width = o.width, wo.height = o.height;
    wo.title = Game().title;
    wo.hidden = true;
    wo.vsync = false;
    auto window = GameWindow::Open(wo);
    if (!window) return 1;
    if (!Prepare(o, nullptr, false)) return 1;
    if (!World::LoadSceneNow(SceneToStart(o))) {
        Finish();
        return 1;
    }
    // Fixed frame times, so that the same command gives the same picture.
    for (int i = 0; i < o.frames; ++i) {
        window->Pump(nullptr);
        World::Frame(o.dt);
    }
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    bool ok = render::ReadPixels(rgba, w, h) && WritePng(o.screenshot, w, h, rgba);
    if (!ok && rgba.empty()) Log::Error("the last frame could not be read back");
    Finish();
    return ok ? 0 : 1;
}

}  // namespace engine
