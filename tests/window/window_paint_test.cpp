// WM_PAINT of framework windows on the headless display: what is painted
// how often, the shared back buffer's life under a test clock, the
// background fill, and what the window's pixels show while and after it
// paints.

#include "framework_world.h"

#include "draw/kx_memory_dc.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_paint.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                             WINDOW_STYLE_SHOW;
// Reads the same in both byte orders, so rgb leaves it unchanged; blue and red are the colours
// that would expose a missed conversion.
constexpr uint32_t k_green = 0x00C000;
constexpr uint32_t k_blue = 0xFF0000;  // 0x00BBGGRR
constexpr uint32_t k_red = 0x0000FF;

// The clock the back buffer is timed by during these tests. It stands still unless a test moves
// it, and it starts above zero because a last use of 0 is what is reported once the buffer has
// been released.
uint32_t g_now = 1000;
uint32_t test_ticks() { return g_now; }

// A window that counts its painting and layout calls.
class PaintWindow : public WindowBase {
public:
    int paints = 0;
    int layouts = 0;
    int own_background_paints = 0;
    // The rectangle handed to the latest client_paint, by which a test can tell a partial repaint
    // from a full one.
    Rect last_paint;
    std::function<void(DeviceContext&, const Rect&)> painter;

    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        ++paints;
        last_paint = r;
        if (painter)
            painter(dc, r);
    }
    // Counts in place of the base's painting, so where this is called the background stays as it
    // was.
    void own_background_paint(DeviceContext&) override { ++own_background_paints; }
    void layout() override { ++layouts; }
};

// Dispatches what the queue holds, WM_PAINT included, until it is empty.
void pump()
{
    PfMsg m;
    // The bound ends the loop if a window keeps asking to be painted, as one would that never
    // validates its update region; the test then fails on its counts instead of hanging.
    for (int n = 0; n < 10000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
        pf_translate_message(&m);
        pf_dispatch_message(&m);
    }
}

// The window's pixel at a client point, as its surface holds it
// (0x00RRGGBB).
uint32_t client_pixel(WindowBase& w, Point p)
{
    const Rect outer = w.rect_get();
    const Point origin = w.client_origin_get();
    // The surface covers the whole window, frame included, so the client origin's offset is added.
    // With the window's left edge at 100 and the client origin at 104, client x 150 is surface x
    // 154.
    const int32_t x = origin.x - outer.left + p.x;
    const int32_t y = origin.y - outer.top + p.y;
    // A value none of the test colours matches, so a read that leaves the pixel unwritten cannot
    // pass for a painted one.
    uint32_t pixel = 0xDEADBEEF;
    pf_win_surface_pixels(w.hwnd, PfRect{x, y, x + 1, y + 1}, &pixel);
    return pixel;
}

// 0x00BBGGRR as the surface's 0x00RRGGBB.
uint32_t rgb(uint32_t colour) { return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF); }

// Changes the fields without asking for a repaint. The old colour stays on screen until the caller
// invalidates, which several tests use to tell repainted areas from untouched ones.
void solid_background(WindowBase& w, uint32_t colour)
{
    w.background.colour_type = SURFACE_SOLID;
    w.background.image_type = SURFACE_IMAGE_NONE;
    w.background.colour1 = Color(colour);
}

class PaintTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    WindowBase keeper; // the main window: it carries the release timer
    pf_tick_source ticks_before = nullptr;

    void SetUp() override
    {
        // The clock is a global and keeps what the previous test left in it, so it is set back
        // before it is installed.
        g_now = 1000;
        ticks_before = pf_tick_source_set(test_ticks);
        ASSERT_TRUE(keeper.style_set(k_plain));
        // Smaller than every window the tests paint, so that the back
        // buffer's size is theirs.
        keeper.rect_set(Rect(0, 0, 49, 49));
        // Drops a buffer made while keeper still had its first size, which may have been larger
        // than the windows under test.
        back_buffer_release();
        pump();
    }
    void TearDown() override
    {
        // The buffer is shared by the whole process, so it is given up here and not passed on to
        // the next test.
        back_buffer_release();
        pf_tick_source_set(ticks_before);
    }

    // Brings the window up with a finished green frame and then zeroes the paint and layout
    // counts, so later numbers belong to the test alone. The default rectangle has inclusive
    // edges, which makes it 400 by 300. The count of own background paints is not reset here.
    void show(PaintWindow& w, const Rect& r = Rect(100, 100, 499, 399))
    {
        ASSERT_TRUE(w.style_set(k_plain));
        w.rect_set(r);
        solid_background(w, k_green);
        pump();
        w.paints = 0;
        w.layouts = 0;
    }
};

