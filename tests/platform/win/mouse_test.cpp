// Mouse input: injected moves, presses and wheel turns arriving as window
// messages with Windows' parameters, double clicks on the test's clock,
// capture, WM_SETCURSOR and WM_MOUSEACTIVATE on the way, disabled windows,
// the clicks the default procedure turns into commands, and leave and
// hover tracking.

#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_mouse.h"
#include "tests/platform/win/win_support.h"

#include <utility>

namespace kx::wintest {
namespace {

// Injects mouse input and checks both what is queued and what is sent straight to the windows.
// Sent messages land in the log during the injecting call; queued ones wait until input() hands
// them back undispatched or pump() runs them through the window procedures, where default handling
// takes effect. Key state, capture and the tick source are shared by the tests, so the fixture
// sets them to a known start. Time moves only when a test changes g_ticks, which makes double
// clicks and hovering exact.
class MouseTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        // A key or a capture left over from another test would add key bits to the messages or
        // send the input to the wrong window.
        pf_key_state_reset();
        pf_release_capture();
        pf_tick_source_set(fake_ticks);
        g_ticks = 100000;
        PfWndClassW wc;
        // The style asks for double-click messages in the client area. The Rec W windows go
        // without it, so the two classes can be compared.
        wc.style = PF_CS_DBLCLKS;
        wc.proc = record_proc_w;
        wc.instance = k_instance;
        wc.class_name = u"Dbl W";
        ASSERT_NE(pf_register_class_w(wc), 0);
    }
    void TearDown() override {
        pf_release_capture();
        WinTest::TearDown();
        // Comes after the base TearDown because Windows does not unregister a class while windows
        // of it exist, and tests leave theirs open.
        EXPECT_TRUE(pf_unregister_class_w(u"Dbl W", k_instance));
        pf_key_state_reset();
    }
    // A visible popup at (x, y) (client = window: no frame).
    HWND popup(int32_t x, int32_t y, int32_t cx, int32_t cy, const char16_t* cls = u"Rec W") {
        return pf_create_window_ex_w(0, cls, u"", PF_WS_POPUP | PF_WS_VISIBLE, x, y, cx, cy, 0, 0, k_instance,
                                     nullptr);
    }
    // Takes the queued input and posted messages without dispatching them
    // (painting is done).
    std::vector<PfMsg> input() {
        std::vector<PfMsg> out;
        PfMsg m;
        // WM_PAINT has to be dispatched: it is not taken off the queue like other messages but
        // comes back until the window is painted, so skipping it would keep this loop running for
        // ever. Tests also call this just to throw away what creation and earlier moves have
        // queued.
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            if (m.message == PF_WM_PAINT) pf_dispatch_message(&m);
            else out.push_back(m);
        }
        return out;
    }
    // Press and release at the current pointer position, with no time passing between them. Both
    // only join the queue, so several clicks can be pending before the first is handled.
    void click(int32_t button = PF_VK_LBUTTON) {
        pf_input_mouse_button(button, true);
        pf_input_mouse_button(button, false);
    }
};

