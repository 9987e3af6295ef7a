#pragma once
// Runs the registered benchmarks with the console table and then prints,
// for each pair, our time divided by the reference's on the same work
// (below 1 means ours is faster).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kx {

struct RatioPair {
    const char* label;
    const char* ours;   // benchmark name as reported
    const char* theirs;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(const char* title, std::initializer_list<RatioPair> pairs) : title_(title), pairs_(pairs) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", title_);
        for (const RatioPair& pair : pairs_) {
            auto ours = times_.find(pair.ours);
            auto theirs = times_.find(pair.theirs);
            if (ours != times_.end() && theirs != times_.end() && theirs->second > 0)
                std::printf("  %-40s %.2f\n", pair.label, ours->second / theirs->second);
        }
    }

private:
    const char* title_;
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> times_;
};

inline int run_benchmarks_with_ratios(int argc, char** argv, const char* title, std::initializer_list<RatioPair> pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(title, pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace kx
