// Hide through the frame loop: the "Men" objects shown within 20 units (3D) of the player's body
// "PLAYER" and hidden beyond, all hidden while there is no such body, and the one list shared by
// every Hide and reset with the class-level state.
#include "game/perf/Hide.h"
#include "tests/unit/game_perf/PerfFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace engine;
using namespace perf_test;

namespace {

class HideMen : public PerfTest {
protected:
    static GameObject* Man(const std::string& name, Vec3 at) {
        GameObject* go = GameObject::Create(name);
        go->tag("Men");
        go->transform().position(at);
        return go;
    }
    static GameObject* Body(Vec3 at) {
        GameObject* go = GameObject::Create("PLAYER");
        go->transform().position(at);
        return go;
    }
    static Hide* MakeHide(const std::string& name = "Hider") { return GameObject::Create(name)->AddComponent<Hide>(); }
};

TEST_F(HideMen, AManAt20IsShownAndOneAt2001IsHiddenEveryFrame) {
    GameObject* body = Body({5, 1, 5});
    GameObject* at20 = Man("At20", {25, 1, 5});
    GameObject* at2001 = Man("At2001", {5, 1, 25.01f});
    GameObject* up20 = Man("Up20", {5 + 12, 1 + 16, 5});  // 3D: height counts here
    GameObject* up21 = Man("Up21", {5, 22, 5});
    GameObject* notMen = GameObject::Create("Bystander");
    notMen->transform().position(Vec3(500, 0, 0));
    Hide* hide = MakeHide();
    Step();
    EXPECT_FLOAT_EQ(hide->distanceMin, 20);
    EXPECT_EQ(hide->target.get(), body);
    EXPECT_EQ(Hide::men.size(), 4u);
    EXPECT_TRUE(at20->activeSelf());
    EXPECT_FALSE(at2001->activeSelf());
    EXPECT_TRUE(up20->activeSelf());
    EXPECT_FALSE(up21->activeSelf());
    EXPECT_TRUE(notMen->activeSelf());

    // Every frame: the player walks up to the hidden one and away from the others.
    body->transform().position(Vec3(5, 1, 30));
    Step();
    EXPECT_FALSE(at20->activeSelf());
    EXPECT_TRUE(at2001->activeSelf());
    EXPECT_FALSE(up20->activeSelf());
}

TEST_F(HideMen, AllMenAreHiddenWhileThereIsNoPlayerBodyAndShownAgainOnceItIsBack) {
    GameObject* body = Body({0, 0, 0});
    GameObject* a = Man("A", {3, 0, 0});
    GameObject* b = Man("B", {0, 0, 10});
    MakeHide();
    Step();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());

    World::Destroy(body);
    Step();  // the body goes at the end of this frame
    EXPECT_TRUE(a->activeSelf());
    RunTo(Frame() + 5);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());

    // Re-created: found in the next frame, which still hides all; shown by distance after it.
    Body({0, 0, 1});
    Step();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    Step();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());
}

TEST_F(HideMen, WithoutAPlayerBodyFromTheStartAllAreHidden) {
    GameObject* a = Man("A", {1, 0, 0});
    MakeHide();
    RunTo(3);
    EXPECT_FALSE(a->activeSelf());
    // A body of another name does not count.
    GameObject* other = GameObject::Create("Player");
    (void)other;
    RunTo(6);
    EXPECT_FALSE(a->activeSelf());
}

TEST_F(HideMen, EveryHideOverwritesTheSharedListWithTheMenActiveAtItsSetUp) {
    Body({0, 0, 0});
    GameObject* near = Man("Near", {1, 0, 0});
    GameObject* far = Man("Far", {100, 0, 0});
    MakeHide("First");
    Step();
    EXPECT_FALSE(far->activeSelf());
    ASSERT_EQ(Hide::men.size(), 2u);

    // A later Hide finds only the active men: the hidden one is no longer managed by anyone.
    MakeHide("Second");
    Step();
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), near);
    far->transform().position(Vec3(2, 0, 0));
    RunTo(Frame() + 3);
    EXPECT_FALSE(far->activeSelf());
    EXPECT_TRUE(near->activeSelf());
}

TEST_F(HideMen, TheSharedListIsClassLevelStateReset) {
    const auto& fields = Registry::ClassFields();
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                            [](const ClassFieldInfo& f) { return f.owner == "Hide" && f.name == "men"; }));
    Body({0, 0, 0});
    Man("A", {1, 0, 0});
    MakeHide();
    Step();
    EXPECT_EQ(Hide::men.size(), 1u);
    Registry::ResetClassState();
    EXPECT_TRUE(Hide::men.empty());
}

TEST_F(HideMen, ADestroyedManIsDroppedFromTheList) {
    Body({0, 0, 0});
    GameObject* a = Man("A", {1, 0, 0});
    GameObject* b = Man("B", {2, 0, 0});
    MakeHide();
    Step();
    World::Destroy(a);
    RunTo(Frame() + 3);
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), b);
    EXPECT_TRUE(b->activeSelf());
}

TEST_F(HideMen, WithAnotherTagItOwnsOnlyThoseAndLeavesTheMenTaggedOnesAlone) {
    Body({0, 0, 0});
    GameObject* pedestrian = Man("Walker", {40, 0, 0});
    GameObject* bot = GameObject::Create("Dog");
    bot->tag("Bot");
    bot->transform().position(Vec3(40, 0, 0));
    Hide* hide = MakeHide();
    hide->menTag = "Bot";
    Step();
    ASSERT_EQ(Hide::men.size(), 1u);
    EXPECT_EQ(Hide::men[0].get(), bot);
    EXPECT_FALSE(bot->activeSelf());
    EXPECT_TRUE(pedestrian->activeSelf());
}

TEST_F(HideMen, AManThatSwitchedHimselfOffIsNotSwitchedOnAgainButOneItHidIs) {
    GameObject* body = Body({0, 0, 0});
    GameObject* dead = Man("Dead", {2, 0, 0});
    GameObject* walker = Man("Walker", {30, 0, 0});
    MakeHide();
    Step();
    ASSERT_FALSE(walker->activeSelf());
    dead->SetActive(false);  // gone by his own logic, as a man does after dying
    RunTo(Frame() + 3);
    EXPECT_FALSE(dead->activeSelf());

    // Out of range and back: still off. The one Hide switched off comes back.
    body->transform().position(Vec3(30, 0, 1));
    RunTo(Frame() + 2);
    EXPECT_TRUE(walker->activeSelf());
    body->transform().position(Vec3(2, 0, 1));
    RunTo(Frame() + 2);
    EXPECT_FALSE(dead->activeSelf());
    EXPECT_FALSE(walker->activeSelf());

    // Coming back by himself far away, he is hidden, and then shown once the player nears.
    body->transform().position(Vec3(100, 0, 0));
    dead->SetActive(true);
    RunTo(Frame() + 2);
    EXPECT_FALSE(dead->activeSelf());
    body->transform().position(Vec3(3, 0, 0));
    RunTo(Frame() + 2);
    EXPECT_TRUE(dead->activeSelf());
}

}  // namespace
