#pragma once

#include "engine/core/Engine.h"
#include "game/npc/IInterractible.h"
#include "game/npc/NPCNode.h"
#include "game/services/MonoPull.h"

#include <memory>
#include <string>
#include <vector>

// The NPC spawner: keeps pooled things (pick-ups) on open ground in a ring around the player and
// takes back the ones left behind.
class BotController : public engine::Behaviour {
public:
    static engine::Ref<BotController> Instance;
    // First spawn of an object, every spawn, and an object taken back after it died.
    engine::Event<IInterractible*> OnInit;
    engine::Event<IInterractible*> OnSpawn;
    engine::Event<IInterractible*> OnEated;
    float max_spawn_radius = 0;
    float min_spawn_radius = 0;
    float destroy_radius_sqr = 0;
    int max_objects = 0;
    float respawn_cd = 1;
    engine::LayerMask layer_mask;
    std::vector<std::string> keys;
    engine::Ref<MonoPull> pull;
    // A node sits in both lists while its object is out; all_inited_npc keeps it for good.
    std::vector<std::shared_ptr<NPCNode>> objects_spawned;
    std::vector<std::shared_ptr<NPCNode>> all_inited_npc;
    // Set before Init() by whoever starts the level, or handed to Init(player).
    engine::Ref<engine::Transform> player;
    static constexpr float _aux_height = 200.0f;

    // Takes the pool and the player and starts the passes. Calling it again starts over.
    void Init();
    void Init(engine::Transform* playerTransform);
    void OnItemDeath(IInterractible* sender);

    void OnDestroy() override;

private:
    friend struct BotControllerFields;
    engine::Routine cr_SpawnCD();
    void Spawn();
    engine::Vec3 GetRndSpawnPosition(bool& error);
    std::string GetRndObject();
    void ReturnInPull(NPCNode& node);
    void Clear();
    void ForgetDeaths();

    engine::Coroutine spawnRoutine_;
    bool initialised_ = false;
    bool playerMissingReported_ = false;
    std::vector<std::string> keysWithoutNpc_;  // reported once each
};