TEST_F(PaintTest, InvalidationsBeforeAPaintPaintOnceAndOnlyWhatWasInvalidated)
{
    PaintWindow w;
    show(w);
    ASSERT_EQ(client_pixel(w, Point(150, 150)), rgb(k_green));

    // Blue is set before the partial invalidation, so a pixel that is still green afterwards was
    // not painted again.
    solid_background(w, k_blue);
    w.rect_invalidate_device(Rect(10, 10, 19, 19));
    w.rect_invalidate_device(Rect(40, 30, 49, 39));
    pump();
    EXPECT_EQ(w.paints, 1) << "both rectangles in one paint";
    // The two rectangles are joined into the one that encloses both: left and top from the first,
    // right and bottom from the second.
    EXPECT_EQ(w.last_paint, Rect(10, 10, 49, 39)) << "the painters get what needs painting";
    EXPECT_EQ(client_pixel(w, Point(12, 12)), rgb(k_blue));
    EXPECT_EQ(client_pixel(w, Point(45, 35)), rgb(k_blue));
    EXPECT_EQ(client_pixel(w, Point(150, 150)), rgb(k_green)) << "the rest was not painted again";

    // A whole repaint asked twice is one paint, and the painter clears the
    // request so that the next one is taken.
    w.invalidate();
    // The flag is set by the first request, and while it stands a further invalidate adds nothing.
    // Were it left set after painting, later requests would be lost.
    EXPECT_TRUE(w.flags2 & WINDOW2_REPAINT_PENDING);
    w.invalidate();
    pump();
    EXPECT_EQ(w.paints, 2);
    EXPECT_FALSE(w.flags2 & WINDOW2_REPAINT_PENDING);
    EXPECT_EQ(client_pixel(w, Point(150, 150)), rgb(k_blue));
    w.invalidate();
    pump();
    EXPECT_EQ(w.paints, 3);
}

TEST_F(PaintTest, APendingRelayoutRunsInsteadOfThePaint)
{
    PaintWindow w;
    show(w);
    // The first post sets the pending flag and queues a command; the second finds the flag set.
    w.relayout_post();
    w.relayout_post();
    EXPECT_TRUE(w.flag_test(WINDOW_RELAYOUT_PENDING));
    w.invalidate();
    // The paint comes first here: it lays out and paints nothing.
    pf_update_window(w.hwnd);
    EXPECT_EQ(w.layouts, 1);
    // The paint gave way to the layout and left the update region invalid, which is why the pump
    // below still brings a paint.
    EXPECT_EQ(w.paints, 0);
    EXPECT_FALSE(w.flag_test(WINDOW_RELAYOUT_PENDING));
    // The system asks again; the posted commands find nothing pending.
    pump();
    EXPECT_EQ(w.layouts, 1) << "two posts, one layout";
    EXPECT_EQ(w.paints, 1);
}

