// Two framework processes of one user: a setting written in one reaches
// the other's windows as the change broadcast with its id, and the other
// reloads exactly that setting. The second process is this test program
// again, running only SettingProcessChild.Run with the variable below set.

#include "tests/system/config/config_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kx::configtest {
namespace {

constexpr const char* k_child_variable = "KX_SETTING_CHILD_PROGRAM_FOLDER";

// The child's window: reloads the setting a change broadcast names and
// says what it now holds.
LRESULT child_proc(HWND h, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    if (message != 0 && message == framework_broadcast_message() && wparam == BROADCAST_SETTING_CHANGED) {
        const bool changed = setting_load(int(lparam));
        std::printf("reloaded %d %d %s\n", int(lparam), changed ? 1 : 0, str(setting_get_string(int(lparam))).c_str());
        std::fflush(stdout);
        pf_post_quit_message(0);
        return 0;
    }
    return pf_def_window_proc_w(h, message, wparam, lparam);
}

TEST(SettingProcessChild, Run)
{
    const char* program_folder = std::getenv(k_child_variable);
    if (!program_folder)
        GTEST_SKIP() << "run by SettingProcesses.SettingWrittenInOneIsReloadedInTheOther";
    framework_program_folder_set(program_folder);
    framework_folders_init();
    define_test_table();
    settings_reset_all();
    PfWndClassW c;
    c.proc = child_proc;
    c.instance = 0x400000;
    c.class_name = u"Child";
    ASSERT_NE(pf_register_class_w(c), 0);
    HWND h = pf_create_window_ex_w(0, u"Child", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0x400000, nullptr);
    ASSERT_NE(h, 0u);
    std::printf("ready %d\n", setting_get_int(SIZE));
    std::fflush(stdout);
    // At most a minute, so that a lost message fails the test instead of
    // hanging it.
    for (int waited = 0; waited < 600; ++waited) {
        if (pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT) != PF_WAIT_OBJECT_0)
            continue;
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            if (m.message == PF_WM_QUIT) {
                pf_instances_stop();
                return;
            }
            pf_dispatch_message(&m);
        }
    }
    FAIL() << "no broadcast came";
}

// The next line of the child that starts with prefix; empty at its end.
std::string line_of(FILE* child, const char* prefix)
{
    char buf[512];
    while (std::fgets(buf, sizeof buf, child))
        if (std::string(buf).rfind(prefix, 0) == 0)
            return buf;
    return std::string();
}

class SettingProcesses : public ConfigTest {};

TEST_F(SettingProcesses, SettingWrittenInOneIsReloadedInTheOther)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    init_with_default_key();
    define_test_table();
    settings_reset_all();
    ASSERT_EQ(setenv(k_child_variable, bin.c_str(), 1), 0);
    const std::string command =
        std::string("'") + self + "' --gtest_filter=SettingProcessChild.Run 2>&1";
    FILE* child = popen(command.c_str(), "r");
    unsetenv(k_child_variable);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(line_of(child, "ready"), "ready 9\n");
    // The child has joined; the other settings of this process stay its own.
    setting_write(FONT_FACE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var("Mine only"));
    setting_write(SIZE, 0, Var(17));
    EXPECT_EQ(line_of(child, "reloaded"), "reloaded 2 1 17\n");
    EXPECT_EQ(line_of(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    line_of(child, "\x01"); // the rest, so that the child never writes into a closed pipe
    EXPECT_EQ(pclose(child), 0);
}

} // namespace
} // namespace kx::configtest
