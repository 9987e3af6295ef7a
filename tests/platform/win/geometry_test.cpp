// Window geometry and show state: rectangles and coordinates, SetWindowPos
// flags and z-order, minimise / maximise / restore with their messages and
// the placement, and enabling.

#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

using GeometryTest = WinTest;

// The next window down in the z-order, or 0 after the lowest, which ends the walk in top_order.
HWND walk_next(HWND h) { return pf_get_window(h, PF_GW_HWNDNEXT); }

// Handles from the top of the z-order to the bottom. The walk starts at the first sibling, so it
// does not matter which of the windows is passed in. Hidden windows are listed too; the z-order
// test makes its windows without WS_VISIBLE.
std::vector<HWND> top_order(HWND any) {
    std::vector<HWND> out;
    for (HWND h = pf_get_window(any, PF_GW_HWNDFIRST); h; h = walk_next(h)) out.push_back(h);
    return out;
}

// Three nested windows without frames, so client and window origins coincide. On the screen p
// starts at (10, 20), c at (15, 26) and g at (16, 28), each the sum of its own position and its
// parents'.
TEST_F(GeometryTest, RectanglesAndCoordinates) {
    HWND p = make(PF_WS_POPUP, 0, 10, 20, 300, 200);
    HWND c = make(PF_WS_CHILD, p, 5, 6, 50, 40);
    HWND g = make(PF_WS_CHILD, c, 1, 2, 10, 10);
    PfRect r;
    ASSERT_TRUE(pf_get_window_rect(c, &r));
    EXPECT_EQ(r, (PfRect{15, 26, 65, 66}));
    ASSERT_TRUE(pf_get_window_rect(g, &r));
    EXPECT_EQ(r, (PfRect{16, 28, 26, 38}));
    // Client coordinates start at the window's own corner, so just the size is left.
    ASSERT_TRUE(pf_get_client_rect(c, &r));
    EXPECT_EQ(r, (PfRect{0, 0, 50, 40}));
    PfPoint pt{1, 1};
    // (1, 1) in c plus c's origin (15, 26) gives (16, 27); less g's origin (16, 28) that is (0,
    // -1). A point outside the window is not clamped.
    ASSERT_TRUE(pf_client_to_screen(c, &pt));
    EXPECT_EQ(pt, (PfPoint{16, 27}));
    ASSERT_TRUE(pf_screen_to_client(g, &pt));
    EXPECT_EQ(pt, (PfPoint{0, -1}));
    PfPoint pts[2] = {{0, 0}, {3, 4}};
    // The points are changed in place and the shift is returned, x in the low half and y in the
    // high half. From g to p it is (5 + 1, 6 + 2) = (6, 8), which takes (3, 4) to (9, 12).
    int32_t offset = pf_map_window_points(g, p, pts, 2);
    EXPECT_EQ(offset, pf_make_lparam(6, 8));
    EXPECT_EQ(pts[1], (PfPoint{9, 12}));
    pf_last_error_set(0);
    // pts[0] still holds (6, 8) from the call before, so g's origin taken off gives (-10, -20).
    // The halves of the returned shift must be read as signed here.
    offset = pf_map_window_points(0, g, pts, 1);  // from the screen
    EXPECT_EQ(pf_point_from_lparam(offset), (PfPoint{-16, -28}));
    EXPECT_EQ(pts[0], (PfPoint{-10, -20}));
}

