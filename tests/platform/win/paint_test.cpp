// Painting: update regions merged into one WM_PAINT, the order of
// WM_NCPAINT / WM_ERASEBKGND / WM_PAINT, RedrawWindow's flags, DCs over
// window surfaces clipped as Windows clips them, painting after show,
// size and move, PrintWindow, own DCs, and dead handles. Pixels are read
// back from the surfaces; the expected ones are worked out by hand from
// the small windows' places.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_paint.h"
#include "win_support.h"

namespace kx::wintest {
namespace {

constexpr COLORREF red = pf_rgb(255, 0, 0);
constexpr COLORREF green = pf_rgb(0, 255, 0);
constexpr COLORREF blue = pf_rgb(0, 0, 255);
constexpr COLORREF grey = pf_rgb(128, 128, 128);
constexpr COLORREF black = 0;

struct PaintRec {
    HWND hwnd = 0;
    PfRect paint;
    bool erase = false;
};

std::vector<PaintRec> g_paints;
bool g_destroy_in_paint = false;

// Records; WM_PAINT paints the paint rectangle in the colour the window
// keeps in GWLP_USERDATA (colour + 1; 0 paints nothing).
LRESULT paint_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    LRESULT r = 0;
    if (record(hwnd, message, wparam, lparam, &r)) return r;
    if (message != PF_WM_PAINT) return pf_def_window_proc_w(hwnd, message, wparam, lparam);
    PfPaintStruct ps;
    HDC dc = pf_begin_paint(hwnd, &ps);
    EXPECT_NE(dc, 0u);
    g_paints.push_back(PaintRec{hwnd, ps.paint, ps.erase});
    intptr_t colour = pf_get_window_long_ptr_w(hwnd, PF_GWLP_USERDATA);
    if (colour) {
        HBRUSH b = pf_create_solid_brush(COLORREF(colour - 1));
        pf_fill_rect(dc, ps.paint, b);
        pf_delete_object(b);
    }
    if (g_destroy_in_paint) pf_destroy_window(hwnd);
    pf_end_paint(hwnd, &ps);
    return 0;
}

class PaintTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_paints.clear();
        g_destroy_in_paint = false;
        grey_brush_ = pf_create_solid_brush(grey);
        blue_brush_ = pf_create_solid_brush(blue);
        reg(u"Paint", 0, grey_brush_);
        reg(u"Paint Blue", 0, blue_brush_);
        reg(u"Paint HRedraw", PF_CS_HREDRAW | PF_CS_VREDRAW, grey_brush_);
        reg(u"Paint Own", PF_CS_OWNDC, grey_brush_);
        reg(u"Paint None", 0, 0);
        reg(u"Paint ParentDC", PF_CS_PARENTDC, 0);
        reg(u"Paint ClassDC", PF_CS_CLASSDC, 0);
    }
    void TearDown() override {
        WinTest::TearDown();
        for (const char16_t* c : {u"Paint", u"Paint Blue", u"Paint HRedraw", u"Paint Own", u"Paint None",
                                  u"Paint ParentDC", u"Paint ClassDC"})
            EXPECT_TRUE(pf_unregister_class_w(c, k_instance));
        pf_delete_object(grey_brush_);
        pf_delete_object(blue_brush_);
    }
    void reg(const char16_t* name, uint32_t style, HBRUSH background) {
        PfWndClassW w;
        w.style = style;
        w.proc = paint_proc;
        w.instance = k_instance;
        w.background = background;
        w.class_name = name;
        ASSERT_NE(pf_register_class_w(w), 0);
    }
    HWND window(const char16_t* cls, uint32_t style, HWND parent, PfRect r, COLORREF paint_colour = PF_CLR_INVALID) {
        HWND h = pf_create_window_ex_w(0, cls, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                       0, k_instance, nullptr);
        EXPECT_NE(h, 0u);
        if (paint_colour != PF_CLR_INVALID) pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, intptr_t(paint_colour) + 1);
        return h;
    }
    // A pixel of a window's surface, at window coordinates of hwnd.
    static COLORREF px(HWND hwnd, int32_t x, int32_t y) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(pf_win_surface_pixels(hwnd, PfRect{x, y, x + 1, y + 1}, &v));
        return pf_rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    }
    static void fill(HDC dc, PfRect r, COLORREF c) {
        HBRUSH b = pf_create_solid_brush(c);
        EXPECT_TRUE(pf_fill_rect(dc, r, b));
        pf_delete_object(b);
    }
    static PfRect update_rect(HWND h) {
        PfRect r{-1, -1, -1, -1};
        pf_get_update_rect(h, &r, false);
        return r;
    }
    int paints(HWND h) {
        int n = 0;
        for (const Rec& r : log().of(PF_WM_PAINT)) n += r.hwnd == h;
        return n;
    }
    HBRUSH grey_brush_ = 0, blue_brush_ = 0;
};

