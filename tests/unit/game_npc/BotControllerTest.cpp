// The spawner in a small level: a ground, a player the test moves, a pool of pick-ups.
#include "engine/physics/Physics.h"
#include "game/npc/BotController.h"
#include "game/npc/IInterractible.h"
#include "game/services/MonoPull.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;

// A pick-up the test can kill.
class TestPickup : public Behaviour, public IInterractible {
public:
    GameObject* ReturnObject() override { return &gameObject(); }
    void Die() { OnDeath.Invoke(this); }
    int DeathListeners() const { return OnDeath.Count(); }
};
ENGINE_COMPONENT(TestPickup) {}

namespace {

const std::string kScene = std::string(BRUMBLET_TEST_FIXTURES) + "/npc/spawner.json";
constexpr double kDt = 0.02;
constexpr int kDefaultLayer = 1 << 0;
constexpr int kWaterLayer = 4;
constexpr int kCanopyLayer = 9;

class Spawner : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Load();
    }
    // A fresh level, for tables that need one per case.
    void Reload() {
        World::Reset();
        Registry::ResetClassState();
        Random::InitState(0);
        log_.Clear();
        Load();
    }
    void Load() {
        ASSERT_TRUE(World::LoadSceneNow(kScene)) << testing::PrintToString(log_.Texts());
        spawner = World::Find("Spawner")->GetComponent<BotController>();
        pool = World::Find("Pool")->GetComponent<MonoPull>();
        player = &World::Find("Player")->transform();
    }
    // What the level controller does when the level's objects are created.
    void StartLevel() {
        pool->Init();
        spawner->Init(player);
    }
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }

    std::vector<GameObject*> Out() const {
        std::vector<GameObject*> out;
        for (auto& n : spawner->objects_spawned) out.push_back(n->obj.get());
        return out;
    }
    bool IsOut(GameObject* o) const {
        auto out = Out();
        return std::find(out.begin(), out.end(), o) != out.end();
    }
    // Free in the pool: its node is not handed out.
    bool FreeInPool(GameObject* o) const {
        for (auto& [key, list] : pool->hash)
            for (auto& n : list)
                if (n.obj.get() == o) return !n.active;
        return false;
    }
    int ErrLines() const {
        return int(
            std::count_if(log_.lines().begin(), log_.lines().end(), [](const LogLine& l) { return l.text == "Err"; }));
    }
    static GameObject* Slab(const std::string& name, Vec3 center, Vec3 size, int layer) {
        GameObject* go = GameObject::Create(name);
        go->layer(layer);
        go->transform().position(center);
        go->AddComponent<BoxCollider>()->size = size;
        // Slabs on the default layer are walkable ground unless a test says otherwise.
        if (layer == 0) go->tag("Ground");
        return go;
    }
    static float Planar(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

    BotController* spawner = nullptr;
    MonoPull* pool = nullptr;
    Transform* player = nullptr;
};

TEST_F(Spawner, PlacesOneObjectEveryRespawnCdOfGameTimeUpToMaxObjects) {
    StartLevel();
    EXPECT_EQ(BotController::Instance.get(), spawner);
    struct Checkpoint {
        double at;
        size_t out;
    };
    // No pass at time 0; the first at 2 s, the fifth at 10 s, then no sixth while all stay near.
    const Checkpoint plan[] = {{1.9, 0}, {2.1, 1}, {9.9, 4}, {10.1, 5}, {30, 5}};
    double now = 0;
    for (const Checkpoint& c : plan) {
        RunSeconds(c.at - now);
        now = c.at;
        EXPECT_EQ(Out().size(), c.out) << "at " << c.at << " s";
    }
    for (GameObject* o : Out()) EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(ErrLines(), 0);
}

TEST_F(Spawner, PassesStandStillWhilePausedAndKeepTheirFirstInterval) {
    StartLevel();
    RunSeconds(2.1);
    ASSERT_EQ(Out().size(), 1u);
    Time::timeScale(0);
    RunFrames(1000, kDt);
    EXPECT_EQ(Out().size(), 1u);
    spawner->respawn_cd = 0.1f;  // read once, when the passes start
    Time::timeScale(1);
    RunSeconds(1.8);
    EXPECT_EQ(Out().size(), 1u);
    RunSeconds(0.2);
    EXPECT_EQ(Out().size(), 2u);
}

