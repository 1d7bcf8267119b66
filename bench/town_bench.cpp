// The distance activators on a generated test town: headless frames (the frame loop with the null
// render backend, as the headless runner does) of a 600 by 600 town holding 1,000 pedestrians
// (navigation agents), 300 light pedestrians and 60 cars on a grid car network, with a ground and
// its navigation mesh, the player in one corner, under an Optimiser, an OptimizerSimple and a
// CarOptimizer; against the same town holding only the characters within the activators' ranges
// of the player. Every pedestrian is a drawn, rigged figure of five parts on a kinematic body,
// walking a loop of its own; every car a drawn kinematic box.
//
//   taskset -c 7 build-rel/town_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/perf/CarOptimizer.h"
#include "game/perf/Optimiser.h"
#include "game/perf/OptimizerSimple.h"
#include "game/perf/Vector2Opti.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/WaypointNew.h"

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kHalf = 300;  // the town spans -300 to 300 on x and z
constexpr int kPedestrians = 1000;
constexpr int kLights = 300;
constexpr int kCars = 60;
constexpr int kGrid = 7;  // car nodes per side, 100 units apart
constexpr float kSpacing = 2 * kHalf / float(kGrid - 1);
const Vec3 kPlayer{-290, 0, -290};
constexpr double kDt = 1.0 / 60;

struct Counts {
    int pedestrians = 0, lights = 0, cars = 0;
};

GameObject* Child(const std::string& name, Transform* parent, Vec3 at) {
    GameObject* go = World::CreateObject(name, parent);
    go->transform().position(at);
    return go;
}

void Look(GameObject* go, const char* mesh, Color color) {
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->material.color = color;
}

// A car's body: one box, a kinematic rigid body and its collider.
void CarBody(GameObject* go) {
    Look(go, "box", Color{0.9f, 0.1f, 0.1f, 1});
    go->AddComponent<Rigidbody>()->isKinematic = true;
    go->AddComponent<BoxCollider>()->size = Vec3(2, 1.5f, 4);
}

// A townsperson's figure: a kinematic body with its capsule, and the five parts the pedestrian
// rig moves, each drawn, under an animation controller.
void Figure(GameObject* go, Color color) {
    go->AddComponent<Rigidbody>()->isKinematic = true;
    go->AddComponent<CapsuleCollider>();
    const struct {
        const char* name;
        const char* mesh;
        Vec3 at, scale;
    } parts[] = {{"Body", "capsule", {0, 1.1f, 0}, {0.5f, 0.45f, 0.35f}},
                 {"LegL", "box", {-0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}},
                 {"LegR", "box", {0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}},
                 {"ArmL", "box", {-0.32f, 1.2f, 0}, {0.12f, 0.6f, 0.12f}},
                 {"ArmR", "box", {0.32f, 1.2f, 0}, {0.12f, 0.6f, 0.12f}}};
    for (const auto& p : parts) {
        GameObject* part = World::CreateObject(p.name, &go->transform());
        part->transform().localPosition(p.at);
        part->transform().localScale(p.scale);
        Look(part, p.mesh, color);
    }
    go->AddComponent<Animator>()->rig("pedestrian");
}

// A path object with its points below it.
Transform* Path(const std::string& name, const std::vector<Vec3>& points) {
    GameObject* path = World::CreateObject(name);
    for (size_t i = 0; i < points.size(); ++i) Child(fmt::format("P{}", i), &path->transform(), points[i]);
    return &path->transform();
}

// Builds the town from one seed; with `inRangeOnly` the characters beyond their activator's
// range of the player are left out. The parts draw from the one generator in a fixed order.
struct TownBuilder {
    bool inRangeOnly;
    std::mt19937 gen{12345};
    std::uniform_real_distribution<float> across{-kHalf + 5, kHalf - 5};
    std::uniform_real_distribution<float> unit{0, 1};
    Counts n;