TEST_F(MouseTest, MovesArriveAsClientOrNonClientMessages) {
    HWND h = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0,
                                   0, k_instance, nullptr);
    // Drops the messages from creating the window; the log is cleared afterwards because painting
    // here adds to it.
    input();
    log().clear();
    ASSERT_TRUE(pf_input_mouse_move(150, 200));
    PfPoint p;
    // The position is already new although no message has been taken from the queue yet.
    pf_get_cursor_pos(&p);
    EXPECT_EQ(p, (PfPoint{150, 200}));
    // WM_NCHITTEST and WM_SETCURSOR are sent on the way.
    EXPECT_EQ(log().all(), (std::vector<Rec>{{h, PF_WM_NCHITTEST, 0, pf_make_lparam(150, 200), 0},
                                             {h, PF_WM_SETCURSOR, WPARAM(h),
                                              pf_make_lparam(PF_HTCLIENT, int32_t(PF_WM_MOUSEMOVE)), 0}}));
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(got[0].message, PF_WM_MOUSEMOVE);
    EXPECT_EQ(got[0].wparam, 0u);
    // The client area begins at 108 across, 100 plus a 4-pixel frame and 4 pixels of padding, and
    // at 131 down, which adds the 23-pixel caption. The point (150, 200) therefore arrives as (42,
    // 69).
    EXPECT_EQ(got[0].lparam, pf_make_lparam(150 - 108, 200 - 131));  // client coordinates
    EXPECT_EQ(got[0].pt, (PfPoint{150, 200}));
    // Over the caption: the hit code and the screen point.
    ASSERT_TRUE(pf_input_mouse_move(200, 110));
    got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, PF_WM_NCMOUSEMOVE);
    EXPECT_EQ(got[0].wparam, WPARAM(PF_HTCAPTION));
    EXPECT_EQ(got[0].lparam, pf_make_lparam(200, 110));
    // Nowhere: nothing.
    EXPECT_FALSE(pf_input_mouse_move(1000, 1000));
    EXPECT_TRUE(input().empty());
}

