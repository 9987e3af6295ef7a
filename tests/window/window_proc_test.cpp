// The window procedure: its answers and the window operations it calls for
// synthetic messages, the wheel's way up to a window that is not a native
// child, repeated mouse moves, messages for windows without a live owner,
// and a window that dies inside its own handler.

#include "tests/window/framework_world.h"

#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_config.h"
#include "system/time/kx_ticks.h"
#include "window/kx_window_proc.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

// One row of the message table. The first four values after the note are what is sent; suspended
// and refuses prepare the state beforehand; expected is the value the send must return and calls
// the complete joined log, so an empty string asserts that no logged operation ran. Rows are
// filled by position, so a new field has to be added to every row in the same place.
struct ProcCase {
    const char* note;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
    // The probe's answers.
    bool suspended;
    bool refuses;
    LRESULT expected;
    const char* calls;
};

// The probe's refusals are all switched together by `refuses`.
void probe_refuses(ProbeWindow& w, bool on)
{
    // Assigned for every row, on or off, because one probe serves the whole table and a refusal
    // left over from an earlier row would change the next answer.
    w.refuses_session_end = on;
    w.refuses_device_change = on;
    w.refuses_suspend = on;
}

// Runs a table of messages through the real native window, so that the value sent back and the
// operations logged by the probe are checked together for each.
TEST(WindowProcedure, SyntheticMessages)
{
    FrameworkWorld world;
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // Registering a name again gives the number it already has, so this is the number the
    // procedure compares with. The three numbers are known only at run time, which is why the
    // table is built inside the test.
    const uint32_t key_down = pf_register_window_message_a("Korvex KeyDown");
    const uint32_t broadcast = framework_broadcast_message();
    const uint32_t tray = framework_tray_message();
    ASSERT_NE(broadcast, 0u);
    ASSERT_NE(tray, 0u);

    // The wheel rows carry a signed distance in the high word, 120 to a notch: 120 becomes -1.0
    // for the vertical wheel and 1.0 for the horizontal one. The inner cast keeps -240 to 16 bits,
    // so only the high word is filled; it becomes 2.0. In the show rows, the system's reasons 1,
    // 2, 3 and 4 arrive as 3, 2, 4 and 1, and an unlisted reason such as 9 arrives as 0. The
    // application command loses its 0x1000 bit and arrives as 46.
    const ProcCase cases[] = {
        {"a key while input is suspended reaches nothing", PF_WM_KEYDOWN, 'A', 0, true, false, 0, ""},
        {"a character while input is suspended", PF_WM_CHAR, 'a', 0, true, false, 0, ""},
        {"a key not taken falls to the system", PF_WM_KEYDOWN, 'A', 0, false, false, 0, "key_down 65"},
        {"the registered key message is a key down", key_down, 'B', 0, false, false, 0, "key_down 66"},
        {"Tab is a key, not a character", PF_WM_CHAR, 9, 0, false, false, 0, ""},
        {"Enter is a key, not a character", PF_WM_CHAR, 13, 0, false, false, 0, ""},
        {"Escape is a key, not a character", PF_WM_CHAR, 27, 0, false, false, 0, ""},
        {"DEL is dropped", PF_WM_CHAR, 127, 0, false, false, 0, ""},
        {"a printable character arrives", PF_WM_CHAR, 'x', 0, false, false, 0, "key_press 120 0"},
        {"Alt+Backspace does not beep", PF_WM_SYSCHAR, 8, 0, false, false, 0, ""},
        {"a wheel notch away from the user scrolls up one line", PF_WM_MOUSEWHEEL, WPARAM(120u << 16),
         pf_make_lparam(5, 5), false, false, 1, "wheel -1.000000"},
        {"two notches toward the user scroll down two", PF_WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(-240)) << 16),
         pf_make_lparam(5, 5), false, false, 1, "wheel 2.000000"},
        {"the horizontal wheel keeps its sign", PF_WM_MOUSEHWHEEL, WPARAM(120u << 16), pf_make_lparam(5, 5), false,
         false, 0, "hwheel 1.000000"},
        {"a session end refused", PF_WM_QUERYENDSESSION, 0, 0, false, true, 0, "query_end_session"},
        {"a session end allowed", PF_WM_QUERYENDSESSION, 0, 0, false, false, 1, "query_end_session"},
        {"a device change allowed by default", PF_WM_DEVICECHANGE, 0x8000, 0, false, false, 1, "device_change"},
        {"a device change refused", PF_WM_DEVICECHANGE, 0x8000, 0, false, true, 0x424D5144, "device_change"},
        {"suspending refused", PF_WM_POWERBROADCAST, 0, 0, false, true, 0x424D5144, "query_suspend"},
        {"another power event", PF_WM_POWERBROADCAST, 7, 0, false, false, 0, "power 7"},
        {"shown because the owner was restored", PF_WM_SHOWWINDOW, 1, 4, false, false, 0, "show 1 1"},
        {"hidden because the owner was minimised", PF_WM_SHOWWINDOW, 0, 1, false, false, 0, "show 0 3"},
        {"shown because another window was maximised", PF_WM_SHOWWINDOW, 1, 2, false, false, 0, "show 1 2"},
        {"shown because the owner opened", PF_WM_SHOWWINDOW, 1, 3, false, false, 0, "show 1 4"},
        {"an unknown show reason is the window's own", PF_WM_SHOWWINDOW, 1, 9, false, false, 0, "show 1 0"},
        {"menu characters close the menu", PF_WM_MENUCHAR, 'q', 0, false, false, 0x10000, ""},
        {"the background is the framework's to paint", PF_WM_ERASEBKGND, 0, 0, false, false, 1, ""},
        {"the tray's left button", tray, 3, 0x201, false, false, 0, "tray_left_down 3"},
        {"the tray's right button released", tray, 4, 0x205, false, false, 0, "tray_right_up 4"},
        {"a tray double click does nothing", tray, 4, 0x203, false, false, 0, ""},
        {"a framework broadcast", broadcast, 0x46053174, 17, false, false, 0, "broadcast 1174745460 17"},
        {"an application command with its key state", PF_WM_APPCOMMAND, 0,
         LPARAM((uint32_t(0x1000 | 46) << 16) | PF_MK_SHIFT | PF_MK_MBUTTON), false, false, 1,
         "app_command 46 257"},
        {"the left button down", PF_WM_LBUTTONDOWN, 0, pf_make_lparam(3, 4), false, false, 0, "mouse_button 0 down"},
        {"the middle button up", PF_WM_MBUTTONUP, 0, pf_make_lparam(3, 4), false, false, 0, "mouse_button 2 up"},
    };
    for (const ProcCase& c : cases) {
        SCOPED_TRACE(c.note);
        // Attaching and earlier rows may have logged calls; the log is compared as a whole, so it
        // must start empty.
        w.calls.clear();
        probe_refuses(w, c.refuses);
        // The flag is shared state outside the window. The row that allows the session end sets
        // it, so it is put back before each message.
        session_ending_set(false);
        if (c.suspended) {
            // Beginning fails while input is already suspended, so success here also shows that
            // the previous suspended row ended its own.
            ASSERT_TRUE(input_suspend_begin());
        }
        // The recorded tick is moved 100000 back. Without that, a key handled within the same tick
        // would store an equal value and the inequality below could fail although the tick was
        // recorded.
        last_input_tick_set(tick_count() - 100000);
        const uint32_t before = last_input_tick_get();
        // A send returns only after the procedure has finished, so the log and the flags can be
        // read straight afterwards without pumping messages.
        EXPECT_EQ(pf_send_message(w.hwnd_get(), c.message, c.wparam, c.lparam), c.expected);
        EXPECT_EQ(w.joined(), c.calls);
        // This covers the suspended rows as well, whose log stays empty: the tick is then the only
        // trace that the message left.
        if (c.message == PF_WM_KEYDOWN || c.message == PF_WM_CHAR || c.message == PF_WM_SYSCHAR) {
            EXPECT_NE(last_input_tick_get(), before) << "keys record the input tick, suspended or not";
        }
        // Both outcomes are checked: allowed gives a set flag, refused a clear one, matching the 1
        // and 0 returned by the send.
        if (c.message == PF_WM_QUERYENDSESSION) {
            EXPECT_EQ(session_ending_get(), !c.refuses) << "a refused end leaves the flag clear";
        }
        // Must follow the checks of the row and pair with the begin above, or every later row
        // would run with input suspended.
        if (c.suspended)
            input_suspend_end();
    }
    EXPECT_TRUE(WindowBase::is_valid(&w));
}

