// A small town for the aggressive men: a walkable ground, a loop of three pedestrian nodes, a
// player the test places, the level controller with its mission tracker, the named-sound player,
// the three shared figure-sound objects, a main camera and one man with his health bar
// (town.json beside this file). Everything runs through the real frame loop.
#pragma once

#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/nav/Nav.h"
#include "engine/render/Render.h"
#include "game/missions/TaskController.h"
#include "game/npc/HealthIndicator.h"
#include "game/npc/ManAI.h"
#include "game/player/Control.h"
#include "game/services/PlayerData.h"
#include "game/traffic/Waypoint.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace men_test {

inline const std::string kTown = std::string(BRUMBLET_TEST_FIXTURES) + "/../unit/game_men/town.json";
constexpr double kDt = 0.02;

class TownTest : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Load();
    }

    // A fresh town, for tables that need one per case.
    void Reload(uint64_t seed = 0) {
        engine::World::Reset();
        engine::Registry::ResetClassState();
        engine::Random::InitState(seed);
        log_.Clear();
        Load();
    }

    void Load() {
        engine::Audio::Init(engine::AudioBackend::Recording);
        ASSERT_TRUE(engine::World::LoadSceneNow(kTown)) << testing::PrintToString(log_.Texts());
        engine::GameObject* m = engine::World::Find("Man");
        man = m->GetComponent<ManAI>();
        agent = m->GetComponent<engine::NavMeshAgent>();
        anim = m->GetComponent<engine::Animator>();
        bar = engine::World::Find("Man/Bar")->GetComponent<HealthIndicator>();
        fill = engine::World::Find("Man/Bar/Fill")->GetComponent<engine::SpriteRenderer>();
        back = engine::World::Find("Man/Bar/Back")->GetComponent<engine::SpriteRenderer>();
        player = &engine::World::Find("Player")->transform();
        tasks = engine::World::Find("Level/Tasks")->GetComponent<TaskController>();
        manObject = m;
        // The brumblet's vitals, as the progress store and the player controller would set them.
        PlayerData::maxHealth = 100;
        Control::health = 100;
    }

    int Frame() const { return engine::Time::frameCount(); }
    engine::Vec3 ManAt() const { return manObject->transform().position(); }
    float ToPlayer() const { return engine::Vector3::Distance(ManAt(), player->position()); }

    // Runs one frame; `before` runs first (to move the player, say).
    void Step(const std::function<void()>& before = {}) {
        if (before) before();
        engine::World::Frame(kDt);
    }
    // Runs frames until the frame count reaches `frame`.
    void RunTo(int frame, const std::function<void()>& before = {}) {
        while (Frame() < frame) Step(before);
    }
    // Runs game time for `seconds` with a frame length of `dt`.
    void RunSeconds(double seconds, double dt = kDt) {
        const int n = int(std::lround(seconds / dt));
        for (int i = 0; i < n; ++i) engine::World::Frame(dt);
    }
    // Keeps the player at a fixed offset from the man.
    std::function<void()> Follow(engine::Vec3 offset) {
        return [this, offset] { player->position(ManAt() + offset); };
    }

    // Requests the recording device saw for a clip (and, if given, a source object).
    static std::vector<engine::AudioRequest> Played(const std::string& clip, const std::string& source = "") {
        std::vector<engine::AudioRequest> out;
        for (const auto& r : engine::Audio::Requests())
            if (r.clip == clip && (source.empty() || r.source == source)) out.push_back(r);
        return out;
    }

    ManAI* man = nullptr;
    engine::GameObject* manObject = nullptr;
    engine::NavMeshAgent* agent = nullptr;
    engine::Animator* anim = nullptr;
    HealthIndicator* bar = nullptr;
    engine::SpriteRenderer* fill = nullptr;
    engine::SpriteRenderer* back = nullptr;
    engine::Transform* player = nullptr;
    TaskController* tasks = nullptr;
};

// A pedestrian node made in code, tagged "Node", with its authored neighbours (no search).
inline Waypoint* MakeNode(const std::string& name, engine::Vec3 at, bool tagged = true) {
    engine::GameObject* go = engine::GameObject::Create(name);
    if (tagged) go->tag("Node");
    go->transform().position(at);
    Waypoint* w = go->AddComponent<Waypoint>();
    w->manual = true;
    return w;
}
inline void Link(Waypoint* from, std::vector<Waypoint*> to) {
    from->possibleNodes.clear();
    for (Waypoint* w : to) from->possibleNodes.emplace_back(w ? &w->gameObject() : nullptr);
}

}  // namespace men_test
