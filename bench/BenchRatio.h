// Side-by-side benchmarks end with one line per comparison: `ratio NAME VALUE`, ours divided
// by the baseline, from the medians of repeated runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// Runs every registered benchmark with repetitions, then prints the ratios asked for.
inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& ratios) {
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=7";
    std::string aggr = "--benchmark_report_aggregates_only=true";
    args.push_back(reps.data());
    args.push_back(aggr.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& [name, pair] : ratios) {
        auto ours = reporter.medians.find(pair.first), base = reporter.medians.find(pair.second);
        if (ours != reporter.medians.end() && base != reporter.medians.end() && base->second > 0)
            std::printf("ratio %s %.3f\n", name.c_str(), ours->second / base->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
