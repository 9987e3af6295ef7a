// Activation and focus: the message sequences of creating, showing,
// hiding, minimising and destroying windows, SetFocus, SetActiveWindow and
// SetForegroundWindow, who is activated next, GetLastActivePopup, and
// owned windows kept above their owner. Two threads passing the
// foreground: focus_threads_test.cpp.

#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_internal.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

constexpr uint32_t k_top = PF_WS_OVERLAPPEDWINDOW;
constexpr uint32_t k_top_visible = PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE;
constexpr uint32_t k_child_visible = PF_WS_CHILD | PF_WS_VISIBLE;
// Flags of the activation's raise, and of WM_WINDOWPOSCHANGED after it.
constexpr uint32_t k_raise = PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOACTIVATE;
constexpr uint32_t k_raised = k_raise | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE;

Rec rec(HWND h, uint32_t m, WPARAM wp = 0, LPARAM lp = 0, uint32_t flags = 0) { return Rec{h, m, wp, lp, flags}; }

// The messages of activation and focus, in the order they came.
std::vector<Rec> focus_log() {
    std::vector<Rec> out;
    for (const Rec& r : log().all()) {
        switch (r.message) {
            case PF_WM_ACTIVATE:
            case PF_WM_NCACTIVATE:
            case PF_WM_ACTIVATEAPP:
            case PF_WM_SETFOCUS:
            case PF_WM_KILLFOCUS:
            case PF_WM_WINDOWPOSCHANGING:
            case PF_WM_WINDOWPOSCHANGED:
            case PF_WM_SHOWWINDOW:
            case PF_WM_DESTROY:
                out.push_back(r);
                break;
            default:
                break;
        }
    }
    return out;
}

// The records an activation from `from` to `to` (same thread) makes.
std::vector<Rec> activation(HWND from, HWND to) {
    return {rec(from, PF_WM_NCACTIVATE, 0), rec(from, PF_WM_ACTIVATE, PF_WA_INACTIVE, LPARAM(to)),
            rec(to, PF_WM_WINDOWPOSCHANGING, 0, 0, k_raise), rec(to, PF_WM_WINDOWPOSCHANGED, 0, 0, k_raised),
            rec(to, PF_WM_NCACTIVATE, 1), rec(to, PF_WM_ACTIVATE, PF_WA_ACTIVE, LPARAM(from)),
            rec(from, PF_WM_KILLFOCUS, WPARAM(to)), rec(to, PF_WM_SETFOCUS, WPARAM(from))};
}

std::vector<HWND> z_order() {
    std::vector<HWND> tops;
    pf_enum_windows(
        [](HWND h, LPARAM l) {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return true;
        },
        LPARAM(&tops));
    return tops;
}

using FocusTest = WinTest;

TEST_F(FocusTest, CreatingVisibleWindowsActivatesThemInTurn) {
    ASSERT_EQ(pf_get_foreground_window(), 0u);
    HWND a = make(k_top_visible);
    ASSERT_NE(a, 0u);
    // The first window of the process: the application is activated from
    // nothing, inside the show, before WM_WINDOWPOSCHANGED reports it.
    std::vector<Rec> want{
        rec(a, PF_WM_SHOWWINDOW, 1),
        rec(a, PF_WM_WINDOWPOSCHANGING, 0, 0, PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE),
        rec(a, PF_WM_ACTIVATEAPP, 1, 0),
        rec(a, PF_WM_WINDOWPOSCHANGING, 0, 0, k_raise),
        rec(a, PF_WM_WINDOWPOSCHANGED, 0, 0, k_raised),
        rec(a, PF_WM_NCACTIVATE, 1),
        rec(a, PF_WM_ACTIVATE, PF_WA_ACTIVE, 0),
        rec(a, PF_WM_SETFOCUS, 0),
        rec(a, PF_WM_WINDOWPOSCHANGED, 0, 0,
            PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE),
    };
    EXPECT_EQ(focus_log(), want);
    EXPECT_EQ(pf_get_active_window(), a);
    EXPECT_EQ(pf_get_foreground_window(), a);
    EXPECT_EQ(pf_get_focus(), a);

    log().clear();
    HWND b = make(k_top_visible);
    want = {rec(b, PF_WM_SHOWWINDOW, 1),
            rec(b, PF_WM_WINDOWPOSCHANGING, 0, 0, PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE)};
    for (const Rec& r : activation(a, b)) want.push_back(r);
    want.push_back(rec(b, PF_WM_WINDOWPOSCHANGED, 0, 0,
                       PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE));
    EXPECT_EQ(focus_log(), want);
    EXPECT_EQ(pf_get_focus(), b);

    // Windows made hidden or shown without activation leave it alone.
    log().clear();
    HWND c = make(k_top);
    pf_show_window(c, PF_SW_SHOWNA);
    HWND d = make(k_top);
    pf_show_window(d, PF_SW_SHOWNOACTIVATE);
    pf_set_window_pos(c, 0, 5, 5, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOACTIVATE);
    EXPECT_TRUE(log().of(PF_WM_ACTIVATE).empty());
    EXPECT_EQ(pf_get_active_window(), b);

    // SetWindowPos without SWP_NOACTIVATE activates.
    log().clear();
    ASSERT_TRUE(pf_set_window_pos(c, 0, 0, 0, 0, 0, PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER));
    EXPECT_EQ(pf_get_active_window(), c);
    EXPECT_EQ(log().of(PF_WM_ACTIVATE).size(), 2u);
}

