// Non-client areas: the client rectangle per style and its inverse, hit
// testing per style, shape regions, finding windows under a point, the
// default procedure's non-client handling, and maximising to the work
// area. The numbers are worked out by hand from Windows 10's metrics at
// 96 dots per inch: sizing frame 4 + padded border 4, fixed frame 3,
// border 1, caption 23 (small caption 23), client edge 2, scroll bars 17,
// menu row 20, caption buttons 36 (small 22) by 22, sizing corners 22
// beyond the frame.

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

// Makes windows of chosen styles, sends them non-client messages or moves, shows and shapes them,
// and compares rectangles, hit codes, pixels and message traces with numbers worked out
// beforehand. Tables of cases drive many of the tests; the rest are sequences in which a later
// check depends on the window state an earlier step left. The message log, the screen description
// and the monitor list are shared state. Tests therefore clear the log just before a step whose
// messages they count, and the teardown puts screen and monitors back. Window rectangles are given
// by their edges, children's in the parent's client coordinates, while hit tests travel in screen
// coordinates.
class NcTest : public WinTest {
protected:
    // Screen and monitors are set by calls that name no window, so a test at 110 dots per inch or
    // with two monitors would otherwise pass its metrics on to the next. The base class tears down
    // first, while the test's own screen and monitors are still in force.
    void TearDown() override {
        WinTest::TearDown();
        pf_gdi_screen_set(PfScreen{});
        pf_monitors_set(nullptr, 0);
    }
    // Turns edges into the origin and size that make() takes: {100, 100, 400, 300} becomes a
    // window at 100, 100 of 300 by 200. For a child the edges are relative to the parent's client
    // area.
    HWND make_ex(uint32_t ex_style, uint32_t style, PfRect r, HWND parent = 0) {
        return make(style, parent, r.left, r.top, r.right - r.left, r.bottom - r.top, u"", 0, ex_style);
    }
    // The point is in screen coordinates and is sent as it stands; expect_hits() adds the window's
    // origin itself.
    int32_t hit(HWND h, int32_t x, int32_t y) {
        return int32_t(pf_send_message(h, PF_WM_NCHITTEST, 0, pf_make_lparam(x, y)));
    }
};

// A window style with the thickness its frame must have on each side. The insets do not depend on
// the window's size as long as the frame fits into it.
struct FrameCase {
    // Printed when a check fails, since all the cases run through the same lines.
    const char* what;
    uint32_t style;
    uint32_t ex_style;
    PfRect insets;  // left, top, right, bottom taken off the window
};

// No sizing style, so the frame is the fixed one of 3 pixels and the caption brings the top to 3 +
// 23 = 26. Tests add boxes or a sizing frame to it.
constexpr uint32_t k_dialog = PF_WS_POPUP | PF_WS_CAPTION | PF_WS_SYSMENU;

// The parts add up from the outside in. For the last case that is 4 + 4 of sizing frame and 2 of
// client edge, so 10 on the left; the caption makes the top 10 + 23 = 33, and the scroll bars make
// right and bottom 10 + 17 = 27. A static edge is the exception: with a border it still takes 1
// pixel, not 2.
const FrameCase frame_cases[] = {
    {"overlapped window", PF_WS_OVERLAPPEDWINDOW, 0, {8, 31, 8, 8}},
    {"bare popup", PF_WS_POPUP, 0, {0, 0, 0, 0}},
    {"border", PF_WS_POPUP | PF_WS_BORDER, 0, {1, 1, 1, 1}},
    {"dialog frame with caption", k_dialog, 0, {3, 26, 3, 3}},
    {"dialog frame alone", PF_WS_POPUP | PF_WS_DLGFRAME, 0, {3, 3, 3, 3}},
    {"modal frame", PF_WS_POPUP, PF_WS_EX_DLGMODALFRAME, {3, 3, 3, 3}},
    {"sizing frame wins over the modal frame", PF_WS_POPUP | PF_WS_THICKFRAME, PF_WS_EX_DLGMODALFRAME, {8, 8, 8, 8}},
    {"tool window", k_dialog | PF_WS_THICKFRAME, PF_WS_EX_TOOLWINDOW, {8, 31, 8, 8}},
    {"window edge adds nothing", PF_WS_POPUP | PF_WS_BORDER, PF_WS_EX_WINDOWEDGE, {1, 1, 1, 1}},
    {"client edge", PF_WS_POPUP, PF_WS_EX_CLIENTEDGE, {2, 2, 2, 2}},
    {"border and client edge", PF_WS_POPUP | PF_WS_BORDER, PF_WS_EX_CLIENTEDGE, {3, 3, 3, 3}},
    {"static edge", PF_WS_POPUP, PF_WS_EX_STATICEDGE, {1, 1, 1, 1}},
    {"static edge and border", PF_WS_POPUP | PF_WS_BORDER, PF_WS_EX_STATICEDGE, {1, 1, 1, 1}},
    {"scroll bars", PF_WS_POPUP | PF_WS_VSCROLL | PF_WS_HSCROLL, 0, {0, 0, 17, 17}},
    {"left scroll bar", PF_WS_POPUP | PF_WS_VSCROLL, PF_WS_EX_LEFTSCROLLBAR, {17, 0, 0, 0}},
    {"everything", PF_WS_OVERLAPPEDWINDOW | PF_WS_VSCROLL | PF_WS_HSCROLL, PF_WS_EX_CLIENTEDGE, {10, 33, 27, 27}},
};

