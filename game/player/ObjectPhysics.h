#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

class Char_TP;
class ItemInfo;
class ManAI;

// What the brumblet runs into or strikes: loose props shoved and scored, the attack on the
// pedestrian or man next to it, and the knock-downs by cars, trains and water with the ragdoll
// and the recovery.
class ObjectPhysics : public engine::Behaviour {
public:
    float pushPower = 2;
    engine::AudioClip* deathA = nullptr;
    int damage = 2;
    engine::Ref<Char_TP> character;
    engine::Ref<ItemInfo> hittedItem;
    engine::Ref<engine::Collider> npcCollider;
    engine::Quat initialRotation{1, 0, 0, 0};
    engine::Ref<engine::Transform> playerTransform;
    int tick = 0;

    // Game time a train's knock-back flies before the lose screen opens (10 times that in real
    // time at the knock-back's slow motion).
    static constexpr float kTrainFlightSeconds = 0.15f;

    // The attack command, bound in the scene to the attack control.
    void HitEnemy();

    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    friend struct ObjectPhysicsFields;
    void AddScores(ItemInfo* item);
    void HitMessage(int charHealth);
    void HitBotMessage(ManAI& bot, int damage);
    bool DoesDistanceToPlayerMatch();
    // The nearest living man, dog or pedestrian within the strike reach, or null.
    engine::Collider* NearestInReach();
    // Every second call plays deathA once; offered to an animation event.
    void PlayA();

    void KnockBack(engine::Collider& other, float force, float torque);
    void SetFrobbinRagdoll(bool setRagdoll);
    engine::Routine ReturnControl();
    engine::Routine SetFrobbinOnFeet();
    engine::Routine LoseAfterTrainFlight();
    bool trainLossPending_ = false;

    void PlayDeathA();
    void Popup(const std::string& message, float up, engine::Color color);
};
