// Menu highlights (the slice of a surface at an item's height) and the
// arrow shapes in several directions, on a headless surface.

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_surface.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

namespace kx {
namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t INK = 0x000000;

uint32_t grey(int v) { return static_cast<uint32_t>(v) * 0x010101u; }

using Canvas = SurfaceWorld;

bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Greys 0, 200, 100 and 40 as colours 1 to 4; the expected colours are
// those of the slice before the halves are shaded, at its left and right
// ends (the same for a solid slice).
TEST(MenuHighlight, SliceColoursByTypeAndPosition)
{
    struct Row {
        int type;
        double position;
        int left, right;
    };
    const Row rows[] = {
        {SURFACE_VERTICAL, 0.0, 0, 0},
        {SURFACE_VERTICAL, 0.33, 66, 66},
        {SURFACE_VERTICAL, 0.5, 100, 100},
        {SURFACE_VERTICAL, 1.0, 200, 200},
        {SURFACE_DOUBLE_VERTICAL, 0.0, 0, 0},
        {SURFACE_DOUBLE_VERTICAL, 0.33, 132, 132},
        {SURFACE_DOUBLE_VERTICAL, 0.5, 200, 200},
        {SURFACE_DOUBLE_VERTICAL, 1.0, 100, 100},
        {SURFACE_TRIPLE_VERTICAL, 0.0, 0, 0},
        {SURFACE_TRIPLE_VERTICAL, 0.33, 198, 198},
        {SURFACE_TRIPLE_VERTICAL, 0.5, 149, 149},
        {SURFACE_SPLIT_VERTICAL, 0.0, 0, 0},
        {SURFACE_SPLIT_VERTICAL, 0.33, 132, 132},
        {SURFACE_SPLIT_VERTICAL, 0.5, 200, 200},
        {SURFACE_SPLIT_VERTICAL, 1.0, 40, 40},
        {SURFACE_CENTER, 0.0, 0, 0},
        {SURFACE_CENTER, 0.33, 0, 0},
        {SURFACE_CENTER, 0.5, 0, 0},
        {SURFACE_CENTER, 0.9, 0, 0},
        {SURFACE_HORIZONTAL, 0.0, 0, 200},
        {SURFACE_HORIZONTAL, 1.0, 0, 200},
        {SURFACE_CORNER, 0.0, 0, 200},
        {SURFACE_CORNER, 0.5, 50, 120},
        {SURFACE_CORNER, 1.0, 100, 40},
        {SURFACE_SOLID, 0.5, 0, 0},
        // The horizontal layouts whatever the position: their first and
        // last colours at the ends.
        {SURFACE_DOUBLE_HORIZONTAL, 0.33, 0, 100},
        {SURFACE_TRIPLE_HORIZONTAL, 0.5, 0, 40},
        {SURFACE_SPLIT_HORIZONTAL, 1.0, 0, 40},
        {SURFACE_EDGE, 0.0, 0, 100},
        {SURFACE_EDGE, 1.0, 0, 100},
        // The slopes move their ends toward the average of 0, 200, 200
        // and 100 (125).
        {SURFACE_SLOPE_DOWN, 0.0, 0, 125},
        {SURFACE_SLOPE_DOWN, 0.5, 62, 112},
        {SURFACE_SLOPE_DOWN, 1.0, 125, 100},
        {SURFACE_SLOPE_UP, 0.0, 125, 100},
        {SURFACE_SLOPE_UP, 0.5, 62, 112},
        {SURFACE_SLOPE_UP, 1.0, 0, 125},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " at " + std::to_string(row.position));
        Canvas c(60, 20);
        Surface s;
        s.colour_type = row.type;
        s.colour1 = grey(0);
        s.colour2 = grey(200);
        s.colour3 = grey(100);
        s.colour4 = grey(40);
        c.dc.surface_slice_paint(Rect(0, 2, 59, 11), s, row.position);
        // A gradient's end pixels are a step short of its end colours.
        const bool gradient = row.type == SURFACE_HORIZONTAL || row.type == SURFACE_CORNER ||
                              row.type == SURFACE_DOUBLE_HORIZONTAL || row.type == SURFACE_TRIPLE_HORIZONTAL ||
                              row.type == SURFACE_SPLIT_HORIZONTAL || row.type >= SURFACE_EDGE ||
                              (row.type == SURFACE_CENTER && row.position >= 0.25 && row.position <= 0.75);
        const int tolerance = gradient ? 12 : 0;
        // The upper half is rows 2-6, the lower 7-11.
        EXPECT_TRUE(near(c.at(0, 4), Color(grey(row.left)).lightened(-0.1).value, tolerance)) << std::hex << c.at(0, 4);
        EXPECT_TRUE(near(c.at(59, 6), Color(grey(row.right)).lightened(-0.1).value, tolerance)) << std::hex << c.at(59, 6);
        EXPECT_TRUE(near(c.at(0, 7), Color(grey(row.left)).lightened(0.15).value, tolerance)) << std::hex << c.at(0, 7);
        EXPECT_TRUE(near(c.at(59, 11), Color(grey(row.right)).lightened(0.15).value, tolerance)) << std::hex << c.at(59, 11);
        EXPECT_EQ(c.at(30, 1), WHITE);
        EXPECT_EQ(c.at(30, 12), WHITE);
    }
    // In the middle of a centre slice the colours meet colour 2.
    Canvas c(60, 20);
    Surface s;
    s.colour_type = SURFACE_CENTER;
    s.colour1 = grey(0);
    s.colour2 = grey(200);
    c.dc.surface_slice_paint(Rect(0, 2, 59, 11), s, 0.5);
    EXPECT_TRUE(near(c.at(30, 4), Color(grey(200)).lightened(-0.1).value, 8)) << std::hex << c.at(30, 4);
    // Types past the last paint nothing.
    Canvas none(20, 20);
    s.colour_type = 14;
    none.dc.surface_slice_paint(Rect(0, 0, 19, 19), s, 0.5);
    EXPECT_EQ(none.surface.count(WHITE), 400);
}