// Asks for each frame in three ways, which must agree: WM_NCCALCSIZE with either form of wParam,
// the client area the window really got, and the inverse calculation.
TEST_F(NcTest, ClientAreaPerStyle) {
    const PfRect window{100, 100, 400, 300};
    for (const FrameCase& c : frame_cases) {
        HWND h = make_ex(c.ex_style, c.style, window);
        ASSERT_NE(h, 0u) << c.what;
        // For the overlapped window the insets {8, 31, 8, 8} turn {100, 100, 400, 300} into {108,
        // 131, 392, 292}.
        PfRect expected{window.left + c.insets.left, window.top + c.insets.top, window.right - c.insets.right,
                        window.bottom - c.insets.bottom};
        // The default procedure with wParam FALSE and TRUE...
        PfRect r = window;
        // With wParam 0, lParam points at a single rectangle: the window rectangle goes in and the
        // client rectangle comes back in its place.
        pf_send_message(h, PF_WM_NCCALCSIZE, 0, LPARAM(&r));
        EXPECT_EQ(r, expected) << c.what;
        // With wParam 1 there are three rectangles, and the first alone is to be rewritten. The
        // other two hold odd values so that a stray write would show.
        PfNcCalcSizeParams p;
        p.rect[0] = window;
        p.rect[1] = PfRect{1, 2, 3, 4};
        p.rect[2] = PfRect{5, 6, 7, 8};
        // The answer 0 asks for no special treatment of the old client area's pixels.
        EXPECT_EQ(pf_send_message(h, PF_WM_NCCALCSIZE, 1, LPARAM(&p)), 0) << c.what;
        EXPECT_EQ(p.rect[0], expected) << c.what;
        EXPECT_EQ(p.rect[1], (PfRect{1, 2, 3, 4})) << c.what;
        // ...and the window made with the style.
        PfPoint origin{0, 0};
        // A client rectangle starts at 0, 0, so its right and bottom are its size. The mapped
        // origin is needed to place it on the screen and compare it with the expected edges.
        pf_client_to_screen(h, &origin);
        PfRect client;
        pf_get_client_rect(h, &client);
        EXPECT_EQ((PfRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom}), expected) << c.what;
        // AdjustWindowRectEx undoes it, scroll bars apart.
        if (!(c.style & (PF_WS_VSCROLL | PF_WS_HSCROLL))) {
            // Works on a copy because the call grows the rectangle in place. Scroll bar styles add
            // nothing in this call, so for those cases the result would fall short of the window
            // by 17 pixels.
            PfRect back = expected;
            ASSERT_TRUE(pf_adjust_window_rect_ex(&back, c.style, false, c.ex_style));
            EXPECT_EQ(back, window) << c.what;
        }
        pf_destroy_window(h);
    }
}

TEST_F(NcTest, SmallWindowsAndIconicWindowsHaveEmptyClientAreas) {
    // A window smaller than its frame: empty, never inverted.
    HWND h = make_ex(0, PF_WS_POPUP | PF_WS_THICKFRAME | PF_WS_VSCROLL, {0, 0, 10, 30});
    // The frame of 8 on both sides would put the right edge at 10 - 8 = 2, left of the left edge
    // at 8, so it is held at 8. The height still has room: 8 to 30 - 8 = 22. No width is left for
    // the vertical bar.
    PfRect r{0, 0, 10, 30};
    pf_send_message(h, PF_WM_NCCALCSIZE, 0, LPARAM(&r));
    EXPECT_EQ(r, (PfRect{8, 8, 8, 22}));
    // Scroll bars without room are left out.
    HWND s = make_ex(0, PF_WS_POPUP | PF_WS_VSCROLL | PF_WS_HSCROLL, {0, 0, 16, 40});
    // Each bar is judged by itself. The vertical one needs 17 pixels and the window is 16 wide, so
    // it goes; the horizontal one fits and leaves 40 - 17 = 23 rows.
    r = PfRect{0, 0, 16, 40};
    pf_send_message(s, PF_WM_NCCALCSIZE, 0, LPARAM(&r));
    EXPECT_EQ(r, (PfRect{0, 0, 16, 23}));
    // While the window is iconic the client rectangle reads as empty, whatever its frame and
    // restored size.
    pf_show_window(h, PF_SW_MINIMIZE);
    pf_get_client_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, 0, 0}));
}

TEST_F(NcTest, FrameChangesOnlyWithFrameChanged) {
    HWND h = make_ex(0, PF_WS_POPUP, {0, 0, 300, 200});
    // Writing the style stores the bits but does not lay out the frame again, so the client area
    // keeps its full 300 by 200.
    pf_set_window_long(h, PF_GWL_STYLE, int32_t(PF_WS_POPUP | PF_WS_BORDER));
    PfRect r;
    pf_get_client_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, 300, 200}));
    // Creation has already logged messages of these kinds; without the clear, at(0) would find
    // those instead of the ones sent by the next call.
    log().clear();
    // Position, size and order are all left alone, so the frame flag is the sole reason to
    // calculate again. The new border takes 1 pixel from each side: 300 by 200 becomes 298 by 198.
    pf_set_window_pos(h, 0, 0, 0, 0, 0, PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_FRAMECHANGED);
    pf_get_client_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, 298, 198}));
    EXPECT_EQ(log().of(PF_WM_NCCALCSIZE).at(0).wparam, 1u);
    // The client area moved by the border and shrank: WM_MOVE and WM_SIZE.
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).lparam, pf_make_lparam(298, 198));
    // WM_MOVE carries the client area's origin, not the window's: the window stays at 0, 0 while
    // its client area now starts at 1, 1.
    EXPECT_EQ(log().of(PF_WM_MOVE).at(0).lparam, pf_make_lparam(1, 1));
}

TEST_F(NcTest, AdjustWindowRectWithMenuAndDpi) {
    PfRect r{0, 0, 100, 100};
    // The menu row counts on the top side only: 8 of frame, 23 of caption and 20 of menu give -51,
    // while the other sides grow by the frame's 8.
    ASSERT_TRUE(pf_adjust_window_rect(&r, PF_WS_OVERLAPPEDWINDOW, true));
    EXPECT_EQ(r, (PfRect{-8, -51, 108, 108}));
    // At 144 dots per inch: the sizing frame 1 + 5 (4.5 rounded away from
    // zero) with the padded border 6; the caption 33 + 1.
    r = PfRect{0, 0, 100, 100};
    ASSERT_TRUE(pf_adjust_window_rect_ex_for_dpi(&r, PF_WS_OVERLAPPEDWINDOW, false, 0, 144));
    EXPECT_EQ(r, (PfRect{-12, -46, 112, 112}));
    // Cleared first, so that the code read after the failed call must have been set by that call.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_adjust_window_rect_ex(nullptr, PF_WS_OVERLAPPEDWINDOW, false, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // A resolution of 0 is refused; there would be nothing to scale the metrics by.
    EXPECT_FALSE(pf_adjust_window_rect_ex_for_dpi(&r, PF_WS_OVERLAPPEDWINDOW, false, 0, 0));
}

struct HitCase {
    int32_t x, y;  // window coordinates
    int32_t code;
};

// Cases are written relative to the window's corner, but WM_NCHITTEST carries a screen point, so
// the origin of `at` is added: 30, 0 in a window at 100, 100 is sent as 130, 100. `at` must be the
// window's current rectangle, to be read again after each change of state.
void expect_hits(HWND h, const PfRect& at, const std::vector<HitCase>& cases, const char* what) {
    for (const HitCase& c : cases) {
        int32_t got = int32_t(pf_send_message(h, PF_WM_NCHITTEST, 0, pf_make_lparam(at.left + c.x, at.top + c.y)));
        EXPECT_EQ(got, c.code) << what << " at " << c.x << "," << c.y;
    }
}

