// The reporter process: a crashed process starts the program given (fork
// and execve inside the signal handler) over its saved report and waits
// for it; a reporter that cannot start leaves the report for the next
// start, which lists it until it is marked shown. Reading a report for the
// window: only a report file of the user's own in the crash folder, cut at
// 1 MB, its bytes as they are.

#include "system/report/kx_crash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string fresh_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/reporter-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

std::string text(const String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The body in a child with the crash handler and the reporter installed;
// the child's status (exit code, or 128 + the signal).
int run_crashing_child(const std::string& folder, const std::string& reporter)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's standard error stays out of the test's output.
        std::freopen("/dev/null", "w", stderr);
        crash_report_folder_set(folder.c_str());
        crash_handler_install(crash_dialog);
        crash_reporter_set(reporter.c_str(), "--crash-report");
        volatile uintptr_t where = 0;
        *reinterpret_cast<volatile int*>(where) = 1;
        _exit(77);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Reporter : public testing::Test {
protected:
    void SetUp() override
    {
        root = fresh_folder();
        ASSERT_FALSE(root.empty());
        folder = root + "/reports";
        saved_folder = crash_report_folder();
        crash_report_folder_set(folder.c_str());
    }
    void TearDown() override
    {
        crash_report_folder_set(saved_folder.c_str());
        std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string root, folder, saved_folder;
};

TEST_F(Reporter, TheCrashedProcessStartsTheReporterOverItsReportAndEnds)
{
    // The reporter records its arguments and says it showed the report.
    const std::string script = root + "/reporter.sh";
    const std::string record = root + "/reporter-args";
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit 0\n", 0700);

    const int status = run_crashing_child(folder, script);
    EXPECT_NE(status, 77) << "the fault ended the process";
    std::istringstream args(read(record));
    std::string option, path;
    std::getline(args, option);
    std::getline(args, path);
    EXPECT_EQ(option, "--crash-report");
    EXPECT_EQ(path.rfind(folder + "/crash-", 0), 0u) << path;
    EXPECT_NE(read(path).find("Exception: Illegal memory access."), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Reporter, AReporterThatCannotStartLeavesTheReportForTheNextStartOnce)
{
    const int status = run_crashing_child(folder, root + "/no-such-program");
    EXPECT_NE(status, 77);
    Vector<String> waiting;
    crash_reports_unshown(waiting);
    ASSERT_EQ(waiting.count, 1);
    String report;
    bool cut = true;
    ASSERT_TRUE(crash_report_read(*waiting.at(0), report, cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(text(report).rfind("Exception: Illegal memory access.", 0), 0u);
    // Offered once: marked shown, it is no longer listed, and stays private.
    ASSERT_TRUE(crash_report_mark_shown(*waiting.at(0)));
    crash_reports_unshown(waiting);
    EXPECT_EQ(waiting.count, 0);
}

TEST_F(Reporter, OnlyTheUsersOwnReportsInTheFolderAreRead)
{
    const std::string good = folder + "/crash-1700000000-42.txt";
    write(good, "Exception: x\r\n");
    write(folder + "/crash-1600000000-7.txt", "older");
    write(folder + "/notes.txt", "not a report");
    write(root + "/crash-1700000000-43.txt", "outside the folder");
    symlink(good.c_str(), (folder + "/crash-1700000001-44.txt").c_str());
    mkdir((folder + "/crash-1700000002-45.txt").c_str(), 0700);
    write(folder + "/crash-1700000003-46.txt", std::string("bad \xFF\xFE bytes\0and a NUL", 22));
    write(folder + "/crash-1700000004-47.txt", std::string(CRASH_REPORT_SHOW_MAX + 10, 'x'));
    write(folder + "/crash-1700000005-48.txt", "");

    const struct {
        std::string path;
        bool read;
        std::string start;
        bool cut;
    } cases[] = {
        {good, true, "Exception: x\r\n", false},
        {root + "/crash-1700000000-43.txt", false, "", false},
        {folder + "/notes.txt", false, "", false},
        {folder + "/crash-1700000001-44.txt", false, "", false}, // a link
        {folder + "/crash-1700000002-45.txt", false, "", false}, // a folder
        {folder + "/../reports/crash-1700000000-42.txt", false, "", false},
        {folder + "/crash-1700000003-46.txt", true, std::string("bad \xFF\xFE bytes and a NUL"), false},
        {folder + "/crash-1700000004-47.txt", true, "xxxx", true},
        {folder + "/crash-1700000005-48.txt", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        String report;
        bool cut = false;
        EXPECT_EQ(crash_report_read(String::from_cstr(c.path.c_str()), report, cut), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(text(report).substr(0, c.start.size()), c.start);
        EXPECT_EQ(cut, c.cut);
        if (c.cut) {
            EXPECT_EQ(size_t(report.length), CRASH_REPORT_SHOW_MAX);
        }
    }

    // Waiting, oldest first: the files named as reports, not the link or
    // the folder.
    Vector<String> waiting;
    crash_reports_unshown(waiting);
    std::vector<std::string> names;
    for (int i = 0; i < waiting.count; ++i)
        names.push_back(text(*waiting.at(i)).substr(folder.size() + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"crash-1600000000-7.txt", "crash-1700000000-42.txt",
                                               "crash-1700000003-46.txt", "crash-1700000004-47.txt",
                                               "crash-1700000005-48.txt"}));
}

} // namespace
