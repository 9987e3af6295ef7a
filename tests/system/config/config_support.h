#pragma once
// What the configuration store's tests share: a fixture installation (its
// program folder and shared data folder), a per-user settings folder of the
// test's own, a small table of settings, and a window that counts the
// change broadcasts it receives.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/runtime/kx_product.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_instances.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

namespace kx::configtest {

using test_world::s8;
using test_world::str;

// The configuration key the project's seed settings.ini carries.
constexpr const char* k_default_key =
    "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034";

// Ids of the test table.
enum : int {
    FONT_FACE = 0,
    ENABLED = 1,
    SIZE = 2,
    ZOOM = 3,
    DNS_ADDRESS = 4,
    DNS_TIMEOUT = 5,
    SMTP_PASSWORD = 6,
    EDGE_STYLE = 7,
    KEYLESS = 8,
    MULTILINE_SEARCH = 120,
};

// Defines the test table: eight settings of every kind and flag, keyless
// records up to id 119 and MultilineSearch at 120, as in the catalogue.
inline void define_test_table()
{
    setting_table_clear();
    setting_define("FontFace", "Control Font Face", Var("Segoe UI"), "Controls\\Font", "", 0x4024);
    setting_define("Enabled", "Balloon help enabled", Var(true), "", "", SETTING_PREFERENCES_ITEM);
    setting_define_range("Size", "Size", Var(9), Var(6), Var(72), "Controls", "", SETTING_RELAYOUT);
    setting_define("Zoom", "Zoom", Var(1.0), "", "", 0);
    setting_define("DNS_Address", "DNS address", Var(""), "", "", SETTING_ESCAPED | SETTING_NOT_APPEARANCE);
    setting_define("DNS_Timeout", "DNS time-out", Var(30.0), "", "", SETTING_THOUSANDTHS | SETTING_NOT_APPEARANCE);
    setting_define("SMTP_Password", "SMTP password", Var(""), "", "", SETTING_ENCRYPTED | SETTING_NOT_APPEARANCE);
    setting_define("EdgeStyle", "Edge style", Var(2), "", "", SETTING_SKIN_VALUE);
    while (setting_get(MULTILINE_SEARCH - 1) == nullptr)
        setting_define("", "", Var(0), "", "", 0);
    setting_define("MultilineSearch", "Multiline search", Var(false), "", "", SETTING_PREFERENCES_ITEM);
}

// A fixture installation <root>/bin (the program folder) and
// <root>/share/korvex (the shared folder), with the per-user settings in a
// folder of the test's own.
class ConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = test_world::temp_folder("install-");
        ASSERT_FALSE(root.empty());
        bin = root + "/bin";
        shared = root + "/share/korvex";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_FALSE(config.path.empty());
        user = config.path + "/Korvex";
        framework_program_folder_set(bin.c_str());
        product_info.portable = 0;
    }
    void TearDown() override
    {
        pf_instances_stop();
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        product_info.portable = 0;
        setting_table_clear();
    }
    // The shared seed settings.ini with the project's key.
    void seed_shared_key() { test_world::write_file(shared + "/settings.ini", std::string("[Korvex]\nConfigurationKey=") + k_default_key + "\n"); }
    void init_with_default_key()
    {
        seed_shared_key();
        framework_folders_init();
    }

    test_world::ConfigFolder config{"config-"};
    std::string root, bin, shared, user;
};

// A top-level window that records the change broadcasts it is posted.
class BroadcastWindow {
public:
    BroadcastWindow()
    {
        PfWndClassW c;
        c.proc = proc;
        c.instance = 0x400000;
        c.class_name = u"Config Test";
        pf_register_class_w(c);
        hwnd = pf_create_window_ex_w(0, u"Config Test", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0x400000, nullptr);
        received().clear();
    }
    ~BroadcastWindow()
    {
        pf_destroy_window(hwnd);
        pf_unregister_class_w(u"Config Test", 0x400000);
    }
    // Dispatches what is waiting; the broadcasts received since the last
    // take, as (code, argument).
    std::vector<std::pair<uint32_t, int32_t>> take()
    {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            pf_dispatch_message(&m);
        std::vector<std::pair<uint32_t, int32_t>> out;
        out.swap(received());
        return out;
    }
    HWND hwnd = 0;

private:
    static std::vector<std::pair<uint32_t, int32_t>>& received()
    {
        static std::vector<std::pair<uint32_t, int32_t>> r;
        return r;
    }
    static LRESULT proc(HWND h, uint32_t message, WPARAM wparam, LPARAM lparam)
    {
        if (message != 0 && message == framework_broadcast_message()) {
            received().emplace_back(uint32_t(wparam), int32_t(lparam));
            return 0;
        }
        return pf_def_window_proc_w(h, message, wparam, lparam);
    }
};

} // namespace kx::configtest
