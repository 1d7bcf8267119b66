// The windowed runners: the game in a desktop window, and screenshots of N frames. Also the
// window itself, for benchmarks and render tests that need a real GL context.
#pragma once

#include "engine/app/App.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SdlInput;

// An SDL window with a GL context (3.3 core, or ES 3.0 where that is all there is) and the
// renderer's GL backend started on it.
class GameWindow {
public:
    struct Options {
        int width = 1280, height = 720;  // in window points
        bool hidden = false;
        bool vsync = true;
        std::string title = "Game";
    };
    // Null (after one error line) when there is no display or no usable GL.
    static std::unique_ptr<GameWindow> Open(const Options& options);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Handles the pending window events (close, resize, F11, focus), passing input to `input`; false
    // once the window was asked to close.
    bool Pump(SdlInput* input);
    void Present();
    void SetFullscreen(bool on);
    void SetVsync(bool on);
    int pixelWidth() const { return pixelW_; }
    int pixelHeight() const { return pixelH_; }

private:
    GameWindow() = default;
    void UpdateSize(SdlInput* input);
    void* window_ = nullptr;
    void* context_ = nullptr;
    int pixelW_ = 0, pixelH_ = 0;
    bool fullscreen_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 1280, windowedH_ = 720;  // restored on leaving full screen
};

namespace App {
// The allocator's thresholds for a windowed run (GameWindow::Open sets them, before the driver
// starts its threads): the software GL driver allocates and frees large vertex buffers every
// draw, which glibc's defaults hand back to the system and fault in again each time. `tuned`
// false puts glibc's starting thresholds back (benchmarks' baseline).
void TuneAllocator(bool tuned = true);
// Plays in a window until it is closed (or for --frames N), with --record writing the input.
int RunWindowed(const RunOptions& options);
// Renders --frames N frames (fixed --dt) in a hidden window and writes the last one as PNG.
int RunScreenshot(const RunOptions& options);
// Writes RGBA pixels (top row first) as PNG; false with one error line.
bool WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba);
}  // namespace App

}  // namespace engine
