#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

#include <string>

class ItemInfo;
class ManAI;

// The bazooka's rocket: it flies until it touches anything but the brumblet, then becomes a
// blast zone for a second that hurls props, knocks pedestrians down and hurts men.
class ProjectileLogic : public engine::Behaviour {
public:
    float pushPower = 2;
    engine::Ref<engine::GameObject> explosionTemplate;

    // The radius of the blast zone and how long it lasts.
    static constexpr float kBlastRadius = 40;
    static constexpr float kBlastSeconds = 1;
    // A rocket that meets nothing is taken away after this long in flight.
    static constexpr float kFlightSeconds = 30;

    // The body that fired it: none of its colliders sets the rocket off, whatever their tags and
    // layers.
    void FiredBy(engine::GameObject* body) { shooter_ = body; }

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    friend struct ProjectileLogicFields;
    engine::Ref<ItemInfo> hittedItem;
    bool block = false;
    engine::Ref<engine::GameObject> shooter_;

    bool FromShooter(const engine::Collider& other) const;

    void AddScores(ItemInfo* item);
    void HitMessage(int charHealth);
    void HitBotMessage(ManAI& bot, int damage);
    void DestroyProjectile();
    void Popup(const std::string& message, engine::Vec3 offset, engine::Color color);
};
