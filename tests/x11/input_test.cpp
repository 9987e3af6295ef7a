// Keyboard and mouse through the X server: xdotool types and clicks as a
// user would (through XTEST), and the window procedure must see Windows'
// messages with Windows' parameters.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;

struct Msg {
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

std::mutex g_lock;
std::vector<Msg> g_msgs;
// For each key pressed: whether the thread's state held Ctrl and Alt as
// its press was handled.
struct Held {
    WPARAM vk;
    bool ctrl, alt;
};
std::vector<Held> g_held;

bool is_input(uint32_t m) {
    return (m >= PF_WM_KEYFIRST && m <= PF_WM_KEYLAST) || (m >= PF_WM_MOUSEFIRST && m <= PF_WM_MOUSELAST) ||
           m == PF_WM_MOUSELEAVE;
}

LRESULT proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (is_input(message)) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_msgs.push_back(Msg{message, wparam, lparam});
        if (message == PF_WM_KEYDOWN || message == PF_WM_SYSKEYDOWN)
            g_held.push_back(Held{wparam, (pf_get_key_state(PF_VK_CONTROL) & 0x8000) != 0,
                                  (pf_get_key_state(PF_VK_MENU) & 0x8000) != 0});
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

constexpr HINSTANCE k_instance = 0x400000;
constexpr int32_t k_x = 200, k_y = 150, k_w = 400, k_h = 300;

// Windows' key data: repeat count 1, the scan code, the extended, context,
// previous-state and transition bits.
uint32_t key_data(uint32_t scan, bool extended, bool alt, bool was_down, bool up) {
    return 1u | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) | (was_down || up ? 1u << 30 : 0) |
           (up ? 1u << 31 : 0);
}

class X11Input : public x11_test::BackendTest {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_msgs.clear();
            g_held.clear();
        }
        pf_key_state_reset();
        x11_test::BackendTest::SetUp();
        if (HasFatalFailure()) return;
        PfWndClassW wc;
        wc.style = PF_CS_DBLCLKS;
        wc.proc = proc;
        wc.instance = k_instance;
        wc.class_name = u"X11 Input";
        ASSERT_NE(pf_register_class_w(wc), 0);
        hwnd = pf_create_window_ex_w(0, u"X11 Input", u"input", PF_WS_POPUP | PF_WS_VISIBLE, k_x, k_y, k_w, k_h, 0,
                                     0, k_instance, nullptr);
        ASSERT_NE(hwnd, 0u);
        pf_set_foreground_window(hwnd);
        pf_set_focus(hwnd);
        // The X window the backend shows for it.
        ASSERT_TRUE(x11_test::wait_until([&] { return x11::xwindow_of(hwnd) != 0; }, [&] { pump(); }));
        xwindow = x11::xwindow_of(hwnd);
        ASSERT_NE(xwindow, 0u);
        ASSERT_TRUE(x11_test::wait_viewable(observer, xwindow));
        XSetInputFocus(observer, xwindow, RevertToParent, CurrentTime);
        XSync(observer, False);
        run("xdotool mousemove 10 10");
        settle();
        clear();
    }
    void TearDown() override {
        if (hwnd) pf_destroy_window(hwnd);
        pf_unregister_class_w(u"X11 Input", k_instance);
        x11_test::BackendTest::TearDown();
        pf_key_state_reset();
    }

    void pump() {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    }
    static void run(const std::string& command) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Waits until the server and the backend have handed on everything:
    // a round trip through the X thread, then the window's queue emptied.
    void settle() {
        XSync(observer, False);
        for (int i = 0; i < 3; ++i) {
            x11::call([] { XSync(x11::display(), False); });
            pump();
        }
    }
    void clear() {
        std::lock_guard<std::mutex> guard(g_lock);
        g_msgs.clear();
    }
    std::vector<Msg> msgs(std::initializer_list<uint32_t> only) {
        std::lock_guard<std::mutex> guard(g_lock);
        std::vector<Msg> out;
        for (const Msg& m : g_msgs)
            for (uint32_t o : only)
                if (m.message == o) out.push_back(m);
        return out;
    }
    std::vector<Msg> keys() {
        return msgs({PF_WM_KEYDOWN, PF_WM_KEYUP, PF_WM_SYSKEYDOWN, PF_WM_SYSKEYUP, PF_WM_CHAR, PF_WM_SYSCHAR,
                     PF_WM_DEADCHAR, PF_WM_SYSDEADCHAR});
    }
    // Types through xdotool and waits until the last key's release came.
    std::vector<Msg> type(const std::string& args, uint32_t last_vk) {
        clear();
        run("xdotool " + args);
        EXPECT_TRUE(x11_test::wait_until(
            [&] {
                for (const Msg& m : keys())
                    if ((m.message == PF_WM_KEYUP || m.message == PF_WM_SYSKEYUP) && m.wparam == last_vk)
                        return true;
                return false;
            },
            [&] { pump(); }))
            << args;
        settle();
        return keys();
    }

    HWND hwnd = 0;
    ::Window xwindow = 0;
};

