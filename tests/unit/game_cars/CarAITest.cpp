// Cars on the car network through the real frame loop: steering and reaching nodes, the random
// pick of the next node, pauses at action and red nodes, stops by other parts, freezing, parking
// and leaving the road.
#include "engine/physics/Physics.h"
#include "game/traffic/CarAI.h"
#include "game/traffic/WaypointNew.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

constexpr double kDt = 0.02;
constexpr float kCity = 5, kHighway = 12;

// A node of a fixture network; slot names are siblings in the same network, "" for an empty slot.
struct Node {
    std::string name;
    Vec3 at;
    std::vector<std::string> slots;
    bool action = false, traffic = false, red = false;
};

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// A network object whose children are manual nodes (their arrays exactly as listed).
Json Network(const std::string& name, const std::vector<Node>& nodes) {
    Json children = Json::array();
    for (const Node& n : nodes) {
        Json slots = Json::array();
        for (const std::string& s : n.slots) slots.push_back(s.empty() ? Json(nullptr) : Json{{"ref", name + "/" + s}});
        children.push_back({{"name", n.name},
                            {"tag", "Node"},
                            {"position", Vec(n.at)},
                            {"components", Json::array({{{"type", "WaypointNew"},
                                                         {"manual", true},
                                                         {"possibleNodes", slots},
                                                         {"actionNode", n.action},
                                                         {"trafficNode", n.traffic},
                                                         {"redLight", n.red}}})}});
    }
    return {{"name", name}, {"children", children}};
}

// A car driving `way` (none when empty), with extra CarAI fields.
Json CarJson(const std::string& name, Vec3 at, const std::string& way, Json fields = Json::object(), float yaw = 0) {
    Json car = {{"type", "CarAI"}, {"citySpeed", kCity}, {"highWaySpeed", kHighway}};
    if (!way.empty()) car["Way"] = {{"ref", way}};
    for (auto it = fields.begin(); it != fields.end(); ++it) car[it.key()] = it.value();
    return {{"name", name},
            {"position", Vec(at)},
            {"rotation", Json::array({0, yaw, 0})},
            {"components", Json::array({car})}};
}

std::string NameOf(const Ref<GameObject>& r) { return r ? r->name() : "-"; }

class Cars : public RuntimeTest {
protected:
    void Load(const Json& objects) {
        auto path = WriteFile("cars.json", Json{{"objects", objects}}.dump());
        ASSERT_TRUE(World::LoadSceneNow(path.string())) << testing::PrintToString(log_.Texts());
    }
    // Found while the car is still active; the pointer stays good after the car switches itself off.
    static CarAI* CarOf(const std::string& name) {
        GameObject* go = World::Find(name);
        return go ? go->GetComponent<CarAI>() : nullptr;
    }
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }
    static Vec3 Pos(const CarAI* c) { return c->transform().position(); }
};

// --- driving ------------------------------------------------------------------------------------

TEST_F(Cars, DriveRoundTheNetworkWhicheverComesFirstInTheScene) {
    // A square of one-way corners, 20 apart; the car starts nearest to A.
    const std::vector<Node> square = {
        {"A", {0, 0, 0}, {"B"}}, {"B", {0, 0, 20}, {"C"}}, {"C", {20, 0, 20}, {"D"}}, {"D", {20, 0, 0}, {"A"}}};
    std::vector<std::string> firstRun;
    Vec3 firstEnd{};
    for (bool carFirst : {true, false}) {
        SCOPED_TRACE(carFirst ? "car first" : "network first");
        World::Reset();
        Random::InitState(7);
        Json car = CarJson("Car", {-1, 0, -6}, "Net");
        Json net = Network("Net", square);
        Load(carFirst ? Json::array({car, net}) : Json::array({net, car}));
        CarAI* c = CarOf("Car");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(NameOf(c->curNode), "A") << "set up from the network's children";
        EXPECT_EQ(c->speed, kCity);
        EXPECT_EQ(c->DefSpeed(), kCity);

        std::vector<std::string> reached;
        for (int f = 0; f < 50 * 21; ++f) {  // 21 s: a corner about every 3.5 s
            std::string before = NameOf(c->preNode);
            Vec3 p = Pos(c);
            RunFrames(1, kDt);
            if (NameOf(c->preNode) != before) reached.push_back(NameOf(c->preNode));
            // It moves along its nose, never faster than its speed, and stays on the flat road.
            EXPECT_LE(glm::length(Pos(c) - p), kCity * kDt + 1e-4f);
            EXPECT_NEAR(Pos(c).y, 0, 1e-4f);
        }
        ASSERT_TRUE(c->gameObject().activeSelf());
        EXPECT_EQ(reached, (std::vector<std::string>{"A", "B", "C", "D", "A", "B"}));
        EXPECT_EQ(c->possibleNodes.size(), 1u);
        if (carFirst) {
            firstRun = reached;
            firstEnd = Pos(c);
        } else {
            EXPECT_EQ(reached, firstRun);
            EXPECT_EQ(Pos(c), firstEnd) << "the same drive either way";
        }
    }
}

