// Whole-file work side by side with a reference doing the same work on the
// same data in a temporary folder, ours and the reference alternating round
// after round so that both meet the same cache state (paired_runs.h):
//   - copying a 1 GB file: copy_file against cp, and against cp followed by
//     `sync` of the copy (ours makes its copy durable before it gives it
//     the target's name, cp does not);
//   - reading a 1 GB file into a String: file_read_string against open,
//     fstat and read() into a buffer of the file's size;
//   - listing a tree of 100,000 files in 100 folders: folder_walk (records
//     with attributes, size and times) and file_names_find (full paths and
//     the total size) against a recursive readdir + fstatat of every entry
//     doing the same metadata work; file_names_find with WALK_NAMES_ONLY
//     (names and kinds, no sizes) against readdir alone (the entry type
//     names the folders) and against `find -type f`.
// The memory a 100k listing takes is measured in a child process: the heap
// its result holds and the growth of the peak resident size.
// Between rounds the outputs are removed and the file system synced,
// untimed, so that no round pays for another's write-back.

#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"

#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr long long k_file_size = 1LL << 30; // 1 GB
constexpr int k_folders = 100;
constexpr int k_files_per_folder = 1000; // 100,000 files in all
constexpr int k_rounds = 5;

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

// Lets the write-back of what a round wrote finish before the next round.
void settle_disk()
{
    const int fd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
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
        settle_disk();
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
        settle_disk();
        return t;
    }();
    return path;
}

// --- Copying and reading ---

// A process of a pair: it must succeed.
void run_process(const std::vector<std::string>& args)
{
    if (!process_run(args).ok()) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::abort();
    }
}

// cp and ours both as processes; with sync, cp is followed by sync of the
// copy, as ours makes its copy durable before naming it.
void BM_Copy(benchmark::State& state)
{
    const std::string& src = big_file();
    const std::string ours = root() + "/copy-ours.bin";
    const std::string theirs = root() + "/copy-cp.bin";
    const bool with_sync = state.range(0) != 0;
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds, [&] { run_process(tool_args({"copy", src, ours})); },
            [&] {
                run_process({"cp", src, theirs});
                if (with_sync)
                    run_process({"sync", theirs});
            },
            [&] {
                unlink(ours.c_str());
                unlink(theirs.c_str());
                settle_disk();
            });
        report_paired(state, t,
                      with_sync ? "copy 1 GB (processes): copy_file / cp + sync of the copy"
                                : "copy 1 GB (processes): copy_file / cp");
    }
}
BENCHMARK(BM_Copy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadString(benchmark::State& state)
{
    const std::string& src = big_file();
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds,
            [&] {
                String content;
                if (file_read_string(src.c_str(), content, 0) != 0 || content.length != k_file_size)
                    state.SkipWithError("file_read_string failed");
                benchmark::DoNotOptimize(content.data);
            },
            [&] {
                const int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st;
                if (fd < 0 || fstat(fd, &st) != 0)
                    std::abort();
                char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size) + 2));
                size_t done = 0;
                while (done < static_cast<size_t>(st.st_size)) {
                    const ssize_t n = read(fd, buf + done, static_cast<size_t>(st.st_size) - done);
                    if (n <= 0)
                        break;
                    done += static_cast<size_t>(n);
                }
                close(fd);
                if (done != static_cast<size_t>(k_file_size))
                    std::abort();
                benchmark::DoNotOptimize(buf);
                std::free(buf);
            });
        report_paired(state, t, "read 1 GB into memory: file_read_string / read()");
    }
}
BENCHMARK(BM_ReadString)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Listing ---

// What the reference keeps of an entry: as much as a walk record holds.
struct RefRecord {
    std::string path;
    uint32_t mode;
    uint64_t size;
    struct timespec atime, mtime, ctime;
};

// Every entry of the tree below folder, each described by fstatat, in
// readdir order, a folder's own entries before its subfolders'.
int64_t ref_walk(const std::string& folder, std::vector<RefRecord>& out)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return 0;
    int64_t total = 0;
    std::vector<std::string> subs;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        std::string path = folder + "/" + e->d_name;
        if (S_ISDIR(st.st_mode)) {
            subs.push_back(std::move(path));
            continue;
        }
        total += st.st_size;
        out.push_back(RefRecord{std::move(path), st.st_mode, static_cast<uint64_t>(st.st_size), st.st_atim, st.st_mtim,
                                st.st_ctim});
    }
    closedir(d);
    for (const std::string& s : subs)
        total += ref_walk(s, out);
    return total;
}

// The names alone: readdir, the entry type telling the folders.
void ref_names(const std::string& folder, std::vector<std::string>& out)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> subs;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        std::string path = folder + "/" + e->d_name;
        if (e->d_type == DT_DIR)
            subs.push_back(std::move(path));
        else
            out.push_back(std::move(path));
    }
    closedir(d);
    for (const std::string& s : subs)
        ref_names(s, out);
}

constexpr int k_all = k_folders * k_files_per_folder;

