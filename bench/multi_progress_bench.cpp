// The multi-thread progress window's ring of actions: ten threads posting
// one action each at a time, against the same record pushed into a
// std::vector under a std::mutex (which may allocate as it grows, where the
// ring never does); and the GUI thread's drain of a full ring of 1000
// actions, which must take well under one frame (16 ms).

#include "dialogs/kx_multi_progress_ring.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace kx;

namespace {

constexpr int k_threads = 10;
constexpr int k_posts = 900; // per round, under the ring's size

MultiProgressAction sample()
{
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_TEXT;
    a.thread = 3;
    a.text_set("http://www.example.com/pages/index.html");
    return a;
}

// One round: k_threads threads post k_posts actions between them; the ring
// is emptied outside the timing.
void BM_RingPostTenThreads(benchmark::State& state)
{
    MultiProgressRing ring;
    const MultiProgressAction a = sample();
    MultiProgressAction out;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < k_threads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < k_posts / k_threads; ++i)
                    ring.post(a);
            });
        for (auto& t : threads)
            t.join();
        state.PauseTiming();
        while (ring.take(out)) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_posts);
}
BENCHMARK(BM_RingPostTenThreads)->UseRealTime();

void BM_MutexVectorPushTenThreads(benchmark::State& state)
{
    std::mutex lock;
    std::vector<MultiProgressAction> queue;
    const MultiProgressAction a = sample();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < k_threads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < k_posts / k_threads; ++i) {
                    std::lock_guard<std::mutex> g(lock);
                    queue.push_back(a);
                }
            });
        for (auto& t : threads)
            t.join();
        state.PauseTiming();
        queue = std::vector<MultiProgressAction>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_posts);
}
BENCHMARK(BM_MutexVectorPushTenThreads)->UseRealTime();

// A full ring taken action by action, as one tick drains it.
void BM_RingDrainFull(benchmark::State& state)
{
    MultiProgressRing ring;
    const MultiProgressAction a = sample();
    MultiProgressAction out;
    for (auto _ : state) {
        state.PauseTiming();
        while (ring.post(a)) {
        }
        state.ResumeTiming();
        uint32_t n = 0;
        while (ring.take(out))
            n += out.kind;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * MultiProgressRing::CAPACITY);
}
BENCHMARK(BM_RingDrainFull);

} // namespace

BENCHMARK_MAIN();