TEST_F(Spawner, PlacesInTheRingOnTheFirstDefaultLayerSurfaceBelow) {
    player->position(Vec3(40, 3, -25));
    // A canopy on a layer the mask leaves out is seen through; water east of the player, which
    // the mask does see, turns every spot there down.
    Slab("Canopy", Vec3(0, 10, 0), Vec3(1000, 1, 1000), kCanopyLayer);
    Slab("Pond", Vec3(290, 0.25f, 0), Vec3(500, 0.5f, 1000), kWaterLayer);
    spawner->respawn_cd = 0.5f;
    spawner->max_objects = 40;
    StartLevel();
    RunSeconds(20.1);
    ASSERT_EQ(Out().size(), 40u);
    for (GameObject* o : Out()) {
        Vec3 p = o->transform().position();
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{p.x, p.y, p.z}));
        EXPECT_NEAR(p.y, 0, 1e-4);
        EXPECT_LT(p.x, 40);
        EXPECT_GT(Planar(p, player->position()), 5);
        EXPECT_LE(Planar(p, player->position()), 20 + 1e-3);
    }
    EXPECT_EQ(ErrLines(), 0);
}

TEST_F(Spawner, PlacesNothingOnRoofs) {
    // Roofs stand on the default layer like the streets, but only ground is walked on: a house
    // roof over the west half of the ring, and a bare stone of no kind in the east.
    Slab("Roof", Vec3(-500, 6, 0), Vec3(1000, 1, 1000), 0)->tag("Untagged");
    Slab("Stone", Vec3(505, 0.5f, 0), Vec3(1000, 1, 1000), 0)->tag("Untagged");
    spawner->respawn_cd = 0.5f;
    spawner->max_objects = 20;
    StartLevel();
    RunSeconds(10.1);
    ASSERT_FALSE(Out().empty());
    for (GameObject* o : Out()) {
        Vec3 p = o->transform().position();
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{p.x, p.y, p.z}));
        EXPECT_NEAR(p.y, 0, 1e-4);
        EXPECT_GT(p.x, -0.001f);
        EXPECT_LT(p.x, 5.001f);
    }
}

struct GroundCase {
    const char* name;
    float min_spawn_radius, max_spawn_radius;
    float playerY;
    int mask;
    bool waterEverywhere;
    bool placed;
};

void PrintTo(const GroundCase& c, std::ostream* os) { *os << c.name; }

class OpenGround : public Spawner, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(OpenGround, EachPassWithoutASpotLogsErrOnceAndPlacesNothing) {
    const GroundCase& c = GetParam();
    spawner->min_spawn_radius = c.min_spawn_radius;
    spawner->max_spawn_radius = c.max_spawn_radius;
    spawner->layer_mask.value = c.mask;
    player->position(Vec3(0, c.playerY, 0));
    spawner->destroy_radius_sqr = 1e6f;  // keep what is placed, however high the player stands
    if (c.waterEverywhere) Slab("Lake", Vec3(0, 0.25f, 0), Vec3(1000, 0.5f, 1000), kWaterLayer);
    StartLevel();
    RunSeconds(6.1);  // three passes
    EXPECT_EQ(Out().size(), c.placed ? 3u : 0u);
    EXPECT_EQ(ErrLines(), c.placed ? 0 : 3);
    for (GameObject* o : Out()) EXPECT_NEAR(o->transform().position().y, 0, 1e-4);
}

