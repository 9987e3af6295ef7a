// Fills of rectangles with solid, hatched and pattern brushes, frames,
// inversion and GradientFill.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using test::black;
using test::blue;
using test::DrawCanvas;
using test::gray;
using test::green;
using test::red;
using test::Selected;
using test::white;

// Fills and frames rectangles, inverts them and shades gradients on small canvases, then compares
// the pixels with hand-made pictures or with the integer formulas worked out again in the test.
// The colour at a pixel comes from the brush together with the device context: background mode,
// background and text colours, brush origin and mapping are read when drawing, so they are set
// before the fill. Calls that must be refused are checked by their return value and the last
// error. The system colour hook and the switch that withholds the gradient entry outlive a single
// canvas, so the tests using them set them back before they end.
TEST(GdiFill, FillRectLeavesOutRightAndBottom) {
    DrawCanvas canvas(8, 7);
    HBRUSH brush = pf_create_solid_brush(gray);
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{2, 3, 6, 5}, brush));
    // An upside-down rectangle fills the same pixels; an empty one none.
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{6, 1, 2, 0}, brush));
    // The rectangle has no width. This counts as success with nothing painted, not as an error.
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{1, 6, 1, 7}, brush));
    EXPECT_EQ(canvas.picture({{'o', gray}}), (std::vector<std::string>{
                                                 "..oooo..",
                                                 "........",
                                                 "........",
                                                 "..oooo..",
                                                 "..oooo..",
                                                 "........",
                                                 "........",
                                             }));
    // FillRect copies whatever the binary raster operation.
    pf_set_rop2(canvas.dc, PF_R2_XORPEN);
    // Gray combined with gray by XOR would give black, so a pixel that is still gray proves that
    // the raster operation was not applied.
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{2, 3, 6, 5}, brush));
    EXPECT_EQ(canvas.at(2, 3), gray);
    pf_delete_object(brush);

    pf_last_error_set(0);
    // The brush was deleted just above, so its old handle must now be refused with an invalid
    // handle error.
    EXPECT_FALSE(pf_fill_rect(canvas.dc, PfRect{0, 0, 1, 1}, brush));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

TEST(GdiFill, FillRectFollowsTheMapping) {
    DrawCanvas canvas(8, 8);
    pf_set_map_mode(canvas.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(canvas.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(canvas.dc, 2, 2, nullptr);
    // The origin is subtracted before scaling: device x = (x - 1) * 2, so logical 2 and 4 become 2
    // and 6. The y origin stays 0, so 1 and 3 are simply doubled.
    pf_set_window_org_ex(canvas.dc, 1, 0, nullptr);
    // Logical (2, 1)-(4, 3) is device (2, 2)-(6, 6).
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{2, 1, 4, 3}, pf_get_stock_object(PF_BLACK_BRUSH)));
    pf_set_map_mode(canvas.dc, PF_MM_TEXT);
    // The window origin also applies in PF_MM_TEXT, so it is set back along with the mode;
    // otherwise the picture would be read one pixel off.
    pf_set_window_org_ex(canvas.dc, 0, 0, nullptr);
    EXPECT_EQ(canvas.picture(), (std::vector<std::string>{
                                    "........",
                                    "........",
                                    "..####..",
                                    "..####..",
                                    "..####..",
                                    "..####..",
                                    "........",
                                    "........",
                                }));
}

TEST(GdiFill, SystemColourIndexesNeedTheWindowLayersHook) {
    DrawCanvas canvas(4, 4);
    // FillRect takes a system colour index plus one in place of a brush handle. The added one
    // keeps index 0 apart from a null handle.
    constexpr HBRUSH color_window_plus_one = 6;  // COLOR_WINDOW is 5
    pf_last_error_set(0);
    // With no hook set nobody can turn the index into a brush, so the small number is treated like
    // a bad handle.
    EXPECT_FALSE(pf_fill_rect(canvas.dc, PfRect{0, 0, 2, 2}, color_window_plus_one));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);

    // Being static, the variable can be used in the lambda without a capture, and a lambda without
    // captures converts to a plain function pointer.
    static int32_t asked = -1;
    pf_gdi_sys_color_brush_hook_set([](int32_t index) -> HBRUSH {
        asked = index;
        return pf_get_stock_object(PF_BLACK_BRUSH);
    });
    EXPECT_TRUE(pf_fill_rect(canvas.dc, PfRect{0, 0, 2, 2}, color_window_plus_one));
    // The hook is taken out before the results are checked, so that later tests do not find it.
    // The fill above uses EXPECT rather than ASSERT, so this line is reached even when the fill
    // fails.
    pf_gdi_sys_color_brush_hook_set(nullptr);
    // The hook must get the index itself, the value passed as a brush less one: 6 - 1 = 5.
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(canvas.at(1, 1), black);
}

