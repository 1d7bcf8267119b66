// The brumblet's locomotion and the camera rig, on a flat floor through the real frame loop, with
// the stick and the keys scripted.
#include "engine/anim/Anim.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/level/MainConroller.h"
#include "game/player/Char_TP.h"
#include "game/player/Control.h"
#include "game/player/JoystickTest.h"
#include "game/player/MainCam.h"
#include "game/services/AudioM.h"
#include "game/services/PlayerData.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>

using namespace engine;

namespace {

// Drives the player character and the camera rig with scripted input and compares position,
// angles, sound and animator values frame by frame. Key events reach the character through the
// input module, while the stick is written straight into the static joystick that Build installs.
// Tests that use the character call Build first, set the input, run a known number of frames and
// then measure the change. Since Control, JoystickTest and Time hold class-wide state, a test that
// loops over cases resets the world and the class state before it builds again.
constexpr float kDt = 0.02f;

// Key presses by frame.
class KeyScript : public InputSource {
public:
    // A multimap, because one frame can carry several events, such as one key going up while
    // another goes down.
    std::multimap<int, InputEvent> events;
    void Poll(int frame, std::vector<InputEvent>& out) override {
        auto [lo, hi] = events.equal_range(frame);
        for (auto it = lo; it != hi; ++it) out.push_back(it->second);
    }
    // The key counts as down from frame `from` up to but not including `to`: Hold(2, 7, W) gives
    // five held frames, 2 to 6, with the release delivered on frame 7.
    void Hold(int from, int to, KeyCode k) {
        events.insert({from, {InputEvent::Kind::KeyDown, 0, {0, 0}, k}});
        events.insert({to, {InputEvent::Kind::KeyUp, 0, {0, 0}, k}});
    }
};

// Signed shortest turn from a to b in degrees, so that crossing 0/360 does not look like a near
// full turn. From 350 to 10: 10 - 350 + 540 = 200, less 180 gives 20. The result lies in [-180,
// 180) as long as b - a is at least -540; below that fmod would return a negative remainder.
float YawDelta(float a, float b) {
    float d = std::fmod(b - a + 540.0f, 360.0f) - 180.0f;
    return d;
}

class Locomotion : public testing_support::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Audio::Init(AudioBackend::Recording);
        auto src = std::make_unique<KeyScript>();
        // Keeps a plain pointer before ownership moves to Input, so that tests can add events
        // later. It must not be used once TearDown has replaced the source.
        keys = src.get();
        Input::SetSource(std::move(src));
        World::AddModule(&InputModule::Instance());
        PlayerData::maxEnegry = 100;
    }
    void TearDown() override {
        Input::SetSource(nullptr);
        RuntimeTest::TearDown();
    }
    // A floor on `groundLayer` with its top at y 0, the stick, and the brumblet standing on it.
    void Build(int groundLayer = 0) {
        GameObject* floor = World::CreateObject("floor");
        floor->layer(groundLayer);
        auto* box = floor->AddComponent<BoxCollider>();
        box->size = {200, 1, 200};
        floor->transform().position({0, -0.5f, 0});

        joy = World::CreateObject("joystick")->AddComponent<JoystickTest>();
        // The joystick is published by hand, before any frame runs, so the character has it from
        // its first frame on.
        JoystickTest::joy = joy;

        body = World::CreateObject("FROBBIN");
        body->transform().position({0, 1, 0});
        body->AddComponent<CharacterController>();
        source = body->AddComponent<AudioSource>();
        anim = body->AddComponent<Animator>();
        anim->rig("brumblet");
        ch = body->AddComponent<Char_TP>();
        ch->walk = AudioClips::Get("step_soft");
        ch->betonWalk = AudioClips::Get("step_hard");
        ch->gravityForce = 0.5f;
        ch->speedMove = 5;
        ch->speedRotation = 90;
        ch->jumpTime = 10;
        ch->jumpSpeed = 0.1f;
        ch->stepsVolume = 0.7f;
        ch->plAnimator = anim;
        // Tests measure from a body at rest. Without these frames the start-up and the first
        // contact with the floor would mix into the first measured step.
        RunFrames(10, kDt);  // starts and settles on the floor
    }
    void Stick(float x, float y) { joy->speed = Vec2(x, y); }
    Vec3 Pos() const { return body->transform().position(); }
    float Yaw() const { return body->transform().eulerAngles().y; }

    // None of these pointers own anything. SetUp fills `keys`; the others are null until Build and
    // are replaced by each further Build.
    KeyScript* keys = nullptr;
    JoystickTest* joy = nullptr;
    GameObject* body = nullptr;
    AudioSource* source = nullptr;
    Animator* anim = nullptr;
    Char_TP* ch = nullptr;
};

