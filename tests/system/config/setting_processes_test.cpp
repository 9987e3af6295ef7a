// Two framework processes of one user: a setting written in one reaches
// the other's windows as the change broadcast with its id, and the other
// reloads exactly that setting. The second process is this test program
// again, running only SettingProcessChild.Run with the variable below set.

#include "tests/support/self_child.h"
#include "tests/system/config/config_support.h"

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

class SettingProcesses : public ConfigTest {};

TEST_F(SettingProcesses, SettingWrittenInOneIsReloadedInTheOther)
{
    init_with_default_key();
    define_test_table();
    settings_reset_all();
    FILE* child = test_support::self_child_start("SettingProcessChild.Run", k_child_variable, bin);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(test_support::self_child_line(child, "ready"), "ready 9\n");
    // The child has joined; the other settings of this process stay its own.
    setting_write(FONT_FACE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var("Mine only"));
    setting_write(SIZE, 0, Var(17));
    EXPECT_EQ(test_support::self_child_line(child, "reloaded"), "reloaded 2 1 17\n");
    EXPECT_EQ(test_support::self_child_line(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);
}

} // namespace
} // namespace kx::configtest
