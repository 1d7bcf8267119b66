/*
 * Averages per-frame rates over updateInterval and remembers the longest frame. Start arms the
 * timer, so the first average appears only after a full interval; Update then rewrites format and
 * clears the sums each time the timer runs out.
 */
#include "game/debug/GuyFPS.h"

#include "engine/render/Render.h"
#include "engine/ui/UI.h"

#include <fmt/format.h>

using namespace engine;

void GuyFPS::Start() {
    timeleft = updateInterval;
    longestFrame = 0;
}

void GuyFPS::Update() {
    const float dt = Time::deltaTime();
    timeleft -= dt;
    if (dt > 0)
        accum += Time::timeScale() / dt;
    else if (Time::unscaledDeltaTime() > 0)
        accum += 1.0f / Time::unscaledDeltaTime();
    ++frames;
    // Not cleared with the interval: this is the peak of the game delta since Start.
    if (dt > longestFrame) longestFrame = dt;
    if (timeleft > 0) return;
    format = fmt::format("{:.2f} fps", frames > 0 ? accum / float(frames) : 0.0f);
    accum = 0;
    frames = 0;
    timeleft = updateInterval;
}

std::string GuyFPS::LabelText() const { return format + " | -> " + fmt::format("{:.2f}", longestFrame); }

void GuyFPS::OnGUI() { GUI::Label(Rect(10, float(Screen::height() - 30), 300, 20), LabelText()); }

ENGINE_COMPONENT(GuyFPS) {
    type.Field("updateInterval", &GuyFPS::updateInterval)
        .Field("accum", &GuyFPS::accum)
        .Field("frames", &GuyFPS::frames)
        .Field("timeleft", &GuyFPS::timeleft)
        .Field("longestFrame", &GuyFPS::longestFrame)
        .Field("format", &GuyFPS::format);
}
