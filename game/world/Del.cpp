/*
 * Plays an optional clip once at the start, then counts fixed steps and destroys its own object
 * when the count passes kLastStep.
 */
#include "game/world/Del.h"

using namespace engine;

void Del::Start() {
    t = 0;
    if (auto* source = GetComponent<AudioSource>(); source && deathA) source->PlayOneShot(deathA);
}

void Del::FixedUpdate() {
    if (++t > kLastStep) World::Destroy(&gameObject());
}

struct DelFields {
    static void Describe(TypeBuilder<Del>& type) { type.Field("deathA", &Del::deathA).Field("t", &Del::t); }
};

ENGINE_COMPONENT(Del) { DelFields::Describe(type); }