TEST_F(PaintTest, InvalidationsMergeIntoOneWmPaint) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 100, 80});
    pump();
    EXPECT_EQ(paints(h), 1);  // showing painted it whole
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0].paint, (PfRect{0, 0, 100, 80}));
    log().clear();
    g_paints.clear();
    PfRect a{10, 10, 20, 20}, b{30, 5, 40, 15};
    EXPECT_TRUE(pf_invalidate_rect(h, &a, true));
    EXPECT_TRUE(pf_invalidate_rect(h, &b, false));
    EXPECT_EQ(pf_get_queue_status(PF_QS_PAINT) >> 16, PF_QS_PAINT);
    HRGN rgn = pf_create_rect_rgn(0, 0, 0, 0);
    EXPECT_EQ(pf_get_update_rgn(h, rgn, false), PF_COMPLEXREGION);
    EXPECT_EQ(pf_region_rects(rgn), (std::vector<PfRect>{{30, 5, 40, 10}, {10, 10, 20, 15}, {30, 10, 40, 15},
                                                          {10, 15, 20, 20}}));
    pf_delete_object(rgn);
    pump();
    EXPECT_EQ(paints(h), 1);
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0].paint, (PfRect{10, 5, 40, 20}));
    EXPECT_EQ(update_rect(h), (PfRect{0, 0, 0, 0}));
    EXPECT_EQ(pf_get_queue_status(PF_QS_PAINT) >> 16, 0u);

    // Validated before the queue gets to it: no WM_PAINT.
    log().clear();
    EXPECT_TRUE(pf_invalidate_rect(h, &a, true));
    PfRect big{0, 0, 50, 50};
    EXPECT_TRUE(pf_validate_rect(h, &big));
    pump();
    EXPECT_EQ(paints(h), 0);
    // Only part of it validated: the rest is painted.
    EXPECT_TRUE(pf_invalidate_rect(h, nullptr, false));
    EXPECT_TRUE(pf_validate_rect(h, &big));
    EXPECT_EQ(update_rect(h), (PfRect{0, 0, 100, 80}));
    HRGN part = pf_create_rect_rgn(50, 0, 100, 80);
    EXPECT_TRUE(pf_validate_rgn(h, part));
    pf_delete_object(part);
    EXPECT_EQ(update_rect(h), (PfRect{0, 50, 50, 80}));
    g_paints.clear();
    pump();
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0].paint, (PfRect{0, 50, 50, 80}));
}

TEST_F(PaintTest, HiddenWindowsWaitForTheirPaint) {
    HWND h = window(u"Paint", PF_WS_POPUP, 0, {0, 0, 40, 30});
    PfRect r{0, 0, 10, 10};
    EXPECT_TRUE(pf_invalidate_rect(h, &r, true));
    EXPECT_EQ(update_rect(h), r);  // kept
    pump();
    EXPECT_EQ(paints(h), 0);
    // A hidden parent holds back its visible child's paint too.
    HWND c = window(u"Paint", PF_WS_CHILD | PF_WS_VISIBLE, h, {0, 0, 10, 10});
    EXPECT_TRUE(pf_invalidate_rect(c, nullptr, true));
    pump();
    EXPECT_EQ(paints(c), 0);
    pf_show_window(h, PF_SW_SHOWNA);
    pump();
    EXPECT_EQ(paints(h), 1);
    EXPECT_EQ(paints(c), 1);
    // Parents before children.
    std::vector<Rec> order = log().of(PF_WM_PAINT);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].hwnd, h);
    // Hidden again: what is invalidated waits for the next show.
    pf_show_window(h, PF_SW_HIDE);
    log().clear();
    EXPECT_TRUE(pf_invalidate_rect(h, &r, true));
    EXPECT_EQ(pf_get_queue_status(PF_QS_PAINT) >> 16, 0u);
    pump();
    EXPECT_EQ(paints(h), 0);
}

TEST_F(PaintTest, BeginPaintSendsFrameAndEraseBeforeThePaintGoesOn) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {5, 5, 45, 35}, green);
    log().clear();
    pump();
    // Inside WM_PAINT, BeginPaint sends the frame (the whole window: 1)
    // and then the background.
    std::vector<uint32_t> seen = log().messages(h);
    EXPECT_EQ(seen, (std::vector<uint32_t>{PF_WM_PAINT, PF_WM_NCPAINT, PF_WM_ERASEBKGND}));
    EXPECT_EQ(log().of(PF_WM_NCPAINT).at(0).wparam, 1u);
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_FALSE(g_paints[0].erase);  // the class brush erased it
    EXPECT_EQ(px(h, 0, 0), green);
    EXPECT_EQ(px(h, 39, 29), green);

    // RDW_ERASENOW: the frame and the background at once, WM_PAINT later
    // with nothing left to erase.
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    log().clear();
    g_paints.clear();
    PfRect r{0, 0, 10, 10};
    ASSERT_TRUE(pf_redraw_window(h, &r, 0, PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_FRAME | PF_RDW_ERASENOW));
    EXPECT_EQ(log().messages(h), (std::vector<uint32_t>{PF_WM_NCPAINT, PF_WM_ERASEBKGND}));
    // Not the whole window: a region of the update area on the screen.
    EXPECT_NE(log().of(PF_WM_NCPAINT).at(0).wparam, 1u);
    EXPECT_EQ(px(h, 5, 5), grey);    // the erase filled the update area
    EXPECT_EQ(px(h, 15, 15), green);  // and only it
    log().clear();
    pump();
    EXPECT_EQ(log().messages(h), (std::vector<uint32_t>{PF_WM_PAINT}));
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_FALSE(g_paints[0].erase);

    // No background brush: WM_ERASEBKGND answers 0 and the paint must
    // erase.
    HWND n = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 10, 10});
    g_paints.clear();
    pump();
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0].hwnd, n);
    EXPECT_TRUE(g_paints[0].erase);
}