std::string dump(const std::vector<Msg>& msgs) {
    std::string out;
    char line[80];
    for (const Msg& m : msgs) {
        std::snprintf(line, sizeof line, "\n  0x%04x wp 0x%lx lp 0x%08x", m.message, (unsigned long)m.wparam,
                      uint32_t(m.lparam));
        out += line;
    }
    return out;
}

void expect_msgs(const std::vector<Msg>& got, const std::vector<Msg>& want) {
    ASSERT_EQ(got.size(), want.size()) << "got:" << dump(got) << "\nwant:" << dump(want);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].message, want[i].message) << "message " << i;
        EXPECT_EQ(got[i].wparam, want[i].wparam) << "message " << i;
        EXPECT_EQ(uint32_t(got[i].lparam), uint32_t(want[i].lparam)) << "message " << i << std::hex
                                                                        << " lParam 0x" << uint32_t(got[i].lparam);
    }
}

TEST_F(X11Input, LettersWithAndWithoutShiftAndCtrl) {
    const uint32_t a = 0x1E, shift = 0x2A, ctrl = 0x1D;
    expect_msgs(type("key a", 'A'), {{PF_WM_KEYDOWN, 'A', LPARAM(key_data(a, false, false, false, false))},
                                     {PF_WM_CHAR, 'a', LPARAM(key_data(a, false, false, false, false))},
                                     {PF_WM_KEYUP, 'A', LPARAM(key_data(a, false, false, true, true))}});
    expect_msgs(type("keydown shift key a keyup shift", PF_VK_SHIFT),
                {{PF_WM_KEYDOWN, PF_VK_SHIFT, LPARAM(key_data(shift, false, false, false, false))},
                 {PF_WM_KEYDOWN, 'A', LPARAM(key_data(a, false, false, false, false))},
                 {PF_WM_CHAR, 'A', LPARAM(key_data(a, false, false, false, false))},
                 {PF_WM_KEYUP, 'A', LPARAM(key_data(a, false, false, true, true))},
                 {PF_WM_KEYUP, PF_VK_SHIFT, LPARAM(key_data(shift, false, false, true, true))}});
    // Ctrl+A types Windows' control character, not the letter.
    expect_msgs(type("keydown ctrl key a keyup ctrl", PF_VK_CONTROL),
                {{PF_WM_KEYDOWN, PF_VK_CONTROL, LPARAM(key_data(ctrl, false, false, false, false))},
                 {PF_WM_KEYDOWN, 'A', LPARAM(key_data(a, false, false, false, false))},
                 {PF_WM_CHAR, 0x01, LPARAM(key_data(a, false, false, false, false))},
                 {PF_WM_KEYUP, 'A', LPARAM(key_data(a, false, false, true, true))},
                 {PF_WM_KEYUP, PF_VK_CONTROL, LPARAM(key_data(ctrl, false, false, true, true))}});
}

TEST_F(X11Input, AltMakesSystemKeysWithTheContextBit) {
    const uint32_t alt = 0x38, f = 0x21;
    expect_msgs(type("keydown alt key f keyup alt", PF_VK_MENU),
                {{PF_WM_SYSKEYDOWN, PF_VK_MENU, LPARAM(key_data(alt, false, true, false, false))},
                 {PF_WM_SYSKEYDOWN, 'F', LPARAM(key_data(f, false, true, false, false))},
                 {PF_WM_SYSCHAR, 'f', LPARAM(key_data(f, false, true, false, false))},
                 {PF_WM_SYSKEYUP, 'F', LPARAM(key_data(f, false, true, true, true))},
                 // Alt's own release: a system key without the context bit.
                 {PF_WM_SYSKEYUP, PF_VK_MENU, LPARAM(key_data(alt, false, false, true, true))}});
}

