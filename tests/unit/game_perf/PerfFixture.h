// Small towns made in code for the distance activators: a player's placement, pedestrians of both
// kinds under their activators, cars on a two-node car route under theirs, and helpers that read
// the characters' registered fields. Everything runs through the real frame loop.
#pragma once

#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/perf/CarOptimizer.h"
#include "game/perf/Optimiser.h"
#include "game/perf/OptimizerSimple.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/WaypointNew.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace perf_test {

constexpr double kDt = 0.02;

// A registered field of a component as the state dump writes it.
template <class T>
engine::Json FieldOf(const T* c, const std::string& name) {
    const engine::FieldInfo* f = c->type().FindField(name);
    EXPECT_NE(f, nullptr) << c->type().name << " has no field " << name;
    return f ? f->write(c) : engine::Json();
}

class PerfTest : public testing_support::RuntimeTest {
protected:
    int Frame() const { return engine::Time::frameCount(); }
    void Step(const std::function<void()>& before = {}) {
        if (before) before();
        engine::World::Frame(kDt);
    }
    void RunTo(int frame, const std::function<void()>& before = {}) {
        while (Frame() < frame) Step(before);
    }

    engine::Transform* MakePlayer(engine::Vec3 at, const std::string& name = "Player") {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->tag("Player");
        go->transform().position(at);
        return &go->transform();
    }

    // A walkable ground with its top at y = 0, and its navigation mesh.
    void MakeGround(float size) {
        engine::GameObject* ground = engine::GameObject::Create("Ground");
        ground->transform().position(engine::Vec3(0, -0.5f, 0));
        ground->AddComponent<engine::BoxCollider>()->size = engine::Vec3(size, 1, size);
        engine::NavMeshBuildSettings s;
        s.cellSize = 1;
        s.cellHeight = 0.2f;
        engine::NavMesh::settings(s);
        ASSERT_TRUE(engine::NavMesh::Build());
    }

    // An activator object with its player reference.
    template <class A>
    A* MakeActivator(const std::string& name, engine::Transform* player) {
        engine::GameObject* go = engine::GameObject::Create(name);
        A* a = go->AddComponent<A>();
        a->player = player;
        return a;
    }

    // A pedestrian with its navigation agent, tagged "Men", under `parent`. Without a path it
    // stands where it is put; its ticks show in `timeDelayRandom`.
    static PeopleAI* MakeWalker(engine::Component* parent, const std::string& name, engine::Vec3 at) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->tag("Men");
        go->transform().SetParent(&parent->transform());
        go->transform().position(at);
        go->AddComponent<engine::NavMeshAgent>();
        return go->AddComponent<PeopleAI>();
    }
    static int Ticks(const PeopleAI* ai) { return FieldOf(ai, "timeDelayRandom").get<int>(); }

    // A light pedestrian under `parent`; with `walkTo` it walks at 1 unit/s straight towards that
    // point (a path of one far point), without it it stands.
    static PeopleAISimple* MakeLight(engine::Component* parent, const std::string& name, engine::Vec3 at,
                                     const engine::Vec3* walkTo = nullptr) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->tag("Men");
        go->transform().SetParent(&parent->transform());
        go->transform().position(at);
        PeopleAISimple* p = go->AddComponent<PeopleAISimple>();
        if (walkTo) {
            engine::GameObject* path = engine::GameObject::Create(name + "Path");
            engine::GameObject* point = engine::GameObject::Create("P0");
            point->transform().SetParent(&path->transform());
            point->transform().position(*walkTo);
            p->path = &path->transform();
        }
        return p;
    }

    // The car route: two car nodes 40 units apart along x at `at`, linked both ways.
    engine::GameObject* MakeRoute(const std::string& name, engine::Vec3 at) {
        engine::GameObject* way = engine::GameObject::Create(name);
        way->transform().position(at);
        WaypointNew* nodes[2];
        for (int i = 0; i < 2; ++i) {
            engine::GameObject* n = engine::GameObject::Create(name + "N" + std::to_string(i));
            n->transform().SetParent(&way->transform());
            n->transform().position(at + engine::Vec3(40.0f * float(i), 0, 0));
            nodes[i] = n->AddComponent<WaypointNew>();
            nodes[i]->manual = true;
        }
        nodes[0]->possibleNodes = {&nodes[1]->gameObject()};
        nodes[1]->possibleNodes = {&nodes[0]->gameObject()};
        return way;
    }

    // A car under `parent` made the way a scene makes one: its fields are set before its creation
    // runs. It drives to the nearest node of `way` at `citySpeed`.
    static CarAI* MakeCar(engine::Component* parent, const std::string& name, engine::Vec3 at, engine::GameObject* way,
                          float citySpeed) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->SetActive(false);
        go->tag("Car");
        go->transform().SetParent(&parent->transform());
        go->transform().position(at);
        CarAI* car = go->AddComponent<CarAI>();
        car->Way = way;
        car->citySpeed = citySpeed;
        car->highWaySpeed = citySpeed * 2;
        go->SetActive(true);
        return car;
    }
};

}  // namespace perf_test
