/*
 * Start takes the Animator from its own object, replacing whatever anim held; without one, Update
 * does nothing.
 */
#include "game/world/Trash.h"

using namespace engine;

void Trash::Start() { anim = GetComponent<Animator>(); }

void Trash::Update() {
    if (anim) anim->SetTrigger("Attack");
}

struct TrashFields {
    static void Describe(TypeBuilder<Trash>& type) { type.Field("anim", &Trash::anim); }
};

ENGINE_COMPONENT(Trash) { TrashFields::Describe(type); }