TEST_F(X11Input, ExtendedKeysAndTheirScanCodes) {
    expect_msgs(type("key Right", PF_VK_RIGHT), {{PF_WM_KEYDOWN, PF_VK_RIGHT, LPARAM(key_data(0x4D, true, false, false, false))},
                                                 {PF_WM_KEYUP, PF_VK_RIGHT, LPARAM(key_data(0x4D, true, false, true, true))}});
    // Delete types nothing on Windows, though X gives it a character.
    expect_msgs(type("key Delete", PF_VK_DELETE), {{PF_WM_KEYDOWN, PF_VK_DELETE, LPARAM(key_data(0x53, true, false, false, false))},
                                                   {PF_WM_KEYUP, PF_VK_DELETE, LPARAM(key_data(0x53, true, false, true, true))}});
    expect_msgs(type("key Return", PF_VK_RETURN), {{PF_WM_KEYDOWN, PF_VK_RETURN, LPARAM(key_data(0x1C, false, false, false, false))},
                                                   {PF_WM_CHAR, 0x0D, LPARAM(key_data(0x1C, false, false, false, false))},
                                                   {PF_WM_KEYUP, PF_VK_RETURN, LPARAM(key_data(0x1C, false, false, true, true))}});
    expect_msgs(type("key F5", PF_VK_F5), {{PF_WM_KEYDOWN, PF_VK_F5, LPARAM(key_data(0x3F, false, false, false, false))},
                                           {PF_WM_KEYUP, PF_VK_F5, LPARAM(key_data(0x3F, false, false, true, true))}});
}

// Keys pressed in the window and let go while another window had the
// keyboard (as when Ctrl+Enter closes the window it was typed in): the
// window taking the focus back gets their releases first, so F6 is F6,
// not Ctrl+F6, and the next Return is a new press, not a repeat. A click
// whose state says Shift is up lets a forgotten Shift go even without the
// focus.
TEST_F(X11Input, KeysLetGoElsewhereAreReleasedBeforeTheNextInput) {
    const uint32_t ctrl = 0x1D, shift = 0x2A, ret = 0x1C, f6 = 0x40;
    ::Window other = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 700, 500, 100, 100, 0, 0, 0);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(observer, other, CWOverrideRedirect, &a);
    XMapRaised(observer, other);
    XSync(observer, False);
    auto up_seen = [&](uint32_t vk) {
        for (const Msg& m : keys())
            if (m.message == PF_WM_KEYUP && m.wparam == vk)
                return true;
        return false;
    };
    auto let_go_elsewhere = [&](const char* key, uint32_t vk) {
        clear();
        run(std::string("xdotool keydown ") + key);
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (const Msg& m : keys())
                if (m.message == PF_WM_KEYDOWN && m.wparam == vk)
                    return true;
            return false;
        }, [&] { pump(); }));
        settle();
        ASSERT_NE(pf_get_key_state(int32_t(vk)) & 0x8000, 0);
        XSetInputFocus(observer, other, RevertToParent, CurrentTime);
        XSync(observer, False);
        run(std::string("xdotool keyup ") + key);
        settle();
        EXPECT_FALSE(up_seen(vk)) << "the release reached the window";
        EXPECT_NE(pf_get_key_state(int32_t(vk)) & 0x8000, 0);
    };
    auto focus_back = [&](uint32_t vk, uint32_t scan) {
        XSetInputFocus(observer, xwindow, RevertToParent, CurrentTime);
        XSync(observer, False);
        ASSERT_TRUE(x11_test::wait_until([&] { return up_seen(vk); }, [&] { pump(); }));
        settle();
        std::vector<Msg> got = keys();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().message, uint32_t(PF_WM_KEYUP)) << dump(got);
        EXPECT_EQ(uint32_t(got.back().lparam), key_data(scan, false, false, true, true));
        EXPECT_EQ(pf_get_key_state(int32_t(vk)) & 0x8000, 0);
        EXPECT_EQ(pf_get_async_key_state(int32_t(vk)) & 0x8000, 0);
    };
    let_go_elsewhere("ctrl", PF_VK_CONTROL);
    focus_back(PF_VK_CONTROL, ctrl);
    expect_msgs(type("key F6", PF_VK_F6), {{PF_WM_KEYDOWN, PF_VK_F6, LPARAM(key_data(f6, false, false, false, false))},
                                           {PF_WM_KEYUP, PF_VK_F6, LPARAM(key_data(f6, false, false, true, true))}});
    let_go_elsewhere("Return", PF_VK_RETURN);
    focus_back(PF_VK_RETURN, ret);
    expect_msgs(type("key Return", PF_VK_RETURN),
                {{PF_WM_KEYDOWN, PF_VK_RETURN, LPARAM(key_data(ret, false, false, false, false))},
                 {PF_WM_CHAR, 0x0D, LPARAM(key_data(ret, false, false, false, false))},
                 {PF_WM_KEYUP, PF_VK_RETURN, LPARAM(key_data(ret, false, false, true, true))}});

    // Shift forgotten, then a click in the window while the other one
    // keeps the keyboard.
    let_go_elsewhere("shift", PF_VK_SHIFT);
    clear();
    run("xdotool mousemove 300 250 click 1");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_LBUTTONUP}).empty(); }, [&] { pump(); }));
    settle();
    std::vector<Msg> got = msgs({PF_WM_KEYUP, PF_WM_LBUTTONDOWN});
    ASSERT_GE(got.size(), 2u) << dump(got);
    EXPECT_EQ(got[0].message, uint32_t(PF_WM_KEYUP));
    EXPECT_EQ(got[0].wparam, WPARAM(PF_VK_SHIFT));
    EXPECT_EQ(uint32_t(got[0].lparam), key_data(shift, false, false, true, true));
    EXPECT_EQ(got[1].message, uint32_t(PF_WM_LBUTTONDOWN));
    EXPECT_EQ(got[1].wparam & PF_MK_SHIFT, 0u);
    XDestroyWindow(observer, other);
    XSync(observer, False);
}

