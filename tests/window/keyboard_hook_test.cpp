// The framework's keyboard hook, driven by keys as the keyboard reports
// them: Super+Down on the main window (maximised, not, twice within 250
// ms), Down alone, the function keys and Delete for a focused control that
// refuses or accepts them, a popup over the window, the modal chain, and
// suspended input.

#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "window/kx_keyboard_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

uint32_t g_now = 100000;
uint32_t test_clock() { return g_now; }

class Field : public Control {
public:
    bool accepts = false;
    bool hot_key_accepts(uint32_t) override { return accepts; }
};

class KeyWindow : public WindowBase {
public:
    ~KeyWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
};

struct Seen {
    HWND hwnd;
    uint32_t message;
    WPARAM wparam;
};

class KeyboardHookTest : public ::testing::Test {
public:
    void SetUp() override
    {
        previous_clock = pf_tick_source_set(test_clock);
        keyboard_hook_last_win_down_set(0);
        ASSERT_NE(native_attach(w), HWND(0));
        pf_show_window(w.hwnd, PF_SW_SHOW);
        pf_set_foreground_window(w.hwnd);
        pf_set_focus(w.hwnd);
        field.parent_set(&w);
        field.rect_set(Rect(10, 10, 109, 29));
        field.shown_set(true);
        ASSERT_TRUE(w.control_focus(&field, false));
        main_window_set(&w);
        pump();
    }
    void TearDown() override
    {
        if (input_suspended())
            input_suspend_end();
        main_window_set(nullptr);
        FrameworkWorld::drain();
        pf_tick_source_set(previous_clock);
    }
    // Takes what the queue holds, as the loop would (the hook sees each key
    // then), and writes down the keys and commands that came out.
    void pump()
    {
        PfMsg m;
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_PAINT)
                pf_validate_rect(m.hwnd, nullptr);
            // Of the commands only Windows+Down's (showing and activating
            // the window post others).
            const bool win_down_command = m.message == PF_WM_COMMAND &&
                                          (m.wparam == HOOK_COMMAND_MINIMIZE || m.wparam == HOOK_COMMAND_RESTORE);
            if (m.message == PF_WM_KEYDOWN || m.message == PF_WM_KEYUP || win_down_command ||
                m.message == framework_key_down_message() || m.message == framework_key_up_message())
                seen.push_back({m.hwnd, m.message, m.wparam});
        }
    }
    void key(uint32_t vk, bool down) { pf_input_key(vk, 0, down, false); }
    void press(uint32_t vk)
    {
        key(vk, true);
        key(vk, false);
        pump();
    }
    void super_down()
    {
        key(PF_VK_LWIN, true);
        key(0x28, true);
        key(0x28, false);
        key(PF_VK_LWIN, false);
        pump();
    }
    // The messages seen, by name, with the key or command.
    std::string seen_text(uint32_t only_key = 0) const
    {
        std::string out;
        for (const Seen& s : seen) {
            if (only_key && s.message != PF_WM_COMMAND && s.wparam != only_key)
                continue;
            std::string name = s.message == PF_WM_KEYDOWN                 ? "down"
                               : s.message == PF_WM_KEYUP                 ? "up"
                               : s.message == PF_WM_COMMAND               ? "command"
                               : s.message == framework_key_down_message() ? "KeyDown"
                                                                           : "KeyUp";
            out += (out.empty() ? "" : " ") + name + " " + std::to_string(s.wparam);
        }
        return out;
    }

    FrameworkWorld world;
    KeyWindow w;
    Field field;
    std::vector<Seen> seen;
    pf_tick_source previous_clock = nullptr;
};

TEST_F(KeyboardHookTest, InstalledByTheFrameworkStart)
{
    EXPECT_NE(keyboard_hook_handle(), HHOOK(0));
    EXPECT_NE(framework_key_down_message(), 0u);
}

