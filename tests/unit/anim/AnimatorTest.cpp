// The animation controller: parameters drive the rig's parts through the frame loop.
#include "engine/anim/Anim.h"
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>

namespace {
using namespace engine;
using testing_support::RuntimeTest;

// Runs controllers on small figures and measures how far their parts move from rest. Puppet builds
// a root with one child per part and gives it a rig; the tests then set parameters, run frames,
// and turn the local poses into numbers with Away, Pitch and MostAway. root_ is the figure built
// last and the one Part searches, so parts of another figure have to be found through its own
// transform. A rig file written by a test must be in place before Puppet names it.
class AnimatorTest : public RuntimeTest {
protected:
    // An object with a child for each part, and a controller with the rig.
    Animator* Puppet(const std::string& rig, std::vector<std::string> parts = {}, const std::string& name = "Puppet") {
        // An empty list means every part the rig names, which needs a rig that loads. A test that
        // wants a part left out passes its own list.
        if (parts.empty()) parts = Rigs::Get(rig)->Parts();
        root_ = GameObject::Create(name);
        // Passing false keeps the local pose as it is instead of the world one, so the parts start
        // at the zero offset and identity rotation that Away measures from.
        for (auto& p : parts) GameObject::Create(p)->transform().SetParent(&root_->transform(), false);
        auto* a = root_->AddComponent<Animator>();
        a->rig(rig);
        return a;
    }
    // The name must belong to a part of the current figure, since the result of Find is
    // dereferenced unchecked.
    Transform& Part(const std::string& name) { return *root_->transform().Find(name); }
    // How far a part is from its rest pose: degrees plus centimetres.
    static float Away(const Transform& t) {
        // One sum covers parts that turn and parts that slide: 6 degrees and 0.02 units give 6 + 2
        // = 8.
        return Quaternion::Angle(t.localRotation(), Quaternion::identity) + 100 * Vector3::Magnitude(t.localPosition());
    }
    // Signed swing about x, in degrees.
    static float Pitch(const Transform& t) {
        // A turn by t about x has x = sin(t/2) and w = cos(t/2), so twice their arctangent gives t
        // back with its sign. For 20 degrees, x is 0.174 and w is 0.985. It is meaningful only for
        // parts that turn about x alone.
        return 2 * std::atan2(t.localRotation().x, t.localRotation().w) * Mathf::Rad2Deg;
    }
    // The largest distance from rest a part reaches over some frames.
    float MostAway(const std::string& part, int frames, const std::function<void()>& each = {}) {
        float most = 0;
        for (int i = 0; i < frames; ++i) {
            // Called before the frame, so what it sets or moves is already there when the animator
            // updates.
            if (each) each();
            RunFrames(1);
            most = std::max(most, Away(Part(part)));
        }
        return most;
    }
    GameObject* root_ = nullptr;
};

// One rig, the part to watch on it, and what makes that part move. drive is repeated before each
// measured frame, so it may set a lasting value or make one step of a movement.
struct Gait {
    const char* rig;
    const char* part;
    std::function<void(Animator&)> drive;
};

class RigGaitTest : public AnimatorTest, public ::testing::WithParamInterface<Gait> {};

TEST_P(RigGaitTest, ThePartStaysStillIdleAndMovesWhenDriven) {
    const Gait& g = GetParam();
    Animator* a = Puppet(g.rig);
    // The idle run comes first on the same figure, so the movement in the second run can only come
    // from drive.
    EXPECT_LT(MostAway(g.part, 75), 0.5f);
    EXPECT_GT(MostAway(g.part, 75, [&] { g.drive(*a); }), 8.0f);
}

INSTANTIATE_TEST_SUITE_P(Shipped, RigGaitTest,
                         ::testing::Values(Gait{"brumblet", "LegFL", [](Animator& a) { a.SetFloat("Run", 0.2f); }},
                                           Gait{"pedestrian", "LegL", [](Animator& a) { a.SetInteger("switch", 1); }},
                                           Gait{"man", "LegL", [](Animator& a) { a.SetFloat("speed", 1.1f); }},
                                           Gait{"dog", "LegFL", [](Animator& a) { a.SetFloat("speed", 1.1f); }},
                                           Gait{"cat", "LegFL", [](Animator& a) { a.SetInteger("switch", 1); }},
                                           Gait{"car", "WheelFL",
                                                [](Animator& a) {
                                                    // The wheels have no parameter set here; they answer
                                                    // to the object's own travel, 0.1 units a frame.
                                                    a.transform().Translate({0, 0, 0.1f});
                                                }}),
                         [](const auto& info) { return std::string(info.param.rig); });

TEST_F(AnimatorTest, TheBrumbletTrotsInDiagonalPairsWithRunAndSettlesWhenItStops) {
    Animator* a = Puppet("brumblet");
    a->SetFloat("Run", 0.2f);
    // Lets the trot build up before any leg is compared.
    RunFrames(25);
    float strongest = 0;
    for (int i = 0; i < 50; ++i) {
        RunFrames(1);
        float fl = Pitch(Part("LegFL"));
        // Near the middle of a swing the signs of two legs may differ by a hair, so only clear
        // swings are compared. At 20 and 18 degrees the product is 360, the same side; at 20 and
        // -19 it is -380, opposite sides.
        if (std::abs(fl) < 15) continue;
        strongest = std::max(strongest, std::abs(fl));
        EXPECT_GT(fl * Pitch(Part("LegBR")), 0) << "diagonal legs swing together";
        EXPECT_LT(fl * Pitch(Part("LegFR")), 0) << "front legs swing apart";
    }
    // Also proves that the loop did not skip all its frames, which would have left the two sign
    // checks unused.
    EXPECT_GT(strongest, 20.0f);

    a->SetFloat("Run", 0);
    RunFrames(50);
    for (const char* leg : {"LegFL", "LegFR", "LegBL", "LegBR"}) EXPECT_LT(Away(Part(leg)), 1.0f) << leg;
}

TEST_F(AnimatorTest, APedestrianRunsWithWiderAndQuickerStridesThanItWalks) {
    Animator* a = Puppet("pedestrian");
    // Returns the widest angle of the left leg and how often it passed the middle in 150 frames.
    // The 25 frames before measuring keep the change from the previous gait out of the figures.
    auto stride = [&](int value, float speed) {
        a->SetInteger("switch", value);
        a->speed = speed;
        RunFrames(25);
        float widest = 0;
        int swings = 0;
        float last = Pitch(Part("LegL"));
        for (int i = 0; i < 150; ++i) {
            RunFrames(1);
            float now = Pitch(Part("LegL"));
            widest = std::max(widest, std::abs(now));
            // Counts a change of sign, so going from -3 to 4 degrees adds one and a full stride
            // there and back adds two.
            swings += (now > 0) != (last > 0);
            last = now;
        }
        return std::pair(widest, swings);
    };
    auto [walkWidth, walkSwings] = stride(1, 0.7f);  // as the pedestrians set it
    auto [runWidth, runSwings] = stride(2, 1.0f);
    EXPECT_GT(runWidth, walkWidth * 1.2f);
    // The two speeds differ by a factor of 1.0 / 0.7, about 1.43, so twice the swings asks for
    // more than that ratio alone.
    EXPECT_GT(runSwings, walkSwings * 2);
}

// A rig whose action is easy to see: the arm lunges one unit forward for half a second.
constexpr const char* kActionRig = R"({"parameters": {"Attack": "trigger"},
    "actions": [{"trigger": "Attack", "duration": 0.5, "motions": [{"part": "Arm", "lunge": "z", "amplitude": 1}]}]})";

