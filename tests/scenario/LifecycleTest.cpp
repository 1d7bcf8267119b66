// The lifecycle through the real frame loop: creation, activation, copies, destruction, loads.
#include "tests/support/Runtime.h"

#include <gmock/gmock.h>

using namespace engine;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Probe writes label:event lines into the journal, so the expected lists below read as call
// orders. Reading the file top down gives a, b, h, c1, c2; h sits on an object that starts
// inactive, and C carries two probes to show the order within one object.
const char* kScene = R"({
  "objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "a"}],
     "children": [{"name": "B", "components": [{"type": "Probe", "label": "b"}]},
                  {"name": "Hidden", "active": false, "components": [{"type": "Probe", "label": "h"}]}]},
    {"name": "C", "tag": "Friend", "components": [{"type": "Probe", "label": "c1"}, {"type": "Probe", "label": "c2"}]}
  ]
})";

class Lifecycle : public RuntimeTest {};

TEST_F(Lifecycle, SceneObjectsAwakeInFileOrderAndStartInTheFirstFrame) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("s.json", kScene).string()));
    // Each component gets its Awake and OnEnable as a pair before the next one wakes, and a parent
    // comes before its child. The load alone does this, with no frame run; h is missing because
    // its object is inactive.
    EXPECT_THAT(Journal(), ElementsAre("a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "c1:Awake", "c1:OnEnable",
                                       "c2:Awake", "c2:OnEnable"));
    Journal().clear();
    RunFrames(1);
    EXPECT_THAT(Journal(), ElementsAre("a:Start", "b:Start", "c1:Start", "c2:Start"));
    Journal().clear();
    RunFrames(3);
    // Start is not repeated in later frames. The per-frame calls leave no entries because
    // recordFrames was not set on these probes.
    EXPECT_THAT(Journal(), IsEmpty());
}

TEST_F(Lifecycle, InactiveObjectAwakesOnFirstActivationAndStartsNextFrame) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("s.json", kScene).string()));
    RunFrames(2);
    EXPECT_THAT(JournalOf("h"), IsEmpty());
    // World::Find passes over inactive objects, so the child is reached through its parent's
    // transform.
    Transform* t = World::Find("A")->transform().Find("Hidden");
    ASSERT_NE(t, nullptr);
    GameObject* hidden = &t->gameObject();
    Journal().clear();
    hidden->SetActive(true);
    // Awake and OnEnable run inside SetActive itself, before any frame; only Start is left for the
    // next frame.
    EXPECT_THAT(Journal(), ElementsAre("h:Awake", "h:OnEnable"));
    RunFrames(1);
    EXPECT_THAT(Journal(), ElementsAre("h:Awake", "h:OnEnable", "h:Start"));
    // Later activations only enable again.
    Journal().clear();
    hidden->SetActive(false);
    hidden->SetActive(true);
    RunFrames(1);
    EXPECT_THAT(Journal(), ElementsAre("h:OnDisable", "h:OnEnable"));
}

TEST_F(Lifecycle, DisabledBehaviourAwakesButStartsOnlyWhenEnabled) {
    GameObject* go = GameObject::Create("X");
    auto* p = go->AddComponent<Probe>();
    EXPECT_THAT(Journal(), ElementsAre("probe:Awake", "probe:OnEnable"));
    // Disabled before any frame has run, so Start is still owed. The two frames that follow must
    // not deliver it, and enabling the probe again brings OnEnable at once and Start with the next
    // frame.
    p->enabled(false);
    RunFrames(2);
    EXPECT_THAT(Journal(), ElementsAre("probe:Awake", "probe:OnEnable", "probe:OnDisable"));
    p->enabled(true);
    RunFrames(1);
    EXPECT_THAT(Journal(),
                ElementsAre("probe:Awake", "probe:OnEnable", "probe:OnDisable", "probe:OnEnable", "probe:Start"));
}