TEST_F(Locomotion, TheStickWalksWithTheFootstepOfTheGroundLayer) {
    struct Case {
        int layer;
        Vec2 stick;
        const char* clip;
        float pitch;  // negative: any pitch in [jy + 0.1, jy + 0.2]
    };
    // With a stick of 0.8 on layer 0 the pitch is not fixed, so -1 selects the range check:
    // anything from 0.9 to 1.0 passes.
    for (Case c : std::vector<Case>{{0, {0, 0.4f}, "step_hard", 0.9f},
                                    {8, {0, 0.8f}, "step_soft", 2.3f},
                                    {8, {0, 0.4f}, "step_soft", 1.4f},
                                    {0, {0, 0.8f}, "step_hard", -1},
                                    {0, {0, -1}, "step_hard", 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " jy " << c.stick.y);
        World::Reset();
        Registry::ResetClassState();
        Build(c.layer);
        // The clip is already checked before the stick moves: the ground layer alone has selected
        // it during Build's settling frames.
        ASSERT_NE(source->clip(), nullptr);
        EXPECT_EQ(source->clip()->name(), c.clip);
        EXPECT_TRUE(source->isPlaying());
        // Gives the pitch a known start. The backward case expects exactly this 1.0 again after
        // its frame.
        source->pitch(1);
        Stick(c.stick.x, c.stick.y);
        Vec3 before = Pos();
        RunFrames(1, kDt);
        Vec3 d = Pos() - before;
        // The body is unrotated, so forward is +z. A stick of 0.4 gives 5 * 0.02 * 0.4 = 0.04
        // units in the frame.
        EXPECT_NEAR(d.z, 5 * kDt * c.stick.y, 1e-4f);
        EXPECT_NEAR(d.x, 0, 1e-4f);
        EXPECT_NEAR(d.y, 0, 1e-4f) << "the floor holds the brumblet";
        if (c.pitch >= 0) {
            EXPECT_NEAR(source->pitch(), c.pitch, 1e-5f);
        } else {
            EXPECT_GE(source->pitch(), c.stick.y + 0.1f - 1e-5f);
            EXPECT_LE(source->pitch(), c.stick.y + 0.2f + 1e-5f);
        }
        EXPECT_FLOAT_EQ(source->volume(), 0.7f);
        EXPECT_FLOAT_EQ(anim->GetFloat("Run"), 0.2f);
    }
    // Standing still on the floor: the gravity speed stays at its base every frame.
    Stick(0, 0);
    // Uses the world left by the last case. Ten idle frames pass first, so that the checks below
    // see only the resting state.
    RunFrames(10, kDt);
    for (int f = 0; f < 5; ++f) {
        RunFrames(1, kDt);
        EXPECT_FLOAT_EQ(ch->g, ch->gravityForce);
    }
}

TEST_F(Locomotion, TurningLevelsTheBodyAndDriftsTowardsTheTurn) {
    for (float jx : {-1.0f, 1.0f, -0.5f}) {
        SCOPED_TRACE(jx);
        World::Reset();
        Registry::ResetClassState();
        Build();
        // The tilt of 10 and 5 degrees gives the levelling something to remove, and the yaw of 30
        // keeps the sideways drift off the world axes.
        body->transform().eulerAngles({10, 30, 5});
        // A value that neither walking (0.2) nor standing (0) produces, so a write to Run while
        // turning would show.
        anim->SetFloat("Run", 0.7f);
        Stick(jx, 0);
        for (int f = 0; f < 3; ++f) {
            Vec3 before = Pos();
            float yaw = Yaw();
            RunFrames(1, kDt);
            // A full stick turns 90 * 0.02 = 1.8 degrees a frame, half a stick 0.9.
            EXPECT_NEAR(YawDelta(yaw, Yaw()), 90 * kDt * jx, 1e-3f);
            Vec3 e = body->transform().eulerAngles();
            EXPECT_NEAR(e.x, 0, 1e-3f);
            EXPECT_NEAR(e.z, 0, 1e-3f);
            // right() is read after the frame, so the drift is expected along the axis already
            // turned. At full stick it is 5 * 0.3 * 0.02 = 0.03 units.
            Vec3 expected = body->transform().right() * (5 * 0.3f * kDt * jx);
            Vec3 d = Pos() - before;
            EXPECT_NEAR(d.x, expected.x, 1e-4f);
            EXPECT_NEAR(d.z, expected.z, 1e-4f);
        }
        EXPECT_FLOAT_EQ(anim->GetFloat("Run"), 0.7f) << "turning alone keeps the last Run";
    }
    // Idle stick: silent and standing.
    Stick(0, 0);
    RunFrames(1, kDt);
    EXPECT_EQ(source->volume(), 0);
    EXPECT_EQ(anim->GetFloat("Run"), 0);
}

TEST_F(Locomotion, KeysStandInForAnIdleStick) {
    Build();
    // The next frame to run is frameCount() + 1, which is b + 2. This is why the first run below
    // covers frames 2 to 7.
    const int b = Time::frameCount() - 1;    // key frames below count as if play began now
    keys->Hold(b + 2, b + 7, KeyCode::W);    // frames 2..6 forward
    keys->Hold(b + 8, b + 11, KeyCode::D);   // frames 8..10 turning right
    keys->Hold(b + 12, b + 14, KeyCode::S);  // frames 12..13 back
    Vec3 start = Pos();
    RunFrames(6, kDt);  // frames 2..7
    // Six frames run but W is held for only five: 5 * 0.02 * 5 = 0.5 units. The sixth, with stick
    // and keys idle, is what brings Run back to 0.
    EXPECT_NEAR(Pos().z - start.z, 5 * kDt * 5, 1e-3f);
    EXPECT_FLOAT_EQ(anim->GetFloat("Run"), 0);
    float yaw = Yaw();
    RunFrames(4, kDt);  // frames 8..11
    EXPECT_NEAR(YawDelta(yaw, Yaw()), 90 * kDt * 3, 1e-2f);
    Vec3 mid = Pos();
    RunFrames(2, kDt);
    Vec3 back = Pos() - mid;
    Vec3 fwd = body->transform().forward();
    // The body has turned by about 5.4 degrees, so the movement is projected onto its own forward
    // axis instead of being read from z. Two frames of S give -0.2.
    EXPECT_NEAR(back.x * fwd.x + back.z * fwd.z, -5 * kDt * 2, 1e-3f);
    // A live joystick wins over the keys.
    keys->Hold(b + 14, b + 16, KeyCode::W);
    Stick(0, -0.5f);
    mid = Pos();
    RunFrames(1, kDt);
    Vec3 d = Pos() - mid;
    // The stick alone would give -0.05. W adds a second step that takes the stick's value, not a
    // forward step, so the sum is -0.1.
    EXPECT_NEAR(d.x * fwd.x + d.z * fwd.z, -2 * 5 * kDt * 0.5f, 1e-3f)
        << "W and the negative stick: two backward steps";
}

TEST_F(Locomotion, AJumpRisesForHalfItsFramesEvenAtTimeScaleZero) {
    Build();
    // Movement scaled by game time would stand still here, so the rise has to come from counting
    // frames.
    Time::timeScale(0);
    float y0 = Pos().y;
    Control::Jump = true;
    RunFrames(1, kDt);
    EXPECT_FALSE(Control::Jump);
    EXPECT_EQ(ch->jump, 1);
    RunFrames(10, kDt);  // jumpT 1..10
    EXPECT_EQ(ch->jump, 1);
    // Six steps, because the frame that took the request rose too: jumpT ran through 0 to 5 while
    // rising, and jumpTime / 2 is 5.
    EXPECT_NEAR(Pos().y - y0, 6 * 0.1f, 1e-4f) << "rising while jumpT <= jumpTime / 2";
    EXPECT_TRUE(anim->GetBool("Attack"));
    RunFrames(1, kDt);  // jumpT 11 > jumpTime
    EXPECT_EQ(ch->jump, 0);
    // The frame that ends the jump still advances the counter, from 11 to 12.
    EXPECT_FLOAT_EQ(ch->jumpT, 12);

    // High in the air a request is dropped; gravity builds up while falling.
    Time::timeScale(1);
    body->transform().position({0, 20, 0});
    Control::Jump = true;
    RunFrames(1, kDt);
    EXPECT_FALSE(Control::Jump);
    EXPECT_EQ(ch->jump, 0);
    float g1 = ch->g;
    RunFrames(1, kDt);
    // Gravity grows by a fixed 0.5 per frame, not by an amount scaled with the frame time.
    EXPECT_FLOAT_EQ(ch->g, g1 + ch->gravityForce);
    EXPECT_LT(Pos().y, 20);
}

TEST_F(Locomotion, SpaceJumpsOnlyFromTheGroundWithTheControllersSound) {
    // The named-sound player, and a player controller that is never activated: only its sound name.
    GameObject* sounds = World::CreateObject("sounds");
    auto* am = sounds->AddComponent<AudioM>();
    am->source = sounds->AddComponent<AudioSource>();
    am->clips = {AudioClips::Get("jump")};
    GameObject* ctl = World::CreateObject("control");
    // Switched off before the component is added, so that Control is never active, not even
    // briefly. The static pointer below is therefore set by hand.
    ctl->SetActive(false);
    auto* control = ctl->AddComponent<Control>();
    control->soundOnJump = "jump";
    Control::control = control;
    Build();
    // Drops whatever was requested while settling, so the count below covers only the two jump
    // frames.
    Audio::ClearRequests();
    // Both frames run below fall inside the hold; the release would come on the third.
    keys->Hold(Time::frameCount() + 1, Time::frameCount() + 3, KeyCode::Space);
    RunFrames(1, kDt);
    EXPECT_EQ(ch->jump, 1);
    EXPECT_FLOAT_EQ(ch->jumpT, 1);
    RunFrames(1, kDt);
    EXPECT_FLOAT_EQ(ch->jumpT, 2) << "held Space does not restart a jump in progress";
    int jumps = 0;
    for (auto& r : Audio::Requests())
        if (r.clip == "jump" && r.kind == AudioRequest::Kind::PlayOneShot) ++jumps;
    EXPECT_EQ(jumps, 1);
}

TEST_F(Locomotion, AnAttackCostsEnergyAndFreezesTheBrumbletForASecond) {
    Build();
    Control::energy = 10;
    // CanHit is more than a query: when it succeeds it spends the energy and starts the attack.
    // When it refuses, the energy stays untouched, as the two later calls check.
    EXPECT_TRUE(ch->CanHit());
    EXPECT_EQ(Control::energy, 0);
    EXPECT_TRUE(ch->playerAttacks);
    Control::energy = 50;
    EXPECT_FALSE(ch->CanHit()) << "during the cool-down";
    EXPECT_EQ(Control::energy, 50);

    body->transform().position({0, 5, 0});  // in the air, and the stick forward
    Stick(0, 1);
    Vec3 p = Pos();
    // 45 frames end at 0.9 s and the next ten at 1.1 s, so the one-second limit is bracketed
    // without depending on the exact frame.
    RunFrames(45, kDt);  // 0.9 s
    EXPECT_TRUE(ch->playerAttacks);
    EXPECT_EQ(Pos(), p) << "no walking and no falling while attacking";
    EXPECT_TRUE(anim->GetBool("Attack"));
    RunFrames(10, kDt);
    EXPECT_FALSE(ch->playerAttacks);
    EXPECT_NE(Pos(), p);

    Control::energy = 9;
    EXPECT_FALSE(ch->CanHit()) << "below energyToHit";
    EXPECT_EQ(Control::energy, 9);
}

TEST_F(Locomotion, ALevelPauseStopsEverything) {
    Build();
    // Created after Build, so the settling frames run unpaused.
    auto* mc = World::CreateObject("level")->AddComponent<MainConroller>();
    mc->pause = true;
    Stick(0, 1);
    Control::Jump = true;
    Vec3 p = Pos();
    RunFrames(3, kDt);
    EXPECT_EQ(Pos(), p);
    EXPECT_TRUE(Control::Jump) << "the request waits for the end of the pause";
    EXPECT_EQ(ch->jump, 0);
}

TEST_F(Locomotion, RespawnPointIsTheStartPlace) {
    Build();
    EXPECT_EQ(ch->reP, Vec3(0, 1, 0));
    EXPECT_EQ(ch->reR, Vec3(0, 0, 0));
}

TEST_F(Locomotion, TheRigClosesAFifthOfTheAngleEachFrameAndStaysLevel) {
    struct Case {
        Vec3 body;  // Euler angles of the followed object
    };
    // The level body allows an exact check of the easing; the tilted one shows that the rig takes
    // over the yaw but not the pitch or roll.
    for (Case c : std::vector<Case>{{{0, 90, 0}}, {{35, 90, 25}}}) {
        SCOPED_TRACE(testing::Message() << c.body.x << " " << c.body.z);
        World::Reset();
        Registry::ResetClassState();
        GameObject* frob = World::CreateObject("FROBBIN");
        auto* rig = World::CreateObject("rig")->AddComponent<MainCam>();
        frob->transform().position({3, 1, -2});
        frob->transform().eulerAngles(c.body);
        float remaining = 90;
        for (int f = 1; f <= 6; ++f) {
            RunFrames(1, kDt);
            Vec3 e = rig->transform().eulerAngles();
            // An angle just below zero may be reported as 359.99; YawDelta folds it to about
            // -0.01.
            EXPECT_NEAR(std::fabs(YawDelta(0, e.x)), 0, 1e-3f);
            EXPECT_NEAR(std::fabs(YawDelta(0, e.z)), 0, 1e-3f);
            float left = 90 - e.y;
            if (c.body.x == 0 && c.body.z == 0) {
                // The remaining angle runs 72, 57.6, 46.1, 36.9, 29.5, 23.6. After six frames 90 -
                // 23.6 = 66.4 degrees are covered, the figure checked after the loop.
                EXPECT_NEAR(left, remaining * 0.8f, 1e-2f) << "frame " << f;
            } else {
                // With a tilted body the yaw gained per frame is not held to an exact fifth, only
                // to steady progress.
                EXPECT_LT(left, remaining);
            }
            remaining = left;
            // Only the rotation is eased; the position matches in every frame, the first included.
            EXPECT_EQ(rig->transform().position(), frob->transform().position());
        }
        if (c.body.x == 0) {
            EXPECT_NEAR(90 - remaining, 66.4f, 0.1f);
        }
        EXPECT_EQ(rig->target.get(), frob);
    }
    // Nothing to follow: one log line, the rig stays put.
    World::Reset();
    Registry::ResetClassState();
    // Earlier cases may have logged the same name, so the count starts from an empty log.
    log_.Clear();
    auto* rig = World::CreateObject("rig")->AddComponent<MainCam>();
    RunFrames(3, kDt);
    EXPECT_EQ(rig->transform().position(), Vec3(0, 0, 0));
    int lines = 0;
    for (auto& t : log_.Texts())
        if (t.find("FROBBIN") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}

}  // namespace

namespace {

// Separate from Locomotion so that none of its parts, such as the floor, the key script or the
// audio set-up, are there to help.
class LocomotionSetUp : public testing_support::RuntimeTest {};

TEST_F(LocomotionSetUp, MissingPartsLogOnceAndTheBrumbletStillWalks) {
    auto* joy = World::CreateObject("joystick")->AddComponent<JoystickTest>();
    JoystickTest::joy = joy;
    GameObject* body = World::CreateObject("PLAYER");  // no mover, no audio source, no animator
    auto* ch = body->AddComponent<Char_TP>();
    ch->speedMove = 5;
    // One frame with the stick at rest lets the character start, so the distance below comes from
    // the five pushed frames alone: 5 * 0.02 * 5 = 0.5.
    RunFrames(1);
    joy->speed = Vec2(0, 1);
    RunFrames(5, 0.02);
    EXPECT_NEAR(body->transform().position().z, 5 * 0.02f * 5, 1e-4f);
    // Six frames have run by now, so a count of 1 also proves that the message is not repeated
    // every frame.
    EXPECT_EQ(log_.Count("no CharacterController"), 1);
    EXPECT_EQ(log_.Count("no AudioSource"), 1);
    EXPECT_EQ(log_.Count("no plAnimator"), 1);
}

}  // namespace
