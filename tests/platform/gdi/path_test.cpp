// Paths: what the shape calls collect between BeginPath and EndPath, and
// how the stroke and fill calls draw it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using test::black;
using test::DrawCanvas;
using test::gray;
using test::Selected;

// Records shapes into a path on one canvas, draws the path, and compares the picture with the same
// shapes drawn directly on another canvas or with rows written out by hand. The calls have a fixed
// order: begin, shapes, end, then one stroke or fill, which uses the path up. The pen draws black
// and the brush gray, so a picture shows which of the two touched a pixel. Here black prints as
// '#' and gray as 'o'; untouched pixels appear as '.' in the expected rows.
const std::vector<std::pair<char, COLORREF>> inks{{'#', black}, {'o', gray}};

// A canvas with a gray brush selected.
struct PathCanvas : DrawCanvas {
    // The base class is built first, so dc exists when the brush is selected into it, and this
    // member is destroyed before the base.
    Selected brush;
    PathCanvas(int32_t w, int32_t h) : DrawCanvas(w, h), brush(dc, pf_create_solid_brush(gray)) {}
};

// Stroking must equal the shapes drawn without a brush, and filling the shapes drawn without a
// pen.
TEST(GdiPath, ShapesInAnOpenPathDrawNothingAndDrawLikeThemselvesAfter) {
    const PfPoint triangle[] = {{6, 1}, {9, 1}, {9, 4}};
    // One lambda feeds both the path and the direct drawing, so the two cannot drift apart. A
    // failed ASSERT leaves only the lambda, not the test.
    auto shapes = [&](HDC dc) {
        ASSERT_TRUE(pf_rectangle(dc, 1, 1, 5, 5));
        ASSERT_TRUE(pf_polygon(dc, triangle, 3));
    };
    auto collect = [&](HDC dc) {
        ASSERT_TRUE(pf_begin_path(dc));
        shapes(dc);
        ASSERT_TRUE(pf_end_path(dc));
    };

    PathCanvas stroke(11, 7);
    collect(stroke.dc);
    EXPECT_EQ(stroke.picture(inks), PathCanvas(11, 7).picture(inks));  // nothing drawn yet
    ASSERT_TRUE(pf_stroke_path(stroke.dc));
    PathCanvas outlines(11, 7);
    pf_select_object(outlines.dc, pf_get_stock_object(PF_NULL_BRUSH));
    shapes(outlines.dc);
    EXPECT_EQ(stroke.picture(inks), outlines.picture(inks));

    PathCanvas fill(11, 7);
    collect(fill.dc);
    ASSERT_TRUE(pf_fill_path(fill.dc));
    PathCanvas insides(11, 7);
    pf_select_object(insides.dc, pf_get_stock_object(PF_NULL_PEN));
    shapes(insides.dc);
    EXPECT_EQ(fill.picture(inks), insides.picture(inks));
    // The rectangle's inside is x 1..3; the triangle's takes (8, 2) but
    // not its right edge.
    EXPECT_EQ(fill.at(3, 3), gray);
    // The rectangle's edges run from 1 to 4, and a fill leaves out the right and bottom ones. With
    // no pen at work, (4, 4) stays white.
    EXPECT_EQ(fill.at(4, 4), test::white);
    EXPECT_EQ(fill.at(8, 2), gray);
    // On row 2 the slanted side is at x = 7 and the right edge at x = 9, so the fill takes x 7..8.
    EXPECT_EQ(fill.at(9, 2), test::white);
}

TEST(GdiPath, StrokeAndFillDrawsTheInsideThenThePen) {
    PathCanvas canvas(9, 8);
    ASSERT_TRUE(pf_begin_path(canvas.dc));
    // Right and bottom are exclusive: the pen covers x 1..7 and y 1..6, which leaves x 2..6 and y
    // 2..5 to the brush.
    ASSERT_TRUE(pf_rectangle(canvas.dc, 1, 1, 8, 7));
    ASSERT_TRUE(pf_end_path(canvas.dc));
    ASSERT_TRUE(pf_stroke_and_fill_path(canvas.dc));
    PathCanvas direct(9, 8);
    ASSERT_TRUE(pf_rectangle(direct.dc, 1, 1, 8, 7));
    EXPECT_EQ(canvas.picture(inks), direct.picture(inks));
    EXPECT_EQ(canvas.picture(inks), (std::vector<std::string>{
                                        ".........",
                                        ".#######.",
                                        ".#ooooo#.",
                                        ".#ooooo#.",
                                        ".#ooooo#.",
                                        ".#ooooo#.",
                                        ".#######.",
                                        ".........",
                                    }));
    // An open figure is closed for the pen too.
    PathCanvas open(9, 8);
    ASSERT_TRUE(pf_begin_path(open.dc));
    pf_move_to_ex(open.dc, 1, 1, nullptr);
    // These are the corners of the rectangle's outline, with the left side from (1, 6) back to (1,
    // 1) never drawn. The pictures match only if that side is added.
    const PfPoint rest[] = {{7, 1}, {7, 6}, {1, 6}};
    ASSERT_TRUE(pf_polyline_to(open.dc, rest, 3));
    ASSERT_TRUE(pf_end_path(open.dc));
    ASSERT_TRUE(pf_stroke_and_fill_path(open.dc));
    EXPECT_EQ(open.picture(inks), canvas.picture(inks));

    // The path is used up.
    pf_last_error_set(0);
    // The path on canvas was drawn above, so a second drawing call finds none.
    EXPECT_FALSE(pf_stroke_path(canvas.dc));
    EXPECT_EQ(pf_last_error(), PF_ERROR_CAN_NOT_COMPLETE);
}

