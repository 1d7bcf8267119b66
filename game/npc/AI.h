#pragma once

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

#include <array>
#include <vector>

class Train;

// A walker of the pedestrian network without a navigation agent: turns towards its node, walks
// along its own facing, picks a random next node there and stands five seconds at action nodes.
// It never sets off over the rails while a train is coming; bound for its exit node it waits for
// any train near.
class AI : public engine::Behaviour {
public:
    static constexpr float kStartRadius = 5;
    static constexpr float kActionSeconds = 5;
    static constexpr int kPickTries = 10;

    float speed = 0.04f;
    float damping = 6;
    engine::Ref<engine::GameObject> curNode;
    bool doesActions = false;
    bool dontBackTrack = false;
    bool doesAnimations = true;
    engine::Ref<engine::GameObject> exitObj;
    float distMoveToS = 9;
    std::array<float, 4> randDistNode{0.2f, 0.4f, 0.6f, 0.8f};

    void Activate();
    void DeActivate();
    engine::GameObject* FindNewNode();
    engine::GameObject* FindStartNode();

    float ArrivalDistance() const { return randomDistCur; }

    void Start() override;
    void FixedUpdate() override;

private:
    friend struct AIFields;
    std::vector<engine::Ref<engine::GameObject>> possibleNodes;
    engine::Ref<engine::GameObject> tempNode;
    engine::Ref<engine::GameObject> preNode;
    engine::Ref<engine::GameObject> newNode;
    engine::Ref<engine::Animator> animator;
    engine::Vec3 tempPos{0, 0, 0};
    engine::Ref<engine::Transform> myTr;
    float randomDistCur = 0.2f;
    bool lost_ = false;  // no node near its start: it stands
    bool noNextReported_ = false;
    std::vector<engine::Ref<Train>> trains_;
    bool setOff_ = false;  // on its way to curNode
    bool waited_ = false;  // stood at the kerb for a train

    void StartC();
    engine::Routine DoAction();
    void PickArrivalDistance();
    // Whether a car of a train within distMoveToS is coming or passing on a track that the walk to
    // `to` crosses (on any track, with anyTrain): the walker waits at the kerb then.
    bool TrainComing(engine::Vec3 to, bool anyTrain) const;
};
