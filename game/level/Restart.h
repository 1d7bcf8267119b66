#pragma once

#include "engine/core/Engine.h"

#include <string>

// On the knocked-out stand-in of the brumblet: on its 101st fixed step it brings the object named
// objname back at reP, reR and removes itself. The brumblet's own body, switched off with its rig
// while it was out, comes back with the rig (camera target, controls, vitals) as it was; without
// such a rig the object is created from its template, and joins the rig if there is one.
class Restart : public engine::Behaviour {
public:
    static constexpr int kSteps = 100;

    int t = 0;
    engine::Vec3 reP{0, 0, 0};
    engine::Vec3 reR{0, 0, 0};
    std::string objname;

    void Awake() override;
    void FixedUpdate() override;

    // The level's brumblet (the object with its locomotion), or null.
    static engine::GameObject* Rig();

private:
    bool done_ = false;

    void Recreate();
    // Stands the rig at the placement, its locomotion on, and switches it back on.
    static void Bring(engine::GameObject& rig, engine::Vec3 position, engine::Vec3 euler);
    // Puts a new body into the rig at its template's place; what pointed into the old body points
    // into the new one.
    static void Rejoin(engine::GameObject& rig, engine::GameObject& body, const engine::GameObject& bodyTemplate);
};
