// What a display backend feeds the layer beside the input doors: the
// keyboard's own lock state, the text of keys, event times, the pointer
// leaving every window, and the watchers of the capture and of the
// notification area.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_tray.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

using namespace kx::win;

struct DisplayInput : WinTest {
    void SetUp() override {
        WinTest::SetUp();
        pf_key_state_reset();
        PfWndClassW wc;
        wc.style = PF_CS_DBLCLKS;
        wc.proc = record_proc_w;
        wc.instance = k_instance;
        wc.class_name = u"Dbl In";
        ASSERT_NE(pf_register_class_w(wc), 0);
        hwnd = pf_create_window_ex_w(0, u"Dbl In", u"", PF_WS_POPUP | PF_WS_VISIBLE, 10, 20, 300, 200, 0, 0,
                                     k_instance, nullptr);
        ASSERT_NE(hwnd, 0u);
        pf_set_foreground_window(hwnd);
        pf_set_focus(hwnd);
        pump();
        log().clear();
    }
    void TearDown() override {
        key_text_source_set(nullptr);
        pf_key_state_reset();
        pf_destroy_window(hwnd);
        pf_unregister_class_w(u"Dbl In", k_instance);
        WinTest::TearDown();
    }
    // Takes, translates and dispatches everything waiting.
    void pump_translated() {
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
        }
    }
    HWND hwnd = 0;
};

bool toggled_here(int32_t vk) { return (pf_get_key_state(vk) & 1) != 0; }

TEST_F(DisplayInput, TheKeyboardsLockStateReachesTheThreadWithItsNextKey) {
    // Num Lock was on before the program started (or was turned in
    // another program's window).
    key_state_locks_set(false, true, false);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_NUMLOCK), 1);
    EXPECT_FALSE(toggled_here(PF_VK_NUMLOCK));  // nothing taken yet
    pf_input_key('A', 0x1E, true, false);
    pump();
    EXPECT_TRUE(toggled_here(PF_VK_NUMLOCK));
    EXPECT_FALSE(toggled_here(PF_VK_CAPITAL));
    // A correction just before a lock key's own press: the press turns
    // it once, not twice.
    key_state_locks_set(true, true, false);
    pf_input_key(PF_VK_CAPITAL, 0x3A, true, false);
    pf_input_key(PF_VK_CAPITAL, 0x3A, false, false);
    pump();
    EXPECT_FALSE(toggled_here(PF_VK_CAPITAL));
    EXPECT_EQ(pf_get_async_key_state(PF_VK_CAPITAL), 0);
    // The same state again changes nothing; the thread's keys go on by
    // themselves.
    key_state_locks_set(false, true, false);
    pf_input_key(PF_VK_NUMLOCK, 0x45, true, true);
    pump();
    EXPECT_FALSE(toggled_here(PF_VK_NUMLOCK));
}

std::u16string g_text;
bool g_dead = false;
bool g_known = true;

// Knows the Q key alone.
bool test_text(uint32_t vk, LPARAM, std::u16string* text, bool* dead) {
    if (!g_known || vk != 'Q') return false;
    *text = g_text;
    *dead = g_dead;
    return true;
}