TEST_F(NcTest, HitTestOverlappedWindow) {
    const PfRect at{100, 100, 500, 400};  // 400 by 300
    HWND h = make_ex(0, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, at);
    // Most points sit on either side of a boundary. A corner reaches 8 + 22 = 30 pixels along each
    // edge, so 29 is still corner and 30 is not. From the inner right edge at 392 the buttons go
    // left in steps of 36: close from 356, maximise from 320, minimise from 284. They cover rows 8
    // to 29, which leaves row 30 to the caption and starts the client area at 31.
    expect_hits(h, at,
                {
                    {0, 0, PF_HTTOPLEFT},       {29, 0, PF_HTTOPLEFT},     {30, 0, PF_HTTOP},
                    {0, 29, PF_HTTOPLEFT},      {0, 30, PF_HTLEFT},        {200, 7, PF_HTTOP},
                    {399, 0, PF_HTTOPRIGHT},    {370, 3, PF_HTTOPRIGHT},   {399, 150, PF_HTRIGHT},
                    {7, 150, PF_HTLEFT},        {0, 299, PF_HTBOTTOMLEFT}, {200, 299, PF_HTBOTTOM},
                    {399, 299, PF_HTBOTTOMRIGHT}, {392, 270, PF_HTBOTTOMRIGHT},
                    // The caption: icon, bar, minimise, maximise, close; its
                    // bottom line is caption.
                    {8, 8, PF_HTSYSMENU},       {29, 29, PF_HTSYSMENU},    {30, 15, PF_HTCAPTION},
                    {283, 15, PF_HTCAPTION},    {284, 15, PF_HTMINBUTTON}, {319, 29, PF_HTMINBUTTON},
                    {320, 15, PF_HTMAXBUTTON},  {356, 8, PF_HTCLOSE},      {391, 29, PF_HTCLOSE},
                    {380, 30, PF_HTCAPTION},
                    {8, 31, PF_HTCLIENT},       {391, 291, PF_HTCLIENT},
                    {400, 150, PF_HTNOWHERE},   {-1, 0, PF_HTNOWHERE},     {200, 300, PF_HTNOWHERE},
                },
                "overlapped");
    // Maximised, the frame does not size.
    pf_show_window(h, PF_SW_MAXIMIZE);
    // The maximised window starts at -8, -8, so its corner is sent as a negative screen point.
    // Coordinates have to keep their sign on the way through lParam.
    PfRect r;
    pf_get_window_rect(h, &r);
    expect_hits(h, r, {{0, 0, PF_HTBORDER}, {0, 200, PF_HTBORDER}, {100, 15, PF_HTCAPTION}}, "maximised");
    // Iconic, it is all caption.
    pf_show_window(h, PF_SW_MINIMIZE);
    // Minimising moved the window, so the rectangle is read anew. Both points, the very corner
    // included, must answer as caption.
    pf_get_window_rect(h, &r);
    expect_hits(h, r, {{0, 0, PF_HTCAPTION}, {100, 20, PF_HTCAPTION}}, "iconic");
}

// Goes through the styles that change which parts a frame has. Each window is hit-tested by a
// message sent straight to it, so it does not matter that they overlap.
TEST_F(NcTest, HitTestOtherStyles) {
    const PfRect at{0, 0, 200, 100};
    // A modal dialog frame: no icon, no sizing, the close box alone.
    HWND d = make_ex(PF_WS_EX_DLGMODALFRAME, k_dialog | PF_WS_VISIBLE, at);
    // The close box spans 200 - 3 - 36 = 161 to 196. The point at 140 lies where a maximise box
    // would be and must be plain caption, since the style asks for none.
    expect_hits(d, at,
                {{1, 50, PF_HTBORDER}, {0, 0, PF_HTBORDER}, {10, 10, PF_HTCAPTION}, {140, 10, PF_HTCAPTION},
                 {161, 3, PF_HTCLOSE}, {196, 24, PF_HTCLOSE}, {100, 50, PF_HTCLIENT}},
                "dialog");
    // A tool window: a small close box, no icon.
    HWND t = make_ex(PF_WS_EX_TOOLWINDOW, k_dialog | PF_WS_THICKFRAME | PF_WS_MINIMIZEBOX | PF_WS_VISIBLE, at);
    // Small buttons are 22 wide, so the close box starts at 200 - 8 - 22 = 170 and 169 is already
    // caption. The minimise style is set but gives a tool window no button.
    expect_hits(t, at, {{170, 8, PF_HTCLOSE}, {169, 10, PF_HTCAPTION}, {10, 10, PF_HTCAPTION}, {3, 50, PF_HTLEFT}},
                "tool window");
    // One box style shows both buttons.
    HWND m = make_ex(0, k_dialog | PF_WS_MINIMIZEBOX | PF_WS_VISIBLE, PfRect{0, 0, 300, 100});
    // From the right: close from 300 - 3 - 36 = 261, maximise from 225, minimise from 189. The
    // maximise place answers with its own code although the window lacks that style.
    expect_hits(m, PfRect{0, 0, 300, 100}, {{190, 10, PF_HTMINBUTTON}, {230, 10, PF_HTMAXBUTTON}}, "minimise box");
    // A caption without a system menu has no buttons.
    HWND n = make_ex(0, PF_WS_POPUP | PF_WS_CAPTION | PF_WS_VISIBLE, at);
    // The point at 190 would be in the close box of a 200-pixel dialog; without the system menu
    // style it is caption.
    expect_hits(n, at, {{190, 10, PF_HTCAPTION}, {5, 10, PF_HTCAPTION}}, "no system menu");
    // A bordered child with scroll bars.
    HWND c = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_BORDER | PF_WS_VSCROLL | PF_WS_HSCROLL,
                     PfRect{10, 10, 110, 110}, d);
    PfRect r;
    // The child was placed in the client coordinates of d, so its screen rectangle has to be asked
    // for.
    pf_get_window_rect(c, &r);
    // Of 100 pixels the border takes 1 at each side and the bar 17, so both bars start at 100 - 1
    // - 17 = 82 and end at 98. The square where they meet belongs to neither.
    expect_hits(c, r,
                {{0, 50, PF_HTBORDER}, {1, 1, PF_HTCLIENT}, {81, 81, PF_HTCLIENT}, {82, 50, PF_HTVSCROLL},
                 {98, 1, PF_HTVSCROLL}, {50, 82, PF_HTHSCROLL}, {90, 90, PF_HTNOWHERE}},
                "scrolling child");
    // With a sizing frame the corner between the bars sizes.
    HWND g = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE | PF_WS_THICKFRAME | PF_WS_VSCROLL | PF_WS_HSCROLL, at);
    // The bars start at 200 - 8 - 17 = 175 across and 100 - 8 - 17 = 75 down, so 180, 80 is in the
    // corner and 174, 80 still on the horizontal bar.
    expect_hits(g, at, {{180, 80, PF_HTSIZE}, {174, 80, PF_HTHSCROLL}, {8, 8, PF_HTCLIENT}}, "grow box");
    // A client edge answers HTBORDER.
    HWND e = make_ex(PF_WS_EX_CLIENTEDGE, PF_WS_POPUP | PF_WS_VISIBLE, PfRect{0, 0, 50, 50});
    expect_hits(e, PfRect{0, 0, 50, 50}, {{1, 1, PF_HTBORDER}, {2, 2, PF_HTCLIENT}}, "client edge");
}