TEST_F(PaintTest, TwoRelayoutPostsLayOutOnceAndAFailedPostLaysOutAtOnce)
{
    PaintWindow w;
    show(w);
    w.relayout_post();
    w.relayout_post();
    EXPECT_EQ(w.layouts, 0) << "deferred";
    // Runs the command by hand ahead of the queued one. The layout clears the pending flag, so the
    // queued command later does nothing.
    w.command_dispatch(COMMAND_RELAYOUT, 0);
    EXPECT_EQ(w.layouts, 1);
    pump();
    EXPECT_EQ(w.layouts, 1) << "the second command finds nothing pending";

    // A full queue refuses the post: the layout is not lost.
    int posted = 0;
    // Fills the queue with messages that do nothing until a post is refused, which is the state
    // the next relayout request has to cope with.
    while (pf_post_message(keeper.hwnd, PF_WM_NULL, 0, 0))
        ++posted;
    ASSERT_GT(posted, 0);
    w.relayout_post();
    // With no command on its way, the layout has to run inside relayout_post itself, and the
    // pending flag must not stay set for a command that will not come.
    EXPECT_EQ(w.layouts, 2);
    EXPECT_FALSE(w.flag_test(WINDOW_RELAYOUT_PENDING));
    // Takes the filler messages out again, so that later posts find room in the queue.
    FrameworkWorld::drain();
}

TEST_F(PaintTest, OneBackBufferForEveryWindowReleasedAfterItsIdleTime)
{
    PaintWindow big;
    PaintWindow small;
    show(big, Rect(0, 0, 599, 499));
    show(small, Rect(50, 50, 249, 199));
    // Client edges are inclusive, so each extent is the last coordinate plus one.
    const Size big_client(big.client_rect_get().right + 1, big.client_rect_get().bottom + 1);
    big.invalidate();
    small.invalidate();
    pump();
    ASSERT_EQ(big.paints, 1);
    ASSERT_EQ(small.paints, 1);
    const HDC made = back_buffer_get().hdc_get();
    ASSERT_NE(made, HDC(0));
    EXPECT_EQ(back_buffer_size(), big_client) << "the largest client";
    // The timer belongs to the main window, not to the one that happened to paint, so it does not
    // depend on the life of the painted windows.
    EXPECT_EQ(keeper.offscreen_timer_hwnd, keeper.hwnd) << "the main window carries the timer";
    EXPECT_EQ(big.offscreen_timer_hwnd, HWND(0));

    // Painting again allocates nothing: the same buffer, the same size.
    small.invalidate();
    pump();
    EXPECT_EQ(back_buffer_get().hdc_get(), made);
    // Painting the small window must not shrink the buffer, or alternating paints of both windows
    // would allocate every time.
    EXPECT_EQ(back_buffer_size(), big_client);

    // The rows are measured from the last use as the framework recorded it, so they do not depend
    // on which paint came last.
    const uint32_t last = WindowBase::offscreen_last_use_get();
    struct Row {
        uint32_t after;
        bool released;
        const char* note;
    };
    // The rows share one buffer and must run in this order: the first two have to leave it alive
    // for the third. The limit itself counts as idle, so one millisecond less keeps the buffer.
    for (const Row& r : {Row{1, false, "just used"}, Row{OFFSCREEN_RELEASE_MS - 1, false, "one tick short"},
                         Row{OFFSCREEN_RELEASE_MS, true, "idle for the release time"}}) {
        SCOPED_TRACE(r.note);
        g_now = last + r.after;
        // Calls the timer directly; with the test clock moved there is no real waiting.
        EXPECT_TRUE(keeper.timer(TIMER_OFFSCREEN_RELEASE));
        EXPECT_EQ(back_buffer_get().hdc_get() == 0, r.released);
    }
    EXPECT_EQ(keeper.offscreen_timer_hwnd, HWND(0));
    // Release resets the whole state: buffer, timer and time of last use.
    EXPECT_EQ(WindowBase::offscreen_last_use_get(), 0u);

    // The next paint makes it again, and the timer with it.
    small.invalidate();
    pump();
    EXPECT_NE(back_buffer_get().hdc_get(), HDC(0));
    EXPECT_EQ(keeper.offscreen_timer_hwnd, keeper.hwnd);
}