TEST(WindowProcedure, CursorAnswersAndVetoedClose)
{
    FrameworkWorld world;
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // 0: the window set the cursor (1 stops the system); 1: it declines
    // and nothing else may set one (0).
    w.cursor_answer = 0;
    // The window's answer and the system's are inverted: 0 from the window becomes 1, 1 becomes 0.
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_SETCURSOR, w.hwnd_get(), 1), 1);
    w.cursor_answer = 1;
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_SETCURSOR, w.hwnd_get(), 1), 0);

    w.vetoes_close = true;
    // The send answers 0 for a vetoed close and for a completed one, so the answer alone proves
    // nothing; whether the native window still exists decides.
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0), 0);
    EXPECT_TRUE(pf_is_window(w.hwnd_get())) << "a vetoed close keeps the window";
    w.vetoes_close = false;
    // The handle is copied first because closing sets the window's own handle to 0, and the checks
    // below still need the old value.
    const HWND h = w.hwnd_get();
    EXPECT_EQ(pf_send_message(h, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0), 0);
    EXPECT_FALSE(pf_is_window(h));
    EXPECT_EQ(w.hwnd_get(), 0u);
    EXPECT_TRUE(w.is_valid()) << "the window outlives its native window";
}

// Windows can send a mouse move although the pointer has not moved. A move is passed on only when
// its point differs from the last one, kept in mouse_last.
TEST(WindowProcedure, RepeatedMouseMovesAtOnePointCountOnce)
{
    FrameworkWorld world;
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    pf_send_message(w.hwnd_get(), PF_WM_MOUSEMOVE, 0, pf_make_lparam(10, 20));
    pf_send_message(w.hwnd_get(), PF_WM_MOUSEMOVE, 0, pf_make_lparam(10, 20));
    pf_send_message(w.hwnd_get(), PF_WM_MOUSEMOVE, 0, pf_make_lparam(11, 20));
    // Negative client coordinates (a captured mouse left of the window).
    pf_send_message(w.hwnd_get(), PF_WM_MOUSEMOVE, 0, pf_make_lparam(-3, 20));
    // Four messages give three entries, the second (10, 20) being dropped. The x of -3 travels as
    // 0xFFFD in the low word, and would arrive as 65533 if it were not read as a signed 16-bit
    // number.
    EXPECT_EQ(w.joined(), "mouse_move 10,20;mouse_move 11,20;mouse_move -3,20");
    EXPECT_EQ(w.mouse_last, Point(-3, 20));
    // While input is suspended the move is recorded and reaches nothing.
    ASSERT_TRUE(input_suspend_begin());
    // Only the successful begin is matched by an end; a caller that got false must not end the
    // suspension it does not hold.
    EXPECT_FALSE(input_suspend_begin()) << "a nested user backs off";
    w.calls.clear();
    pf_send_message(w.hwnd_get(), PF_WM_MOUSEMOVE, 0, pf_make_lparam(1, 1));
    input_suspend_end();
    EXPECT_EQ(w.joined(), "");
    EXPECT_EQ(w.mouse_last, Point(1, 1));
}

