// The program itself, run in a world of the test's own.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Program, NamesItselfFromTheRecordItInstalledBeforeMain)
{
    std::string pattern = (fs::temp_directory_path() / "ostrel_program_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path world = pattern;
    for (const char* sub : {"data", "config", "cache", "run", "tmp"})
        fs::create_directory(world / sub);
    fs::permissions(world / "run", fs::perms::owner_all, fs::perm_options::replace);

    const std::string w = world.string();
    const std::string command = "env HOME='" + w + "' XDG_DATA_HOME='" + w + "/data' XDG_CONFIG_HOME='" + w +
                                "/config' XDG_CACHE_HOME='" + w + "/cache' XDG_RUNTIME_DIR='" + w +
                                "/run' TMPDIR='" + w + "/tmp' '" OSTREL_PROGRAM "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    fs::remove_all(world);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, "Ostrel 21.0\n");
}

} // namespace