TEST_F(PaintTest, RedrawWindowFlags) {
    HWND p = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 60, 40});
    HWND c = window(u"Paint", PF_WS_CHILD | PF_WS_VISIBLE, p, {10, 10, 30, 30});
    pump();
    struct Case {
        const char* what;
        uint32_t parent_style;  // WS_CLIPCHILDREN or 0
        uint32_t flags;
        bool child_invalid;
    } cases[] = {
        {"InvalidateRect reaches the children", 0, PF_RDW_INVALIDATE, true},
        {"but not past WS_CLIPCHILDREN", PF_WS_CLIPCHILDREN, PF_RDW_INVALIDATE, false},
        {"RDW_ALLCHILDREN goes past it", PF_WS_CLIPCHILDREN, PF_RDW_INVALIDATE | PF_RDW_ALLCHILDREN, true},
        {"RDW_NOCHILDREN stops short", 0, PF_RDW_INVALIDATE | PF_RDW_NOCHILDREN, false},
    };
    for (const Case& k : cases) {
        pf_set_window_long(p, PF_GWL_STYLE, int32_t(PF_WS_POPUP | PF_WS_VISIBLE | k.parent_style));
        ASSERT_TRUE(pf_redraw_window(p, nullptr, 0, k.flags)) << k.what;
        EXPECT_EQ(update_rect(c) == (PfRect{0, 0, 20, 20}), k.child_invalid) << k.what;
        // A parent that clips its children leaves them out of its update
        // region.
        HRGN rgn = pf_create_rect_rgn(0, 0, 0, 0);
        pf_get_update_rgn(p, rgn, false);
        EXPECT_EQ(pf_pt_in_region(rgn, 15, 15), k.parent_style == 0) << k.what;
        EXPECT_TRUE(pf_pt_in_region(rgn, 5, 5)) << k.what;
        pf_delete_object(rgn);
        pump();
        EXPECT_EQ(update_rect(p), (PfRect{0, 0, 0, 0})) << k.what;
    }
    pf_set_window_long(p, PF_GWL_STYLE, int32_t(PF_WS_POPUP | PF_WS_VISIBLE));

    // RDW_INTERNALPAINT: a WM_PAINT with nothing invalid; NOINTERNALPAINT
    // takes it back.
    log().clear();
    ASSERT_TRUE(pf_redraw_window(p, nullptr, 0, PF_RDW_INTERNALPAINT));
    EXPECT_EQ(update_rect(p), (PfRect{0, 0, 0, 0}));
    pump();
    EXPECT_EQ(paints(p), 1);
    ASSERT_TRUE(pf_redraw_window(p, nullptr, 0, PF_RDW_INTERNALPAINT));
    ASSERT_TRUE(pf_redraw_window(p, nullptr, 0, PF_RDW_VALIDATE | PF_RDW_NOINTERNALPAINT));
    log().clear();
    pump();
    EXPECT_EQ(paints(p), 0);

    // RDW_VALIDATE | RDW_NOERASE keeps the region but drops the erase.
    ASSERT_TRUE(pf_invalidate_rect(p, nullptr, true));
    PfRect none{0, 0, 0, 0};
    ASSERT_TRUE(pf_redraw_window(p, &none, 0, PF_RDW_VALIDATE | PF_RDW_NOERASE | PF_RDW_NOFRAME));
    log().clear();
    pump();
    EXPECT_EQ(log().messages(p), (std::vector<uint32_t>{PF_WM_PAINT}));

    // RDW_UPDATENOW paints before returning, parent then child.
    log().clear();
    ASSERT_TRUE(pf_redraw_window(p, nullptr, 0, PF_RDW_INVALIDATE | PF_RDW_UPDATENOW | PF_RDW_ALLCHILDREN));
    std::vector<Rec> now = log().of(PF_WM_PAINT);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].hwnd, p);
    EXPECT_EQ(now[1].hwnd, c);
    log().clear();
    pump();
    EXPECT_EQ(paints(p) + paints(c), 0);

    // UpdateWindow: WM_PAINT at once when something is invalid, none
    // otherwise.
    PfRect r{0, 0, 5, 5};
    pf_invalidate_rect(p, &r, true);
    log().clear();
    ASSERT_TRUE(pf_update_window(p));
    EXPECT_EQ(paints(p), 1);
    EXPECT_EQ(paints(c), 0);
    ASSERT_TRUE(pf_update_window(p));
    EXPECT_EQ(paints(p), 1);
}

