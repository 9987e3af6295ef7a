// Building a 50 MB text from short lines, append_line style, against
// std::string. Besides the usual table, the run ends with the ratio
// String time / std::string time for each operation (below 1 means String
// is faster).
//
// BM_AppendLine_SetLength grows the buffer the plain one-shot way, one
// set_length per line, for comparison with what append_line does.

#include "core/string/kx_string.h"

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_target = 50 * 1000 * 1000;

// A few transcript-like lines of 10 to 40 bytes, used in turn.
const std::vector<std::string>& pieces()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 64; ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "S: %d OK %.*s", i * 7919, 2 + (i * 13) % 28,
                          "abcdefghijklmnopqrstuvwxyz0123456789");
            v.emplace_back(buf);
        }
        return v;
    }();
    return list;
}

void BM_AppendLine_String(benchmark::State& state)
{
    const auto& list = pieces();
    for (auto _ : state) {
        String s;
        for (size_t i = 0; s.length < k_target; ++i) {
            const std::string& p = list[i & 63];
            s.append_line_cstr(p.data(), static_cast<int>(p.size()));
        }
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_AppendLine_Std(benchmark::State& state)
{
    const auto& list = pieces();
    for (auto _ : state) {
        std::string s;
        for (size_t i = 0; s.size() < k_target; ++i) {
            const std::string& p = list[i & 63];
            s.append(p).append("\r\n", 2);
        }
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_AppendLine_SetLength(benchmark::State& state)
{
    const auto& list = pieces();
    for (auto _ : state) {
        String s;
        for (size_t i = 0; s.length < k_target; ++i) {
            const std::string& p = list[i & 63];
            const int n = static_cast<int>(p.size());
            const int at = s.length;
            char* d = s.set_length(at + n + 2);
            std::memcpy(d + at, p.data(), p.size());
            d[at + n] = '\r';
            d[at + n + 1] = '\n';
        }
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_Append2_String(benchmark::State& state)
{
    const auto& list = pieces();
    for (auto _ : state) {
        String s;
        for (size_t i = 0; s.length < k_target; ++i)
            s.append2_cc(list[i & 63].c_str(), list[(i + 1) & 63].c_str());
        benchmark::DoNotOptimize(s.data);
    }
}

void BM_Append2_Std(benchmark::State& state)
{
    const auto& list = pieces();
    for (auto _ : state) {
        std::string s;
        for (size_t i = 0; s.size() < k_target; ++i)
            s.append(list[i & 63]).append(list[(i + 1) & 63]);
        benchmark::DoNotOptimize(s.data());
    }
}

BENCHMARK(BM_AppendLine_String)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLine_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLine_SetLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append2_String)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append2_Std)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, "String / std::string time ratio",
                                      {
                                         {"AppendLine_String", "BM_AppendLine_String", "BM_AppendLine_Std"},
                                         {"AppendLine_SetLength", "BM_AppendLine_SetLength", "BM_AppendLine_Std"},
                                         {"Append2_String", "BM_Append2_String", "BM_Append2_Std"},
                                      });
}
