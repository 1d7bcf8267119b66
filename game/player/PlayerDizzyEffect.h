#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "game/missions/ItemType.h"

class RandomMovement;

// The brumblet's dizzy spell: the game camera's blur and the player's random turning, switched
// together; a health pack ends it.
class PlayerDizzyEffect : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> mainCamera;
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::MotionBlur> blur;
    engine::Ref<RandomMovement> randMovement;

    // Switches the effect on or off at once.
    void TurnOnDizzy(bool enable);
    // Switches it on for that many seconds of game time; spells are not merged, each one
    // switches the effect off when its own time is up.
    void TurnOnDizzyTimer(float seconds);

    void Awake() override;
    void Start() override;

private:
    void HealthPackOffsDizzy(ItemType kind);
    engine::Routine DizzyFor(float seconds);
};
