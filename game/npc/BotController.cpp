/*
 * Keeps up to max_objects pooled objects around the player, adding at most one per pass. Init must
 * run first: it takes the pool and starts cr_SpawnCD, which at each pass returns objects that are
 * too far away and then calls Spawn if there is room. Spawn finds a spot, pops an object and files
 * it under a shared NPCNode. An object leaves the field through ReturnInPull, by distance or
 * through its death event, but its node stays in all_inited_npc so that a reused object is
 * recognised.
 */
#include "game/npc/BotController.h"

#include "engine/physics/Physics.h"

#include <algorithm>

using namespace engine;

// Set by Init, so it refers to the spawner initialised last.
Ref<BotController> BotController::Instance;

namespace {
// Samples per search, shared by all its attempts; the last one drawn is never used.
constexpr int kSampleBudget = 100;
// The ray starts _aux_height, 200, above the player, so it reaches down to 300 below the player.
constexpr float kGroundRayLength = 500.0f;
}  // namespace

void BotController::Init() {
    if (initialised_) {
        // Starting over: one routine and one death handler per object, and nothing left out
        // unmanaged.
        StopCoroutine(spawnRoutine_);
        // Both calls walk the lists, so they must come before the lists are cleared below. With
        // all_inited_npc emptied, a reused object counts as new: it is subscribed again and raises
        // OnInit again.
        Clear();
        ForgetDeaths();
    }
    initialised_ = true;
    Instance = this;
    objects_spawned.clear();
    all_inited_npc.clear();
    pull = MonoPull::Instance;
    if (!pull) Log::Error("spawner '{}': no pool has been initialised; nothing will be spawned", gameObject().name());
    if (keys.empty()) Log::Error("spawner '{}': no keys are set; nothing will be spawned", gameObject().name());
    if (!player) Log::Warning("spawner '{}': no player yet; passes wait for one", gameObject().name());
    // Init has just warned about a missing player, so the first pass need not repeat it.
    playerMissingReported_ = !player;
    spawnRoutine_ = StartCoroutine(cr_SpawnCD());
}

void BotController::Init(Transform* playerTransform) {
    player = playerTransform;
    Init();
}

void BotController::OnItemDeath(IInterractible* sender) {
    if (!sender) return;
    GameObject* obj = sender->ReturnObject();
    auto it = std::find_if(objects_spawned.begin(), objects_spawned.end(),
                           [obj](const std::shared_ptr<NPCNode>& n) { return obj && n->obj.get() == obj; });
    if (it == objects_spawned.end()) return;  // not out: already taken back
    // A copy of the pointer, because ReturnInPull erases the list entry and the iterator with it.
    // Listeners of OnEated are called when the object is already back in the pool.
    std::shared_ptr<NPCNode> node = *it;
    ReturnInPull(*node);
    OnEated.Invoke(node->NPC());
}

void BotController::OnDestroy() {
    // The objects outlive the spawner in the pool; their events must not call back into it.
    ForgetDeaths();
}

Routine BotController::cr_SpawnCD() {
    // Read once: a later change of respawn_cd does not move the passes.
    float cd = respawn_cd;
    // Written as a negation so that NaN is caught as well as zero and negative values.
    if (!(cd > 0)) {
        Log::Warning("spawner '{}': respawn_cd {} is not a positive number of seconds; a pass runs every frame",
                     gameObject().name(), respawn_cd);
        cd = 0;
    }
    for (;;) {
        // The wait comes first, so nothing spawns at once after Init, and the continue below
        // cannot loop without waiting.
        co_await WaitSeconds(cd);

        Transform* p = player.get();
        if (!p) {
            if (!playerMissingReported_)
                Log::Warning("spawner '{}': the player is gone; passes wait for one", gameObject().name());
            playerMissingReported_ = true;
            continue;
        }
        playerMissingReported_ = false;

        const Vec3 at = p->position();
        // Walk a copy: taking a node back (and anything its object does when deactivated) edits
        // the list, and every node must still be looked at.
        const auto walk = objects_spawned;
        for (const auto& node : walk) {
            // An earlier step of this walk may have taken the node off the list already; returning
            // it again would hand the pool the same object twice.
            if (std::find(objects_spawned.begin(), objects_spawned.end(), node) == objects_spawned.end()) continue;
            if (!node->obj) {
                // Destroyed by someone else: forget that one only, so the others stay managed.
                Log::Warning("spawner '{}': a spawned '{}' was destroyed; it is no longer tracked", gameObject().name(),
                             node->pull_key);
                std::erase(objects_spawned, node);
                continue;
            }
            // The limit is a squared distance: to take objects back beyond 60 units,
            // destroy_radius_sqr must be 3600.
            if (Vector3::SqrMagnitude(node->position() - at) > destroy_radius_sqr) ReturnInPull(*node);
        }
        // Counted after the returns, so freed places can be used in the same pass. With a maximum
        // of 10, 10 out and 2 left behind, 8 remain and one spawn makes 9.
        if (int(objects_spawned.size()) < max_objects) Spawn();
    }
}