TEST_F(PaintTest, NoBackBufferForAnEmptySizeOrAComposedWindow)
{
    PaintWindow w;
    show(w);
    // Showing painted through the buffer; the release timer takes it.
    g_now = WindowBase::offscreen_last_use_get() + OFFSCREEN_RELEASE_MS;
    // With the buffer gone beforehand, a null handle in the checks below means that none was made,
    // not that an old one happened to be missing.
    keeper.timer(TIMER_OFFSCREEN_RELEASE);
    ASSERT_EQ(back_buffer_get().hdc_get(), HDC(0));
    // Either side at zero or below makes the size empty, and the refusal must come before a buffer
    // or a timer is created.
    for (const Size& s : {Size(0, 5), Size(5, 0), Size(-3, 10)}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        EXPECT_FALSE(w.offscreen_ensure(s));
        EXPECT_EQ(back_buffer_get().hdc_get(), HDC(0));
        EXPECT_EQ(keeper.offscreen_timer_hwnd, HWND(0)) << "no timer started";
    }

    // A window the system composes paints straight onto the paint DC.
    w.flags2 |= WINDOW2_NO_OFFSCREEN;
    solid_background(w, k_blue);
    w.invalidate();
    pump();
    // The window is painted as usual; what is left out is the detour through the buffer.
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(back_buffer_get().hdc_get(), HDC(0));
    EXPECT_EQ(client_pixel(w, Point(20, 20)), rgb(k_blue));
}