TEST_F(Lifecycle, InstantiatedCopyAwakesAtOnceAndStartsBeforeItsFirstUpdate) {
    GameObject* original = GameObject::Create("Original");
    auto* p = original->AddComponent<Probe>();
    p->label = "orig";
    // Switched off so that its copies begin inactive too, which leaves time to set their fields
    // before Awake. The journal is then cleared of the original's own entries.
    original->SetActive(false);
    Journal().clear();

    // Spawns from inside Update, so the copy is born in the middle of a frame. The copy reference
    // doubles as the guard: once it is set, later frames spawn nothing.
    struct Spawner : Behaviour {
        Ref<GameObject> original;
        Ref<GameObject> copy;
        void Update() override {
            if (copy) return;
            GameObject* c = World::Instantiate(*original, Vec3(1, 2, 3), Quaternion::identity);
            // The label has to change before SetActive, as Awake writes it to the journal at that
            // moment; afterwards the entry would read orig:Awake.
            c->GetComponent<Probe>()->label = "copy";
            c->GetComponent<Probe>()->recordFrames = true;
            c->SetActive(true);
            copy = c;
            Journal().push_back("spawned");
        }
    };
    auto* s = GameObject::Create("Spawner")->AddComponent<Spawner>();
    s->original = original;
    RunFrames(1);
    // The copy was inactive like its original: it wakes when activated, with its new label.
    EXPECT_THAT(Journal(), ElementsAre("copy:Awake", "copy:OnEnable", "spawned"));
    Journal().clear();
    RunFrames(1);
    // Start comes ahead of even the first FixedUpdate, not just ahead of Update.
    EXPECT_THAT(Journal(), ElementsAre("copy:Start", "copy:FixedUpdate", "copy:Update", "copy:LateUpdate"));
    EXPECT_EQ(s->copy->name(), "Original(Clone)");
    EXPECT_TRUE(Vector3::Equal(s->copy->transform().position(), Vec3(1, 2, 3)));
    EXPECT_THAT(JournalOf("orig"), IsEmpty());
}

TEST_F(Lifecycle, CopyPointsItsInnerReferencesAtItselfAndKeepsOuterOnes) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child");
    child->transform().SetParent(&root->transform());
    auto* rp = root->AddComponent<Probe>();
    auto* cp = child->AddComponent<Probe>();
    rp->target = child;
    rp->peer = cp;
    // One list holds the three cases: an object below the copied root, one outside it, and the
    // root itself. The first and third must be redirected into the copy, the second left alone.
    rp->targets = {Ref<GameObject>(child), Ref<GameObject>(outside), Ref<GameObject>(root)};
    cp->target = outside;

    GameObject* copy = World::Instantiate(*root);
    auto* crp = copy->GetComponent<Probe>();
    GameObject* copyChild = &copy->transform().GetChild(0)->gameObject();
    EXPECT_EQ(crp->target.get(), copyChild);
    EXPECT_EQ(crp->peer.get(), copyChild->GetComponent<Probe>());
    ASSERT_EQ(crp->targets.size(), 3u);
    EXPECT_EQ(crp->targets[0].get(), copyChild);
    EXPECT_EQ(crp->targets[1].get(), outside);
    EXPECT_EQ(crp->targets[2].get(), copy);
    // The rule also holds for components further down the copied tree: the child's reference leads
    // outside and stays as it was.
    EXPECT_EQ(copyChild->GetComponent<Probe>()->target.get(), outside);
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("s.json", kScene).string()));
    RunFrames(1);
    Journal().clear();
    Ref<GameObject> a = World::Find("A");
    // A reference to a component on the child, to show that destroying A also clears references
    // into its subtree.
    Ref<Probe> bProbe = World::Find("B")->GetComponent<Probe>();

    // Asks for the destruction during Update and looks again straight after, while the same frame
    // is still running.
    struct Destroyer : Behaviour {
        Ref<GameObject> victim;
        bool sawAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            World::Destroy(victim.get());
            // Both the child's lookup by name and the reference to the victim must still work
            // here, since the request only takes effect at the end of the frame.
            sawAfterDestroy = World::Find("B") != nullptr && bool(victim);
            Journal().push_back("destroy requested");
            // Dropping the reference makes later calls of Update return early.
            victim.reset();
        }
    };
    auto* d = GameObject::Create("D")->AddComponent<Destroyer>();
    d->victim = a;
    RunFrames(1);
    EXPECT_TRUE(d->sawAfterDestroy);
    EXPECT_FALSE(a);
    EXPECT_FALSE(bProbe);
    EXPECT_EQ(World::Find("B"), nullptr);
    // OnDisable for the live ones, then OnDestroy for all that woke; the inactive child never woke.
    EXPECT_THAT(Journal(),
                ElementsAre("destroy requested", "a:OnDisable", "b:OnDisable", "a:OnDestroy", "b:OnDestroy"));
}