TEST_F(PaintTest, ChildrenAndSiblingsClip) {
    // p (60 x 40, grey) holds c1 at (10, 10)-(30, 30) above c2 at
    // (20, 20)-(40, 40); c1 was made first, so it is on top.
    for (uint32_t clip : {0u, uint32_t(PF_WS_CLIPCHILDREN)}) {
        HWND p = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE | clip, 0, {0, 0, 60, 40});
        HWND c1 = window(u"Paint Blue", PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_CLIPSIBLINGS, p, {10, 10, 30, 30});
        HWND c2 = window(u"Paint Blue", PF_WS_CHILD | PF_WS_VISIBLE, p, {20, 20, 40, 40});
        pump();
        EXPECT_EQ(px(p, 5, 5), grey);
        EXPECT_EQ(px(p, 15, 15), blue);
        // The parent's DC: over its children unless it clips them.
        HDC dc = pf_get_dc(p);
        fill(dc, {0, 0, 60, 40}, red);
        EXPECT_EQ(pf_release_dc(p, dc), 1);
        EXPECT_EQ(px(p, 5, 5), red);
        EXPECT_EQ(px(p, 15, 15), clip ? blue : red) << clip;
        EXPECT_EQ(px(p, 35, 35), clip ? blue : red) << clip;
        // c2 has no WS_CLIPSIBLINGS: it draws over c1 where they meet.
        dc = pf_get_dc(c2);
        fill(dc, {0, 0, 20, 20}, green);
        pf_release_dc(c2, dc);
        EXPECT_EQ(px(p, 25, 25), green);
        // c1 clips its sibling above... none: c1 is on top, all of it.
        dc = pf_get_dc(c1);
        fill(dc, {0, 0, 20, 20}, black);
        pf_release_dc(c1, dc);
        EXPECT_EQ(px(p, 25, 25), black);
        // c2 under c1 with WS_CLIPSIBLINGS keeps off c1.
        pf_set_window_long(c2, PF_GWL_STYLE, int32_t(PF_WS_CHILD | PF_WS_VISIBLE | PF_WS_CLIPSIBLINGS));
        dc = pf_get_dc(c2);
        fill(dc, {0, 0, 20, 20}, green);
        pf_release_dc(c2, dc);
        EXPECT_EQ(px(p, 25, 25), black);
        EXPECT_EQ(px(p, 35, 35), green);
        pf_destroy_window(p);
    }
}

TEST_F(PaintTest, ChildDcsSpeakTheirOwnCoordinates) {
    // top (100 x 100) > mid at (10, 10), 40 x 40 > leaf at (30, 30), 30 x 30:
    // the leaf reaches past its parent, which clips it.
    HWND top = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND mid = window(u"Paint None", PF_WS_CHILD | PF_WS_VISIBLE, top, {10, 10, 50, 50});
    HWND leaf = window(u"Paint None", PF_WS_CHILD | PF_WS_VISIBLE, mid, {30, 30, 60, 60});
    pump();
    HDC dc = pf_get_dc(top);
    fill(dc, {0, 0, 100, 100}, black);
    pf_release_dc(top, dc);
    dc = pf_get_dc(leaf);
    PfPoint p{3, 4};
    ASSERT_TRUE(pf_lp_to_dp(dc, &p, 1));
    EXPECT_EQ(p, (PfPoint{3, 4}));  // device pixels are the window's own
    fill(dc, {0, 0, 30, 30}, red);
    EXPECT_EQ(px(top, 40, 40), red);    // the leaf's (0, 0)
    EXPECT_EQ(px(top, 49, 49), red);    // the last pixel inside mid
    EXPECT_EQ(px(top, 50, 50), black);  // beyond mid: clipped
    // A clip region is in the DC's own coordinates, and removing it never
    // opens what the window may not draw on.
    HRGN r = pf_create_rect_rgn(0, 0, 2, 2);
    EXPECT_EQ(pf_select_clip_rgn(dc, r), PF_SIMPLEREGION);
    fill(dc, {0, 0, 30, 30}, green);
    EXPECT_EQ(px(top, 41, 41), green);
    EXPECT_EQ(px(top, 42, 42), red);
    HRGN back = pf_create_rect_rgn(0, 0, 0, 0);
    EXPECT_EQ(pf_get_clip_rgn(dc, back), 1);
    EXPECT_TRUE(pf_equal_rgn(back, r));
    pf_select_clip_rgn(dc, 0);
    fill(dc, {0, 0, 30, 30}, blue);
    EXPECT_EQ(px(top, 50, 50), black);
    PfRect box;
    EXPECT_EQ(pf_get_clip_box(dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, 0, 10, 10}));
    pf_release_dc(leaf, dc);
    pf_delete_object(r);
    pf_delete_object(back);
    // The shape region clips too (the input step sets it with
    // SetWindowRgn).
    {
        std::lock_guard<std::mutex> guard(win::table().lock);
        win::window_locked(mid)->window_region = pf_create_rect_rgn(0, 0, 35, 35);
    }
    dc = pf_get_dc(leaf);
    fill(dc, {0, 0, 30, 30}, green);
    pf_release_dc(leaf, dc);
    EXPECT_EQ(px(top, 44, 44), green);
    EXPECT_EQ(px(top, 45, 45), blue);
}