TEST(Arrows, LinesPointAtTheirTipInEachDirection)
{
    struct Row {
        const char* note;
        Point tip, tail;
        Rect box; // the ink's bounding box, within a pixel
    };
    // Unit 2 over 30 pixels: a head 14 long and 10 wide.
    const Row rows[] = {
        {"up (0)", Point(20, 5), Point(20, 35), Rect(15, 5, 25, 36)},
        {"right (90)", Point(35, 20), Point(5, 20), Rect(5, 15, 35, 25)},
        {"down (180)", Point(20, 35), Point(20, 5), Rect(15, 5, 25, 35)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Canvas c(41, 41);
        ASSERT_TRUE(c.dc.arrow_line_draw(2, 0x000000, row.tip, row.tail));
        const Rect box = c.ink();
        EXPECT_NEAR(box.left, row.box.left, 1) << rect_text(box);
        EXPECT_NEAR(box.top, row.box.top, 1) << rect_text(box);
        EXPECT_NEAR(box.right, row.box.right, 1) << rect_text(box);
        EXPECT_NEAR(box.bottom, row.box.bottom, 1) << rect_text(box);
        EXPECT_TRUE(c.inked(row.tip.x, row.tip.y));
    }
    // At 45 degrees the arrow is its own mirror image across its shaft.
    Canvas c(41, 41);
    ASSERT_TRUE(c.dc.arrow_line_draw(2, 0x000000, Point(32, 8), Point(8, 32)));
    int count = 0, unmatched = 0;
    c.ink(&count);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (c.inked(x, y) && !c.inked(40 - y, 40 - x))
                ++unmatched;
    EXPECT_GT(count, 40);
    EXPECT_LE(unmatched, count / 10);
    EXPECT_TRUE(c.inked(32, 8));
    EXPECT_TRUE(c.inked(8, 32));
    // The head is near the tip: more ink in the tip's quarter than the tail's.
    int near_tip = 0, near_tail = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (c.inked(x, y))
                (x > 20 && y < 20 ? near_tip : x < 20 && y > 20 ? near_tail : count) += 1;
    EXPECT_GT(near_tip, 2 * near_tail);
}

TEST(Arrows, HeadsDartsAndChevrons)
{
    struct Row {
        const char* note;
        std::function<bool(DeviceContext&)> draw;
        Rect box;
        Point inked, blank; // a pixel with ink and one without
    };
    const Row rows[] = {
        {"head pointing down",
         [](DeviceContext& dc) {
             Pen pen;
             Brush brush;
             pen.create_solid(0, 1);
             brush.create_solid(0);
             dc.pen_push(pen.handle);
             dc.brush_push(brush.handle);
             const bool ok = dc.arrow_head_fill(10, 8, 20, 25, 180);
             dc.brush_pop();
             dc.pen_pop();
             return ok;
         },
         Rect(16, 15, 24, 25), Point(20, 18), Point(17, 24)},
        {"dart up: the notch stays open",
         [](DeviceContext& dc) { return dc.dart_fill(10, 12, INK, Point(20, 5), 0); }, Rect(15, 5, 25, 17),
         Point(20, 12), Point(20, 16)},
        {"dart right", [](DeviceContext& dc) { return dc.dart_fill(10, 12, INK, Point(30, 20), 90); },
         Rect(18, 15, 30, 25), Point(26, 20), Point(19, 20)},
        {"dart down", [](DeviceContext& dc) { return dc.dart_fill(10, 12, INK, Point(20, 30), 180); },
         Rect(15, 18, 25, 30), Point(20, 24), Point(20, 19)},
        {"chevron up: open between its strokes",
         [](DeviceContext& dc) { return dc.chevron_draw(10, 8, INK, Point(20, 5), 0); }, Rect(14, 4, 26, 14),
         Point(20, 5), Point(20, 12)},
        {"chevron left", [](DeviceContext& dc) { return dc.chevron_draw(10, 8, INK, Point(5, 20), 270); },
         Rect(4, 14, 14, 26), Point(5, 20), Point(12, 20)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Canvas c(41, 41);
        ASSERT_TRUE(row.draw(c.dc));
        const Rect box = c.ink();
        EXPECT_NEAR(box.left, row.box.left, 1) << rect_text(box);
        EXPECT_NEAR(box.top, row.box.top, 1) << rect_text(box);
        EXPECT_NEAR(box.right, row.box.right, 1) << rect_text(box);
        EXPECT_NEAR(box.bottom, row.box.bottom, 1) << rect_text(box);
        EXPECT_TRUE(c.inked(row.inked.x, row.inked.y));
        EXPECT_FALSE(c.inked(row.blank.x, row.blank.y));
    }
    Canvas c(41, 41);
    EXPECT_FALSE(c.dc.dart_fill(1, 12, INK, Point(20, 5), 0));
    EXPECT_FALSE(c.dc.dart_fill(10, 1, INK, Point(20, 5), 0));
    EXPECT_EQ(c.surface.count(WHITE), 41 * 41);
}

} // namespace
} // namespace kx
