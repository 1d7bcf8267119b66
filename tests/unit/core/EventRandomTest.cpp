// Events and random numbers.
#include "engine/core/Event.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Checks which handlers an Event calls and in what order, and what the random generator promises
// about ranges and seeds. Handlers write to a shared log, so comparing it shows both the calls and
// their order. The last test runs on the engine's runtime, since it subscribes a component and
// destroys its object before raising the event again.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void OnPing() { log->push_back(name); }
    void OnValue(int v) { log->push_back(name + std::to_string(v)); }
};

TEST(Event, CallsHandlersInSubscriptionOrderAndUnsubscribesByPair) {
    std::vector<std::string> log;
    Listener a{&log, "a"}, b{&log, "b"};
    Event<int> e;
    e.Invoke(1);  // no handlers: nothing happens
    e.Subscribe(&a, &Listener::OnValue);
    e.Subscribe(&b, &Listener::OnValue);
    auto t = e.Subscribe([&](int v) { log.push_back("f" + std::to_string(v)); });
    e.Invoke(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "b2", "f2"}));
    log.clear();
    e.Unsubscribe(&a, &Listener::OnValue);
    e.Unsubscribe(t);
    e.Unsubscribe(&a, &Listener::OnValue);  // not subscribed any more: nothing
    e.Invoke(3);
    EXPECT_EQ(log, (std::vector<std::string>{"b3"}));
}

TEST(Event, ChangesDuringARaiseAreSafe) {
    std::vector<std::string> log;
    Event<> e;
    Listener late{&log, "late"};
    // The handler captures both tokens by reference and reads them during Invoke, when they have
    // been assigned; captured by value they would still be 0.
    Event<>::Token selfToken = 0, victimToken = 0;
    selfToken = e.Subscribe([&] {
        log.push_back("self");
        e.Unsubscribe(selfToken);                          // removes itself
        e.Unsubscribe(victimToken);                        // and one that has not run yet
        e.Subscribe(&late, &Listener::OnPing);             // added now, first called next time
        for (int i = 0; i < 100; ++i) e.Subscribe([] {});  // forces the list to grow
    });
    victimToken = e.Subscribe([&] { log.push_back("victim"); });
    e.Subscribe([&] { log.push_back("stays"); });
    e.Invoke();
    EXPECT_EQ(log, (std::vector<std::string>{"self", "stays"}));
    log.clear();
    e.Invoke();
    // self removed itself in the first raise and the hundred empty handlers log nothing, so stays
    // is followed by late, in order of subscription.
    EXPECT_EQ(log, (std::vector<std::string>{"stays", "late"}));
}

TEST(Random, RangesAndDeterminism) {
    Rng r(42);
    std::set<int> ints;
    for (int i = 0; i < 2000; ++i) {
        int n = r.Range(3, 7);
        ASSERT_GE(n, 3);
        ASSERT_LT(n, 7);  // half-open
        ints.insert(n);
        float f = r.Range(-2.0f, 2.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 2.0f);
        Vec2 d = r.insideUnitCircle();
        ASSERT_LE(glm::dot(d, d), 1.0f);
        Vec3 s = r.onUnitSphere();
        ASSERT_NEAR(glm::length(s), 1.0f, 1e-4f);
    }
    // With 2000 draws over four values, each is practically certain to turn up.
    EXPECT_EQ(ints, (std::set<int>{3, 4, 5, 6}));
    EXPECT_EQ(r.Range(5, 5), 5);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(r.Range(5, 2), 5);
    Rng x(7), y(7), z(8);
    bool differs = false;
    for (int i = 0; i < 10; ++i) {
        uint32_t vx = x.NextU32(), vy = y.NextU32(), vz = z.NextU32();
        EXPECT_EQ(vx, vy);
        // Two seeds may give the same number now and then, so one difference in ten draws is
        // enough.
        differs |= vx != vz;
    }
    EXPECT_TRUE(differs);
    Random::InitState(5);
    float first = Random::value();
    Random::InitState(5);
    EXPECT_EQ(Random::value(), first);
}

}  // namespace

#include "tests/support/Runtime.h"

namespace {
class EventOwnership : public testing_support::RuntimeTest {};

struct Listening : Behaviour {
    int heard = 0;
    void Hear() { ++heard; }
};

TEST_F(EventOwnership, ADestroyedSubscriberIsSkipped) {
    Event<> e;
    GameObject* go = GameObject::Create("L");
    auto* l = go->AddComponent<Listening>();
    e.Subscribe(l, &Listening::Hear);
    e.Invoke();
    EXPECT_EQ(l->heard, 1);
    World::Destroy(go);
    RunFrames(1);
    e.Invoke();  // would touch freed memory if the handler held a plain pointer
    // The component is gone, so heard can no longer be read; getting here without a crash is the
    // result.
    SUCCEED();
}
}  // namespace