TEST_F(DisplayInput, TranslateMessageTypesTheBackendsTextOfAKey) {
    key_text_source_set(test_text);
    struct Case {
        std::u16string text;
        bool dead;
        bool known;
        bool alt;
        std::vector<std::pair<uint32_t, WPARAM>> want;
    };
    const Case cases[] = {
        {u"\U0001F600", false, true, false, {{PF_WM_CHAR, 0xD83D}, {PF_WM_CHAR, 0xDE00}}},  // a surrogate pair
        {u"\u00B4", true, true, false, {{PF_WM_DEADCHAR, 0xB4}}},
        {u"\u00B4x", false, true, false, {{PF_WM_CHAR, 0xB4}, {PF_WM_CHAR, 'x'}}},  // an accent that did not compose
        {u"", false, true, false, {}},                                              // a key inside a sequence
        {u"f", false, true, true, {{PF_WM_SYSCHAR, 'f'}}},
        {u"", false, false, false, {{PF_WM_CHAR, 'q'}}},  // left to the layout function
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        g_text = c.text;
        g_dead = c.dead;
        g_known = c.known;
        log().clear();
        if (c.alt) pf_input_key(PF_VK_MENU, 0x38, true, false);
        pf_input_key('Q', 0x10, true, false);
        pf_input_key('Q', 0x10, false, false);
        if (c.alt) pf_input_key(PF_VK_MENU, 0x38, false, false);
        pump_translated();
        std::vector<std::pair<uint32_t, WPARAM>> got;
        for (const Rec& r : log().all())
            if (r.message == PF_WM_CHAR || r.message == PF_WM_SYSCHAR || r.message == PF_WM_DEADCHAR ||
                r.message == PF_WM_SYSDEADCHAR)
                got.emplace_back(r.message, r.wparam);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(DisplayInput, EventTimesStampInputAndTimeDoubleClicks) {
    pf_input_mouse_move(50, 60);
    const uint32_t limit = pf_get_double_click_time();
    auto click = [](uint32_t time) {
        InputTime t(time);
        pf_input_mouse_button(PF_VK_LBUTTON, true);
        pf_input_mouse_button(PF_VK_LBUTTON, false);
    };
    // However fast they come, two clicks the display saw apart are two.
    click(1000);
    click(1000 + limit + 1);
    // Within the limit (across the counter's wrap): a double click.
    click(0xFFFFFFF0u);
    click(0xFFFFFFF0u + limit);
    std::vector<uint32_t> times;
    std::vector<uint32_t> downs;
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
        if (m.message == PF_WM_LBUTTONDOWN || m.message == PF_WM_LBUTTONDBLCLK) {
            downs.push_back(m.message);
            times.push_back(m.time);
        }
        pf_dispatch_message(&m);
    }
    EXPECT_EQ(downs, (std::vector<uint32_t>{PF_WM_LBUTTONDOWN, PF_WM_LBUTTONDOWN, PF_WM_LBUTTONDOWN,
                                            PF_WM_LBUTTONDBLCLK}));
    EXPECT_EQ(times, (std::vector<uint32_t>{1000, 1000 + limit + 1, 0xFFFFFFF0u, 0xFFFFFFF0u + limit}));
}

TEST_F(DisplayInput, ThePointerLeavingEveryWindowEndsTracking) {
    pf_input_mouse_move(50, 60);
    pump();
    PfTrackMouseEvent t;
    t.flags = PF_TME_LEAVE;
    t.hwnd = hwnd;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    log().clear();
    // Onto another program's window, over the same place of the screen.
    mouse_pointer_left(PfPoint{50, 60});
    pump();
    EXPECT_EQ(log().of(PF_WM_MOUSELEAVE).size(), 1u);
    PfPoint at;
    pf_get_cursor_pos(&at);
    EXPECT_EQ(at.x, 50);
}

std::vector<HWND> g_captures;
std::atomic<int> g_tray_changes{0};

TEST_F(DisplayInput, WatchersHearOfTheCaptureAndTheTray) {
    g_captures.clear();
    CaptureWatchFn old = capture_watch_set([](HWND h) { g_captures.push_back(h); });
    pf_set_capture(hwnd);
    pf_release_capture();
    capture_watch_set(old);
    EXPECT_EQ(g_captures, (std::vector<HWND>{hwnd, 0}));

    g_tray_changes = 0;
    TrayWatchFn old_tray = tray_watch_set([] { ++g_tray_changes; });
    PfNotifyIconDataW d;
    d.hwnd = hwnd;
    d.id = 3;
    d.flags = PF_NIF_TIP;
    d.tip[0] = u'x';
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_ADD, &d));
    EXPECT_EQ(g_tray_changes.load(), 1);
    std::vector<PfTrayIcon> icons = tray_icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip[0], u'x');
    EXPECT_TRUE(pf_shell_notify_icon_w(PF_NIM_SETFOCUS, &d));
    EXPECT_EQ(g_tray_changes.load(), 1);  // nothing changed
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_DELETE, &d));
    EXPECT_EQ(g_tray_changes.load(), 2);
    pf_tray_available_set(false);
    pf_tray_available_set(true);
    EXPECT_EQ(g_tray_changes.load(), 4);
    tray_watch_set(old_tray);
}

// A box that closes on a key's press: the display reads the release while
// the box is still there and hands it to the thread, which destroys the
// box before it gets to it. The release is the thread's all the same (the
// key goes up and the window now in front gets it); work for a window
// stays with the window.
TEST_F(DisplayInput, AJobForAThreadRunsThereInOrderWithTheWindowsJobs) {
    // Queued from another thread (as the display's thread does): a job for
    // the window, one for the thread by its id, another for the window;
    // they run on this thread, in that order, when it looks at its queue.
    const uint32_t me = pf_current_thread_id();
    std::string order;
    uint32_t ran_on = 0;
    std::thread other([&] {
        EXPECT_TRUE(window_thread_run(hwnd, [&] { order += 'a'; }));
        EXPECT_TRUE(thread_run(me, [&] {
            order += 'b';
            ran_on = pf_current_thread_id();
        }));
        EXPECT_TRUE(window_thread_run(hwnd, [&] { order += 'c'; }));
    });
    other.join();
    EXPECT_EQ(order, "");
    pump();
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(ran_on, me);
    // A thread with no queue takes nothing.
    EXPECT_FALSE(thread_run(0xFFFFFFF0u, [] {}));
}

TEST_F(DisplayInput, AReleaseForAWindowClosedOnThePressStillLetsTheKeyUp) {
    for (const bool for_thread : {false, true}) {
        SCOPED_TRACE(for_thread ? "for the thread" : "for the window");
        HWND box = pf_create_window_ex_w(0, u"Dbl In", u"", PF_WS_POPUP | PF_WS_VISIBLE, 40, 40, 100, 80, 0, 0,
                                         k_instance, nullptr);
        ASSERT_NE(box, 0u);
        pf_set_foreground_window(box);
        pf_input_key(PF_VK_RETURN, 0x1C, true, false);
        pump();
        bool ran = false;
        ASSERT_TRUE(window_thread_run(
            box,
            [&ran] {
                ran = true;
                pf_input_key(PF_VK_RETURN, 0x1C, false, false);
            },
            for_thread));
        pf_destroy_window(box);
        pf_set_foreground_window(hwnd);
        pump();
        EXPECT_EQ(ran, for_thread);
        if (!for_thread) {
            pf_input_key(PF_VK_RETURN, 0x1C, false, false);
            pump();
        }
        EXPECT_EQ(pf_get_async_key_state(PF_VK_RETURN) & 0x8000, 0);
        // The next press is a press, not a key held from before.
        log().clear();
        pf_input_key(PF_VK_RETURN, 0x1C, true, false);
        pf_input_key(PF_VK_RETURN, 0x1C, false, false);
        pump();
        const std::vector<Rec> downs = log().of(PF_WM_KEYDOWN);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].hwnd, hwnd);
        EXPECT_EQ(uint32_t(downs[0].lparam) & (1u << 30), 0u);
    }
}

}  // namespace
}  // namespace kx::wintest