// Follows a shape region through its life: set, copied, replaced, removed, and deleted along with
// its window. A second window of the same size lies beneath, so a point cut out of the upper one
// has somewhere to fall.
TEST_F(NcTest, ShapeRegionTakesPointsOut) {
    HWND below = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {0, 0, 100, 100});
    HWND h = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {0, 0, 100, 100});
    HRGN ellipse = pf_create_elliptic_rgn(0, 0, 100, 100);
    // Drops the position messages of creation, so that the count of one below belongs to the
    // region change.
    log().clear();
    ASSERT_NE(pf_set_window_rgn(h, ellipse, false), 0);
    // As Windows, the change goes through WM_WINDOWPOSCHANGING/CHANGED.
    ASSERT_EQ(log().of(PF_WM_WINDOWPOSCHANGED).size(), 1u);
    // The false passed for redrawing turns up as the no-redraw flag.
    EXPECT_NE(log().of(PF_WM_WINDOWPOSCHANGED)[0].flags & PF_SWP_NOREDRAW, 0u);
    // The ellipse is a circle of radius 50 around 50, 50. The point 2, 2 is about 68 from its
    // centre, inside the window's rectangle but outside its shape.
    EXPECT_EQ(hit(h, 2, 2), PF_HTNOWHERE);
    EXPECT_EQ(hit(h, 50, 50), PF_HTCLIENT);
    EXPECT_EQ(pf_window_from_point(PfPoint{2, 2}), below);
    EXPECT_EQ(pf_window_from_point(PfPoint{50, 50}), h);
    // GetWindowRgn copies it.
    HRGN copy = pf_create_rect_rgn(0, 0, 0, 0);
    // The destination must be an existing region; the call fills it and returns its kind. The copy
    // stays with the test, which is why it outlives the window's region and is deleted at the end.
    EXPECT_EQ(pf_get_window_rgn(h, copy), PF_COMPLEXREGION);
    EXPECT_TRUE(pf_equal_rgn(copy, ellipse));
    // The window owns the region: a new one deletes the old.
    HRGN square = pf_create_rect_rgn(0, 0, 10, 10);
    // From here `square` belongs to the window and the test must not delete it; the same went for
    // `ellipse` after the first call.
    ASSERT_NE(pf_set_window_rgn(h, square, true), 0);
    EXPECT_EQ(pf_get_object_type(ellipse), 0u);
    EXPECT_EQ(pf_get_window_rgn(h, copy), PF_SIMPLEREGION);
    // The new shape covers only 0 to 10 in each direction, so the centre now falls through to the
    // window below.
    EXPECT_EQ(pf_window_from_point(PfPoint{50, 50}), below);
    // Destroying the window deletes it too.
    pf_destroy_window(h);
    // An object type of 0 means that the handle no longer names a GDI object.
    EXPECT_EQ(pf_get_object_type(square), 0u);
    // A region taken away leaves the whole rectangle.
    HWND k = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {0, 0, 100, 100});
    pf_set_window_rgn(k, pf_create_rect_rgn(0, 0, 5, 5), false);
    ASSERT_NE(pf_set_window_rgn(k, 0, false), 0);
    // With no region set there is nothing to copy, and the answer is the error code, not the
    // window's rectangle.
    EXPECT_EQ(pf_get_window_rgn(k, copy), PF_RGN_ERROR);
    EXPECT_EQ(pf_window_from_point(PfPoint{50, 50}), k);
    // Bad handles.
    pf_last_error_set(0);
    EXPECT_EQ(pf_set_window_rgn(k, HRGN(0x7FFF1234), false), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    // Ownership passes only when the call succeeds. This one fails on the dead window, so the
    // region is still the test's to delete.
    HRGN spare = pf_create_rect_rgn(0, 0, 1, 1);
    EXPECT_EQ(pf_set_window_rgn(h, spare, false), 0);  // h is dead
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    pf_delete_object(spare);
    pf_delete_object(copy);
}

// Stands in for a window that lets the mouse through: every hit test is declined, and other
// messages take the recording procedure's usual path.
LRESULT transparent_proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == PF_WM_NCHITTEST) return PF_HTTRANSPARENT;
    return record_proc_w(h, m, wp, lp);
}

