// Record store: saving and loading one record of 10,000 values, against
// one buffered read of the same file's bytes.

#include "bench/ratio_reporter.h"

#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int k_values = 10000;

const std::string& store_path()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/globfile-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl) + "/client.dat";
    }();
    return path;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int i = 0; i < k_values; ++i)
            v.push_back("Value" + std::to_string(i));
        return v;
    }();
    return all;
}

// Every fourth value a text, the rest integers.
void save_record()
{
    GlobFile g;
    if (!g.open_record(store_path().c_str(), false, 0))
        std::abort();
    Var number;
    Var text;
    text.set_cstring("a setting's text value");
    for (int i = 0; i < k_values; ++i) {
        number.set_int(i);
        g.value(names()[i].c_str(), i % 4 == 0 ? text : number);
    }
    if (!g.commit() || !g.close())
        std::abort();
}

void BM_GlobSave(benchmark::State& state)
{
    for (auto _ : state)
        save_record();
}

void BM_GlobLoad(benchmark::State& state)
{
    save_record();
    for (auto _ : state) {
        GlobFile g;
        if (!g.open_record(store_path().c_str(), true, 0))
            std::abort();
        Var v;
        int found = 0;
        for (const std::string& name : names())
            found += g.value(name.c_str(), v);
        benchmark::DoNotOptimize(found);
        (void)g.close(); // only read
    }
}

void BM_BufferedRead(benchmark::State& state)
{
    save_record();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(store_path().c_str(), "rb");
        size_t n = 0;
        while (size_t got = std::fread(buf.data(), 1, buf.size(), f))
            n += got;
        std::fclose(f);
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_GlobSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("ours / reference", {
                                                   {"save 10k values vs buffered read", "BM_GlobSave", "BM_BufferedRead"},
                                                   {"load 10k values vs buffered read", "BM_GlobLoad", "BM_BufferedRead"},
                                               });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string folder = store_path().substr(0, store_path().rfind('/'));
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