// The rows run on one window and build on each other: "size" keeps the place (20, 30) that "move"
// left, and "same place and size" repeats what the row before it ended with. Reordering them
// changes the expected rectangles.
TEST_F(GeometryTest, SetWindowPosFlags) {
    HWND p = make(PF_WS_POPUP, 0, 0, 0, 400, 400);
    HWND c = make(PF_WS_CHILD, p, 10, 10, 50, 50);
    // Bits added to the reported flags when the client area kept its size or its place. The last
    // row asks for neither and still gets both, as nothing changed.
    const uint32_t ns = PF_SWP_NOCLIENTSIZE, nm = PF_SWP_NOCLIENTMOVE;
    struct Case {
        const char* what;
        // x and y count for nothing with NOMOVE, cx and cy for nothing with NOSIZE; such rows give
        // zeros there.
        int32_t x, y, cx, cy;
        uint32_t flags;
        // The full list in order. WM_NCCALCSIZE is expected just where the size changes or the
        // frame is declared changed, WM_MOVE and WM_SIZE just where that part really differs.
        std::vector<uint32_t> messages;
        uint32_t changed_flags;  // as WM_WINDOWPOSCHANGED reports them
        PfRect rect;             // in the parent's client coordinates
    } cases[] = {
        {"move", 20, 30, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER,
         {PF_WM_WINDOWPOSCHANGING, PF_WM_WINDOWPOSCHANGED, PF_WM_MOVE}, PF_SWP_NOSIZE | PF_SWP_NOZORDER | ns,
         {20, 30, 70, 80}},
        {"size", 0, 0, 60, 70, PF_SWP_NOMOVE | PF_SWP_NOZORDER,
         {PF_WM_WINDOWPOSCHANGING, PF_WM_NCCALCSIZE, PF_WM_WINDOWPOSCHANGED, PF_WM_SIZE},
         PF_SWP_NOMOVE | PF_SWP_NOZORDER | nm, {20, 30, 80, 100}},
        {"move and size", 1, 2, 3, 4, PF_SWP_NOZORDER,
         {PF_WM_WINDOWPOSCHANGING, PF_WM_NCCALCSIZE, PF_WM_WINDOWPOSCHANGED, PF_WM_MOVE, PF_WM_SIZE},
         PF_SWP_NOZORDER, {1, 2, 4, 6}},
        {"frame changed", 0, 0, 0, 0, PF_SWP_FRAMECHANGED | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER,
         {PF_WM_WINDOWPOSCHANGING, PF_WM_NCCALCSIZE, PF_WM_WINDOWPOSCHANGED},
         PF_SWP_FRAMECHANGED | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | ns | nm, {1, 2, 4, 6}},
        {"no changing message", 5, 5, 0, 0, PF_SWP_NOSENDCHANGING | PF_SWP_NOSIZE | PF_SWP_NOZORDER,
         {PF_WM_WINDOWPOSCHANGED, PF_WM_MOVE}, PF_SWP_NOSENDCHANGING | PF_SWP_NOSIZE | PF_SWP_NOZORDER | ns,
         {5, 5, 8, 9}},
        {"same place and size", 5, 5, 3, 4, PF_SWP_NOZORDER, {PF_WM_WINDOWPOSCHANGING, PF_WM_WINDOWPOSCHANGED},
         PF_SWP_NOZORDER | ns | nm, {5, 5, 8, 9}},
    };
    for (const Case& k : cases) {
        log().clear();
        // The 0 for the window to go behind has no effect, as each row sets NOZORDER.
        ASSERT_TRUE(pf_set_window_pos(c, 0, k.x, k.y, k.cx, k.cy, k.flags)) << k.what;
        EXPECT_EQ(log().messages(c), k.messages) << k.what;
        EXPECT_EQ(log().of(PF_WM_WINDOWPOSCHANGED).at(0).flags, k.changed_flags) << k.what;
        PfRect r;
        pf_get_window_rect(c, &r);
        EXPECT_EQ(r, k.rect) << k.what;  // p is at the screen's origin
    }
    // MoveWindow is SetWindowPos without a z-order change.
    log().clear();
    // The table left the window at (5, 5) with size 3 x 4, so both place and size change and both
    // messages come.
    ASSERT_TRUE(pf_move_window(c, 0, 0, 10, 10, true));
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).lparam, pf_make_lparam(10, 10));
    EXPECT_EQ(log().of(PF_WM_MOVE).at(0).lparam, pf_make_lparam(0, 0));
}

// Limits are applied to the size asked for before WM_NCCALCSIZE, which is why WM_GETMINMAXINFO
// comes ahead of it. The corner stays at (0, 0), so no WM_MOVE is expected.
TEST_F(GeometryTest, SizeOfAnOverlappedWindowStaysWithinItsLimits) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 300);
    log().clear();
    ASSERT_TRUE(pf_move_window(h, 0, 0, 50, 10, true));
    PfRect r;
    pf_get_window_rect(h, &r);
    // 50 x 10 is raised to the smallest size, in each direction by itself.
    EXPECT_EQ(r, (PfRect{0, 0, 136, 39}));
    EXPECT_EQ(log().messages(h),
              (std::vector<uint32_t>{PF_WM_WINDOWPOSCHANGING, PF_WM_GETMINMAXINFO, PF_WM_NCCALCSIZE,
                                     PF_WM_WINDOWPOSCHANGED, PF_WM_SIZE}));
    ASSERT_TRUE(pf_move_window(h, 0, 0, 5000, 5000, true));
    pf_get_window_rect(h, &r);
    // 5000 x 5000 is cut to the size that a maximised window gets in MinimiseMaximiseRestore.
    EXPECT_EQ(r, (PfRect{0, 0, 1920, 1080}));
}

