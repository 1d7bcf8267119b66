#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

// The game camera's rig: stands on the followed object and turns after its heading, level. The
// camera under it comes in front of whatever solid stands between it and the brumblet.
class MainCam : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    float pivotHeight = 0.8f;  // the point the camera keeps in sight, above the rig
    float wallMargin = 0.3f;   // how far in front of a wall the camera stays
    float minDistance = 1.2f;  // the closest it comes to that point

    void LateUpdate() override;

private:
    void KeepInSight();
    bool warnedMissing_ = false;
    engine::Ref<engine::Camera> camera_;
    engine::Vec3 rest_{0, 0, 0};  // the camera's place under the rig in the scene
    float distance_ = -1;         // its distance from the pivot now; -1 before the first frame
};
