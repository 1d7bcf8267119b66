/*
 * The hit flag works as a latch: entry of a collider named PLAYER sets it and exit clears it, so
 * further entries in between stay silent.
 */
#include "game/world/ObjHit.h"

#include "engine/physics/Physics.h"

using namespace engine;

void ObjHit::Start() { hit = false; }

void ObjHit::OnTriggerEnter(Collider& other) {
    if (other.gameObject().name() != "PLAYER" || hit) return;
    if (auto* source = GetComponent<AudioSource>(); source && deathA) source->PlayOneShot(deathA);
    // Set even when there was no source or clip to play.
    hit = true;
}

void ObjHit::OnTriggerExit(Collider& other) {
    if (other.gameObject().name() == "PLAYER") hit = false;
}

struct ObjHitFields {
    static void Describe(TypeBuilder<ObjHit>& type) {
        type.Field("deathA", &ObjHit::deathA).Field("hit", &ObjHit::hit);
    }
};

ENGINE_COMPONENT(ObjHit) { ObjHitFields::Describe(type); }
