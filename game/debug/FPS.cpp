/*
 * Averages the frame rate over intervals of updateInterval and draws the result. Update adds one
 * rate per frame to accum; when timeleft runs out it turns the sum into the texts and the running
 * minimum, then begins a new interval. OnGUI draws the latest texts and the distance buttons.
 */
#include "game/debug/FPS.h"

#include "engine/render/Render.h"
#include "engine/ui/UI.h"

#include <fmt/format.h>

using namespace engine;

void FPS::Update() {
    const float dt = Time::deltaTime();
    timeleft -= dt;
    // A paused frame has no game delta; its rate is then that of real time.
    if (dt > 0)
        accum += Time::timeScale() / dt;
    else if (Time::unscaledDeltaTime() > 0)
        accum += 1.0f / Time::unscaledDeltaTime();
    ++frames;
    if (timeleft > 0) return;
    // The mean of the per-frame rates: at time scale 1, frames of 0.02 s and 0.04 s give 50 and
    // 25, so 37.5.
    const float average = frames > 0 ? accum / float(frames) : 0;
    format = fmt::format("{:.2f} FPS", average);
    accum = 0;
    frames = 0;
    timeleft = updateInterval;
    fps = average;
    // With minFPS left at its default of 30, an interval at 45 changes nothing and one at 24 sets
    // the minimum to 24.
    if (minFPS > fps) {
        minFPS = fps;
        minFpsStr = fmt::format("{:.2f}", fps);
    }
}

void FPS::OnGUI() {
    const float W = float(Screen::width()), H = float(Screen::height() / 2);
    GUI::color = Color::black;
    GUI::Label(Rect(W - 120, H - 15, 200, 30), LabelText());
    Camera* camera = GetComponent<Camera>();
    if (GUI::Button(Rect(W - 70, H + 20, 70, 50), "100\u043c") && camera) camera->farClipPlane = 100;
    if (GUI::Button(Rect(W - 70, H + 90, 70, 50), "500\u043c") && camera) camera->farClipPlane = 500;
}

ENGINE_COMPONENT(FPS) {
    type.Field("updateInterval", &FPS::updateInterval)
        .Field("accum", &FPS::accum)
        .Field("frames", &FPS::frames)
        .Field("timeleft", &FPS::timeleft)
        .Field("format", &FPS::format)
        .Field("minFPS", &FPS::minFPS)
        .Field("minFpsStr", &FPS::minFpsStr)
        .Field("fps", &FPS::fps);
}
