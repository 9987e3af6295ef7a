// Containers against the standard library on the same work. Besides the
// usual table, the run ends with the ratio ours / std time for each pair
// (below 1 means ours is faster).
//
// The hash tables grow by themselves; the fill also calls grow_if_full
// after each insertion, as the program's growing caches do. The permuted
// keys are concatenations of four words from a 32-word vocabulary: the
// additive byte sum gives every permutation of the same words one value,
// the keyed hash that places the keys does not. The shuffled keys are the
// plain ones in a random order: the plain keys, taken in order, land in
// neighbouring chains under the byte sum, which favours it unduly.

#include "core/containers/kx_containers.h"

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kx;

namespace {

constexpr int k_keys = 1000000;

struct KeySet {
    std::vector<String> ours;
    std::vector<std::string> theirs;
};

enum class KeyKind { plain, permuted, shuffled };

KeySet make_keys(KeyKind kind)
{
    const bool permuted = kind == KeyKind::permuted;
    KeySet keys;
    keys.ours.resize(k_keys);
    keys.theirs.resize(k_keys);
    char words[32][4];
    std::mt19937 rng(5);
    for (auto& w : words)
        for (char& c : w)
            c = static_cast<char>('A' + rng() % 52);
    for (int i = 0; i < k_keys; ++i) {
        char buf[32];
        int n;
        if (permuted) {
            for (int k = 0; k < 4; ++k)
                std::memcpy(buf + 4 * k, words[(i >> (5 * k)) & 31], 4);
            n = 16;
        } else {
            n = std::snprintf(buf, sizeof buf, "key-%07d", i);
        }
        keys.ours[i].set(buf, n);
        keys.theirs[i].assign(buf, static_cast<size_t>(n));
    }
    if (kind == KeyKind::shuffled) {
        // The plain keys in a fixed random order: no help from keys that
        // come in the order of their hash values.
        std::mt19937 order(11);
        for (int i = k_keys - 1; i > 0; --i) {
            const int j = static_cast<int>(order() % static_cast<uint32_t>(i + 1));
            keys.ours[i].swap(keys.ours[j]);
            keys.theirs[i].swap(keys.theirs[j]);
        }
    }
    return keys;
}

const KeySet& plain_keys()
{
    static const KeySet keys = make_keys(KeyKind::plain);
    return keys;
}

const KeySet& permuted_keys()
{
    static const KeySet keys = make_keys(KeyKind::permuted);
    return keys;
}

const KeySet& shuffled_keys()
{
    static const KeySet keys = make_keys(KeyKind::shuffled);
    return keys;
}

void fill_ours(HashTable<int, String>& t, const KeySet& keys)
{
    t.init(63);
    for (int i = 0; i < k_keys; ++i) {
        t.set(keys.ours[i], i);
        t.grow_if_full();
    }
}

void insert_ours(benchmark::State& state, const KeySet& keys)
{
    for (auto _ : state) {
        HashTable<int, String> t;
        fill_ours(t, keys);
        benchmark::DoNotOptimize(t.count);
    }
}

void insert_std(benchmark::State& state, const KeySet& keys)
{
    for (auto _ : state) {
        std::unordered_map<std::string, int> t;
        for (int i = 0; i < k_keys; ++i)
            t[keys.theirs[i]] = i;
        benchmark::DoNotOptimize(t.size());
    }
}

void find_ours(benchmark::State& state, const KeySet& keys)
{
    HashTable<int, String> t;
    fill_ours(t, keys);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < k_keys; ++i)
            sum += *t.find_value(keys.ours[i]);
        benchmark::DoNotOptimize(sum);
    }
}

void find_std(benchmark::State& state, const KeySet& keys)
{
    std::unordered_map<std::string, int> t;
    for (int i = 0; i < k_keys; ++i)
        t[keys.theirs[i]] = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < k_keys; ++i)
            sum += t.find(keys.theirs[i])->second;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_HashInsert_Ours(benchmark::State& state) { insert_ours(state, plain_keys()); }
void BM_HashInsert_Std(benchmark::State& state) { insert_std(state, plain_keys()); }
void BM_HashFind_Ours(benchmark::State& state) { find_ours(state, plain_keys()); }
void BM_HashFind_Std(benchmark::State& state) { find_std(state, plain_keys()); }
void BM_PermutedInsert_Ours(benchmark::State& state) { insert_ours(state, permuted_keys()); }
void BM_PermutedInsert_Std(benchmark::State& state) { insert_std(state, permuted_keys()); }
void BM_PermutedFind_Ours(benchmark::State& state) { find_ours(state, permuted_keys()); }
void BM_PermutedFind_Std(benchmark::State& state) { find_std(state, permuted_keys()); }
void BM_ShuffledInsert_Ours(benchmark::State& state) { insert_ours(state, shuffled_keys()); }
void BM_ShuffledInsert_Std(benchmark::State& state) { insert_std(state, shuffled_keys()); }
void BM_ShuffledFind_Ours(benchmark::State& state) { find_ours(state, shuffled_keys()); }
void BM_ShuffledFind_Std(benchmark::State& state) { find_std(state, shuffled_keys()); }