void BM_ListRecords(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds,
            [&] {
                Vector<FileInfo> v;
                folder_walk(pattern.c_str(), v, 2 | 0x4000);
                if (v.count != k_all)
                    state.SkipWithError("wrong count");
            },
            [&] {
                std::vector<RefRecord> v;
                benchmark::DoNotOptimize(ref_walk(tree(), v));
                if (v.size() != k_all)
                    std::abort();
            });
        report_paired(state, t, "list 100k, records: folder_walk / readdir+fstatat");
    }
}
BENCHMARK(BM_ListRecords)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListNames(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds,
            [&] {
                Vector<String> names;
                file_names_find(pattern.c_str(), names, 2 | 0x4000);
                if (names.count != k_all)
                    state.SkipWithError("wrong count");
            },
            [&] {
                std::vector<RefRecord> v;
                benchmark::DoNotOptimize(ref_walk(tree(), v));
                std::vector<std::string> names;
                names.reserve(v.size());
                for (RefRecord& r : v)
                    names.push_back(std::move(r.path));
                if (names.size() != k_all)
                    std::abort();
            });
        report_paired(state, t, "list 100k, names and size: file_names_find / readdir+fstatat");
    }
}
BENCHMARK(BM_ListNames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// find counts what it lists (-printf into wc would add a process); ours is
// a process too.
void BM_ListNamesFind(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    const int names_only = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds, [&] { run_process(tool_args({"list-names", pattern, std::to_string(names_only)})); },
            [&] { run_process({"find", tree(), "-type", "f"}); });
        report_paired(state, t,
                      names_only ? "list 100k, names only (processes): file_names_find / find -type f"
                                 : "list 100k, names and size (processes): file_names_find / find -type f");
    }
}
BENCHMARK(BM_ListNamesFind)->Arg(0)->Arg(WALK_NAMES_ONLY)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListNamesOnly(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            k_rounds,
            [&] {
                Vector<String> names;
                file_names_find(pattern.c_str(), names, 2 | 0x4000 | WALK_NAMES_ONLY);
                if (names.count != k_all)
                    state.SkipWithError("wrong count");
            },
            [&] {
                std::vector<std::string> names;
                ref_names(tree(), names);
                if (names.size() != k_all)
                    std::abort();
            });
        report_paired(state, t, "list 100k, names only: file_names_find / readdir");
    }
}
BENCHMARK(BM_ListNamesOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Memory of a listing ---

int64_t status_kib(const char* field)
{
    int64_t v = -1;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        const size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':')
                v = std::strtoll(line + n + 1, nullptr, 10);
        std::fclose(f);
    }
    return v;
}

int64_t heap_bytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// In a child: the heap the result holds and the growth of the peak
// resident size while the listing ran, in bytes.
template <class Fn>
std::pair<int64_t, int64_t> measure_in_child(Fn fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The parent's freed heap goes back to the system first, so that
        // what the listing touches shows as growth.
        malloc_trim(0);
        // Resets the peak resident size to the current one.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "we")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const int64_t rss0 = status_kib("VmRSS");
        const int64_t heap0 = heap_bytes();
        const int64_t held = fn(heap0);
        const int64_t peak = (status_kib("VmHWM") - rss0) * 1024;
        const int64_t r[2] = {held, peak};
        if (write(fds[1], r, sizeof r) != static_cast<ssize_t>(sizeof r))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    int64_t r[2] = {0, 0};
    if (read(fds[0], r, sizeof r) != static_cast<ssize_t>(sizeof r))
        std::abort();
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return {r[0], r[1]};
}

void BM_ListMemory(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.*";
    const int kind = static_cast<int>(state.range(0));
    std::pair<int64_t, int64_t> m;
    for (auto _ : state) {
        m = measure_in_child([&](int64_t heap0) -> int64_t {
            if (kind == 0) {
                Vector<String> names;
                file_names_find(pattern.c_str(), names, 2 | 0x4000);
                return heap_bytes() - heap0;
            }
            if (kind == 1) {
                Vector<FileInfo> v;
                folder_walk(pattern.c_str(), v, 2 | 0x4000);
                return heap_bytes() - heap0;
            }
            std::vector<RefRecord> v;
            ref_walk(tree(), v);
            return heap_bytes() - heap0;
        });
    }
    state.SetLabel(kind == 0 ? "file_names_find" : kind == 1 ? "folder_walk" : "readdir+fstatat reference");
    state.counters["MiB_held"] = static_cast<double>(m.first) / (1 << 20);
    state.counters["MiB_peak_growth"] = static_cast<double>(m.second) / (1 << 20);
}
BENCHMARK(BM_ListMemory)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tools of ours: copy SOURCE TARGET, or list-names PATTERN NAMES_ONLY
// (the count on standard output).
int files_tool(int argc, char** argv)
{
    const std::string what = argc > 0 ? argv[0] : "";
    if (what == "copy" && argc == 3)
        return copy_file(argv[1], argv[2], 0) ? 0 : 1;
    if (what == "list-names" && argc == 3) {
        Vector<String> names;
        file_names_find(argv[1], names, 2 | 0x4000 | std::atoi(argv[2]));
        std::printf("%d\n", names.count);
        return names.count == k_all ? 0 : 1;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return files_tool(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!g_root.empty())
        run("rm -rf '" + g_root + "'");
    return 0;
}
