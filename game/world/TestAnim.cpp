/*
 * Writes value again every frame, and does nothing while no animator is set.
 */
#include "game/world/TestAnim.h"

using namespace engine;

void TestAnim::Update() {
    if (animator) animator->SetInteger("switch", value);
}

ENGINE_COMPONENT(TestAnim) { type.Field("animator", &TestAnim::animator).Field("value", &TestAnim::value); }