TEST_F(Cars, ANodeExactlyThreeAwayIsReached) {
    struct Case {
        float gap;
        bool reached;
    };
    const Case cases[] = {{3.0f, true}, {2.0f, true}, {3.01f, false}};
    Json objects = Json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string net = "Net" + std::to_string(i);
        float x = 50.0f * float(i);
        objects.push_back(Network(net, {{"Here", {x, 0, 0}, {"Next"}}, {"Next", {x, 0, 100}, {"Here"}}}));
        objects.push_back(CarJson("Car" + std::to_string(i), {x, 0, -cases[i].gap}, net));
    }
    Load(objects);
    std::vector<CarAI*> cars;
    for (size_t i = 0; i < std::size(cases); ++i) cars.push_back(CarOf("Car" + std::to_string(i)));
    RunFrames(1, kDt);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].gap);
        CarAI* c = cars[i];
        if (cases[i].reached) {
            EXPECT_EQ(NameOf(c->curNode), "Next");
            EXPECT_EQ(NameOf(c->preNode), "Here");
            EXPECT_EQ(Pos(c).z, -cases[i].gap) << "it does not move in the frame it arrives";
        } else {
            EXPECT_EQ(NameOf(c->curNode), "Here");
            EXPECT_NEAR(Pos(c).z, -cases[i].gap + kCity * kDt, 1e-5f);
        }
    }
}

TEST_F(Cars, TheFirstTargetIsTheAuthoredNodeOrTheFirstOfTheNearest) {
    // Near is 4 away in front and behind; Far 10 away. Child order decides a tie.
    Json objects = Json::array({
        Network("NetAB", {{"Far", {10, 0, 0}, {""}}, {"Front", {0, 0, 4}, {""}}, {"Back", {0, 0, -4}, {""}}}),
        Network("NetBA", {{"Back", {0, 0, -4}, {""}}, {"Front", {0, 0, 4}, {""}}, {"Far", {10, 0, 0}, {""}}}),
        CarJson("Tie1", {0, 0, 0}, "NetAB"),
        CarJson("Tie2", {0, 0, 0}, "NetBA"),
        CarJson("Authored", {0, 0, 0}, "NetAB", {{"curNode", {{"ref", "NetBA/Far"}}}}),
    });
    Load(objects);
    EXPECT_EQ(World::PathOf(*CarOf("Tie1")->curNode), "NetAB/Front");
    EXPECT_EQ(World::PathOf(*CarOf("Tie2")->curNode), "NetBA/Back");
    EXPECT_EQ(World::PathOf(*CarOf("Authored")->curNode), "NetBA/Far") << "Way plays no part";
    // The search itself still answers from Way.
    EXPECT_EQ(World::PathOf(*CarOf("Authored")->FindStartNode()), "NetAB/Front");
}

TEST_F(Cars, TheNoseTurnsTowardANodeAboveOrBelow) {
    for (float height : {10.0f, -10.0f}) {
        SCOPED_TRACE(height);
        World::Reset();
        Load(Json::array({Network("Net", {{"Ramp", {0, height, 30}, {"Ramp"}}}), CarJson("Car", {0, 0, 0}, "Net")}));
        CarAI* c = CarOf("Car");
        RunSeconds(1);
        Vec3 fwd = c->transform().forward();
        Vec3 want = glm::normalize(Vec3(0, height, 30) - Pos(c));
        EXPECT_GT(glm::dot(fwd, want), 0.999f) << "full 3D direction";
        EXPECT_GT(fwd.y * height, 0);
        EXPECT_GT(Pos(c).y * height, 0) << "and it drives up or down along its nose";
    }
}

