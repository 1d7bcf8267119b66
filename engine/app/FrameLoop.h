// Who drives the frames: the desktop loops here; a browser calls back once per display frame.
#pragma once

#include <functional>

namespace engine::App {

// Calls step once a frame until it returns false, then done once. On the desktop it returns
// after done; in a browser it returns at once and the page drives the frames from then on, so
// whatever step and done use must be owned by them.
void RunFrameLoop(std::function<bool()> step, std::function<void()> done);

// The page's own hook after each frame drawn in a browser: the frame's number (from 1) and the
// milliseconds of the game's own work in it. Nothing on the desktop.
void ReportFrame(int frame, double workMs);

}  // namespace engine::App
