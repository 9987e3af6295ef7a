// Injected keys: the key messages and their key data, routing to the focus
// window when the message is taken, GetKeyState as of the message against
// GetAsyncKeyState, characters by TranslateMessage, the keyboard hook
// dropping and passing keys, and the default processing of Alt+F4, Alt and
// F10.

#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keystate.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

constexpr uint32_t k_top_visible = PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE;
constexpr uint32_t k_child_visible = PF_WS_CHILD | PF_WS_VISIBLE;

// Scan codes of the US keyboard the tests press.
constexpr uint32_t sc_a = 0x1E, sc_alt = 0x38, sc_ctrl = 0x1D, sc_shift = 0x2A, sc_f4 = 0x3E, sc_f10 = 0x44,
                   sc_x = 0x2D, sc_f5 = 0x3F;

class KeyboardTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        pf_key_state_reset();
    }
    void TearDown() override {
        for (HHOOK h : hooks_) pf_unhook_windows_hook_ex(h);
        pump();
        pf_key_state_reset();
        WinTest::TearDown();
    }
    // Takes the next message without dispatching it.
    PfMsg take(uint32_t remove = PF_PM_REMOVE) {
        PfMsg m;
        EXPECT_TRUE(pf_peek_message(&m, 0, 0, 0, remove));
        return m;
    }
    void press(uint32_t vk, uint32_t scan, bool extended = false) { EXPECT_TRUE(pf_input_key(vk, scan, true, extended)); }
    void release(uint32_t vk, uint32_t scan, bool extended = false) {
        EXPECT_TRUE(pf_input_key(vk, scan, false, extended));
    }
    std::vector<HHOOK> hooks_;
};

LPARAM key_data(uint32_t scan, bool extended, bool alt, bool was_down, bool up) {
    return LPARAM(uint32_t(1 | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                           (was_down ? 1u << 30 : 0) | (up ? 1u << 31 : 0)));
}

