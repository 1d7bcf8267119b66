// Navigation through the frame loop: a mesh built from the scene's colliders, and agents
// walking it around obstacles, stopping, resuming and re-planning.
#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "engine/physics/Physics.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

class Navigation : public testing_support::RuntimeTest {
protected:
    GameObject* Block(const char* name, Vec3 at, Vec3 size, int layer = 0) {
        GameObject* go = GameObject::Create(name);
        go->transform().position(at);
        go->layer(layer);
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    // Ground 30 by 30 with its top at y = 0, and a wall across the middle from x = -5 to 5.
    void Yard() {
        Block("ground", Vec3(0, -0.5f, 0), Vec3(30, 1, 30));
        Block("wall", Vec3(0, 1, 0), Vec3(10, 2, 1));
    }
    NavMeshAgent* Agent(Vec3 at) {
        GameObject* go = GameObject::Create("agent");
        go->transform().position(at);
        return go->AddComponent<NavMeshAgent>();
    }
    // Runs frames until the agent stops or the time runs out; the positions it went through.
    std::vector<Vec3> WalkUntilArrived(NavMeshAgent* a, float seconds) {
        std::vector<Vec3> trail;
        for (int i = 0; i < int(seconds / 0.02f); ++i) {
            RunFrames(1);
            trail.push_back(a->transform().position());
            if (i > 5 && glm::length(a->velocity()) < 1e-4f) break;
        }
        return trail;
    }
};

TEST_F(Navigation, AnAgentWalksAroundAWallToItsDestination) {
    Yard();
    NavMeshAgent* a = Agent(Vec3(0, 0, -5));
    RunFrames(1);
    ASSERT_TRUE(a->SetDestination(Vec3(0, 0, 5)));
    EXPECT_TRUE(a->hasPath());
    EXPECT_FALSE(a->pathPending());
    EXPECT_GT(a->remainingDistance(), 12.0f);  // around the wall's end, not through it
    auto trail = WalkUntilArrived(a, 15);
    Vec3 end = a->transform().position();
    EXPECT_NEAR(end.x, 0, 0.05f);
    EXPECT_NEAR(end.z, 5, 0.05f);
    EXPECT_NEAR(end.y, 0, 0.25f);
    EXPECT_LT(a->remainingDistance(), 0.05f);
    float widest = 0;
    for (Vec3 p : trail) {
        widest = std::max(widest, std::fabs(p.x));
        // never through the wall, nor closer to it than its radius allows
        EXPECT_FALSE(std::fabs(p.x) < 5.4f && std::fabs(p.z) < 0.9f) << p.x << " " << p.z;
    }
    EXPECT_GT(widest, 5.3f);
    // Walking takes time: at 3.5 m/s the 14-odd metres take more than 4 seconds.
    EXPECT_GT(trail.size() * 0.02f, 4.0f);
}

TEST_F(Navigation, FacesWhereItWalksAtItsAngularSpeed) {
    Yard();
    NavMeshAgent* a = Agent(Vec3(-10, 0, -10));
    a->angularSpeed = 90;
    a->SetDestination(Vec3(-10, 0, 10));                    // straight ahead along +z; it starts facing +z
    a->transform().rotation(Quaternion::Euler(0, 180, 0));  // facing away
    RunFrames(50);                                          // one second: half the turn
    EXPECT_NEAR(Quaternion::Angle(a->transform().rotation(), Quaternion::identity), 90, 3);
    RunFrames(75);
    EXPECT_NEAR(Quaternion::Angle(a->transform().rotation(), Quaternion::identity), 0, 1);
}

TEST_F(Navigation, AStoppedOrDisabledAgentStaysPutAndGoesOnWhenResumed) {
    Yard();
    NavMeshAgent* a = Agent(Vec3(-10, 0, -10));
    a->SetDestination(Vec3(10, 0, -10));
    RunFrames(50);
    Vec3 at = a->transform().position();
    EXPECT_GT(at.x, -8.5f);
    a->isStopped(true);
    RunFrames(25);
    EXPECT_EQ(a->transform().position(), at);
    EXPECT_EQ(a->velocity(), Vec3(0));
    a->Resume();
    RunFrames(10);
    EXPECT_GT(a->transform().position().x, at.x + 0.1f);

    at = a->transform().position();
    a->enabled(false);
    RunFrames(25);
    EXPECT_EQ(a->transform().position(), at);
    a->enabled(true);
    WalkUntilArrived(a, 10);
    EXPECT_NEAR(a->transform().position().x, 10, 0.05f);
}

TEST_F(Navigation, ANewDestinationReplansAndWarpDropsThePath) {
    Yard();
    NavMeshAgent* a = Agent(Vec3(-10, 0, -10));
    a->SetDestination(Vec3(10, 0, -10));
    RunFrames(40);
    a->SetDestination(Vec3(-10, 0, 10));
    WalkUntilArrived(a, 15);
    Vec3 p = a->transform().position();
    EXPECT_NEAR(glm::length(Vec2(p.x, p.z) - Vec2(-10, 10)), 0, 0.05f);

    EXPECT_TRUE(a->Warp(Vec3(12, 3, 12)));  // above the ground: put down on it
    EXPECT_NEAR(glm::length(a->transform().position() - Vec3(12, 0, 12)), 0, 0.25f);
    EXPECT_FALSE(a->hasPath());
    RunFrames(10);
    EXPECT_NEAR(a->transform().position().x, 12, 1e-4f);
}

TEST_F(Navigation, AnUnreachableDestinationLeadsToTheNearestReachablePoint) {
    Block("ground", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));  // x from -10 to 10
    Block("island", Vec3(40, -0.5f, 0), Vec3(10, 1, 10));
    NavMeshAgent* a = Agent(Vec3(0, 0, 0));
    ASSERT_TRUE(a->SetDestination(Vec3(40, 0, 0)));
    WalkUntilArrived(a, 15);
    Vec3 p = a->transform().position();
    EXPECT_GT(p.x, 8.5f);  // at the edge that faces the island, kept in by its radius
    EXPECT_LT(p.x, 10.0f);
    EXPECT_NEAR(p.z, 0, 0.3f);
    EXPECT_FALSE(a->SetDestination(Vec3(200, 0, 0)));  // nowhere near any mesh
}