// Searches down through nested children by screen point. The top window's border shifts its
// children by 1, so `shown` at client 10 to 60 covers 111 to 161 on the screen, and `inner`, 5
// further in, covers 116 to 131.
TEST_F(NcTest, WindowFromPointThroughChildren) {
    HWND back = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {0, 0, 400, 400});
    HWND top = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE | PF_WS_BORDER, {100, 100, 300, 300});
    // Children in client coordinates (the client starts at 101, 101).
    HWND shown = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {10, 10, 60, 60}, top);
    HWND inner = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {5, 5, 20, 20}, shown);
    make_ex(0, PF_WS_CHILD, {70, 10, 120, 60}, top);                                   // hidden
    make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_DISABLED, {10, 70, 60, 120}, top);  // disabled
    HWND clear = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {130, 10, 180, 60}, top);
    HWND under_clear = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {130, 10, 150, 30}, top);
    // The procedure is exchanged after creation, so the window is made with the recording one and
    // turns transparent only for the searches below.
    pf_set_window_long_ptr_w(clear, PF_GWLP_WNDPROC, intptr_t(transparent_proc));
    struct Case {
        const char* what;
        PfPoint at;
        HWND expected;
    } cases[] = {
        {"a child", {150, 150}, shown},
        {"a grandchild", {121, 121}, inner},
        {"a hidden child is passed over", {181, 121}, top},
        {"a disabled child is passed over", {121, 181}, top},
        {"HTTRANSPARENT lets the window beneath have it", {241, 121}, under_clear},
        {"HTTRANSPARENT down to the parent", {261, 151}, top},
        {"the border of the window", {100, 100}, top},
        {"the window behind", {50, 50}, back},
        {"no window", {450, 450}, 0},
    };
    // The two transparent cases differ by the window beneath: 241, 121 is also inside
    // `under_clear`, which covers 231 to 251 by 111 to 131, whereas 261, 151 is outside it and
    // goes to the parent.
    for (const Case& c : cases) EXPECT_EQ(pf_window_from_point(c.at), c.expected) << c.what;
    // A disabled top-level window is still found; a hidden one is not.
    pf_enable_window(top, false);
    EXPECT_EQ(pf_window_from_point(PfPoint{150, 150}), shown);
    EXPECT_EQ(pf_window_from_point(PfPoint{101, 290}), top);
    // Hiding the parent takes its children out of the search too: 121, 121 gave `inner` before and
    // now gives the window behind.
    pf_show_window(top, PF_SW_HIDE);
    EXPECT_EQ(pf_window_from_point(PfPoint{121, 121}), back);
}

// Here points are in the parent's client coordinates, and hidden, disabled and transparent
// children count unless a flag skips them. A point in the parent but in no eligible child gives
// the parent itself; a point outside gives 0. The right edge is outside: 300 in a client area 300
// wide finds nothing.
TEST_F(NcTest, ChildWindowFromPointLooksOneLevelDown) {
    HWND top = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {0, 0, 300, 300});
    HWND shown = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {10, 10, 60, 60}, top);
    make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {5, 5, 20, 20}, shown);
    HWND hidden = make_ex(0, PF_WS_CHILD, {70, 10, 120, 60}, top);
    HWND disabled = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_DISABLED, {10, 70, 60, 120}, top);
    HWND clear = make_ex(PF_WS_EX_TRANSPARENT, PF_WS_CHILD | PF_WS_VISIBLE, {130, 10, 180, 60}, top);
    struct Case {
        PfPoint at;
        uint32_t flags;
        HWND expected;
    } cases[] = {
        {{20, 20}, PF_CWP_ALL, shown},  // not the grandchild
        {{80, 20}, PF_CWP_ALL, hidden},
        {{80, 20}, PF_CWP_SKIPINVISIBLE, top},
        {{20, 80}, PF_CWP_ALL, disabled},
        {{20, 80}, PF_CWP_SKIPDISABLED, top},
        {{140, 20}, PF_CWP_ALL, clear},
        {{140, 20}, PF_CWP_SKIPTRANSPARENT, top},
        {{250, 250}, PF_CWP_ALL, top},
        {{-1, 5}, PF_CWP_ALL, 0},
        {{300, 5}, PF_CWP_ALL, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf_child_window_from_point_ex(top, c.at, c.flags), c.expected) << c.at.x << "," << c.at.y;
    // The form without flags behaves as PF_CWP_ALL and so finds the hidden child.
    EXPECT_EQ(pf_child_window_from_point(top, PfPoint{80, 20}), hidden);
    pf_last_error_set(0);
    // The sum keeps the low word of a live handle and changes the high one; it must be refused and
    // not taken for `top`.
    EXPECT_EQ(pf_child_window_from_point(top + 0x10000, PfPoint{1, 1}), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
}

// Runs one window through a chain of clicks, each of which acts on the state left by the one
// before. The order of the cases therefore matters: the same click on the maximise button gives
// maximise first and restore the second time.
TEST_F(NcTest, NonClientClicksGiveSystemCommands) {
    HWND h = make_ex(0, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, {100, 100, 500, 400});
    // A screen point that must arrive unchanged in the lParam of the system command. It need not
    // lie on the part named by the hit code, since the handler goes by the code.
    LPARAM at = pf_make_lparam(150, 110);
    // The low digits of the command say what is dragged: a move carries the caption's hit code 2,
    // and a size carries the edge counted from 1 at the left, so HTLEFT (10) gives 1 and
    // HTBOTTOMRIGHT (17) gives 8.
    struct Case {
        uint32_t message;
        int32_t hit;
        WPARAM command;  // 0: none
    } cases[] = {
        {PF_WM_NCLBUTTONDOWN, PF_HTCAPTION, PF_SC_MOVE | 2},
        {PF_WM_NCLBUTTONDOWN, PF_HTLEFT, PF_SC_SIZE | 1},
        {PF_WM_NCLBUTTONDOWN, PF_HTBOTTOMRIGHT, PF_SC_SIZE | 8},
        {PF_WM_NCLBUTTONDOWN, PF_HTBORDER, 0},
        {PF_WM_NCLBUTTONDOWN, PF_HTMAXBUTTON, PF_SC_MAXIMIZE},
        {PF_WM_NCLBUTTONDOWN, PF_HTMAXBUTTON, PF_SC_RESTORE},  // now maximised
        {PF_WM_NCLBUTTONDBLCLK, PF_HTCAPTION, PF_SC_MAXIMIZE},
        {PF_WM_NCLBUTTONDBLCLK, PF_HTCAPTION, PF_SC_RESTORE},
        {PF_WM_NCLBUTTONDOWN, PF_HTMINBUTTON, PF_SC_MINIMIZE},
        {PF_WM_NCLBUTTONDBLCLK, PF_HTCAPTION, PF_SC_RESTORE},  // iconic
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one command below is this click's alone.
        log().clear();
        pf_send_message(h, c.message, WPARAM(c.hit), at);
        std::vector<Rec> commands = log().of(PF_WM_SYSCOMMAND);
        if (!c.command) {
            EXPECT_TRUE(commands.empty()) << c.hit;
            continue;
        }
        ASSERT_EQ(commands.size(), 1u) << c.hit;
        EXPECT_EQ(commands[0].wparam, c.command) << c.hit;
        EXPECT_EQ(commands[0].lparam, at) << c.hit;
    }
    // The last case restored the window from its icon, so the chain ends in the normal state,
    // which the move below starts from.
    EXPECT_FALSE(pf_is_iconic(h));
    EXPECT_FALSE(pf_is_zoomed(h));
    // Without a display there is no move or size loop: its bounds only.
    log().clear();
    pf_send_message(h, PF_WM_NCLBUTTONDOWN, PF_HTCAPTION, at);
    EXPECT_EQ(log().messages(h),
              (std::vector<uint32_t>{PF_WM_NCLBUTTONDOWN, PF_WM_SYSCOMMAND, PF_WM_ENTERSIZEMOVE, PF_WM_EXITSIZEMOVE}));
    // A window without the maximise box does not maximise from its caption.
    HWND d = make_ex(0, k_dialog | PF_WS_VISIBLE, {0, 0, 200, 100});
    // The dialog has a caption but no maximise box, and the double-click must leave its size
    // alone.
    pf_send_message(d, PF_WM_NCLBUTTONDBLCLK, PF_HTCAPTION, 0);
    EXPECT_FALSE(pf_is_zoomed(d));
    // The close box closes.
    log().clear();
    // The whole way from button to WM_CLOSE to destruction runs inside this one send, so the
    // window is gone when it returns.
    pf_send_message(d, PF_WM_NCLBUTTONDOWN, PF_HTCLOSE, 0);
    EXPECT_FALSE(pf_is_window(d));
    EXPECT_EQ(log().of(PF_WM_CLOSE).size(), 1u);
}

// Sends messages to a child whose default handling hands them to the parent, and checks which
// windows see them and with what parameters.
TEST_F(NcTest, ContextMenuWheelAndActivationGoUpToParents) {
    HWND top = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE, {100, 100, 300, 300});
    HWND child = make_ex(0, PF_WS_CHILD | PF_WS_VISIBLE, {10, 20, 60, 60}, top);
    log().clear();
    pf_send_message(child, PF_WM_RBUTTONUP, 0, pf_make_lparam(5, 6));
    // WM_CONTEXTMENU with the screen point, passed on to the parent.
    const LPARAM screen = pf_make_lparam(115, 126);
    // The child's client area starts at 110, 120 on the screen, so the client point 5, 6 becomes
    // 115, 126. wParam names the child in both records: the parent learns where the click was, not
    // merely that it was asked.
    EXPECT_EQ(log().all(), (std::vector<Rec>{{child, PF_WM_RBUTTONUP, 0, pf_make_lparam(5, 6), 0},
                                             {child, PF_WM_CONTEXTMENU, WPARAM(child), screen, 0},
                                             {top, PF_WM_CONTEXTMENU, WPARAM(child), screen, 0}}));
    log().clear();
    pf_send_message(child, PF_WM_NCRBUTTONUP, PF_HTBORDER, screen);
    // One for the child and one for the parent, as with the client click; the non-client message
    // already carries a screen point.
    EXPECT_EQ(log().of(PF_WM_CONTEXTMENU).size(), 2u);
    log().clear();
    // The wheel's turn is in the high word of wParam. The parent gets both parameters untouched.
    pf_send_message(child, PF_WM_MOUSEWHEEL, WPARAM(120u << 16), screen);
    EXPECT_EQ(log().all(), (std::vector<Rec>{{child, PF_WM_MOUSEWHEEL, WPARAM(120u << 16), screen, 0},
                                             {top, PF_WM_MOUSEWHEEL, WPARAM(120u << 16), screen, 0}}));
    log().clear();
    // The low word holds the hit code and the high word the mouse message that caused the
    // question.
    LPARAM how = pf_make_lparam(PF_HTCLIENT, int32_t(PF_WM_LBUTTONDOWN));
    EXPECT_EQ(pf_send_message(child, PF_WM_MOUSEACTIVATE, WPARAM(top), how), 1);  // MA_ACTIVATE
    EXPECT_EQ(log().messages(), (std::vector<uint32_t>{PF_WM_MOUSEACTIVATE, PF_WM_MOUSEACTIVATE}));
    // The answer 1 lets the change of activation go ahead.
    EXPECT_EQ(pf_send_message(top, PF_WM_NCACTIVATE, 1, 0), 1);
}