// Topmost windows form a group above the plain ones. Each step moves one window and checks the
// whole order, and where a window changes group also its WS_EX_TOPMOST bit. The steps depend on
// the order left by those before.
TEST_F(GeometryTest, ZOrderOfTopLevelWindows) {
    HWND a = make(PF_WS_POPUP);
    HWND b = make(PF_WS_POPUP);
    HWND c = make(PF_WS_POPUP);
    // Each new window goes on top, so the last one made comes first.
    EXPECT_EQ(top_order(a), (std::vector<HWND>{c, b, a}));
    // Place and size are kept, so the zeros passed below have no effect and the order alone
    // changes.
    const uint32_t z = PF_SWP_NOMOVE | PF_SWP_NOSIZE;
    pf_set_window_pos(a, PF_HWND_TOP, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{a, c, b}));
    pf_set_window_pos(b, PF_HWND_TOPMOST, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{b, a, c}));
    EXPECT_EQ(uint32_t(pf_get_window_long(b, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST, PF_WS_EX_TOPMOST);
    // A new window comes on top of the others, below the topmost ones.
    HWND d = make(PF_WS_POPUP);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{b, d, a, c}));
    // c is plain, so the top for it is just under the topmost b.
    pf_set_window_pos(c, PF_HWND_TOP, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{b, c, d, a}));
    // Going below a topmost window makes a window topmost; below a plain
    // one, plain.
    pf_set_window_pos(a, b, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{b, a, c, d}));
    EXPECT_NE(uint32_t(pf_get_window_long(a, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST, 0u);
    // a leaves the topmost group for the top of the plain one. That is the place it already had,
    // so the style bit is what shows the change.
    pf_set_window_pos(a, PF_HWND_NOTOPMOST, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{b, a, c, d}));
    EXPECT_EQ(uint32_t(pf_get_window_long(a, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST, 0u);
    // Going to the bottom also takes a window out of the topmost group.
    pf_set_window_pos(b, PF_HWND_BOTTOM, 0, 0, 0, 0, z);
    EXPECT_EQ(top_order(a), (std::vector<HWND>{a, c, d, b}));
    EXPECT_EQ(uint32_t(pf_get_window_long(b, PF_GWL_EXSTYLE)) & PF_WS_EX_TOPMOST, 0u);
    // SWP_NOZORDER leaves the order as it is.
    pf_set_window_pos(b, PF_HWND_TOP, 0, 0, 0, 0, z | PF_SWP_NOZORDER);
    EXPECT_EQ(top_order(a).back(), b);
}

// pf_show_window returns whether the window was visible before the call, not whether the call
// worked.
TEST_F(GeometryTest, ShowAndHide) {
    HWND h = make(PF_WS_POPUP);
    HWND c = make(PF_WS_CHILD | PF_WS_VISIBLE, h);
    EXPECT_FALSE(pf_is_window_visible(c));  // its parent is hidden
    log().clear();
    // Hiding a hidden window changes nothing and sends nothing.
    EXPECT_FALSE(pf_show_window(h, PF_SW_HIDE));
    EXPECT_TRUE(log().all().empty());
    // The list expected below holds two position changes, one inside the other: the activation
    // raises the window with its own CHANGING and CHANGED pair, and the last WM_WINDOWPOSCHANGED
    // closes the outer one that shows it.
    EXPECT_FALSE(pf_show_window(h, PF_SW_SHOW));
    // Shown, a top-level window is activated before the change is reported.
    EXPECT_EQ(log().messages(h),
              (std::vector<uint32_t>{PF_WM_SHOWWINDOW, PF_WM_WINDOWPOSCHANGING, PF_WM_ACTIVATEAPP,
                                     PF_WM_WINDOWPOSCHANGING, PF_WM_WINDOWPOSCHANGED, PF_WM_NCACTIVATE, PF_WM_ACTIVATE,
                                     PF_WM_SETFOCUS, PF_WM_WINDOWPOSCHANGED}));
    EXPECT_TRUE(pf_is_window_visible(c));
    log().clear();
    // Already shown and active, so no message at all.
    EXPECT_TRUE(pf_show_window(h, PF_SW_SHOW));
    EXPECT_TRUE(log().all().empty());
    EXPECT_TRUE(pf_show_window(h, PF_SW_HIDE));
    // Hiding sends more than this, so the one message of interest is picked out; its wparam 0
    // means hidden.
    std::vector<Rec> shows = log().of(PF_WM_SHOWWINDOW);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].wparam, 0u);
    EXPECT_FALSE(pf_is_window_visible(h));
}