TEST_F(MouseTest, ButtonsCarryTheKeyBits) {
    HWND h = popup(0, 0, 200, 200);
    // Places the pointer before any press, since a button event has no position of its own and
    // goes to the window under the pointer.
    pf_input_mouse_move(10, 20);
    input();
    pf_key_state_set(PF_VK_SHIFT, true);
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    // The high bit of the 16-bit result means the key is down, which makes the value negative. It
    // is set at injection, before the message is taken.
    EXPECT_LT(pf_get_async_key_state(PF_VK_LBUTTON), 0);
    pf_input_mouse_button(PF_VK_RBUTTON, true);
    pf_input_mouse_button(PF_VK_LBUTTON, false);
    pf_key_state_set(PF_VK_SHIFT, false);
    pf_input_mouse_button(PF_VK_RBUTTON, false);
    pf_input_mouse_button(PF_VK_XBUTTON2, true);
    pf_input_mouse_button(PF_VK_MBUTTON, true);
    pf_input_mouse_move(-5, 20);  // off the window: nothing
    pf_input_mouse_move(11, 21);
    // The low word holds the buttons and keys as they stand after the event: a press includes its
    // own button, a release does not. For the extra buttons the high word also names which one
    // changed. Changing Shift adds no entry, because setting a key state queues nothing.
    struct Want {
        uint32_t message;
        WPARAM wparam;
    } want[] = {
        {PF_WM_LBUTTONDOWN, PF_MK_LBUTTON | PF_MK_SHIFT},
        {PF_WM_RBUTTONDOWN, PF_MK_LBUTTON | PF_MK_RBUTTON | PF_MK_SHIFT},
        {PF_WM_LBUTTONUP, PF_MK_RBUTTON | PF_MK_SHIFT},
        {PF_WM_RBUTTONUP, 0},
        {PF_WM_XBUTTONDOWN, PF_MK_XBUTTON2 | (WPARAM(PF_XBUTTON2) << 16)},
        {PF_WM_MBUTTONDOWN, PF_MK_XBUTTON2 | PF_MK_MBUTTON},
        {PF_WM_MOUSEMOVE, PF_MK_XBUTTON2 | PF_MK_MBUTTON},
    };
    // Shift is already up by now, yet the first three messages must still carry its bit: the key
    // bits are fixed at injection, not at retrieval.
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].hwnd, h) << i;
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].wparam, want[i].wparam) << i;
    }
    EXPECT_EQ(got.back().lparam, pf_make_lparam(11, 21));
    pf_last_error_set(0);
    // Shift is a key code but not a mouse button, so it is refused.
    EXPECT_FALSE(pf_input_mouse_button(PF_VK_SHIFT, true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST_F(MouseTest, DoubleClicksWithinTimeAndDistance) {
    HWND dbl = popup(0, 0, 100, 100, u"Dbl W");
    HWND plain = popup(200, 0, 100, 100);
    // Each row gives the gap between two clicks in time and in pixels. Both limits are inclusive:
    // 500 milliseconds still make a double click and 501 do not, and an offset of 2 counts where 3
    // is too far, along either axis.
    struct Case {
        const char* what;
        HWND second_window;  // the first click is on dbl
        uint32_t delay;
        int32_t dx, dy;
        uint32_t expected;
    } cases[] = {
        {"quick and still", dbl, 100, 0, 0, PF_WM_LBUTTONDBLCLK},
        {"at the time limit", dbl, 500, 0, 0, PF_WM_LBUTTONDBLCLK},
        {"too slow", dbl, 501, 0, 0, PF_WM_LBUTTONDOWN},
        {"within 2 pixels", dbl, 10, 2, -2, PF_WM_LBUTTONDBLCLK},
        {"3 pixels off", dbl, 10, 3, 0, PF_WM_LBUTTONDOWN},
        {"3 pixels down", dbl, 10, 0, 3, PF_WM_LBUTTONDOWN},
        {"another window", plain, 10, 0, 0, PF_WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        // Well past the 500 limit, so the first click of a row cannot pair with the last press of
        // the row before.
        g_ticks += 10000;
        PfPoint first = c.second_window == dbl ? PfPoint{50, 50} : PfPoint{190, 50};
        if (c.second_window == plain) {
            // Two windows side by side: the first click on the left one.
            pf_move_window(plain, 100, 0, 100, 100, false);
            // The plain window now begins at column 100, directly beside the other. The second
            // press lands one pixel along, at column 100, so it stays within the distance limit
            // and only the change of window can prevent the double click.
            first = PfPoint{99, 50};
        }
        pf_input_mouse_move(first.x, first.y);
        click();
        g_ticks += c.delay;
        pf_input_mouse_move(first.x + c.dx + (c.second_window == plain ? 1 : 0), first.y + c.dy);
        // Only the press is needed for the decision. Its release follows after the checks and
        // waits in the queue until the next row, whose filter drops it.
        pf_input_mouse_button(PF_VK_LBUTTON, true);
        std::vector<uint32_t> downs;
        for (const PfMsg& m : input())
            if (m.message != PF_WM_MOUSEMOVE && m.message != PF_WM_LBUTTONUP) downs.push_back(m.message);
        ASSERT_EQ(downs.size(), 2u) << c.what;
        EXPECT_EQ(downs[0], PF_WM_LBUTTONDOWN) << c.what;
        EXPECT_EQ(downs[1], c.expected) << c.what;
        pf_input_mouse_button(PF_VK_LBUTTON, false);
    }
    // A third click after a double click starts over.
    pf_move_window(plain, 200, 0, 100, 100, false);
    g_ticks += 10000;
    pf_input_mouse_move(50, 50);
    input();
    // Three clicks at one tick and one place: the third is in range too, so only the rule that a
    // double click uses up its first press makes it a plain one.
    click();
    click();
    click();
    std::vector<uint32_t> downs;
    for (const PfMsg& m : input())
        if (m.message != PF_WM_LBUTTONUP) downs.push_back(m.message);
    EXPECT_EQ(downs, (std::vector<uint32_t>{PF_WM_LBUTTONDOWN, PF_WM_LBUTTONDBLCLK, PF_WM_LBUTTONDOWN}));
    // A class without CS_DBLCLKS gets two presses.
    pf_input_mouse_move(250, 50);
    input();
    click();
    click();
    downs.clear();
    for (const PfMsg& m : input())
        if (m.message != PF_WM_LBUTTONUP) downs.push_back(m.message);
    EXPECT_EQ(downs, (std::vector<uint32_t>{PF_WM_LBUTTONDOWN, PF_WM_LBUTTONDOWN}));
}

TEST_F(MouseTest, CaptionDoubleClickMaximisesWithoutClassDoubleClicks) {
    HWND h = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0,
                                   0, k_instance, nullptr);
    // Row 115 lies in the caption, which runs from 108 up to 131.
    pf_input_mouse_move(200, 115);
    pump();
    // Both clicks are queued before anything is dispatched, so the release and the second press
    // are already waiting when the first press is handled.
    click();
    click();
    pump();
    EXPECT_TRUE(pf_is_zoomed(h));
    std::vector<Rec> dbl = log().of(PF_WM_NCLBUTTONDBLCLK);
    // The class lacks the double-click style, but that style governs the client area only; the
    // caption gets its double click regardless.
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].wparam, WPARAM(PF_HTCAPTION));
    EXPECT_EQ(dbl[0].lparam, pf_make_lparam(200, 115));
}