TEST_F(X11Input, ABusyWindowStillSeesTheModifiersOfAChordLetGoMeanwhile) {
    // Ctrl and Alt pressed and handled; the rest of the chord comes while
    // the window is busy, its key and the releases queued together. The
    // key is handled with Ctrl and Alt still down, as Windows' thread
    // state has them: the releases still waiting in the queue are not
    // releases lost elsewhere.
    run("xdotool keydown Control_L keydown Alt_L");
    ASSERT_TRUE(x11_test::wait_until([] { return (pf_get_key_state(PF_VK_MENU) & 0x8000) != 0; }, [&] { pump(); }));
    run("xdotool key Home keyup Alt_L keyup Control_L");
    // Until the last release has been handed to the thread: only the jobs
    // the input step sends are run, its key messages wait.
    ASSERT_TRUE(x11_test::wait_until([] { return (pf_get_async_key_state(PF_VK_CONTROL) & 0x8000) == 0; },
                                     [] {
                                         PfMsg m;
                                         pf_peek_message(&m, 0, PF_WM_USER, PF_WM_USER, PF_PM_NOREMOVE);
                                     }));
    settle();
    std::lock_guard<std::mutex> guard(g_lock);
    bool found = false;
    for (const Held& h : g_held) {
        if (h.vk != PF_VK_HOME) continue;
        found = true;
        EXPECT_TRUE(h.ctrl);
        EXPECT_TRUE(h.alt);
    }
    EXPECT_TRUE(found) << dump(g_msgs);
}

TEST_F(X11Input, AHeldKeyRepeatsWithThePreviousStateBit) {
    // The server repeats a held key soon and often (restored after).
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(observer, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(observer, XkbUseCoreKbd, 50, 20);
    XSync(observer, False);
    // Held until the window has had a repeat, however long the server
    // takes to make one.
    clear();
    run("xdotool keydown b");
    const bool repeated = x11_test::wait_until(
        [&] {
            size_t presses = 0;
            for (const Msg& m : keys()) presses += m.message == PF_WM_KEYDOWN && m.wparam == 'B';
            return presses >= 2;
        },
        [&] { pump(); });
    run("xdotool keyup b");
    const bool released = x11_test::wait_until(
        [&] {
            for (const Msg& m : keys())
                if (m.message == PF_WM_KEYUP && m.wparam == 'B') return true;
            return false;
        },
        [&] { pump(); });
    settle();
    XkbSetAutoRepeatRate(observer, XkbUseCoreKbd, delay, interval);
    XSync(observer, False);
    ASSERT_TRUE(repeated) << "no repeat came";
    ASSERT_TRUE(released) << "the release never came";
    std::vector<Msg> got = keys();
    // Each repeat: a press with the previous-state bit and its character,
    // no release between (detectable auto-repeat), one release at the end.
    const uint32_t b = 0x30;
    ASSERT_GE(got.size(), 5u) << dump(got);
    ASSERT_EQ(got.size() % 2, 1u) << dump(got);
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        const uint32_t data = key_data(b, false, false, i > 0, false);
        EXPECT_EQ(got[i].message, PF_WM_KEYDOWN) << dump(got);
        EXPECT_EQ(uint32_t(got[i].lparam), data) << dump(got);
        EXPECT_EQ(got[i + 1].message, PF_WM_CHAR) << dump(got);
        EXPECT_EQ(got[i + 1].wparam, WPARAM('b'));
    }
    EXPECT_EQ(got.back().message, PF_WM_KEYUP);
    EXPECT_EQ(uint32_t(got.back().lparam), key_data(b, false, false, true, true));
}