void BotController::Spawn() {
    if (!pull || keys.empty()) return;  // reported at Init
    bool error = false;
    // The spot is found before the pool is asked, so a failed search leaves no popped object to
    // give back.
    const Vec3 spot = GetRndSpawnPosition(error);
    if (error) return;
    const std::string key = GetRndObject();
    GameObject* obj = pull->Pop(key);
    if (!obj) return;  // the pool has said why
    obj->transform().position(spot);

    IInterractible* npc = obj->GetComponent<IInterractible>();
    if (!npc) {
        // The same key may be drawn at every pass; the list keeps the error to one per key.
        if (std::find(keysWithoutNpc_.begin(), keysWithoutNpc_.end(), key) == keysWithoutNpc_.end()) {
            Log::Error("spawner '{}': '{}' of kind '{}' has no IInterractible; it is given back", gameObject().name(),
                       obj->name(), key);
            keysWithoutNpc_.push_back(key);
        }
        pull->Return(obj, key);
        return;
    }

    // The pool can hand out an object that was out before. Its node is then reused, because a
    // second subscription would add another death handler to the same object.
    auto it = std::find_if(all_inited_npc.begin(), all_inited_npc.end(),
                           [obj](const std::shared_ptr<NPCNode>& n) { return n->obj.get() == obj; });
    std::shared_ptr<NPCNode> node;
    if (it == all_inited_npc.end()) {
        node = std::make_shared<NPCNode>();
        node->obj = obj;
        node->pull_key = key;
        node->npc = dynamic_cast<Component*>(npc);
        all_inited_npc.push_back(node);
        npc->SubscribeOnDeath(this, &BotController::OnItemDeath);
        node->inited = true;
        OnInit.Invoke(npc);
    } else {
        node = *it;
    }
    // Listed before OnSpawn, so listeners already find the object among those that are out.
    objects_spawned.push_back(node);
    OnSpawn.Invoke(npc);
}

// Draws points in a circle around the player until one lies in the ring and its ray meets suitable
// ground. When the samples run out it sets error, and the returned zero vector is then no
// position.
Vec3 BotController::GetRndSpawnPosition(bool& error) {
    error = false;
    if (!player) {  // the pass checks first; nothing to search around
        error = true;
        return Vector3::zero;
    }
    const Vec3 at = player->position();
    int budget = kSampleBudget;
    for (;;) {
        const Vec2 s = Random::insideUnitCircle() * max_spawn_radius;
        // Counted before any test, so rejected samples use up the budget too. The search therefore
        // ends even if min_spawn_radius is not below max_spawn_radius and no sample can pass.
        --budget;
        // With a minimum of 10, the offset (6, 7) gives 85, not above 100, and is refused; (6, 9)
        // gives 117 and passes.
        const bool acceptable = s.x * s.x + s.y * s.y > min_spawn_radius * min_spawn_radius;
        if (budget <= 0) {
            error = true;
            Log::Info("Err");
            return Vector3::zero;
        }
        if (!acceptable) continue;
        RaycastHit hit;
        // The sample's y is the offset along world z. A hit off layer 0 or without the Ground tag
        // is refused, and another point is drawn.
        if (Physics::Raycast(Vec3(at.x + s.x, at.y + _aux_height, at.z + s.y), Vector3::down, hit, kGroundRayLength,
                             layer_mask.value) &&
            hit.gameObject && hit.gameObject->layer() == 0 && hit.gameObject->CompareTag("Ground"))
            return hit.point;
    }
}

// Needs a non-empty keys list, which Spawn checks first. A key listed twice is drawn twice as
// often.
std::string BotController::GetRndObject() { return keys[size_t(Random::Range(0, int(keys.size())))]; }

void BotController::ReturnInPull(NPCNode& node) {
    if (pull && node.obj) pull->Return(node.obj.get(), node.pull_key);
    // Matched by address. The node itself survives the erase, as all_inited_npc still holds it.
    std::erase_if(objects_spawned, [&node](const std::shared_ptr<NPCNode>& n) { return n.get() == &node; });
}

void BotController::Clear() {
    // A copy, since returning an object may set off code that edits the list.
    const auto out = objects_spawned;
    for (const auto& node : out)
        if (pull && node->obj) pull->Return(node->obj.get(), node->pull_key);
    objects_spawned.clear();
}

void BotController::ForgetDeaths() {
    // Goes through all_inited_npc, not objects_spawned, because objects resting in the pool are
    // still subscribed.
    for (const auto& node : all_inited_npc)
        if (IInterractible* npc = node->NPC()) npc->UnsubscribeOnDeath(this, &BotController::OnItemDeath);
}

// A friend, to reach the private cr_SpawnCD. Init is overloaded, so the cast selects the one
// without a parameter.
struct BotControllerFields {
    static void Describe(TypeBuilder<BotController>& type) {
        type.Field("max_spawn_radius", &BotController::max_spawn_radius)
            .Field("min_spawn_radius", &BotController::min_spawn_radius)
            .Field("destroy_radius_sqr", &BotController::destroy_radius_sqr)
            .Field("max_objects", &BotController::max_objects)
            .Field("respawn_cd", &BotController::respawn_cd)
            .Field("layer_mask", &BotController::layer_mask)
            .Field("keys", &BotController::keys)
            .Field("pull", &BotController::pull)
            .Field("player", &BotController::player)
            .Method("Init", static_cast<void (BotController::*)()>(&BotController::Init))
            .Routine("cr_SpawnCD", &BotController::cr_SpawnCD)
            .ClassField("Instance", &BotController::Instance);
    }
};

ENGINE_COMPONENT(BotController) { BotControllerFields::Describe(type); }