TEST(GdiFill, FrameRectAndInvertRect) {
    DrawCanvas canvas(8, 7);
    ASSERT_TRUE(pf_frame_rect(canvas.dc, PfRect{1, 1, 6, 5}, pf_get_stock_object(PF_BLACK_BRUSH)));
    // Unlike pf_fill_rect, which succeeds on an empty rectangle, framing one reports failure.
    EXPECT_FALSE(pf_frame_rect(canvas.dc, PfRect{1, 1, 1, 5}, pf_get_stock_object(PF_BLACK_BRUSH)));
    // Inverts x 3..7 by y 2..5, which overlaps the lower right of the frame. In row 2 the white
    // pixels 3, 4, 6 and 7 turn black and the frame pixel at 5 turns white, giving \".#.##.##\".
    ASSERT_TRUE(pf_invert_rect(canvas.dc, PfRect{3, 2, 8, 6}));
    EXPECT_EQ(canvas.picture(), (std::vector<std::string>{
                                    "........",
                                    ".#####..",
                                    ".#.##.##",
                                    ".#.##.##",
                                    ".##...##",
                                    "...#####",
                                    "........",
                                }));
    // Inverting again gives the frame back.
    DrawCanvas frame(8, 7);
    pf_frame_rect(frame.dc, PfRect{1, 1, 6, 5}, pf_get_stock_object(PF_BLACK_BRUSH));
    ASSERT_TRUE(pf_invert_rect(canvas.dc, PfRect{3, 2, 8, 6}));
    // Compares with a canvas that only ever had the frame, so the second inversion must restore
    // both the frame's pixels and the white ones.
    EXPECT_EQ(canvas.pixels(), frame.pixels());
}

