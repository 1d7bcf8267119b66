/*
 * Declares the fader, whose state says which way the balance moves.
 */
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"

// The full-screen overlay behind the pause dimming and the fade before a quit.
class ScreenFader : public engine::Behaviour {
public:
    enum class FadeState { In = 0, Out = 1, Stop = 2, InEnd = 3, OutEnd = 4, Pause = 5 };

    // Runs from -fromOutDelay to fromInDelay + 1: with delays of 0 and speed 2, a full fade takes
    // half a second.
    float fadeBalance = 0;
    FadeState fadeState = FadeState::Stop;
    float fadeSpeed = 1;
    float fromInDelay = 0;
    float fromOutDelay = 0;
    engine::Ref<engine::Image> fadeImage;
    // Update raises it for InEnd and OutEnd; SetState does not.
    engine::Event<FadeState> StateHasChanged;

    void SetState(FadeState state) { fadeState = state; }
    void FadeIn() { fadeState = FadeState::In; }

    void Start() override;
    void Update() override;

private:
    engine::Color fadeColor = engine::Color::white;
};

std::span<const char* const> EnumNames(ScreenFader::FadeState);
