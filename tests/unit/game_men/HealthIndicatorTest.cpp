// The floating health bar: its fill's width follows the value with y and z scale 1 whatever the
// scene set, it fades in and out over anim_time, and it turns to the main camera about the
// vertical axis only.
#include "tests/unit/game_men/MenFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace men_test;

namespace {

class Bar : public testing_support::RuntimeTest {
protected:
    // A bar under a tilted, turned parent; the fill has the given scene scale.
    HealthIndicator* Make(Vec3 fillScale, float animTime = 0.5f) {
        GameObject* holder = GameObject::Create("Holder");
        holder->transform().position(Vec3(3, 1, 4));
        holder->transform().rotation(Quaternion::Euler(20, 70, 10));
        GameObject* barObject = GameObject::Create("Bar");
        barObject->transform().SetParent(&holder->transform(), false);
        barObject->transform().localPosition(Vec3(0, 2, 0));
        GameObject* b = GameObject::Create("Back");
        b->transform().SetParent(&barObject->transform(), false);
        GameObject* f = GameObject::Create("Fill");
        f->transform().SetParent(&barObject->transform(), false);
        f->transform().localScale(fillScale);
        back = b->AddComponent<SpriteRenderer>();
        fill = f->AddComponent<SpriteRenderer>();
        fill->color = Color(0.9f, 0.1f, 0.1f, 1);
        auto* bar = barObject->AddComponent<HealthIndicator>();
        bar->sr_fill = fill;
        bar->sr_back = back;
        bar->anim_time = animTime;
        return bar;
    }
    GameObject* MakeCamera(Vec3 at) {
        GameObject* cam = GameObject::Create("MainCamera");
        cam->tag("MainCamera");
        cam->transform().position(at);
        cam->AddComponent<Camera>();
        return cam;
    }
    SpriteRenderer* fill = nullptr;
    SpriteRenderer* back = nullptr;
};

TEST_F(Bar, TheFillKeepsYAndZScaleOneWhateverItsSceneScale) {
    const Vec3 scales[] = {{2, 3, 4}, {0.5f, 0.2f, 9}, {1, 1, 1}, {-3, 2, 2}};
    for (Vec3 s : scales) {
        SCOPED_TRACE(testing::PrintToString(std::vector<float>{s.x, s.y, s.z}));
        HealthIndicator* bar = Make(s);
        bar->Init();
        EXPECT_FLOAT_EQ(bar->value(), 1.0f);
        // Init takes the scene scale but leaves it alone; only a value changes it.
        EXPECT_EQ(fill->transform().localScale(), s);
        bar->value(1);
        EXPECT_EQ(fill->transform().localScale(), Vec3(s.x, 1, 1));
        bar->value(0.25f);
        EXPECT_EQ(fill->transform().localScale(), Vec3(s.x * 0.25f, 1, 1));
        EXPECT_FLOAT_EQ(bar->value(), 0.25f);
        // Init runs once: a later Init does not take the shrunk fill as full.
        bar->Init();
        bar->value(1);
        EXPECT_EQ(fill->transform().localScale(), Vec3(s.x, 1, 1));
        World::Destroy(&bar->transform().parent()->gameObject());
        RunFrames(1);
    }
}

class TownBar : public TownTest {};

TEST_F(TownBar, TheMansBarStartsFullWithItsFillFlattenedAndFadesIn) {
    // The fixture's fill is scaled (2, 3, 4) in the scene.
    GameObject* f = World::Find("Man/Bar/Fill");
    EXPECT_EQ(f->transform().localScale(), Vec3(2, 3, 4));
    RunFrames(1, kDt);
    EXPECT_EQ(f->transform().localScale(), Vec3(2, 1, 1));
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    RunFrames(12, kDt);
    EXPECT_NEAR(fill->color.a, 0.48f, 1e-4f);
    RunFrames(20, kDt);
    EXPECT_GE(fill->color.a, 1.0f - 1e-5f);
    EXPECT_GE(back->color.a, 1.0f - 1e-5f);
}

TEST_F(Bar, ShowFadesInAndHideFadesOutOverAnimTime) {
    HealthIndicator* bar = Make(Vec3(2, 1, 1), 0.5f);
    bar->Init();
    RunFrames(1, kDt);
    bar->Show();
    // Nothing changes until the first frame has passed.
    EXPECT_EQ(fill->color, Color(0.9f, 0.1f, 0.1f, 1));
    RunFrames(1, kDt);
    EXPECT_NEAR(fill->color.a, 0.04f, 1e-4f);
    EXPECT_EQ(fill->color.r, 1.0f);
    EXPECT_EQ(fill->color.g, 1.0f);
    EXPECT_EQ(fill->color.b, 1.0f);
    RunFrames(11, kDt);
    EXPECT_NEAR(fill->color.a, 0.48f, 1e-4f);
    EXPECT_NEAR(back->color.a, 0.48f, 1e-4f);
    RunFrames(20, kDt);
    // Ends at 1, or a hair above it in the last frame.
    EXPECT_GE(fill->color.a, 1.0f - 1e-5f);
    EXPECT_LE(fill->color.a, 1.0f + 0.04f + 1e-5f);
    const float shown = fill->color.a;
    RunFrames(10, kDt);
    EXPECT_EQ(fill->color.a, shown);  // the routine has ended

    bar->Hide();
    RunFrames(5, kDt);
    EXPECT_NEAR(fill->color.a, 0.8f, 1e-4f);
    EXPECT_NEAR(back->color.a, 0.8f, 1e-4f);
    RunFrames(30, kDt);
    EXPECT_LE(fill->color.a, 1e-5f);
    EXPECT_GE(fill->color.a, -0.04f - 1e-5f);
    EXPECT_EQ(fill->color.r, 1.0f);

    // A fade follows game time: paused, it holds.
    bar->Show();
    RunFrames(5, kDt);
    const float part = fill->color.a;
    Time::timeScale(0);
    RunFrames(10, kDt);
    EXPECT_EQ(fill->color.a, part);
    Time::timeScale(1);
}

TEST_F(Bar, WithoutAFadeTimeShowAndHideAreImmediate) {
    HealthIndicator* bar = Make(Vec3(1, 1, 1), 0);
    bar->Init();
    bar->Hide();
    EXPECT_EQ(fill->color.a, 0.0f);
    bar->Show();
    EXPECT_EQ(fill->color.a, 1.0f);
    EXPECT_EQ(back->color.a, 1.0f);
}

TEST_F(Bar, ItTurnsToTheMainCameraAboutTheVerticalAxisOnly) {
    HealthIndicator* bar = Make(Vec3(1, 1, 1));
    GameObject* cam = MakeCamera(Vec3(-20, 40, -10));
    const Vec3 spots[] = {{-20, 40, -10}, {30, -5, 4}, {3, 50, 40}};
    for (Vec3 at : spots) {
        cam->transform().position(at);
        RunFrames(1, kDt);
        Transform& t = bar->transform();
        const Vec3 e = t.eulerAngles();
        EXPECT_NEAR(std::fmod(e.x + 360.0f, 360.0f), 0.0f, 1e-3f);
        EXPECT_NEAR(std::fmod(e.z + 360.0f, 360.0f), 0.0f, 1e-3f);
        Vec3 flat = at - t.position();
        flat.y = 0;
        EXPECT_NEAR(glm::dot(t.forward(), Vector3::Normalize(flat)), 1.0f, 1e-4f);
        EXPECT_NEAR(t.forward().y, 0.0f, 1e-5f);
    }
    // No camera: it stays as it was.
    const Quat before = bar->transform().rotation();
    World::Destroy(cam);
    RunFrames(2, kDt);
    EXPECT_TRUE(Quaternion::Angle(bar->transform().rotation(), before) < 1e-3f);
}

TEST_F(Bar, ABarWithoutSpritesOrCameraDoesNotCrash) {
    GameObject* go = GameObject::Create("Bare");
    auto* bar = go->AddComponent<HealthIndicator>();
    bar->Init();
    bar->value(0.5f);
    EXPECT_EQ(bar->value(), 0.0f);
    bar->Show();
    bar->Hide();
    RunFrames(40, kDt);
    EXPECT_EQ(log_.Count("has no sr_fill"), 1);
}

}  // namespace