TEST_F(NcTest, SetCursorByHitCode) {
    // A class with its own cursor is needed for the client case: the other window's class has
    // none, and its client area must leave the cursor as it is.
    PfWndClassW wc;
    wc.proc = record_proc_w;
    wc.instance = k_instance;
    wc.cursor = pf_load_cursor(PF_IDC_IBEAM);
    wc.class_name = u"Beam W";
    ASSERT_NE(pf_register_class_w(wc), 0);
    HWND top = make_ex(0, PF_WS_POPUP | PF_WS_VISIBLE | PF_WS_THICKFRAME, {0, 0, 200, 200});
    HWND edit = pf_create_window_ex_w(0, u"Beam W", u"", PF_WS_CHILD | PF_WS_VISIBLE, 10, 10, 50, 50, top, 0,
                                      k_instance, nullptr);
    struct Case {
        HWND hwnd;
        int32_t hit;
        LRESULT answer;
        uint32_t cursor;
    } cases[] = {
        {edit, PF_HTCLIENT, 1, PF_IDC_IBEAM},      {top, PF_HTLEFT, 1, PF_IDC_SIZEWE},
        {top, PF_HTBOTTOM, 1, PF_IDC_SIZENS},      {top, PF_HTTOPLEFT, 1, PF_IDC_SIZENWSE},
        {top, PF_HTBOTTOMLEFT, 1, PF_IDC_SIZENESW}, {top, PF_HTCAPTION, 1, PF_IDC_ARROW},
        // A class without a cursor leaves the cursor to the program.
        {top, PF_HTCLIENT, 0, PF_IDC_ARROW},
    };
    for (const Case& c : cases) {
        // Puts a known cursor back before each case. Without it the last case, where nothing may
        // be set, would compare against the cursor left by an earlier one.
        pf_set_cursor(pf_load_cursor(PF_IDC_ARROW));
        LRESULT r = pf_send_message(c.hwnd, PF_WM_SETCURSOR, WPARAM(c.hwnd),
                                    pf_make_lparam(c.hit, int32_t(PF_WM_MOUSEMOVE)));
        EXPECT_EQ(r, c.answer) << c.hit;
        EXPECT_EQ(pf_cursor_stock_id(pf_get_cursor()), c.cursor) << c.hit;
    }
    // A child asks its parent first; a parent that sets the cursor ends it.
    pf_set_window_long_ptr_w(top, PF_GWLP_WNDPROC,
                             intptr_t(+[](HWND h, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
                                 // The plus sign before the lambda turns it into a plain function
                                 // pointer, which can be stored as the window procedure. That
                                 // works only while the lambda captures nothing.
                                 if (m == PF_WM_SETCURSOR) {
                                     pf_set_cursor(pf_load_cursor(PF_IDC_HAND));
                                     return 1;
                                 }
                                 return record_proc_w(h, m, wp, lp);
                             }));
    // Sent to the child, whose class cursor is the beam. The hand shows that the parent was asked
    // first and that its answer of 1 kept the child from setting its own.
    pf_send_message(edit, PF_WM_SETCURSOR, WPARAM(edit), pf_make_lparam(PF_HTCLIENT, int32_t(PF_WM_MOUSEMOVE)));
    EXPECT_EQ(pf_cursor_stock_id(pf_get_cursor()), PF_IDC_HAND);
    pf_set_cursor(pf_load_cursor(PF_IDC_ARROW));
    // Destroying the parent destroys the child with it. The class must have no windows left before
    // it can be unregistered.
    pf_destroy_window(top);
    EXPECT_TRUE(pf_unregister_class_w(u"Beam W", k_instance));
}