TEST_F(FocusTest, SetFocusActivatesTheTopLevelWindowFirst) {
    HWND a = make(k_top_visible);
    HWND a_child = make(k_child_visible, a, 0, 0, 50, 50);
    HWND b = make(k_top_visible);
    ASSERT_EQ(pf_get_focus(), b);
    log().clear();
    EXPECT_EQ(pf_set_focus(a_child), b);
    std::vector<Rec> want = activation(b, a);
    want.push_back(rec(a, PF_WM_KILLFOCUS, WPARAM(a_child)));
    want.push_back(rec(a_child, PF_WM_SETFOCUS, WPARAM(a)));
    EXPECT_EQ(focus_log(), want);
    EXPECT_EQ(pf_get_focus(), a_child);
    EXPECT_EQ(pf_get_active_window(), a);

    // The focus where it is: nothing is sent.
    log().clear();
    EXPECT_EQ(pf_set_focus(a_child), a_child);
    EXPECT_TRUE(focus_log().empty());

    // Refused: a disabled window, a child of a disabled one, a dead handle.
    HWND off = make(k_child_visible | PF_WS_DISABLED, a, 0, 0, 10, 10);
    HWND inner = make(k_child_visible, off, 0, 0, 5, 5);
    EXPECT_EQ(pf_set_focus(off), 0u);
    EXPECT_EQ(pf_set_focus(inner), 0u);
    HWND dead = make(k_top);
    pf_destroy_window(dead);
    pf_last_error_set(0);
    EXPECT_EQ(pf_set_focus(dead), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(pf_get_focus(), a_child);

    // SetFocus(0) takes it away; the window stays active.
    log().clear();
    EXPECT_EQ(pf_set_focus(0), a_child);
    EXPECT_EQ(focus_log(), (std::vector<Rec>{rec(a_child, PF_WM_KILLFOCUS, 0)}));
    EXPECT_EQ(pf_get_focus(), 0u);
    EXPECT_EQ(pf_get_active_window(), a);
}

TEST_F(FocusTest, SetActiveWindowAnswersThePreviousOne) {
    HWND a = make(k_top_visible);
    HWND child = make(k_child_visible, a, 0, 0, 10, 10);
    HWND b = make(k_top_visible);
    log().clear();
    EXPECT_EQ(pf_set_active_window(a), b);
    EXPECT_EQ(focus_log(), activation(b, a));
    EXPECT_EQ(pf_set_active_window(a), a);
    pf_last_error_set(0);
    EXPECT_EQ(pf_set_active_window(child), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // The mouse cannot activate a disabled window; a program can.
    pf_enable_window(b, false);
    EXPECT_EQ(win::window_activate(b, PF_WA_CLICKACTIVE), 0u);
    EXPECT_EQ(pf_get_active_window(), a);
    log().clear();
    EXPECT_EQ(win::window_activate(a, PF_WA_CLICKACTIVE), a) << "already active: nothing happens";
    EXPECT_TRUE(focus_log().empty());
    EXPECT_EQ(pf_set_active_window(b), a);
    EXPECT_EQ(pf_get_active_window(), b);
    // Deactivating leaves the thread, and the process, without one.
    log().clear();
    EXPECT_EQ(pf_set_active_window(0), b);
    // b, disabled, took no focus when it was activated; every top-level
    // window of the thread (no child) hears that the application lost it.
    EXPECT_EQ(focus_log(), (std::vector<Rec>{rec(b, PF_WM_NCACTIVATE, 0), rec(b, PF_WM_ACTIVATE, PF_WA_INACTIVE, 0),
                                             rec(b, PF_WM_ACTIVATEAPP, 0, 0), rec(a, PF_WM_ACTIVATEAPP, 0, 0)}));
    EXPECT_EQ(pf_get_active_window(), 0u);
    EXPECT_EQ(pf_get_foreground_window(), 0u);
    EXPECT_EQ(pf_get_focus(), 0u);
}

TEST_F(FocusTest, DestroyingTheActiveWindowActivatesItsOwnerThenTheNextWindow) {
    HWND main = make(k_top_visible);
    HWND other = make(k_top_visible);
    HWND popup = make(PF_WS_POPUP | PF_WS_VISIBLE, main, 0, 0, 50, 50);
    HWND field = make(k_child_visible, popup, 0, 0, 10, 10);
    ASSERT_EQ(pf_set_focus(field), popup);
    ASSERT_EQ(pf_get_active_window(), popup);
    // The owner comes first, though another window lies between in
    // z-order.
    log().clear();
    ASSERT_TRUE(pf_destroy_window(popup));
    std::vector<Rec> want{rec(popup, PF_WM_WINDOWPOSCHANGING, 0, 0,
                              PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE),
                          rec(popup, PF_WM_WINDOWPOSCHANGED, 0, 0,
                              PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER |
                                  PF_SWP_NOACTIVATE | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE),
                          rec(popup, PF_WM_NCACTIVATE, 0),
                          rec(popup, PF_WM_ACTIVATE, PF_WA_INACTIVE, LPARAM(main)),
                          rec(main, PF_WM_WINDOWPOSCHANGING, 0, 0, k_raise),
                          rec(main, PF_WM_WINDOWPOSCHANGED, 0, 0, k_raised),
                          rec(main, PF_WM_NCACTIVATE, 1),
                          rec(main, PF_WM_ACTIVATE, PF_WA_ACTIVE, LPARAM(popup)),
                          rec(field, PF_WM_KILLFOCUS, WPARAM(main)),
                          rec(main, PF_WM_SETFOCUS, WPARAM(field)),
                          rec(popup, PF_WM_DESTROY),
                          rec(field, PF_WM_DESTROY)};
    EXPECT_EQ(focus_log(), want);
    EXPECT_EQ(pf_get_active_window(), main);
    EXPECT_EQ(pf_get_focus(), main);

    // Without an owner: the next visible, enabled window of the thread.
    HWND hidden = make(k_top);
    HWND disabled = make(k_top_visible | PF_WS_DISABLED);
    (void)hidden;
    (void)disabled;
    pf_set_active_window(main);
    ASSERT_TRUE(pf_destroy_window(main));
    EXPECT_EQ(pf_get_active_window(), other);
    EXPECT_EQ(pf_get_focus(), other);

    // The last one: the application loses the activation.
    pf_destroy_window(disabled);
    log().clear();
    ASSERT_TRUE(pf_destroy_window(other));
    want = {rec(other, PF_WM_WINDOWPOSCHANGING, 0, 0,
                PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE),
            rec(other, PF_WM_WINDOWPOSCHANGED, 0, 0,
                PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE |
                    PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE),
            rec(other, PF_WM_NCACTIVATE, 0),
            rec(other, PF_WM_ACTIVATE, PF_WA_INACTIVE, 0),
            rec(other, PF_WM_ACTIVATEAPP, 0, 0),
            rec(hidden, PF_WM_ACTIVATEAPP, 0, 0),
            rec(other, PF_WM_KILLFOCUS, 0),
            rec(other, PF_WM_DESTROY)};
    EXPECT_EQ(focus_log(), want);
    EXPECT_EQ(pf_get_active_window(), 0u);
    EXPECT_EQ(pf_get_foreground_window(), 0u);
    EXPECT_EQ(pf_get_focus(), 0u);
}

TEST_F(FocusTest, HidingAndDisablingGiveUpTheFocus) {
    HWND a = make(k_top_visible);
    HWND panel = make(k_child_visible, a, 0, 0, 100, 100);
    HWND field = make(k_child_visible, panel, 0, 0, 10, 10);
    HWND b = make(k_top_visible);
    pf_set_focus(field);
    // A hidden child hands the focus to its parent.
    log().clear();
    pf_show_window(panel, PF_SW_HIDE);
    EXPECT_EQ(pf_get_focus(), a);
    EXPECT_EQ(log().of(PF_WM_KILLFOCUS), (std::vector<Rec>{rec(field, PF_WM_KILLFOCUS, WPARAM(a))}));
    pf_show_window(panel, PF_SW_SHOW);
    // A disabled window hands it to nobody; the activation stays.
    pf_set_focus(field);
    log().clear();
    pf_enable_window(panel, false);
    EXPECT_EQ(pf_get_focus(), 0u);
    EXPECT_EQ(pf_get_active_window(), a);
    EXPECT_EQ(log().of(PF_WM_KILLFOCUS), (std::vector<Rec>{rec(field, PF_WM_KILLFOCUS, 0)}));
    // The active window hidden: the next one is activated.
    pf_show_window(a, PF_SW_HIDE);
    EXPECT_EQ(pf_get_active_window(), b);
    EXPECT_EQ(pf_get_focus(), b);
}

TEST_F(FocusTest, MinimisingHandsOnTheActivationOrKeepsItWithoutFocus) {
    HWND a = make(k_top_visible);
    HWND b = make(k_top_visible);
    ASSERT_EQ(pf_get_active_window(), b);
    // SW_MINIMIZE activates the next window.
    pf_show_window(b, PF_SW_MINIMIZE);
    EXPECT_EQ(pf_get_active_window(), a);
    EXPECT_EQ(pf_get_focus(), a);
    // SW_SHOWMINIMIZED activates the window minimised, without the focus:
    // WM_ACTIVATE carries the minimised flag and no WM_SETFOCUS follows.
    HWND c = make(k_top);
    log().clear();
    pf_show_window(c, PF_SW_SHOWMINIMIZED);
    EXPECT_EQ(pf_get_active_window(), c);
    EXPECT_EQ(pf_get_focus(), 0u);
    EXPECT_EQ(log().of(PF_WM_ACTIVATE).back(), rec(c, PF_WM_ACTIVATE, 0x10000 | PF_WA_ACTIVE, LPARAM(a)));
    EXPECT_EQ(log().of(PF_WM_KILLFOCUS), (std::vector<Rec>{rec(a, PF_WM_KILLFOCUS, 0)}));
    EXPECT_TRUE(log().of(PF_WM_SETFOCUS).empty());
    EXPECT_EQ(pf_set_focus(c), 0u) << "a minimised window takes no focus";
    // Restored, it takes the focus back.
    pf_show_window(c, PF_SW_RESTORE);
    EXPECT_EQ(pf_get_focus(), c);
    pf_show_window(b, PF_SW_RESTORE);
    EXPECT_EQ(pf_get_active_window(), b);
    EXPECT_EQ(pf_get_focus(), b);
    // SW_SHOWMINNOACTIVE leaves the activation where it is.
    pf_show_window(a, PF_SW_SHOWMINNOACTIVE);
    EXPECT_EQ(pf_get_active_window(), b);
    EXPECT_EQ(pf_get_focus(), b);
}

TEST_F(FocusTest, LastActivePopupAndOwnedWindowsAboveTheirOwner) {
    HWND main = make(k_top_visible);
    HWND popup = make(PF_WS_POPUP | PF_WS_VISIBLE, main, 0, 0, 50, 50);
    HWND other = make(k_top_visible);
    EXPECT_EQ(pf_get_last_active_popup(main), popup);
    EXPECT_EQ(pf_get_last_active_popup(popup), popup) << "an owned window answers itself";
    EXPECT_EQ(pf_get_last_active_popup(other), other);
    // Activating the owner brings its owned window along, above it.
    EXPECT_EQ(z_order(), (std::vector<HWND>{other, popup, main}));
    pf_set_active_window(main);
    EXPECT_EQ(z_order(), (std::vector<HWND>{popup, main, other}));
    EXPECT_EQ(pf_get_last_active_popup(main), main);
    pf_set_active_window(popup);
    EXPECT_EQ(pf_get_last_active_popup(main), popup);
    // A hidden or destroyed popup is no answer.
    pf_show_window(popup, PF_SW_HIDE);
    EXPECT_EQ(pf_get_last_active_popup(main), main);
    pf_destroy_window(popup);
    EXPECT_EQ(pf_get_last_active_popup(main), main);
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_last_active_popup(popup), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(FocusTest, WindowsDestroyingThemselvesWhileActivatedAreSafe) {
    HWND a = make(k_top_visible);
    // Every window destroys itself on WM_NCACTIVATE: a when it is
    // deactivated, b when it is activated in turn.
    g_destroy_self_on = PF_WM_NCACTIVATE;
    HWND b = make(k_top_visible);
    g_destroy_self_on = 0;
    EXPECT_FALSE(pf_is_window(a));
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(pf_get_active_window(), 0u);
    EXPECT_EQ(pf_get_focus(), 0u);
    HWND c = make(k_top_visible);
    EXPECT_EQ(pf_get_active_window(), c);
}

}  // namespace
}  // namespace kx::wintest
