// Activation and keys between threads: the foreground passed from one
// thread to another with WM_ACTIVATEAPP, and keys injected from a thread
// of their own (as the display backend will) reaching the foreground
// thread in order.

#include <atomic>
#include <thread>

#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keystate.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

// Visible from the start, so make() alone activates the window and gives it the focus; both tests
// assert that before going on.
constexpr uint32_t k_top_visible = PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE;

Rec rec(HWND h, uint32_t m, WPARAM wp = 0, LPARAM lp = 0) { return Rec{h, m, wp, lp, 0}; }

// The activation and focus messages, in the order they came.
std::vector<Rec> focus_log() {
    // Other logged messages, such as the position changes an activation can bring, are left out,
    // so the expected lists hold nothing but the hand-over.
    std::vector<Rec> out;
    for (const Rec& r : log().all()) {
        switch (r.message) {
            case PF_WM_ACTIVATE:
            case PF_WM_NCACTIVATE:
            case PF_WM_ACTIVATEAPP:
            case PF_WM_SETFOCUS:
            case PF_WM_KILLFOCUS:
                out.push_back(r);
                break;
            default:
                break;
        }
    }
    return out;
}

using FocusThreadsTest = WinTest;

// The second thread takes the foreground by making a visible window, then this thread takes it
// back by asking. Both windows write to one log, so the order across the threads can be compared
// as a single list.
TEST_F(FocusThreadsTest, TwoThreadsPassTheForegroundWithActivateApp) {
    HWND mine = make(k_top_visible);
    ASSERT_EQ(pf_get_focus(), mine);
    log().clear();
    uint32_t me = pf_current_thread_id();
    // Both are written by the other thread and read here, hence atomic.
    std::atomic<HWND> theirs{0};
    std::atomic<uint32_t> their_thread{0};
    std::thread t([&] {
        // Stored before `theirs`, so once this thread sees a window it can also read the thread
        // id.
        their_thread = pf_current_thread_id();
        HWND h = make(k_top_visible);
        // Set after make() has returned, so the waiting loop below ends when the messages sent
        // during creation are already logged.
        theirs = h;
        PfMsg m;
        while (pf_get_message(&m, 0, 0, 0) > 0) pf_dispatch_message(&m);
        // Reached when WM_QUIT makes pf_get_message return 0. A window has to be destroyed by the
        // thread that made it.
        pf_destroy_window(h);
    });
    // This thread answers the sends the other thread's activation makes.
    PfMsg m;
    // Peeking returns at once when nothing is queued, so `theirs` is looked at again; a blocking
    // get could wait for a message that is never posted.
    while (!theirs) {
        pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE);
        std::this_thread::yield();
    }
    HWND other = theirs;
    EXPECT_EQ(pf_get_foreground_window(), other);
    // Active window and focus belong to a thread, so this one has neither while the foreground is
    // elsewhere.
    EXPECT_EQ(pf_get_active_window(), 0u);
    EXPECT_EQ(pf_get_focus(), 0u);
    std::vector<Rec> got = focus_log();
    // The losing window hears everything first, the gaining one after it. WM_ACTIVATE carries the
    // window on the other side, WM_ACTIVATEAPP the thread on the other side, and the focus
    // messages carry 0 because that window belongs to another thread.
    std::vector<Rec> want{rec(mine, PF_WM_NCACTIVATE, 0),
                          rec(mine, PF_WM_ACTIVATE, PF_WA_INACTIVE, LPARAM(other)),
                          rec(mine, PF_WM_ACTIVATEAPP, 0, LPARAM(their_thread.load())),
                          rec(mine, PF_WM_KILLFOCUS, 0),
                          rec(other, PF_WM_ACTIVATEAPP, 1, LPARAM(me)),
                          rec(other, PF_WM_NCACTIVATE, 1),
                          rec(other, PF_WM_ACTIVATE, PF_WA_ACTIVE, LPARAM(mine)),
                          rec(other, PF_WM_SETFOCUS, 0)};
    EXPECT_EQ(got, want);

    // Back again, asked from this thread.
    log().clear();
    // The sends to `other` are answered by its thread's message loop, and must be finished when
    // this call returns, since the log is read straight away.
    ASSERT_TRUE(pf_set_foreground_window(mine));
    got = focus_log();
    // The same order with the roles exchanged, the thread ids included.
    want = {rec(other, PF_WM_NCACTIVATE, 0),
            rec(other, PF_WM_ACTIVATE, PF_WA_INACTIVE, LPARAM(mine)),
            rec(other, PF_WM_ACTIVATEAPP, 0, LPARAM(me)),
            rec(other, PF_WM_KILLFOCUS, 0),
            rec(mine, PF_WM_ACTIVATEAPP, 1, LPARAM(their_thread.load())),
            rec(mine, PF_WM_NCACTIVATE, 1),
            rec(mine, PF_WM_ACTIVATE, PF_WA_ACTIVE, LPARAM(other)),
            rec(mine, PF_WM_SETFOCUS, 0)};
    EXPECT_EQ(got, want);
    EXPECT_EQ(pf_get_focus(), mine);
    // The other thread's window is not this thread's to focus.
    pf_last_error_set(0);
    EXPECT_EQ(pf_set_focus(other), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(pf_set_active_window(other), 0u);
    // Ends the other thread's loop. The join must come before this function returns, because that
    // thread uses its locals by reference.
    pf_post_thread_message(their_thread, PF_WM_QUIT, 0, 0);
    t.join();
    // Destroying a window that is not in the foreground leaves the foreground alone.
    EXPECT_EQ(pf_get_foreground_window(), mine);
}