TEST_F(Lifecycle, DestroyingAComponentLeavesTheObject) {
    GameObject* go = GameObject::Create("X");
    Ref<Probe> p = go->AddComponent<Probe>();
    World::Destroy(p.get());
    // Still set right after the request; it turns empty once the frame has ended.
    EXPECT_TRUE(p);
    RunFrames(1);
    EXPECT_FALSE(p);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(World::Find("X"), go);
}

TEST_F(Lifecycle, DelayedDestroyWaitsForGameTime) {
    Ref<GameObject> go = GameObject::Create("X");
    World::Destroy(go.get(), 0.5f);
    // 24 frames of 0.02 make 0.48 s, just short of the 0.5 s delay; two more make 0.52 s. The
    // frame that lands on 0.5 is not checked, so rounding cannot decide the result.
    RunFrames(24, 0.02);
    EXPECT_TRUE(go);
    RunFrames(2, 0.02);
    EXPECT_FALSE(go);
}

TEST_F(Lifecycle, SceneLoadKeepsOnlyTheSurvivors) {
    auto first = WriteFile("first.json", kScene);
    auto second =
        WriteFile("second.json", R"({"objects": [{"name": "N", "components": [{"type": "Probe", "label": "n"}]}]})");
    ASSERT_TRUE(World::LoadSceneNow(first.string()));
    // Marks C as a survivor. Its probes c1 and c2 therefore appear nowhere in the journal of the
    // load: they are neither disabled, destroyed nor woken again.
    World::DontDestroyOnLoad(World::Find("C"));
    RunFrames(1);
    Journal().clear();
    World::LoadScene(second.string());
    EXPECT_NE(World::Find("A"), nullptr);  // not before the end of the frame
    RunFrames(1);
    EXPECT_EQ(World::Find("A"), nullptr);
    EXPECT_NE(World::Find("C"), nullptr);
    EXPECT_NE(World::Find("N"), nullptr);
    // The scene is named after its file, without folder or extension.
    EXPECT_EQ(World::activeSceneName(), "second");
    // The old scene is taken down completely before the new one wakes. This happens at the end of
    // the frame, so n gets its Start only in the next one.
    EXPECT_THAT(Journal(),
                ElementsAre("a:OnDisable", "b:OnDisable", "a:OnDestroy", "b:OnDestroy", "n:Awake", "n:OnEnable"));
    Journal().clear();
    RunFrames(1);
    EXPECT_THAT(Journal(), ElementsAre("n:Start"));
}

TEST_F(Lifecycle, RefusedSceneLeavesTheCurrentOneRunning) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("s.json", kScene).string()));
    // The name is a number where a string is required. The load is refused as a whole: A is still
    // there after the frame, and the log names the file and the place in it exactly once.
    World::LoadScene(WriteFile("bad.json", R"({"objects": [{"name": 3}]})").string());
    RunFrames(1);
    EXPECT_NE(World::Find("A"), nullptr);
    EXPECT_EQ(log_.Count("bad.json: /objects/0/name: expected a non-empty string, found an integer"), 1);
}

TEST_F(Lifecycle, FindSeesActiveObjectsOnly) {
    ASSERT_TRUE(World::LoadSceneNow(WriteFile("s.json", kScene).string()));
    EXPECT_EQ(World::Find("Hidden"), nullptr);
    EXPECT_EQ(World::Find("A/Hidden"), nullptr);
    EXPECT_NE(World::Find("A/B"), nullptr);
    // One object, although it carries two probes: the tag search returns objects, not components.
    EXPECT_EQ(World::FindGameObjectsWithTag("Friend").size(), 1u);
    EXPECT_EQ(World::FindObjectsOfType<Probe>().size(), 4u);  // a, b, c1, c2; not h
    World::Find("C")->SetActive(false);
    EXPECT_EQ(World::Find("C"), nullptr);
    EXPECT_TRUE(World::FindGameObjectsWithTag("Friend").empty());
    World::Find("A")->SetActive(false);
    EXPECT_EQ(World::Find("B"), nullptr);  // inactive through its parent
    // C was switched off above and A takes B with it, so none of the four probes counted before is
    // left to find.
    EXPECT_TRUE(World::FindObjectsOfType<Probe>().empty());
}

}  // namespace
