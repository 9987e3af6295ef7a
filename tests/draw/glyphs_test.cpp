// The 78 glyphs on a headless surface: each at 12, 13 and 16 pixels draws
// in its colour inside its rectangle and leaves the DC as it found it; the
// bar glyphs by their integer rules; a few against golden pictures; the
// stock triangles; and what draws nothing.

#include "draw/kx_device_context.h"
#include "draw/kx_glyph_cache.h"
#include "draw/kx_glyphs.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kx {
namespace {

struct GlyphWorld : SurfaceWorld {
    explicit GlyphWorld(int w = 48, int h = 48) : SurfaceWorld(w, h) { glyph_caches_clear(); }
    ~GlyphWorld() { glyph_caches_clear(); }
    // The inked pixels of one row (or column) as a string of '#' and '.'.
    std::string row(int y, int x0, int x1) const
    {
        std::string s;
        for (int x = x0; x <= x1; ++x)
            s += surface.pixel(x, y) == 0xFFFFFF ? '.' : '#';
        return s;
    }
    std::string column(int x, int y0, int y1) const
    {
        std::string s;
        for (int y = y0; y <= y1; ++y)
            s += surface.pixel(x, y) == 0xFFFFFF ? '.' : '#';
        return s;
    }
};

// Where the integer rules themselves reach one pixel past the rectangle:
// the diagonal heads and axis darts (their backs are measured from the tip
// by the whole diagonal or side), the chevrons (their strokes are a quarter
// of the head wide, and half of that is more than the axis chevrons'
// margin), the paired triangles (a triangle's height
// follows its width, taller than its share of rows), the double triangles
// at odd sizes (two halves rounded up) and the diamond at even sizes (its
// centre is the upper of the two middle pixels).
bool may_overshoot(int n)
{
    return (n >= 22 && n <= 34 && n != 23 && n != 25 && n != 27) || (n >= 45 && n <= 52) ||
           (n >= 53 && n <= 60) || n == 78;
}

// The stock triangles are blended in: their edges mix the colour with what
// lies under them.
bool blended(int n) { return n == 21 || n == 23 || n == 25 || n == 27; }

TEST(Glyphs, EveryGlyphDrawsInsideItsRectangleAtThreeSizes)
{
    for (int size : {12, 13, 16}) {
        for (int n = GLYPH_FIRST; n <= GLYPH_LAST; ++n) {
            SCOPED_TRACE("glyph " + std::to_string(n) + " at " + std::to_string(size));
            GlyphWorld w;
            const Rect r(16, 16, 16 + size - 1, 16 + size - 1);
            glyph_draw(w.dc, n, r, 0x000080);
            int count = 0;
            const Rect ink = w.ink(&count);
            EXPECT_GT(count, 0) << "something is drawn";
            Rect allowed = r;
            if (may_overshoot(n))
                allowed.deflate(-1);
            EXPECT_TRUE(allowed.contains_rect(ink)) << rect_text(ink) << " outside " << rect_text(allowed);
            if (!blended(n)) {
                EXPECT_EQ(count, w.surface.count(0x800000)) << "in the one colour only";
            }
            EXPECT_EQ(w.dc.pen_depth(), 0);
            EXPECT_EQ(w.dc.brush_depth(), 0);
        }
    }
}

TEST(Glyphs, NothingForOutOfRangeNumbersAndInvertedRectangles)
{
    struct Row {
        const char* note;
        int n;
        Rect r;
        uint32_t colour;
    };
    const Row rows[] = {
        {"glyph 0", 0, Rect(0, 0, 15, 15), 0},
        {"glyph 79", 79, Rect(0, 0, 15, 15), 0},
        {"a negative number", -3, Rect(0, 0, 15, 15), 0},
        {"left beyond right", 8, Rect(15, 0, 0, 15), 0},
        {"top below bottom", 8, Rect(0, 15, 15, 0), 0},
        {"a colour that is none", 8, Rect(0, 0, 15, 15), 0x01000000},
        {"glyph 75 with m below 6 draws nothing", 75, Rect(0, 0, 4, 4), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        GlyphWorld w;
        glyph_draw(w.dc, row.n, row.r, row.colour);
        int count = 0;
        w.ink(&count);
        EXPECT_EQ(count, 0);
    }
}

TEST(Glyphs, BarsFollowTheirIntegerRules)
{
    struct Row {
        const char* note;
        int n;
        Rect r;
        bool across; // probe a row (true) or a column
        int at;      // its y (or x)
        std::string pixels; // from the rectangle's left (or top) to its right (bottom)
    };
    const Row rows[] = {
        {"3 in 12 x 12: a bar 3 high, centred", 3, Rect(0, 0, 11, 11), false, 5, "....###....."},
        {"3: full width", 3, Rect(0, 0, 11, 11), true, 5, "############"},
        {"4 in 12 x 12: a bar 3 wide", 4, Rect(0, 0, 11, 11), true, 0, "....###....."},
        {"2 in 13 x 13: the bars cross at the centre", 2, Rect(0, 0, 12, 12), true, 6, "#############"},
        {"2 in 13 x 13: the upright", 2, Rect(0, 0, 12, 12), true, 0, ".....###....."},
        {"2 in 12 x 12 loses its last column", 2, Rect(0, 0, 11, 11), true, 5, "###########."},
        {"2 in 12 x 12: the upright", 2, Rect(0, 0, 11, 11), true, 0, "....###....."},
        {"9 in 5 x 5: a one-pixel frame", 9, Rect(0, 0, 4, 4), true, 2, "#...#"},
        {"9 in 12 x 12: two pixels", 9, Rect(0, 0, 11, 11), true, 5, "##........##"},
        {"20, 10 high: the bottom 2 rows", 20, Rect(0, 0, 9, 9), false, 4, "........##"},
        {"76, 20 wide: bars 4 wide at 0, 8 and 16", 76, Rect(0, 0, 19, 9), true, 5, "####....####....####"},
        {"77, 12 high: bars 2 high at 0, 5 and 10", 77, Rect(0, 0, 9, 11), false, 5, "##...##...##"},
        {"76: the bars less 13% at top and bottom", 76, Rect(0, 0, 19, 9), false, 0, ".########."},
        {"16: two bars a third wide", 16, Rect(0, 0, 11, 11), true, 3, "####....####"},
        {"17: two bars a third high", 17, Rect(0, 0, 11, 11), false, 3, "####....####"},
        {"18 in 12 x 12: a caption two units thick", 18, Rect(0, 0, 11, 11), false, 5, "####......##"},
        {"18: sides one unit", 18, Rect(0, 0, 11, 11), true, 6, "##........##"},
        {"8: the whole rectangle", 8, Rect(0, 0, 5, 5), true, 0, "######"},
        {"10 in 12 x 12: less 22% (3) each side", 10, Rect(0, 0, 11, 11), true, 5, "...######..."},
        {"16 at 13: v = 4", 16, Rect(0, 0, 12, 12), true, 0, "####.....####"},
        {"7 in 12 x 12: the upright v = 2 wide", 7, Rect(0, 0, 11, 11), true, 0, "..........##"},
        {"7: the foot", 7, Rect(0, 0, 11, 11), true, 8, "############"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        GlyphWorld w;
        const Rect r = row.r.offset_copy(Point(4, 4));
        glyph_draw(w.dc, row.n, r, 0);
        if (row.across)
            EXPECT_EQ(w.row(r.top + row.at, r.left, r.right), row.pixels);
        else
            EXPECT_EQ(w.column(r.left + row.at, r.top, r.bottom), row.pixels);
    }
}

TEST(Glyphs, TheDivideGlyphsDotsStandAboveAndBelowTheBar)
{
    // The bar is a quarter of the side high, centred; the upper dot sits
    // on the rectangle's top, the lower one ends at bar top + bar bottom +
    // 1 (rectangle-relative): the rectangle's last row when the bar lies a
    // row above the middle (12, 20), one row past it when the bar is
    // exactly centred (16), where the dot is kept on the last row.
    struct Row {
        int size;
        int bar_top, bar_bottom; // rectangle-relative
        Rect upper, lower;       // each dot's ink, rectangle-relative
    };
    const Row rows[] = {
        {12, 4, 6, Rect(4, 0, 7, 3), Rect(4, 8, 7, 11)},
        {16, 6, 9, Rect(5, 0, 10, 5), Rect(5, 10, 10, 15)},
        {20, 7, 11, Rect(6, 0, 12, 6), Rect(6, 13, 12, 19)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("divide at " + std::to_string(row.size));
        GlyphWorld w;
        const Rect r(4, 4, 4 + row.size - 1, 4 + row.size - 1);
        glyph_draw(w.dc, 65, r, 0x000080);
        const Point o(r.left, r.top);
        const Rect upper = w.ink(Rect(r.left, r.top, r.right, r.top + row.bar_top - 1));
        const Rect lower = w.ink(Rect(r.left, r.top + row.bar_bottom + 1, r.right, r.bottom + 2));
        EXPECT_EQ(rect_text(upper), rect_text(row.upper.offset_copy(o)));
        EXPECT_EQ(rect_text(lower), rect_text(row.lower.offset_copy(o)));
        EXPECT_EQ(w.column(r.left, r.top + row.bar_top, r.top + row.bar_bottom),
                  std::string(size_t(row.bar_bottom - row.bar_top + 1), '#'))
            << "the bar between them";
        int count = 0;
        EXPECT_TRUE(r.contains_rect(w.ink(&count)));
        EXPECT_EQ(count, w.surface.count(0x800000)) << "dots and bar in the one colour";
    }
}

TEST(Glyphs, DiagonalHeadsPutTheirTipsOnTheCorners)
{
    struct Row {
        int n;
        bool right;
        bool bottom;
    };
    // The tip of a corner head sits on the corner of the rectangle less
    // 11% (18% for the chevrons): the ink reaches that corner's two edges.
    const Row rows[] = {{22, true, false}, {24, true, true},  {26, false, true}, {28, false, false},
                        {46, true, false}, {48, true, true},  {50, false, true}, {52, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("glyph " + std::to_string(row.n));
        GlyphWorld w;
        const Rect r(10, 10, 27, 27); // 18: less 2 each side
        glyph_draw(w.dc, row.n, r, 0);
        const Rect ink = w.ink();
        EXPECT_EQ(row.right ? ink.right : ink.left, row.right ? 25 : 12);
        EXPECT_EQ(row.bottom ? ink.bottom : ink.top, row.bottom ? 25 : 12);
    }
}

TEST(Glyphs, TheSimpleTrianglesUseTheStockPicturesWhenSquare)
{
    struct Row {
        int n;
        int cache;
    };
    const Row rows[] = {{21, GLYPH_CACHE_ARROW_UP},
                        {23, GLYPH_CACHE_ARROW_UP + 1},
                        {25, GLYPH_CACHE_ARROW_UP + 2},
                        {27, GLYPH_CACHE_ARROW_UP + 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE("glyph " + std::to_string(row.n));
        {
            GlyphWorld w;
            glyph_draw(w.dc, row.n, Rect(0, 0, 15, 15), 0x000080);
            EXPECT_EQ(glyph_cache_count(row.cache), 1) << "16 x 16: the picture";
        }
        {
            GlyphWorld w;
            glyph_draw(w.dc, row.n, Rect(0, 0, 15, 19), 0x000080);
            EXPECT_EQ(glyph_cache_count(row.cache), 0) << "16 x 20: a polygon";
            EXPECT_GT(w.surface.count(0x800000), 0);
        }
    }
}

TEST(Glyphs, AFewAgainstGoldenPictures)
{
    // Polygons and wide pens are drawn without anti-aliasing; an edge pixel
    // may still fall either way between builds of the rasteriser.
    const int glyphs[] = {1, 2, 12, 19, 22, 35, 46, 55, 65, 66, 75, 78};
    for (int n : glyphs) {
        SCOPED_TRACE("glyph " + std::to_string(n));
        GlyphWorld w(20, 20);
        glyph_draw(w.dc, n, Rect(2, 2, 17, 17), 0x000000);
        EXPECT_TRUE(test_pixels::matches_golden(
            w.surface, test_pixels::golden_path(("draw/data/glyph_" + std::to_string(n) + ".png").c_str()), 8, 2));
    }
}

} // namespace
} // namespace kx
