#include "platform/runtime/pf_process.h"

#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

namespace {

std::string make_folder()
{
    return test_world::temp_folder("pf_process_");
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::atomic<int> hook_calls{0};
void count_hook() { ++hook_calls; }

} // namespace

TEST(PfProcess, ArgumentsReachTheProgramUnreadByAShell)
{
    const std::string dir = make_folder();
    ASSERT_FALSE(dir.empty());
    // Quotes, $(), ; and a space stay one argument each.
    const char* evil = "a b; touch injected $(touch injected2) \"'";
    const char* argv[] = {"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", evil, nullptr};
    int code = -1;
    ASSERT_TRUE(pf_process_spawn(argv, dir.c_str(), PF_PROCESS_WAIT, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_all(dir + "/out.txt"), evil);
    EXPECT_NE(access((dir + "/injected").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/injected2").c_str(), F_OK), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(PfProcess, ExitStatusAndFailures)
{
    const char* exit7[] = {"/bin/sh", "-c", "exit 7", nullptr};
    int code = 0;
    ASSERT_TRUE(pf_process_spawn(exit7, nullptr, PF_PROCESS_WAIT, &code));
    EXPECT_EQ(code, 7);

    const char* killed[] = {"/bin/sh", "-c", "kill -9 $$", nullptr};
    ASSERT_TRUE(pf_process_spawn(killed, nullptr, PF_PROCESS_WAIT, &code));
    EXPECT_EQ(code, 128 + 9);

    const char* missing[] = {"/nonexistent/program", nullptr};
    EXPECT_FALSE(pf_process_spawn(missing, nullptr, PF_PROCESS_WAIT, &code));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);

    const char* empty[] = {nullptr};
    EXPECT_FALSE(pf_process_spawn(empty, nullptr, 0, nullptr));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);

    EXPECT_EQ(pf_process_shell("exit 3"), 3);
    EXPECT_EQ(pf_process_shell("true"), 0);
}

TEST(PfProcess, WaitHookRunsWhilePumping)
{
    hook_calls = 0;
    pf_process_wait_hook_set(count_hook);
    const char* argv[] = {"/bin/sh", "-c", "sleep 0.2", nullptr};
    ASSERT_TRUE(pf_process_spawn(argv, nullptr, PF_PROCESS_WAIT | PF_PROCESS_PUMP, nullptr));
    pf_process_wait_hook_set(nullptr);
    EXPECT_GT(hook_calls.load(), 0);
}

TEST(PfProcess, WithoutWaitTheChildRunsOnItsOwn)
{
    const std::string dir = make_folder();
    ASSERT_FALSE(dir.empty());
    const char* argv[] = {"/bin/sh", "-c", "echo done > out.txt", nullptr};
    ASSERT_TRUE(pf_process_spawn(argv, dir.c_str(), 0, nullptr));
    // Bounded wait for the file: up to 5 s.
    for (int i = 0; i < 500 && read_all(dir + "/out.txt") != "done\n"; ++i)
        usleep(10000);
    EXPECT_EQ(read_all(dir + "/out.txt"), "done\n");
    std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {

// Field 19 of /proc/<pid>/stat: the nice value.
int nice_of(int pid)
{
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 1000;
    size_t at = close + 2;
    for (int field = 3; field < 19; ++field)
        at = stat.find(' ', at) + 1;
    return std::atoi(stat.c_str() + at);
}

} // namespace

TEST(PfChild, OutlivesAWaitThatTimesOut)
{
    const char* argv[] = {"/bin/sh", "-c", "read line; exit 5", nullptr};
    // The child reads a pipe of ours, so it runs until we let it go.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const int saved = dup(0);
    dup2(fds[0], 0);
    pf_child* child = pf_child_start(argv, nullptr, pf_child_priority::normal);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_GT(pf_child_id(child), 0);
    int code = -1;
    EXPECT_EQ(pf_child_wait(child, 0, &code), 0);
    EXPECT_EQ(pf_child_wait(child, 50, &code), 0);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(write(fds[1], "go\n", 3), 3);
    close(fds[1]);
    EXPECT_EQ(pf_child_wait(child, pf_wait_forever, &code), 1);
    EXPECT_EQ(code, 5);
    // An ended process stays ended.
    code = -1;
    EXPECT_EQ(pf_child_wait(child, 0, &code), 1);
    EXPECT_EQ(code, 5);
    pf_child_release(child);
}

TEST(PfChild, IdlePriorityIsTenNiceStepsDown)
{
    const int own = nice_of(getpid());
    const char* argv[] = {"/bin/sh", "-c", "read line", nullptr};
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const int saved = dup(0);
    dup2(fds[0], 0);
    pf_child* idle = pf_child_start(argv, nullptr, pf_child_priority::idle);
    pf_child* high = pf_child_start(argv, nullptr, pf_child_priority::high);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(nice_of(pf_child_id(idle)), own + 10 > 19 ? 19 : own + 10);
    // Raising needs a privilege; without it the child keeps our level.
    const int high_nice = nice_of(pf_child_id(high));
    EXPECT_TRUE(high_nice == own || high_nice == (own - 10 < -20 ? -20 : own - 10)) << high_nice;
    close(fds[1]);
    int code = -1;
    EXPECT_EQ(pf_child_wait(idle, pf_wait_forever, &code), 1);
    EXPECT_EQ(pf_child_wait(high, pf_wait_forever, &code), 1);
    pf_child_release(idle);
    pf_child_release(high);
}

TEST(PfChild, ReleasedWhileRunningLeavesNoZombie)
{
    const char* argv[] = {"/bin/sh", "-c", "exit 0", nullptr};
    pf_child* child = pf_child_start(argv, nullptr, pf_child_priority::normal);
    ASSERT_NE(child, nullptr);
    const int pid = pf_child_id(child);
    pf_child_release(child);
    // The background reaper collects it: its /proc entry goes away.
    for (int i = 0; i < 500 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0; ++i)
        usleep(10000);
    EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0);
}

TEST(PfProcess, ArgumentsOfThisProcess)
{
    const std::string expected = read_all("/proc/self/cmdline");
    ASSERT_FALSE(expected.empty());
    std::string buf(expected.size() + 8, '\0');
    EXPECT_EQ(pf_process_arguments(buf.data(), buf.size()), expected.size());
    EXPECT_EQ(buf.substr(0, expected.size()), expected);
    // Too small a buffer: the whole length, and the first bytes.
    char small[4];
    EXPECT_EQ(pf_process_arguments(small, sizeof small), expected.size());
    EXPECT_EQ(std::string(small, 4), expected.substr(0, 4));
}

TEST(PfProcess, OutputIsCapturedWithTheEnvironmentGiven)
{
    // A variable of ours replaces the inherited one; the rest comes through.
    setenv("KX_OUTPUT_TEST", "inherited", 1);
    setenv("KX_OUTPUT_KEPT", "kept", 1);
    const char* argv[] = {"/bin/sh", "-c", "printf '%s|%s|%s' \"$KX_OUTPUT_TEST\" \"$KX_OUTPUT_KEPT\" \"$1\"; echo noise >&2; exit 4",
                          "sh", "$(x); y", nullptr};
    const char* env[] = {"KX_OUTPUT_TEST=given", nullptr};
    char buf[64];
    size_t length = 0;
    int code = -1;
    ASSERT_TRUE(pf_process_output(argv, env, buf, sizeof buf, &length, &code));
    EXPECT_EQ(std::string(buf, length), "given|kept|$(x); y");
    EXPECT_EQ(code, 4);
    unsetenv("KX_OUTPUT_TEST");
    unsetenv("KX_OUTPUT_KEPT");

    // More than the buffer holds: the first bytes, and the whole length.
    const char* big[] = {"/usr/bin/head", "-c", "100000", "/dev/zero", nullptr};
    char small[8];
    ASSERT_TRUE(pf_process_output(big, nullptr, small, sizeof small, &length, &code));
    EXPECT_EQ(length, 100000u);
    EXPECT_EQ(std::string(small, 8), std::string(8, '\0'));
    EXPECT_EQ(code, 0);

    // Standard input reads nothing: the child does not wait for ours.
    const char* reader[] = {"/bin/cat", nullptr};
    ASSERT_TRUE(pf_process_output(reader, nullptr, buf, sizeof buf, &length, &code));
    EXPECT_EQ(length, 0u);

    const char* missing[] = {"/nonexistent/program", nullptr};
    EXPECT_FALSE(pf_process_output(missing, nullptr, buf, sizeof buf, &length, &code));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
}

TEST(PfProgramFind, FirstExecutableOnAbsolutePathEntries)
{
    const std::string a = make_folder(), b = make_folder();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const auto put = [](const std::string& path, mode_t mode) {
        std::ofstream(path) << "#!/bin/sh\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    put(a + "/tool", 0600);  // not executable: passed over
    put(b + "/tool", 0700);
    put(a + "/both", 0700);
    put(b + "/both", 0700);
    ASSERT_EQ(mkdir((a + "/folder").c_str(), 0700), 0); // a folder is no program
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", ("relative::" + a + ":" + b + "/").c_str(), 1);
    char out[4096];
    EXPECT_EQ(pf_program_find("tool", out, sizeof out), b.size() + 5);
    EXPECT_EQ(std::string(out), b + "/tool");
    EXPECT_GT(pf_program_find("both", out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), a + "/both");
    EXPECT_EQ(pf_program_find("folder", out, sizeof out), 0u);
    EXPECT_EQ(pf_program_find("missing", out, sizeof out), 0u);
    EXPECT_EQ(pf_program_find(("../" + b.substr(b.rfind('/') + 1) + "/tool").c_str(), out, sizeof out), 0u)
        << "a name with a slash is no bare name";
    EXPECT_EQ(pf_program_find("", out, sizeof out), 0u);
    char tiny[4];
    EXPECT_EQ(pf_program_find("tool", tiny, sizeof tiny), 0u);
    EXPECT_EQ(tiny[0], 0);
    if (old)
        setenv("PATH", saved.c_str(), 1);
    else
        unsetenv("PATH");
}
