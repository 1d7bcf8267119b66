#include "game/player/MainCam.h"

using namespace engine;

// After the frame updates, so the rig sees this frame's move of the brumblet.
void MainCam::LateUpdate() {
    if (!target) {
        target = World::Find("FROBBIN");
        if (!target) {
            if (!warnedMissing_) Log::Warning("MainCam: no target and no object named \"FROBBIN\"; the camera stays put");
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
}

ENGINE_COMPONENT(MainCam) { type.Field("target", &MainCam::target); }
