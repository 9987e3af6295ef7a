// The program itself, run in a world of the test's own.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A world of the test's own for one run of the program: the folders, and
// the command that runs the program in them.
struct World {
    fs::path root;
    std::string command;
};

World make_world()
{
    std::string pattern = (fs::temp_directory_path() / "ostrel_program_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    const fs::path world = pattern;
    for (const char* sub : {"data", "config", "cache", "run", "tmp"})
        fs::create_directory(world / sub);
    fs::permissions(world / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::string w = world.string();
    // No display: the program says what it is and ends, as it cannot show
    // its window.
    return {world, "env -u DISPLAY -u KORVEX_DISPLAY HOME='" + w + "' XDG_DATA_HOME='" + w + "/data' XDG_CONFIG_HOME='" + w +
                       "/config' XDG_CACHE_HOME='" + w + "/cache' XDG_RUNTIME_DIR='" + w + "/run' TMPDIR='" + w +
                       "/tmp' '" OSTREL_PROGRAM "'"};
}

TEST(Program, NamesItselfFromTheRecordItInstalledBeforeMain)
{
    const World world = make_world();
    ASSERT_FALSE(world.root.empty());
    const std::string& command = world.command;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    fs::remove_all(world.root);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "Ostrel 21.0\n");
}

// No core file of the program may hold account passwords: its start-up
// floor makes the process non-dumpable before main runs. strace shows the
// call, its success, and that it comes before main writes its first line.
TEST(Program, IsNotDumpableFromBeforeMain)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const World world = make_world();
    ASSERT_FALSE(world.root.empty());
    const std::string trace = (world.root / "trace").string();
    // In the sanitizer tree the leak check at exit traces the process from
    // a thread of its own (making it dumpable for that moment), which
    // strace's tracing forbids: it is left out here.
    const int status = std::system(("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -e trace=prctl,write -o '" +
                                    trace + "' " + world.command + " >/dev/null 2>&1")
                                       .c_str());
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    const std::string calls = text.str();
    fs::remove_all(world.root);
    if (calls.empty() || calls.find("PTRACE_TRACEME") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << status;
    const size_t set = calls.find("prctl(PR_SET_DUMPABLE, SUID_DUMP_DISABLE) = 0\n");
    EXPECT_NE(set, std::string::npos) << calls;
    const size_t first_line = calls.find("write(1, \"Ostrel 21.0\\n\"");
    EXPECT_NE(first_line, std::string::npos) << calls;
    EXPECT_LT(set, first_line);
    // Nothing made it dumpable again.
    EXPECT_EQ(calls.find("PR_SET_DUMPABLE, SUID_DUMP_USER"), std::string::npos) << calls;
}

} // namespace