// One window goes through minimised, restored, maximised, and minimised from maximised, each state
// starting from the one before. Its normal rectangle, (100, 100) to (500, 400), must survive all
// of them.
TEST_F(GeometryTest, MinimiseMaximiseRestore) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, 100, 100, 400, 300);
    PfRect r;
    log().clear();
    EXPECT_TRUE(pf_show_window(h, PF_SW_MINIMIZE));
    // With no other window to activate, the application loses the
    // activation.
    EXPECT_EQ(log().messages(h),
              (std::vector<uint32_t>{PF_WM_WINDOWPOSCHANGING, PF_WM_NCCALCSIZE, PF_WM_WINDOWPOSCHANGED, PF_WM_MOVE,
                                     PF_WM_SIZE, PF_WM_NCACTIVATE, PF_WM_ACTIVATE, PF_WM_ACTIVATEAPP,
                                     PF_WM_KILLFOCUS}));
    // WM_SIZE tells the new state in wparam and the client size in lparam, which is 0 for a
    // minimised window.
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).wparam, PF_SIZE_MINIMIZED);
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).lparam, 0);
    EXPECT_NE(log().of(PF_WM_WINDOWPOSCHANGED).at(0).flags & PF_SWP_FRAMECHANGED, 0u);
    EXPECT_TRUE(pf_is_iconic(h));
    pf_get_window_rect(h, &r);
    // A minimised window is parked far off the screen with a size of 160 x 28 and an empty client
    // area.
    EXPECT_EQ(r, (PfRect{-32000, -32000, -32000 + 160, -32000 + 28}));
    pf_get_client_rect(h, &r);
    EXPECT_EQ(r, (PfRect{0, 0, 0, 0}));
    PfWindowPlacement wp;
    ASSERT_TRUE(pf_get_window_placement(h, &wp));
    // Three 4-byte fields, two points of 8 bytes and a rectangle of 16 make 44.
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(wp.show_cmd, uint32_t(PF_SW_SHOWMINIMIZED));
    // The placement keeps the rectangle to come back to, although the window itself now lies at
    // -32000.
    EXPECT_EQ(wp.normal_position, (PfRect{100, 100, 500, 400}));

    log().clear();
    // True because a minimised window still counts as visible.
    EXPECT_TRUE(pf_show_window(h, PF_SW_RESTORE));
    EXPECT_EQ(log().messages(h),
              (std::vector<uint32_t>{PF_WM_QUERYOPEN, PF_WM_WINDOWPOSCHANGING, PF_WM_GETMINMAXINFO, PF_WM_NCCALCSIZE,
                                     PF_WM_ACTIVATEAPP, PF_WM_WINDOWPOSCHANGING, PF_WM_WINDOWPOSCHANGED,
                                     PF_WM_NCACTIVATE, PF_WM_ACTIVATE, PF_WM_SETFOCUS, PF_WM_WINDOWPOSCHANGED,
                                     PF_WM_MOVE, PF_WM_SIZE}));
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).wparam, PF_SIZE_RESTORED);
    // The client size equals the window's 400 x 300: no frame is taken off, even with the
    // overlapped style.
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).lparam, pf_make_lparam(400, 300));
    pf_get_window_rect(h, &r);
    EXPECT_EQ(r, (PfRect{100, 100, 500, 400}));

    log().clear();
    EXPECT_TRUE(pf_show_window(h, PF_SW_MAXIMIZE));
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).wparam, PF_SIZE_MAXIMIZED);
    EXPECT_EQ(log().of(PF_WM_SIZE).at(0).lparam, pf_make_lparam(1920, 1080));
    EXPECT_TRUE(pf_is_zoomed(h));
    // Minimised from maximised, a restore maximises again.
    pf_show_window(h, PF_SW_MINIMIZE);
    ASSERT_TRUE(pf_get_window_placement(h, &wp));
    // This flag, rather than the normal rectangle, is what makes the restore below maximise.
    EXPECT_EQ(wp.flags, PF_WPF_RESTORETOMAXIMIZED);
    pf_show_window(h, PF_SW_RESTORE);
    EXPECT_TRUE(pf_is_zoomed(h));
    // Unlike a restore, this goes straight to the normal rectangle, which is unchanged since the
    // window was made.
    pf_show_window(h, PF_SW_SHOWNORMAL);
    EXPECT_FALSE(pf_is_zoomed(h));
    pf_get_window_rect(h, &r);
    EXPECT_EQ(r, (PfRect{100, 100, 500, 400}));
    // The default procedure's system commands take the same ways.
    pf_send_message(h, PF_WM_SYSCOMMAND, 0xF020, 0);  // SC_MINIMIZE
    EXPECT_TRUE(pf_is_iconic(h));
    // 0xF122 with the low four bits cleared is 0xF120. The window was normal before it was
    // minimised, so it does not come back maximised.
    pf_send_message(h, PF_WM_SYSCOMMAND, 0xF122, 0);  // SC_RESTORE, with the low bits Windows ignores
    EXPECT_FALSE(pf_is_iconic(h));
}

