#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

// A short-lived object (a blast, a puff): it sounds once as it appears and is gone 101 fixed
// steps later, whatever the frame rate.
class Del : public engine::Behaviour {
public:
    engine::AudioClip* deathA = nullptr;

    static constexpr int kLastStep = 100;

    void Start() override;
    void FixedUpdate() override;

private:
    friend struct DelFields;
    int t = 0;
};