// A window whose thread is slow: the rest of a double click on its caption
// comes in only once the press has begun the move loop, which holds the
// mouse.
bool g_rest_of_double_click = false;
LRESULT slow_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    // The exchange clears the flag as it is read, so the input is injected once even if another
    // move loop begins. The cleared flag also serves the test as proof that a loop was entered.
    if (m == PF_WM_ENTERSIZEMOVE && std::exchange(g_rest_of_double_click, false)) {
        pf_input_mouse_button(PF_VK_LBUTTON, false);
        pf_input_mouse_button(PF_VK_LBUTTON, true);
        pf_input_mouse_button(PF_VK_LBUTTON, false);
    }
    return record_proc_w(h, m, wp, lp);
}

// The second press of a double click on a caption follows the release that
// ends the move loop the first press began: it is a double click on the
// caption however late the loop began, not a press in the loop's hold.
TEST_F(MouseTest, CaptionDoubleClickMaximisesWhenTheMoveLoopBeganLate) {
    PfWndClassW wc;
    wc.proc = slow_proc;
    wc.instance = k_instance;
    wc.class_name = u"Slow W";
    ASSERT_NE(pf_register_class_w(wc), 0);
    HWND h = pf_create_window_ex_w(0, u"Slow W", u"", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0,
                                   0, k_instance, nullptr);
    pf_input_mouse_move(200, 115);
    pump();
    g_rest_of_double_click = true;
    // Only the first press is injected here; the release and the second click come from the window
    // procedure while pump() is inside the move loop.
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    pump();
    EXPECT_FALSE(g_rest_of_double_click) << "the press began no move loop";
    EXPECT_TRUE(pf_is_zoomed(h));
    std::vector<Rec> dbl = log().of(PF_WM_NCLBUTTONDBLCLK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].wparam, WPARAM(PF_HTCAPTION));
    // The loop's hold on the mouse must have ended with it, or later input would still go to this
    // window.
    EXPECT_EQ(pf_get_capture(), HWND(0));
    // Destroyed here because the class is unregistered on the next line, before the fixture would
    // clean up.
    pf_destroy_window(h);
    EXPECT_TRUE(pf_unregister_class_w(u"Slow W", k_instance));
}

TEST_F(MouseTest, CloseBoxClosesAndRightClickAsksForAContextMenu) {
    HWND h = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0,
                                   0, k_instance, nullptr);
    HWND child = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_CHILD | PF_WS_VISIBLE, 10, 10, 100, 100, h, 0,
                                       k_instance, nullptr);
    // The client area starts at (108, 131), so this is (128, 161) on the screen, inside the child
    // at client position (10, 10).
    pf_input_mouse_move(108 + 20, 131 + 30);
    pump();
    log().clear();
    // Dispatching the release is what leads to WM_CONTEXTMENU, so the test has to pump rather than
    // just read the queue.
    click(PF_VK_RBUTTON);
    pump();
    // The child's WM_CONTEXTMENU, passed on to its parent, screen point.
    std::vector<Rec> menus = log().of(PF_WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (Rec{child, PF_WM_CONTEXTMENU, WPARAM(child), pf_make_lparam(128, 161), 0}));
    EXPECT_EQ(menus[1].hwnd, h);
    // The close box.
    pf_input_mouse_move(100 + 380, 100 + 15);
    log().clear();
    click();
    pump();
    EXPECT_FALSE(pf_is_window(h));
    // The click works in stages: the caption button becomes one SC_CLOSE command, that becomes one
    // WM_CLOSE, and its default handling destroys the window.
    std::vector<Rec> commands = log().of(PF_WM_SYSCOMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, PF_SC_CLOSE);
    EXPECT_EQ(log().of(PF_WM_CLOSE).size(), 1u);
}

