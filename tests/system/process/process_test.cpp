#include "system/process/kx_process.h"

#include "files/ops/kx_batch.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kx;

namespace {

String wide(const std::string& s)
{
    // The tests' texts are ASCII or UTF-8 that stays in the ASCII range.
    std::u16string u(s.begin(), s.end());
    String t;
    t.set_w(u.data(), static_cast<int>(u.size()));
    return t;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string write_script(const std::string& dir, const char* name, const char* body)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0700);
    return path;
}

std::string real(const std::string& path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

std::string g_box_text;
std::string g_box_caption;
void capture_box(const char* text, const char* caption)
{
    g_box_text = text;
    g_box_caption = caption;
}

// What a test window was sent: its WM_USER and WM_KEYDOWN messages. A
// WM_USER also makes the file g_user_flag names (when one is named), which
// a waiting child watches for.
std::atomic<int> g_user_seen{0};
std::atomic<int> g_keys_seen{0};
std::string g_user_flag;
LRESULT counting_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
{
    if (m == PF_WM_USER) {
        ++g_user_seen;
        if (!g_user_flag.empty())
            std::ofstream(g_user_flag) << "seen\n";
    }
    if (m == PF_WM_KEYDOWN)
        ++g_keys_seen;
    return pf_def_window_proc_w(h, m, wp, lp);
}

TEST(ProcessCreate, WaitingGivesTheExitCode)
{
    struct Case {
        const char* line;
        uint32_t code;
    };
    const Case cases[] = {
        {"/bin/true", 0},
        {"/bin/false", 1},
        {"/bin/sh -c \"exit 3\"", 3},
        {"  sh   -c   \"exit 42\"  ", 42}, // found in PATH, blanks around
        {"/bin/sh -c \"kill -9 $$\"", 128 + 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(process_create_w(wide(c.line), PROCESS_WAIT, String()), c.code) << c.line;
}

TEST(ProcessCreate, EightBitLinesStartToo)
{
    String line;
    line.append_cstr("/bin/sh -c \"exit 5\"");
    EXPECT_EQ(process_create(line, PROCESS_WAIT), 5u);
}

TEST(ProcessCreate, WithoutWaitingTheStartIsTheResult)
{
    EXPECT_EQ(process_create_w(wide("/bin/sh -c \"exit 9\""), 0, String()), PROCESS_STARTED);
}

TEST(ProcessCreate, FailedStartsAndTheirLastError)
{
    pf_last_error_set(0);
    EXPECT_EQ(process_create_w(String(), PROCESS_WAIT, String()), PROCESS_NOT_STARTED);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(process_create_w(wide(" \t "), PROCESS_WAIT, String()), PROCESS_NOT_STARTED);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(process_create_w(wide("/no/such/program -x"), PROCESS_WAIT, String()), PROCESS_NOT_STARTED);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
}

TEST(ProcessCreate, FailureIsShownWhenAsked)
{
    const BatchMessageFn previous = batch_message_hook_set(capture_box);
    g_box_text.clear();
    EXPECT_EQ(process_create_w(wide("/no/such/program -x"), 0, String()), PROCESS_NOT_STARTED);
    EXPECT_EQ(g_box_text, "");
    EXPECT_EQ(process_create_w(wide("/no/such/program -x"), PROCESS_SHOW_ERRORS, String()), PROCESS_NOT_STARTED);
    batch_message_hook_set(previous);
    EXPECT_EQ(g_box_caption, "Error");
    EXPECT_EQ(g_box_text, "Unable to create process:\r\n/no/such/program -x\r\n\r\nThe file cannot be found.");
    // The box does not spoil the reason.
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
}

TEST(ProcessCreate, ArgumentsReachTheProgramUnreadByAShell)
{
    const std::string dir = test_world::temp_folder("process_args_");
    ASSERT_FALSE(dir.empty());
    const std::string script =
        write_script(dir, "args", "out=$1; shift; for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$out\"\n");
    const std::string out = dir + "/out";
    const std::string line = "\"" + script + "\" \"" + out + "\" \"a b\" say\"\"hi \"q\"\"uote\" \"$(touch " + dir +
                             "/injected)\" ;x \"\" `id`";
    EXPECT_EQ(process_create_w(wide(line), PROCESS_WAIT, String()), 0u);
    EXPECT_EQ(read_all(out), "[a b][sayhi][q\"uote][$(touch " + dir + "/injected)][;x][][`id`]");
    struct stat st{};
    EXPECT_NE(stat((dir + "/injected").c_str(), &st), 0);
}

TEST(ProcessCreate, FolderGivenOrTheProgramsOwn)
{
    const std::string dir = test_world::temp_folder("process_dir_");
    const std::string other = test_world::temp_folder("process_other_");
    ASSERT_FALSE(dir.empty());
    ASSERT_FALSE(other.empty());
    const std::string script = write_script(dir, "where", "pwd -P > \"$1\"\n");
    const std::string out = other + "/out";
    // An argument holding path separators does not decide the folder.
    const std::string line = "\"" + script + "\" " + out;
    EXPECT_EQ(process_create_w(wide(line), PROCESS_WAIT | PROCESS_OWN_FOLDER, String()), 0u);
    EXPECT_EQ(read_all(out), real(dir) + "\n");
    EXPECT_EQ(process_create_w(wide(line), PROCESS_WAIT | PROCESS_OWN_FOLDER, wide(other)), 0u);
    EXPECT_EQ(read_all(out), real(other) + "\n");
    // A blank folder is none: the child stays where the test is.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(process_create_w(wide(line), PROCESS_WAIT, wide("  ")), 0u);
    EXPECT_EQ(read_all(out), real(here) + "\n");
}

TEST(ProcessCreate, WaitingWithThePumpDispatchesWithoutInput)
{
    PfWndClassW wc;
    wc.proc = counting_proc;
    wc.class_name = u"Process Wait Test";
    ASSERT_NE(pf_register_class_w(wc), 0);
    const HWND hwnd = pf_create_window_ex_w(0, u"Process Wait Test", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    g_user_seen = 0;
    g_keys_seen = 0;
    // The child ends only once the window has been sent its WM_USER, so
    // the wait must dispatch it whatever the machine's load. It gives up
    // after a bound (code 9) rather than wait for ever.
    const std::string dir = test_world::temp_folder("process_pump_");
    ASSERT_FALSE(dir.empty());
    g_user_flag = dir + "/user-seen";
    const std::string child = write_script(dir, "until-user",
                                           "i=0\n"
                                           "while [ ! -e \"$1\" ]; do\n"
                                           "  i=$((i + 1)); [ \"$i\" -ge 6000 ] && exit 9\n"
                                           "  sleep 0.01\n"
                                           "done\n"
                                           "exit 4\n");
    ASSERT_TRUE(pf_post_message(hwnd, PF_WM_KEYDOWN, 'A', 0));
    ASSERT_TRUE(pf_post_message(hwnd, PF_WM_USER, 0, 0));
    EXPECT_EQ(process_create_w(wide("\"" + child + "\" \"" + g_user_flag + "\""), PROCESS_WAIT | PROCESS_PUMP,
                               String()),
              4u)
        << "9: the wait dispatched no message while the child ran";
    g_user_flag.clear();
    EXPECT_EQ(g_user_seen.load(), 1);
    EXPECT_EQ(g_keys_seen.load(), 0); // taken and dropped
    PfMsg m;
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_NOREMOVE));
    // Without 0x100 nothing is dispatched.
    ASSERT_TRUE(pf_post_message(hwnd, PF_WM_USER, 0, 0));
    EXPECT_EQ(process_create_w(wide("/bin/sh -c \"exit 0\""), PROCESS_WAIT, String()), 0u);
    EXPECT_EQ(g_user_seen.load(), 1);
    EXPECT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_NOREMOVE));
    EXPECT_TRUE(pf_destroy_window(hwnd));
    EXPECT_TRUE(pf_unregister_class_w(u"Process Wait Test", 0));
}

TEST(ProcessCreate, PriorityFlagsStartTheProgram)
{
    // Flag 8 wins over 4; raising is refused to an ordinary user, and the
    // program starts at normal priority then.
    for (uint32_t f : {PROCESS_IDLE, PROCESS_HIGH, PROCESS_IDLE | PROCESS_HIGH})
        EXPECT_EQ(process_create_w(wide("/bin/sh -c \"exit 6\""), PROCESS_WAIT | f, String()), 6u) << f;
}

} // namespace
