#pragma once

#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "game/npc/Pedestrian.h"

#include <span>
#include <string>
#include <vector>

// The cheap pedestrian: walks straight from point to point, end to end and back, without a
// navigation agent. Ticked by its distance activator through UpdateC.
class PeopleAISimple : public Pedestrian {
public:
    enum class StateAI { Forw = 0, Back = 1, Stay = 2, Push = 3 };

    bool on = true;
    engine::Ref<engine::Transform> path;
    std::vector<engine::Vec3> points;
    std::string SoundOnHit;
    std::string soundOnHit2;
    float regenerationTime = 240;
    int indexStart = 0;
    float speed = 1;
    float smoothRot = 1;
    float randPath = 1.3f;
    StateAI stateAI = StateAI::Forw;
    int health = 3;

    void UpdateC();
    void Push(int pushPower);
    void RegenerateChar();

    void Start() override;
    void OnEnable() override;

private:
    friend struct PeopleAISimpleFields;
    // Scene data may write the state by name ("Forw"...) as well as by number.
    friend std::span<const char* const> EnumNames(StateAI);

    int indexEnd = 0;
    engine::Ref<engine::Transform> myTr;
    engine::Vec3 vPosCur{0, 0, 0};
    engine::Vec3 vTarget{0, 0, 0};
    int timerPush = 0;
    bool push = false;

    // Not scene data: whether Start has read the path; no tick runs before it.
    bool started_ = false;

    void Tick();

    bool HasPoint(int index) const { return index >= 0 && index < int(points.size()); }
    // Point `index` moved sideways along the pedestrian's right axis by up to randPath.
    engine::Vec3 OffsetTarget(int index) const;
};
