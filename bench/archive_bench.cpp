// Archives: writing and reading a ZIP of a 100 MB tree against Info-ZIP
// zip/unzip, and reading a tar.gz against GNU tar.

#include "files/archive/kx_archive.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

std::string root;

void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// 100 files of 1 MB in 10 folders: words with some variety, so that
// deflate has real work (about 3:1).
void make_tree()
{
    char tmpl[] = "/tmp/kx-archive-bench-XXXXXX";
    root = mkdtemp(tmpl);
    std::string block;
    unsigned seed = 12345;
    static const char* const words[] = {"mail", "folder", "message", "header", "korvex", "attachment", "reply",
                                        "forward", "draft", "inbox", "\n", "signature"};
    while (block.size() < (1u << 20)) {
        seed = seed * 1103515245u + 12345u;
        block += words[(seed >> 16) % 12];
        block += (seed & 0x100) ? ' ' : static_cast<char>('a' + (seed >> 24) % 26);
    }
    block.resize(1u << 20);
    for (int d = 0; d < 10; d++) {
        const std::string folder = root + "/tree/f" + std::to_string(d);
        sh("mkdir -p '" + folder + "'");
        for (int f = 0; f < 10; f++) {
            block[static_cast<size_t>(f * 97 + d)] = static_cast<char>('A' + f);
            FILE* out = std::fopen((folder + "/file" + std::to_string(f) + ".txt").c_str(), "wb");
            std::fwrite(block.data(), 1, block.size(), out);
            std::fclose(out);
        }
    }
    sh("cd '" + root + "' && zip -q -r -9 ref.zip tree && tar czf ref.tar.gz tree");
}

void BM_ZipOurs(benchmark::State& state)
{
    for (auto _ : state) {
        ZipWriter w;
        if (!w.open((root + "/ours.zip").c_str(), root.c_str(), 0) ||
            !w.add_folder((root + "/tree").c_str(), nullptr, nullptr) || !w.close())
            state.SkipWithError("zip failed");
    }
}

void BM_ZipInfoZip(benchmark::State& state)
{
    for (auto _ : state)
        sh("cd '" + root + "' && rm -f theirs.zip && zip -q -r -9 theirs.zip tree");
}

void extract_all(const std::string& archive, const std::string& target)
{
    ArchiveReader r;
    if (!r.open(archive.c_str()))
        std::abort();
    for (bool more = r.first(); more; more = r.next())
        if (!r.extract(target.c_str(), 0))
            std::abort();
}

void BM_UnzipOurs(benchmark::State& state)
{
    for (auto _ : state)
        extract_all(root + "/ref.zip", root + "/out-ours");
}

void BM_UnzipInfoZip(benchmark::State& state)
{
    for (auto _ : state)
        sh("unzip -q -o '" + root + "/ref.zip' -d '" + root + "/out-theirs'");
}

void BM_TarGzOurs(benchmark::State& state)
{
    for (auto _ : state)
        extract_all(root + "/ref.tar.gz", root + "/tar-ours");
}

void BM_TarXzf(benchmark::State& state)
{
    for (auto _ : state)
        sh("mkdir -p '" + root + "/tar-theirs' && tar xzf '" + root + "/ref.tar.gz' -C '" + root + "/tar-theirs'");
}

BENCHMARK(BM_ZipOurs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipInfoZip)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipOurs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipInfoZip)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarGzOurs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarXzf)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    make_tree();
    const int rc = run_benchmarks_with_ratios(
        argc, argv, "Time ratio, ours / reference (below 1: ours faster)",
        {{"zip 100 MB tree (level 9) / zip -r -9", "BM_ZipOurs/iterations:3", "BM_ZipInfoZip/iterations:3"},
         {"unzip 100 MB tree / unzip", "BM_UnzipOurs/iterations:3", "BM_UnzipInfoZip/iterations:3"},
         {"read tar.gz / tar xzf", "BM_TarGzOurs/iterations:3", "BM_TarXzf/iterations:3"}});
    sh("rm -rf '" + root + "'");
    return rc;
}
