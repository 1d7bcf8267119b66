#pragma once

#include "engine/core/Engine.h"
#include "game/npc/IInterractible.h"

#include <string>

// A pick-up: a trigger volume that pays points, health or bazooka shots to the player who walks
// into it, with a floating popup, a mission count and a sound; it can vanish and come back.
// The spawner places it from the pool through IInterractible; it never raises OnDeath itself.
class AddScores : public engine::Behaviour, public IInterractible {
public:
    int score = 0;
    int hp = 0;
    int ammo = 0;
    bool setInactiveAfterUse = false;
    bool regenerate = false;
    std::string soundOnHit;
    int satiety = 0;  // food: what eating it gives

    // How long a used pick-up stays away when it comes back (game time); fixed, not a setting.
    static constexpr float kRegenerateDelay = 240.0f;

    engine::GameObject* ReturnObject() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    friend struct AddScoresFields;
    // Run as a delayed call by name, so that it still comes while the object is inactive.
    void Regenerate();
};