// A key let go while another program's window had the keyboard, then
// pressed afresh as the focus comes back, before the backend could learn
// of the release: the press is still a fresh one (no previous-state bit),
// since the server's raw events say so. A window's loop drops the repeats
// of a key held from before it, so a fresh press taken for one is lost.
TEST_F(X11Input, AFreshPressAfterAReleaseElsewhereIsNoRepeat) {
    const uint32_t ret = 0x1C;
    ::Window other = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 700, 500, 100, 100, 0, 0, 0);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(observer, other, CWOverrideRedirect, &a);
    XMapRaised(observer, other);
    XSync(observer, False);
    const KeyCode code = XKeysymToKeycode(observer, XK_Return);
    auto downs = [&] {
        std::vector<Msg> out;
        for (const Msg& m : keys())
            if (m.message == PF_WM_KEYDOWN && m.wparam == PF_VK_RETURN) out.push_back(m);
        return out;
    };
    XTestFakeKeyEvent(observer, code, True, CurrentTime);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until([&] { return !downs().empty(); }, [&] { pump(); }));
    settle();
    XSetInputFocus(observer, other, RevertToParent, CurrentTime);
    XSync(observer, False);
    XTestFakeKeyEvent(observer, code, False, CurrentTime);
    XSync(observer, False);
    settle();
    clear();
    // The focus back and the press in one write: the backend takes the
    // focus with the key already down again.
    XSetInputFocus(observer, xwindow, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(observer, code, True, CurrentTime);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until([&] { return !downs().empty(); }, [&] { pump(); }));
    XTestFakeKeyEvent(observer, code, False, CurrentTime);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until(
        [&] {
            for (const Msg& m : keys())
                if (m.message == PF_WM_KEYUP && m.wparam == PF_VK_RETURN) return true;
            return false;
        },
        [&] { pump(); }));
    settle();
    const std::vector<Msg> got = downs();
    ASSERT_EQ(got.size(), 1u) << dump(keys());
    EXPECT_EQ(uint32_t(got[0].lparam), key_data(ret, false, false, false, false)) << dump(keys());
    XDestroyWindow(observer, other);
    XSync(observer, False);
}

// A modifier held as the focus comes back (the focus goes away and back
// while Shift is down for a click, or Ctrl for Ctrl+Return), its release
// behind the input it was held for: the focus's return must not let it go
// first. The server is held for the whole burst, so the backend reads the
// focus's events only once the modifier is up again.
TEST_F(X11Input, AModifierHeldAsTheFocusReturnsStaysDownForTheInputAfter) {
    run("xdotool mousemove 300 250");
    settle();
    auto burst = [&](KeySym modifier, uint32_t vk, const std::function<void()>& input) {
        clear();
        const KeyCode code = XKeysymToKeycode(observer, modifier);
        XTestFakeKeyEvent(observer, code, True, CurrentTime);
        XSync(observer, False);
        ASSERT_TRUE(x11_test::wait_until(
            [&] {
                for (const Msg& m : keys())
                    if (m.message == PF_WM_KEYDOWN && m.wparam == vk) return true;
                return false;
            },
            [&] { pump(); }));
        settle();
        XGrabServer(observer);
        XSetInputFocus(observer, None, RevertToParent, CurrentTime);
        XSetInputFocus(observer, xwindow, RevertToParent, CurrentTime);
        input();
        XTestFakeKeyEvent(observer, code, False, CurrentTime);
        XUngrabServer(observer);
        XSync(observer, False);
        ASSERT_TRUE(x11_test::wait_until(
            [&] {
                for (const Msg& m : keys())
                    if (m.message == PF_WM_KEYUP && m.wparam == vk) return true;
                return false;
            },
            [&] { pump(); }));
        settle();
    };

    burst(XK_Shift_L, PF_VK_SHIFT, [&] {
        XTestFakeButtonEvent(observer, 1, True, CurrentTime);
        XTestFakeButtonEvent(observer, 1, False, CurrentTime);
    });
    std::vector<Msg> got = msgs({PF_WM_KEYUP, PF_WM_LBUTTONDOWN});
    ASSERT_EQ(got.size(), 2u) << dump(got);
    EXPECT_EQ(got[0].message, uint32_t(PF_WM_LBUTTONDOWN)) << dump(got);
    EXPECT_EQ(got[0].wparam, WPARAM(PF_MK_LBUTTON | PF_MK_SHIFT)) << dump(got);

    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_held.clear();
    }
    const KeyCode ret = XKeysymToKeycode(observer, XK_Return);
    burst(XK_Control_L, PF_VK_CONTROL, [&] {
        XTestFakeKeyEvent(observer, ret, True, CurrentTime);
        XTestFakeKeyEvent(observer, ret, False, CurrentTime);
    });
    std::lock_guard<std::mutex> guard(g_lock);
    bool seen = false;
    for (const Held& h : g_held)
        if (h.vk == PF_VK_RETURN) {
            seen = true;
            EXPECT_TRUE(h.ctrl) << "Return came without its Ctrl";
        }
    EXPECT_TRUE(seen) << "Return did not come";
}