TEST_F(KeyboardTest, KeysArriveWithWindowsKeyData) {
    HWND w = make(k_top_visible);
    ASSERT_EQ(pf_get_focus(), w);
    struct Step {
        const char* what;
        uint32_t vk, scan;
        bool down, extended;
        uint32_t message;
        WPARAM wparam;
        LPARAM lparam;
    } steps[] = {
        {"A down", 'A', sc_a, true, false, PF_WM_KEYDOWN, 'A', key_data(sc_a, false, false, false, false)},
        {"A repeats", 'A', sc_a, true, false, PF_WM_KEYDOWN, 'A', key_data(sc_a, false, false, true, false)},
        {"A up", 'A', sc_a, false, false, PF_WM_KEYUP, 'A', key_data(sc_a, false, false, true, true)},
        {"right Ctrl down", PF_VK_RCONTROL, sc_ctrl, true, false, PF_WM_KEYDOWN, PF_VK_CONTROL,
         key_data(sc_ctrl, true, false, false, false)},
        {"right Ctrl up", PF_VK_CONTROL, sc_ctrl, false, true, PF_WM_KEYUP, PF_VK_CONTROL,
         key_data(sc_ctrl, true, false, true, true)},
        {"Alt down", PF_VK_MENU, sc_alt, true, false, PF_WM_SYSKEYDOWN, PF_VK_MENU,
         key_data(sc_alt, false, true, false, false)},
        {"Alt+X down", 'X', sc_x, true, false, PF_WM_SYSKEYDOWN, 'X', key_data(sc_x, false, true, false, false)},
        {"Alt+X up", 'X', sc_x, false, false, PF_WM_SYSKEYUP, 'X', key_data(sc_x, false, true, true, true)},
        // The release of Alt itself: a system key without the context bit
        // (0xC0380001, as Windows gives it).
        {"Alt up", PF_VK_MENU, sc_alt, false, false, PF_WM_SYSKEYUP, PF_VK_MENU, LPARAM(0xC0380001u)},
        {"F10 down", PF_VK_F10, sc_f10, true, false, PF_WM_SYSKEYDOWN, PF_VK_F10,
         key_data(sc_f10, false, false, false, false)},
        {"F10 up", PF_VK_F10, sc_f10, false, false, PF_WM_SYSKEYUP, PF_VK_F10, key_data(sc_f10, false, false, true, true)},
        {"Ctrl down", PF_VK_CONTROL, sc_ctrl, true, false, PF_WM_KEYDOWN, PF_VK_CONTROL,
         key_data(sc_ctrl, false, false, false, false)},
        {"Ctrl+Alt down", PF_VK_MENU, sc_alt, true, false, PF_WM_KEYDOWN, PF_VK_MENU,
         key_data(sc_alt, false, true, false, false)},
        {"Ctrl+Alt+A down: not a system key", 'A', sc_a, true, false, PF_WM_KEYDOWN, 'A',
         key_data(sc_a, false, true, false, false)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(pf_input_key(s.vk, s.scan, s.down, s.extended));
        PfMsg m = take();
        EXPECT_EQ(m.hwnd, w);
        EXPECT_EQ(m.message, s.message);
        EXPECT_EQ(m.wparam, s.wparam);
        EXPECT_EQ(m.lparam, s.lparam);
    }
    // Bad codes, and keys with no foreground window.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_input_key(0, 0, true, false));
    EXPECT_FALSE(pf_input_key(255, 0, true, false));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    pf_destroy_window(w);
    EXPECT_FALSE(pf_input_key('B', 0x30, true, false));
    EXPECT_LT(pf_get_async_key_state('B'), 0) << "the key went down all the same";
}

TEST_F(KeyboardTest, TranslateMessageTypesTheCharacterOfTheKeyAsOfItsMessage) {
    HWND w = make(k_top_visible);
    // Shift, A, both released: all before the thread looks.
    press(PF_VK_SHIFT, sc_shift);
    press('A', sc_a);
    release('A', sc_a);
    release(PF_VK_SHIFT, sc_shift);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_SHIFT), 0);
    EXPECT_EQ(pf_get_key_state(PF_VK_SHIFT), 0) << "no key message taken yet";
    PfMsg shift = take();
    EXPECT_EQ(shift.wparam, WPARAM(PF_VK_SHIFT));
    EXPECT_LT(pf_get_key_state(PF_VK_SHIFT), 0);
    EXPECT_LT(pf_get_key_state(PF_VK_LSHIFT), 0);
    EXPECT_EQ(pf_get_key_state(PF_VK_RSHIFT), 0);
    PfMsg a = take();
    EXPECT_LT(pf_get_key_state('A'), 0);
    EXPECT_EQ(pf_get_async_key_state('A'), 0);
    // The shift as of the message, long released, makes a capital; the
    // character is posted, so it comes before the keys still waiting.
    EXPECT_TRUE(pf_translate_message(&a));
    PfMsg ch = take();
    EXPECT_EQ(ch.message, PF_WM_CHAR);
    EXPECT_EQ(ch.wparam, WPARAM(u'A'));
    EXPECT_EQ(ch.lparam, a.lparam);
    EXPECT_EQ(ch.hwnd, w);
    PfMsg up = take();
    EXPECT_EQ(up.message, PF_WM_KEYUP);
    EXPECT_EQ(pf_get_key_state('A'), 0);
    take();  // Shift up

    // Alt+A types a system character; Ctrl+Alt+A (AltGr) types nothing on
    // the US layout.
    press(PF_VK_MENU, sc_alt);
    press('A', sc_a);
    take();
    PfMsg alt_a = take();
    EXPECT_EQ(alt_a.message, PF_WM_SYSKEYDOWN);
    pf_translate_message(&alt_a);
    ch = take();
    EXPECT_EQ(ch.message, PF_WM_SYSCHAR);
    EXPECT_EQ(ch.wparam, WPARAM(u'a'));
    release('A', sc_a);
    press(PF_VK_CONTROL, sc_ctrl);
    press('A', sc_a);
    take();
    take();
    PfMsg altgr = take();
    EXPECT_EQ(altgr.message, PF_WM_KEYDOWN);
    pf_translate_message(&altgr);
    PfMsg none;
    EXPECT_FALSE(pf_peek_message(&none, 0, PF_WM_CHAR, PF_WM_SYSCHAR, PF_PM_REMOVE));
}