TEST_F(MouseTest, CaptureTakesTheInput) {
    HWND a = popup(0, 0, 100, 100);
    HWND b = popup(200, 0, 100, 100);
    // The return value is the previous holder, so 0 here means that nobody had the capture.
    EXPECT_EQ(pf_set_capture(a), 0u);
    EXPECT_EQ(pf_get_capture(), a);
    log().clear();
    // The pointer is over b, yet both messages must go to a. Window a starts at (0, 0), so its
    // client coordinates equal the screen's.
    pf_input_mouse_move(250, 50);
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    // No hit test, no WM_SETCURSOR; a's client coordinates.
    EXPECT_TRUE(log().all().empty());
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(got[0].lparam, pf_make_lparam(250, 50));
    EXPECT_EQ(got[1].message, PF_WM_LBUTTONDOWN);
    // Left of and below the window: captured coordinates may be negative or exceed the client
    // size, each packed into 16 bits and read back as signed.
    pf_input_mouse_move(-20, 150);
    got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, PF_WM_MOUSEMOVE);
    EXPECT_EQ(got[0].lparam, pf_make_lparam(-20, 150));
    // Handing it over tells the loser who has it now.
    log().clear();
    EXPECT_EQ(pf_set_capture(b), a);
    EXPECT_EQ(log().all(), (std::vector<Rec>{{a, PF_WM_CAPTURECHANGED, 0, LPARAM(b), 0}}));
    log().clear();
    EXPECT_TRUE(pf_release_capture());
    EXPECT_EQ(log().all(), (std::vector<Rec>{{b, PF_WM_CAPTURECHANGED, 0, 0, 0}}));
    EXPECT_EQ(pf_get_capture(), 0u);
    EXPECT_TRUE(pf_release_capture());  // none to release
    // Hiding, disabling (through WM_CANCELMODE) and destroying release it.
    pf_set_capture(a);
    log().clear();
    pf_show_window(a, PF_SW_HIDE);
    EXPECT_EQ(pf_get_capture(), 0u);
    EXPECT_EQ(log().of(PF_WM_CAPTURECHANGED).size(), 1u);
    pf_set_capture(b);
    pf_enable_window(b, false);
    EXPECT_EQ(pf_get_capture(), 0u);
    // Enabled again, since b is next used as the parent of the window that takes the capture.
    pf_enable_window(b, true);
    HWND c = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_CHILD | PF_WS_VISIBLE, 0, 0, 10, 10, b, 0, k_instance,
                                   nullptr);
    pf_set_capture(c);
    log().clear();
    // Destroying the parent destroys the captured child with it, and the child has to hear of the
    // lost capture first.
    pf_destroy_window(b);
    EXPECT_EQ(pf_get_capture(), 0u);
    std::vector<uint32_t> to_c = log().messages(c);
    ASSERT_FALSE(to_c.empty());
    EXPECT_EQ(to_c.front(), PF_WM_CAPTURECHANGED);  // before its WM_DESTROY
    // Bad handles.
    pf_last_error_set(0);
    // Now a destroyed window. The 0 returned could also mean that there was no previous holder, so
    // the error code is what shows the refusal.
    EXPECT_EQ(pf_set_capture(b), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(pf_get_capture(), 0u);
}