TEST_F(FocusThreadsTest, KeysInjectedFromAnotherThreadArriveInOrder) {
    pf_key_state_reset();
    HWND w = make(k_top_visible);
    ASSERT_EQ(pf_get_focus(), w);
    // Each key gives a press and a release, so 400 messages; the letters run through A to Z seven
    // times and end at R (199 % 26 = 17).
    constexpr int keys = 200;
    std::thread input([] {
        for (int i = 0; i < keys; ++i) {
            uint32_t vk = 'A' + uint32_t(i % 26);
            pf_input_key(vk, 0x10 + uint32_t(i % 26), true, false);
            pf_input_key(vk, 0x10 + uint32_t(i % 26), false, false);
        }
    });
    std::vector<WPARAM> got;
    int bad_state = 0;
    PfMsg m;
    while (got.size() < size_t(keys) * 2 && pf_get_message(&m, 0, 0, 0) > 0) {
        // Anything else in the queue is dispatched as usual and not counted.
        if (m.message != PF_WM_KEYDOWN && m.message != PF_WM_KEYUP) {
            pf_dispatch_message(&m);
            continue;
        }
        EXPECT_EQ(m.hwnd, w);
        got.push_back(m.wparam);
        // The thread's state is the message's, whatever the input did
        // since.
        bool down = pf_get_key_state(int32_t(m.wparam)) < 0;
        if (down != (m.message == PF_WM_KEYDOWN)) ++bad_state;
    }
    // Joined before the ASSERT, which returns from the test on failure; destroying a thread still
    // joinable would end the process.
    input.join();
    ASSERT_EQ(got.size(), size_t(keys) * 2);
    // Key i is at places 2i and 2i + 1: for i = 27 places 54 and 55 both hold B.
    for (int i = 0; i < keys; ++i) {
        EXPECT_EQ(got[size_t(i) * 2], WPARAM('A' + i % 26));
        EXPECT_EQ(got[size_t(i) * 2 + 1], WPARAM('A' + i % 26));
    }
    EXPECT_EQ(bad_state, 0);
    pf_key_state_reset();
}

}  // namespace
}  // namespace kx::wintest
