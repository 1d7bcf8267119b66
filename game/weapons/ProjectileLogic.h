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

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    friend struct ProjectileLogicFields;
    engine::Ref<ItemInfo> hittedItem;
    bool block = false;

    void AddScores(ItemInfo* item);
    void HitMessage(int charHealth);
    void HitBotMessage(ManAI& bot, int damage);
    void DestroyProjectile();
    void Popup(const std::string& message, engine::Vec3 offset, engine::Color color);
};
