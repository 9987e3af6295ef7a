#pragma once
// Pairs of workloads, ours and a reference doing the same work, timed in
// alternating rounds in one process. The machine is shared and its speed
// drifts from second to second, so two benchmarks run one after the other
// can differ by more than the thing measured; a pair run in turns meets the
// same drift. Each round times both sides once, the order flipping every
// round so that neither always runs on the caches the other left; one
// untimed round warms both first. A pair reports the median time of each
// side and the median of the per-round ratios ours / reference (below 1
// means ours is faster), with the lowest and highest of those ratios; the
// run ends with a table of them and any notes the pairs left (speeds, peak
// memory).
//
// A side is a callable that does one round's work and returns the seconds
// its measured part took, so that setup (filling a vector to empty it
// again) can stay outside the timing; `timed` wraps a callable whose whole
// run counts. A benchmark function written for Google Benchmark's State
// (its loop, pauses, manual times) becomes a side through RoundState: made a
// template over the state's type, it runs one iteration of its loop per
// round (`state_side`). --rounds=N overrides every pair's round count.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kx {

using TimedRun = std::function<double()>;

// Seconds taken by one call of f.
template <class F>
double time_of(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A side whose whole run is timed.
template <class F>
TimedRun timed(F f)
{
    return [f]() mutable { return time_of(f); };
}

// Seconds taken by n calls of f.
template <class F>
double time_of_repeated(int n, F&& f)
{
    return time_of([&] {
        for (int i = 0; i < n; ++i)
            f();
    });
}

// A side whose whole run is n calls of f.
template <class F>
TimedRun timed_repeated(int n, F f)
{
    return [n, f]() mutable { return time_of_repeated(n, f); };
}

// A side that could not run (a missing tool or peer): the pair is skipped
// with the message.
struct PairSkipped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The part of benchmark::State that the benchmark functions use, for one
// iteration: the time from the start of the loop to its end, less the
// pauses, or the time the function set itself (manual time).
class RoundState {
public:
    explicit RoundState(std::vector<int64_t> args = {}) : args_(std::move(args)) {}

    // What the loop's variable holds: nothing, a type marked unused as
    // benchmark::State's is, so that the unused variable is no warning.
    struct __attribute__((unused)) Value {};
    struct Iterator {
        RoundState* s;
        bool done;
        Value operator*() const { return Value(); }
        Iterator& operator++()
        {
            done = true;
            s->stop();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return done != other.done; }
    };
    Iterator begin()
    {
        start_ = std::chrono::steady_clock::now();
        running_ = true;
        return Iterator{this, false};
    }
    Iterator end() { return Iterator{this, true}; }

    int64_t range(int i) const { return i < static_cast<int>(args_.size()) ? args_[static_cast<size_t>(i)] : 0; }
    int64_t iterations() const { return 1; }
    int thread_index() const { return 0; }
    int threads() const { return 1; }
    void PauseTiming()
    {
        if (running_)
            spent_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        running_ = false;
    }
    void ResumeTiming()
    {
        start_ = std::chrono::steady_clock::now();
        running_ = true;
    }
    void SetIterationTime(double seconds) { manual_ = seconds; }
    void SetBytesProcessed(int64_t n) { bytes = n; }
    void SetItemsProcessed(int64_t n) { items = n; }
    void SetLabel(const std::string&) {}
    [[noreturn]] void SkipWithError(const std::string& message) { throw PairSkipped(message); }
    // The seconds the round counts.
    double seconds() const { return manual_ >= 0 ? manual_ : spent_; }

    std::map<std::string, benchmark::Counter> counters;
    int64_t bytes = 0;
    int64_t items = 0;

private:
    void stop() { PauseTiming(); }
    std::vector<int64_t> args_;
    std::chrono::steady_clock::time_point start_{};
    bool running_ = false;
    double spent_ = 0;
    double manual_ = -1;
};

// A side made of a benchmark function over RoundState, with its arguments.
template <class F>
std::function<double()> state_side(F f, std::vector<int64_t> args = {})
{
    return [f, args] {
        RoundState s(args);
        f(s);
        return s.seconds();
    };
}

struct PairResult {
    std::string label;
    double ours = 0;   // median seconds
    double theirs = 0; // median seconds
    double ratio = 0;  // median of the per-round ratios
    double ratio_low = 0;
    double ratio_high = 0;
    int rounds = 0;
    double bytes = 0; // bytes each side works through in a round (0: no speed shown)
};

inline std::vector<PairResult>& pair_results()
{
    static std::vector<PairResult> results;
    return results;
}

// Lines printed under the table (a speed, a peak of memory), in order; a
// note is made when the table is printed, so it can tell what the rounds
// found.
inline std::vector<std::function<std::string()>>& pair_notes()
{
    static std::vector<std::function<std::string()>> notes;
    return notes;
}

inline void pair_note(std::function<std::string()> line) { pair_notes().push_back(std::move(line)); }
inline void pair_note(const std::string& line)
{
    pair_notes().push_back([line] { return line; });
}

inline int& pair_rounds_override()
{
    static int rounds = 0;
    return rounds;
}

inline double median_of(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A note of the median of times (seconds, filled by the rounds) in
// milliseconds: "<what>: median N ms<after>"; times must outlive
// run_pairs, which makes the note.
inline void pair_note_median_ms(const char* what, const std::vector<double>& times, const char* after = "")
{
    pair_note([what, &times, after] {
        char line[160];
        std::snprintf(line, sizeof line, "%s: median %.2f ms%s", what, median_of(times) * 1000.0, after);
        return std::string(line);
    });
}

// Registers the pair as one benchmark named label; its table row shows our
// median per round, its counters the reference's median and the ratio.
// bytes, when given, is what each side works through in a round: the table
// then shows both sides' speeds from their medians.
inline void register_pair(const char* label, TimedRun ours, TimedRun theirs, int rounds, double bytes = 0)
{
    const std::string name = label;
    auto run = [name, ours, theirs, bytes](benchmark::State& state) {
        std::vector<double> mine, ref, ratio;
        try {
            ours();
            theirs();
            for (auto _ : state) {
                double a, b;
                if (mine.size() % 2 == 0) {
                    a = ours();
                    b = theirs();
                } else {
                    b = theirs();
                    a = ours();
                }
                mine.push_back(a);
                ref.push_back(b);
                ratio.push_back(b > 0 ? a / b : 0);
                state.SetIterationTime(a);
            }
        } catch (const PairSkipped& skipped) {
            state.SkipWithError(skipped.what());
            return;
        }
        PairResult r{name,
                     median_of(mine),
                     median_of(ref),
                     median_of(ratio),
                     ratio.empty() ? 0 : *std::min_element(ratio.begin(), ratio.end()),
                     ratio.empty() ? 0 : *std::max_element(ratio.begin(), ratio.end()),
                     static_cast<int>(mine.size()),
                     bytes};
        state.counters["ref_ms"] = r.theirs * 1e3;
        state.counters["ratio"] = r.ratio;
        pair_results().push_back(r);
    };
    const int n = pair_rounds_override() > 0 ? pair_rounds_override() : rounds;
    benchmark::RegisterBenchmark(label, run)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Takes --rounds=N out of the arguments; call before registering.
inline void pair_rounds_parse(int& argc, char** argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            pair_rounds_override() = std::atoi(argv[i] + 9);
        else
            argv[out++] = argv[i];
    }
    argc = out;
}

// Runs the registered pairs and prints their ratios.
inline int run_pairs(int argc, char** argv, const char* title)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%s (median of alternating rounds)\n", title);
    int width = 28;
    for (const PairResult& r : pair_results())
        width = std::max(width, static_cast<int>(r.label.size()));
    std::printf("  %-*s %12s %12s %8s %13s %7s\n", width, "", "ours ms", "ref ms", "ratio", "range", "rounds");
    for (const PairResult& r : pair_results())
        std::printf("  %-*s %12.3f %12.3f %8.2f %6.2f-%-6.2f %7d\n", width, r.label.c_str(), r.ours * 1e3,
                    r.theirs * 1e3, r.ratio, r.ratio_low, r.ratio_high, r.rounds);
    for (const PairResult& r : pair_results())
        if (r.bytes > 0 && r.ours > 0 && r.theirs > 0)
            std::printf("  %s: ours %.0f MB/s, reference %.0f MB/s\n", r.label.c_str(), r.bytes / r.ours / 1e6,
                        r.bytes / r.theirs / 1e6);
    for (const auto& note : pair_notes()) {
        const std::string line = note();
        if (!line.empty())
            std::printf("  %s\n", line.c_str());
    }
    return 0;
}

} // namespace kx