TEST_F(MouseTest, WheelGoesToTheWindowUnderThePointer) {
    HWND top = popup(0, 0, 200, 200);
    HWND child = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_CHILD | PF_WS_VISIBLE, 10, 10, 50, 50, top, 0,
                                       k_instance, nullptr);
    HWND other = popup(300, 0, 100, 100);
    pf_input_mouse_move(20, 30);
    input();
    log().clear();
    pf_key_state_set(PF_VK_CONTROL, true);
    // Control is held only around this call, so its bit in the dispatched messages must have been
    // stored when the wheel turned.
    ASSERT_TRUE(pf_input_mouse_wheel(-PF_WHEEL_DELTA, false));
    pf_key_state_set(PF_VK_CONTROL, false);
    pump();
    // Delta in the high word, keys in the low, the screen point; the
    // child's default passes it to its parent.
    const WPARAM wp = (WPARAM(uint16_t(-120)) << 16) | PF_MK_CONTROL;
    // As an unsigned 16-bit value -120 is 0xFF88; converting before widening keeps the sign from
    // filling the bits above. Parent and child get the same lparam, since a screen point needs no
    // translation between windows.
    EXPECT_EQ(log().of(PF_WM_MOUSEWHEEL),
              (std::vector<Rec>{{child, PF_WM_MOUSEWHEEL, wp, pf_make_lparam(20, 30), 0},
                                {top, PF_WM_MOUSEWHEEL, wp, pf_make_lparam(20, 30), 0}}));
    pf_input_mouse_move(350, 50);
    input();
    ASSERT_TRUE(pf_input_mouse_wheel(2 * PF_WHEEL_DELTA, true));
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, other);
    EXPECT_EQ(got[0].message, PF_WM_MOUSEHWHEEL);
    // Two notches of 120 arrive as one message with 240, not as two messages.
    EXPECT_EQ(pf_hiword(got[0].wparam), 240u);
    pf_input_mouse_move(1000, 1000);
    EXPECT_FALSE(pf_input_mouse_wheel(PF_WHEEL_DELTA, false));
}

TEST_F(MouseTest, DisabledWindowsGetOnlyAnErrorCursor) {
    HWND top = popup(0, 0, 200, 200);
    HWND child = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_DISABLED, 10, 10, 50,
                                       50, top, 0, k_instance, nullptr);
    // A disabled child: the parent has the click.
    log().clear();
    pf_input_mouse_move(20, 20);
    click();
    // Three messages are the move, the press and the release, all addressed to the enabled parent.
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), 3u);
    for (const PfMsg& m : got) EXPECT_EQ(m.hwnd, top);
    // The disabled child must not even be asked: hit testing passes over it without sending it
    // anything.
    for (uint32_t m : log().messages(child)) EXPECT_TRUE(m != PF_WM_NCHITTEST && m != PF_WM_SETCURSOR) << m;
    // A disabled top-level window: WM_SETCURSOR with HTERROR, no message.
    pf_enable_window(top, false);
    log().clear();
    EXPECT_FALSE(pf_input_mouse_button(PF_VK_LBUTTON, true));
    EXPECT_FALSE(pf_input_mouse_button(PF_VK_LBUTTON, false));
    EXPECT_FALSE(pf_input_mouse_move(30, 30));
    EXPECT_TRUE(input().empty());
    std::vector<Rec> cursors = log().of(PF_WM_SETCURSOR);
    // One per event, the release included, although each call reports that nothing was delivered.
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[0].lparam, pf_make_lparam(PF_HTERROR, int32_t(PF_WM_LBUTTONDOWN)));
    EXPECT_EQ(cursors[2].lparam, pf_make_lparam(PF_HTERROR, int32_t(PF_WM_MOUSEMOVE)));
    EXPECT_TRUE(log().of(PF_WM_MOUSEACTIVATE).empty());
}

// Records the message like the other windows but replaces the answer to WM_MOUSEACTIVATE, so the
// press is swallowed while the window still becomes active.
LRESULT eat_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    LRESULT r = record_proc_w(h, m, wp, lp);
    return m == PF_WM_MOUSEACTIVATE ? PF_MA_ACTIVATEANDEAT : r;
}

