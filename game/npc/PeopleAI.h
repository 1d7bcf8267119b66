#pragma once

#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "game/npc/Pedestrian.h"
#include "engine/nav/Nav.h"
#include "game/missions/ItemType.h"

#include <span>
#include <string>
#include <vector>

// A pedestrian on a looping path with a navigation agent. It has no frame update of its own: its
// distance activator ticks it through UpdateC while it is switched on.
class PeopleAI : public Pedestrian {
public:
    enum class StateAI { Forw = 0, Back = 1, Stay = 2, Push = 3 };

    bool on = true;
    engine::Ref<engine::Transform> path;
    std::vector<engine::Vec3> points;
    std::string soundOnHit;
    std::string soundOnHit2;
    float regenerationTime = 240;
    int indexStart = 0;
    int health = 3;
    StateAI stateAI = StateAI::Forw;
    bool isKik = false;
    ItemType manItemType = ItemType::Man;
    engine::Ref<engine::NavMeshAgent> agent;

    void UpdateC();
    void Push(int pushPower);
    void RegenerateChar();

    void Start() override;
    void OnEnable() override;

private:
    friend struct PeopleAIFields;
    // Scene data may write the state by name ("Forw"...) as well as by number.
    friend std::span<const char* const> EnumNames(StateAI);

    int indexEnd = 0;
    engine::Ref<engine::Transform> myTransform;
    engine::Vec3 myPosition{0, 0, 0};
    engine::Vec3 vTarget{0, 0, 0};
    int timeDelayRandom = 0;
    int timerDelayStay = 0;
    bool startTickDelay = false;
    int timerPush = 0;
    bool push = false;

    // Not scene data: whether Start has read the path (no tick runs before it), and the kicks that
    // left the pedestrian alive and are still to be counted as Mankik by the next fleeing tick.
    bool started_ = false;
    int pendingKicks_ = 0;

    void Tick();
    void RandomState();
    void DelayStay();

    bool HasPoint(int index) const { return index >= 0 && index < int(points.size()); }
    // Sends the agent to point `indexStart` (when there is such a point).
    void HeadForStartPoint();
};
