// Pedestrians in small level scenes: the sound player, a ground, a player object the test moves,
// the level controller with its mission tracker, and a driver that ticks the pedestrians every
// frame as the distance activators of the game do (they are not used here).
#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "game/level/MainConroller.h"
#include "game/missions/TaskController.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "tests/support/Registered.h"
#include "tests/support/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls UpdateC on each pedestrian whose `on` is set, every frame, whether its object is active
// or not (the light pedestrian's activator keeps ticking a fallen one that has gone).
class PedestrianDriver : public engine::Behaviour {
public:
    std::vector<engine::Ref<PeopleAI>> people;
    std::vector<engine::Ref<PeopleAISimple>> light;
    int ticks = 0;
    void Update() override;
};

namespace peds_test {

using testing_support::FieldNames;

inline constexpr double kDt = 0.02;

class PedestrianTest : public testing_support::RuntimeTest {
protected:
    void SetUp() override;
    // Loads a scene of this folder; false with the log in the failure message otherwise.
    void Load(const std::string& file);
    void Tick(int n = 1) { RunFrames(n, kDt); }

    TaskController* tasks() const;
    engine::Transform& player() const;
    PedestrianDriver* driver = nullptr;

    // Pending delayed calls of that name owned by the behaviour.
    static int Pending(const engine::Behaviour& b, const std::string& name);
    // One-shots of a clip asked of the recording device since the last clear, on a source of that
    // object name (any source when empty).
    static int OneShots(const std::string& clip, const std::string& source = "");
    // Seeds the engine generator so that its next integer draw in [0, 3) is r.
    static void SeedNextChoice(int r);
};

// Any registered field, private ones included, as the state dump writes it.
engine::Json FieldOf(const engine::Component& c, std::string_view name);
inline int IntOf(const engine::Component& c, std::string_view name) { return FieldOf(c, name).get<int>(); }
inline bool BoolOf(const engine::Component& c, std::string_view name) { return FieldOf(c, name).get<bool>(); }
engine::Vec3 VecOf(const engine::Component& c, std::string_view name);

}  // namespace peds_test