TEST(GdiPath, LinesMakeFiguresAndMoveToStartsANewOne) {
    // LineTo after LineTo is one figure; CloseFigure joins it to its start.
    PathCanvas closed(8, 8);
    ASSERT_TRUE(pf_begin_path(closed.dc));
    pf_move_to_ex(closed.dc, 1, 1, nullptr);
    ASSERT_TRUE(pf_line_to(closed.dc, 6, 1));
    ASSERT_TRUE(pf_line_to(closed.dc, 6, 6));
    // Without this the stroke would lack the slanted side from (6, 6) back to (1, 1), which the
    // polygon below has.
    ASSERT_TRUE(pf_close_figure(closed.dc));
    ASSERT_TRUE(pf_end_path(closed.dc));
    ASSERT_TRUE(pf_stroke_path(closed.dc));
    PathCanvas polygon(8, 8);
    // Stroking a path does not fill it, so the polygon must not fill either.
    pf_select_object(polygon.dc, pf_get_stock_object(PF_NULL_BRUSH));
    const PfPoint points[] = {{1, 1}, {6, 1}, {6, 6}};
    ASSERT_TRUE(pf_polygon(polygon.dc, points, 3));
    EXPECT_EQ(closed.picture(inks), polygon.picture(inks));

    // Two lines apart: filling closes each on itself, which covers no
    // pixel; joined into one figure they would enclose rows 1..2.
    PathCanvas apart(8, 8);
    ASSERT_TRUE(pf_begin_path(apart.dc));
    pf_move_to_ex(apart.dc, 1, 1, nullptr);
    ASSERT_TRUE(pf_line_to(apart.dc, 6, 1));
    // The second line runs right to left, so that wrongly joining the two would give a plain box
    // with an inside to fill.
    pf_move_to_ex(apart.dc, 6, 4, nullptr);
    ASSERT_TRUE(pf_line_to(apart.dc, 1, 4));
    ASSERT_TRUE(pf_end_path(apart.dc));
    ASSERT_TRUE(pf_fill_path(apart.dc));
    EXPECT_EQ(apart.picture(inks), PathCanvas(8, 8).picture(inks));
}

TEST(GdiPath, CallsOutOfOrderFailAsWindowsDoes) {
    PathCanvas canvas(4, 4);
    struct Step {
        const char* name;
        bool (*call)(HDC);
    };
    // The five calls share one signature and fail alike on a DC with no path; the name only labels
    // a failure.
    const Step without_path[] = {
        {"EndPath", pf_end_path},
        {"StrokePath", pf_stroke_path},
        {"FillPath", pf_fill_path},
        {"StrokeAndFillPath", pf_stroke_and_fill_path},
        {"CloseFigure", pf_close_figure},
    };
    for (const Step& s : without_path) {
        SCOPED_TRACE(s.name);
        pf_last_error_set(0);
        EXPECT_FALSE(s.call(canvas.dc));
        EXPECT_EQ(pf_last_error(), PF_ERROR_CAN_NOT_COMPLETE);
    }
    // An open path cannot be drawn yet.
    ASSERT_TRUE(pf_begin_path(canvas.dc));
    pf_last_error_set(0);
    // The refusal leaves the path open: the abort below still finds it.
    EXPECT_FALSE(pf_stroke_path(canvas.dc));
    EXPECT_EQ(pf_last_error(), PF_ERROR_CAN_NOT_COMPLETE);
    // AbortPath drops it, and shapes draw again.
    ASSERT_TRUE(pf_rectangle(canvas.dc, 0, 0, 4, 4));
    ASSERT_TRUE(pf_abort_path(canvas.dc));
    // Ending fails because the abort has already dropped the open path.
    EXPECT_FALSE(pf_end_path(canvas.dc));
    ASSERT_TRUE(pf_rectangle(canvas.dc, 0, 0, 4, 4));
    // (0, 0) is the corner of the rectangle's outline, so it takes the pen's colour and not the
    // brush's.
    EXPECT_EQ(canvas.at(0, 0), black);
    EXPECT_FALSE(pf_begin_path(0));
}

TEST(GdiPath, PathsAreKeptInDevicePixels) {
    // Collected under a doubling mapping, drawn after it was undone: the
    // figure stays where the mapping put it.
    PathCanvas canvas(10, 10);
    // The mode comes before the extents, since Win32 ignores extents set under the text mapping.
    // Device = logical * 2 / 1 from here on.
    pf_set_map_mode(canvas.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(canvas.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(canvas.dc, 2, 2, nullptr);
    ASSERT_TRUE(pf_begin_path(canvas.dc));
    ASSERT_TRUE(pf_rectangle(canvas.dc, 1, 1, 4, 3));  // device (2, 2)-(8, 6)
    ASSERT_TRUE(pf_end_path(canvas.dc));
    // Were the path kept in logical units, the fill would now land on x 1..2 of row 1 only.
    pf_set_map_mode(canvas.dc, PF_MM_TEXT);
    ASSERT_TRUE(pf_fill_path(canvas.dc));
    // The outline of (2, 2)-(8, 6) has its last column at 7 and its last row at 5. The fill leaves
    // both out and covers x 2..6, y 2..4.
    EXPECT_EQ(canvas.picture(inks), (std::vector<std::string>{
                                        "..........",
                                        "..........",
                                        "..ooooo...",
                                        "..ooooo...",
                                        "..ooooo...",
                                        "..........",
                                        "..........",
                                        "..........",
                                        "..........",
                                        "..........",
                                    }));
}

}  // namespace
}  // namespace kx