TEST_F(PaintTest, ShowSizeAndMoveInvalidateWhatTheyShould) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 50, 50}, green);
    HWND hr = window(u"Paint HRedraw", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 50, 50});
    pump();
    // Growing: only what is new, the old pixels kept at the top left.
    pf_set_window_pos(h, 0, 0, 0, 80, 60, PF_SWP_NOMOVE | PF_SWP_NOZORDER);
    HRGN rgn = pf_create_rect_rgn(0, 0, 0, 0);
    pf_get_update_rgn(h, rgn, false);
    HRGN expect = pf_create_rect_rgn(0, 0, 80, 60);
    HRGN old = pf_create_rect_rgn(0, 0, 50, 50);
    pf_combine_rgn(expect, expect, old, PF_RGN_DIFF);
    EXPECT_TRUE(pf_equal_rgn(rgn, expect));
    EXPECT_EQ(px(h, 49, 49), green);
    // With CS_HREDRAW | CS_VREDRAW, all of it.
    pf_set_window_pos(hr, 0, 0, 0, 60, 50, PF_SWP_NOMOVE | PF_SWP_NOZORDER);
    EXPECT_EQ(update_rect(hr), (PfRect{0, 0, 60, 50}));
    // Shrinking a plain window: nothing new to paint.
    pump();
    pf_set_window_pos(h, 0, 0, 0, 30, 30, PF_SWP_NOMOVE | PF_SWP_NOZORDER);
    EXPECT_EQ(update_rect(h), (PfRect{0, 0, 0, 0}));
    // Moving a top-level window repaints nothing: it has its own surface.
    pf_set_window_pos(h, 0, 300, 200, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER);
    EXPECT_EQ(update_rect(h), (PfRect{0, 0, 0, 0}));
    EXPECT_EQ(px(h, 10, 10), green);
    // ... unless its bits are thrown away.
    pf_set_window_pos(h, 0, 310, 200, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOCOPYBITS);
    EXPECT_EQ(update_rect(h), (PfRect{0, 0, 30, 30}));
    pf_delete_object(rgn);
    pf_delete_object(expect);
    pf_delete_object(old);
}

TEST_F(PaintTest, MovingAndHidingAChildUncoversItsParent) {
    HWND p = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 60, 40});
    HWND c = window(u"Paint Blue", PF_WS_CHILD | PF_WS_VISIBLE, p, {10, 10, 20, 20});
    pump();
    HDC dc = pf_get_dc(c);
    fill(dc, {0, 0, 5, 5}, red);  // a mark to follow
    pf_release_dc(c, dc);
    pf_set_window_pos(c, 0, 15, 10, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER);
    // The parent gets the strip the child left; the child's bits moved
    // with it, so it has nothing to paint.
    EXPECT_EQ(update_rect(p), (PfRect{10, 10, 15, 20}));
    EXPECT_EQ(update_rect(c), (PfRect{0, 0, 0, 0}));
    EXPECT_EQ(px(p, 15, 10), red);
    EXPECT_EQ(px(p, 19, 14), red);
    EXPECT_EQ(px(p, 20, 15), blue);
    pump();
    EXPECT_EQ(px(p, 12, 12), grey);
    // Without copying, the child paints again whole; with SWP_NOREDRAW
    // nothing is invalidated at all.
    pf_set_window_pos(c, 0, 20, 10, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOCOPYBITS);
    EXPECT_EQ(update_rect(c), (PfRect{0, 0, 10, 10}));
    pump();
    pf_set_window_pos(c, 0, 40, 10, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOREDRAW);
    EXPECT_EQ(update_rect(p), (PfRect{0, 0, 0, 0}));
    EXPECT_EQ(update_rect(c), (PfRect{0, 0, 0, 0}));
    // Hiding uncovers it all.
    pf_show_window(c, PF_SW_HIDE);
    EXPECT_EQ(update_rect(p), (PfRect{40, 10, 50, 20}));
    pump();
    EXPECT_EQ(px(p, 45, 15), grey);
    // Showing it again paints it whole, frame and background.
    log().clear();
    pf_show_window(c, PF_SW_SHOWNA);
    pump();
    EXPECT_EQ(log().messages(c), (std::vector<uint32_t>{PF_WM_SHOWWINDOW, PF_WM_WINDOWPOSCHANGING,
                                                        PF_WM_WINDOWPOSCHANGED, PF_WM_PAINT, PF_WM_NCPAINT,
                                                        PF_WM_ERASEBKGND}));
    EXPECT_EQ(px(p, 45, 15), blue);
}

TEST_F(PaintTest, GetDcDrawingShowsThroughPrintWindow) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {200, 100, 230, 120});
    pump();
    HDC dc = pf_get_dc(h);
    fill(dc, {5, 5, 10, 10}, red);
    EXPECT_EQ(pf_release_dc(h, dc), 1);
    EXPECT_EQ(pf_release_dc(h, dc), 0);  // given back already
    HDC mem = pf_create_compatible_dc(0);
    HDC screen = pf_get_dc(0);
    ASSERT_NE(screen, 0u);
    EXPECT_EQ(pf_get_device_caps(screen, PF_HORZRES), 1920);
    HBITMAP bmp = pf_create_compatible_bitmap(screen, 30, 20);
    EXPECT_EQ(pf_release_dc(0, screen), 1);
    pf_select_object(mem, bmp);
    ASSERT_TRUE(pf_print_window(h, mem, 0));
    EXPECT_EQ(pf_get_pixel(mem, 4, 4), grey);
    EXPECT_EQ(pf_get_pixel(mem, 5, 5), red);
    EXPECT_EQ(pf_get_pixel(mem, 9, 9), red);
    EXPECT_EQ(pf_get_pixel(mem, 29, 19), grey);
    pf_delete_dc(mem);
    pf_delete_object(bmp);
    // GetWindowDC and GetDC are one here (no frame yet): both at (0, 0).
    dc = pf_get_window_dc(h);
    fill(dc, {0, 0, 1, 1}, blue);
    pf_release_dc(h, dc);
    EXPECT_EQ(px(h, 0, 0), blue);
}