TEST(GdiBrushes, HatchRowsAndTheBackgroundMode) {
    // The six hatches over an 8 x 8 tile from the brush origin.
    struct Case {
        uint32_t hatch;
        std::vector<std::string> rows;
    };
    // The straight lines lie in the last row and the last column of the tile, not in its middle.
    // The two crossed hatches are the unions of the simple ones: the diagonals meet in rows 3 and
    // 4, at x 3 and 4.
    const Case cases[] = {
        {PF_HS_HORIZONTAL,
         {"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "########"}},
        {PF_HS_VERTICAL,
         {"rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#"}},
        {PF_HS_FDIAGONAL,
         {"#rrrrrrr", "r#rrrrrr", "rr#rrrrr", "rrr#rrrr", "rrrr#rrr", "rrrrr#rr", "rrrrrr#r", "rrrrrrr#"}},
        {PF_HS_BDIAGONAL,
         {"rrrrrrr#", "rrrrrr#r", "rrrrr#rr", "rrrr#rrr", "rrr#rrrr", "rr#rrrrr", "r#rrrrrr", "#rrrrrrr"}},
        {PF_HS_CROSS,
         {"rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "rrrrrrr#", "########"}},
        {PF_HS_DIAGCROSS,
         {"#rrrrrr#", "r#rrrr#r", "rr#rr#rr", "rrr##rrr", "rrr##rrr", "rr#rr#rr", "r#rrrr#r", "#rrrrrr#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hatch);
        DrawCanvas opaque(8, 8);
        // One brush serves both canvases. It holds only the hatch and its colour; what happens in
        // the gaps is decided by the device context at the time of the fill.
        HBRUSH brush = pf_create_hatch_brush(c.hatch, black);
        pf_set_bk_color(opaque.dc, red);
        ASSERT_TRUE(pf_fill_rect(opaque.dc, PfRect{0, 0, 8, 8}, brush));
        EXPECT_EQ(opaque.picture({{'#', black}, {'r', red}}), c.rows);

        // Transparent: the gaps keep what was there.
        DrawCanvas transparent(8, 8);
        pf_set_bk_mode(transparent.dc, PF_TRANSPARENT);
        ASSERT_TRUE(pf_fill_rect(transparent.dc, PfRect{0, 0, 8, 8}, brush));
        // The expected picture is derived from the opaque one: the line pixels stay and each red
        // gap becomes untouched canvas.
        std::vector<std::string> gaps = c.rows;
        for (std::string& row : gaps)
            for (char& ch : row)
                if (ch == 'r') ch = '.';
        EXPECT_EQ(transparent.picture({{'#', black}, {'r', red}}), gaps);

        PfLogBrush logbrush;
        ASSERT_TRUE(pf_get_object_brush(brush, &logbrush));
        EXPECT_EQ(logbrush.style, PF_BS_HATCHED);
        EXPECT_EQ(logbrush.hatch, c.hatch);
        EXPECT_EQ(logbrush.color, black);
        pf_delete_object(brush);
    }
}

TEST(GdiBrushes, PatternBrushesRepeatFromTheBrushOrigin) {
    // 2 x 2 pixels, each as B, G, R, unused: red, green / blue, black.
    const uint8_t bits[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    HBITMAP bitmap = pf_create_bitmap(2, 2, 1, 32, bits);
    HBRUSH brush = pf_create_pattern_brush(bitmap);
    ASSERT_NE(brush, 0u);
    pf_delete_object(bitmap);  // the brush keeps its own copy
    const std::vector<std::pair<char, COLORREF>> inks{{'r', red}, {'g', green}, {'b', blue}, {'#', black}};

    DrawCanvas at_zero(4, 2);
    ASSERT_TRUE(pf_fill_rect(at_zero.dc, PfRect{0, 0, 4, 2}, brush));
    EXPECT_EQ(at_zero.picture(inks), (std::vector<std::string>{"rgrg", "b#b#"}));

    DrawCanvas moved(4, 2);
    // Canvas pixel (x, y) now takes tile pixel (x - 1, y - 1), wrapped to 2 x 2. The pixel (0, 0)
    // gets tile pixel (1, 1), which is black, and (1, 1) gets the tile's red corner.
    pf_set_brush_org_ex(moved.dc, 1, 1, nullptr);
    ASSERT_TRUE(pf_fill_rect(moved.dc, PfRect{0, 0, 4, 2}, brush));
    EXPECT_EQ(moved.picture(inks), (std::vector<std::string>{"#b#b", "grgr"}));
    pf_delete_object(brush);

    // Monochrome: set bits take the background colour, clear bits the
    // text colour. Rows of 1-bit pixels, word-aligned: 10.. / 01..
    const uint8_t mono_bits[] = {0x80, 0, 0x40, 0};
    HBITMAP mono = pf_create_bitmap(2, 2, 1, 1, mono_bits);
    HBRUSH mono_brush = pf_create_pattern_brush(mono);
    DrawCanvas colours(2, 2);
    pf_set_text_color(colours.dc, red);
    pf_set_bk_color(colours.dc, blue);
    ASSERT_TRUE(pf_fill_rect(colours.dc, PfRect{0, 0, 2, 2}, mono_brush));
    EXPECT_EQ(colours.picture(inks), (std::vector<std::string>{"br", "rb"}));
    pf_delete_object(mono_brush);
    pf_delete_object(mono);

    // CreateBrushIndirect with BS_PATTERN takes the bitmap in `hatch`.
    HBITMAP again = pf_create_bitmap(2, 2, 1, 32, bits);
    // The structure carries the bitmap's handle only for the call. The bitmap stays with the
    // caller, who deletes it separately from the brush.
    HBRUSH indirect = pf_create_brush_indirect(PfLogBrush{PF_BS_PATTERN, 0, again});
    DrawCanvas through(2, 2);
    ASSERT_TRUE(pf_fill_rect(through.dc, PfRect{0, 0, 2, 2}, indirect));
    EXPECT_EQ(through.picture(inks), (std::vector<std::string>{"rg", "b#"}));
    pf_delete_object(indirect);
    pf_delete_object(again);
}

TEST(GdiBrushes, NullBrushFillsNothing) {
    DrawCanvas canvas(6, 6);
    HBRUSH hollow = pf_create_brush_indirect(PfLogBrush{PF_BS_NULL, red, 0});
    ASSERT_NE(hollow, 0u);
    // A null brush is a real object, with a handle that is not 0, and filling with it succeeds
    // without painting. In the rectangle below it leaves just the pen's outline.
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{0, 0, 6, 6}, hollow));
    Selected selected(canvas.dc, hollow);
    ASSERT_TRUE(pf_rectangle(canvas.dc, 1, 1, 5, 5));
    EXPECT_EQ(canvas.at(2, 2), white);
    EXPECT_EQ(canvas.at(1, 1), black);
    pf_last_error_set(0);
    // This brush style is not accepted by the call: the result is a null handle and an invalid
    // parameter error.
    EXPECT_EQ(pf_create_brush_indirect(PfLogBrush{PF_BS_DIBPATTERNPT, 0, 0}), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

// --- GradientFill ---

PfTriVertex vertex(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    // Moves an 8-bit channel into the high byte of the 16-bit vertex colour, so 255 becomes 0xFF00
    // and not 0xFFFF. Dividing by 256 gives the 8-bit value back exactly, which keeps the hand
    // calculations below simple.
    return PfTriVertex{x, y, uint16_t(r << 8), uint16_t(g << 8), uint16_t(b << 8), 0};
}

TEST(GdiGradient, RectanglesTakeWindowsIntegerSteps) {
    // Horizontal over x 2..11 (len 10), rows 1..4; each channel is
    // (first * (10 - pos) + second * pos) / 10 / 256 on 16-bit values:
    //   red 0 -> 0xFF00: pos 0 -> 0, pos 5 -> 32640 / 256 = 127, pos 9 -> 58752 / 256 = 229
    //   green 0x8000 both: 128 throughout
    //   blue 0xFF00 -> 0: pos 0 -> 255, pos 5 -> 127, pos 9 -> 6528 / 256 = 25
    const PfTriVertex vertices[] = {vertex(2, 1, 0, 0x80, 0xFF), vertex(12, 5, 0xFF, 0x80, 0)};
    struct Expect {
        int32_t x, y;
        COLORREF color;
    };
    // The white entries lie just outside the box on its four sides: x 12 and y 5 show that the
    // right and bottom edges are left out, x 1 and y 0 that nothing starts too early.
    const Expect horizontal[] = {
        {2, 1, pf_rgb(0, 128, 255)},   {2, 4, pf_rgb(0, 128, 255)},  {7, 2, pf_rgb(127, 128, 127)},
        {11, 4, pf_rgb(229, 128, 25)}, {12, 2, white},               {5, 5, white},
        {1, 2, white},                 {5, 0, white},
    };
    // The mesh names its two corners in either order. The result must be the same, since the
    // shading runs from the left corner to the right one and not from the first index to the
    // second.
    for (const PfGradientRect mesh : {PfGradientRect{0, 1}, PfGradientRect{1, 0}}) {
        DrawCanvas canvas(14, 7);
        ASSERT_TRUE(pf_gradient_fill(canvas.dc, vertices, 2, &mesh, 1, PF_GRADIENT_FILL_RECT_H));
        for (const Expect& e : horizontal) EXPECT_EQ(canvas.at(e.x, e.y), e.color) << e.x << "," << e.y;
    }

    // Vertical over y 1..4 (len 4): pos 2 -> red 0xFF00 * 2 / 4 / 256 = 127.
    DrawCanvas vertical(14, 7);
    const PfGradientRect mesh{0, 1};
    ASSERT_TRUE(pf_gradient_fill(vertical.dc, vertices, 2, &mesh, 1, PF_GRADIENT_FILL_RECT_V));
    EXPECT_EQ(vertical.at(2, 1), pf_rgb(0, 128, 255));
    // In the vertical mode the colour depends on y alone, so the far end of row 1 has the same
    // colour as its start.
    EXPECT_EQ(vertical.at(11, 1), pf_rgb(0, 128, 255));
    EXPECT_EQ(vertical.at(6, 3), pf_rgb(127, 128, 127));
    EXPECT_EQ(vertical.at(6, 4), pf_rgb(191, 128, 63));  // pos 3: 48960 / 256, 16320 / 256
    EXPECT_EQ(vertical.at(6, 5), white);
}

TEST(GdiGradient, FarVerticesStillShadeTheVisiblePart) {
    // From x -2^31 to 2^31 - 1: x 0 sits at pos 2^31 of 2^32 - 1, red
    // 0xFF00 * 2^31 / (2^32 - 1) / 256 = 127.
    const PfTriVertex vertices[] = {vertex(INT32_MIN, 0, 0, 0, 0), vertex(INT32_MAX, 4, 255, 0, 0)};
    const PfGradientRect mesh{0, 1};
    DrawCanvas canvas(4, 4);
    // The width of 2^32 - 1 does not fit in 32 signed bits, and a channel times a position needs
    // far more, so the interpolation has to use wider integers.
    ASSERT_TRUE(pf_gradient_fill(canvas.dc, vertices, 2, &mesh, 1, PF_GRADIENT_FILL_RECT_H));
    EXPECT_EQ(canvas.at(0, 0), pf_rgb(127, 0, 0));
    const PfTriVertex corners[] = {vertex(INT32_MIN, INT32_MIN, 0, 0, 0), vertex(INT32_MAX, INT32_MIN, 0, 0, 0),
                                   vertex(0, INT32_MAX, 0, 0, 0)};
    const PfGradientTriangle triangle{0, 1, 2};
    // The doubled area of this triangle is about 2^64, beyond a signed 64-bit integer. The
    // gradient above left (1, 1) dark red, so black there shows that the triangle really was
    // painted.
    ASSERT_TRUE(pf_gradient_fill(canvas.dc, corners, 3, &triangle, 1, PF_GRADIENT_FILL_TRIANGLE));
    EXPECT_EQ(canvas.at(1, 1), black);
}

TEST(GdiGradient, TrianglesShadeLinearlyAndCoverWithoutGaps) {
    // Two triangles over the whole 16 x 16 canvas, corners red, green,
    // blue, black: every pixel is painted, each near the plane through its
    // triangle's corners.
    const PfTriVertex vertices[] = {vertex(0, 0, 255, 0, 0), vertex(16, 0, 0, 255, 0), vertex(16, 16, 0, 0, 255),
                                    vertex(0, 16, 0, 0, 0)};
    const PfGradientTriangle mesh[] = {{0, 1, 2}, {0, 2, 3}};
    // The background doubles as a gap detector. The expected red is at least 255 / 16, about 15.9,
    // at each pixel, so an unpainted pixel with red 1 fails the tolerance below.
    DrawCanvas canvas(16, 16, pf_rgb(1, 2, 3));
    ASSERT_TRUE(pf_gradient_fill(canvas.dc, vertices, 4, mesh, 2, PF_GRADIENT_FILL_TRIANGLE));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const COLORREF c = canvas.at(x, y);
            // Upper right triangle (x >= y): red (1 - x/16), green (x - y)/16,
            // blue y/16. Lower left: red (1 - y/16), blue x/16, no green.
            double r, g, b;
            // Example: at (8, 4) the planes give red 127.5, green 63.75 and blue 63.75, which
            // truncate to 127, 63 and 63. Cutting off the fraction loses less than 1, hence the
            // tolerance.
            if (x >= y) {
                r = 255.0 * (16 - x) / 16;
                g = 255.0 * (x - y) / 16;
                b = 255.0 * y / 16;
            } else {
                r = 255.0 * (16 - y) / 16;
                g = 0;
                b = 255.0 * x / 16;
            }
            // Windows truncates; the two planes agree on the diagonal.
            const double tolerance = 1;
            EXPECT_LE(std::abs(pf_red(c) - r), tolerance);
            EXPECT_LE(std::abs(pf_green(c) - g), tolerance);
            EXPECT_LE(std::abs(pf_blue(c) - b), tolerance);
        }
    // A corner pixel has its vertex's colour exactly.
    EXPECT_EQ(canvas.at(0, 0), pf_rgb(255, 0, 0));
}

TEST(GdiGradient, TrianglePixelsTakeWindowsIntegerWeights) {
    // A skewed triangle, colours off the 256 grid, either winding: each
    // painted pixel is (c0 w0 + c1 w1 + c2 w2) / det / 256, the weights
    // being the areas opposite each corner, in integers.
    const PfTriVertex corners[] = {PfTriVertex{2, 1, 0x1234, 0xFEDC, 0x0101, 0},
                                   PfTriVertex{29, 7, 0xABCD, 0x0F0F, 0x8001, 0},
                                   PfTriVertex{9, 22, 0x7777, 0x3333, 0xF00F, 0}};
    for (const PfGradientTriangle mesh : {PfGradientTriangle{0, 1, 2}, PfGradientTriangle{2, 1, 0}}) {
        // Takes the corners in the order the mesh names them, so that each weight below goes with
        // its own vertex for both windings.
        const PfTriVertex v[3] = {corners[mesh.vertex1], corners[mesh.vertex2], corners[mesh.vertex3]};
        DrawCanvas canvas(32, 24, pf_rgb(1, 2, 3));
        ASSERT_TRUE(pf_gradient_fill(canvas.dc, corners, 3, &mesh, 1, PF_GRADIENT_FILL_TRIANGLE));
        // Twice the signed area: (7 - 22) * (2 - 9) - (29 - 9) * (1 - 22) = 525. The reversed mesh
        // gives -525, but its weights change sign too, so the quotients stay the same.
        const int64_t det = int64_t(v[1].y - v[2].y) * (v[0].x - v[2].x) - int64_t(v[1].x - v[2].x) * (v[0].y - v[2].y);
        int painted = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const COLORREF c = canvas.at(x, y);
                // Pixels still in the background colour count as outside. Which ones were painted
                // is not compared exactly; the count after the loops guards against too many or
                // too few.
                if (c == pf_rgb(1, 2, 3)) continue;
                ++painted;
                const int64_t w0 = int64_t(v[1].y - v[2].y) * (x - v[2].x) - int64_t(v[1].x - v[2].x) * (y - v[2].y);
                const int64_t w1 = int64_t(v[2].y - v[0].y) * (x - v[2].x) - int64_t(v[2].x - v[0].x) * (y - v[2].y);
                // Taking the third weight as the remainder makes the three add up to exactly det.
                // At (13, 10) with the first mesh they are 180, 168 and 177, together 525.
                const int64_t w2 = det - w0 - w1;
                auto channel = [&](uint16_t a, uint16_t b, uint16_t d) {
                    // Both divisions drop the fraction, in this order. Red at (13, 10) is 13640799
                    // / 525 = 25982, then / 256 = 101. The clamp below covers edge pixels where a
                    // weight of the opposite sign could push the result out of 0..255.
                    const int64_t value = (a * w0 + b * w1 + d * w2) / det / 256;
                    return value < 0 ? 0 : value > 255 ? 255 : value;
                };
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_EQ(pf_red(c), channel(v[0].red, v[1].red, v[2].red));
                EXPECT_EQ(pf_green(c), channel(v[0].green, v[1].green, v[2].green));
                EXPECT_EQ(pf_blue(c), channel(v[0].blue, v[1].blue, v[2].blue));
            }
        // About the triangle's area, |det| / 2 = 262.5 pixels.
        EXPECT_NEAR(painted, 262, 8);
    }
}

TEST(GdiGradient, BadIndexesAndModesAreRefused) {
    DrawCanvas canvas(4, 4);
    const PfTriVertex vertices[] = {vertex(0, 0, 255, 0, 0), vertex(4, 4, 0, 0, 255)};
    // Two vertices are passed, so index 2 is one past the last. The whole call must be refused
    // before anything is drawn.
    const PfGradientRect bad{0, 2};
    pf_last_error_set(0);
    EXPECT_FALSE(pf_gradient_fill(canvas.dc, vertices, 2, &bad, 1, PF_GRADIENT_FILL_RECT_H));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    const PfGradientRect good{0, 1};
    pf_last_error_set(0);
    EXPECT_FALSE(pf_gradient_fill(canvas.dc, vertices, 2, &good, 1, 3));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(canvas.at(0, 0), white);  // nothing drawn
    // A degenerate rectangle draws nothing and succeeds.
    const PfTriVertex flat[] = {vertex(1, 1, 0, 0, 0), vertex(1, 3, 0, 0, 0)};
    EXPECT_TRUE(pf_gradient_fill(canvas.dc, flat, 2, &good, 1, PF_GRADIENT_FILL_RECT_H));
    EXPECT_EQ(canvas.at(1, 1), white);
}

TEST(GdiGradient, TheEntryCanBeWithheldAsWithoutMsimg32) {
    // An ASSERT, because the rest makes sense only if the entry is available at the start.
    ASSERT_EQ(pf_gradient_fill_proc(), &pf_gradient_fill);
    pf_gradient_fill_withhold(true);
    EXPECT_EQ(pf_gradient_fill_proc(), nullptr);
    // Only the lookup is withheld: a caller holding the entry still draws.
    DrawCanvas canvas(4, 4);
    const PfTriVertex vertices[] = {vertex(0, 0, 0, 0, 0), vertex(4, 4, 0, 0, 0)};
    const PfGradientRect rect{0, 1};
    EXPECT_TRUE(pf_gradient_fill(canvas.dc, vertices, 2, &rect, 1, PF_GRADIENT_FILL_RECT_H));
    // The switch reaches beyond this test, so it has to be turned off again. The checks in between
    // use EXPECT, so a failure there does not skip this line.
    pf_gradient_fill_withhold(false);
    EXPECT_EQ(pf_gradient_fill_proc(), &pf_gradient_fill);
}

}  // namespace
}  // namespace kx
