// Archives side by side with the system's tools on the same data, ours and
// the tool alternating round after round (paired_runs.h) so that both meet
// the same cache state, each writing into a fresh folder or file, both as
// whole processes (ours is this program started again as a tool):
//   - extracting a ZIP: ArchiveReader against Info-ZIP unzip;
//   - writing a ZIP at level 9: ZipWriter::add_folder against zip -r -9;
//   - extracting a tar.gz: ArchiveReader against GNU tar xzf;
// each on two trees: 8,500 small files (100 bytes to 6 KB, in 85 folders),
// where the cost per file shows, and 100 files of 1 MB, where the
// deflate and inflate work shows. Between runs the outputs are removed and
// the file system synced, untimed, so that no run pays for another's
// write-back.

#include "files/archive/kx_archive.h"

#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

void settle_disk()
{
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// Text with some variety, so that deflate has real work (about 3:1).
std::string text_block(size_t size, unsigned seed)
{
    static const char* const words[] = {"mail", "folder", "message", "header", "korvex", "attachment", "reply",
                                        "forward", "draft", "inbox", "\n", "signature"};
    std::string block;
    while (block.size() < size) {
        seed = seed * 1103515245u + 12345u;
        block += words[(seed >> 16) % 12];
        block += (seed & 0x100) ? ' ' : static_cast<char>('a' + (seed >> 24) % 26);
    }
    block.resize(size);
    return block;
}

void write_file(const std::string& path, const std::string& data)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(data.data(), 1, data.size(), out) != data.size())
        std::abort();
    std::fclose(out);
}

constexpr int k_small_folders = 85;
constexpr int k_small_per_folder = 100; // 8,500 files

// Both trees, with their ZIP (zip -r -9) and tar.gz made by the tools.
void make_trees()
{
    char tmpl[] = "/tmp/kx-archive-bench-XXXXXX";
    root = mkdtemp(tmpl);
    const std::string big = text_block(1u << 20, 12345);
    for (int d = 0; d < 10; d++) {
        const std::string folder = root + "/large/f" + std::to_string(d);
        sh("mkdir -p '" + folder + "'");
        for (int f = 0; f < 10; f++) {
            std::string block = big;
            block[static_cast<size_t>(f * 97 + d)] = static_cast<char>('A' + f);
            write_file(folder + "/file" + std::to_string(f) + ".txt", block);
        }
    }
    const std::string pool = text_block(1u << 20, 777);
    unsigned seed = 99;
    for (int d = 0; d < k_small_folders; d++) {
        const std::string folder = root + "/small/m" + std::to_string(d);
        sh("mkdir -p '" + folder + "'");
        for (int f = 0; f < k_small_per_folder; f++) {
            seed = seed * 1103515245u + 12345u;
            const size_t size = 100 + (seed >> 8) % 6000;
            const size_t at = (seed >> 4) % (pool.size() - size);
            write_file(folder + "/msg" + std::to_string(f) + ".eml", pool.substr(at, size));
        }
    }
    for (const char* tree : {"small", "large"})
        sh(std::string("cd '") + root + "' && zip -q -r -9 " + tree + ".zip " + tree + " && tar czf " + tree +
           ".tar.gz " + tree);
    settle_disk();
}

void extract_all(const std::string& archive, const std::string& target)
{
    ArchiveReader r;
    if (!r.open(archive.c_str()))
        std::abort();
    for (bool more = r.first(); more; more = r.next())
        if (!r.extract(target.c_str(), 0))
            std::abort();
    if (!r.close())
        std::abort();
}

const char* tree_name(int64_t which) { return which == 0 ? "small" : "large"; }
std::string tree_label(int64_t which) { return which == 0 ? "8,500 small files" : "100 files of 1 MB"; }
int rounds_for(int64_t which) { return which == 0 ? 5 : 3; }

void clean_outputs()
{
    sh("rm -rf '" + root + "/out-ours' '" + root + "/out-theirs' '" + root + "/ours.zip' '" + root +
       "/theirs.zip'");
    settle_disk();
}

// A process of the pair: it must succeed.
void run_process(const std::vector<std::string>& args, const char* cwd = nullptr)
{
    if (!process_run(args, "/dev/null", cwd).ok()) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::abort();
    }
}

// The tool of ours: extract ARCHIVE TARGET, or zip OUT FOLDER BASE.
int archive_tool(int argc, char** argv)
{
    const std::string what = argc > 0 ? argv[0] : "";
    if (what == "extract" && argc == 3) {
        extract_all(argv[1], argv[2]);
        return 0;
    }
    if (what == "zip" && argc == 4) {
        ZipWriter w;
        return w.open(argv[1], argv[3], 0) && w.add_folder(argv[2], nullptr, nullptr) && w.close() ? 0 : 1;
    }
    return 2;
}

void BM_Unzip(benchmark::State& state)
{
    const std::string tree = tree_name(state.range(0));
    const std::string archive = root + "/" + tree + ".zip";
    static std::string label;
    label = "unzip " + tree_label(state.range(0)) + ": ArchiveReader / unzip";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            rounds_for(state.range(0)), [&] { run_process(tool_args({"extract", archive, root + "/out-ours"})); },
            [&] { run_process({"unzip", "-q", "-o", archive, "-d", root + "/out-theirs"}); }, clean_outputs);
        report_paired(state, t, label.c_str());
    }
}
BENCHMARK(BM_Unzip)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zip(benchmark::State& state)
{
    const std::string tree = tree_name(state.range(0));
    static std::string label;
    label = "zip " + tree_label(state.range(0)) + " (level 9): ZipWriter / zip -r -9";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            rounds_for(state.range(0)),
            [&] { run_process(tool_args({"zip", root + "/ours.zip", root + "/" + tree, root})); },
            [&] { run_process({"zip", "-q", "-r", "-9", "theirs.zip", tree}, root.c_str()); }, clean_outputs);
        report_paired(state, t, label.c_str());
    }
}
BENCHMARK(BM_Zip)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarGz(benchmark::State& state)
{
    const std::string tree = tree_name(state.range(0));
    const std::string archive = root + "/" + tree + ".tar.gz";
    static std::string label;
    label = "read tar.gz of " + tree_label(state.range(0)) + ": ArchiveReader / tar xzf";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            rounds_for(state.range(0)), [&] { run_process(tool_args({"extract", archive, root + "/out-ours"})); },
            [&] {
                mkdir((root + "/out-theirs").c_str(), 0700);
                run_process({"tar", "xzf", archive, "-C", root + "/out-theirs"});
            },
            clean_outputs);
        report_paired(state, t, label.c_str());
    }
}
BENCHMARK(BM_TarGz)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return archive_tool(argc, argv);
    make_trees();
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    sh("rm -rf '" + root + "'");
    return 0;
}
