/*
 * Keeps the cars near the player active and parks the rest. Start fills three parallel lists that
 * hold one car at the same index in each. Update gathers time and runs Check, which parks a car at
 * once but hands a returning one to the onCar routine, delayed by the shared timer.
 */
#include "game/perf/CarOptimizer.h"

#include "game/perf/OwnedCharacters.h"
#include "game/perf/Vector2Opti.h"

using namespace engine;

struct CarOptimizerFields {
    static void Describe(TypeBuilder<CarOptimizer>& type) {
        type.Field("player", &CarOptimizer::player)
            .Field("childs", &CarOptimizer::childs)
            .Field("goS", &CarOptimizer::goS)
            .Field("carAI", &CarOptimizer::carAI)
            .Field("timerCheckDist", &CarOptimizer::timerCheckDist)
            .Field("timer", &CarOptimizer::timer);
    }
};

ENGINE_COMPONENT(CarOptimizer) { CarOptimizerFields::Describe(type); }

void CarOptimizer::Start() { perf_detail::CollectOwned(*this, childs, goS, carAI); }

void CarOptimizer::Update() {
    // Game time: while paused nothing gathers and no check runs.
    timerCheckDist += Time::deltaTime();
    if (!(timerCheckDist > kCheckAfter)) return;
    timerCheckDist = 0;
    // Each check staggers from zero: three cars coming back in the same check wait 0, 1 and 2 s.
    timer = 0;
    Check();
}

void CarOptimizer::Check() {
    Transform* p = player.get();
    if (!p) {
        if (!playerMissingReported_)
            Log::Warning("CarOptimizer on '{}': no player is set; its cars keep their states", gameObject().name());
        playerMissingReported_ = true;
        return;
    }
    const Vec3 at = p->position();
    bool destroyed = false;
    for (size_t i = 0; i < carAI.size(); ++i) {
        if (!perf_detail::Alive(i, childs, goS, carAI)) {
            destroyed = true;
            continue;
        }
        CarAI& car = *carAI[i];
        const float d = Vector2Opti::Distance(at, childs[i]->position());
        if (d > kRange && car.on) {
            car.on = false;
            goS[i]->SetActive(false);
        } else if (d <= kRange && !car.on) {
            // Set when the start is scheduled, not when the car appears, so that the next check
            // does not schedule it a second time.
            car.on = true;
            StartCoroutine(onCar(timer, int(i)));
            timer += kStagger;
        }
    }
    // Dropped only after the loop, because removing entries inside it would shift the indices
    // still to be visited.
    if (destroyed) perf_detail::DropDestroyed(childs, goS, carAI);
}

Routine CarOptimizer::onCar(float t, int i) {
    // Car i as it is now: the list may lose destroyed cars while this routine waits.
    const Ref<CarAI> car = i >= 0 && size_t(i) < carAI.size() ? carAI[size_t(i)] : Ref<CarAI>();
    co_await WaitSeconds(t);  // 0 s resumes in the next frame
    CarAI* c = car.get();
    if (!c) co_return;  // destroyed meanwhile
    c->gameObject().SetActive(true);
    c->StartCar();
}