    bool keep(Vec3 at, float range) const { return !inRangeOnly || Vector2Opti::Distance(kPlayer, at) <= range; }

    // The ground, its look and the navigation mesh on it.
    void Ground() {
        GameObject* ground = Child("Ground", nullptr, {0, -0.5f, 0});
        ground->tag("Ground");
        ground->AddComponent<BoxCollider>()->size = Vec3(2 * kHalf + 20, 1, 2 * kHalf + 20);
        auto* groundLook = Child("GroundLook", nullptr, {0, 0, 0})->AddComponent<MeshRenderer>();
        groundLook->mesh = "plane";
        groundLook->gameObject().transform().localScale(Vec3(2 * kHalf / 10, 1, 2 * kHalf / 10));
        NavMeshBuildSettings nav;
        nav.cellSize = 0.5f;
        NavMesh::settings(nav);
        NavMesh::Build();
    }

    // The player and the camera looking over the town.
    GameObject* Player() {
        GameObject* player = Child("Player", nullptr, kPlayer);
        player->tag("Player");
        Child("PLAYER", &player->transform(), kPlayer);
        GameObject* cam = Child("Camera", nullptr, kPlayer + Vec3(0, 12, -14));
        cam->tag("MainCamera");
        cam->transform().LookAt(kPlayer + Vec3(40, 0, 40));
        cam->AddComponent<Camera>()->farClipPlane = 400;
        return player;
    }

    // Pedestrians: each walks a square of 8 by 8 from where it stands.
    void Pedestrians(GameObject* player) {
        GameObject* walkers = Child("Walkers", nullptr, {0, 0, 0});
        walkers->AddComponent<Optimiser>()->player = &player->transform();
        for (int i = 0; i < kPedestrians; ++i) {
            const Vec3 at{across(gen), 0, across(gen)};
            if (!keep(at, Optimiser::kRange)) continue;
            GameObject* go = Child("Man" + std::to_string(i), &walkers->transform(), at);
            go->tag("Men");
            Figure(go, Color{0.8f, 0.5f, 0.3f, 1});
            go->AddComponent<NavMeshAgent>()->speed = 1.5f;
            auto* ai = go->AddComponent<PeopleAI>();
            ai->path =
                Path("ManPath" + std::to_string(i), {at + Vec3(8, 0, 0), at + Vec3(8, 0, 8), at + Vec3(0, 0, 8), at});
            ++n.pedestrians;
        }
    }

    // Light pedestrians: each walks 20 units and back along a street.
    void LightPedestrians(GameObject* player) {
        GameObject* lights = Child("Lights", nullptr, {0, 0, 0});
        lights->AddComponent<OptimizerSimple>()->player = &player->transform();
        for (int i = 0; i < kLights; ++i) {
            const Vec3 at{across(gen), 0, across(gen)};
            const bool alongX = unit(gen) < 0.5f;
            if (!keep(at, OptimizerSimple::kRange)) continue;
            GameObject* go = Child("Light" + std::to_string(i), &lights->transform(), at);
            go->tag("Men");
            Figure(go, Color{0.3f, 0.5f, 0.8f, 1});
            auto* ai = go->AddComponent<PeopleAISimple>();
            const Vec3 step = alongX ? Vec3(10, 0, 0) : Vec3(0, 0, 10);
            ai->path = Path("LightPath" + std::to_string(i), {at, at + step, at + 2.0f * step});
            ++n.lights;
        }
    }

