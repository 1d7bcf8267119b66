#pragma once

#include "engine/core/Engine.h"

// A pee zone by a tree or a hydrant: the pee button shows while the brumblet's body is inside;
// each press pees for 2.48 s, counts a pee and then completes the current mission.
class Pee : public engine::Behaviour {
public:
    static constexpr float kPeeSeconds = 2.48f;

    engine::Ref<engine::GameObject> peeButton;
    engine::Ref<engine::GameObject> peeParticles;

    // The pee command, bound in the scene to the pee button.
    void PlayerPee();

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Routine Peeing();
};
