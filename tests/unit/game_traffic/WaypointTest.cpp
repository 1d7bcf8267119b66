// Route nodes through the real frame loop: neighbour search by rays along the node's own axes,
// authored slots kept, the light check and the set-up steps of both node kinds.
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/traffic/TrafficLight.h"
#include "game/traffic/Waypoint.h"
#include "game/traffic/WaypointNew.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testing_support;

namespace {

const std::string kScene = std::string(BRUMBLET_TEST_FIXTURES) + "/traffic/street.json";
constexpr double kDt = 0.02;

// Slot contents by object name, "-" for empty.
template <class Node>
std::vector<std::string> Slots(const Node& n) {
    std::vector<std::string> out;
    for (const auto& r : n.possibleNodes) out.push_back(r ? r->name() : "-");
    return out;
}

class Waypoints : public RuntimeTest {
protected:
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }

    // A node made in code the way a scene makes one: collider first, fields set before creation.
    template <class Node>
    Node* MakeNode(const std::string& name, Vec3 at, size_t slots, float yaw = 0, bool tagged = true) {
        GameObject* go = GameObject::Create(name);
        go->SetActive(false);
        if (tagged) go->tag("Node");
        go->transform().position(at);
        go->transform().rotation(Quaternion::Euler(0, yaw, 0));
        go->AddComponent<BoxCollider>()->size = Vec3{1, 1, 1};
        Node* n = go->AddComponent<Node>();
        n->possibleNodes.resize(slots);
        return n;
    }
    static GameObject* Box(const std::string& name, Vec3 at) {
        GameObject* go = GameObject::Create(name);
        go->transform().position(at);
        go->AddComponent<BoxCollider>()->size = Vec3{1, 1, 1};
        return go;
    }
    static void Create(Component* c) { c->gameObject().SetActive(true); }
};

TEST_F(Waypoints, SceneNodesFindNeighboursAlongTheirAxesAndKeepAuthoredSlots) {
    ASSERT_TRUE(World::LoadSceneNow(kScene)) << testing::PrintToString(log_.Texts());
    RunFrames(1, kDt);
    struct Expect {
        const char* node;
        std::vector<std::string> slots;  // ahead, behind, right, left
    };
    const Expect table[] = {
        // B ahead at 8; Far behind at 12 is out of range; the authored Marker survives on the right
        // where nothing is found; the wall hides Hidden on the left.
        {"A", {"B", "-", "Marker", "-"}},
        // B is found although it is created after A; the car node to its right is linked too.
        {"B", {"-", "A", "Car", "-"}},
        // Far's longer rays reach A although A does not list Far: links need not be mutual.
        {"Far", {"A", "-", "-", "-"}},
        {"Hidden", {"-", "-", "-", "-"}},
    };
    for (const Expect& e : table) EXPECT_EQ(Slots(*World::Find(e.node)->GetComponent<Waypoint>()), e.slots) << e.node;

    // The car node's two authored slots are grown to the four its search fills, with one line.
    auto* car = World::Find("Car")->GetComponent<WaypointNew>();
    EXPECT_EQ(Slots(*car), (std::vector<std::string>{"-", "-", "-", "B"}));
    EXPECT_EQ(log_.Count("grown to 4"), 1);

    // Pedestrian markers are hidden in play, car markers are not; noCollisions off switches the
    // car node's body off.
    EXPECT_FALSE(World::Find("A")->GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(World::Find("Car")->GetComponent<MeshRenderer>()->enabled());
    EXPECT_FALSE(World::Find("Car")->GetComponent<Rigidbody>()->detectCollisions);

    // Moving nodes later changes nothing: the search ran once.
    World::Find("Far")->transform().position(Vec3{0, 0, 100});
    RunSeconds(1);
    EXPECT_EQ(Slots(*World::Find("A")->GetComponent<Waypoint>())[0], "B");
}

TEST_F(Waypoints, TrafficNodesCopyTheLightEveryFiveSecondsAndCarNodesKeepTheirFlag) {
    ASSERT_TRUE(World::LoadSceneNow(kScene));
    auto* light = World::Find("Lamp")->GetComponent<TrafficLight>();
    auto* walk = World::Find("A")->GetComponent<Waypoint>();
    auto* car = World::Find("Car")->GetComponent<WaypointNew>();
    struct Check {
        double at;
        bool lightRed, nodeRed;
    };
    // Checks at 1, 6, 11, 16, 21 s; the light switches at 7 and 17 s, so the node lags.
    const Check plan[] = {{0.9, true, false},   {1.1, true, true},   {7.5, false, true},  {10.9, false, true},
                          {11.1, false, false}, {17.5, true, false}, {20.9, true, false}, {21.1, true, true}};
    double now = 0;
    for (const Check& c : plan) {
        RunSeconds(c.at - now);
        now = c.at;
        EXPECT_EQ(light->redLight, c.lightRed) << "at " << c.at << " s";
        EXPECT_EQ(walk->redLight, c.nodeRed) << "at " << c.at << " s";
        EXPECT_TRUE(car->redLight) << "at " << c.at << " s";
    }
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).size() == 1u) << testing::PrintToString(log_.Texts());
}