TEST_F(MouseTest, ClickInAnInactiveWindowAsksWmMouseActivate) {
    HWND top = popup(0, 0, 200, 200);
    HWND child = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_CHILD | PF_WS_VISIBLE, 10, 10, 50, 50, top, 0,
                                       k_instance, nullptr);
    // Created last and visible, so it is the active window, which leaves top inactive for the
    // first click.
    HWND other = popup(300, 0, 100, 100);
    pf_input_mouse_move(20, 20);
    input();
    log().clear();
    pf_input_mouse_button(PF_VK_LBUTTON, true);
    // The child asks, its default asks the parent; then the cursor.
    const LPARAM how = pf_make_lparam(PF_HTCLIENT, int32_t(PF_WM_LBUTTONDOWN));
    std::vector<Rec> asks = log().of(PF_WM_MOUSEACTIVATE);
    EXPECT_EQ(asks, (std::vector<Rec>{{child, PF_WM_MOUSEACTIVATE, WPARAM(top), how, 0},
                                      {top, PF_WM_MOUSEACTIVATE, WPARAM(top), how, 0}}));
    std::vector<uint32_t> order = log().messages(child);
    ASSERT_GE(order.size(), 3u);
    // The question comes second in the child's log and the cursor message last, so activation is
    // settled before the cursor is chosen.
    EXPECT_EQ(order[1], PF_WM_MOUSEACTIVATE);
    EXPECT_EQ(order.back(), PF_WM_SETCURSOR);
    pf_input_mouse_button(PF_VK_LBUTTON, false);
    // The press and its release: the default answer to the question lets the click through.
    EXPECT_EQ(input().size(), 2u);
    // Now active: no more asking.
    log().clear();
    click();
    EXPECT_TRUE(log().of(PF_WM_MOUSEACTIVATE).empty());
    input();
    // MA_ACTIVATEANDEAT drops the press, not the release.
    pf_set_window_long_ptr_w(other, PF_GWLP_WNDPROC, intptr_t(eat_proc));
    pf_input_mouse_move(350, 50);
    input();
    // False because the press is dropped after the activation question; the release asks nothing
    // and is queued as usual.
    EXPECT_FALSE(pf_input_mouse_button(PF_VK_LBUTTON, true));
    EXPECT_TRUE(pf_input_mouse_button(PF_VK_LBUTTON, false));
    std::vector<PfMsg> got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, PF_WM_LBUTTONUP);
}