    // The car network: a grid of nodes, each linked to its neighbours along the streets.
    std::vector<GameObject*> CarNetwork(GameObject*& way) {
        way = Child("Way", nullptr, {0, 0, 0});
        std::vector<GameObject*> nodes;
        for (int r = 0; r < kGrid; ++r)
            for (int c = 0; c < kGrid; ++c) {
                GameObject* node = Child("Node" + std::to_string(r * kGrid + c), &way->transform(),
                                         {-kHalf + float(c) * kSpacing, 0, -kHalf + float(r) * kSpacing});
                node->tag("Node");
                node->AddComponent<WaypointNew>()->manual = true;
                nodes.push_back(node);
            }
        for (int r = 0; r < kGrid; ++r)
            for (int c = 0; c < kGrid; ++c) {
                auto* w = nodes[size_t(r * kGrid + c)]->GetComponent<WaypointNew>();
                const int dr[4] = {1, -1, 0, 0}, dc[4] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    const int rr = r + dr[k], cc = c + dc[k];
                    if (rr >= 0 && rr < kGrid && cc >= 0 && cc < kGrid)
                        w->possibleNodes.emplace_back(nodes[size_t(rr * kGrid + cc)]);
                }
            }
        return nodes;
    }

    // Cars: somewhere along a street, driving to its far node.
    void Cars(GameObject* player, GameObject* way, const std::vector<GameObject*>& nodes) {
        GameObject* traffic = Child("Traffic", nullptr, {0, 0, 0});
        traffic->AddComponent<CarOptimizer>()->player = &player->transform();
        std::uniform_int_distribution<int> anyNode(0, kGrid * kGrid - 1);
        for (int i = 0; i < kCars; ++i) {
            GameObject* from = nodes[size_t(anyNode(gen))];
            auto& next = from->GetComponent<WaypointNew>()->possibleNodes;
            GameObject* to = next[size_t(std::uniform_int_distribution<int>(0, int(next.size()) - 1)(gen))];
            const float t = unit(gen);
            const Vec3 at =
                from->transform().position() + t * (to->transform().position() - from->transform().position());
            if (!keep(at, CarOptimizer::kRange)) continue;
            GameObject* go = World::CreateObject("Car" + std::to_string(i), &traffic->transform());
            go->SetActive(false);
            go->tag("Car");
            go->transform().position(at);
            go->transform().LookAt(to->transform().position());
            CarBody(go);
            auto* car = go->AddComponent<CarAI>();
            car->Way = way;
            car->curNode = to;
            car->citySpeed = 8;
            car->highWaySpeed = 14;
            go->SetActive(true);
            ++n.cars;
        }
    }
};

Counts BuildTown(bool inRangeOnly) {
    World::Reset();
    Log::SetQuiet(true);
    World::AddModule(&render::Module());
    TownBuilder town{inRangeOnly};
    town.Ground();
    GameObject* player = town.Player();
    town.Pedestrians(player);
    town.LightPedestrians(player);
    GameObject* way = nullptr;
    const std::vector<GameObject*> nodes = town.CarNetwork(way);
    town.Cars(player, way, nodes);
    // Past the first checks of all three activators, to the steady state.
    for (int i = 0; i < 240; ++i) World::Frame(kDt);
    return town.n;
}

int Active(const char* parent) {
    int n = 0;
    for (Transform* c : World::Find(parent)->transform().children()) n += c->gameObject().activeSelf();
    return n;
}

void RunTown(benchmark::State& state, bool inRangeOnly) {
    const Counts n = BuildTown(inRangeOnly);
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(kDt);
    clock.Check(state, kDt);
    state.counters["pedestrians"] = n.pedestrians;
    state.counters["lights"] = n.lights;
    state.counters["cars"] = n.cars;
    // Switched on at the end: what the frames were spent on.
    state.counters["onPedestrians"] = Active("Walkers");
    state.counters["onLights"] = Active("Lights");
    state.counters["onCars"] = Active("Traffic");
    World::Reset();
    World::RemoveModule(&render::Module());
}

void BM_TownUnderActivators(benchmark::State& state) { RunTown(state, false); }
BENCHMARK(BM_TownUnderActivators)->Unit(benchmark::kMicrosecond);

void BM_TownInRangeOnly(benchmark::State& state) { RunTown(state, true); }
BENCHMARK(BM_TownInRangeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"town_frame", {"BM_TownUnderActivators", "BM_TownInRangeOnly"}}});
}
