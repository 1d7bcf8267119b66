/*
 * Keeps one flag for the whole run and pushes it onto the overlays the scene refers to: at Start,
 * so that a newly loaded scene follows the current setting, and again after each F3 press.
 */
#include "game/debug/DebugToggle.h"

#include "engine/input/Input.h"
#include "game/debug/CameraGUI.h"
#include "game/debug/FPS.h"

using namespace engine;

bool DebugToggle::on = false;

void DebugToggle::Start() { Apply(); }

void DebugToggle::Update() {
    if (!Input::GetKeyDown(KeyCode::F3)) return;
    on = !on;
    Apply();
}

void DebugToggle::Apply() {
    for (auto& o : objects)
        if (o) o->SetActive(on);
    if (fps) fps->enabled(on);
    if (cameraGUI) cameraGUI->enabled(on);
}

ENGINE_COMPONENT(DebugToggle) {
    type.Field("objects", &DebugToggle::objects)
        .Field("fps", &DebugToggle::fps)
        .Field("cameraGUI", &DebugToggle::cameraGUI)
        .ClassField("on", &DebugToggle::on);
}