// Builds three nested native windows and sends the wheel to the innermost. The inner and middle
// windows are native children, so the message climbs inner, middle, top and is handled at the top
// only.
TEST(WindowProcedure, TheWheelGoesToTheFirstWindowThatIsNotANativeChild)
{
    FrameworkWorld world;
    ProbeWindow top;
    ProbeWindow middle;
    ProbeWindow inner;
    // Attached from the outside in, because each child needs the native handle of the window
    // around it.
    ASSERT_NE(native_attach(top), 0u);
    ASSERT_NE(native_attach(middle, PF_WS_CHILD | PF_WS_VISIBLE, top.hwnd_get()), 0u);
    ASSERT_NE(native_attach(inner, PF_WS_CHILD | PF_WS_VISIBLE, middle.hwnd_get()), 0u);
    // The framework's parent links are set by hand, separately from the native parents given
    // above. The climb follows these links, as the second half of the test shows.
    middle.parent = &top;
    inner.parent = &middle;
    EXPECT_EQ(pf_send_message(inner.hwnd_get(), PF_WM_MOUSEWHEEL, WPARAM(120u << 16), pf_make_lparam(1, 1)), 1);
    EXPECT_EQ(inner.joined(), "");
    EXPECT_EQ(middle.joined(), "");
    EXPECT_EQ(top.joined(), "wheel -1.000000");
    // A native child whose framework parent is gone keeps the wheel.
    top.calls.clear();
    // Only the framework link is cut; the native window is still a child of the middle one. The
    // wheel stops at inner because there is no framework window left to climb to.
    inner.parent = nullptr;
    pf_send_message(inner.hwnd_get(), PF_WM_MOUSEWHEEL, WPARAM(120u << 16), pf_make_lparam(1, 1));
    EXPECT_EQ(inner.joined(), "wheel -1.000000");
    EXPECT_EQ(top.joined(), "");
}