// --- Vectors ---

constexpr int k_pushes = 1000000;
constexpr int k_inserts = 50000;
constexpr int k_removals = 20000;

void BM_VectorPush_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        Vector<int> v;
        for (int i = 0; i < k_pushes; ++i)
            v.add(i);
        benchmark::DoNotOptimize(v.data);
    }
}

void BM_VectorPush_Std(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < k_pushes; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_TextVectorPush_Ours(benchmark::State& state)
{
    const KeySet& keys = plain_keys();
    for (auto _ : state) {
        Vector<String> v;
        for (int i = 0; i < k_pushes; ++i)
            v.add(keys.ours[i]);
        benchmark::DoNotOptimize(v.items);
    }
}

void BM_TextVectorPush_Std(benchmark::State& state)
{
    const KeySet& keys = plain_keys();
    for (auto _ : state) {
        std::vector<std::string> v;
        for (int i = 0; i < k_pushes; ++i)
            v.push_back(keys.theirs[i]);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_VectorInsertMiddle_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        Vector<int> v;
        for (int i = 0; i < k_inserts; ++i)
            v.insert(v.count / 2, i);
        benchmark::DoNotOptimize(v.data);
    }
}

void BM_VectorInsertMiddle_Std(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < k_inserts; ++i)
            v.insert(v.begin() + static_cast<long>(v.size() / 2), i);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_VectorRemoveFront_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Vector<int> v;
        for (int i = 0; i < k_removals; ++i)
            v.add(i);
        state.ResumeTiming();
        while (v.count > 0)
            v.remove(0);
        benchmark::DoNotOptimize(v.data);
    }
}

void BM_VectorRemoveFront_Std(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> v(k_removals);
        state.ResumeTiming();
        while (!v.empty())
            v.erase(v.begin());
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_VectorRemoveMiddle_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Vector<int> v;
        for (int i = 0; i < k_removals; ++i)
            v.add(i);
        state.ResumeTiming();
        while (v.count > 0)
            v.remove(v.count / 2);
        benchmark::DoNotOptimize(v.data);
    }
}

void BM_VectorRemoveMiddle_Std(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> v(k_removals);
        state.ResumeTiming();
        while (!v.empty())
            v.erase(v.begin() + static_cast<long>(v.size() / 2));
        benchmark::DoNotOptimize(v.data());
    }
}

BENCHMARK(BM_HashInsert_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashInsert_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashFind_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashFind_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermutedInsert_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermutedInsert_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermutedFind_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermutedFind_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffledInsert_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffledInsert_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffledFind_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffledFind_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPush_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPush_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextVectorPush_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextVectorPush_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorInsertMiddle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorInsertMiddle_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRemoveFront_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRemoveFront_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRemoveMiddle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRemoveMiddle_Std)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, "Ours / std time ratio",
                                      {
                                         {"HashInsert", "BM_HashInsert_Ours", "BM_HashInsert_Std"},
                                         {"HashFind", "BM_HashFind_Ours", "BM_HashFind_Std"},
                                         {"PermutedInsert", "BM_PermutedInsert_Ours", "BM_PermutedInsert_Std"},
                                         {"PermutedFind", "BM_PermutedFind_Ours", "BM_PermutedFind_Std"},
                                         {"ShuffledInsert", "BM_ShuffledInsert_Ours", "BM_ShuffledInsert_Std"},
                                         {"ShuffledFind", "BM_ShuffledFind_Ours", "BM_ShuffledFind_Std"},
                                         {"VectorPush", "BM_VectorPush_Ours", "BM_VectorPush_Std"},
                                         {"TextVectorPush", "BM_TextVectorPush_Ours", "BM_TextVectorPush_Std"},
                                         {"VectorInsertMiddle", "BM_VectorInsertMiddle_Ours", "BM_VectorInsertMiddle_Std"},
                                         {"VectorRemoveFront", "BM_VectorRemoveFront_Ours", "BM_VectorRemoveFront_Std"},
                                         {"VectorRemoveMiddle", "BM_VectorRemoveMiddle_Ours", "BM_VectorRemoveMiddle_Std"},
                                      });
}
