#pragma once

#include "engine/core/Engine.h"

#include <string>
#include <vector>

// Shows the objects tagged menTag ("Men" unless the scene says otherwise) only within distanceMin
// (3D) of the player's body "PLAYER", every frame; hides them all while there is no such body.
class Hide : public engine::Behaviour {
public:
    static constexpr float kDistanceMin = 20;

    // One list for every Hide: each one's set-up overwrites it.
    static std::vector<engine::Ref<engine::GameObject>> men;
    float distanceMin = 0;
    engine::Ref<engine::GameObject> target;
    // The town tags its pedestrians "Men" too; its Hide owns the aggressive men ("Bot") instead,
    // so that the streets the pedestrian activators keep alive out to 60 are not emptied at 20.
    std::string menTag = "Men";

    void Start() override;
    void Update() override;

private:
    // Only what Hide itself switched off is switched on again: a man that went off by his own
    // logic (dead, waiting to come back) stays off.
    static std::vector<engine::Ref<engine::GameObject>> hidden_;
    static void Show(engine::GameObject& m, bool shown);
};