TEST(WindowProcedure, AWindowWithoutALiveOwnerGetsTheSystemsAnswer)
{
    FrameworkWorld world;
    // Held by pointer so that the owner can be destroyed in the middle of the test while its
    // native window lives on.
    auto w = std::make_unique<ProbeWindow>();
    const HWND h = native_attach(*w);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(pf_send_message(h, PF_WM_ERASEBKGND, 0, 0), 1) << "the framework's answer while the owner lives";
    // The owner dies without unlinking; its user data now names freed
    // memory, which the procedure never reads.
    w->hwnd = 0;
    // With the handle zeroed first, the owner no longer knows its native window, so h stays alive
    // and can still receive the messages below.
    w.reset();
    EXPECT_EQ(pf_send_message(h, PF_WM_ERASEBKGND, 0, 0), 0) << "the class has no background brush";
    // A live owner answers 0x10000 to the same message in the table test, so 0 shows that the
    // framework's handler was not reached.
    EXPECT_EQ(pf_send_message(h, PF_WM_MENUCHAR, 'q', 0), 0);
    // A window whose user data names another window.
    ProbeWindow other;
    ASSERT_NE(native_attach(other), 0u);
    // The user data now names a live window, but that window's own handle is not h. The lookup has
    // to compare both directions: checking only that the pointer is live would hand h's messages
    // to the wrong window.
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(window_from_handle(h), nullptr);
    EXPECT_EQ(window_from_handle(other.hwnd_get()), &other);
    // No owner is left to destroy this native window, so the test does it.
    pf_destroy_window(h);
}

// A window that deletes itself while it handles a message.
class SelfDeleting : public ProbeWindow {
public:
    bool on_show(bool, int32_t) override
    {
        // Allowed only because the object comes from new. No member may be touched afterwards, so
        // a constant is returned.
        delete this;
        return false;
    }
};

TEST(WindowProcedure, AWindowDeletedInsideItsHandlerIsNotTouchedAgain)
{
    FrameworkWorld world;
    // Deliberately a bare pointer: the object deletes itself in its handler, and any owner here
    // would delete it a second time.
    auto* w = new SelfDeleting;
    const HWND h = native_attach(*w);
    ASSERT_NE(h, 0u);
    // The handler falls to the default processing only for a live window.
    EXPECT_EQ(pf_send_message(h, PF_WM_SHOWWINDOW, 1, 0), 0);
    // The pointer is dangling by now; it serves only as a value to look up and must not be
    // dereferenced.
    EXPECT_FALSE(WindowBase::is_valid(w));
}