TEST_F(KeyboardTest, KeysGoToTheFocusWindowWhenTheyAreTaken) {
    HWND w = make(k_top_visible);
    HWND a = make(k_child_visible, w, 0, 0, 50, 50);
    HWND b = make(k_child_visible, w, 50, 0, 50, 50);
    pf_set_focus(a);
    press('A', sc_a);
    // The focus moves while the key waits: the key follows it.
    pf_set_focus(b);
    EXPECT_EQ(take().hwnd, b);
    // A filter for another window leaves the key where it is.
    press('A', sc_a);
    PfMsg m;
    EXPECT_FALSE(pf_peek_message(&m, a, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    EXPECT_TRUE(pf_peek_message(&m, b, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    // With no focus, the active window gets it as a system key, without
    // the context bit.
    pf_set_focus(0);
    release('A', sc_a);
    m = take();
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.message, PF_WM_SYSKEYUP);
    EXPECT_EQ(m.lparam & (1 << 29), 0);
    // With neither when it is taken, it goes nowhere, but the thread's
    // key state takes it.
    press('C', 0x2E);
    pf_set_active_window(0);
    EXPECT_FALSE(pf_peek_message(&m, 0, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE));
    EXPECT_LT(pf_get_key_state('C'), 0);
}

// What the hooks saw, and which key the first hook takes.
struct HookLog {
    std::vector<std::tuple<int, int32_t, WPARAM, LPARAM>> calls;  // hook, code, key, data
    WPARAM taken = PF_VK_F5;
};
HookLog g_hooks;

LRESULT first_hook(int32_t code, WPARAM wparam, LPARAM lparam) {
    g_hooks.calls.emplace_back(1, code, wparam, lparam);
    if (code == PF_HC_ACTION && wparam == g_hooks.taken) return 1;
    return pf_call_next_hook_ex(0, code, wparam, lparam);
}

LRESULT second_hook(int32_t code, WPARAM wparam, LPARAM lparam) {
    g_hooks.calls.emplace_back(2, code, wparam, lparam);
    return pf_call_next_hook_ex(0, code, wparam, lparam);
}

TEST_F(KeyboardTest, TheKeyboardHookSeesKeysAsTheyLeaveAndMayDropThem) {
    g_hooks = HookLog{};
    HWND w = make(k_top_visible);
    uint32_t me = pf_get_window_thread_process_id(w, nullptr);
    // The newest hook runs first.
    hooks_.push_back(pf_set_windows_hook_ex_a(PF_WH_KEYBOARD, second_hook, 0, me));
    hooks_.push_back(pf_set_windows_hook_ex_a(PF_WH_KEYBOARD, first_hook, 0, me));
    ASSERT_NE(hooks_[0], 0u);
    ASSERT_NE(hooks_[1], 0u);

    press('A', sc_a);
    PfMsg m = take(PF_PM_NOREMOVE);
    EXPECT_EQ(m.message, PF_WM_KEYDOWN);
    m = take();
    EXPECT_EQ(m.message, PF_WM_KEYDOWN);
    LPARAM a_data = key_data(sc_a, false, false, false, false);
    using Call = std::tuple<int, int32_t, WPARAM, LPARAM>;
    EXPECT_EQ(g_hooks.calls, (std::vector<Call>{{1, PF_HC_NOREMOVE, 'A', a_data},
                                                 {2, PF_HC_NOREMOVE, 'A', a_data},
                                                 {1, PF_HC_ACTION, 'A', a_data},
                                                 {2, PF_HC_ACTION, 'A', a_data}}));

    // F5 is taken: the window never gets it, the key after it comes
    // through, and the thread's key state still saw F5 go down.
    g_hooks.calls.clear();
    press(PF_VK_F5, sc_f5);
    press('A', sc_a);
    m = take();
    EXPECT_EQ(m.wparam, WPARAM('A'));
    EXPECT_LT(pf_get_key_state(PF_VK_F5), 0);
    ASSERT_EQ(g_hooks.calls.size(), 3u);
    EXPECT_EQ(std::get<2>(g_hooks.calls[0]), WPARAM(PF_VK_F5));
    EXPECT_EQ(g_hooks.calls[0], (Call{1, PF_HC_ACTION, PF_VK_F5, key_data(sc_f5, false, false, false, false)}));

    // Key-up data carries bit 31.
    release(PF_VK_F5, sc_f5);
    g_hooks.taken = 0;
    take();
    EXPECT_NE(uint32_t(std::get<3>(g_hooks.calls.back())) & 0x80000000u, 0u);

    // Unhooked, it sees nothing more.
    ASSERT_TRUE(pf_unhook_windows_hook_ex(hooks_[1]));
    pf_last_error_set(0);
    EXPECT_FALSE(pf_unhook_windows_hook_ex(hooks_[1]));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HOOK_HANDLE);
    hooks_.pop_back();
    g_hooks.calls.clear();
    press('B', 0x30);
    take();
    ASSERT_EQ(g_hooks.calls.size(), 1u);
    EXPECT_EQ(std::get<0>(g_hooks.calls[0]), 2);
}

TEST_F(KeyboardTest, OnlyThreadKeyboardHooksAreInstalled) {
    uint32_t me = pf_get_window_thread_process_id(make(k_top_visible), nullptr);
    struct Case {
        const char* what;
        int32_t id;
        HOOKPROC proc;
        HINSTANCE module;
        uint32_t thread;
        uint32_t error;
    } cases[] = {
        {"a mouse hook", 7, second_hook, 0, me, PF_ERROR_INVALID_PARAMETER},
        {"no procedure", PF_WH_KEYBOARD, nullptr, 0, me, PF_ERROR_INVALID_FILTER_PROC},
        {"global without a module", PF_WH_KEYBOARD, second_hook, 0, 0, PF_ERROR_HOOK_NEEDS_HMOD},
        {"global", PF_WH_KEYBOARD, second_hook, k_instance, 0, PF_ERROR_INVALID_PARAMETER},
        {"no such thread", PF_WH_KEYBOARD, second_hook, 0, 0x7FFFFFF0, PF_ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_set_windows_hook_ex_w(c.id, c.proc, c.module, c.thread), 0u) << c.what;
        EXPECT_EQ(pf_last_error(), c.error) << c.what;
    }
}

TEST_F(KeyboardTest, AltF4ClosesAndAltOrF10AloneAskForTheMenu) {
    HWND w = make(k_top_visible);
    HWND field = make(k_child_visible, w, 0, 0, 50, 50);
    pf_set_focus(field);
    // Alt pressed and released alone, and F10: SC_KEYMENU to the top-level
    // window; Alt with another key between: nothing.
    press(PF_VK_MENU, sc_alt);
    release(PF_VK_MENU, sc_alt);
    press(PF_VK_F10, sc_f10);
    release(PF_VK_F10, sc_f10);
    press(PF_VK_MENU, sc_alt);
    press('X', sc_x);
    release('X', sc_x);
    release(PF_VK_MENU, sc_alt);
    pump();
    std::vector<Rec> menus = log().of(PF_WM_SYSCOMMAND);
    EXPECT_EQ(menus, (std::vector<Rec>{Rec{w, PF_WM_SYSCOMMAND, PF_SC_KEYMENU, 0, 0},
                                       Rec{w, PF_WM_SYSCOMMAND, PF_SC_KEYMENU, 0, 0}}));
    // Alt+F4 in a child closes its top-level window.
    press(PF_VK_MENU, sc_alt);
    press(PF_VK_F4, sc_f4);
    pump();
    EXPECT_FALSE(pf_is_window(w));
    EXPECT_EQ(log().of(PF_WM_SYSCOMMAND).back(), (Rec{w, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0, 0}));
}

}  // namespace
}  // namespace kx::wintest
