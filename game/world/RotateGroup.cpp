#include "game/world/RotateGroup.h"

using namespace engine;

void RotateGroup::Start() { StartCoroutine(Rotate()); }

Routine RotateGroup::Rotate() {
    for (;;) {
        co_await WaitSeconds(0.5f);
        // The step is the delta of the frame the wait ends on, not the half second waited.
        currentVector = Vector3::up * Time::deltaTime() * speed;
        for (auto& o : objectsToRotate)
            if (o) o->transform().Rotate(currentVector, Space::Self);
    }
}

ENGINE_COMPONENT(RotateGroup) {
    type.Field("speed", &RotateGroup::speed)
        .Field("objectsToRotate", &RotateGroup::objectsToRotate)
        .Field("currentVector", &RotateGroup::currentVector)
        .Routine("Rotate", &RotateGroup::Rotate);
}
