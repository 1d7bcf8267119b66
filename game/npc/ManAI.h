#pragma once

#include "engine/anim/Anim.h"
#include "engine/core/Random.h"
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "game/missions/ItemType.h"
#include "game/npc/HealthIndicator.h"

#include <string>

// An aggressive town figure (a man, a policeman, a man with a dog): patrols the pedestrian
// network, chases and hits the brumblet or runs away from it, dies, counts and comes back.
class ManAI : public engine::Behaviour {
public:
    engine::Vec3 target{0, 0, 0};
    bool isOn = true;
    engine::Ref<engine::GameObject> curNode;
    int state = 0;
    engine::Ref<engine::Animator> anim;
    int health = 10;
    int healthCurrent = 0;
    int scoresForKilling = 100;
    engine::Ref<HealthIndicator> indicator;
    std::string typeName;
    ItemType itemType = ItemType::Man;
    std::string soundOnAttack;
    std::string soundDog;
    int headButted = 0;
    bool canAttack = true;
    int damage = 0;
    float agroDistanse = 20;

    void SetState(int i);

    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct ManAIFields;
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<engine::Transform> player;
    bool sleep = false;
    engine::Rng randomNode;

    engine::Routine Attack();
    void DealDameage(int damage);
    void FindNewNode();
    engine::Routine SetInactive();
    void Ressurection();

    // The player's transform, taken again from the level controller if it has gone; null if none
    // or while the player is switched off.
    engine::Transform* Player();
    void SetSpeedParam(float value);
    void PlaySceneSound(const char* objectName);
    // The way out of a node with nowhere to go (see FindNewNode).
    void GoToNearestNode();
    bool stranded_ = false;          // no node to walk to was found; searched again every 120th frame
    bool strandedReported_ = false;  // the one log line has been written
    bool attackCut_ = false;         // switched off while an attack was under way
};