TEST_F(NcTest, MaximiseFillsTheWorkAreaWithTheFrameOutside) {
    HWND h = make_ex(0, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, {100, 100, 500, 400});
    log().clear();
    pf_show_window(h, PF_SW_MAXIMIZE);
    PfRect r;
    pf_get_window_rect(h, &r);
    // 1920 by 1080 less the 40-pixel taskbar; the 8-pixel frame outside.
    EXPECT_EQ(r, (PfRect{-8, -8, 1928, 1048}));
    // Frame and caption come off the outer size of 1936 by 1056: 1936 - 16 = 1920 across and 1056
    // - 31 - 8 = 1017 down. The frame hangs over the work area, so the client area has its full
    // width.
    pf_get_client_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, 1920, 1017}));
    // The defaults WM_GETMINMAXINFO offers.
    pf_set_window_long_ptr_w(h, PF_GWLP_WNDPROC,
                             intptr_t(+[](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
                                 if (m == PF_WM_GETMINMAXINFO) {
                                     // Checked before the message is handled, so these are the
                                     // values offered to the window and not ones it has changed.
                                     // The largest size is the work area plus 8 on each side, 1920
                                     // + 16 by 1040 + 16; the largest track size uses the whole
                                     // screen's height, 1080 + 16. The least track height is the
                                     // caption and both frames, 23 + 16 = 39.
                                     const auto* mmi = reinterpret_cast<const PfMinMaxInfo*>(lp);
                                     EXPECT_EQ(mmi->max_size, (PfPoint{1936, 1056}));
                                     EXPECT_EQ(mmi->max_position, (PfPoint{-8, -8}));
                                     EXPECT_EQ(mmi->min_track_size, (PfPoint{136, 39}));
                                     EXPECT_EQ(mmi->max_track_size, (PfPoint{1936, 1096}));
                                 }
                                 return record_proc_w(w, m, wp, lp);
                             }));
    // Restores first, because the window is still maximised from above and only a fresh maximise
    // asks for the limits again. The second restore gives the monitor part below a normal window
    // to move.
    pf_show_window(h, PF_SW_RESTORE);
    pf_show_window(h, PF_SW_MAXIMIZE);
    pf_show_window(h, PF_SW_RESTORE);
    // Takes the checking procedure off again: its numbers hold for the single default monitor, not
    // for the two set up next.
    pf_set_window_long_ptr_w(h, PF_GWLP_WNDPROC, intptr_t(record_proc_w));

    // On a second monitor it fills that one's work area.
    PfMonitorDesc two[2];
    // The monitors differ in size, and the second has its reserved strip at the top, 100 to 130,
    // so using the wrong monitor or the wrong rectangle gives different numbers.
    two[0].rect = {0, 0, 1920, 1080};
    two[0].work = {0, 0, 1920, 1040};
    two[0].primary = true;
    two[1].rect = {1920, 100, 3200, 1124};
    two[1].work = {1920, 130, 3200, 1124};
    ASSERT_TRUE(pf_monitors_set(two, 2));
    // The window now lies wholly on the second monitor, which is what selects the work area to
    // fill.
    pf_move_window(h, 2000, 300, 400, 300, true);
    pf_show_window(h, PF_SW_MAXIMIZE);
    pf_get_window_rect(h, &r);
    // The second work area {1920, 130, 3200, 1124} with 8 pixels added on every side. The left
    // edge thus reaches 8 pixels into the first monitor.
    EXPECT_EQ(r, (PfRect{1912, 122, 3208, 1132}));
    pf_show_window(h, PF_SW_RESTORE);
    pf_get_window_rect(h, &r);
    // Restoring brings back the rectangle from before this maximise, on the second monitor, not
    // the place where the window was created.
    EXPECT_EQ(r, (PfRect{2000, 300, 2400, 600}));

    // A dialog frame is 3 pixels.
    HWND d = make_ex(0, k_dialog | PF_WS_MAXIMIZEBOX | PF_WS_VISIBLE, {0, 0, 200, 100});
    pf_show_window(d, PF_SW_MAXIMIZE);
    pf_get_window_rect(d, &r);
    EXPECT_EQ(r, (PfRect{-3, -3, 1923, 1043}));
}

TEST_F(NcTest, TaskbarAndTrackSizeRoundAlike) {
    // At 110 dots per inch the 40-pixel taskbar is 45.83 pixels: 46, as
    // the metrics round; the minimum track height 22 * 110 / 96 = 25.2
    // (25) + 1 + 2 * (1 + 3.4 (3) + 4.58 (5)): 44.
    pf_gdi_screen_set(PfScreen{1920, 1080, 110, 32});
    PfMonitorInfo info;
    ASSERT_TRUE(pf_get_monitor_info_w(pf_monitor_primary(), &info));
    EXPECT_EQ(info.work, (PfRect{0, 0, 1920, 1080 - 46}));
    HWND h = make_ex(0, PF_WS_OVERLAPPEDWINDOW, {0, 0, 300, 300});
    // Asks for 1 by 1, which a window with a sizing frame cannot have; the size is raised to the
    // least track size while the position is kept.
    pf_move_window(h, 0, 0, 1, 1, false);
    PfRect r;
    pf_get_window_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, pf_get_system_metrics(PF_SM_CXMINTRACK), 44}));
    // The metric is checked apart from the window, so that the limit applied and the limit
    // reported must both come to 44.
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CYMINTRACK), 44);
}