TEST_F(X11Input, NumLockDecidesTheKeypad) {
    // Num Lock on: the keypad types digits.
    type("key Num_Lock", PF_VK_NUMLOCK);
    EXPECT_EQ(pf_get_key_state(PF_VK_NUMLOCK) & 1, 1);
    // (xdotool is asked for the key's first symbol, KP_End, so that it
    // presses no modifier of its own: the server's Num Lock decides.)
    std::vector<Msg> on = type("key KP_End", PF_VK_NUMPAD1);
    expect_msgs(on, {{PF_WM_KEYDOWN, PF_VK_NUMPAD1, LPARAM(key_data(0x4F, false, false, false, false))},
                     {PF_WM_CHAR, '1', LPARAM(key_data(0x4F, false, false, false, false))},
                     {PF_WM_KEYUP, PF_VK_NUMPAD1, LPARAM(key_data(0x4F, false, false, true, true))}});
    // Off: the same key is End, not extended, and types nothing.
    std::vector<Msg> lock = type("key Num_Lock", PF_VK_NUMLOCK);
    ASSERT_FALSE(lock.empty());
    EXPECT_EQ(uint32_t(lock[0].lparam), key_data(0x45, true, false, false, false));  // Num Lock is an extended key
    EXPECT_EQ(pf_get_key_state(PF_VK_NUMLOCK) & 1, 0);
    expect_msgs(type("key KP_End", PF_VK_END), {{PF_WM_KEYDOWN, PF_VK_END, LPARAM(key_data(0x4F, false, false, false, false))},
                                                {PF_WM_KEYUP, PF_VK_END, LPARAM(key_data(0x4F, false, false, true, true))}});
}

TEST_F(X11Input, ADeadKeyComposesWithTheNextLetter) {
    const std::string d = x11_test::display_name();
    run("setxkbmap -display " + d + " -layout us -variant intl");
    settle();
    std::vector<Msg> got = type("key dead_acute e", 'E');
    run("setxkbmap -display " + d + " -layout us");
    const uint32_t quote = 0x28, e = 0x12;
    expect_msgs(got, {{PF_WM_KEYDOWN, PF_VK_OEM_7, LPARAM(key_data(quote, false, false, false, false))},
                      {PF_WM_DEADCHAR, 0xB4, LPARAM(key_data(quote, false, false, false, false))},
                      {PF_WM_KEYUP, PF_VK_OEM_7, LPARAM(key_data(quote, false, false, true, true))},
                      {PF_WM_KEYDOWN, 'E', LPARAM(key_data(e, false, false, false, false))},
                      {PF_WM_CHAR, 0xE9, LPARAM(key_data(e, false, false, false, false))},
                      {PF_WM_KEYUP, 'E', LPARAM(key_data(e, false, false, true, true))}});
}