// script is called before each frame with a count from 0, and lunges is how many separate times
// the arm must go out.
struct TriggerCase {
    const char* name;
    std::function<void(Animator&, int frame)> script;
    int lunges;
};

class TriggerTest : public AnimatorTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTest, EachSetTriggerPlaysTheActionOnce) {
    // The file and the data directory have to be set before Puppet assigns the rig by name.
    WriteFile("rigs/puncher.json", kActionRig);
    Data::SetDir(dir_);
    Animator* a = Puppet("puncher", {"Arm"});
    int lunges = 0;
    bool out = false;
    // Three actions of 30 frames end near frame 90, so 100 frames also leave time to come back to
    // rest.
    for (int frame = 0; frame < 100; ++frame) {
        GetParam().script(*a, frame);
        RunFrames(1);
        bool now = Part("Arm").localPosition().z > 0.5f;
        // Counts only the frame in which the arm passes half its reach. It must drop back to 0.5
        // or less before another lunge can count.
        lunges += now && !out;
        out = now;
    }
    EXPECT_EQ(lunges, GetParam().lunges);
    EXPECT_EQ(Part("Arm").localPosition().z, 0.0f) << "back at rest";
}

INSTANTIATE_TEST_SUITE_P(
    Actions, TriggerTest,
    ::testing::Values(TriggerCase{"SetOnce",
                                  [](Animator& a, int f) {
                                      if (f == 0) a.SetTrigger("Attack");
                                  },
                                  1},
                      TriggerCase{"SetTwiceBeforeItPlays",
                                  [](Animator& a, int f) {
                                      // A trigger is a flag and not a counter, so the second set
                                      // adds nothing.
                                      if (f == 3) {
                                          a.SetTrigger("Attack");
                                          a.SetTrigger("Attack");
                                      }
                                  },
                                  1},
                      TriggerCase{"ResetBeforeItPlays",
                                  [](Animator& a, int f) {
                                      // No frame runs between the two calls, so the animator never
                                      // sees the trigger set.
                                      if (f == 0) {
                                          a.SetTrigger("Attack");
                                          a.ResetTrigger("Attack");
                                      }
                                  },
                                  0},
                      TriggerCase{"SetAgainWhilePlaying",
                                  [](Animator& a, int f) {
                                      // Frame 10 falls inside the first action, which lasts about
                                      // 30 frames; the trigger stays set until that ends and then
                                      // starts the second.
                                      if (f == 0 || f == 10) a.SetTrigger("Attack");
                                  },
                                  2},
                      // Held like a button: the trigger left set at the end of one action starts the next.
                      TriggerCase{"SetEveryFrameForAWhile",
                                  [](Animator& a, int f) {
                                      // Actions start near frames 0, 30 and 60. The sets up to
                                      // frame 39 renew the trigger after the second start, which
                                      // gives the third; nothing renews it after that.
                                      if (f < 40) a.SetTrigger("Attack");
                                  },
                                  3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, ATriggerIsConsumedWhenItsActionStarts) {
    WriteFile("rigs/puncher.json", kActionRig);
    Data::SetDir(dir_);
    Animator* a = Puppet("puncher", {"Arm"});
    a->SetTrigger("Attack");
    // Read as a bool, a trigger tells whether it is still waiting to be taken.
    EXPECT_TRUE(a->GetBool("Attack"));
    RunFrames(1);
    EXPECT_FALSE(a->GetBool("Attack"));
    EXPECT_TRUE(a->IsPlaying("Attack"));
    // With the frame before, 31 have run, just past the half second of the action.
    RunFrames(30);
    EXPECT_FALSE(a->IsPlaying("Attack"));
}

TEST_F(AnimatorTest, AHeldControllerKeepsItsPose) {
    struct Hold {
        const char* how;
        void (*hold)(Animator&);
        void (*release)(Animator&);
    };
    const Hold holds[] = {
        {"disabled", [](Animator& a) { a.enabled(false); }, [](Animator& a) { a.enabled(true); }},
        {"speed 0", [](Animator& a) { a.speed = 0; }, [](Animator& a) { a.speed = 1; }},
    };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.how);
        // Clears the figure of the previous case. root_ is stale from here until Puppet sets it
        // again.
        World::Reset();
        Animator* a = Puppet("brumblet");
        a->SetFloat("Run", 0.2f);
        RunFrames(20);
        h.hold(*a);
        Quat leg = Part("LegFL").localRotation();
        Vec3 body = Part("Body").localPosition();
        // A figure at rest would pass the checks below without holding anything.
        ASSERT_GT(Away(Part("LegFL")), 1.0f);
        // Either change would move a running animator, and 60 frames is ample time for it to show.
        a->SetFloat("Run", 0);
        a->SetTrigger("Attack");
        RunFrames(60);
        EXPECT_EQ(Part("LegFL").localRotation(), leg);
        EXPECT_EQ(Part("Body").localPosition(), body);
        h.release(*a);
        RunFrames(5);
        EXPECT_NE(Part("LegFL").localRotation(), leg) << "moves on once released";
        EXPECT_TRUE(a->IsPlaying("Attack")) << "the trigger set while held still plays";
    }
}

