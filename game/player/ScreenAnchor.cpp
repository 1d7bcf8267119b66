#include "game/player/ScreenAnchor.h"

using namespace engine;

void ScreenAnchor::Awake() { Place(); }

void ScreenAnchor::Update() { Place(); }

void ScreenAnchor::Place() {
    if (!guiCamera || side == 0) return;
    const Transform* parent = transform().parent();
    const float unit = parent ? parent->lossyScale().x : 1.0f;
    if (!(unit > 0) || !(Screen::height() > 0)) return;
    // The camera shows its orthographic size above and below its centre whatever the shape, so
    // the screen's half width in the layout's units follows from the aspect.
    const float halfWidth = guiCamera->orthographicSize * float(Screen::width()) / float(Screen::height()) / unit;
    Vec3 p = transform().localPosition();
    p.x = float(side) * (halfWidth - fromSide);
    transform().localPosition(p);
}

// Before the controller casts its rays at the controls.
ENGINE_COMPONENT(ScreenAnchor) {
    type.Field("guiCamera", &ScreenAnchor::guiCamera)
        .Field("side", &ScreenAnchor::side)
        .Field("fromSide", &ScreenAnchor::fromSide)
        .ExecutionOrder(-500);
}
