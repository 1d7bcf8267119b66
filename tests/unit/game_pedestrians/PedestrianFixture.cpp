/*
 * Lets tests tick pedestrians through the real frame loop and then look at what they did. Load
 * finds the scene's driver object, and from then on the frames run by Tick reach
 * PedestrianDriver::Update, which calls UpdateC on the switched-on entries of its two lists. The
 * static helpers read the results back from engine state: queued invokes, recorded sound requests
 * and registered fields. OneShots depends on SetUp having chosen the recording audio backend.
 */
#include "tests/unit/game_pedestrians/PedestrianFixture.h"

#include "engine/core/WorldState.h"

using namespace engine;

void PedestrianDriver::Update() {
    ++ticks;
    for (auto& p : people)
        if (p && p->on) p->UpdateC();
    for (auto& p : light)
        if (p && p->on) p->UpdateC();
}

ENGINE_COMPONENT(PedestrianDriver) {
    type.Field("people", &PedestrianDriver::people).Field("light", &PedestrianDriver::light);
}

namespace peds_test {

void PedestrianTest::SetUp() {
    RuntimeTest::SetUp();
    Audio::Init(AudioBackend::Recording);
}

void PedestrianTest::Load(const std::string& file) {
    const std::string path = std::string(BRUMBLET_TEST_FIXTURES) + "/../unit/game_pedestrians/" + file;
    ASSERT_TRUE(World::LoadSceneNow(path)) << testing::PrintToString(log_.Texts());
    GameObject* d = World::Find("Driver");
    ASSERT_NE(d, nullptr);
    driver = d->GetComponent<PedestrianDriver>();
    ASSERT_NE(driver, nullptr);
}

// Null once a test has destroyed the level controller, so only tests that keep it may dereference
// the result.
TaskController* PedestrianTest::tasks() const {
    return MainConroller::Instance ? MainConroller::Instance->taskController.get() : nullptr;
}

Transform& PedestrianTest::player() const { return World::Find("Player")->transform(); }

int PedestrianTest::Pending(const Behaviour& b, const std::string& name) {
    int n = 0;
    for (auto& inv : detail::W().invokes)
        if (!inv.dead && inv.owner == &b && inv.name == name) ++n;
    return n;
}

int PedestrianTest::OneShots(const std::string& clip, const std::string& source) {
    int n = 0;
    for (auto& r : Audio::Requests())
        if (r.kind == AudioRequest::Kind::PlayOneShot && r.clip == clip && (source.empty() || r.source == source)) ++n;
    return n;
}

// Tries seeds 1, 2, 3 and so on, drawing from a copy of the generator so that the engine's own
// next draw stays unused. r must be 0, 1 or 2; with another value the search does not end.
void PedestrianTest::SeedNextChoice(int r) {
    for (uint64_t seed = 1;; ++seed) {
        Random::InitState(seed);
        Rng probe = Random::Engine();
        if (probe.Range(0, 3) == r) {
            Random::InitState(seed);
            return;
        }
    }
}

Json FieldOf(const Component& c, std::string_view name) {
    const FieldInfo* f = c.type().FindField(name);
    EXPECT_NE(f, nullptr) << "no field " << name;
    if (!f) return Json();
    return f->write(c.type().self(const_cast<Component*>(&c)));
}

Vec3 VecOf(const Component& c, std::string_view name) {
    Json j = FieldOf(c, name);
    return Vec3(j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>());
}

}  // namespace peds_test
