#pragma once

#include "engine/core/Engine.h"

// An invisible trap volume: walking into it shows an interstitial, every time.
class lovushka : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};
