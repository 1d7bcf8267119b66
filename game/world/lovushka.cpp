/*
 * Reacts only to colliders tagged Player, and does nothing when there is no ads manager instance.
 */
#include "game/world/lovushka.h"

#include "engine/physics/Physics.h"
#include "game/services/GMAdsManager.h"

using namespace engine;

void lovushka::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (GMAdsManager* ads = GMAdsManager::Instance.get()) ads->ShowInterstitial();
}

// There are no fields to register; the cast marks the parameter as deliberately unused.
ENGINE_COMPONENT(lovushka) { (void)type; }