TEST_F(AnimatorTest, UnknownParametersAndWrongTypesWarnOncePerRig) {
    Animator* a = Puppet("brumblet");
    // A second figure on the same rig shows that the warning is kept per rig, not per animator.
    Animator* b = Puppet("brumblet", {}, "Second");
    for (Animator* x : {a, b}) {
        for (int i = 0; i < 3; ++i) {
            x->SetFloat("Speed", 1);
            EXPECT_EQ(x->GetFloat("Speed"), 0.0f);
            // Run is a float in this rig, so the integer is converted to 1.0 and the mismatch is
            // reported.
            x->SetInteger("Run", 1);
        }
    }
    EXPECT_FALSE(a->HasParameter("Speed"));
    EXPECT_EQ(a->GetFloat("Run"), 1.0f) << "the value is taken in the parameter's own type";
    auto lines = log_.Texts(LogLevel::Warning);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(log_.Count("'Speed'"), 1);
    EXPECT_EQ(log_.Count("'Run'"), 1);
}

TEST_F(AnimatorTest, WithoutARigParametersAreMadeByTheirFirstSet) {
    auto* a = GameObject::Create("Plain")->AddComponent<Animator>();
    a->SetInteger("switch", 2);
    a->SetFloat("speed", 1.1f);
    a->SetTrigger("Attack");
    RunFrames(3);
    EXPECT_EQ(a->GetInteger("switch"), 2);
    EXPECT_FLOAT_EQ(a->GetFloat("speed"), 1.1f);
    EXPECT_TRUE(a->GetBool("Attack")) << "no action consumes it";
    // Reading an unknown name gives zero, and without a rig it is not worth a warning.
    EXPECT_EQ(a->GetFloat("never set"), 0.0f);
    EXPECT_TRUE(log_.Texts(LogLevel::Warning).empty());
}