// --- pauses -------------------------------------------------------------------------------------

// When a car's speed fell to 0, came back to the cruise, dropped to the crawl and came back again.
struct Stops {
    double arrive = -1, resume = -1, crawl = -1, back = -1;
    void See(double t, float v, float cruise) {
        if (v == 0 && arrive < 0)
            arrive = t;
        else if (v == cruise && arrive >= 0 && resume < 0)
            resume = t;
        else if (v == 2 && crawl < 0)
            crawl = t;
        else if (v == cruise && crawl >= 0 && back < 0)
            back = t;
    }
};

TEST_F(Cars, ActionAndRedNodesStopTheCarTwoSecondsThenItCrawlsForTwo) {
    struct Case {
        const char* name;
        bool doesActions, action, traffic, red, stops;
    };
    const Case cases[] = {
        {"acting car at an action node", true, true, false, false, true},
        {"other car at an action node", false, true, false, false, false},
        {"red traffic node", false, false, true, true, true},
        {"green traffic node", true, false, true, false, false},
        {"red flag on a plain node", true, false, false, true, false},
        {"both at once", true, true, true, true, true},
    };
    Json objects = Json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        float x = 40.0f * float(i);
        std::string net = "Net" + std::to_string(i);
        Node stop{"Stop", {x, 0, 20}, {"End"}, k.action, k.traffic, k.red};
        objects.push_back(Network(net, {{"Start", {x, 0, 0}, {"Stop"}}, stop, {"End", {x, 0, 1000}, {"Start"}}}));
        objects.push_back(CarJson(k.name, {x, 0, -1}, net, {{"doesActions", k.doesActions}}));
    }
    Load(objects);
    std::vector<CarAI*> cars;
    for (const Case& k : cases) cars.push_back(CarOf(k.name));

    // Every car is watched over the same 20 s; none touches another.
    std::vector<Stops> seen(std::size(cases));
    std::vector<float> speeds;
    for (CarAI* c : cars) speeds.push_back(c->speed);
    for (int f = 0; f < 1000; ++f) {
        RunFrames(1, kDt);
        for (size_t i = 0; i < std::size(cases); ++i) {
            float v = cars[i]->speed;
            if (v != speeds[i]) seen[i].See(Time::timeAsDouble(), v, kCity);
            speeds[i] = v;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        const Stops& s = seen[i];
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(cars[i]->gameObject().activeSelf());
        EXPECT_EQ(NameOf(cars[i]->curNode), "End");
        if (!k.stops) {
            EXPECT_LT(s.arrive, 0) << "drives through";
            continue;
        }
        // From the start node it drives 18 units at 5 before the stop node is 3 away.
        EXPECT_NEAR(s.arrive, 0.02 + 18.0 / kCity + 0.02, 0.03);
        EXPECT_NEAR(s.resume - s.arrive, 2.02, 1e-3) << "the mismatch restores the cruise 2 s later";
        double whole = s.crawl - s.arrive;
        EXPECT_NEAR(whole, std::round(whole), 1e-3) << "a whole number of seconds";
        EXPECT_GE(std::round(whole), 3);
        EXPECT_LE(std::round(whole), 11);
        EXPECT_NEAR(s.back - s.crawl, 2.02, 1e-3) << "the crawl at 2 is restored too";
        EXPECT_EQ(speeds[i], kCity);
    }
}

