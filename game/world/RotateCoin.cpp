/*
 * Scales the turn by frame time: speed 20 gives 0.4 degrees in a 0.02 s frame.
 */
#include "game/world/RotateCoin.h"

using namespace engine;

void RotateCoin::Update() { transform().Rotate(Vec3(0, speed * Time::deltaTime(), 0), Space::Self); }

ENGINE_COMPONENT(RotateCoin) { type.Field("speed", &RotateCoin::speed); }
