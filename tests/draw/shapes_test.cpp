// Lines, shapes and tinted glyphs on a headless surface: each call with the
// pixels it is expected to paint (the bounding box of the ink and how many
// pixels), the pen and brush stacks left as found, and the glyph caches'
// five-entry rule.

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyph_cache.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace kx {
namespace {

struct ShapeWorld : SurfaceWorld {
    explicit ShapeWorld(int w = 64, int h = 64) : SurfaceWorld(w, h) { glyph_caches_clear(); }
    ~ShapeWorld() { glyph_caches_clear(); }
};

constexpr int ANY = -1;

TEST(Shapes, EachCallPaintsItsPixels)
{
    struct Row {
        const char* note;
        std::function<bool(DeviceContext&)> call;
        Rect ink;  // (1, 1, 0, 0): nothing
        int count; // ANY: not checked
    };
    const Rect nothing(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    const Row rows[] = {
        {"a 3-pixel frame on (0,0)-(9,9) covers exactly 0..9",
         [](DeviceContext& dc) {
             Pen pen;
             pen.create_solid(0x000000, 3);
             return dc.frame_draw(Rect(0, 0, 9, 9), pen);
         },
         Rect(0, 0, 9, 9), 100 - 16},
        {"a 1-pixel frame is the rectangle's edge",
         [](DeviceContext& dc) {
             Pen pen;
             pen.create_solid(0x000000, 1);
             return dc.frame_draw(Rect(2, 2, 7, 7), pen);
         },
         Rect(2, 2, 7, 7), 36 - 16},
        {"a hollow outline includes the right and bottom edges",
         [](DeviceContext& dc) {
             Pen pen;
             pen.create_solid(0x000000, 1);
             return dc.rect_outline(Rect(3, 4, 12, 8), pen);
         },
         Rect(3, 4, 12, 8), 50 - 24},
        {"a coloured line leaves out its last point",
         [](DeviceContext& dc) { return dc.line_draw_color(1, 1, 6, 1, 0x0000FF); }, Rect(1, 1, 5, 1), 5},
        {"a filled ellipse without an outline stops a pixel inside the rectangle",
         [](DeviceContext& dc) { return dc.ellipse_fill(Rect(10, 10, 29, 19), 0x00FF00); }, Rect(11, 11, 28, 18),
         ANY},
        {"an ellipse outline takes the rectangle's right and bottom as given",
         [](DeviceContext& dc) {
             Pen pen;
             pen.create_solid(0x000000, 1);
             return dc.ellipse_outline_with(Rect(0, 0, 10, 10), pen);
         },
         Rect(0, 0, 9, 9), ANY},
        {"a diamond of size 5 about (5,5)", [](DeviceContext& dc) { return dc.diamond_fill(Point(5, 5), 5, 0); },
         Rect(3, 3, 7, 7), ANY},
        {"a filled circle of side 7 about (10,10)",
         [](DeviceContext& dc) { return dc.circle_fill(Point(10, 10), 7, 0); }, Rect(7, 7, 13, 13), ANY},
        {"a vertical single arrow in 10 x 10: 9 wide, 5 high, centred",
         [](DeviceContext& dc) { return dc.arrow_draw(Rect(0, 0, 9, 9), 1, 0, 0x000000, 0x000001); },
         Rect(0, 2, 8, 6), ANY},
        {"with 0x800 the full 10 x 10",
         [](DeviceContext& dc) { return dc.arrow_draw(Rect(0, 0, 9, 9), 1, SHAPE_KEEP_RECT, 0, 0x000001); },
         Rect(0, 0, 9, 9), ANY},
        {"a horizontal arrow: 5 wide, 9 high",
         [](DeviceContext& dc) { return dc.arrow_draw(Rect(0, 0, 9, 9), 2, 0, 0x000000, 0x000001); },
         Rect(2, 0, 6, 8), ANY},
        {"a double arrow: two triangles, each half the height",
         [](DeviceContext& dc) { return dc.arrow_draw(Rect(0, 0, 10, 19), 3, SHAPE_DOUBLE, 0, 0x000001); },
         Rect(0, 0, 10, 19), ANY},
        {"bearing 0 points the tip straight up from the base",
         [](DeviceContext& dc) { return dc.bearing_triangle_fill(6, 8, Point(10, 2), 0.0, 0); },
         Rect(7, 2, 13, 10), ANY},
        {"bearing 90 points it right",
         [](DeviceContext& dc) { return dc.bearing_triangle_fill(6, 8, Point(20, 10), 90.0, 0); },
         Rect(12, 7, 20, 13), ANY},
        {"a square-root sign with pen width 0 draws nothing",
         [](DeviceContext& dc) { return !dc.radical_draw(Rect(0, 0, 20, 20), 0, 0); }, nothing, 0},
        {"a square-root sign fills its rectangle",
         [](DeviceContext& dc) { return dc.radical_draw(Rect(2, 2, 21, 21), 0, 1); }, Rect(2, 2, 22, 22), ANY},
        {"a colour above 0xFFFFFF makes no pen and draws nothing",
         [](DeviceContext& dc) { return !dc.line_draw_color(0, 0, 9, 9, 0x01000000); }, nothing, 0},
        {"an X mark's wide flat ends reach out from the rectangle less 8% to its edges",
         [](DeviceContext& dc) { return dc.cross_mark_draw(Rect(0, 0, 24, 24), 0); }, Rect(0, 0, 23, 24), ANY},
        {"a rounded ring keeps its inside empty",
         [](DeviceContext& dc) { return dc.round_ring_fill(Rect(0, 0, 29, 19), 0, 3, nullptr, 0, 9, 6); },
         Rect(0, 0, 29, 19), ANY},
        {"an empty rectangle draws nothing",
         [](DeviceContext& dc) { return !dc.ellipse_fill(Rect(5, 5, 4, 9), 0); }, nothing, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ShapeWorld w;
        EXPECT_TRUE(row.call(w.dc));
        int count = 0;
        EXPECT_EQ(rect_text(w.ink(&count)), rect_text(row.ink));
        if (row.count != ANY) {
            EXPECT_EQ(count, row.count);
        }
        EXPECT_EQ(w.dc.pen_depth(), 0);
        EXPECT_EQ(w.dc.brush_depth(), 0);
    }
}

TEST(Shapes, TheRingLeavesItsMiddleAndTheGapAlone)
{
    ShapeWorld w;
    const Rect gap(10, 0, 14, 3);
    ASSERT_TRUE(w.dc.round_ring_fill(Rect(0, 0, 29, 19), 0, 3, &gap, 2, 9, 6));
    EXPECT_EQ(w.surface.pixel(15, 10), 0xFFFFFFu) << "inside the ring";
    EXPECT_EQ(w.surface.pixel(20, 1), 0u) << "the top band";
    EXPECT_EQ(w.surface.pixel(1, 10), 0u) << "the left band";
    EXPECT_EQ(w.surface.pixel(3, 10), 0xFFFFFFu) << "three pixels thick";
    EXPECT_EQ(w.surface.pixel(12, 1), 0xFFFFFFu) << "the gap";
    EXPECT_EQ(w.surface.pixel(8, 1), 0xFFFFFFu) << "the gap widened by 2 on the left";
    EXPECT_EQ(w.surface.pixel(16, 1), 0xFFFFFFu) << "and on the right";
    EXPECT_EQ(w.surface.pixel(7, 1), 0u);
    EXPECT_EQ(w.surface.pixel(17, 1), 0u);
}

TEST(Shapes, TheCrosshairIsSizedInPoints)
{
    ShapeWorld w;
    w.dc.factor_set(10.0); // a = 0, b = 1, c = 6 pixels
    ASSERT_TRUE(w.dc.crosshair_draw(0, Point(20, 20)));
    EXPECT_EQ(rect_text(w.ink()), rect_text(Rect(14, 14, 26, 26)));
    EXPECT_EQ(w.surface.pixel(20, 20), 0xFFFFFFu) << "the centre stays open";
    EXPECT_EQ(w.surface.pixel(20, 19), 0u);
}

TEST(Shapes, TheSoftenedLineMovesItsSidesTowardTheirColours)
{
    ShapeWorld w;
    ASSERT_TRUE(w.dc.line_triple_draw(2, 2, 1, 1, 0x000000, 0xFFFFFF, 0x0000FF, 10));
    EXPECT_EQ(w.surface.pixel(5, 5), 0u) << "the main line";
    // 70% of the way from black to white: round(0.7 x 255) = 179.
    EXPECT_EQ(w.surface.pixel(6, 5), 0xB3B3B3u) << "shifted right";
    EXPECT_EQ(w.surface.pixel(5, 6), 0xB30000u) << "shifted down, toward red";
}

TEST(TintedGlyphs, CheckBoxFramesAndMarks)
{
    struct Row {
        const char* note;
        int side;
        int frame;
        int inset;
    };
    const Row rows[] = {{"a 20-pixel box", 20, 1, 3}, {"a 40-pixel box", 40, 2, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ShapeWorld w;
        const Rect box(0, 0, row.side - 1, row.side - 1);
        ASSERT_TRUE(w.dc.check_box_draw(0x00FF00, 0x0000FF, 0, box));
        EXPECT_EQ(w.surface.pixel(row.frame - 1, row.frame - 1), 0u) << "the black frame";
        EXPECT_EQ(w.surface.pixel(row.frame, row.side / 2), 0x00FF00u) << "the box colour inside it";
        EXPECT_EQ(w.surface.count(0xFF0000), 0) << "unchecked: no mark";
        ASSERT_TRUE(w.dc.check_box_draw(0x00FF00, 0x0000FF, SHAPE_CHECKED, box));
        // The mark and its shades are drawn only inside the inset box.
        Rect mark(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = 0; y < row.side; ++y)
            for (int x = 0; x < row.side; ++x) {
                const uint32_t p = w.surface.pixel(x, y);
                if (p != 0 && p != 0x00FF00) {
                    mark.left = std::min(mark.left, x);
                    mark.top = std::min(mark.top, y);
                    mark.right = std::max(mark.right, x);
                    mark.bottom = std::max(mark.bottom, y);
                }
            }
        EXPECT_GE(mark.left, row.inset);
        EXPECT_GE(mark.top, row.inset);
        EXPECT_LE(mark.right, row.side - 1 - row.inset);
        EXPECT_LE(mark.bottom, row.side - 1 - row.inset);
        EXPECT_GT(w.surface.count(0xFF0000), 0) << "the mark in its colour";
    }
}

TEST(TintedGlyphs, TheCachesKeepFiveAndTheNewestSurvives)
{
    ShapeWorld w;
    for (uint32_t i = 0; i < 6; ++i)
        w.dc.check_box_draw(0x00FF00, 0x000010 * (i + 1), SHAPE_CHECKED, Rect(0, 0, 19, 19));
    EXPECT_EQ(glyph_cache_count(GLYPH_CACHE_CHECK), 5) << "six colour pairs keep five Icons";
    // Asked for again, an older entry becomes the newest and is kept by a
    // low-memory pass.
    Icon& second = glyph_icon_get(GLYPH_CACHE_CHECK, 0x00FF00, 0x000030);
    EXPECT_TRUE(glyph_caches_release());
    EXPECT_EQ(glyph_cache_count(GLYPH_CACHE_CHECK), 1);
    EXPECT_EQ(&glyph_icon_get(GLYPH_CACHE_CHECK, 0x00FF00, 0x000030), &second);
    EXPECT_FALSE(second.is_empty()) << "still loaded";
    // The first, dropped long ago, is rebuilt from the resource.
    Icon& first = glyph_icon_get(GLYPH_CACHE_CHECK, 0x00FF00, 0x000010);
    EXPECT_FALSE(first.is_empty());
    EXPECT_EQ(first.picture.palette_data()[4 + 2], 0x10) << "entry 1 is the mark colour (blue, green, red)";
}

TEST(TintedGlyphs, ArrowsUseThePictureOnlyWhenSmallSquareAndOneColour)
{
    struct Row {
        const char* note;
        Rect r;
        uint32_t flags;
        uint32_t outline;
        bool picture;
    };
    const Row rows[] = {
        {"16 x 16, flags 0, equal colours", Rect(0, 0, 15, 15), 0, 0x000080, true},
        {"16 x 17", Rect(0, 0, 15, 16), 0, 0x000080, false},
        {"two colours", Rect(0, 0, 15, 15), 0, 0x000000, false},
        {"60 x 60", Rect(0, 0, 59, 59), 0, 0x000080, false},
        {"59 x 59", Rect(0, 0, 58, 58), 0, 0x000080, true},
        {"a flag", Rect(0, 0, 15, 15), SHAPE_KEEP_RECT, 0x000080, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ShapeWorld w;
        ASSERT_TRUE(w.dc.arrow_draw(row.r, 3, row.flags, 0x000080, row.outline));
        EXPECT_EQ(glyph_cache_count(GLYPH_CACHE_ARROW_UP + 2), row.picture ? 1 : 0);
        EXPECT_GT(w.surface.count(0x800000), 0) << "drawn in the fill colour";
        const Rect ink = w.ink();
        EXPECT_TRUE(row.r.contains_rect(ink)) << rect_text(ink);
    }
}

TEST(TintedGlyphs, RadioButtonAndCross)
{
    ShapeWorld w;
    ASSERT_TRUE(w.dc.radio_button_draw(0xFFFF00, 0x0000FF, SHAPE_CHECKED, Rect(0, 0, 21, 21)));
    EXPECT_EQ(w.surface.pixel(11, 11), 0xFF0000u) << "the dot";
    EXPECT_EQ(w.surface.pixel(0, 0), 0xFFFFFFu) << "transparent outside the circle";
    ASSERT_TRUE(w.dc.radio_button_draw(0xFFFF00, 0x0000FF, SHAPE_RADIO_RENDITION, Rect(30, 0, 51, 21)));
    EXPECT_EQ(w.surface.pixel(41, 11), 0x00FFFFu) << "unchecked: the dot in the face colour";
    EXPECT_EQ(glyph_cache_count(GLYPH_CACHE_RADIO_CHECKED), 1);
    EXPECT_EQ(glyph_cache_count(GLYPH_CACHE_RADIO_UNCHECKED), 1);
    ASSERT_TRUE(w.dc.cross_glyph_draw(Rect(0, 30, 17, 47), 0x000000));
    EXPECT_EQ(w.surface.pixel(0, 30), 0xFFFFFFu) << "the cross's corners are transparent";
    EXPECT_GT(w.surface.count(0), 10);
}

TEST(Shapes, NothingWithoutAnHdc)
{
    DrawWorld world;
    DeviceContext dc;
    Pen pen;
    pen.create_solid(0, 1);
    EXPECT_FALSE(dc.line_draw_xy(0, 0, 5, 5));
    EXPECT_FALSE(dc.frame_draw(Rect(0, 0, 9, 9), pen));
    EXPECT_FALSE(dc.check_box_draw(0, 0, SHAPE_CHECKED, Rect(0, 0, 9, 9)));
    EXPECT_FALSE(dc.arrow_draw(Rect(0, 0, 9, 9), 1, 0, 0, 0));
    EXPECT_EQ(dc.pen_depth(), 0);
}

} // namespace
} // namespace kx