TEST_F(Cars, AnActionStopDrawsEveryWholeSecondFromThreeToEleven) {
    constexpr int kCars = 60;
    Json objects = Json::array();
    for (int i = 0; i < kCars; ++i) {
        float x = 10.0f * float(i);
        std::string net = "Net" + std::to_string(i);
        objects.push_back(Network(net, {{"Act", {x, 0, 0}, {"Far"}, true}, {"Far", {x, 0, 1000}, {"Act"}}}));
        objects.push_back(CarJson("Car" + std::to_string(i), {x, 0, -1}, net, {{"doesActions", true}}));
    }
    Load(objects);
    Random::InitState(3);
    std::vector<CarAI*> cars;
    for (int i = 0; i < kCars; ++i) cars.push_back(CarOf("Car" + std::to_string(i)));
    std::vector<double> crawlAt(kCars, -1);
    for (int f = 0; f < 50 * 12; ++f) {
        World::Frame(kDt);
        for (int i = 0; i < kCars; ++i)
            if (cars[i]->speed == 2 && crawlAt[i] < 0) crawlAt[i] = Time::timeAsDouble();
    }
    std::set<long> waits;
    for (int i = 0; i < kCars; ++i) {
        ASSERT_GT(crawlAt[i], 0) << i;
        double w = crawlAt[i] - 0.02;  // all arrive in the first frame
        EXPECT_NEAR(w, std::round(w), 1e-3);
        waits.insert(std::lround(w));
    }
    EXPECT_EQ(waits, (std::set<long>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// --- stops by other parts -----------------------------------------------------------------------

TEST_F(Cars, StopAndGoHoldsACruisingCarThenSendsItOnAtCitySpeed) {
    Json objects = Json::array({Network("Net", {{"Far", {0, 0, 10000}, {"Far"}}}),
                                Network("Net2", {{"Far", {100, 0, 10000}, {"Far"}}}), CarJson("City", {0, 0, 0}, "Net"),
                                CarJson("Highway", {100, 0, 0}, "Net2")});
    Load(objects);
    CarAI* city = CarOf("City");
    CarAI* highway = CarOf("Highway");
    RunSeconds(1);
    highway->UpdateSpeeds(false);
    EXPECT_FALSE(highway->inCity);
    EXPECT_EQ(highway->speed, kHighway);
    RunSeconds(3);
    EXPECT_EQ(highway->speed, kHighway) << "both speeds set together do not revert";

    for (CarAI* c : {city, highway}) c->StopAndGo(3);
    for (CarAI* c : {city, highway}) {
        EXPECT_EQ(c->speed, 0);
        EXPECT_EQ(c->DefSpeed(), 0);
    }
    Vec3 held[2] = {Pos(city), Pos(highway)};
    RunFrames(149, kDt);
    EXPECT_EQ(Pos(city), held[0]);
    EXPECT_EQ(Pos(highway), held[1]);
    EXPECT_EQ(highway->speed, 0) << "no restore while held";
    RunFrames(2, kDt);
    for (CarAI* c : {city, highway}) {
        EXPECT_EQ(c->speed, kCity);
        EXPECT_EQ(c->DefSpeed(), kCity);
        EXPECT_TRUE(c->inCity) << "the highway car comes back at city speed";
    }

    // A speed set alone goes back to the cruise about 2 s later.
    city->speed = 1;
    RunFrames(100, kDt);
    EXPECT_EQ(city->speed, 1);
    RunFrames(1, kDt);
    EXPECT_EQ(city->speed, kCity);
}

TEST_F(Cars, StopAndGoIsIgnoredByAStandingOrHeldCar) {
    Json objects = Json::array({
        Network("Net", {{"Act", {0, 0, 0}, {"Far"}, true}, {"Far", {0, 0, 1000}, {"Act"}}}),
        Network("Net2", {{"Far", {100, 0, 1000}, {"Far"}}}),
        CarJson("Standing", {0, 0, -1}, "Net", {{"doesActions", true}}),
        CarJson("Held", {100, 0, 0}, "Net2"),
    });
    Load(objects);
    CarAI* standing = CarOf("Standing");
    CarAI* held = CarOf("Held");
    RunFrames(5, kDt);
    ASSERT_EQ(standing->speed, 0) << "stopped at the action node";
    held->StopCar();
    standing->StopAndGo(3);
    held->StopAndGo(3);
    EXPECT_EQ(standing->DefSpeed(), kCity);
    RunSeconds(2.1);
    EXPECT_EQ(standing->speed, kCity) << "the usual 2 s stand, not 3";
    RunSeconds(4);
    EXPECT_EQ(held->speed, 0) << "nothing starts a held car again";
    EXPECT_EQ(held->DefSpeed(), 0);

    Vec3 p = Pos(held);
    held->StartCar();
    RunFrames(1, kDt);
    EXPECT_EQ(held->speed, kCity);
    EXPECT_GT(Pos(held).z, p.z);
}

// --- leaving the road ---------------------------------------------------------------------------

TEST_F(Cars, CarsVanishWhereThereIsNoWayOn) {
    struct Case {
        const char* name;
        std::vector<std::string> endSlots;  // of End; the car comes to it from Start
        bool dontBackTrack;
        int framesAfter;  // frames from reaching End to vanishing
    };
    const Case cases[] = {
        {"only empty slots", {"", "", "", ""}, false, 1},
        {"only the way back, no turning back", {"Start", "", ""}, true, 1},
        {"no slots, no turning back", {}, true, 0},
        {"no slots", {}, false, 0},
    };
    Json objects = Json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        float x = 40.0f * float(i);
        std::string net = "Net" + std::to_string(i);
        objects.push_back(Network(net, {{"Start", {x, 0, 0}, {"End"}}, {"End", {x, 0, 10}, cases[i].endSlots}}));
        objects.push_back(CarJson(cases[i].name, {x, 0, -1}, net, {{"dontBackTrack", cases[i].dontBackTrack}}));
    }
    Load(objects);
    std::vector<CarAI*> cars;
    for (const Case& k : cases) cars.push_back(CarOf(k.name));
    std::vector<int> reachedAt(std::size(cases), -1), goneAt(std::size(cases), -1);
    for (int f = 1; f <= 100; ++f) {
        RunFrames(1, kDt);
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (reachedAt[i] < 0 && NameOf(cars[i]->preNode) == "End") reachedAt[i] = f;
            if (goneAt[i] < 0 && !cars[i]->gameObject().activeSelf()) goneAt[i] = f;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        ASSERT_GT(goneAt[i], 0);
        if (k.framesAfter == 0) {
            // Gone in the frame it arrives; it keeps the node it came from, to drive back to if
            // it is ever switched on again.
            EXPECT_EQ(NameOf(cars[i]->curNode), "Start");
            EXPECT_EQ(NameOf(cars[i]->preNode), "Start");
            EXPECT_GT(goneAt[i], 30);
        } else {
            EXPECT_EQ(goneAt[i] - reachedAt[i], 1);
            EXPECT_EQ(NameOf(cars[i]->curNode), "-");
        }
    }
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
}

TEST_F(Cars, ASearchedStreetEndsTheRoadOfACarThatMayNotTurnBack) {
    // Three searched nodes along +z: the car drives them to the end and, not turning back, goes.
    Json net = {{"name", "Street"}, {"children", Json::array()}};
    for (int i = 0; i < 3; ++i)
        net["children"].push_back(
            {{"name", "N" + std::to_string(i)},
             {"tag", "Node"},
             {"position", Vec({0, 0, 8.0f * float(i)})},
             {"components", Json::array({{{"type", "BoxCollider"}, {"size", {1, 1, 1}}},
                                         {{"type", "WaypointNew"},
                                          {"possibleNodes", Json::array({nullptr, nullptr, nullptr, nullptr})}}})}});
    Load(Json::array({CarJson("Car", {0, 0, -2}, "Street", {{"dontBackTrack", true}}), net}));
    CarAI* c = CarOf("Car");
    // Each node lists one way on in four slots, so ten draws may all miss (about one car in
    // eighteen); this seed finds the way at both nodes.
    Random::InitState(4);
    std::vector<std::string> reached;
    for (int f = 0; f < 300 && c->gameObject().activeSelf(); ++f) {
        std::string before = NameOf(c->preNode);
        RunFrames(1, kDt);
        if (NameOf(c->preNode) != before) reached.push_back(NameOf(c->preNode));
    }
    EXPECT_EQ(reached, (std::vector<std::string>{"N0", "N1", "N2"}));
    EXPECT_FALSE(c->gameObject().activeSelf());
    EXPECT_NEAR(Pos(c).z, 13, 0.11f) << "gone 3 short of the last node";
}

TEST_F(Cars, OneFilledSlotOfFourIsMissedWhenAllTenDrawsAreEmpty) {
    constexpr int kCars = 300;
    constexpr uint64_t kSeed = 11;
    Json objects = Json::array();
    for (int i = 0; i < kCars; ++i) {
        float x = 10.0f * float(i);
        std::string net = "Net" + std::to_string(i);
        objects.push_back(Network(net, {{"Fork", {x, 0, 0}, {"", "", "Way", ""}}, {"Way", {x, 0, 1000}, {"Way"}}}));
        objects.push_back(CarJson("Car" + std::to_string(i), {x, 0, -1}, net));
    }
    Load(objects);
    std::vector<CarAI*> cars;
    for (int i = 0; i < kCars; ++i) cars.push_back(CarOf("Car" + std::to_string(i)));

    // The same generator drawn as the cars draw, in their update order: up to ten tries each.
    Rng mirror(kSeed);
    std::vector<bool> expectGone;
    for (int i = 0; i < kCars; ++i) {
        bool found = false;
        for (int t = 0; t < 10 && !found; ++t) found = mirror.Range(0, 4) == 2;
        expectGone.push_back(!found);
    }
    Random::InitState(kSeed);
    RunFrames(2, kDt);
    int gone = 0;
    for (int i = 0; i < kCars; ++i) {
        EXPECT_EQ(!cars[i]->gameObject().activeSelf(), bool(expectGone[i])) << i;
        gone += !cars[i]->gameObject().activeSelf();
    }
    // About one in eighteen: (3/4)^10.
    EXPECT_GT(gone, 5);
    EXPECT_LT(gone, 35);
}

// --- frozen, parked ----------------------------------------------------------------------------

TEST_F(Cars, AFrozenCarKeepsItsPlaceExactlyWhileRunningRoutinesFinish) {
    // Facing +x with its next node ahead to the left: it is turning when frozen.
    Load(Json::array({Network("Net", {{"Act", {0, 0, 0}, {"Far"}, true}, {"Far", {-200, 0, 200}, {"Act"}}}),
                      Network("Road", {{"Far", {100, 0, 1000}, {"Far"}}}),
                      CarJson("Car", {0, 0, -1}, "Net", {{"doesActions", true}}, 90),
                      CarJson("Near", {100, 0, 0}, "Road")}));
    CarAI* c = CarOf("Car");
    RunFrames(2, kDt);  // arrived at the action node; the restore is pending
    ASSERT_EQ(c->speed, 0);
    c->on = false;
    Vec3 p = Pos(c);
    Quat r = c->transform().rotation();
    RunSeconds(2.5);
    EXPECT_EQ(Pos(c), p);
    EXPECT_EQ(c->transform().rotation(), r);
    EXPECT_EQ(c->speed, kCity) << "the restore it had started still ran";

    c->on = true;
    RunFrames(5, kDt);
    EXPECT_NE(Pos(c), p);
    EXPECT_NE(c->transform().rotation(), r);

    // Next to the player a car stands and does nothing; afterwards its cruise comes back.
    CarAI* near = CarOf("Near");
    near->playerCloseToCar = true;
    p = Pos(near);
    RunSeconds(3);
    EXPECT_EQ(near->speed, 0);
    EXPECT_EQ(Pos(near), p);
    near->playerCloseToCar = false;
    RunFrames(100, kDt);
    EXPECT_EQ(near->speed, 0);
    RunFrames(1, kDt);
    EXPECT_EQ(near->speed, kCity);
}

TEST_F(Cars, ParkingCancelsAPendingRestoreForGood) {
    // Two action stops on the way; one car is parked during its first stand, the other is not.
    Json objects = Json::array();
    for (int i = 0; i < 2; ++i) {
        float x = 40.0f * float(i);
        std::string net = "Net" + std::to_string(i);
        objects.push_back(Network(net, {{"Act1", {x, 0, 0}, {"Act2"}, true},
                                        {"Act2", {x, 0, 103}, {"Far"}, true},
                                        {"Far", {x, 0, 10000}, {"Far"}}}));
        objects.push_back(CarJson(i == 0 ? "Parked" : "Control", {x, 0, -1}, net, {{"doesActions", true}}));
    }
    Load(objects);
    CarAI* parked = CarOf("Parked");
    CarAI* control = CarOf("Control");
    RunFrames(2, kDt);  // both stand at Act1 with a restore pending
    ASSERT_EQ(parked->speed, 0);

    // Parked the way the distance activation does it, and brought back a second later, before
    // either of its routines would have resumed.
    parked->on = false;
    parked->gameObject().SetActive(false);
    RunSeconds(1);
    parked->gameObject().SetActive(true);
    parked->on = true;
    parked->StartCar();
    EXPECT_EQ(parked->speed, kCity);

    // 100 units to Act2 at 5: nothing cancelled comes back on the way (no crawl at 2).
    std::vector<float> trace;
    for (int f = 0; f < 50 * 35; ++f) {
        RunFrames(1, kDt);
        trace.push_back(parked->speed);
        if (f < 50 * 19) {
            ASSERT_EQ(parked->speed, kCity) << "frame " << f;
        }
    }
    // At Act2 it stands the whole draw, then crawls on at 2 and is never restored.
    size_t stop = 50 * 19;
    while (stop < trace.size() && trace[stop] != 0) ++stop;
    ASSERT_LT(stop, trace.size());
    size_t crawl = stop;
    while (crawl < trace.size() && trace[crawl] == 0) ++crawl;
    ASSERT_LT(crawl, trace.size());
    double stood = double(crawl - stop) * kDt;
    EXPECT_NEAR(stood, std::round(stood), 1e-6);
    EXPECT_GE(std::round(stood), 3);
    EXPECT_LE(std::round(stood), 11);
    for (size_t f = crawl; f < trace.size(); ++f) ASSERT_EQ(trace[f], 2) << "frame " << f;
    RunSeconds(10);
    EXPECT_EQ(parked->speed, 2);

    // The car never parked still gets its restores.
    EXPECT_EQ(control->speed, kCity);
}

// --- set-ups the network cannot serve ------------------------------------------------------------

TEST_F(Cars, ACarWithNoNodeToDriveToStaysParkedAndSaysSoOnce) {
    Load(Json::array({Json::object({{"name", "EmptyWay"}}), Network("Net", {{"Odd", {0, 0, 30}, {"Odd"}}}),
                      Json::object({{"name", "NotANode"}, {"position", Vec({50, 0, 20})}}),
                      CarJson("Empty", {1, 0, 2}, "EmptyWay", Json::object(), 30), CarJson("Unset", {5, 0, 2}, ""),
                      CarJson("Strange", {50, 0, 19}, "", {{"curNode", {{"ref", "NotANode"}}}})}));
    CarAI* empty = CarOf("Empty");
    CarAI* unset = CarOf("Unset");
    CarAI* strange = CarOf("Strange");
    Quat r = empty->transform().rotation();
    EXPECT_EQ(empty->FindStartNode(), &empty->gameObject()) << "the search still answers with the car itself";
    RunSeconds(5);
    for (CarAI* c : {empty, unset}) {
        EXPECT_TRUE(c->gameObject().activeSelf());
        EXPECT_EQ(NameOf(c->curNode), "-") << "not its own target";
    }
    EXPECT_EQ(Pos(empty), Vec3(1, 0, 2));
    EXPECT_EQ(empty->transform().rotation(), r);
    EXPECT_EQ(Pos(unset), Vec3(5, 0, 2));
    EXPECT_EQ(log_.Count("car 'Empty': Way has no nodes and curNode is not set; it stays parked"), 1);
    EXPECT_EQ(log_.Count("car 'Unset': Way is not set and curNode is not set; it stays parked"), 1);

    // Given a target later, the parked car drives it.
    empty->curNode = World::Find("Net/Odd");
    RunSeconds(2);
    EXPECT_GT(Pos(empty).z, 2.5f);

    // A target that is no node is the end of the road, said once.
    EXPECT_FALSE(strange->gameObject().activeSelf());
    EXPECT_EQ(log_.Count("car 'Strange': 'NotANode' has no WaypointNew"), 1);
}

}  // namespace
