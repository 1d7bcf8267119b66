#include "game/player/MainCam.h"

#include "engine/physics/Physics.h"

#include <cmath>

using namespace engine;

namespace {
// Rates per second: the camera comes in fast, so that a wall never hides the brumblet for long,
// and goes back out gently.
constexpr float kInRate = 25.0f, kOutRate = 3.0f;

// What hides the brumblet: the town's buildings, trees and ground, not its people, cars,
// pick-ups or the brumblet itself.
int SolidLayers() {
    static const int mask = (1 << 0) | LayerMask::GetMask({"Ground"});
    return mask;
}
}  // namespace

// After the frame updates, so the rig sees this frame's move of the brumblet.
void MainCam::LateUpdate() {
    if (!target) {
        target = World::Find("FROBBIN");
        if (!target) {
            if (!warnedMissing_)
                Log::Warning("MainCam: no target and no object named \"FROBBIN\"; the camera stays put");
            warnedMissing_ = true;
            return;
        }
    }
    warnedMissing_ = false;
    Transform& rig = transform();
    Transform& t = target->transform();
    rig.position(t.position());
    rig.rotation(Quaternion::Slerp(rig.rotation(), t.rotation(), 0.2f));
    rig.eulerAngles(Vec3(0, rig.eulerAngles().y, 0));
    KeepInSight();
}

void MainCam::KeepInSight() {
    if (!camera_) {
        camera_ = GetComponentInChildren<Camera>();
        if (!camera_ || &camera_->transform() == &transform()) {
            camera_.reset();
            return;
        }
        rest_ = camera_->transform().localPosition();
    }
    Transform& rig = transform();
    const Vec3 pivotLocal(0, pivotHeight, 0);
    const Vec3 away = rest_ - pivotLocal;
    const float full = glm::length(away);
    if (full < 1e-3f) return;
    const Vec3 pivot = rig.TransformPoint(pivotLocal);
    const Vec3 wanted = rig.TransformPoint(rest_);
    const Vec3 dir = (wanted - pivot) / full;

    float clear = full;
    for (const RaycastHit& hit : Physics::RaycastAll(pivot, dir, full + wallMargin, SolidLayers())) {
        if (!hit.collider || hit.collider->isTrigger) continue;
        if (target && hit.gameObject && hit.gameObject->transform().IsChildOf(target->transform())) continue;
        clear = std::clamp(hit.distance - wallMargin, std::min(minDistance, full), full);
        break;
    }
    if (distance_ < 0) distance_ = clear;
    const float dt = Time::deltaTime();
    const float rate = clear < distance_ ? kInRate : kOutRate;
    distance_ += (clear - distance_) * (1.0f - std::exp(-rate * dt));
    camera_->transform().localPosition(pivotLocal + away / full * distance_);
}

ENGINE_COMPONENT(MainCam) {
    type.Field("target", &MainCam::target)
        .Field("pivotHeight", &MainCam::pivotHeight)
        .Field("wallMargin", &MainCam::wallMargin)
        .Field("minDistance", &MainCam::minDistance);
}
