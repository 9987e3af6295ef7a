// Whole-file work against the system's own tools on the same data in a
// temporary folder: copying and reading a 1 GB file (copy_file against cp,
// run in alternating pairs; file_read_string against read() into a buffer
// of the file's size) and listing a tree of 100,000 files
// (file_names_find against find | wc -l). The tools run through
// std::system, so each of their times includes starting a process (about a
// millisecond), which is small beside the work. The run ends with the
// ratio ours / theirs for each pair (below 1 means ours is faster).

#include "files/ops/kx_file_copy.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"

#include "bench/ratio_reporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

namespace {

constexpr long long k_file_size = 1LL << 30; // 1 GB
constexpr int k_folders = 100;
constexpr int k_files_per_folder = 1000; // 100,000 files in all

std::string g_root;

const std::string& root()
{
    if (g_root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/ostrel-files-bench-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        g_root = tmpl;
    }
    return g_root;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// The big file: pseudo-random bytes, so no layer can compress or skip it.
const std::string& big_file()
{
    static const std::string path = [] {
        const std::string p = root() + "/big.bin";
        const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            std::abort();
        std::string block(1 << 20, '\0');
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (long long done = 0; done < k_file_size; done += static_cast<long long>(block.size())) {
            for (size_t i = 0; i < block.size(); i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                std::memcpy(&block[i], &x, 8);
            }
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                std::abort();
        }
        close(fd);
        return p;
    }();
    return path;
}

const std::string& tree()
{
    static const std::string path = [] {
        const std::string t = root() + "/tree";
        mkdir(t.c_str(), 0700);
        for (int f = 0; f < k_folders; ++f) {
            const std::string folder = t + "/folder" + std::to_string(f);
            mkdir(folder.c_str(), 0700);
            for (int i = 0; i < k_files_per_folder; ++i) {
                const std::string name = folder + "/message" + std::to_string(i) + ".eml";
                const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || write(fd, "x", 1) != 1)
                    std::abort();
                close(fd);
            }
        }
        return t;
    }();
    return path;
}

// The copies run in pairs, ours and cp one after the other, the order
// swapped every round, each starting from the same state: the source in the
// page cache, no destination file and no dirty pages left by the copy
// before (a sync outside the timing). The two benchmarks below report the
// times of these rounds.
constexpr int k_copy_rounds = 4;

struct CopyTimes {
    double ours[k_copy_rounds];
    double cp[k_copy_rounds];
};

double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const CopyTimes& copy_times()
{
    static const CopyTimes times = [] {
        CopyTimes t{};
        const std::string& src = big_file();
        const std::string dst_ours = root() + "/copy-ours.bin";
        const std::string dst_cp = root() + "/copy-cp.bin";
        auto ours = [&] {
            if (!copy_file(src.c_str(), dst_ours.c_str(), 0))
                std::abort();
        };
        auto theirs = [&] { run("cp '" + src + "' '" + dst_cp + "'"); };
        auto settle = [&] {
            unlink(dst_ours.c_str());
            unlink(dst_cp.c_str());
            sync();
        };
        for (int round = 0; round < k_copy_rounds; ++round) {
            if (round % 2 == 0) {
                settle();
                t.ours[round] = seconds_of(ours);
                settle();
                t.cp[round] = seconds_of(theirs);
            } else {
                settle();
                t.cp[round] = seconds_of(theirs);
                settle();
                t.ours[round] = seconds_of(ours);
            }
        }
        settle();
        return t;
    }();
    return times;
}

void BM_Copy_Ours(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state)
        state.SetIterationTime(copy_times().ours[round++ % k_copy_rounds]);
    state.SetBytesProcessed(state.iterations() * k_file_size);
}
BENCHMARK(BM_Copy_Ours)->Unit(benchmark::kMillisecond)->Iterations(k_copy_rounds)->UseManualTime();

void BM_Copy_Cp(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state)
        state.SetIterationTime(copy_times().cp[round++ % k_copy_rounds]);
    state.SetBytesProcessed(state.iterations() * k_file_size);
}
BENCHMARK(BM_Copy_Cp)->Unit(benchmark::kMillisecond)->Iterations(k_copy_rounds)->UseManualTime();

void BM_Read_Ours(benchmark::State& state)
{
    const std::string& src = big_file();
    for (auto _ : state) {
        String content;
        if (file_read_string(src.c_str(), content, 0) != 0 || content.length != k_file_size)
            state.SkipWithError("file_read_string failed");
        benchmark::DoNotOptimize(content.data);
    }
    state.SetBytesProcessed(state.iterations() * k_file_size);
}
BENCHMARK(BM_Read_Ours)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// The same work by hand: open, a fresh buffer of the file's size, read()
// until it is full, close.
void BM_Read_Syscall(benchmark::State& state)
{
    const std::string& src = big_file();
    for (auto _ : state) {
        const int fd = open(src.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            std::abort();
        std::unique_ptr<char[]> buf(new char[static_cast<size_t>(st.st_size)]);
        long long done = 0;
        for (ssize_t n; done < st.st_size && (n = read(fd, buf.get() + done, static_cast<size_t>(st.st_size - done))) > 0;)
            done += n;
        close(fd);
        if (done != k_file_size)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf.get());
    }
    state.SetBytesProcessed(state.iterations() * k_file_size);
}
BENCHMARK(BM_Read_Syscall)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_Walk_Ours(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    for (auto _ : state) {
        Vector<String> names;
        file_names_find(pattern.c_str(), names, 2 | 0x4000);
        if (names.count != k_folders * k_files_per_folder)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_Walk_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Walk_Find(benchmark::State& state)
{
    const std::string& t = tree();
    for (auto _ : state)
        run("find '" + t + "' -type f | wc -l > /dev/null");
}
BENCHMARK(BM_Walk_Find)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int result = run_benchmarks_with_ratios(argc, argv, "Ratios ours / system tool (below 1: ours faster)",
                                                  {
                                                      {"copy 1 GB: copy_file / cp (paired)", "BM_Copy_Ours/iterations:4/manual_time",
                                                       "BM_Copy_Cp/iterations:4/manual_time"},
                                                      {"read 1 GB: file_read_string / read()",
                                                       "BM_Read_Ours/iterations:4/real_time",
                                                       "BM_Read_Syscall/iterations:4/real_time"},
                                                      {"list 100k files: file_names_find / find | wc -l",
                                                       "BM_Walk_Ours/iterations:5/real_time",
                                                       "BM_Walk_Find/iterations:5/real_time"},
                                                  });
    if (!g_root.empty())
        run("rm -rf '" + g_root + "'");
    return result;
}