TEST_F(PaintTest, OwnDcKeepsItsAttributes) {
    HWND own = window(u"Paint Own", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 20, 20});
    HWND plain = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 20, 20});
    HDC a = pf_get_dc(own);
    pf_set_text_color(a, red);
    EXPECT_EQ(pf_release_dc(own, a), 1);
    HDC b = pf_get_dc(own);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pf_get_text_color(b), red);
    pf_release_dc(own, b);
    // BeginPaint hands out the same DC.
    PfPaintStruct ps;
    EXPECT_EQ(pf_begin_paint(own, &ps), a);
    pf_end_paint(own, &ps);
    // A cache DC starts from GDI's defaults every time.
    HDC c = pf_get_dc(plain);
    pf_set_text_color(c, red);
    pf_release_dc(plain, c);
    c = pf_get_dc(plain);
    EXPECT_EQ(pf_get_text_color(c), black);
    pf_release_dc(plain, c);
    // The DC goes with its window.
    uint32_t before = pf_gdi_object_count();
    ASSERT_TRUE(pf_destroy_window(own));
    EXPECT_LT(pf_gdi_object_count(), before);
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_text_color(a), PF_CLR_INVALID);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

TEST_F(PaintTest, FrameDrawingLeavesAnOwnDcAlone) {
    // A framed CS_OWNDC window whose program keeps its own DC: the frame is
    // drawn through window DCs, which are never the own DC, so the own DC
    // keeps its client origin and its attributes.
    HWND h = window(u"Paint Own", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, {0, 0, 120, 90});
    pump();
    PfRect wr;
    PfPoint client{0, 0};
    ASSERT_TRUE(pf_get_window_rect(h, &wr));
    ASSERT_TRUE(pf_client_to_screen(h, &client));
    PfPoint off{client.x - wr.left, client.y - wr.top};
    ASSERT_GT(off.y, 0);  // there is a frame
    HDC own = pf_get_dc(h);
    pf_set_text_color(own, red);
    HDC wdc = pf_get_window_dc(h);
    EXPECT_NE(wdc, own);
    EXPECT_EQ(pf_release_dc(h, wdc), 1);
    pf_send_message(h, PF_WM_NCPAINT, 1, 0);
    pf_send_message(h, PF_WM_NCACTIVATE, 1, 0);
    EXPECT_EQ(pf_get_text_color(own), red);
    fill(own, {0, 0, 1, 1}, blue);
    EXPECT_EQ(px(h, off.x, off.y), blue);
    EXPECT_NE(px(h, 0, 0), blue);
    pf_release_dc(h, own);
}

TEST_F(PaintTest, ClipRegionMovesWithItsWindow) {
    // A child's own DC with a clip region of its own: the region is in the
    // window's coordinates, so it goes where the window goes.
    HWND p = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 60, 40});
    HWND c = window(u"Paint Own", PF_WS_CHILD | PF_WS_VISIBLE, p, {10, 10, 30, 30});
    pump();
    HDC dc = pf_get_dc(c);
    HRGN r = pf_create_rect_rgn(0, 0, 4, 4);
    ASSERT_EQ(pf_select_clip_rgn(dc, r), PF_SIMPLEREGION);
    ASSERT_NE(pf_save_dc(dc), 0);
    pf_set_window_pos(c, 0, 30, 5, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOREDRAW);
    fill(dc, {0, 0, 20, 20}, red);
    EXPECT_EQ(px(p, 30, 5), red);
    EXPECT_EQ(px(p, 33, 8), red);
    EXPECT_EQ(px(p, 34, 8), black);  // outside the clip region
    EXPECT_NE(px(p, 10, 10), red);  // where the region was before
    HRGN back = pf_create_rect_rgn(0, 0, 0, 0);
    EXPECT_EQ(pf_get_clip_rgn(dc, back), 1);
    EXPECT_TRUE(pf_equal_rgn(back, r));
    // A saved state's region moved too.
    pf_select_clip_rgn(dc, 0);
    ASSERT_TRUE(pf_restore_dc(dc, -1));
    EXPECT_EQ(pf_get_clip_rgn(dc, back), 1);
    EXPECT_TRUE(pf_equal_rgn(back, r));
    pf_release_dc(c, dc);
    pf_delete_object(r);
    pf_delete_object(back);
}

