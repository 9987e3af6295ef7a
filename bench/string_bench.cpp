// String edits against std::string on the same work. Besides the usual
// table, the run ends with the ratio String time / std::string time for
// each pair (below 1 means String is faster).

#include "core/string/kx_string.h"

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_appends = 1000000;
constexpr int k_inserts = 20000;
const char k_piece[] = "0123456789abcdef";

void BM_Append_String(benchmark::State& state)
{
    for (auto _ : state) {
        String s;
        for (int i = 0; i < k_appends; ++i)
            s.append_bytes(k_piece, 7);
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_Append_Std(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < k_appends; ++i)
            s.append(k_piece, 7);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Insert_String(benchmark::State& state)
{
    for (auto _ : state) {
        String s;
        for (int i = 0; i < k_inserts; ++i)
            s.replace(s.length / 2, 0, k_piece, 5);
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_Insert_Std(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < k_inserts; ++i)
            s.insert(s.size() / 2, k_piece, 5);
        benchmark::DoNotOptimize(s.data());
    }
}

// Replaces a 3-byte range in the middle by 5 bytes and back, over 64 KB.
void BM_Replace_String(benchmark::State& state)
{
    String s;
    s.set_length(65536);
    for (int i = 0; i < 65536; ++i)
        s.data[i] = 'a' + i % 26;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            s.replace(30000 + i, 3, k_piece, 5);
            s.replace(30000 + i, 5, k_piece, 3);
        }
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_Replace_Std(benchmark::State& state)
{
    std::string s(65536, 'a');
    for (int i = 0; i < 65536; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            s.replace(30000 + i, 3, k_piece, 5);
            s.replace(30000 + i, 5, k_piece, 3);
        }
        benchmark::DoNotOptimize(s.data());
    }
}

BENCHMARK(BM_Append_String)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_String)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace_String)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Replace_Std)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, "String / std::string time ratio",
                                      {
                                         {"Append", "BM_Append_String", "BM_Append_Std"},
                                         {"Insert", "BM_Insert_String", "BM_Insert_Std"},
                                         {"Replace", "BM_Replace_String", "BM_Replace_Std"},
                                      });
}
