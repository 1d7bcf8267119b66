// What each active character costs a headless frame of the real town (suburbScene, free regime,
// tutorial seen, null renderer): the town as the player finds it, then with its cars switched
// off, its pedestrians sent out of their activators' reach (so that the activators switch them
// off, as they do the far ones), or both. The slopes per active car and per active pedestrian,
// and the frame with nobody active, are printed from the medians, all measured in one run (the
// slopes are differences of frames, so a loaded machine shifts them less than the times):
//
//   taskset -c 7 build/town_scaling_bench
#include "bench/BenchRatio.h"
#include "bench/GameClock.h"
#include "bench/HeadlessTown.h"
#include "engine/app/App.h"
#include "engine/core/Engine.h"
#include "game/GameInfo.h"
#include "game/npc/PeopleAI.h"
#include "game/npc/PeopleAISimple.h"
#include "game/traffic/CarAI.h"

#include <cstdio>
#include <map>
#include <string>

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;
constexpr int kSettle = 150;  // past the activators' checks: the far ones off, the cars' stagger done
const Vec3 kAway{5000, 0, 5000};

enum Who { kEveryone = 0, kNoCars = 1, kNoPedestrians = 2, kNobody = 3 };

// The roaming cars belong to no activator: they are switched off as an activator would.
void SwitchOffCars() {
    for (CarAI* c : World::FindObjectsOfType<CarAI>()) {
        c->on = false;
        c->gameObject().SetActive(false);
    }
}

template <typename T>
void SendAway() {
    for (T* c : World::FindObjectsOfType<T>()) c->transform().position(kAway);
}

template <typename T>
int CountActive() {
    return int(World::FindObjectsOfType<T>().size());
}

// state.range(0): who is switched off.
void BM_Town(benchmark::State& state) {
    const Who who = Who(state.range(0));
    if (!bench::StartHeadlessTown(state, "town_scaling_bench", 11)) return;
    for (int i = 0; i < 30; ++i) World::Frame(kDt);
    if (who == kNoCars || who == kNobody) SwitchOffCars();
    if (who == kNoPedestrians || who == kNobody) {
        SendAway<PeopleAI>();
        SendAway<PeopleAISimple>();
    }
    for (int i = 0; i < kSettle; ++i) World::Frame(kDt);
    const bench::GameClock clock;
    for (auto _ : state) World::Frame(kDt);
    clock.Check(state, kDt);
    state.counters["cars"] = CountActive<CarAI>();
    state.counters["pedestrians"] = CountActive<PeopleAI>() + CountActive<PeopleAISimple>();
    bench::EndHeadlessTown("town_scaling_bench");
}

const char* const kNames[] = {"Everyone", "NoCars", "NoPedestrians", "Nobody"};

void Register() {
    for (int who = 0; who < 4; ++who)
        benchmark::RegisterBenchmark((std::string("BM_Town") + kNames[who]).c_str(), BM_Town)
            ->Arg(who)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1500);
}

// Keeps each run's median time and its counts of active characters.
class SlopeReporter : public bench::MedianReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                auto cars = r.counters.find("cars"), people = r.counters.find("pedestrians");
                if (cars != r.counters.end()) counts[r.run_name.function_name] = {cars->second, people->second};
            }
        MedianReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> counts;
};

}  // namespace

int main(int argc, char** argv) {
    App::SetGame(game::Describe());
    Register();
    // Defaults first, so that flags given on the command line win.
    std::string reps = "--benchmark_repetitions=5", aggr = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], reps.data(), aggr.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    SlopeReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    auto t = [&](const char* who) { return r.medians[std::string("BM_Town") + who]; };
    auto c = [&](const char* who) { return r.counts[std::string("BM_Town") + who]; };
    const double cars = c("Everyone").first - c("NoCars").first;
    const double people = c("Everyone").second - c("NoPedestrians").second;
    const double perCar = cars > 0 ? (t("Everyone") - t("NoCars")) / cars : 0;
    const double perPerson = people > 0 ? (t("Everyone") - t("NoPedestrians")) / people : 0;
    std::printf(
        "%.0f cars and %.0f pedestrians active; per car %.2f us, per pedestrian %.2f us, nobody active "
        "%.1f us, everyone %.1f us\n",
        c("Everyone").first, c("Everyone").second, perCar, perPerson, t("Nobody"), t("Everyone"));
    std::printf("slope per_car_us %.2f\nslope per_pedestrian_us %.2f\nslope nobody_us %.1f\n", perCar, perPerson,
                t("Nobody"));
    benchmark::Shutdown();
    return 0;
}
