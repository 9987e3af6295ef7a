// What one of our threads costs in memory: N threads started through
// thread_create and parked on a semaphore, either at once ("idle") or after
// each has copied a file through the platform's copy code ("after_copy"),
// which is where a per-thread buffer used to live. Reported per thread:
//   rss_per_thread   resident memory the process grew by (touched stack
//                    pages, thread-local storage, heap and allocator state);
//   heap_per_thread  bytes the allocator handed out and kept (mallinfo2);
//   static_tls       the program's static thread-local block, which every
//                    thread of the process pays, library threads included.
// The stacks' reservation (8 MiB of address space each) is not counted:
// only the pages a thread touches are resident.
//
//   ninja -C build thread_memory_bench && build/bench/thread_memory_bench

#include "core/threads/kx_thread.h"
#include "platform/fs/pf_move.h"
#include "platform/threads/pf_thread.h"

#include <benchmark/benchmark.h>

#include <link.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_threads = 64;

int64_t resident_bytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

int64_t heap_bytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

int64_t static_tls_bytes()
{
    int64_t size = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                    *static_cast<int64_t*>(out) += static_cast<int64_t>(info->dlpi_phdr[i].p_memsz);
            return 0;
        },
        &size);
    return size;
}

struct Park {
    pf_semaphore started; // one count per thread that reached its park
    pf_semaphore release; // the threads wait here until the end
    std::string source;   // copied by each thread first, when not empty
    std::string folder;
    std::atomic<int> next{0};
};

uint32_t parked(void* p)
{
    auto* park = static_cast<Park*>(p);
    if (!park->source.empty()) {
        const std::string target = park->folder + "/copy" + std::to_string(park->next++);
        if (!pf_file_copy(park->source.c_str(), target.c_str(), false))
            std::fprintf(stderr, "copy to %s failed\n", target.c_str());
    }
    (void)pf_semaphore_release(&park->started);
    (void)pf_semaphore_wait(&park->release);
    return 0;
}

// Starts the threads, parks them and returns the growth in resident and
// heap bytes per thread; runs in a child process of its own, so that stacks
// and allocator state cached by an earlier measurement do not hide the cost.
struct Growth {
    double rss = 0;
    double heap = 0;
};

Growth grow(bool copy, const std::string& folder)
{
    Park park;
    (void)pf_semaphore_open(&park.started, 0, k_threads);
    (void)pf_semaphore_open(&park.release, 0, k_threads);
    if (copy) {
        park.folder = folder;
        park.source = folder + "/source";
        if (FILE* f = std::fopen(park.source.c_str(), "we")) {
            const std::string block(256 * 1024, 'x');
            std::fwrite(block.data(), 1, block.size(), f);
            std::fclose(f);
        }
    }
    const int64_t rss_before = resident_bytes();
    const int64_t heap_before = heap_bytes();
    std::vector<ThreadHandle> threads;
    for (int i = 0; i < k_threads; ++i)
        threads.push_back(thread_create(parked, &park, 3, 0));
    for (int i = 0; i < k_threads; ++i)
        (void)pf_semaphore_wait(&park.started);
    Growth g;
    g.rss = static_cast<double>(resident_bytes() - rss_before) / k_threads;
    g.heap = static_cast<double>(heap_bytes() - heap_before) / k_threads;
    for (int i = 0; i < k_threads; ++i)
        (void)pf_semaphore_release(&park.release);
    for (ThreadHandle h : threads) {
        thread_wait(h);
        thread_handle_close(h);
    }
    return g;
}

void measure(benchmark::State& state, bool copy)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/thread-memory-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Growth g;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            const Growth c = grow(copy, folder);
            (void)!write(fds[1], &c, sizeof c);
            _exit(0);
        }
        close(fds[1]);
        if (child < 0 || read(fds[0], &g, sizeof g) != static_cast<ssize_t>(sizeof g))
            state.SkipWithError("the measuring process failed");
        close(fds[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    state.counters["rss_per_thread"] = g.rss;
    state.counters["heap_per_thread"] = g.heap;
    state.counters["static_tls"] = static_cast<double>(static_tls_bytes());
    std::system(("rm -rf '" + folder + "'").c_str());
}

void BM_ThreadMemory_Idle(benchmark::State& state) { measure(state, false); }
void BM_ThreadMemory_AfterCopy(benchmark::State& state) { measure(state, true); }

BENCHMARK(BM_ThreadMemory_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadMemory_AfterCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
