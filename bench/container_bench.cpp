// Containers against the standard library on the same work, each pair run
// in alternating rounds (bench/paired_rounds.h); the run ends with the
// ratio ours / std time for each pair (below 1 means ours is faster).
// Setup (filling a table to search it, a vector to empty it) stays outside
// the time.
//
// Large blocks come straight from the system and go back to it when freed,
// so by default each round pays first-touch page faults, and a growth that
// goes through realloc (ours) can move pages where one that allocates and
// copies (std::vector) touches new ones. --keep-heap serves every block
// from a heap that is kept between rounds, so that both sides work in
// memory already touched and the ratio shows the copying that the growth
// rules cost.
//
// The hash tables grow by themselves; the fill also calls grow_if_full
// after each insertion, as the program's growing caches do. The permuted
// keys are concatenations of four words from a 32-word vocabulary: the
// additive byte sum gives every permutation of the same words one value,
// the keyed hash that places the keys does not. The shuffled keys are the
// plain ones in a random order: the plain keys, taken in order, land in
// neighbouring chains under the byte sum, which favours it unduly.

#include "core/containers/kx_containers.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <malloc.h>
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

void insert_ours(const KeySet& keys)
{
    HashTable<int, String> t;
    fill_ours(t, keys);
    benchmark::DoNotOptimize(t.count);
}

void insert_std(const KeySet& keys)
{
    std::unordered_map<std::string, int> t;
    for (int i = 0; i < k_keys; ++i)
        t[keys.theirs[i]] = i;
    benchmark::DoNotOptimize(t.size());
}

double find_ours(const KeySet& keys)
{
    HashTable<int, String> t;
    fill_ours(t, keys);
    return time_of([&] {
        int64_t sum = 0;
        for (int i = 0; i < k_keys; ++i)
            sum += *t.find_value(keys.ours[i]);
        benchmark::DoNotOptimize(sum);
    });
}

double find_std(const KeySet& keys)
{
    std::unordered_map<std::string, int> t;
    for (int i = 0; i < k_keys; ++i)
        t[keys.theirs[i]] = i;
    return time_of([&] {
        int64_t sum = 0;
        for (int i = 0; i < k_keys; ++i)
            sum += t.find(keys.theirs[i])->second;
        benchmark::DoNotOptimize(sum);
    });
}

// --- Vectors ---

constexpr int k_pushes = 1000000;
constexpr int k_inserts = 50000;
constexpr int k_removals = 20000;
constexpr int k_queue_removals = 1000000;

void vector_push_ours()
{
    Vector<int> v;
    for (int i = 0; i < k_pushes; ++i)
        v.add(i);
    benchmark::DoNotOptimize(v.data);
}

void vector_push_std()
{
    std::vector<int> v;
    for (int i = 0; i < k_pushes; ++i)
        v.push_back(i);
    benchmark::DoNotOptimize(v.data());
}

void text_vector_push_ours()
{
    const KeySet& keys = plain_keys();
    Vector<String> v;
    for (int i = 0; i < k_pushes; ++i)
        v.add(keys.ours[i]);
    benchmark::DoNotOptimize(v.items);
}

void text_vector_push_std()
{
    const KeySet& keys = plain_keys();
    std::vector<std::string> v;
    for (int i = 0; i < k_pushes; ++i)
        v.push_back(keys.theirs[i]);
    benchmark::DoNotOptimize(v.data());
}

void insert_middle_ours()
{
    Vector<int> v;
    for (int i = 0; i < k_inserts; ++i)
        v.insert(v.count / 2, i);
    benchmark::DoNotOptimize(v.data);
}

void insert_middle_std()
{
    std::vector<int> v;
    for (int i = 0; i < k_inserts; ++i)
        v.insert(v.begin() + static_cast<long>(v.size() / 2), i);
    benchmark::DoNotOptimize(v.data());
}

// Taking from the front, as a queue does: the standard container for that
// is std::deque (std::vector::erase at the front moves everything).
double remove_front_ours()
{
    Vector<int> v;
    for (int i = 0; i < k_queue_removals; ++i)
        v.add(i);
    return time_of([&] {
        int64_t sum = 0;
        while (v.count > 0) {
            sum += *v.at(0);
            v.remove(0);
        }
        benchmark::DoNotOptimize(sum);
    });
}

double remove_front_std()
{
    std::deque<int> v;
    for (int i = 0; i < k_queue_removals; ++i)
        v.push_back(i);
    return time_of([&] {
        int64_t sum = 0;
        while (!v.empty()) {
            sum += v.front();
            v.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    });
}

double remove_middle_ours()
{
    Vector<int> v;
    for (int i = 0; i < k_removals; ++i)
        v.add(i);
    return time_of([&] {
        while (v.count > 0)
            v.remove(v.count / 2);
        benchmark::DoNotOptimize(v.data);
    });
}

double remove_middle_std()
{
    std::vector<int> v(k_removals);
    return time_of([&] {
        while (!v.empty())
            v.erase(v.begin() + static_cast<long>(v.size() / 2));
        benchmark::DoNotOptimize(v.data());
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-heap") == 0) {
            mallopt(M_MMAP_THRESHOLD, 512 << 20);
            mallopt(M_TRIM_THRESHOLD, 1024 << 20);
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    register_pair("HashInsert", timed([] { insert_ours(plain_keys()); }), timed([] { insert_std(plain_keys()); }), 5);
    register_pair("HashFind", [] { return find_ours(plain_keys()); }, [] { return find_std(plain_keys()); }, 5);
    register_pair("PermutedInsert", timed([] { insert_ours(permuted_keys()); }), timed([] { insert_std(permuted_keys()); }), 5);
    register_pair("PermutedFind", [] { return find_ours(permuted_keys()); }, [] { return find_std(permuted_keys()); }, 5);
    register_pair("ShuffledInsert", timed([] { insert_ours(shuffled_keys()); }), timed([] { insert_std(shuffled_keys()); }), 5);
    register_pair("ShuffledFind", [] { return find_ours(shuffled_keys()); }, [] { return find_std(shuffled_keys()); }, 5);
    register_pair("VectorPush (1M ints)", timed(vector_push_ours), timed(vector_push_std), 15);
    register_pair("TextVectorPush (1M)", timed(text_vector_push_ours), timed(text_vector_push_std), 5);
    register_pair("VectorInsertMiddle (50k)", timed(insert_middle_ours), timed(insert_middle_std), 5);
    register_pair("VectorRemoveFront/deque (1M)", remove_front_ours, remove_front_std, 15);
    register_pair("VectorRemoveMiddle (20k)", remove_middle_ours, remove_middle_std, 5);
    return run_pairs(argc, argv, "Ours / std time ratio");
}