TEST(WindowProcedure, TheMapAndTheHitTestTables)
{
    FrameworkWorld world;
    // The registered wheel message maps to the wheel handler unless it is
    // the wheel message itself.
    const uint32_t roll = pf_register_window_message_a("MSWHEEL_ROLLMSG");
    ASSERT_NE(roll, 0u);
    EXPECT_EQ(wheel_roll_message(), roll);
    // Both lookups must return the very same entry, since the pointers are compared and not the
    // contents.
    EXPECT_EQ(message_map_find(roll), message_map_find(PF_WM_MOUSEWHEEL));
    EXPECT_NE(message_map_find(PF_WM_COMMAND), nullptr);
    EXPECT_EQ(message_map_find(PF_WM_USER), nullptr);
    EXPECT_NE(message_map_find(WM_COMPACTING_MESSAGE), nullptr);

    // A frame part with its two answers: framework when the frame is drawn by the framework,
    // system when it is not. Part 4, the close button, gives 2 (caption) in the first case and 20
    // in the second, while part 20 gives -1 in both.
    struct HitCase {
        int32_t code;
        int32_t framework;
        int32_t system;
    };
    const HitCase hits[] = {
        {0, 0, 0},   {1, 1, 1},   {2, 2, 2},    {4, 2, 20},  {5, 2, 9},   {6, 2, 8},   {9, 5, 5},
        {12, 12, 12}, {17, 17, 17}, {18, 10, 10}, {19, 11, 11}, {20, -1, -1}, {21, -1, -1}, {-1, -1, -1},
    };
    for (const HitCase& c : hits) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(hit_test_of_frame_part(c.code, true), c.framework);
        EXPECT_EQ(hit_test_of_frame_part(c.code, false), c.system);
    }
}

TEST(WindowProcedure, SizeMessagesReachTheWindowOnceReady)
{
    FrameworkWorld world;
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    w.calls.clear();
    // Switched off by hand, after attaching, so that the same message can be sent on both sides of
    // the gate.
    w.ready = false;
    pf_send_message(w.hwnd_get(), PF_WM_SIZE, PF_SIZE_RESTORED, pf_make_lparam(200, 100));
    EXPECT_EQ(w.joined(), "") << "nothing before the window is ready";
    w.ready = true;
    pf_send_message(w.hwnd_get(), PF_WM_SIZE, PF_SIZE_RESTORED, pf_make_lparam(200, 100));
    // The order matters: the window hears that it was restored before it hears the new size.
    EXPECT_EQ(w.joined(), "restored;size 200x100");
    // Restored by the system from maximised: the flag goes and the window
    // is told by a posted command.
    w.calls.clear();
    // Only the framework's flag is set, the native window was never maximised; a restored size
    // message therefore contradicts the flag, which is the case under test.
    w.flags_set(WINDOW_MAXIMIZED);
    pf_send_message(w.hwnd_get(), PF_WM_SIZE, PF_SIZE_RESTORED, pf_make_lparam(150, 90));
    EXPECT_FALSE(w.flag_test(WINDOW_MAXIMIZED));
    PfMsg m;
    // The notice is posted, so it is still in the queue when the send returns and has to be taken
    // from there.
    ASSERT_TRUE(pf_peek_message(&m, w.hwnd_get(), PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE));
    EXPECT_EQ(m.wparam, COMMAND_MAXIMIZE_LOST);
}

// A window that keeps itself at least 200 pixels wide and never left of 0.
class Bounded : public ProbeWindow {
public:
    // Holds the rectangle as it was handed in, copied before any adjustment.
    Rect seen;
    bool moving_rect_adjust(Rect& r) override
    {
        seen = r;
        if (r.left >= 0)
            return false;
        // The right edge must move before left is overwritten. For -30 to 69, right becomes 69 +
        // 30 = 99 and then left 0, so the width of 100 is kept.
        r.right -= r.left;
        r.left = 0;
        return true;
    }
    bool sizing_rect_adjust(uint32_t, Rect& r) override
    {
        seen = r;
        // Both edges belong to the rectangle, hence the + 1: 0 to 49 is 50 wide. It is widened to
        // 0 to 199, which the system sees as a right edge of 200.
        if (r.right - r.left + 1 >= 200)
            return false;
        r.right = r.left + 199;
        return true;
    }
};

