// Figures no camera can see keep their motions running but write their pose only when a view may
// see them, when their animator stops, or when the scene is read whole: what anyone sees or
// reads is the pose an animator writing every frame would show.
#include "engine/anim/Anim.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/render/RenderModule.h"
#include "tests/support/RenderedWorld.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {
using namespace engine;

const char* const kParts[] = {"Body", "Head", "LegL", "LegR", "ArmL", "ArmR"};

class HeldPoseTest : public testing_support::RenderedWorldTest {
protected:
    // A man on the "man" rig: the head on the body, the limbs on the object, a mesh on each. A
    // twin with a tagged head is never held (the game could look it up), so it shows the pose of
    // an animator that writes every frame.
    Animator* Figure(const std::string& name, Vec3 at, bool twin = false) {
        GameObject* root = World::CreateObject(name);
        root->transform().position(at);
        for (const char* p : kParts) {
            GameObject* part = World::CreateObject(p);
            Transform* parent = std::string(p) == "Head" ? root->transform().Find("Body") : &root->transform();
            part->transform().SetParent(parent, false);
            part->transform().localPosition({0, std::string(p) == "Head" ? 0.6f : 0.9f, 0});
            part->AddComponent<MeshRenderer>();
        }
        if (twin) root->transform().Find("Body/Head")->gameObject().tag("Twin");
        auto* a = root->AddComponent<Animator>();
        a->rig("man");
        return a;
    }
    static Transform& Part(Animator& a, const char* p) {
        return std::string(p) == "Head" ? *a.transform().Find("Body/Head") : *a.transform().Find(p);
    }
    // Every part of both placed exactly alike.
    static void ExpectSamePose(Animator& a, Animator& b, const std::string& when) {
        for (const char* p : kParts) {
            EXPECT_EQ(Part(a, p).localPosition(), Part(b, p).localPosition()) << p << " " << when;
            EXPECT_EQ(Part(a, p).localRotation(), Part(b, p).localRotation()) << p << " " << when;
        }
    }
    static bool AtRest(Animator& a) {
        return Part(a, "LegL").localRotation() == Quat(1, 0, 0, 0) &&
               Part(a, "ArmL").localRotation() == Quat(1, 0, 0, 0);
    }
    static Camera* MakeCamera(const char* name, Vec3 at, Vec3 euler, float depth = 0) {
        GameObject* go = World::CreateObject(name);
        go->transform().position(at);
        go->transform().eulerAngles(euler);
        auto* cam = go->AddComponent<Camera>();
        cam->depth = depth;
        return cam;
    }
    static bool Drawn(const Animator& a) {
        for (const auto& view : render::LastFrame().views)
            for (const Component* c : view.drawn)
                if (c->transform().IsChildOf(a.transform())) return true;
        return false;
    }
    // Both stride and punch now and then, the same way.
    static void Drive(int frame, std::initializer_list<Animator*> all) {
        for (Animator* a : all) {
            a->SetFloat("speed", frame % 90 < 60 ? 1.1f : 0.0f);
            if (frame % 37 == 5) a->SetTrigger("Attack");
        }
    }
};

TEST_F(HeldPoseTest, AFigureOffCameraRunsOnAndShowsTheEagerPoseWheneverItIsDrawn) {
    // It walks from behind the camera across its view and out again; its twin walks beside it
    // far outside the view.
    Camera* cam = MakeCamera("Camera", {0, 1, 0}, {0, 0, 0});
    cam->farClipPlane = 60;
    Animator* man = Figure("Man", {-40, 0, 20});
    Animator* twin = Figure("Twin", {-40, 0, 500}, true);
    int held = 0, drawn = 0;
    for (int frame = 0; frame < 200; ++frame) {
        Drive(frame, {man, twin});
        man->transform().Translate({0.4f, 0, 0}, Space::World);
        twin->transform().Translate({0.4f, 0, 0}, Space::World);
        RunFrames(1);
        EXPECT_EQ(man->GetBool("Attack"), twin->GetBool("Attack")) << "the trigger is taken alike, frame " << frame;
        EXPECT_EQ(man->IsPlaying("Attack"), twin->IsPlaying("Attack")) << "frame " << frame;
        if (Drawn(*man)) {
            ++drawn;
            ExpectSamePose(*man, *twin, "drawn in frame " + std::to_string(frame));
        } else if (!(Part(*man, "LegL").localRotation() == Part(*twin, "LegL").localRotation())) {
            ++held;
        }
    }
    EXPECT_GT(drawn, 20) << "it crosses the view";
    EXPECT_GT(held, 40) << "out of view its pose waits";

    // Turned to, it shows at once the pose it would have had all along.
    man->transform().position({0, 0, -30});
    RunFrames(30);
    EXPECT_FALSE(Drawn(*man));
    cam->transform().eulerAngles({0, 180, 0});
    RunFrames(1);
    EXPECT_TRUE(Drawn(*man));
    ExpectSamePose(*man, *twin, "the frame it comes into view");
}