TEST_F(MouseTest, LeaveTracking) {
    HWND h = pf_create_window_ex_w(0, u"Rec W", u"", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0,
                                   0, k_instance, nullptr);
    pf_input_mouse_move(200, 200);
    PfTrackMouseEvent t;
    t.flags = PF_TME_LEAVE;
    t.hwnd = h;
    // The pointer is already inside the client area, so nothing is due yet and the request stays
    // pending.
    ASSERT_TRUE(pf_track_mouse_event(&t));
    // A query overwrites flags and hwnd with the pending request. That is why flags is set to the
    // query value again before each later use.
    PfTrackMouseEvent q;
    q.flags = PF_TME_QUERY;
    ASSERT_TRUE(pf_track_mouse_event(&q));
    EXPECT_EQ(q.flags, PF_TME_LEAVE);
    EXPECT_EQ(q.hwnd, h);
    input();
    pf_input_mouse_move(210, 210);  // still in the client area
    pf_input_mouse_move(200, 110);  // onto the caption: left the client area
    pf_input_mouse_move(200, 200);  // back: the request has ended
    pf_input_mouse_move(900, 900);
    // Takes everything out of the queue and counts only the given message for h, so each call
    // covers just the moves since the one before.
    auto leaves = [&](uint32_t message) {
        int n = 0;
        for (const PfMsg& m : input()) n += m.message == message && m.hwnd == h;
        return n;
    };
    // Two departures but one message: a request is used up by the first leave and must be made
    // again.
    EXPECT_EQ(leaves(PF_WM_MOUSELEAVE), 1);
    q.flags = PF_TME_QUERY;
    ASSERT_TRUE(pf_track_mouse_event(&q));
    EXPECT_EQ(q.flags, 0u);
    // The non-client form, from the caption into the client area.
    pf_input_mouse_move(200, 110);
    t.flags = PF_TME_LEAVE | PF_TME_NONCLIENT;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    pf_input_mouse_move(200, 200);
    EXPECT_EQ(leaves(PF_WM_NCMOUSELEAVE), 1);
    // Asked for where the pointer is not: at once.
    t.flags = PF_TME_LEAVE;
    pf_input_mouse_move(900, 900);
    ASSERT_TRUE(pf_track_mouse_event(&t));
    EXPECT_EQ(leaves(PF_WM_MOUSELEAVE), 1);
    // Cancelled, nothing comes.
    pf_input_mouse_move(200, 200);
    ASSERT_TRUE(pf_track_mouse_event(&t));
    t.flags = PF_TME_LEAVE | PF_TME_CANCEL;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    pf_input_mouse_move(900, 900);
    EXPECT_EQ(leaves(PF_WM_MOUSELEAVE), 0);
    // Bad requests.
    t.cb_size = 8;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_track_mouse_event(&t));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // The size is put right first, so that the following refusal can come only from the handle.
    t.cb_size = sizeof t;
    t.flags = PF_TME_LEAVE;
    t.hwnd = h + 0x10000;
    EXPECT_FALSE(pf_track_mouse_event(&t));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MouseTest, HoverOnTheTestClock) {
    HWND h = popup(0, 0, 200, 200);
    pf_input_mouse_move(50, 60);
    pump();
    PfTrackMouseEvent t;
    t.flags = PF_TME_HOVER;
    t.hwnd = h;
    // No hover time is set, so the system's 400 milliseconds apply: nothing at 399 ticks, a hover
    // at 400.
    ASSERT_TRUE(pf_track_mouse_event(&t));
    // Pumps so that a due hover reaches the log, then clears the log so that the same one is not
    // counted twice.
    auto hovers = [&]() {
        std::vector<Rec> out;
        pump();
        for (const Rec& r : log().of(PF_WM_MOUSEHOVER)) out.push_back(r);
        log().clear();
        return out;
    };
    log().clear();
    g_ticks += 399;
    EXPECT_TRUE(hovers().empty());
    pf_input_mouse_move(52, 58);  // within the 4 by 4 hover rectangle
    g_ticks += 1;
    std::vector<Rec> got = hovers();
    ASSERT_EQ(got.size(), 1u);
    // The reported point is where the pointer is now, not where it was when the request was made;
    // the small move did not restart the count.
    EXPECT_EQ(got[0].lparam, pf_make_lparam(52, 58));
    // One hover per request.
    g_ticks += 1000;
    EXPECT_TRUE(hovers().empty());
    // Moving out of the rectangle starts the count again.
    ASSERT_TRUE(pf_track_mouse_event(&t));
    g_ticks += 300;
    pf_input_mouse_move(60, 60);
    // 600 ticks since the request but only 300 since the move, which began a new count because 8
    // pixels is outside the rectangle. Another 100 complete the 400.
    g_ticks += 300;
    EXPECT_TRUE(hovers().empty());
    g_ticks += 100;
    EXPECT_EQ(hovers().size(), 1u);
    // An own hover time, and a cancel.
    t.hover_time = 50;
    ASSERT_TRUE(pf_track_mouse_event(&t));
    t.flags = PF_TME_HOVER | PF_TME_CANCEL;
    // Cancelled before any tick passes; the 1000 ticks that follow are far beyond the 50 asked
    // for, so a surviving request would show.
    ASSERT_TRUE(pf_track_mouse_event(&t));
    g_ticks += 1000;
    EXPECT_TRUE(hovers().empty());
}

}  // namespace
}  // namespace kx::wintest
