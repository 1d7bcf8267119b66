// Traffic lights through the real frame loop: phase lengths, pause, overshoot, odd set-ups.
#include "engine/render/Render.h"
#include "game/traffic/TrafficLight.h"
#include "tests/support/Runtime.h"

#include <cmath>
#include <string>

using namespace engine;
using namespace testing_support;

namespace {

constexpr double kDt = 0.02;
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};

class TrafficLights : public RuntimeTest {
protected:
    // A lamp as a scene author makes it: the light source first, then the component.
    TrafficLight* MakeLight(bool withLamp = true, bool authoredRed = true) {
        GameObject* go = GameObject::Create("Crossing light");
        if (withLamp) lamp = go->AddComponent<Light>();
        go->SetActive(false);  // fields are authored before creation, as a scene would
        TrafficLight* t = go->AddComponent<TrafficLight>();
        t->redLight = authoredRed;
        t->Timer = 123;  // overwritten at creation
        go->SetActive(true);
        return t;
    }
    void RunSeconds(double s) { RunFrames(int(std::lround(s / kDt)), kDt); }
    Light* lamp = nullptr;
};

TEST_F(TrafficLights, RedForSevenSecondsThenTenSecondPhasesThatHoldWhilePaused) {
    TrafficLight* t = MakeLight();
    EXPECT_FLOAT_EQ(t->Timer, 7.0f);
    EXPECT_EQ(lamp->color, kRed);

    struct Check {
        double at;
        bool red;
    };
    // Each switch checked a tenth of a second either side.
    const Check plan[] = {{6.9, true}, {7.1, false}, {16.9, false}, {17.1, true}, {26.9, true}, {27.1, false}};
    double now = 0;
    for (const Check& c : plan) {
        RunSeconds(c.at - now);
        now = c.at;
        EXPECT_EQ(t->redLight, c.red) << "at " << c.at << " s";
        EXPECT_EQ(lamp->color, c.red ? kRed : kGreen) << "at " << c.at << " s";
    }

    // Paused: game time stops, so the phase and its timer hold for as long as the pause lasts.
    const float left = t->Timer;
    Time::timeScale(0);
    RunSeconds(30);
    EXPECT_FALSE(t->redLight);
    EXPECT_EQ(lamp->color, kGreen);
    EXPECT_FLOAT_EQ(t->Timer, left);

    Time::timeScale(1);
    RunSeconds(left - 0.1);
    EXPECT_FALSE(t->redLight);
    RunSeconds(0.2);
    EXPECT_TRUE(t->redLight);
    EXPECT_EQ(lamp->color, kRed);
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty());
}

TEST_F(TrafficLights, OvershootingFrameSwitchesOnceAndDropsTheRest) {
    TrafficLight* t = MakeLight();
    RunFrames(1, kDt);
    t->Timer = 0.05f;
    World::Frame(0.3);  // far past the end of the phase
    EXPECT_FALSE(t->redLight);
    EXPECT_FLOAT_EQ(t->Timer, 10.0f) << "the overshoot must not be carried into the new phase";
    World::Frame(0.3);
    EXPECT_FALSE(t->redLight);
    EXPECT_NEAR(t->Timer, 9.7f, 1e-4);
}

TEST_F(TrafficLights, AuthoredGreenStillShowsRedFirstAndStaysRedSeventeenSeconds) {
    TrafficLight* t = MakeLight(true, false);
    EXPECT_FALSE(t->redLight);
    EXPECT_EQ(lamp->color, kRed);
    RunSeconds(7.1);
    EXPECT_TRUE(t->redLight);
    EXPECT_EQ(lamp->color, kRed);
    RunSeconds(16.9 - 7.1);
    EXPECT_EQ(lamp->color, kRed);
    RunSeconds(0.2);
    EXPECT_FALSE(t->redLight);
    EXPECT_EQ(lamp->color, kGreen);
}

TEST_F(TrafficLights, CustomColoursAndAMissingLampAreHandled) {
    // Colours authored per light are the ones shown.
    TrafficLight* t = MakeLight();
    t->color1 = Color{0, 0, 1, 1};
    RunSeconds(7.1);
    EXPECT_EQ(lamp->color, (Color{0, 0, 1, 1}));

    // Without a light source the flag still alternates; one warning, not one per switch.
    log_.Clear();
    TrafficLight* bare = MakeLight(false);
    RunSeconds(17.1);
    EXPECT_TRUE(bare->redLight);
    EXPECT_EQ(log_.Count("no Light"), 1);
}

}  // namespace