TEST_F(KeyboardHookTest, SuperDownMinimizesOrRestoresTheMainWindow)
{
    struct Row {
        const char* note;
        bool maximized;
        uint32_t since_last; // ms since the last action; 0: none yet
        const char* commands;
    };
    const Row rows[] = {
        {"not maximised: minimise", false, 0, "command 11134"},
        {"maximised: restore", true, 0, "command 11136"},
        {"a second one within 250 ms is swallowed", false, 250, ""},
        {"251 ms later it acts again", false, 251, "command 11134"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        seen.clear();
        w.maximized_flag_set(row.maximized);
        keyboard_hook_last_win_down_set(row.since_last ? g_now - row.since_last : 0);
        super_down();
        EXPECT_EQ(seen_text(0x28), row.commands) << "the Down key itself never reaches the window";
        if (*row.commands) {
            EXPECT_EQ(keyboard_hook_last_win_down(), g_now);
        }
    }
    w.maximized_flag_set(false);

    SCOPED_TRACE("without a usable main window it is swallowed without effect");
    seen.clear();
    keyboard_hook_last_win_down_set(0);
    main_window_set(nullptr);
    super_down();
    EXPECT_EQ(seen_text(0x28), "");
    EXPECT_EQ(keyboard_hook_last_win_down(), 0u);
}

TEST_F(KeyboardHookTest, DownAloneReachesTheWindow)
{
    press(0x28);
    EXPECT_EQ(seen_text(0x28), "down 40 up 40");
}

TEST_F(KeyboardHookTest, FunctionKeysGoAsTheFrameworksMessagesOnlyToAControlThatAcceptsThem)
{
    KeyWindow top;
    ASSERT_NE(native_attach(top), HWND(0));
    struct Row {
        const char* note;
        uint32_t vk;
        bool accepts;
        bool modal_child; // a window shown modally over w
        bool suspended;
        const char* expected;
        bool at_top; // the messages went to the modal window
    };
    const Row rows[] = {
        {"F5 for a refusing control reaches the window", 0x74, false, false, false, "down 116 up 116", false},
        {"F5 for an accepting control comes as KeyDown and KeyUp", 0x74, true, false, false, "KeyDown 116 KeyUp 116",
         false},
        {"F1 and F12 are hot keys too", 0x70, true, false, false, "KeyDown 112 KeyUp 112", false},
        {"F12", 0x7B, true, false, false, "KeyDown 123 KeyUp 123", false},
        {"Delete", 0x2E, true, false, false, "KeyDown 46 KeyUp 46", false},
        {"another key is never one", 0x41, true, false, false, "down 65 up 65", false},
        {"they go to the topmost window of the modal chain", 0x74, true, true, false, "KeyDown 116 KeyUp 116", true},
        {"with input suspended every key passes on", 0x74, true, false, true, "down 116 up 116", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        seen.clear();
        field.accepts = row.accepts;
        w.modal_child = row.modal_child ? &top : nullptr;
        if (row.suspended)
            input_suspend_begin();
        press(row.vk);
        if (row.suspended)
            input_suspend_end();
        EXPECT_EQ(seen_text(row.vk), row.expected);
        for (const Seen& s : seen)
            EXPECT_EQ(s.hwnd, row.at_top && s.message != PF_WM_KEYDOWN && s.message != PF_WM_KEYUP ? top.hwnd : w.hwnd);
    }
    w.modal_child = nullptr;
}

TEST_F(KeyboardHookTest, APopupOverTheWindowTakesItsKeysTheUsualWay)
{
    field.accepts = true;
    // A box over the window: owned by it, the last popup it activated.
    const HWND box = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Box", PF_WS_POPUP | PF_WS_VISIBLE, 20, 20, 100,
                                           60, w.hwnd, 0, framework_instance(), nullptr);
    ASSERT_NE(box, HWND(0));
    pf_set_active_window(box);
    ASSERT_EQ(pf_get_focus(), box);
    ASSERT_EQ(pf_get_parent(box), w.hwnd) << "a popup's parent is its owner";
    ASSERT_EQ(pf_get_last_active_popup(w.hwnd), box);
    pump();
    seen.clear();
    press(0x74);
    EXPECT_EQ(seen_text(0x74), "down 116 up 116");
    pf_destroy_window(box);
}

} // namespace
} // namespace kx