TEST_F(PaintTest, TheBackgroundFillAndTheWindowsOwn)
{
    struct Row {
        bool own_flag;
        uint32_t colour;
        bool filled;
        int own_paints;
        const char* note;
    };
    const Row rows[] = {
        {false, k_blue, true, 0, "a plain background is filled"},
        {true, k_blue, false, 0, "own background: no fill, the painter alone"},
        {false, 0xFFFFFFFF, false, 1, "no colour: the window's own painter"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        PaintWindow w;
        show(w);
        // The client painter marks one corner only.
        w.painter = [](DeviceContext& dc, const Rect&) { dc.rect_fill(Rect(0, 0, 9, 9), k_red); };
        w.own_background_set(r.own_flag);
        solid_background(w, r.colour);
        // show does not reset this counter, so it is cleared just before the paint that is to be
        // counted.
        w.own_background_paints = 0;
        w.invalidate();
        pump();
        EXPECT_EQ(client_pixel(w, Point(5, 5)), rgb(k_red));
        // The point lies outside the corner that the client painter marks, so its colour depends
        // on the background step alone. In the rows without a fill it must be something other than
        // blue.
        EXPECT_EQ(client_pixel(w, Point(100, 100)) == rgb(k_blue), r.filled);
        EXPECT_EQ(w.own_background_paints, r.own_paints);
    }
}

TEST_F(PaintTest, TheScreenShowsTheFrameOnlyWhenPaintingHasFinished)
{
    PaintWindow w;
    show(w);
    ASSERT_EQ(client_pixel(w, Point(30, 30)), rgb(k_green));
    int looks = 0;
    // The painter draws on the DC it is given, while client_pixel reads the window's own surface.
    // The two differ until the finished frame is copied over.
    w.painter = [&](DeviceContext& dc, const Rect& r) {
        dc.rect_fill(r, k_red);
        // Half-way through, the window still shows the last finished frame.
        ++looks;
        EXPECT_EQ(client_pixel(w, Point(30, 30)), rgb(k_green));
    };
    // Blue matches neither the old frame nor the painter's red, so a background fill that reached
    // the window early would also fail the check inside the painter.
    solid_background(w, k_blue);
    w.invalidate();
    pump();
    // The check for the old frame sits inside the painter, so this makes sure that it ran, and ran
    // once.
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(client_pixel(w, Point(30, 30)), rgb(k_red)) << "the whole frame once done";
}

TEST_F(PaintTest, NothingIsPaintedWhileSuppressedDisabledOrMinimized)
{
    struct Row {
        const char* note;
        std::function<void(PaintWindow&)> set;
    };
    const Row rows[] = {
        {"suppressed", [](PaintWindow& w) { w.paint_suppress = 1; }},
        {"disabled", [](PaintWindow& w) { w.painting_enabled = false; }},
        {"minimized", [](PaintWindow& w) { w.flags_set(WINDOW_MINIMIZED); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        PaintWindow w;
        show(w);
        // Applied after show, so the window already has a finished frame and zeroed counts.
        r.set(w);
        // Goes straight to the system and not through the window's invalidate, so a WM_PAINT is
        // due whatever the framework thinks of its own state.
        pf_invalidate_rect(w.hwnd, nullptr, false);
        pump();
        EXPECT_EQ(w.paints, 0);
        PfRect left_over;
        // An update region left invalid would make the system ask for the same paint again and
        // again, so it has to be cleared even when nothing is drawn.
        EXPECT_FALSE(pf_get_update_rect(w.hwnd, &left_over, false)) << "validated all the same";
        w.update();
        EXPECT_EQ(w.paints, 0);
    }
}

// A window that draws its own frame and counts the frame repaints it is
// asked for.
class FrameWindow : public PaintWindow {
public:
    int frame_commands = 0;
    int frame_paints = 0;
    bool custom = true;
    bool custom_frame_get() override { return custom; }
    // Stands in for the real frame painting: it counts the call and sets the state to 1, meaning
    // painted. A request sets the state back to 0.
    bool frame_paint() override
    {
        ++frame_paints;
        frame_paint_state = 1;
        return true;
    }
    void command_dispatch(uint32_t id, LPARAM lparam) override
    {
        // Handled here in full, so each delivered command is counted and paints once. Other
        // commands, a relayout among them, go on to the base.
        if (id == COMMAND_FRAME_REPAINT) {
            ++frame_commands;
            frame_paint();
            return;
        }
        PaintWindow::command_dispatch(id, lparam);
    }
};

TEST_F(PaintTest, FrameRepaintsAskedTwiceRunOnce)
{
    FrameWindow w;
    show(w);
    w.frame_commands = w.frame_paints = 0;
    // The first request resets the state to 0 and posts a command. The second finds the state
    // already 0 and posts no other, so one command arrives although two calls were made.
    w.frame_redraw_post();
    w.frame_redraw_post_if_custom();
    EXPECT_EQ(w.frame_paint_state, 0);
    pump();
    EXPECT_EQ(w.frame_commands, 1);
    EXPECT_EQ(w.frame_paints, 1);

    // A paint that comes before the posted command paints the frame then;
    // the command still comes, as Windows would deliver it.
    w.frame_redraw_post();
    w.invalidate();
    // Kept as a starting value because the pump above may already have painted the client; what
    // matters is the one paint added by the update.
    const int paints = w.paints;
    pf_update_window(w.hwnd);
    EXPECT_EQ(w.paints, paints + 1);
    EXPECT_EQ(w.frame_paints, 2);
    EXPECT_EQ(w.frame_paint_state, 1);

    // Hidden or minimised: nothing is posted.
    w.frame_commands = 0;
    // Delivers the command still queued from the request above, which would otherwise be counted
    // as one posted while minimised or hidden.
    pump();
    w.frame_commands = 0;
    w.flags_set(WINDOW_MINIMIZED);
    w.frame_redraw_post();
    // Cleared before the window is hidden, so that the second request is refused for being hidden
    // and not for the flag.
    w.flags_clear(WINDOW_MINIMIZED);
    pf_show_window(w.hwnd, PF_SW_HIDE);
    w.frame_redraw_post();
    pump();
    EXPECT_EQ(w.frame_commands, 0);

    // Without a framework frame, the _if_custom request does nothing.
    FrameWindow plain;
    // Set before show, so the window has no framework frame from its first paint on.
    plain.custom = false;
    show(plain);
    plain.frame_commands = 0;
    plain.frame_redraw_post_if_custom();
    pump();
    EXPECT_EQ(plain.frame_commands, 0);
}

TEST_F(PaintTest, AFrameChangeWhileHiddenWaitsForTheShow)
{
    PaintWindow w;
    show(w);
    w.frame_changed();
    EXPECT_FALSE(w.flags2 & WINDOW2_FRAME_CHANGE_PENDING) << "told to the system at once";
    // The same call now meets a hidden window, where the change is noted in the flag instead of
    // being passed on.
    pf_show_window(w.hwnd, PF_SW_HIDE);
    w.frame_changed();
    EXPECT_TRUE(w.flags2 & WINDOW2_FRAME_CHANGE_PENDING);
}

TEST_F(PaintTest, TheBorderWidthFollowsTheStyle)
{
    struct Row {
        uint32_t style;
        uint8_t frame_mode; // 1 the framework's frame, 2 the system's
        int32_t expected;
        const char* note;
    };
    // The expected widths are asked from the system metrics or the framework's settings, so the
    // table holds whatever those values are.
    const Row rows[] = {
        {WINDOW_STYLE_POPUP, 2, 0, "no border"},
        {k_plain, 2, pf_get_system_metrics(PF_SM_CXSIZEFRAME), "a sizing border"},
        {WINDOW_STYLE_CAPTION | WINDOW_STYLE_SHOW, 2, pf_get_system_metrics(PF_SM_CXFIXEDFRAME), "a fixed border"},
        {WINDOW_STYLE_POPUP, 1, 0, "no border, framework frame"},
        {k_plain, 1, kxs_window_border_thickness_sizable_get(), "a sizing border, framework frame"},
        {WINDOW_STYLE_CAPTION | WINDOW_STYLE_SHOW, 1, kxs_window_border_thickness_static_get(),
         "a fixed border, framework frame"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        PaintWindow w;
        // The mode is chosen before the window is created and decides which source the width comes
        // from.
        w.frame_mode = r.frame_mode;
        ASSERT_TRUE(w.style_set(r.style));
        // No border has this width, so even the rows that expect 0 show that border_width_update
        // really wrote the field.
        w.own_border_width = -1;
        w.border_width_update();
        EXPECT_EQ(w.own_border_width, r.expected);
    }
}

TEST_F(PaintTest, TheCaretFollowsTheFocus)
{
    PaintWindow w;
    show(w);
    PaintWindow other;
    show(other, Rect(600, 100, 799, 299));
    // Gives the focus to the other window first, so w asks for a caret without holding it.
    pf_set_focus(other.hwnd);
    pump();
    EXPECT_FALSE(w.caret_create(2, 14)) << "not without the focus";
    EXPECT_FALSE(w.caret_move(5, 5));

    pf_set_focus(w.hwnd);
    pump();
    // Edges are inclusive: 10 to 11 is a caret 2 wide, and 20 to 35 is 16 high.
    ASSERT_TRUE(w.caret_create_at(Rect(10, 20, 11, 35)));
    EXPECT_TRUE(w.caret_shown);
    EXPECT_FALSE(w.caret_show()) << "already shown";
    EXPECT_TRUE(w.caret_move(30, 40));
    PfPoint at;
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at.x, 30);

    // Focus away and back: the caret comes back where it was.
    pf_set_focus(other.hwnd);
    pump();
    // The refused move must leave the remembered position alone; the caret comes back at 30, 40
    // and not at 50, 50.
    EXPECT_FALSE(w.caret_move(50, 50)) << "another window holds the focus";
    EXPECT_FALSE(pf_get_caret_pos(&at)) << "off the screen meanwhile";
    pf_set_focus(w.hwnd);
    pump();
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);

    EXPECT_TRUE(w.caret_end());
    EXPECT_FALSE(w.caret_end()) << "only once";
    EXPECT_FALSE(pf_get_caret_pos(&at));
}

TEST_F(PaintTest, AWindowStartsWithTheSkinsBackground)
{
    // Set up without show, which would paint over the very background this test is about.
    WindowBase w;
    ASSERT_TRUE(w.style_set(k_plain));
    w.rect_set(Rect(100, 100, 399, 299));
    pump();
    const Color skin = skin_element_get(0)->colour1;
    // A skin colour of 0 is black and would match a surface that was never painted, so the
    // comparison below would prove nothing.
    EXPECT_NE(skin.value, 0u);
    EXPECT_EQ(client_pixel(w, Point(50, 50)), rgb(skin.value)) << "not the black of an empty surface";
}

} // namespace
} // namespace kx
