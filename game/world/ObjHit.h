#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

// A prop that sounds once each time the brumblet's body comes into contact with it.
class ObjHit : public engine::Behaviour {
public:
    engine::AudioClip* deathA = nullptr;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    friend struct ObjHitFields;
    bool hit = false;
};
