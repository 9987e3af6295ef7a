// The platform layer's own helper threads carry the crash handler's signal
// stack, as every thread the framework starts does, so that a stack
// overflow on one of them is reported too. Each running helper is found by
// its name and sent a signal whose handler asks where it runs: on the
// thread's signal stack, of the report's size (128 KB).

#include "platform/runtime/pf_process.h"
#include "platform/sound/pf_sound.h"
#include "platform/threads/pf_helper_thread.h"

#include "tests/platform/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

using namespace kx;

namespace {

constexpr size_t k_report_stack = 0x20000;

// What the probe's handler saw, on the thread it was sent to.
std::atomic<bool> g_probed{false};
std::atomic<bool> g_on_signal_stack{false};
std::atomic<size_t> g_signal_stack_size{0};

void on_probe(int, siginfo_t*, void*)
{
    stack_t st{};
    if (sigaltstack(nullptr, &st) == 0) {
        g_on_signal_stack.store((st.ss_flags & SS_ONSTACK) != 0);
        g_signal_stack_size.store(st.ss_size);
    }
    g_probed.store(true);
}

// The ids of this process's threads with that name.
std::set<int> threads_named(const std::string& name)
{
    std::set<int> ids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return ids;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            ids.insert(std::stoi(e->d_name));
    }
    closedir(dir);
    return ids;
}

// Waits (up to a generous bound, never timed) for a thread of that name
// that is not among `before`; 0 when none came.
int new_thread_named(const std::string& name, const std::set<int>& before)
{
    for (int round = 0; round < 2000; ++round) {
        for (int id : threads_named(name))
            if (!before.count(id))
                return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

bool thread_gone(int id)
{
    for (int round = 0; round < 2000; ++round) {
        if (access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Sends the probe to the thread and waits for its answer.
bool probe(int id)
{
    g_probed.store(false);
    g_on_signal_stack.store(false);
    g_signal_stack_size.store(0);
    if (syscall(SYS_tgkill, getpid(), id, SIGUSR2) != 0)
        return false;
    for (int round = 0; round < 2000 && !g_probed.load(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return g_probed.load();
}

class HelperThreads : public ::testing::Test {
protected:
    struct sigaction previous_ {};

    void SetUp() override
    {
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_sigaction = on_probe;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ASSERT_EQ(sigaction(SIGUSR2, &sa, &previous_), 0);
    }
    void TearDown() override { sigaction(SIGUSR2, &previous_, nullptr); }
};

TEST_F(HelperThreads, EachRunsOnTheCrashSignalStackUnderItsName)
{
    const std::vector<uint8_t> wave = sound_fixtures::simple_wave(800);
    std::atomic<bool> release{false};
    std::thread own;
    int child_id = 0;
    const struct {
        const char* note;
        const char* name;
        std::function<void()> start;
        std::function<void()> stop;
    } rows[] = {
        {"the process reaper, which collects a child nobody waits for", "kx-reaper",
         [&] {
             const char* const argv[] = {"/bin/sleep", "600", nullptr};
             pf_child* child = pf_child_start(argv, nullptr, pf_child_priority::normal);
             ASSERT_NE(child, nullptr);
             child_id = pf_child_id(child);
             pf_child_release(child);
         },
         [&] { kill(child_id, SIGKILL); }},
        {"the player of an asynchronous sound (a loop on the silent device)", "kx-sound",
         [&] {
             pf_sound_default_device_set("silent");
             pf_sound_silent_real_time_set(false);
             ASSERT_TRUE(pf_play_sound_w(wave.data(), nullptr, PF_SND_MEMORY | PF_SND_LOOP | PF_SND_NODEFAULT));
         },
         [&] {
             pf_play_sound_w(nullptr, nullptr, PF_SND_PURGE);
             pf_sound_default_device_set(nullptr);
             pf_sound_silent_real_time_set(true);
         }},
        {"a helper whose name is longer than the kernel keeps", "kx-helper-probe",
         [&] {
             own = pf_helper_thread("kx-helper-probe-with-a-long-name", [&release] {
                 while (!release.load())
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
             });
         },
         [&] {
             release.store(true);
             own.join();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const std::set<int> before = threads_named(row.name);
        row.start();
        const int id = new_thread_named(row.name, before);
        EXPECT_NE(id, 0) << "no new thread named " << row.name;
        if (id != 0) {
            ASSERT_TRUE(probe(id));
            EXPECT_TRUE(g_on_signal_stack.load());
            EXPECT_GE(g_signal_stack_size.load(), k_report_stack);
        }
        row.stop();
        // Stopped, the helper ends (and takes its stack down as it goes).
        if (id != 0) {
            EXPECT_TRUE(thread_gone(id));
        }
    }
}

// A thread started without the helper (a plain std::thread) has no signal
// stack of the report's size: the probe tells the two apart.
TEST_F(HelperThreads, APlainThreadHasNoneAndTheProbeSaysSo)
{
    std::atomic<bool> release{false};
    std::thread plain([&release] {
        prctl(PR_SET_NAME, "kx-plain-probe");
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    const int id = new_thread_named("kx-plain-probe", {});
    ASSERT_NE(id, 0);
    ASSERT_TRUE(probe(id));
    EXPECT_FALSE(g_on_signal_stack.load() && g_signal_stack_size.load() >= k_report_stack);
    release.store(true);
    plain.join();
}

} // namespace
