/*
 * The first copy claims instance in Start and keeps its root across loads; later copies destroy
 * themselves. From then on Apply runs every frame, but calls the screen only when the wanted
 * timeout changes.
 */
#include "game/world/ON.h"

#include "engine/render/Render.h"
#include "game/player/Control.h"

using namespace engine;

Ref<ON> ON::instance;

void ON::Start() {
    // Every level load brings a copy; one is enough for the whole run.
    if (instance && instance.get() != this) {
        World::Destroy(&gameObject());
        return;
    }
    instance = this;
    World::DontDestroyOnLoad(&transform().root().gameObject());
    Apply();
}

void ON::Update() { Apply(); }

void ON::OnDestroy() {
    // A surplus copy going away must not touch the timeout or instance, which belong to the
    // surviving one.
    if (instance.get() != this) return;
    Screen::sleepTimeout(SleepTimeout::SystemSetting);
    instance.reset();
}

void ON::Apply() {
    const bool playing = Control::control && !Control::Pause && Time::timeScale() > 0;
    const int wanted = playing ? SleepTimeout::NeverSleep : SleepTimeout::SystemSetting;
    // hasApplied_ lets the first call through even if wanted equals the initial 0 of applied_.
    if (hasApplied_ && wanted == applied_) return;
    Screen::sleepTimeout(wanted);
    applied_ = wanted;
    hasApplied_ = true;
}

ENGINE_COMPONENT(ON) { type.ClassField("instance", &ON::instance); }