TEST_F(Waypoints, ShortPedestrianArraysDropExtraDirectionsAndRotatedNodesSearchTheirOwnAxes) {
    // Turned a quarter to the right: ahead is world +x, right is world -z.
    auto* n = MakeNode<Waypoint>("Turned", Vec3{0, 0, 0}, 2, 90);
    Box("Ahead", Vec3{5, 0, 0})->tag("Node");
    Box("Right", Vec3{0, 0, -5})->tag("Node");
    Box("Behind", Vec3{-5, 0, 0})->tag("Node");
    Create(n);
    RunFrames(1, kDt);
    // The right ray is cast and hits, but the two-slot array has nowhere to put it.
    EXPECT_EQ(Slots(*n), (std::vector<std::string>{"Ahead", "Behind"}));

    // Untagged things count as walls, not as nodes.
    auto* m = MakeNode<Waypoint>("Plain", Vec3{0, 20, 0}, 4);
    Box("Crate", Vec3{0, 20, 4});
    Create(m);
    RunFrames(1, kDt);
    EXPECT_EQ(Slots(*m), (std::vector<std::string>(4, "-")));
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty()) << testing::PrintToString(log_.Texts());
}

TEST_F(Waypoints, VerticalCarNodesSearchUpAndDownAndShortArraysGrow) {
    struct Case {
        size_t slots;
        bool grows;
    };
    const Case cases[] = {{4, true}, {6, false}, {8, false}};
    float x = 0;
    for (const Case& c : cases) {
        log_.Clear();
        auto* n = MakeNode<WaypointNew>("Ramp", Vec3{x, 0, 0}, c.slots);
        n->VertNode = true;
        Box("Above", Vec3{x, 6, 0})->tag("Node");
        Box("Below", Vec3{x, -6, 0})->tag("Node");
        Create(n);
        RunFrames(1, kDt);
        ASSERT_EQ(n->possibleNodes.size(), std::max<size_t>(c.slots, 6)) << c.slots;
        EXPECT_EQ(Slots(*n)[4], "Above") << c.slots;
        EXPECT_EQ(Slots(*n)[5], "Below") << c.slots;
        EXPECT_EQ(log_.Count("grown to 6"), c.grows ? 1 : 0) << c.slots;
        x += 50;
    }
}

TEST_F(Waypoints, ManualNodesSkipTheSearchButKeepTheLightScheduleAndCollisionStep) {
    auto* lampObj = GameObject::Create("Lamp");
    lampObj->AddComponent<TrafficLight>();  // no Light: warns, but the flag still runs
    auto* n = MakeNode<Waypoint>("Manual", Vec3{0, 0, 0}, 4);
    n->manual = true;
    n->trafficNode = true;
    n->trafficLight = lampObj;
    n->noCollisions = false;
    n->possibleNodes[1] = lampObj;  // authored, not a node: used as is
    n->gameObject().AddComponent<Rigidbody>()->isKinematic = true;
    Box("Near", Vec3{0, 0, 3})->tag("Node");
    Create(n);
    RunSeconds(1.1);
    EXPECT_EQ(Slots(*n), (std::vector<std::string>{"-", "Lamp", "-", "-"}));
    EXPECT_TRUE(n->redLight);
    EXPECT_FALSE(n->GetComponent<Rigidbody>()->detectCollisions);
}

TEST_F(Waypoints, BadSetUpsLogOnceAndFallBack) {
    // A traffic node without a usable light keeps its flag and says so once, however many checks.
    auto* unset = MakeNode<Waypoint>("NoLight", Vec3{0, 0, 0}, 4, 0);
    unset->trafficNode = true;
    unset->redLight = true;
    GameObject* notALight = Box("Pole", Vec3{100, 0, 0});
    auto* wrong = MakeNode<Waypoint>("WrongLight", Vec3{0, 50, 0}, 4);
    wrong->trafficNode = true;
    wrong->trafficLight = notALight;
    // An unusable range keeps the authored slots.
    auto* badRange = MakeNode<WaypointNew>("BadRange", Vec3{0, 100, 0}, 4);
    badRange->searchRange = -1;
    badRange->possibleNodes[0] = notALight;
    Box("Close", Vec3{0, 100, 3})->tag("Node");
    // noCollisions off without a body to switch.
    auto* bodiless = MakeNode<Waypoint>("Bodiless", Vec3{0, 150, 0}, 4);
    bodiless->noCollisions = false;
    for (Component* c : std::vector<Component*>{unset, wrong, badRange, bodiless}) Create(c);
    RunSeconds(16.1);

    EXPECT_TRUE(unset->redLight);
    EXPECT_FALSE(wrong->redLight);
    EXPECT_EQ(log_.Count("'NoLight': trafficLight is not set"), 1);
    EXPECT_EQ(log_.Count("'WrongLight': trafficLight 'Pole' has no TrafficLight"), 1);
    EXPECT_EQ(Slots(*badRange), (std::vector<std::string>{"Pole", "-", "-", "-"}));
    EXPECT_EQ(log_.Count("'BadRange': searchRange -1"), 1);
    EXPECT_EQ(log_.Count("'Bodiless': noCollisions is off"), 1);
}

}  // namespace