// A window that answers 0 to WM_QUERYOPEN stays minimised. The procedure is replaced after
// minimising, and passes all other messages on to the recording one.
TEST_F(GeometryTest, RestoreRefusedByQueryOpen) {
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 0, 10, 10);
    pf_show_window(h, PF_SW_MINIMIZE);
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // can be stored as an integer.
    WNDPROC old = reinterpret_cast<WNDPROC>(pf_set_window_long_ptr_w(
        h, PF_GWLP_WNDPROC, intptr_t(+[](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            return m == PF_WM_QUERYOPEN ? 0 : record_proc_w(w, m, wp, lp);
        })));
    // True tells of the earlier visibility and says nothing about the refusal, so the state is
    // checked by itself.
    EXPECT_TRUE(pf_show_window(h, PF_SW_RESTORE));
    EXPECT_TRUE(pf_is_iconic(h));
    pf_set_window_long_ptr_w(h, PF_GWLP_WNDPROC, intptr_t(old));
}

TEST_F(GeometryTest, ShowingMinimisedAHiddenWindowShowsIt) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, 0, 10, 10, 200, 200);
    log().clear();
    // Hidden before, hence false; the single call both shows and minimises the window.
    EXPECT_FALSE(pf_show_window(h, PF_SW_SHOWMINIMIZED));
    EXPECT_TRUE(pf_is_iconic(h));
    EXPECT_TRUE(pf_is_window_visible(h));
    EXPECT_EQ(log().of(PF_WM_SHOWWINDOW).size(), 1u);
    // The last WM_WINDOWPOSCHANGED: the activation's raise comes inside.
    EXPECT_NE(log().of(PF_WM_WINDOWPOSCHANGED).back().flags & PF_SWP_SHOWWINDOW, 0u);
}

// Setting a placement moves a normal window at once, but for a minimised one it just stores the
// rectangle for the next restore.
TEST_F(GeometryTest, PlacementSetsTheNormalRectangle) {
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 0, 10, 10);
    PfWindowPlacement wp;
    wp.show_cmd = PF_SW_SHOWNORMAL;
    // Edges, not a size: this window is 100 x 100.
    wp.normal_position = PfRect{30, 40, 130, 140};
    ASSERT_TRUE(pf_set_window_placement(h, wp));
    PfRect r;
    pf_get_window_rect(h, &r);
    EXPECT_EQ(r, wp.normal_position);
    wp.show_cmd = PF_SW_SHOWMINIMIZED;
    wp.normal_position = PfRect{50, 50, 60, 60};
    ASSERT_TRUE(pf_set_window_placement(h, wp));
    EXPECT_TRUE(pf_is_iconic(h));
    // While minimised the window's own rectangle is the parked one, so the new normal rectangle is
    // read through the placement.
    PfWindowPlacement got;
    pf_get_window_placement(h, &got);
    EXPECT_EQ(got.normal_position, wp.normal_position);
    // Now the stored rectangle becomes the window's own.
    pf_show_window(h, PF_SW_RESTORE);
    pf_get_window_rect(h, &r);
    EXPECT_EQ(r, wp.normal_position);
}

// pf_enable_window returns whether the window was disabled before the call, so false here means it
// was enabled.
TEST_F(GeometryTest, EnableAndDisable) {
    HWND h = make(PF_WS_POPUP);
    log().clear();
    EXPECT_FALSE(pf_enable_window(h, false));  // it was enabled
    // Disabling sends WM_CANCELMODE ahead of WM_ENABLE; enabling, further down, sends WM_ENABLE
    // alone with wparam 1.
    EXPECT_EQ(log().all(), (std::vector<Rec>{Rec{h, PF_WM_CANCELMODE, 0, 0, 0}, Rec{h, PF_WM_ENABLE, 0, 0, 0}}));
    EXPECT_FALSE(pf_is_window_enabled(h));
    log().clear();
    EXPECT_TRUE(pf_enable_window(h, false));  // no change, no message
    EXPECT_TRUE(log().all().empty());
    EXPECT_TRUE(pf_enable_window(h, true));
    EXPECT_EQ(log().all(), (std::vector<Rec>{Rec{h, PF_WM_ENABLE, 1, 0, 0}}));
    EXPECT_TRUE(pf_is_window_enabled(h));
}

}  // namespace
}  // namespace kx::wintest