TEST_F(X11Input, CtrlAltTypesOnlyAKeysAltGrCharacter) {
    // The server's own Ctrl+Alt keys are left to the clients, as a session
    // does with the srvrkeys:none option: by default the server takes the
    // presses of Ctrl+Alt with the keypad's Plus and Minus (its video-mode
    // switch) and no client sees them.
    const std::string d = x11_test::display_name();
    const auto layout = [&](const std::string& name) {
        run("setxkbmap -display " + d + " -layout " + name + " -option '' -option srvrkeys:none");
        settle();
    };
    layout("us");
    // Ctrl+Alt on a key without an AltGr character: the key with both
    // modifiers down and no character, as Windows sends it (the keypad's
    // Plus is a window's shortcut there, not a "+").
    const uint32_t ctrl = 0x1D, alt = 0x38, plus = 0x4E;
    expect_msgs(type("keydown Control_L keydown Alt_L key KP_Add keyup Alt_L keyup Control_L", PF_VK_CONTROL),
                {{PF_WM_KEYDOWN, PF_VK_CONTROL, LPARAM(key_data(ctrl, false, false, false, false))},
                 {PF_WM_KEYDOWN, PF_VK_MENU, LPARAM(key_data(alt, false, true, false, false))},
                 {PF_WM_KEYDOWN, PF_VK_ADD, LPARAM(key_data(plus, false, true, false, false))},
                 {PF_WM_KEYUP, PF_VK_ADD, LPARAM(key_data(plus, false, true, true, true))},
                 {PF_WM_KEYUP, PF_VK_MENU, LPARAM(key_data(alt, false, false, true, true))},
                 {PF_WM_KEYUP, PF_VK_CONTROL, LPARAM(key_data(ctrl, false, false, true, true))}});

    // What each press types, layout by layout: AltGr itself, and Ctrl+Alt
    // where the key's AltGr level gives a character of its own.
    struct Case {
        const char* layout;
        const char* keys;  // xdotool's
        uint32_t vk;       // the key pressed with the modifiers
        std::u16string typed;
        const char* note;
    };
    const Case cases[] = {
        {"us", "keydown Control_L keydown Alt_L key e keyup Alt_L keyup Control_L", 'E', u"",
         "a letter of a layout without AltGr characters"},
        {"us", "keydown Control_L keydown Alt_L key KP_Subtract keyup Alt_L keyup Control_L", PF_VK_SUBTRACT, u"",
         "the keypad's Minus"},
        {"de", "keydown ISO_Level3_Shift key q keyup ISO_Level3_Shift", 'Q', u"@", "AltGr types its character"},
        {"de", "keydown ISO_Level3_Shift key e keyup ISO_Level3_Shift", 'E', u"\u20AC", "AltGr beyond Latin-1"},
        {"de", "keydown Control_L keydown Alt_L key q keyup Alt_L keyup Control_L", 'Q', u"@",
         "Ctrl+Alt is AltGr on a key with an AltGr character"},
        {"de", "keydown Control_L keydown Alt_L key KP_Add keyup Alt_L keyup Control_L", PF_VK_ADD, u"",
         "the keypad's Plus in a layout with AltGr characters"},
        {"de", "keydown Control_L keydown Alt_L key Right keyup Alt_L keyup Control_L", PF_VK_RIGHT, u"",
         "nor has an arrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.note);
        layout(c.layout);
        std::vector<Msg> got = type(c.keys, c.vk);
        bool pressed = false;
        std::u16string typed;
        for (const Msg& m : got) {
            if (m.message == PF_WM_KEYDOWN && m.wparam == c.vk) pressed = true;
            if (m.message == PF_WM_CHAR || m.message == PF_WM_SYSCHAR) typed.push_back(char16_t(m.wparam));
        }
        EXPECT_TRUE(pressed) << dump(got);
        EXPECT_EQ(typed, c.typed) << dump(got);
    }
    run("setxkbmap -display " + d + " -layout us -option ''");
}

TEST_F(X11Input, TextBeyondTheBasicPlaneComesAsASurrogatePair) {
    // A key whose symbol is outside the BMP (bound for the test to a spare
    // keycode, and kept there while xdotool types it): two WM_CHARs, high
    // surrogate first.
    const x11_test::SpareKeys key(observer, "\xF0\x9F\x98\x80");
    settle();
    clear();
    run("xdotool key U1F600");
    ASSERT_TRUE(x11_test::wait_until([&] { return msgs({PF_WM_CHAR}).size() >= 2; }, [&] { pump(); }));
    settle();
    std::vector<Msg> chars = msgs({PF_WM_CHAR});
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wparam, 0xD83Du);
    EXPECT_EQ(chars[1].wparam, 0xDE00u);
}

