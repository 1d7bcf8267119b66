/*
 * On contact with an object tagged "Projectile", spawns the explosion template, if one is set, at
 * the target's position and rotation, then destroys both objects.
 */
#include "game/npc/TargetBehavior.h"

using namespace engine;

void TargetBehavior::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("Projectile")) return;
    if (explosionTemplate) World::Instantiate(*explosionTemplate, transform().position(), transform().rotation());
    World::Destroy(collision.gameObject);
    World::Destroy(&gameObject());
}

ENGINE_COMPONENT(TargetBehavior) { type.Field("explosionTemplate", &TargetBehavior::explosionTemplate); }