TEST_F(AnimatorTest, AMissingRigOrPartWarnsOnceAndTheRestMoves) {
    auto* lost = GameObject::Create("Lost")->AddComponent<Animator>();
    lost->rig("no_such_rig");
    // A rig that can't be found leaves the animator as if it had none: the first set makes the
    // parameter.
    lost->SetInteger("switch", 1);
    EXPECT_EQ(lost->GetInteger("switch"), 1);

    Animator* a = Puppet("brumblet", {"Body", "Head", "LegFL", "LegFR", "LegBL", "LegBR"});  // no tail
    a->SetFloat("Run", 0.2f);
    EXPECT_GT(MostAway("LegFL", 50), 8.0f);
    auto lines = log_.Texts(LogLevel::Warning);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(log_.Count("no_such_rig"), 1);
    EXPECT_EQ(log_.Count("'Tail'"), 1);
}

TEST_F(AnimatorTest, ChangingTheRigPutsThePartsBackAtRest) {
    Animator* a = Puppet("brumblet");
    // Moved after the rig is assigned but before a frame runs; this offset has to outlast both the
    // trot and the change of rig.
    Part("LegFL").localPosition({0.2f, -0.1f, 0.3f});
    a->SetFloat("Run", 0.2f);
    RunFrames(30);
    ASSERT_GT(Quaternion::Angle(Part("LegFL").localRotation(), Quaternion::identity), 1.0f);
    a->rig("");
    // No frame runs in between, so the assignment itself must put the leg back.
    EXPECT_EQ(Part("LegFL").localRotation(), Quaternion::identity);
    EXPECT_EQ(Part("LegFL").localPosition(), Vec3(0.2f, -0.1f, 0.3f));
    EXPECT_FALSE(a->HasParameter("Run"));
}

TEST_F(AnimatorTest, AControllerFromSceneDataAndItsCopyEachMoveTheirOwnParts) {
    auto scene = WriteFile("scene.json", R"({"objects": [{"name": "Walker",
        "components": [{"type": "Animator", "rig": "pedestrian", "speed": 0.7}],
        "children": [{"name": "Body"}, {"name": "Head"}, {"name": "LegL"}, {"name": "LegR"}, {"name": "ArmL"}, {"name": "ArmR"}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(scene.string()));
    GameObject* walker = World::Find("Walker");
    auto* a = walker->GetComponent<Animator>();
    EXPECT_EQ(a->rig(), "pedestrian");
    EXPECT_FLOAT_EQ(a->speed, 0.7f);
    EXPECT_TRUE(a->HasParameter("switch"));

    GameObject* copy = World::Instantiate(*walker, Vec3{5, 0, 0}, Quaternion::identity);
    // Set on the copy alone. Both figures have a LegL, so the test fails if they share parameters
    // or if the copy drives the original's parts.
    copy->GetComponent<Animator>()->SetInteger("switch", 2);
    RunFrames(60);
    EXPECT_LT(Away(*walker->transform().Find("LegL")), 0.5f) << "the original stands";
    EXPECT_GT(Away(*copy->transform().Find("LegL")), 5.0f) << "the copy runs";
}

}  // namespace
