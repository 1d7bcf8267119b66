#include "game/npc/RandomMovement.h"

using namespace engine;

namespace {
// Per frame the yaw moves this share of the turn target, against its sign.
constexpr float kTurnShare = 0.003f;
}  // namespace

void RandomMovement::OnEnable() {
    StartCoroutine(RandomMove());
    StartCoroutine(RotateChar());
}

// Disabling a behaviour leaves its routines running, so they are stopped here.
void RandomMovement::OnDisable() { StopAllCoroutines(); }

Routine RandomMovement::RandomMove() {
    for (;;) {
        randomValue = Random::value() * 360.0f - 180.0f;
        co_await WaitSeconds(1);
    }
}

Routine RandomMovement::RotateChar() {
    for (;;) {
        Vec3 e = transform().eulerAngles();
        e.y = e.y + (e.y - randomValue - e.y) * kTurnShare;
        transform().eulerAngles(e);
        co_await NextFrame();
    }
}

struct RandomMovementFields {
    static void Describe(TypeBuilder<RandomMovement>& type) { type.Field("randomValue", &RandomMovement::randomValue); }
};

ENGINE_COMPONENT(RandomMovement) { RandomMovementFields::Describe(type); }
