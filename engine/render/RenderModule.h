// The render module as the runners see it: it takes part in the frame, and the backend is
// chosen once at start. Not for game code.
#pragma once

#include "engine/core/World.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Camera;
class Component;
}  // namespace engine

namespace engine::render {

// Every runner adds it to the world. Until StartGl succeeds the null backend is in use.
EngineModule& Module();

// Starts the GL backend on the current context (GL 3.3 core, or ES 3.0 with gles); false with
// one error line when it cannot, and the null backend stays.
bool StartGl(bool gles = false);
// Frees the backend's GL objects while the context is still current; the null backend follows.
void Shutdown();
bool usingGl();

// The drawable size in pixels; the window runner keeps it current.
void SetDrawableSize(int width, int height);

// What the window runner does for Screen's requests.
struct WindowHooks {
    std::function<void(int, int, bool)> setResolution;
    std::function<void(bool)> setFullscreen;
    std::function<void(int)> setSleepTimeout;
    std::function<void(bool)> setVsync;
};
void SetWindowHooks(WindowHooks hooks);
// Waits for the display's refresh before showing a frame, or not (a window's swap interval).
void SetVsync(bool on);

// The player's picture quality: the share of the screen's resolution the 3D views are drawn at
// (0.5 to 1; the interface stays sharp), whether the sun casts shadows, and their map's side.
struct Quality {
    float resolutionScale = 1;
    bool shadows = true;
    int shadowMapSize = 1024;
    bool operator==(const Quality&) const = default;
};
void SetQuality(const Quality& quality);
const Quality& quality();

// Benchmarks only: draws the way the renderer did before its speed work (scene order, every
// caster in the shadow box, the full lighting path everywhere), as the baseline to compare with.
void UseReferencePath(bool on);
bool usingReferencePath();

// Keeps a shadow map of the casters that stand still across frames (on by default). A benchmark
// that compares the renderer with a fixed draw of the same work switches it off.
void KeepStillShadowMaps(bool on);

// Leaves out the parts of models that lie outside the view and opaque instances wholly hidden
// behind big boxes nearer the camera (on by default; the picture is the same either way). Tests
// compare the two.
void CullHidden(bool on);

// Culls as the view builder once did, working out every renderer's bounds before the camera's
// layers are looked at: the baseline of the headless frame benchmark, nothing else.
void UseReferenceCulling(bool on);

// Waits for the GPU to finish the frame (for timing).
void Finish();

// The last frame as RGBA bytes, top row first; false with the null backend.
bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);

// What the last frame rendered, camera by camera; kept by both backends (for tests).
struct FrameReport {
    struct View {
        const Camera* camera = nullptr;
        std::vector<const Component*> drawn;  // renderers drawn by the camera, unordered
    };
    std::vector<View> views;
    int instances = 0;  // mesh instances of all views
    int batches = 0;    // instanced draws of all views
    int occluded = 0;   // opaque instances left out as hidden behind nearer boxes
};
const FrameReport& LastFrame();

}  // namespace engine::render
