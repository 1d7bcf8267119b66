#include "engine/app/FrameLoop.h"

#include <memory>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

namespace {
struct Loop {
    std::function<bool()> step;
    std::function<void()> done;
};

void Tick(void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    if (loop->step()) return;
    emscripten_cancel_main_loop();
    std::unique_ptr<Loop> ended(loop);
    ended->done();
}
}  // namespace

void App::RunFrameLoop(std::function<bool()> step, std::function<void()> done) {
    // Frames come from the browser's animation frames (fps 0); this call returns at once and the
    // runtime stays alive for them.
    emscripten_set_main_loop_arg(Tick, new Loop{std::move(step), std::move(done)}, 0, false);
}

void App::ReportFrame(int frame, double workMs) {
    // clang-format off
    EM_ASM({ if (Module["onGameFrame"]) Module["onGameFrame"]($0, $1); }, frame, workMs);
    // clang-format on
}

#else

void App::RunFrameLoop(std::function<bool()> step, std::function<void()> done) {
    while (step()) {}
    done();
}

void App::ReportFrame(int, double) {}

#endif

}  // namespace engine