TEST_F(PaintTest, GetDcExFlagsAndClassStyles) {
    // p lies at (100, 50) on the screen, 60 x 40; c at (10, 10) in it.
    HWND p = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {100, 50, 160, 90});
    HWND c = window(u"Paint ParentDC", PF_WS_CHILD | PF_WS_VISIBLE, p, {10, 10, 30, 30});
    auto clear = [&] {
        HDC dc = pf_get_dc(p);
        fill(dc, {0, 0, 60, 40}, black);
        pf_release_dc(p, dc);
    };
    // CS_PARENTDC: the child's origin, the parent's client area to draw on.
    clear();
    HDC dc = pf_get_dc(c);
    fill(dc, {-10, -10, 50, 30}, red);
    pf_release_dc(c, dc);
    EXPECT_EQ(px(p, 0, 0), red);
    EXPECT_EQ(px(p, 59, 39), red);
    // DCX_CACHE without the style bits: the child alone.
    clear();
    dc = pf_get_dc_ex(c, 0, PF_DCX_CACHE);
    fill(dc, {-10, -10, 50, 30}, red);
    pf_release_dc(c, dc);
    EXPECT_EQ(px(p, 9, 9), black);
    EXPECT_EQ(px(p, 10, 10), red);
    EXPECT_EQ(px(p, 30, 30), black);
    // DCX_INTERSECTRGN / DCX_EXCLUDERGN take a region on the screen, and
    // leave it to the caller.
    HRGN rgn = pf_create_rect_rgn(105, 55, 110, 60);
    for (uint32_t how : {PF_DCX_INTERSECTRGN, PF_DCX_EXCLUDERGN}) {
        clear();
        dc = pf_get_dc_ex(p, rgn, how | PF_DCX_CACHE);
        fill(dc, {0, 0, 60, 40}, green);
        pf_release_dc(p, dc);
        bool in = how == PF_DCX_INTERSECTRGN;
        EXPECT_EQ(px(p, 5, 5), in ? green : black) << how;
        EXPECT_EQ(px(p, 9, 9), in ? green : black) << how;
        EXPECT_EQ(px(p, 10, 10), in ? black : green) << how;
    }
    EXPECT_EQ(pf_get_object_type(rgn), PF_OBJ_REGION);
    pf_delete_object(rgn);
    // CS_CLASSDC: one DC for the class, following the window that takes it.
    HWND a = window(u"Paint ClassDC", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 10, 10});
    HWND b = window(u"Paint ClassDC", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 10, 10});
    HDC da = pf_get_dc(a);
    fill(da, {0, 0, 10, 10}, red);
    pf_release_dc(a, da);
    HDC db = pf_get_dc(b);
    EXPECT_EQ(db, da);
    fill(db, {0, 0, 10, 10}, blue);
    pf_release_dc(b, db);
    EXPECT_EQ(px(a, 5, 5), red);
    EXPECT_EQ(px(b, 5, 5), blue);
    // An own DC is not what DCX_CACHE answers.
    HWND own = window(u"Paint Own", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 10, 10});
    HDC o = pf_get_dc(own);
    HDC cache = pf_get_dc_ex(own, 0, PF_DCX_CACHE);
    EXPECT_NE(o, cache);
    pf_release_dc(own, cache);
    pf_release_dc(own, o);
}

TEST_F(PaintTest, DcsFollowTheirWindowToAnotherParent) {
    HWND p1 = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 30, 30});
    HWND p2 = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 30, 30});
    HWND c = window(u"Paint Own", PF_WS_CHILD, p1, {5, 5, 15, 15});
    HDC dc = pf_get_dc(c);
    pf_set_parent(c, p2);
    pf_show_window(c, PF_SW_SHOWNA);
    fill(dc, {0, 0, 10, 10}, red);
    EXPECT_EQ(px(p2, 5, 5), red);
    EXPECT_EQ(px(p1, 5, 5), black);
    pf_release_dc(c, dc);
}

TEST_F(PaintTest, GetUpdateRectErasesWhenAsked) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 20, 20});
    pump();
    HDC dc = pf_get_dc(h);
    fill(dc, {0, 0, 20, 20}, red);
    pf_release_dc(h, dc);
    PfRect r{2, 2, 6, 6};
    pf_invalidate_rect(h, &r, true);
    log().clear();
    PfRect got;
    EXPECT_TRUE(pf_get_update_rect(h, &got, false));
    EXPECT_TRUE(log().all().empty());
    EXPECT_EQ(got, r);
    EXPECT_TRUE(pf_get_update_rect(h, &got, true));
    EXPECT_EQ(log().messages(h), (std::vector<uint32_t>{PF_WM_ERASEBKGND}));
    EXPECT_EQ(px(h, 2, 2), grey);
    EXPECT_EQ(px(h, 6, 6), red);
    EXPECT_EQ(update_rect(h), r);  // still to paint
}

TEST_F(PaintTest, DcOfADestroyedWindowIsDead) {
    HWND h = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 20, 20});
    HDC dc = pf_get_dc(h);
    ASSERT_TRUE(pf_destroy_window(h));
    pf_last_error_set(0);
    HBRUSH b = pf_create_solid_brush(red);
    EXPECT_FALSE(pf_fill_rect(dc, {0, 0, 5, 5}, b));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    pf_delete_object(b);
    EXPECT_EQ(pf_release_dc(h, dc), 0);
}

TEST_F(PaintTest, WindowDestroyingItselfInsideWmPaint) {
    HWND p = window(u"Paint", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 20, 20}, red);
    HWND c = window(u"Paint", PF_WS_CHILD | PF_WS_VISIBLE, p, {0, 0, 5, 5}, red);
    g_destroy_in_paint = true;
    uint32_t objects = pf_gdi_object_count();
    pump();
    EXPECT_FALSE(pf_is_window(p));
    EXPECT_FALSE(pf_is_window(c));
    EXPECT_LE(pf_gdi_object_count(), objects);
    PfMsg m;
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
}

