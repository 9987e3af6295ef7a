#include "platform/runtime/pf_process.h"

#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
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
