// Fills, gradients, skin surfaces and tiling on headless memory surfaces:
// every colour type against a golden picture, the hand-drawn gradients
// against GradientFill's, their colours across a clip, the image layouts
// and the tiling limits.

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "tests/support/surface_world.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace kx {
namespace {

using FillWorld = SurfaceWorld;

// GradientFill withheld for the scope, as on a system without msimg32.
struct NoGradientFill {
    NoGradientFill() { pf_gradient_fill_withhold(true); }
    ~NoGradientFill() { pf_gradient_fill_withhold(false); }
};

int channel_gap(uint32_t a, uint32_t b)
{
    int gap = 0;
    for (int shift = 0; shift < 24; shift += 8)
        gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
}

const Color k_c1(200, 30, 40);
const Color k_c2(20, 90, 220);
const Color k_c3(250, 230, 60);
const Color k_c4(30, 160, 70);

Surface colour_surface(int type)
{
    Surface s;
    s.colour_type = type;
    s.colour1 = k_c1;
    s.colour2 = k_c2;
    s.colour3 = k_c3;
    s.colour4 = k_c4;
    return s;
}

// Each colour type on its own 101 x 101 tile: seven across, two down.
void paint_all_types(DeviceContext& dc)
{
    for (int type = 0; type <= 13; ++type) {
        const int x = (type % 7) * 101;
        const int y = (type / 7) * 101;
        EXPECT_TRUE(dc.surface_paint(Rect(x, y, x + 100, y + 100), colour_surface(type), 0, 1.0)) << type;
    }
}

TEST(Fill, EveryColourTypeMatchesItsGolden)
{
    FillWorld w(707, 202);
    paint_all_types(w.dc);
    EXPECT_TRUE(test_pixels::matches_golden(w.surface, test_pixels::golden_path("draw/data/fill_colour_types.png"), 2));
}

TEST(Fill, TheHandDrawnGradientsAgreeWithGradientFill)
{
    FillWorld with(707, 202);
    paint_all_types(with.dc);
    FillWorld without(707, 202);
    {
        NoGradientFill off;
        ASSERT_EQ(gradient_fill_proc(), nullptr);
        paint_all_types(without.dc);
    }
    // The edge gradient has no hand-drawn form: it falls back to its
    // centre colour.
    struct Row {
        int type;
        int tolerance;
    };
    // The bands reach the far colour a pixel before GradientFill does
    // (about one step of the gradient on a 50-pixel half or a third); the
    // blocks of the corner fallback are bilinear where the mesh is made of
    // triangles. The slopes are left out: their fallback is bilinear
    // between the corners and does not use the centre colour at all.
    const Row rows[] = {{0, 0}, {1, 3}, {2, 3}, {3, 24}, {4, 8}, {5, 8},  {6, 8},
                        {7, 8}, {8, 8}, {9, 8}, {10, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE("colour type " + std::to_string(row.type));
        const int x0 = (row.type % 7) * 101;
        const int y0 = (row.type / 7) * 101;
        int worst = 0;
        for (int y = y0; y < y0 + 101; ++y)
            for (int x = x0; x < x0 + 101; ++x)
                worst = std::max(worst, channel_gap(with.surface.pixel(x, y), without.surface.pixel(x, y)));
        EXPECT_LE(worst, row.tolerance);
    }
    const Color centre = color_average4(k_c1, k_c2, k_c3, k_c4);
    EXPECT_EQ(without.surface.count(rgb(centre)), 101 * 101) << "the edge gradient's fallback";
}

TEST(Fill, TheCenterGradientsQuadrantsMeetInColourTwo)
{
    for (bool system : {true, false}) {
        SCOPED_TRACE(system ? "GradientFill" : "by hand");
        FillWorld w(101, 101);
        pf_gradient_fill_withhold(!system);
        EXPECT_TRUE(w.dc.surface_paint(Rect(0, 0, 100, 100), colour_surface(SURFACE_CENTER), 0, 1.0));
        pf_gradient_fill_withhold(false);
        EXPECT_EQ(w.surface.pixel(50, 50), rgb(k_c2)) << "c2 where the four quadrants meet";
        for (const auto& corner : {std::pair{0, 0}, {100, 0}, {0, 100}, {100, 100}}) {
            EXPECT_LE(channel_gap(w.surface.pixel(corner.first, corner.second), rgb(k_c1)), 2);
        }
        if (!system)
            continue; // blocks run from each quadrant's top-left corner
        // The quadrants mirror each other about row and column 50.
        int worst = 0;
        for (int y = 0; y <= 50; ++y)
            for (int x = 0; x <= 50; ++x) {
                worst = std::max(worst, channel_gap(w.surface.pixel(x, y), w.surface.pixel(100 - x, y)));
                worst = std::max(worst, channel_gap(w.surface.pixel(x, y), w.surface.pixel(x, 100 - y)));
            }
        EXPECT_LE(worst, 6);
    }
}

// Runs of equal colour along a row of a fallback gradient.
int widest_run(const test_pixels::Surface& s, int y, int from, int to)
{
    int widest = 0, run = 1;
    for (int x = from + 1; x <= to; ++x) {
        run = s.pixel(x, y) == s.pixel(x - 1, y) ? run + 1 : 1;
        widest = std::max(widest, run);
    }
    return widest;
}

TEST(Fill, FallbackBandsAreOneToThreePixelsWide)
{
    struct Row {
        const char* note;
        int length;
        int band;
    };
    const Row rows[] = {
        {"223 long: 224 / 224 gives 1", 224, 1},
        {"671 long: 672 / 224 gives 3", 672, 3},
        {"2000 long stays 3", 2001, 3},
    };
    NoGradientFill off;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FillWorld w(row.length, 2);
        // Black to white changes every band.
        ASSERT_TRUE(w.dc.gradient_fill(Color(0, 0, 0), Color(255, 255, 255), 1, Rect(0, 0, row.length - 1, 1)));
        // The colour changes only where a band starts.
        for (int x = 1; x < row.length; ++x)
            if (x % row.band != 0) {
                ASSERT_EQ(w.surface.pixel(x, 0), w.surface.pixel(x - 1, 0)) << x;
            }
        if (row.length < 1000) { // every band a step of its own
            EXPECT_EQ(widest_run(w.surface, 0, 8, row.length - 9), row.band);
        }
        EXPECT_LE(channel_gap(w.surface.pixel(0, 0), 0x000000), 2);
        EXPECT_LE(channel_gap(w.surface.pixel(row.length - 1, 0), 0xFFFFFF), 3);
    }
}

TEST(Fill, FallbackColoursStayContinuousAcrossAClip)
{
    NoGradientFill off;
    const Rect r(0, 0, 299, 9);
    FillWorld whole(300, 10);
    ASSERT_TRUE(whole.dc.gradient_fill(k_c1, k_c3, 1, r));
    // The same gradient painted in two clipped halves, as two repaints.
    FillWorld pieces(300, 10);
    pieces.dc.clip_push_rect(Rect(0, 0, 149, 9));
    ASSERT_TRUE(pieces.dc.gradient_fill(k_c1, k_c3, 1, r));
    pieces.dc.clip_pop();
    pieces.dc.clip_push_rect(Rect(150, 0, 299, 9));
    ASSERT_TRUE(pieces.dc.gradient_fill(k_c1, k_c3, 1, r));
    pieces.dc.clip_pop();
    int worst = 0;
    for (int x = 0; x < 300; ++x)
        worst = std::max(worst, channel_gap(whole.surface.pixel(x, 5), pieces.surface.pixel(x, 5)));
    EXPECT_LE(worst, 3);
    // A rectangle wholly outside the clip draws nothing.
    pieces.dc.clip_push_rect(Rect(0, 0, 9, 9));
    EXPECT_FALSE(pieces.dc.gradient_fill(k_c1, k_c3, 1, Rect(100, 0, 199, 9)));
    pieces.dc.clip_pop();
}

TEST(Fill, IntensityScalesTheLightness)
{
    struct Row {
        const char* note;
        double intensity;
        double factor;
        Color expected;
    };
    const Color c(60, 140, 220);
    const Row rows[] = {
        {"1.0 leaves the colour", 1.0, 1.0, c},
        {"0.5 halves the lightness", 0.5, 1.0, c.lightness_scaled(0.5)},
        {"the caller's factor multiplies", 1.0, 0.5, c.lightness_scaled(0.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FillWorld w(10, 10);
        Surface s;
        s.solid_set(c);
        s.brightness = row.intensity;
        EXPECT_TRUE(w.dc.surface_paint(Rect(0, 0, 9, 9), s, 0, row.factor));
        EXPECT_EQ(w.surface.pixel(5, 5), rgb(row.expected));
    }
    EXPECT_LT(c.lightness_scaled(0.5).lightness(), c.lightness());
}

// A picture of the size in one colour (0x00BBGGRR), 24 bits.
DIB plain_picture(int width, int height, Color colour)
{
    DIB d;
    EXPECT_TRUE(d.create(width, height, 24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.pixel_set(x, y, colour.value & 0xFFFFFF);
    return d;
}

TEST(Fill, ImageLayouts)
{
    const Color back(240, 240, 240);
    const Color ink(10, 120, 30);
    struct Row {
        const char* note;
        int image_type;
        int width, height; // the picture
        bool result;
        Rect drawn;        // where the picture lands in 0,0-99,99
    };
    const Row rows[] = {
        {"stretch fills the rectangle", SURFACE_IMAGE_STRETCH, 10, 10, true, Rect(0, 0, 99, 99)},
        {"centred: a larger image shrunk to the rectangle", SURFACE_IMAGE_CENTER, 300, 200, true, Rect(0, 0, 99, 99)},
        {"centred: a smaller one at its size in the middle", SURFACE_IMAGE_CENTER, 20, 10, true, Rect(40, 45, 59, 54)},
        {"centred: 50 x 200 into the middle 50 x 100", SURFACE_IMAGE_CENTER, 50, 200, true, Rect(25, 0, 74, 99)},
        {"tiled covers the rectangle", SURFACE_IMAGE_TILE, 7, 7, true, Rect(0, 0, 99, 99)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FillWorld w(100, 100, 0x000000);
        Surface s;
        s.solid_set(back);
        s.image_type = row.image_type;
        const DIB picture = plain_picture(row.width, row.height, ink);
        s.image_set(&picture);
        EXPECT_EQ(w.dc.surface_paint(Rect(0, 0, 99, 99), s, 0, 1.0), row.result);
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 100; x += 3) {
                const bool inside = row.drawn.contains(Point(x, y));
                const uint32_t expected = inside ? rgb(ink) : rgb(back);
                ASSERT_EQ(w.surface.pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST(Fill, AMissingImageShowsItsColourAndFails)
{
    for (int type : {SURFACE_IMAGE_STRETCH, SURFACE_IMAGE_CENTER, SURFACE_IMAGE_TILE}) {
        SCOPED_TRACE(type);
        FillWorld w(20, 20);
        Surface s;
        s.solid_set(Color(1, 2, 3));
        s.image_type = type;
        s.image_new(); // an empty Icon
        EXPECT_FALSE(w.dc.surface_paint(Rect(0, 0, 19, 19), s, 0, 1.0));
        EXPECT_EQ(w.surface.count(0xFF006E), 400);
    }
    FillWorld w(20, 20);
    Surface s;
    s.solid_set(Color(1, 2, 3));
    s.image_new();
    EXPECT_TRUE(w.dc.surface_paint(Rect(0, 0, 19, 19), s, 0, 1.0)) << "no image wanted";
    EXPECT_EQ(w.surface.count(0x010203), 400);
    DeviceContext unbound;
    EXPECT_FALSE(unbound.surface_paint(Rect(0, 0, 19, 19), s, 0, 1.0));
}

// A tile whose every column has a colour of its own.
struct ColumnTile {
    DDBitmap bitmap;
    explicit ColumnTile(int width, int height)
    {
        EXPECT_TRUE(bitmap.create(Size(width, height), 32));
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                pf_set_pixel_v(bitmap.dc.hdc_get(), x, y, COLORREF(0x010000 * (x + 1) + 0x40 * y));
    }
    // Which column of the tile a pixel shows.
    static int column(uint32_t rgb) { return int(rgb & 0xFF) - 1; }
};

TEST(Fill, TilingRows)
{
    ColumnTile tile(8, 4);
    struct Row {
        const char* note;
        int stagger;
        int shift; // each row of tiles against the one above
    };
    const Row rows[] = {
        {"no stagger", 0, 0},
        {"a stagger of the tile's width shifts nothing", 8, 0},
        {"a stagger of 3", 3, 3},
        {"a stagger of 11 is one of 3", 11, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FillWorld w(40, 16);
        ASSERT_TRUE(w.dc.bitmap_tile(tile.bitmap, row.stagger, 0, Rect(0, 0, 39, 15), Point(0, 0)));
        for (int tile_row = 0; tile_row < 4; ++tile_row) {
            const int y = tile_row * 4;
            EXPECT_EQ(ColumnTile::column(w.surface.pixel(0, y)), (tile_row * row.shift) % 8) << "row " << tile_row;
        }
    }
    FillWorld w(40, 16);
    ASSERT_TRUE(w.dc.bitmap_tile(tile.bitmap, 0, 0, Rect(5, 2, 39, 15), Point(1, 0)));
    EXPECT_EQ(ColumnTile::column(w.surface.pixel(5, 2)), 1) << "the rectangle starts at the origin's column";
    EXPECT_EQ(w.surface.pixel(4, 2), 0xFFFFFFu);
    ASSERT_TRUE(w.dc.bitmap_tile(tile.bitmap, 0, FILL_TILE_RELATIVE, Rect(5, 2, 39, 15), Point(1, 0)));
    EXPECT_EQ(ColumnTile::column(w.surface.pixel(5, 2)), 6) << "the rectangle's corner moves the origin";
}

TEST(Fill, TilingStopsAfterFiveThousandPieces)
{
    DDBitmap dot;
    ASSERT_TRUE(dot.create(Size(1, 1), 32));
    pf_set_pixel_v(dot.dc.hdc_get(), 0, 0, 0x0000FF);
    FillWorld w(100, 100);
    ASSERT_TRUE(w.dc.bitmap_tile(dot, 0, 0, Rect(0, 0, 99, 99), Point(0, 0)));
    // 100 pieces a row: the row that passes 5000 is row 50, the last one.
    EXPECT_EQ(w.surface.pixel(99, 50), 0xFF0000u);
    EXPECT_EQ(w.surface.pixel(0, 51), 0xFFFFFFu);
    EXPECT_EQ(w.surface.count(0xFF0000), 51 * 100);
}

TEST(Fill, PlainFills)
{
    FillWorld w(20, 20);
    EXPECT_FALSE(w.dc.rect_fill(Rect(5, 5, 4, 9), 0x0000FF)) << "empty";
    EXPECT_TRUE(w.dc.rect_fill(Rect(0, 0, 9, 9), 0x0000FF));
    EXPECT_EQ(w.surface.count(0xFF0000), 100) << "inclusive edges";
    w.surface.fill(0xFFFFFF);
    EXPECT_FALSE(w.dc.patblt_fill(Rect(0, 0, 9, 9), 0x00FF00, 0));
    EXPECT_TRUE(w.dc.patblt_fill(Rect(0, 0, 9, 9), 0x00FF00, 2));
    EXPECT_EQ(w.surface.count(0x00FF00), 100 - 36) << "a frame two thick";
    EXPECT_EQ(w.surface.pixel(4, 4), 0xFFFFFFu);
    w.surface.fill(0xFFFFFF);
    EXPECT_TRUE(w.dc.rect_fill_framed(Rect(0, 0, 9, 9), 0xFF0000, 0x00FF00, 1));
    EXPECT_EQ(w.surface.count(0x00FF00), 36);
    EXPECT_EQ(w.surface.count(0x0000FF), 64);
    Region region;
    ASSERT_TRUE(region.rect_create(Rect(10, 10, 19, 19)));
    EXPECT_FALSE(w.dc.region_fill(region, 0x1000000)) << "no colour";
    EXPECT_TRUE(w.dc.region_fill(region, 0x00FFFF));
    EXPECT_EQ(w.surface.pixel(15, 15), 0xFFFF00u);
    DeviceContext unbound;
    EXPECT_FALSE(unbound.rect_fill(Rect(0, 0, 9, 9), 0));
    EXPECT_FALSE(unbound.gradient_fill(k_c1, k_c2, 1, Rect(0, 0, 9, 9)));
}

TEST(Fill, APillIsRoundedAndOutlined)
{
    struct Row {
        const char* note;
        Color colour;
        double shade;
    };
    const Row rows[] = {
        {"a dark colour is outlined lighter", Color(20, 30, 60), 0.15},
        {"a light one darker", Color(40, 80, 200), -0.15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FillWorld w(100, 40, 0x000000);
        Surface s;
        s.solid_set(row.colour);
        EXPECT_TRUE(w.dc.surface_pill_paint(Rect(0, 0, 99, 39), s));
        EXPECT_EQ(w.surface.pixel(0, 0), 0x000000u) << "the corner stays";
        EXPECT_EQ(w.surface.pixel(50, 20), rgb(row.colour));
        EXPECT_EQ(w.surface.pixel(50, 0), rgb(row.colour.lightened(row.shade)));
    }
}

} // namespace
} // namespace kx