// Draws the frame into a bitmap in memory, which needs no visible window, and reads single pixels
// back.
TEST_F(NcTest, FrameDrawingInBothStates) {
    const uint32_t style = PF_WS_OVERLAPPEDWINDOW | PF_WS_VSCROLL;
    // Hidden, so never activated: its caption starts inactive.
    HWND h = make_ex(PF_WS_EX_CLIENTEDGE, style, {0, 0, 300, 200});
    HDC dc = pf_create_compatible_dc(0);
    HBITMAP bitmap = pf_create_bitmap(300, 200, 1, 32, nullptr);
    HGDIOBJ old = pf_select_object(dc, bitmap);
    // A marker colour laid under the drawing. A pixel that still has it afterwards was not drawn
    // on, which is how the test shows that the frame leaves the client area alone.
    const COLORREF untouched = pf_rgb(1, 2, 3);
    HBRUSH mark = pf_create_solid_brush(untouched);
    // Lays the marker anew each time, so nothing from the previous state can be mistaken for fresh
    // drawing.
    auto draw = [&]() {
        pf_fill_rect(dc, PfRect{0, 0, 300, 200}, mark);
        win::frame_draw(h, dc);
    };
    // The colour is kept as a system colour index and looked up when compared, so the table does
    // not depend on the actual colour values.
    struct Pixel {
        const char* what;
        int32_t x, y;
        int32_t color;  // COLOR_*, -1 untouched
    };
    auto check = [&](const std::vector<Pixel>& pixels, const char* state) {
        for (const Pixel& p : pixels) {
            COLORREF want = p.color < 0 ? untouched : pf_get_sys_color(p.color);
            EXPECT_EQ(pf_get_pixel(dc, p.x, p.y), want) << state << ": " << p.what;
        }
    };
    draw();
    // The points follow from the frame's parts: the client edge fills columns 8 and 9 inside the
    // 8-pixel frame, and its last row is 200 - 8 - 1 = 191. The scroll bar lies inside the edge,
    // from 300 - 8 - 2 - 17 = 273 to 289.
    check({{"outer line", 0, 100, PF_COLOR_WINDOWFRAME},
           {"sizing border", 4, 100, PF_COLOR_INACTIVEBORDER},
           {"caption", 150, 12, PF_COLOR_INACTIVECAPTION},
           {"caption line", 150, 30, PF_COLOR_BTNFACE},
           // The close box (256..292 by 8..30): a 10-pixel cross from
           // (269, 14) through its middle.
           {"close cross", 274, 19, PF_COLOR_INACTIVECAPTIONTEXT},
           {"close box off the cross", 260, 10, PF_COLOR_INACTIVECAPTION},
           {"client edge, outer", 8, 100, PF_COLOR_BTNSHADOW},
           {"client edge, inner", 9, 100, PF_COLOR_3DDKSHADOW},
           {"client edge, bottom", 100, 191, PF_COLOR_BTNHIGHLIGHT},
           {"scroll bar", 285, 100, PF_COLOR_SCROLLBAR},
           {"client", 100, 100, -1}},
          "inactive");
    // Changes the stored activation state, which the drawing then goes by; the window itself stays
    // hidden.
    EXPECT_EQ(pf_send_message(h, PF_WM_NCACTIVATE, 1, 0), 1);
    draw();
    check({{"sizing border", 4, 100, PF_COLOR_ACTIVEBORDER}, {"caption", 150, 12, PF_COLOR_ACTIVECAPTION}}, "active");
    // The title is written in the caption font, left of the buttons.
    pf_set_window_text_w(h, u"Ostrel");
    draw();
    int inked = 0;
    for (int32_t y = 8; y < 30; ++y)
        for (int32_t x = 30; x < 284; ++x) inked += pf_get_pixel(dc, x, y) != pf_get_sys_color(PF_COLOR_ACTIVECAPTION);
    EXPECT_GT(inked, 20);
    EXPECT_EQ(pf_get_pixel(dc, 200, 12), pf_get_sys_color(PF_COLOR_ACTIVECAPTION));  // past the text
    // The bitmap has to leave the device context before it can be deleted, so the old one is
    // selected back first and the context goes last.
    pf_select_object(dc, old);
    pf_delete_object(bitmap);
    pf_delete_object(mark);
    pf_delete_dc(dc);
}

// Reads the window's own surface, so it covers what the messages draw by themselves, without a
// direct call to the drawing function.
TEST_F(NcTest, PaintingDrawsTheFrameOnTheWindowSurface) {
    HWND h = make_ex(0, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, {100, 100, 400, 300});
    pump();  // WM_PAINT: BeginPaint sends WM_NCPAINT
    // Takes window coordinates, so the frame is included and 150, 12 is in the caption wherever
    // the window stands. The surface keeps red in bits 16 to 23 and blue in the lowest eight, and
    // the colour is put together anew for comparison: 0x112233 becomes pf_rgb(0x11, 0x22, 0x33).
    auto pixel = [&](int32_t x, int32_t y) {
        uint32_t px = 0;
        EXPECT_TRUE(pf_win_surface_pixels(h, PfRect{x, y, x + 1, y + 1}, &px));
        return pf_rgb(uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px));
    };
    // Made visible, the window was activated.
    EXPECT_EQ(pixel(150, 12), pf_get_sys_color(PF_COLOR_ACTIVECAPTION));
    EXPECT_EQ(pixel(4, 100), pf_get_sys_color(PF_COLOR_ACTIVEBORDER));
    // WM_NCACTIVATE's default draws the caption at once.
    pf_send_message(h, PF_WM_NCACTIVATE, 0, 0);
    // No messages are pumped between the send and this read, so a frame that merely waited for the
    // next paint would still show the active colour.
    EXPECT_EQ(pixel(150, 12), pf_get_sys_color(PF_COLOR_INACTIVECAPTION));
    EXPECT_EQ(pixel(4, 100), pf_get_sys_color(PF_COLOR_INACTIVEBORDER));
    // lParam -1 changes the state without drawing.
    pf_send_message(h, PF_WM_NCACTIVATE, 1, -1);
    // The state is active again but the surface still shows the inactive colour, which proves that
    // nothing was drawn.
    EXPECT_EQ(pixel(150, 12), pf_get_sys_color(PF_COLOR_INACTIVECAPTION));
}

}  // namespace
}  // namespace kx::wintest
