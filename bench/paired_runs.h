#pragma once
// Side-by-side timing of our code and a reference on the same work: the two
// run alternately, round after round (ours first in even rounds, the
// reference first in odd ones), so that both meet the same cache and
// write-back state, and the medians of the rounds are compared. A
// benchmark that runs a pair reports it as counters (ours_ms, ref_ms,
// ratio); PairedReporter prints every such ratio at the end of the run,
// with the benchmark's label, below 1 meaning ours is faster.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

struct PairedTimes {
    double ours_ms = 0;
    double ref_ms = 0;
};

inline double median_of(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs ours and ref alternately, rounds times each; settle (may be empty)
// runs untimed after every single run, to put the state back (remove an
// output, let write-back finish).
template <class Ours, class Ref, class Settle>
PairedTimes run_paired(int rounds, Ours ours, Ref ref, Settle settle)
{
    std::vector<double> a, b;
    auto timed = [&](auto& fn, std::vector<double>& into) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const auto t1 = std::chrono::steady_clock::now();
        into.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        settle();
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            timed(ours, a);
            timed(ref, b);
        } else {
            timed(ref, b);
            timed(ours, a);
        }
    }
    return PairedTimes{median_of(a), median_of(b)};
}

template <class Ours, class Ref>
PairedTimes run_paired(int rounds, Ours ours, Ref ref)
{
    return run_paired(rounds, ours, ref, [] {});
}

// Puts a pair's medians into the benchmark's counters.
inline void report_paired(benchmark::State& state, const PairedTimes& t, const char* label)
{
    state.counters["ours_ms"] = t.ours_ms;
    state.counters["ref_ms"] = t.ref_ms;
    state.counters["ratio"] = t.ref_ms > 0 ? t.ours_ms / t.ref_ms : 0;
    state.SetLabel(label);
}

class PairedReporter : public benchmark::ConsoleReporter {
public:
    explicit PairedReporter(const char* title) : title_(title) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (ratio == run.counters.end())
                continue;
            Line line;
            line.label = run.report_label.empty() ? run.benchmark_name() : run.report_label;
            line.ours = run.counters.at("ours_ms").value;
            line.ref = run.counters.at("ref_ms").value;
            line.ratio = ratio->second.value;
            lines_.push_back(line);
        }
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters)
                if (name.rfind("MiB_", 0) == 0)
                    notes_.push_back(run.benchmark_name() + " " + name + " = " + std::to_string(counter.value));
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", title_);
        for (const Line& l : lines_)
            std::printf("  %-58s %8.1f ms / %8.1f ms = %.2f\n", l.label.c_str(), l.ours, l.ref, l.ratio);
        for (const std::string& n : notes_)
            std::printf("  %s\n", n.c_str());
    }

private:
    struct Line {
        std::string label;
        double ours, ref, ratio;
    };
    const char* title_;
    std::vector<Line> lines_;
    std::vector<std::string> notes_;
};

} // namespace kx
