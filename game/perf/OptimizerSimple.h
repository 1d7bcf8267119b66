#pragma once

#include "engine/core/Engine.h"
#include "game/npc/PeopleAISimple.h"

#include <cstdint>
#include <vector>

// The light activator: owns every PeopleAISimple on its object and active descendants; on every
// 31st frame switches those farther than 150 units (on the ground plane) from the player off and
// the nearer ones on, and every frame ticks the ones switched on.
class OptimizerSimple : public engine::Behaviour {
public:
    static constexpr float kRange = 150;
    static constexpr int kCheckAfter = 30;  // a check runs when the frame counter exceeds this

    engine::Ref<engine::Transform> player;

    void Start() override;
    void Update() override;

private:
    friend struct OptimizerSimpleFields;

    std::vector<engine::Ref<engine::Transform>> childs;
    std::vector<engine::Ref<engine::GameObject>> goS;
    std::vector<engine::Ref<PeopleAISimple>> peopleAI;
    int timerCheckDist = 0;

    // Not scene data: the indices of the pedestrians whose `on` was set at the last check (or at
    // set-up), the only ones the frames between checks look at. A flag set by another part between
    // checks is thus picked up at the next check; one cleared stops the ticks at once.
    std::vector<uint32_t> switchedOn_;
    bool playerMissingReported_ = false;

    void Check();
    void DropDestroyed();
};
