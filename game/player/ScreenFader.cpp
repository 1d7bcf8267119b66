/*
 * Fades an overlay by moving fadeBalance, which doubles as the image's alpha, up for In and down
 * for Out. Update first checks whether the last step crossed an end, so StateHasChanged fires one
 * frame after the crossing.
 */
#include "game/player/ScreenFader.h"

using namespace engine;

namespace {
// In the order of the FadeState values; a new state needs its name at the same index.
constexpr const char* kFadeStates[] = {"In", "Out", "Stop", "InEnd", "OutEnd", "Pause"};
}
std::span<const char* const> EnumNames(ScreenFader::FadeState) { return kFadeStates; }

void ScreenFader::Start() {
    fadeImage = GetComponent<Image>();
    if (fadeImage) fadeImage->enabled(true);
    fadeBalance = fromInDelay + 1;
}

void ScreenFader::Update() {
    // State and balance are settled before the event, so a listener that calls SetState is obeyed
    // by the switch below.
    if (fadeBalance > fromInDelay + 1) {
        fadeState = FadeState::InEnd;
        fadeBalance = fromInDelay + 1;
        StateHasChanged.Invoke(FadeState::InEnd);
    }
    if (fadeBalance < -fromOutDelay) {
        fadeState = FadeState::OutEnd;
        fadeBalance = -fromOutDelay;
        StateHasChanged.Invoke(FadeState::OutEnd);
    }
    switch (fadeState) {
        case FadeState::In: fadeBalance += Time::deltaTime() * fadeSpeed; break;
        case FadeState::Out: fadeBalance -= Time::deltaTime() * fadeSpeed; break;
        case FadeState::InEnd: fadeBalance = fromInDelay + 1; break;
        case FadeState::OutEnd: fadeBalance = -fromOutDelay; break;
        case FadeState::Pause: fadeBalance = 0.5f; break;
        case FadeState::Stop: break;
    }
    if (!fadeImage) return;
    // With fromOutDelay at 0, OutEnd sets exactly 0 and the overlay is switched off.
    if (fadeBalance == 0) {
        fadeImage->enabled(false);
    } else {
        if (!fadeImage->enabled()) fadeImage->enabled(true);
        fadeColor.a = fadeBalance;
        fadeImage->color = fadeColor;
    }
}

ENGINE_COMPONENT(ScreenFader) {
    type.Field("fadeBalance", &ScreenFader::fadeBalance)
        .Field("fadeState", &ScreenFader::fadeState)
        .Field("fadeSpeed", &ScreenFader::fadeSpeed)
        .Field("fromInDelay", &ScreenFader::fromInDelay)
        .Field("fromOutDelay", &ScreenFader::fromOutDelay)
        .Method("FadeIn", &ScreenFader::FadeIn);
}
