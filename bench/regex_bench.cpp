// Regex against PCRE2 called directly with the same per-position limits but
// no overall budget: what the budget's start callout costs an ordinary
// search or substitution over 4 MB of mail-like text (ratio ours / plain,
// below 1 means ours is faster). Then the hostile case the budget exists
// for, ours alone: (a|aa)*c over 64 KB of short runs of "a", which plain
// PCRE2 takes seconds over (its limits count afresh at each start
// position) and ours ends with the match limit's error after its budget.
//
//   ninja -C build regex_bench && build/bench/regex_bench

#include "system/regex/kx_regex.h"

#include "bench/paired_runs.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace kx;

namespace {

const std::string& corpus()
{
    static const std::string text = [] {
        static const char* const words[] = {"the ",  "quick ", "brown ", "fox ",  "jumps ", "over ",
                                            "lazy ", "dog ",   "mail ",  "from ", "jo@example.com ", "\r\n"};
        std::string s;
        uint64_t x = 0x9E3779B97F4A7C15ULL;
        while (s.size() < (4u << 20)) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            s += words[x % 12];
        }
        return s;
    }();
    return text;
}

// The plain library with the limits Regex gives each start position.
struct Plain {
    pcre2_code* code = nullptr;
    pcre2_match_context* ctx = nullptr;
    pcre2_match_data* data = nullptr;
    explicit Plain(const char* pattern)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                             nullptr);
        ctx = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(ctx, 1000000);
        pcre2_set_depth_limit(ctx, 100000);
        pcre2_set_heap_limit(ctx, 64 * 1024);
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Plain()
    {
        pcre2_match_data_free(data);
        pcre2_match_context_free(ctx);
        pcre2_code_free(code);
    }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
};

// Every match from the start to the end, one call each, as a caller walks
// a text with find.
int count_ours(const Regex& re, const std::string& text)
{
    int n = 0, offset = 0, length = 0;
    while (offset <= static_cast<int>(text.size()) &&
           re.find(text.data(), static_cast<int>(text.size()), offset, &length)) {
        ++n;
        offset += length > 0 ? length : 1;
    }
    return n;
}

int count_plain(Plain& p, const std::string& text)
{
    int n = 0;
    PCRE2_SIZE offset = 0;
    while (offset <= text.size() &&
           pcre2_match(p.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0, p.data, p.ctx) > 0) {
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(p.data);
        ++n;
        offset = v[1] > v[0] ? v[1] : v[0] + 1;
    }
    return n;
}

void BM_Find(benchmark::State& state, const char* pattern)
{
    Regex re;
    re.compile(pattern, 0);
    Plain plain(pattern);
    const std::string& text = corpus();
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(9, [&] { benchmark::DoNotOptimize(count_ours(re, text)); },
                       [&] { benchmark::DoNotOptimize(count_plain(plain, text)); });
    report_paired(state, t, (std::string("find all of ") + pattern).c_str());
}

void BM_ReplaceAll(benchmark::State& state, const char* pattern)
{
    Regex re;
    re.compile(pattern, 0);
    Plain plain(pattern);
    const std::string& text = corpus();
    std::string out(text.size() * 2, '\0');
    String ours_out;
    PairedTimes t;
    for (auto _ : state)
        t = run_paired(
            9,
            [&] {
                benchmark::DoNotOptimize(re.replace(nullptr, text.data(), static_cast<int>(text.size()), "<$0>",
                                                    KX_ALL, ours_out, 0, PCRE2_SUBSTITUTE_GLOBAL));
            },
            [&] {
                PCRE2_SIZE n = out.size();
                benchmark::DoNotOptimize(pcre2_substitute(
                    plain.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_SUBSTITUTE_GLOBAL,
                    nullptr, plain.ctx, reinterpret_cast<PCRE2_SPTR>("<$0>"), PCRE2_ZERO_TERMINATED,
                    reinterpret_cast<PCRE2_UCHAR*>(out.data()), &n));
            });
    report_paired(state, t, (std::string("replace all of ") + pattern).c_str());
}

void BM_HostileOurs(benchmark::State& state)
{
    std::string subject;
    while (subject.size() < 65536)
        subject.append(20, 'a').append(1, 'b');
    subject += 'c';
    Regex re;
    re.compile("(a|aa)*c", 0);
    int result = 0;
    for (auto _ : state) {
        RegexMatch m;
        result = re.match(m, subject.c_str(), static_cast<int>(subject.size()), 0);
    }
    state.counters["result"] = result;
    state.SetLabel("(a|aa)*c over 64 KB, ours: ends at its budget");
}

BENCHMARK_CAPTURE(BM_Find, address, "(\\w+)@(\\w+)\\.com")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, doubled_word, "\\b(\\w+)\\s+\\1\\b")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, vowels, "[aeiou]{2}")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplaceAll, word, "\\b\\w+\\b")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileOurs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Regex with its overall budget / PCRE2 with per-position limits only:");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