TEST_F(HeldPoseTest, TheStateDumpAndHashReadTheEagerPose) {
    // One run with the figure out of view, one with it in view all along (posed every frame):
    // the dumps of the figure and the hashes agree.
    auto run = [&](bool inView, uint64_t& hash) {
        World::Reset();
        MakeCamera("Camera", {0, 1, 0}, {0, 0, 0});
        Animator* man = Figure("Man", {0, 0, inView ? 10.0f : -10.0f});
        for (int frame = 0; frame < 77; ++frame) {
            Drive(frame, {man});
            RunFrames(1);
        }
        man->transform().position({0, 0, 0});  // both dumps read the same placement of the figure
        Json dump = World::DumpState();
        hash = World::StateHash();
        EXPECT_FALSE(AtRest(*man)) << "it walks";
        Json figure = Json::array();
        for (const Json& o : dump["objects"])
            if (o["path"].get<std::string>().rfind("Man", 0) == 0) figure.push_back(o);
        return figure;
    };
    uint64_t seenHash = 0, unseenHash = 0;
    Json unseen = run(false, unseenHash);
    Json seen = run(true, seenHash);
    ASSERT_EQ(unseen.size(), 7u);
    EXPECT_EQ(unseen, seen);
    EXPECT_EQ(unseenHash, seenHash);
}

struct Burden {
    const char* what;
    std::function<void(Animator&)> add;
    bool held;
};

class HeldPoseBurdenTest : public HeldPoseTest, public ::testing::WithParamInterface<Burden> {};

TEST_P(HeldPoseBurdenTest, OnlyAFigureOfPlainMeshesIsHeld) {
    MakeCamera("Camera", {0, 1, 0}, {0, 0, 0});
    Animator* man = Figure("Man", {0, 0, -10});
    GetParam().add(*man);
    man->Rebind();
    for (int frame = 0; frame < 40; ++frame) {
        Drive(frame, {man});
        RunFrames(1);
        EXPECT_FALSE(Drawn(*man));
    }
    EXPECT_EQ(AtRest(*man), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, HeldPoseBurdenTest,
    ::testing::Values(Burden{"PlainMeshes", [](Animator&) {}, true},
                      Burden{"ColliderOnAPart",
                             [](Animator& a) { a.transform().Find("LegL")->gameObject().AddComponent<BoxCollider>(); },
                             false},
                      Burden{"TriggerBelowAPart",
                             [](Animator& a) {
                                 GameObject* hand = World::CreateObject("Hand");
                                 hand->transform().SetParent(a.transform().Find("ArmR"), false);
                                 hand->AddComponent<SphereCollider>()->isTrigger = true;
                             },
                             false},
                      Burden{"BodyBelowAPart",
                             [](Animator& a) {
                                 a.transform().Find("Body")->gameObject().AddComponent<Rigidbody>()->isKinematic = true;
                             },
                             false},
                      Burden{"BehaviourBelowAPart",
                             [](Animator& a) {
                                 a.transform().Find("Body/Head")->gameObject().AddComponent<testing_support::Probe>();
                             },
                             false},
                      Burden{"PartUnderAnotherObject",
                             [](Animator& a) {
                                 GameObject* hips = World::CreateObject("Hips");
                                 hips->transform().SetParent(&a.transform(), false);
                                 a.transform().Find("LegR")->SetParent(&hips->transform(), false);
                             },
                             false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HeldPoseTest, AStoppedAnimatorHoldsThePoseOfItsLastFrame) {
    MakeCamera("Camera", {0, 1, 0}, {0, 0, 0});
    struct Stop {
        const char* how;
        std::function<void(Animator&, bool)> set;
    };
    const Stop stops[] = {{"disabled", [](Animator& a, bool on) { a.enabled(on); }},
                          {"deactivated", [](Animator& a, bool on) { a.gameObject().SetActive(on); }}};
    for (const Stop& stop : stops) {
        Animator* man = Figure("Man", {0, 0, -10});
        Animator* twin = Figure("Twin", {0, 0, -500}, true);
        for (int frame = 0; frame < 50; ++frame) {
            Drive(frame, {man, twin});
            RunFrames(1);
        }
        stop.set(*man, false);
        stop.set(*twin, false);
        ExpectSamePose(*man, *twin, std::string(stop.how) + " out of view");
        EXPECT_FALSE(AtRest(*man)) << stop.how;
        // Seen later, still that pose; started again, it goes on alike.
        man->transform().position({0, 0, 10});
        RunFrames(5);
        ExpectSamePose(*man, *twin, std::string(stop.how) + ", then seen");
        stop.set(*man, true);
        stop.set(*twin, true);
        for (int frame = 50; frame < 80; ++frame) {
            Drive(frame, {man, twin});
            RunFrames(1);
        }
        ExpectSamePose(*man, *twin, std::string(stop.how) + ", started again");
        World::Destroy(&man->gameObject());
        World::Destroy(&twin->gameObject());
        RunFrames(1);
    }
}

TEST_F(HeldPoseTest, ASecondCameraThatSeesItsLayerPosesIt) {
    // The first camera looks away; the second looks at the figure, with or without its layer.
    MakeCamera("Main", {0, 1, 0}, {0, 0, 0});
    Camera* second = MakeCamera("Second", {0, 1, -20}, {0, 0, 0}, 1);
    Animator* man = Figure("Man", {0, 0, -10});
    Animator* twin = Figure("Twin", {0, 0, -500}, true);
    struct Case {
        int mask;
        bool posed;
    };
    for (Case c : {Case{~0, true}, Case{~1, false}, Case{1, true}}) {
        second->cullingMask.value = c.mask;
        for (int frame = 0; frame < 30; ++frame) {
            Drive(frame, {man, twin});
            RunFrames(1);
            if (c.posed) ExpectSamePose(*man, *twin, "mask " + std::to_string(c.mask));
        }
        EXPECT_EQ(Drawn(*man), c.posed) << "mask " << c.mask;
        if (!c.posed) {
            EXPECT_NE(Part(*man, "LegL").localRotation(), Part(*twin, "LegL").localRotation()) << "held";
        }
    }
}

}  // namespace
