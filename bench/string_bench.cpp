// String edits against std::string on the same work, each pair run in
// alternating rounds (bench/paired_rounds.h); the run ends with the ratio
// String time / std::string time for each pair (below 1 means String is
// faster). Single-byte appends are in append_bench.

#include "core/string/kx_string.h"

#include "bench/paired_rounds.h"

#include <string>

using namespace kx;

namespace {

constexpr int k_appends = 1000000;
constexpr int k_inserts = 20000;
const char k_piece[] = "0123456789abcdef";

void append_ours()
{
    String s;
    for (int i = 0; i < k_appends; ++i)
        s.append_bytes(k_piece, 7);
    benchmark::DoNotOptimize(s.data);
}

void append_std()
{
    std::string s;
    for (int i = 0; i < k_appends; ++i)
        s.append(k_piece, 7);
    benchmark::DoNotOptimize(s.data());
}

void insert_ours()
{
    String s;
    for (int i = 0; i < k_inserts; ++i)
        s.replace(s.length / 2, 0, k_piece, 5);
    benchmark::DoNotOptimize(s.data);
}

void insert_std()
{
    std::string s;
    for (int i = 0; i < k_inserts; ++i)
        s.insert(s.size() / 2, k_piece, 5);
    benchmark::DoNotOptimize(s.data());
}

// Replaces a 3-byte range in the middle by 5 bytes and back, over 64 KB.
double replace_ours()
{
    String s;
    s.set_length(65536);
    for (int i = 0; i < 65536; ++i)
        s.data[i] = static_cast<char>('a' + i % 26);
    return time_of([&] {
        for (int i = 0; i < 1000; ++i) {
            s.replace(30000 + i, 3, k_piece, 5);
            s.replace(30000 + i, 5, k_piece, 3);
        }
        benchmark::DoNotOptimize(s.data);
    });
}

double replace_std()
{
    std::string s(65536, 'a');
    for (int i = 0; i < 65536; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return time_of([&] {
        for (int i = 0; i < 1000; ++i) {
            s.replace(30000 + i, 3, k_piece, 5);
            s.replace(30000 + i, 5, k_piece, 3);
        }
        benchmark::DoNotOptimize(s.data());
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("Append 7 bytes (1M)", timed(append_ours), timed(append_std), 15);
    register_pair("Insert middle (20k)", timed(insert_ours), timed(insert_std), 9);
    register_pair("Replace 3 <-> 5 (64 KB)", replace_ours, replace_std, 31);
    return run_pairs(argc, argv, "String / std::string time ratio");
}