const int kGroundAndWater = kDefaultLayer | (1 << kWaterLayer);
INSTANTIATE_TEST_SUITE_P(
    Spawner, OpenGround,
    ::testing::Values(GroundCase{"RingWithNoWidth", 20, 20, 0, kGroundAndWater, false, false},
                      GroundCase{"InnerRadiusBeyondOuter", 25, 20, 0, kGroundAndWater, false, false},
                      // The ray starts 200 above the player and reaches 500 down.
                      GroundCase{"GroundBeyondTheRay", 5, 20, 300.5f, kGroundAndWater, false, false},
                      GroundCase{"GroundJustWithinTheRay", 5, 20, 299.5f, kGroundAndWater, false, true},
                      GroundCase{"MaskWithoutTheDefaultLayer", 5, 20, 0, 1 << kWaterLayer, false, false},
                      GroundCase{"WaterCoversTheRing", 5, 20, 0, kGroundAndWater, true, false},
                      GroundCase{"WaterOutsideTheMask", 5, 20, 0, kDefaultLayer, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SampleBudget : public Spawner, public ::testing::WithParamInterface<int> {};

// Ground only under the n-th sample of the first search: found up to the 99th, never at the 100th.
TEST_P(SampleBudget, UsesAtMost99SamplesPerSearch) {
    const int n = GetParam();
    constexpr uint64_t kSeed = 77;
    Random::InitState(kSeed);
    std::vector<Vec2> samples;
    for (int i = 0; i < 100; ++i) samples.push_back(Random::insideUnitCircle() * 20.0f);
    Random::InitState(kSeed);

    World::Find("Ground")->SetActive(false);
    player->position(Vec3(7, 0, 3));
    const Vec2 s = samples[size_t(n - 1)];
    for (int i = 0; i < 100; ++i) {
        if (i == n - 1) continue;
        ASSERT_GT(glm::length(samples[size_t(i)] - s), 0.05f) << "pick another seed";
    }
    Slab("Patch", Vec3(7 + s.x, -0.5f, 3 + s.y), Vec3(0.02f, 1, 0.02f), 0);
    spawner->min_spawn_radius = 0;
    spawner->max_spawn_radius = 20;
    StartLevel();
    RunSeconds(2.1);  // one pass, one search

    if (n < 100) {
        ASSERT_EQ(Out().size(), 1u);
        Vec3 p = Out()[0]->transform().position();
        EXPECT_NEAR(p.x, 7 + s.x, 1e-3);
        EXPECT_NEAR(p.z, 3 + s.y, 1e-3);
        EXPECT_NEAR(p.y, 0, 1e-4);
        EXPECT_EQ(ErrLines(), 0);
    } else {
        EXPECT_TRUE(Out().empty());
        EXPECT_EQ(ErrLines(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Spawner, SampleBudget, ::testing::Values(1, 99, 100),
                         [](const auto& info) { return "GroundUnderSample" + std::to_string(info.param); });

TEST_F(Spawner, TakesBackWhatIsFartherThanTheDestroyDistanceHeightIncluded) {
    player->position(Vec3(3, 1, -2));
    spawner->destroy_radius_sqr = 100;  // 10 units
    spawner->min_spawn_radius = 2;
    spawner->max_spawn_radius = 8;
    spawner->max_objects = 4;
    StartLevel();
    RunSeconds(8.1);
    std::vector<GameObject*> out = Out();
    ASSERT_EQ(out.size(), 4u);
    spawner->max_objects = 0;  // the next pass only takes back

    struct Case {
        const char* name;
        Vec3 offset;
        bool kept;
    };
    // In list order: the two in the middle are neighbours and both go in the same pass.
    const Case cases[] = {
        {"straight below at the limit", Vec3(0, -10, 0), true},
        {"straight below beyond it", Vec3(0, -10.5f, 0), false},
        {"level beyond it", Vec3(10.5f, 0, 0), false},
        {"exactly at the limit", Vec3(6, 0, 8), true},
    };
    for (size_t i = 0; i < 4; ++i) out[i]->transform().position(player->position() + cases[i].offset);
    RunSeconds(2);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(IsOut(out[i]), cases[i].kept);
        EXPECT_EQ(out[i]->activeSelf(), cases[i].kept);
        EXPECT_EQ(FreeInPool(out[i]), !cases[i].kept);
    }
}

TEST_F(Spawner, UsedPickUpsCountUntilTakenBackAndMaxObjectsIsReadEveryPass) {
    spawner->max_objects = 2;
    StartLevel();
    RunSeconds(4.1);
    std::vector<GameObject*> first = Out();
    ASSERT_EQ(first.size(), 2u);
    first[0]->SetActive(false);  // picked up: it vanishes but is still out
    RunSeconds(4);
    EXPECT_EQ(Out(), first);

    // Left behind: both go back, then one new object per pass around the new spot.
    player->position(Vec3(200, 0, 0));
    RunSeconds(2);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_LE(Planar(Out()[0]->transform().position(), player->position()), 20 + 1e-3);
    spawner->max_objects = 1;
    RunSeconds(4);
    EXPECT_EQ(Out().size(), 1u);
}

TEST_F(Spawner, InitOnceSpawnEveryTimeAndEatenAfterDeath) {
    spawner->keys = {"Coin"};
    spawner->max_objects = 1;
    StartLevel();
    std::vector<std::string> inits, spawns, eaten;
    spawner->OnInit.Subscribe([&](IInterractible* i) { inits.push_back(i->ReturnObject()->name()); });
    spawner->OnSpawn.Subscribe([&](IInterractible* i) { spawns.push_back(i->ReturnObject()->name()); });
    spawner->OnEated.Subscribe([&](IInterractible* i) {
        GameObject* o = i->ReturnObject();
        // Raised once the object is back: inactive, free in the pool, no longer out.
        EXPECT_FALSE(o->activeSelf());
        EXPECT_TRUE(FreeInPool(o));
        EXPECT_FALSE(IsOut(o));
        eaten.push_back(o->name());
    });

    RunSeconds(2.1);
    GameObject* coin = World::Find("Pool/Coin/Coin 1");
    ASSERT_NE(coin, nullptr);
    auto* pickup = coin->GetComponent<TestPickup>();
    EXPECT_THAT(inits, ElementsAre("Coin 1"));
    EXPECT_THAT(spawns, ElementsAre("Coin 1"));

    // Left behind, then handed out again: the same copy is the first free one.
    player->position(Vec3(300, 0, 0));
    RunSeconds(2);
    EXPECT_THAT(spawns, ElementsAre("Coin 1", "Coin 1"));
    EXPECT_THAT(inits, ElementsAre("Coin 1"));
    EXPECT_EQ(pickup->DeathListeners(), 1);
    EXPECT_TRUE(spawner->all_inited_npc.front()->inited);
    EXPECT_EQ(spawner->all_inited_npc.size(), 1u);

    pickup->Die();
    EXPECT_THAT(eaten, ElementsAre("Coin 1"));
    pickup->Die();  // already back in the pool
    EXPECT_THAT(eaten, ElementsAre("Coin 1"));

    RunSeconds(2);
    EXPECT_THAT(spawns, ElementsAre("Coin 1", "Coin 1", "Coin 1"));
    EXPECT_THAT(inits, ElementsAre("Coin 1"));
    EXPECT_EQ(pickup->DeathListeners(), 1);
}

TEST_F(Spawner, ADestroyedObjectIsForgottenAloneAndTheOthersStayManaged) {
    spawner->max_objects = 3;
    StartLevel();
    RunSeconds(6.1);
    std::vector<GameObject*> out = Out();
    ASSERT_EQ(out.size(), 3u);
    World::Destroy(out[1]);
    RunSeconds(2);
    EXPECT_EQ(log_.Count("was destroyed"), 1);
    ASSERT_EQ(Out().size(), 3u);  // the two left, and a new one
    EXPECT_EQ(Out()[0], out[0]);
    EXPECT_EQ(Out()[1], out[2]);

    spawner->max_objects = 0;
    player->position(Vec3(300, 0, 0));
    RunSeconds(2);
    EXPECT_TRUE(FreeInPool(out[0]));
    EXPECT_TRUE(FreeInPool(out[2]));
    EXPECT_FALSE(out[0]->activeSelf());
    EXPECT_EQ(log_.Count("was destroyed"), 1);
}

TEST_F(Spawner, InitAgainStartsOverAndADestroyedSpawnerHearsNoDeaths) {
    spawner->keys = {"Coin"};
    spawner->max_objects = 1;
    StartLevel();
    RunSeconds(2.1);
    GameObject* coin = World::Find("Pool/Coin/Coin 1");
    ASSERT_TRUE(IsOut(coin));

    spawner->Init(player);  // what is out goes back; one routine, one death handler
    EXPECT_TRUE(FreeInPool(coin));
    EXPECT_EQ(coin->GetComponent<TestPickup>()->DeathListeners(), 0);
    spawner->max_objects = 3;
    RunSeconds(2.1);
    EXPECT_EQ(Out().size(), 1u);
    EXPECT_EQ(coin->GetComponent<TestPickup>()->DeathListeners(), 1);

    World::Destroy(&spawner->gameObject());
    RunFrames(1, kDt);
    EXPECT_FALSE(BotController::Instance);
    EXPECT_EQ(coin->GetComponent<TestPickup>()->DeathListeners(), 0);
    coin->GetComponent<TestPickup>()->Die();  // nobody to hear it, and nothing to crash
}

TEST_F(Spawner, BadSetupsAreReportedOnceAndPlaceNothing) {
    struct Case {
        const char* name;
        void (*arrange)(BotController&, MonoPull&);
        const char* line;
    };
    const Case cases[] = {
        {"no keys", [](BotController& s, MonoPull&) { s.keys.clear(); }, "no keys are set"},
        {"a kind without IInterractible",
         [](BotController& s, MonoPull& p) {
             GameObject* group = World::CreateObject("Rock", &p.transform());
             World::CreateObject("Rock template", &group->transform())->SetActive(false);
             s.keys = {"Rock"};
         },
         "has no IInterractible"},
        {"no pool", [](BotController&, MonoPull& p) { World::Destroy(&p.gameObject()); }, "no pool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        c.arrange(*spawner, *pool);
        RunFrames(1, kDt);  // destroys take effect
        if (MonoPull* p = World::FindObjectOfType<MonoPull>()) p->Init();
        spawner->Init(player);
        RunSeconds(6.1);
        EXPECT_TRUE(Out().empty());
        EXPECT_EQ(log_.Count(c.line), 1);
        EXPECT_EQ(ErrLines(), 0);
    }
}

TEST_F(Spawner, WaitsForAPlayerAndCarriesOnWhenOneIsGiven) {
    pool->Init();
    spawner->Init();
    EXPECT_EQ(log_.Count("no player"), 1);
    RunSeconds(6.1);
    EXPECT_TRUE(Out().empty());
    spawner->player = player;
    RunSeconds(2);
    EXPECT_EQ(Out().size(), 1u);

    World::Destroy(&player->gameObject());
    RunSeconds(6);
    EXPECT_EQ(log_.Count("the player is gone"), 1);
    EXPECT_EQ(Out().size(), 1u);
}

}  // namespace
