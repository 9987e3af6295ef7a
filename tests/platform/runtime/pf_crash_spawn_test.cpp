// The crash handler's own process start and report opening: the child's
// exit status, 127 for a program that cannot start, 128 + the signal that
// ended it; only a regular file of the user's own, never through a link.

#include "platform/runtime/pf_crash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace kx;

TEST(PfCrashSpawn, AnswersTheChildsStatus)
{
    const struct {
        const char* program;
        const char* script;
        int status;
    } cases[] = {
        {"/bin/sh", "exit 0", 0},
        {"/bin/sh", "exit 3", 3},
        {"/bin/sh", "kill -9 $$", 128 + 9},
        {"/nonexistent/program", "", 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        char* argv[] = {const_cast<char*>(c.program), const_cast<char*>("-c"), const_cast<char*>(c.script),
                        nullptr};
        EXPECT_EQ(pf_raw_spawn_wait(c.program, argv), c.status);
    }
}

TEST(PfCrashSpawn, OpensOnlyARegularFileOfTheUsersOwn)
{
    char tmpl[] = "/tmp/pf-own-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/report") << "text";
    ASSERT_EQ(symlink((dir + "/report").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"report", true}, {"link", false}, {"folder", false}, {"fifo", false}, {"missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = pf_raw_open_own((dir + "/" + c.name).c_str());
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0)
            pf_raw_close(fd);
    }
    EXPECT_TRUE(pf_raw_rename((dir + "/report").c_str(), (dir + "/report.shown").c_str()));
    EXPECT_FALSE(pf_raw_rename((dir + "/report").c_str(), (dir + "/again").c_str()));
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
