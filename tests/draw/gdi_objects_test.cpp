// The GDI object holders on the platform's drawing layer: refused colours,
// the pens' widths and kinds, the region shapes and their widening, the
// dash table, the marching pen on a clock the test sets, the icon
// animation's timing, margins in points and lines, the device context's
// pen and brush stacks, and the low-resources warning once per run when
// the system has no objects left.

#include "draw/kx_gdi_objects.h"

#include "draw/kx_device_context.h"
#include "draw/kx_margins.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/draw/draw_world.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <vector>

namespace kx {
namespace {

bool alive(HGDIOBJ object) { return pf_get_object_type(object) != 0; }

// The platform's tick count, set by the test.
uint32_t g_now = 0;
uint32_t fake_ticks() { return g_now; }

class FakeClock {
public:
    explicit FakeClock(uint32_t start) : previous_(pf_tick_source_set(fake_ticks)) { g_now = start; }
    ~FakeClock() { pf_tick_source_set(previous_); }
    void advance(uint32_t ms) { g_now += ms; }

private:
    pf_tick_source previous_;
};

// Counts the boxes shown instead of showing them.
int g_boxes = 0;
int counting_box(const MessageBoxRequest&)
{
    ++g_boxes;
    return -1;
}

class BoxCounter {
public:
    BoxCounter() : previous_(message_box_hook_set(counting_box))
    {
        g_boxes = 0;
        low_resources_warning_rearm();
    }
    ~BoxCounter()
    {
        message_box_hook_set(previous_);
        low_resources_warning_rearm();
    }

private:
    MessageBoxHook previous_;
};

TEST(GdiObjects, BrushesRefuseColoursThatMeanNone)
{
    BoxCounter boxes;
    PfLogBrush lb_pattern;
    Brush b;
    const HBRUSH first = b.create_solid(0x00FF0000);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(b.create_solid(0x01000000), 0u);
    EXPECT_EQ(b.handle, 0u);
    EXPECT_FALSE(alive(first)) << "what it held is deleted";
    EXPECT_EQ(b.create_hatch(2, 0xFF000000), 0u);
    EXPECT_EQ(g_boxes, 0) << "a refused colour is no shortage of resources";

    struct Row {
        const char* note;
        BrushDescription d;
        uint32_t style; // of the brush made; 0xFF none
    };
    const Row rows[] = {
        {"kind 0 hollow", {BRUSH_HOLLOW, 0x123456, String()}, PF_BS_NULL},
        {"kind 1 solid", {BRUSH_SOLID, 0x123456, String()}, PF_BS_SOLID},
        {"kind 3 horizontal hatch", {3, 0x123456, String()}, PF_BS_HATCHED},
        {"kind 8 diagonal cross hatch", {8, 0x123456, String()}, PF_BS_HATCHED},
        {"kind 9 makes nothing", {9, 0x123456, String()}, 0xFF},
        {"kind 1 of no colour makes nothing", {BRUSH_SOLID, 0x02000000, String()}, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        b.create_solid(0x000000);
        const HBRUSH made = b.create_from(row.d);
        if (row.style == 0xFF) {
            EXPECT_EQ(made, 0u);
            EXPECT_EQ(b.handle, 0u);
            continue;
        }
        PfLogBrush lb;
        ASSERT_TRUE(pf_get_object_brush(made, &lb));
        EXPECT_EQ(lb.style, row.style);
        if (row.d.kind >= BRUSH_HATCH_FIRST) {
            EXPECT_EQ(lb.hatch, row.d.kind - BRUSH_HATCH_FIRST);
        }
    }

    // A pattern of a packed DIB: a 2 x 2 picture of 32 bits per pixel.
    String dib;
    char* p = dib.set_length(40 + 16);
    std::memset(p, 0, 56);
    const int32_t header[3] = {40, 2, 2};
    std::memcpy(p, header, sizeof header);
    const uint16_t planes_bits[2] = {1, 32};
    std::memcpy(p + 12, planes_bits, sizeof planes_bits);
    ASSERT_NE(b.create_pattern(dib), 0u);
    ASSERT_TRUE(pf_get_object_brush(b.handle, &lb_pattern));
    EXPECT_EQ(lb_pattern.style, PF_BS_DIBPATTERN);
    EXPECT_EQ(b.create_pattern(String()), 0u);
    EXPECT_EQ(b.handle, 0u);

    Brush copy;
    b.create_hatch(4, 0x00ABCDEF);
    copy.assign(b);
    ASSERT_NE(copy.handle, 0u);
    EXPECT_NE(copy.handle, b.handle) << "a brush of its own";
    PfLogBrush lb;
    ASSERT_TRUE(pf_get_object_brush(copy.handle, &lb));
    EXPECT_EQ(lb.color, 0x00ABCDEFu);
    Brush none;
    copy.assign(none);
    EXPECT_EQ(copy.handle, 0u);
}

TEST(GdiObjects, BrushDescriptionsDiffer)
{
    String dib_a = String::from_cstr("abc");
    String dib_b = String::from_cstr("abd");
    struct Row {
        const char* note;
        BrushDescription a, b;
        bool differ;
    };
    const Row rows[] = {
        {"hollow never differs", {BRUSH_HOLLOW, 1, dib_a}, {BRUSH_HOLLOW, 2, dib_b}, false},
        {"kinds differ", {BRUSH_SOLID, 1, String()}, {4, 1, String()}, true},
        {"solid by colour", {BRUSH_SOLID, 1, String()}, {BRUSH_SOLID, 2, String()}, true},
        {"solid, same colour", {BRUSH_SOLID, 1, dib_a}, {BRUSH_SOLID, 1, dib_b}, false},
        {"pattern by bytes", {BRUSH_PATTERN, 1, dib_a}, {BRUSH_PATTERN, 1, dib_b}, true},
        {"pattern, same bytes, other colour", {BRUSH_PATTERN, 1, dib_a}, {BRUSH_PATTERN, 2, dib_a}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(brush_description_differs(row.a, row.b), row.differ);
    }
}

TEST(GdiObjects, PensKeepTheWidthAskedFor)
{
    struct Row {
        const char* note;
        uint32_t style;
        int width;
        uint32_t kind; // PF_OBJ_PEN or PF_OBJ_EXTPEN
        int kept;
    };
    const Row rows[] = {
        {"a dashed hairline is GDI's cosmetic pen, width 0", PF_PS_DASH, 1, PF_OBJ_PEN, 0},
        {"a dashed pen of 3 is geometric and keeps 3", PF_PS_DASH, 3, PF_OBJ_EXTPEN, 3},
        {"a dotted pen of 0", PF_PS_DOT, 0, PF_OBJ_PEN, 0},
        {"a solid pen keeps its width", PF_PS_SOLID, 4, PF_OBJ_PEN, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Pen p;
        const HPEN made = p.create_logpen(row.style, 0x000080, row.width);
        ASSERT_NE(made, 0u);
        EXPECT_EQ(pf_get_object_type(made), row.kind);
        EXPECT_EQ(p.width, row.kept);
    }
    Pen p;
    EXPECT_EQ(p.create_solid(0x01000000, 2), 0u);
    EXPECT_EQ(p.create_logpen(PF_PS_DASH, 0x01000000, 3), 0u);
    ASSERT_NE(p.create_solid(0x0000FF, 2), 0u);
    Pen copy;
    EXPECT_TRUE(copy.assign(p));
    EXPECT_EQ(copy.width, 2);
    PfLogPen lp;
    ASSERT_TRUE(pf_get_object_pen(copy.handle, &lp));
    EXPECT_EQ(lp.color, 0x0000FFu);
    Pen empty;
    EXPECT_FALSE(copy.assign(empty));
    EXPECT_EQ(copy.handle, 0u);
}

TEST(GdiObjects, TheDashTableFollowsTheControlFont)
{
    // 96 dpi, ControlFontSize 14: a control font of 18 pixels; the unit of
    // a pen 1 wide is trunc(18 x 0.047 + 0.25) = 1, of a pen 8 wide 2.
    DrawWorld world(96, 14.0);
    ASSERT_EQ(control_font_height_px(), 18);
    const uint32_t* one = dash_pattern_get(1);
    const uint32_t phases[8] = {1, 4, 3, 0, 2, 4, 2, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(one[i], phases[i]);
    const uint32_t* two = dash_pattern_get(8);
    EXPECT_EQ(two, one) << "one table, rescaled";
    EXPECT_EQ(two[0], 2u);
    EXPECT_EQ(two[31], 0u);
    EXPECT_EQ(two[28], 0u);
    EXPECT_EQ(two[29], 8u);

    // A dotted pen: one hairline of phase 0.
    Pen dotted;
    ASSERT_NE(dotted.create_dotted(0x000000, nullptr), 0u);
    EXPECT_EQ(pf_get_object_type(dotted.handle), PF_OBJ_EXTPEN);
    // A control font so small that the unit is 0: the dash is refused and
    // a plain dotted pen stands in, without a warning.
    DrawWorld small(96, 9.0);
    BoxCounter boxes;
    ASSERT_EQ(dash_pattern_get(1)[0], 0u);
    ASSERT_NE(dotted.create_dotted(0x000000, nullptr), 0u);
    EXPECT_EQ(pf_get_object_type(dotted.handle), PF_OBJ_PEN);
    EXPECT_EQ(g_boxes, 0);
}

TEST(GdiObjects, TheMarchingPenStepsEvery150Ms)
{
    DrawWorld world(96, 14.0);
    FakeClock clock(1000000);
    pen_marching_reset();
    Pen p;
    ASSERT_NE(p.create_marching(0x000000, 1), 0u);
    EXPECT_EQ(pen_marching_phase(), 1) << "the first call steps";
    EXPECT_EQ(pen_marching_tick(), 1000000u - 75) << "as after a long pause: the next step 75 ms on";
    clock.advance(74);
    p.create_marching(0x000000, 1);
    EXPECT_EQ(pen_marching_phase(), 1);
    EXPECT_FALSE(Pen::marching_due());
    clock.advance(1);
    EXPECT_TRUE(Pen::marching_due());
    p.create_marching(0x000000, 1);
    EXPECT_EQ(pen_marching_phase(), 2);
    clock.advance(100);
    p.create_marching(0x000000, 1);
    EXPECT_EQ(pen_marching_phase(), 2) << "within 150 ms: the same phase";
    clock.advance(50);
    p.create_marching(0x000000, 1);
    EXPECT_EQ(pen_marching_phase(), 3) << "150 ms after the last step";
    EXPECT_EQ(pen_marching_tick(), 1000000u + 225) << "steps keep their 150 ms beat";
    clock.advance(5000);
    p.create_marching(0x000000, 1);
    EXPECT_EQ(pen_marching_phase(), 4) << "one step per call, however long the pause";
    clock.advance(74);
    EXPECT_FALSE(Pen::marching_due()) << "after a long pause the next step is due 75 ms later";
    clock.advance(1);
    EXPECT_TRUE(Pen::marching_due());
    for (int i = 0; i < 5; ++i) {
        clock.advance(150);
        p.create_marching(0x000000, 1);
    }
    EXPECT_EQ(pen_marching_phase(), 1) << "eight phases, then round again";
    pen_marching_reset();
}

TEST(GdiObjects, RegionShapesAndTheirWidening)
{
    struct Row {
        const char* note;
        std::function<bool(Region&)> make;
        std::function<HRGN()> reference;
    };
    const Row rows[] = {
        {"rect_create covers the inclusive 10 x 10", [](Region& r) { return r.rect_create(Rect(0, 0, 9, 9)); },
         [] { return pf_create_rect_rgn(0, 0, 10, 10); }},
        {"rect_create_exclusive as given", [](Region& r) { return r.rect_create_exclusive(Rect(0, 0, 9, 9)); },
         [] { return pf_create_rect_rgn(0, 0, 9, 9); }},
        {"ellipse_create passes right + 2 and bottom + 2",
         [](Region& r) { return r.ellipse_create(Rect(0, 0, 9, 9)); },
         [] { return pf_create_elliptic_rgn(0, 0, 11, 11); }},
        {"round_rect_create likewise, one corner size",
         [](Region& r) { return r.round_rect_create(Rect(2, 3, 20, 15), 6); },
         [] { return pf_create_round_rect_rgn(2, 3, 22, 17, 6, 6); }},
        {"polygon_create with winding fill",
         [](Region& r) {
             Vector<Point> pts;
             for (Point p : {Point(0, 0), Point(20, 0), Point(0, 20), Point(20, 20)})
                 pts.add(p);
             return r.polygon_create(pts);
         },
         [] {
             const PfPoint pts[] = {{0, 0}, {20, 0}, {0, 20}, {20, 20}};
             return pf_create_polygon_rgn(pts, 4, PF_WINDING);
         }},
        {"a capsule: the middle narrowed by a quarter of the height, ellipses at the ends",
         [](Region& r) { return r.capsule_create(Rect(0, 0, 39, 11)); },
         [] {
             const HRGN shape = pf_create_rect_rgn(3, 0, 37, 12);
             const HRGN a = pf_create_elliptic_rgn(0, 0, 7, 13);
             const HRGN b = pf_create_elliptic_rgn(34, 0, 41, 13);
             pf_combine_rgn(shape, shape, a, PF_RGN_OR);
             pf_combine_rgn(shape, shape, b, PF_RGN_OR);
             pf_delete_object(a);
             pf_delete_object(b);
             return shape;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Region r;
        ASSERT_TRUE(row.make(r));
        const HRGN expected = row.reference();
        EXPECT_TRUE(pf_equal_rgn(r.handle, expected));
        pf_delete_object(expected);
    }

    Vector<Point> none;
    Region empty;
    EXPECT_FALSE(empty.polygon_create(none));
    EXPECT_EQ(empty.handle, 0u);
}

TEST(GdiObjects, RegionsCombine)
{
    Region r;
    EXPECT_TRUE(r.unite(0)) << "nothing to add";
    EXPECT_EQ(r.handle, 0u);
    ASSERT_TRUE(r.unite_rect(Rect(0, 0, 9, 9))) << "without a region: a copy";
    ASSERT_TRUE(r.unite_rect(Rect(10, 0, 19, 9)));
    Rect box;
    ASSERT_TRUE(r.box_get(box));
    EXPECT_EQ(box, Rect(0, 0, 19, 9));

    const HRGN before = pf_create_rect_rgn(0, 0, 0, 0);
    pf_combine_rgn(before, r.handle, 0, PF_RGN_COPY);
    EXPECT_FALSE(r.subtract_rect(Rect(5, 0, 4, 9))) << "left > right";
    EXPECT_FALSE(r.subtract_rect(Rect(0, 5, 9, 4))) << "top > bottom";
    EXPECT_TRUE(pf_equal_rgn(r.handle, before)) << "unchanged";
    pf_delete_object(before);

    ASSERT_TRUE(r.subtract_rect(Rect(10, 0, 19, 9)));
    ASSERT_TRUE(r.box_get(box));
    EXPECT_EQ(box, Rect(0, 0, 9, 9));
    ASSERT_TRUE(r.subtract_circle(2, 5, 5));
    EXPECT_FALSE(pf_pt_in_region(r.handle, 5, 5));
    EXPECT_TRUE(pf_pt_in_region(r.handle, 0, 0));
    ASSERT_TRUE(r.offset(Point(100, 50)));
    EXPECT_TRUE(pf_pt_in_region(r.handle, 100, 50));

    Region other;
    ASSERT_TRUE(other.assign(r.handle));
    EXPECT_NE(other.handle, r.handle);
    EXPECT_TRUE(pf_equal_rgn(other.handle, r.handle));
    EXPECT_TRUE(other.assign(0));
    EXPECT_EQ(other.handle, 0u);
    EXPECT_FALSE(other.box_get(box));
    EXPECT_FALSE(other.subtract(r.handle)) << "nothing to subtract from";
}

TEST(GdiObjects, IconAnimationTiming)
{
    FakeClock clock(5000);
    IconAnimation a;
    a.frames.add(IconAnimationFrame{-1, nullptr});
    a.frames.add(IconAnimationFrame{100, nullptr});
    EXPECT_EQ(a.interval_get(0), 250) << "a negative interval means the default";
    EXPECT_EQ(a.interval_get(1), 100);
    EXPECT_EQ(a.interval_get(7), 250);
    EXPECT_TRUE(a.due()) << "the first frame change is due at once";
    EXPECT_EQ(a.last_tick, 5000u);
    clock.advance(249);
    EXPECT_FALSE(a.due());
    clock.advance(1);
    EXPECT_TRUE(a.due());
    a.frame = 1;
    clock.advance(100);
    EXPECT_TRUE(a.due());
    a.last_tick = g_now + 10; // the clock went back
    EXPECT_TRUE(a.due());
    a.frame = 2;
    clock.advance(10000);
    EXPECT_FALSE(a.due()) << "a frame that is not there is never due";
    a.frame = 0;
    a.stopped = true;
    EXPECT_FALSE(a.due());
}

TEST(GdiObjects, MarginsConvertEachSideAlone)
{
    // 96 dpi, ControlFontSize 10: one unit is 13.33 pixels, half of one
    // 6.67, truncated to 6.
    DrawWorld world(96, 10.0);
    Margins m;
    m.left = 0.5;
    m.right = 0.5;
    m.top = 1.0;
    EXPECT_EQ(m.width_px(nullptr), 12) << "less than the 13 of one unit";
    EXPECT_EQ(m.top_px(nullptr), 13);
    EXPECT_EQ(m.rect_px(nullptr), Rect(6, 13, 6, 0));
    // Lines: GapFactor 0.25 x 96 x 10 x 0.016666666666668 per line = 4.
    m.clear();
    m.left = 1.0;
    m.bottom = 2.0;
    EXPECT_EQ(m.left_lines_px(nullptr), 4);
    EXPECT_EQ(m.height_lines_px(nullptr), 8);
    EXPECT_EQ(m.rect_lines_px(nullptr), Rect(4, 0, 0, 8));
}

TEST(GdiObjects, PenAndBrushStacksRestoreWhatTheyReplaced)
{
    DrawWorld world;
    MemoryDc mem;
    DeviceContext dc;
    dc.hdc_set(mem.dc);
    Pen a, b;
    a.create_solid(0x0000FF, 1);
    b.create_solid(0x00FF00, 1);
    pf_select_object(mem.dc, a.handle);
    dc.pen_push(b.handle);
    EXPECT_EQ(pf_get_current_object(mem.dc, PF_OBJ_PEN), b.handle);
    dc.pen_pop();
    EXPECT_EQ(pf_get_current_object(mem.dc, PF_OBJ_PEN), a.handle);
    dc.pen_pop();
    EXPECT_EQ(dc.pen_depth(), 0) << "a pop of the empty stack does nothing";
    EXPECT_EQ(pf_get_current_object(mem.dc, PF_OBJ_PEN), a.handle);

    Brush x;
    x.create_solid(0x123456);
    const HGDIOBJ stock = pf_get_current_object(mem.dc, PF_OBJ_BRUSH);
    dc.brush_push(x.handle);
    EXPECT_EQ(pf_get_current_object(mem.dc, PF_OBJ_BRUSH), x.handle);
    dc.brush_pop();
    EXPECT_EQ(pf_get_current_object(mem.dc, PF_OBJ_BRUSH), stock);
    pf_select_object(mem.dc, pf_get_stock_object(PF_BLACK_PEN));

    // Without an HDC the pushes keep 0 and the pops restore nothing.
    DeviceContext unbound;
    unbound.pen_push(a.handle);
    unbound.brush_push(x.handle);
    EXPECT_EQ(unbound.pen_depth(), 1);
    unbound.pen_pop();
    unbound.brush_pop();
    EXPECT_EQ(unbound.pen_depth(), 0);
    EXPECT_EQ(unbound.brush_depth(), 0);
}

TEST(GdiObjects, ExhaustedResourcesWarnOncePerRun)
{
    BoxCounter boxes;
    std::vector<HBRUSH> held;
    for (int i = 0; i < 70000; ++i) {
        const HBRUSH h = pf_create_solid_brush(0x010101);
        if (!h)
            break;
        held.push_back(h);
    }
    ASSERT_FALSE(held.empty());
    Brush b;
    Pen p;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.create_solid(0x00FF00), 0u);
        EXPECT_EQ(b.create_hatch(1, 0x00FF00), 0u);
        EXPECT_EQ(b.create_hollow(), 0u);
        EXPECT_EQ(p.create_solid(0x00FF00, 1), 0u);
        EXPECT_EQ(p.create_logpen(PF_PS_DASH, 0x00FF00, 4), 0u);
    }
    EXPECT_EQ(g_boxes, 1) << "once, however often the objects run out";
    for (HBRUSH h : held)
        pf_delete_object(h);

    // A dash the system refuses as invalid is no shortage: no warning.
    low_resources_warning_rearm();
    g_boxes = 0;
    const uint32_t zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(p.create_user_style(0x000000, zeros, 4, 2, -1), 0u);
    EXPECT_EQ(g_boxes, 0);
    const uint32_t dash[2] = {3, 2};
    ASSERT_NE(p.create_user_style(0x000000, dash, 2, 2, -1), 0u);
    EXPECT_EQ(pf_get_object_type(p.handle), PF_OBJ_EXTPEN);
}

} // namespace
} // namespace kx