// Characters ask for the same destination every frame; the answer follows the mesh as it is.
TEST_F(Navigation, AskingAgainForTheSameDestinationFollowsTheMeshAsItIs) {
    Block("ground", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
    Block("island", Vec3(40, -0.5f, 0), Vec3(10, 1, 10));
    NavMeshAgent* a = Agent(Vec3(0, 0, 0));
    const Vec3 target(40, 0, 0);
    auto askEveryFrame = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            EXPECT_TRUE(a->SetDestination(target));
            RunFrames(1);
        }
    };
    askEveryFrame(400);
    EXPECT_LT(a->transform().position().x, 10.0f);  // stuck at the edge facing the island
    Block("bridge", Vec3(22.5f, -0.5f, 0), Vec3(25, 1, 4));
    NavMesh::MarkDirty();
    askEveryFrame(900);
    Vec3 p = a->transform().position();
    EXPECT_NEAR(glm::length(Vec2(p.x, p.z) - Vec2(40, 0)), 0, 0.1f);
}

TEST_F(Navigation, ObstaclesOnLayersThatAreNotWalkableAreCutOut) {
    // A kerb low enough to climb: walked over when its layer is walkable, gone round when not.
    struct Case {
        int layer;
        bool around;
    };
    for (Case c : {Case{0, false}, Case{12, true}}) {
        SCOPED_TRACE(c.layer);
        World::Reset();
        Block("ground", Vec3(0, -0.5f, 0), Vec3(30, 1, 30));
        Block("kerb", Vec3(0, 0.1f, 0), Vec3(10, 0.2f, 2), c.layer);
        NavMeshBuildSettings s;
        s.walkableLayers = LayerMask::kDefaultRaycastLayers & ~(1 << 12);
        NavMesh::settings(s);
        std::vector<Vec3> corners;
        ASSERT_TRUE(NavMesh::CalculatePath(Vec3(0, 0, -6), Vec3(0, 0, 6), corners));
        float length = 0;
        for (size_t i = 1; i < corners.size(); ++i) length += glm::length(corners[i] - corners[i - 1]);
        if (c.around)
            EXPECT_GT(length, 14.0f);
        else
            EXPECT_NEAR(length, 12.0f, 0.3f);
    }
}

TEST_F(Navigation, SettingsComeFromTheSceneAndBadOnesAreNamed) {
    auto path = WriteFile("s.json", R"({
      "settings": {"navigation": {"agentRadius": 1.5, "cellSize": -1, "walkableLayers": ["Default", "Nowhere"]}},
      "objects": [{"name": "ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
                  {"name": "agent", "components": [{"type": "NavMeshAgent", "speed": 5}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(path.string()));
    EXPECT_EQ(log_.Count("navigation/cellSize"), 1);
    EXPECT_EQ(log_.Count("Nowhere"), 1);
    EXPECT_FLOAT_EQ(NavMesh::settings().agentRadius, 1.5f);
    EXPECT_EQ(NavMesh::settings().walkableLayers, 1);
    Vec3 onMesh;
    ASSERT_TRUE(NavMesh::SamplePosition(Vec3(9.9f, 0, 0), onMesh, 3));
    EXPECT_NEAR(onMesh.x, 8.5f, 0.35f);  // the wider agent keeps further from the edge
    auto* a = World::Find("agent")->GetComponent<NavMeshAgent>();
    EXPECT_FLOAT_EQ(a->speed, 5);
    EXPECT_GT(NavMesh::lastBuildSeconds(), 0.0);
}

TEST_F(Navigation, AnEmptySceneHasNoMeshAndAgentsStayPut) {
    NavMeshAgent* a = Agent(Vec3(1, 2, 3));
    EXPECT_FALSE(a->SetDestination(Vec3(5, 0, 0)));
    RunFrames(5);
    EXPECT_EQ(a->transform().position(), Vec3(1, 2, 3));
    EXPECT_EQ(log_.Count("no static colliders"), 1);
}

}  // namespace

namespace {

// Ground so wide that its tiles number past 2^30: the count is refused, never looped on.
TEST_F(Navigation, GroundTooWideForTheMeshIsRefusedAtOnce) {
    for (float side : {768000.0f, 1.0e6f}) {
        SCOPED_TRACE(side);
        log_.Clear();
        GameObject* ground = Block("ground", Vec3(0, -0.5f, 0), Vec3(side, 1, side));
        EXPECT_FALSE(NavMesh::Build());
        EXPECT_EQ(log_.Count("tiles is too many"), 1);
        ground->SetActive(false);
    }
}

}  // namespace