TEST_F(PaintTest, ResizedSurfaceKeepsItsPixelsAtTheTopLeft) {
    HWND h = window(u"Paint None", PF_WS_POPUP | PF_WS_VISIBLE, 0, {0, 0, 10, 10});
    HDC dc = pf_get_dc(h);
    fill(dc, {0, 0, 10, 10}, red);
    pf_set_window_pos(h, 0, 0, 0, 20, 5, PF_SWP_NOMOVE | PF_SWP_NOZORDER);
    // The DC follows the new surface.
    fill(dc, {12, 0, 20, 5}, blue);
    pf_release_dc(h, dc);
    EXPECT_EQ(px(h, 9, 4), red);
    EXPECT_EQ(px(h, 10, 0), black);
    EXPECT_EQ(px(h, 19, 4), blue);
    uint32_t out[2] = {1, 1};
    EXPECT_TRUE(pf_win_surface_pixels(h, PfRect{19, 4, 21, 5}, out));
    EXPECT_EQ(out[1], 0u);  // beyond the surface
}

TEST_F(PaintTest, PrintMessageDrawsBackgroundsAndChildren) {
    HWND p = window(u"Paint", PF_WS_POPUP, 0, {0, 0, 30, 20});
    window(u"Paint Blue", PF_WS_CHILD | PF_WS_VISIBLE, p, {10, 5, 20, 15});
    HDC mem = pf_create_compatible_dc(0);
    HBITMAP bmp = pf_create_bitmap(30, 20, 1, 32, nullptr);
    pf_select_object(mem, bmp);
    // Hidden: PRF_CHECKVISIBLE prints nothing.
    pf_send_message(p, PF_WM_PRINT, WPARAM(mem), PF_PRF_CHECKVISIBLE | PF_PRF_ERASEBKGND);
    EXPECT_EQ(pf_get_pixel(mem, 0, 0), black);
    pf_send_message(p, PF_WM_PRINT, WPARAM(mem), PF_PRF_ERASEBKGND | PF_PRF_CLIENT | PF_PRF_CHILDREN);
    EXPECT_EQ(pf_get_pixel(mem, 0, 0), grey);
    EXPECT_EQ(pf_get_pixel(mem, 10, 5), blue);
    EXPECT_EQ(pf_get_pixel(mem, 19, 14), blue);
    EXPECT_EQ(pf_get_pixel(mem, 20, 15), grey);
    EXPECT_EQ(log().of(PF_WM_PRINTCLIENT).size(), 2u);  // the parent's and the child's
    pf_delete_dc(mem);
    pf_delete_object(bmp);
}

TEST_F(PaintTest, LayeredAttributes) {
    HWND plain = window(u"Paint", PF_WS_POPUP, 0, {0, 0, 10, 10});
    pf_last_error_set(0);
    EXPECT_FALSE(pf_set_layered_window_attributes(plain, 0, 128, PF_LWA_ALPHA));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    HWND h = pf_create_window_ex_w(PF_WS_EX_LAYERED, u"Paint", u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance,
                                   nullptr);
    COLORREF key;
    uint8_t alpha;
    uint32_t flags;
    EXPECT_FALSE(pf_get_layered_window_attributes(h, &key, &alpha, &flags));  // never set
    EXPECT_FALSE(pf_set_layered_window_attributes(h, 0, 1, 4));
    ASSERT_TRUE(pf_set_layered_window_attributes(h, red, 128, PF_LWA_ALPHA | PF_LWA_COLORKEY));
    ASSERT_TRUE(pf_get_layered_window_attributes(h, &key, &alpha, &flags));
    EXPECT_EQ(key, red);
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(flags, PF_LWA_ALPHA | PF_LWA_COLORKEY);
}

TEST_F(PaintTest, DeadHandlesFailWith1400) {
    HWND h = window(u"Paint", PF_WS_POPUP, 0, {0, 0, 10, 10});
    pf_destroy_window(h);
    PfRect r{0, 0, 1, 1};
    PfPaintStruct ps;
    HRGN rgn = pf_create_rect_rgn(0, 0, 0, 0);
    uint32_t px = 0;
    auto dead = [&](bool failed, const char* what) {
        EXPECT_TRUE(failed) << what;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE) << what;
        pf_last_error_set(0);
    };
    pf_last_error_set(0);
    dead(!pf_invalidate_rect(h, &r, true), "InvalidateRect");
    dead(!pf_invalidate_rgn(h, rgn, true), "InvalidateRgn");
    dead(!pf_validate_rect(h, nullptr), "ValidateRect");
    dead(!pf_validate_rgn(h, rgn), "ValidateRgn");
    dead(!pf_get_update_rect(h, &r, false), "GetUpdateRect");
    dead(pf_get_update_rgn(h, rgn, false) == PF_RGN_ERROR, "GetUpdateRgn");
    dead(!pf_redraw_window(h, nullptr, 0, PF_RDW_INVALIDATE), "RedrawWindow");
    dead(!pf_update_window(h), "UpdateWindow");
    dead(pf_begin_paint(h, &ps) == 0, "BeginPaint");
    dead(pf_get_dc(h) == 0, "GetDC");
    dead(pf_get_window_dc(h) == 0, "GetWindowDC");
    dead(pf_get_dc_ex(h, 0, PF_DCX_CACHE) == 0, "GetDCEx");
    dead(!pf_print_window(h, 0, 0), "PrintWindow");
    dead(!pf_win_surface_pixels(h, r, &px), "surface pixels");
    dead(!pf_set_layered_window_attributes(h, 0, 0, 0), "SetLayeredWindowAttributes");
    pf_delete_object(rgn);
}

}  // namespace
}  // namespace kx::wintest