TEST_F(X11Input, WheelNotchesWithTheKeyState) {
    run("xdotool mousemove 300 250");
    settle();
    clear();
    run("xdotool click 4");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_MOUSEWHEEL}).empty(); }, [&] { pump(); }));
    run("xdotool keydown shift click 5 keyup shift");
    ASSERT_TRUE(x11_test::wait_until([&] { return msgs({PF_WM_MOUSEWHEEL}).size() >= 2; }, [&] { pump(); }));
    run("xdotool click 7");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_MOUSEHWHEEL}).empty(); }, [&] { pump(); }));
    std::vector<Msg> wheel = msgs({PF_WM_MOUSEWHEEL});
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].wparam, WPARAM(120u << 16));
    EXPECT_EQ(wheel[1].wparam, WPARAM((uint32_t(uint16_t(-120)) << 16) | PF_MK_SHIFT));
    EXPECT_EQ(uint32_t(wheel[0].lparam), uint32_t(pf_make_lparam(300, 250)));  // screen coordinates
    std::vector<Msg> h = msgs({PF_WM_MOUSEHWHEEL});
    EXPECT_EQ(h[0].wparam, WPARAM(120u << 16));
}

TEST_F(X11Input, ClicksDoubleClicksAndTheRightButton) {
    run("xdotool mousemove 250 200");
    settle();
    clear();
    ASSERT_TRUE(x11_test::double_click()) << "no XTEST on the server";
    ASSERT_TRUE(x11_test::wait_until([&] { return msgs({PF_WM_LBUTTONUP}).size() >= 2; }, [&] { pump(); }));
    const LPARAM at = pf_make_lparam(250 - k_x, 200 - k_y);  // client coordinates
    expect_msgs(msgs({PF_WM_LBUTTONDOWN, PF_WM_LBUTTONUP, PF_WM_LBUTTONDBLCLK}),
                {{PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, at},
                 {PF_WM_LBUTTONUP, 0, at},
                 {PF_WM_LBUTTONDBLCLK, PF_MK_LBUTTON, at},
                 {PF_WM_LBUTTONUP, 0, at}});
    clear();
    run("xdotool click 3");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_RBUTTONUP}).empty(); }, [&] { pump(); }));
    expect_msgs(msgs({PF_WM_RBUTTONDOWN, PF_WM_RBUTTONUP}), {{PF_WM_RBUTTONDOWN, PF_MK_RBUTTON, at},
                                                             {PF_WM_RBUTTONUP, 0, at}});
    // Two clicks far apart in time are two clicks (the server's event
    // times decide, not when the messages were taken).
    clear();
    run("xdotool click 1 sleep 0.7 click 1");
    ASSERT_TRUE(x11_test::wait_until([&] { return msgs({PF_WM_LBUTTONUP}).size() >= 2; }, [&] { pump(); }));
    EXPECT_EQ(msgs({PF_WM_LBUTTONDOWN}).size(), 2u);
    EXPECT_TRUE(msgs({PF_WM_LBUTTONDBLCLK}).empty());
}

TEST_F(X11Input, LeavingTheWindowEndsTracking) {
    run("xdotool mousemove 300 250");
    settle();
    PfTrackMouseEvent t;
    t.flags = PF_TME_LEAVE;
    t.hwnd = hwnd;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    clear();
    run("xdotool mousemove 1500 900");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_MOUSELEAVE}).empty(); }, [&] { pump(); }));
}

TEST_F(X11Input, TheCaptureFollowsThePointerOutside) {
    run("xdotool mousemove 300 250");
    settle();
    PfTrackMouseEvent t;
    t.flags = PF_TME_LEAVE;
    t.hwnd = hwnd;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    pf_set_capture(hwnd);
    settle();
    clear();
    run("xdotool mousemove 1500 900 click 1");
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_LBUTTONUP}).empty(); }, [&] { pump(); }));
    std::vector<Msg> moves = msgs({PF_WM_MOUSEMOVE});
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(uint32_t(moves.back().lparam), uint32_t(pf_make_lparam(1500 - k_x, 900 - k_y)));
    EXPECT_EQ(uint32_t(msgs({PF_WM_LBUTTONDOWN}).at(0).lparam), uint32_t(pf_make_lparam(1500 - k_x, 900 - k_y)));
    EXPECT_TRUE(msgs({PF_WM_MOUSELEAVE}).empty());
    pf_release_capture();
    // Let go outside the window: the leave held back while captured comes now.
    ASSERT_TRUE(x11_test::wait_until([&] { return !msgs({PF_WM_MOUSELEAVE}).empty(); }, [&] { pump(); }));
    settle();
    // Released: the pointer is no longer held for the window.
    int status = XGrabPointer(observer, DefaultRootWindow(observer), False, ButtonPressMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    EXPECT_EQ(status, GrabSuccess);
    XUngrabPointer(observer, CurrentTime);
}

}  // namespace
