// The debug overlays: the frame-rate windows and the scene test panel's spawning click.
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/debug/CameraGUI.h"
#include "game/debug/FPS.h"
#include "game/debug/GuyFPS.h"
#include "tests/support/LevelFixture.h"

#include <gmock/gmock.h>

using namespace engine;

namespace {

// --- debug overlays -----------------------------------------------------------------------------

class DebugOverlays : public testing_support::RuntimeTest {};

TEST_F(DebugOverlays, TheRateWindowShowsItsAverageAndKeepsTheLowestBelowThirty) {
    GameObject* cam = World::CreateObject("Cam");
    cam->AddComponent<Camera>();
    auto* fps = cam->AddComponent<FPS>();
    // One frame of 1/60 s already fills a window. The minimum stays blank in the label because 60
    // is not below 30.
    RunFrames(1, 1.0 / 60);  // the first window is one frame long
    EXPECT_EQ(fps->format, "60.00 FPS");
    EXPECT_EQ(fps->LabelText(), "60.00 FPS(Min - )");
    // These 1.2 s are long enough for the last finished window to hold nothing but 25 FPS frames;
    // 25 is under 30, so it also becomes the minimum.
    RunFrames(30, 1.0 / 25);
    EXPECT_EQ(fps->format, "25.00 FPS");
    EXPECT_EQ(fps->minFpsStr, "25.00");
    RunFrames(60, 1.0 / 50);
    EXPECT_EQ(fps->format, "50.00 FPS");
    EXPECT_EQ(fps->LabelText(), "50.00 FPS(Min - 25.00)");

    auto* guy = World::CreateObject("Guy")->AddComponent<GuyFPS>();
    RunFrames(10, 1.0 / 50);
    // A single frame of 0.25 s stands out among frames of 0.02 s, and the label must still show it
    // 0.8 s later.
    RunFrames(1, 0.25);
    RunFrames(40, 1.0 / 50);
    // If the separator were missing, find would return npos and substr would throw, so the test
    // fails either way.
    EXPECT_EQ(guy->LabelText().substr(guy->LabelText().find(" | -> ")), " | -> 0.25");
}

TEST_F(DebugOverlays, AClickOnTheGroundSpawnsAtTheGroundsOriginAndNothingElseDoes) {
    auto src = std::make_unique<game_test::PointerScript>();
    // The raw pointer is kept because Input takes over ownership; it may be used only until the
    // source is replaced at the end.
    auto* input = src.get();
    Input::SetSource(std::move(src));
    World::AddModule(&InputModule::Instance());
    // The camera looks straight down from a height of 10. The floor's top is at 0.5, and the crate
    // stands over part of the floor with its top at 2.
    const auto file = WriteFile("gui.json", R"({"objects": [
        {"name": "Cam", "position": [0, 10, 0], "rotation": [90, 0, 0], "components": [
            {"type": "Camera", "fieldOfView": 60},
            {"type": "CameraGUI", "stats": true, "AI": "PickupCoin", "x": 2}]},
        {"name": "Floor", "tag": "Ground", "position": [3, 0, 2], "scale": [20, 1, 20], "components": [{"type": "BoxCollider"}]},
        {"name": "Crate", "position": [-4, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
        {"name": "N1", "tag": "Node"}, {"name": "N2", "tag": "Node"}, {"name": "P", "tag": "Player"}
    ]})");
    ASSERT_TRUE(World::LoadSceneNow(file.string())) << testing::PrintToString(log_.Texts());
    RunFrames(1);
    auto* gui = World::Find("Cam")->GetComponent<CameraGUI>();
    EXPECT_EQ(gui->x, 4);  // 2 from the scene, 2 nodes
    EXPECT_EQ(gui->y, 1);
    Camera* cam = World::Find("Cam")->GetComponent<Camera>();
    auto screenOf = [&](Vec3 p) { return Vec2(cam->WorldToScreenPoint(p)); };

    // A click off the floor's middle still spawns at the floor's origin.
    input->Tap(Time::frameCount() + 1, screenOf({6, 0.5f, 5}));
    RunFrames(4);
    EXPECT_EQ(gui->y, 2);
    int atOrigin = 0;
    // Matching by prefix also accepts a copy with a suffix such as "(Clone)". The click landed
    // over 4 units from (3, 0, 2), so a spawn at the clicked point would not be counted.
    for (GameObject* go : World::SceneObjects())
        if (go->name().rfind("PickupCoin", 0) == 0 && glm::length(go->transform().position() - Vec3(3, 0, 2)) < 1e-3f)
            ++atOrigin;
    EXPECT_EQ(atOrigin, 1);

    // The crate is hit first: nothing spawns.
    input->Tap(Time::frameCount() + 1, screenOf({-4, 2, 0}));
    // The ray through the crate's top would go on to meet the floor near x = -4.75, so a spawn
    // here would mean that the nearest hit was not the one used.
    RunFrames(4);
    EXPECT_EQ(gui->y, 2);
    // Input outlives the test, so the scripted source is taken out here, after the last use of the
    // raw pointer.
    Input::SetSource(nullptr);
}

}  // namespace