TEST(WindowProcedure, MovingAndSizingRectanglesWithInclusiveEdges)
{
    FrameworkWorld world;
    Bounded w;
    ASSERT_NE(native_attach(w), 0u);
    PfRect r{10, 20, 110, 70};
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_MOVING, 0, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(w.seen, Rect(10, 20, 109, 69)) << "the window sees inclusive edges";
    EXPECT_EQ(r.right, 110) << "unchanged when not adjusted";
    r = PfRect{-30, 20, 70, 70};
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_MOVING, 0, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100) << "exclusive again for the system";
    r = PfRect{0, 0, 50, 50};
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_SIZING, 2, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.right, 200);
    // The parameter is a pointer to the rectangle, so 0 is a null pointer that must be caught
    // before it is read.
    EXPECT_EQ(pf_send_message(w.hwnd_get(), PF_WM_SIZING, 2, 0), 0) << "no rectangle, nothing done";
}

// A window with the framework-drawn frame, whose hit test answers a fixed
// frame part.
class FramedWindow : public ProbeWindow {
public:
    // Starts as the close button; a test changes it to make the next hit test land elsewhere.
    int32_t part = 4;
    int redraws = 0;
    bool custom_frame_get() override { return true; }
    void frame_redraw_post() override { ++redraws; }
    int32_t frame_part_at(Point) override { return part; }
};

TEST(WindowProcedure, TheFrameworkDrawnFrame)
{
    FrameworkWorld world;
    FramedWindow w;
    ASSERT_NE(native_attach(w, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    const HWND h = w.hwnd_get();
    // The close button answers "caption": the framework runs its buttons.
    EXPECT_EQ(pf_send_message(h, PF_WM_NCHITTEST, 0, pf_make_lparam(50, 5)), 2);
    w.part = 20;
    EXPECT_EQ(pf_send_message(h, PF_WM_NCHITTEST, 0, pf_make_lparam(50, 5)), -1) << "transparent";
    EXPECT_EQ(pf_send_message(h, PF_WM_NCACTIVATE, 1, 0), 1);
    // Exactly one: attaching and the two hit tests must not have asked for a repaint.
    EXPECT_EQ(w.redraws, 1);
    EXPECT_EQ(pf_send_message(h, PF_WM_NCUAHDRAWCAPTION, 0, 0), 0);
    // The title is kept while the system is kept from drawing its caption;
    // the window is visible again afterwards.
    EXPECT_TRUE(pf_set_window_text_w(h, u"Renamed"));
    char16_t title[32] = {};
    EXPECT_EQ(pf_get_window_text_w(h, title, 32), 7);
    EXPECT_EQ(std::u16string(title), u"Renamed");
    EXPECT_TRUE(uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) & PF_WS_VISIBLE);
    // The focus asks for a frame repaint too.
    pf_set_focus(0);
    // The focus is dropped first so that setting it is a real change, and the count is read after
    // that, so a repaint asked for by losing the focus is not included.
    const int before = w.redraws;
    pf_set_focus(h);
    EXPECT_EQ(w.redraws, before + 1);
    EXPECT_EQ(focus_owner_get(), &w);
    EXPECT_TRUE(uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) & PF_WS_VISIBLE);
}

TEST(WindowProcedure, FrameworkTimersBeforeTheWindowsOwn)
{
    FrameworkWorld world;
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    // Static because the callback captures nothing and can still reach it. It is zeroed separately
    // since a static keeps its value when the test is repeated in one process.
    static int framework_ticks = 0;
    framework_ticks = 0;
    timer_callback_add(11445, [](WindowBase*) { ++framework_ticks; });
    pf_send_message(w.hwnd_get(), PF_WM_TIMER, 11445, 0);
    pf_send_message(w.hwnd_get(), PF_WM_TIMER, 42, 0);
    EXPECT_EQ(framework_ticks, 1);
    // Timer 11445 is missing from the log: a registered callback takes the tick and the window's
    // own handler is not called for it.
    EXPECT_EQ(w.joined(), "timer 42");
}

} // namespace
} // namespace kx
