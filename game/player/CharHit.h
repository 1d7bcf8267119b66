#pragma once

#include "engine/core/Engine.h"

class Respavn;

// A simple figure or object of the town that falls when the brumblet's body runs into it: it pays
// 10 gold, leaves its knocked-down copy (its own name followed by "1") with a white splash in its
// place, and comes back later through the copy's Respavn.
class CharHit : public engine::Behaviour {
public:
    static constexpr int kGold = 10;
    static constexpr float kSplashHeight = 1.6f;

    engine::Vec3 reP{0, 0, 0};
    engine::Vec3 reR{0, 0, 0};
    engine::Ref<Respavn> res;

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool swapped_ = false;  // a second contact before the destroy takes effect does nothing
};
