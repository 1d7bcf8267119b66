#pragma once

#include "engine/core/Engine.h"

#include <vector>

// A saved placement: position, then rotation as Euler angles in degrees.
struct TempTransform {
    engine::Vec3 pos{0, 0, 0};
    engine::Vec3 rot{0, 0, 0};
    static void Fields(engine::StructBuilder<TempTransform>& b);
};

// A train: the locomotive runs its path of markers, each wagon trails the car in front, and after
// the last point the whole train jumps back to where it stood at the start. Sounds its horn near
// the player at most every 15 s.
class Train : public engine::Behaviour {
public:
    static constexpr float kHornRange = 45;
    static constexpr float kHornEvery = 15;
    static constexpr float kArrived = 0.00001f;

    engine::Ref<engine::GameObject> path;
    std::vector<engine::Ref<engine::GameObject>> childs;
    int indexStart = 0;
    float speed = 1;
    float smoothRot = 1;
    float speedVagon = 1;
    float childRotSmoth = 1;
    int indexEnd = 0;
    std::vector<TempTransform> tempTrs;

    void TrainSound();

    // The path points in travel order, as built at the set-up.
    const std::vector<engine::Vec3>& Points() const { return points; }
    // False when the path gives the locomotive nothing to head for; it stands then.
    bool Running() const { return !standing_; }

    void Start() override;
    void Update() override;

private:
    friend struct TrainFields;
    std::vector<engine::Vec3> points;
    engine::Ref<engine::Transform> myTr;
    float soundTime = kHornEvery;
    bool closeToPlayer = false;
    engine::Vec3 vPosCur{0, 0, 0};
    engine::Vec3 relativePos{0, 0, 0};
    engine::Quat rotation{1, 0, 0, 0};
    bool standing_ = false;

    void BackToStart();
};

// Runs one train slower on one mission (levelNumber 0: the free regime).
class SlowDownTrain : public engine::Behaviour {
public:
    static constexpr float kSlowSpeed = 6;
    static constexpr float kSlowWagonRate = 0.5f;

    int levelNumber = 0;
    engine::Ref<Train> train;

    void Start() override;
};
