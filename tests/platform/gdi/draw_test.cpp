// Lines and shapes: the pixels GDI's rules give, worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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
using test::red;
using test::Selected;
using test::white;

// Draws lines, rectangles, ellipses, polygons and arcs through the pf_ calls on small canvases and
// compares the pixels read back with results worked out by hand. A test makes a canvas, selects
// pens and brushes into its device context, sets modes there, draws, and then checks single
// pixels, the whole picture as rows of characters, or the coordinates that inked collects. The
// device context carries state between calls: current position, selected objects, raster
// operation, background mode and mapping. Selections and modes therefore have to come before the
// drawing call they are meant to affect. Several tests draw the same figure in two ways and
// require equal pictures.
struct Pixel {
    int32_t x, y;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Scans row by row and from left to right within a row, so the result is sorted by y and then x
// whatever direction the line was drawn in. An expected list has to keep that order: the line from
// (1, 5) up to (5, 1) is listed from (4, 2) to (1, 5). Only an exact colour match counts.
std::vector<Pixel> inked(const DrawCanvas& c, COLORREF ink = black) {
    std::vector<Pixel> out;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            if (c.at(x, y) == ink) out.push_back({x, y});
    return out;
}

// A line covers its start and not its end, so segments laid end to end ink a shared point once.
// The two directions of one line therefore differ at both ends: (2, 3) to (8, 3) takes x 2..7, and
// the way back takes x 3..8.
TEST(GdiLines, OnePixelLinesLeaveOutTheirLastPixel) {
    struct Case {
        const char* name;
        PfPoint from, to;
        std::vector<Pixel> pixels;  // in row order
    };
    // The last case is a line of no length: its start is also the end that is left out, so nothing
    // is inked, yet the call has to succeed and set the position.
    const Case cases[] = {
        {"horizontal", {2, 3}, {8, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        {"horizontal leftwards", {8, 3}, {2, 3}, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}},
        {"vertical", {4, 1}, {4, 5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"45 degrees down", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"45 degrees up", {1, 5}, {5, 1}, {{4, 2}, {3, 3}, {2, 4}, {1, 5}}},
        {"45 degrees back", {5, 5}, {1, 1}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        // Four steps across, one down: the step halfway (x 2, y 0.5) keeps
        // the smaller y, so both directions agree on it.
        {"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {"shallow back", {4, 1}, {0, 0}, {{1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {"one point", {3, 3}, {3, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case, because inked looks at the whole surface and ink left by
        // an earlier case would end up in the list.
        DrawCanvas canvas(10, 8);
        ASSERT_TRUE(pf_move_to_ex(canvas.dc, c.from.x, c.from.y, nullptr));
        ASSERT_TRUE(pf_line_to(canvas.dc, c.to.x, c.to.y));
        EXPECT_EQ(inked(canvas), c.pixels);
        PfPoint at;
        ASSERT_TRUE(pf_get_current_position_ex(canvas.dc, &at));
        // The position moves to the end point even though that pixel was not drawn. The next
        // pf_line_to starts there and inks it, which is what keeps chained lines free of gaps.
        EXPECT_EQ(at, c.to);
    }
}

TEST(GdiLines, PolylineJoinsItsSegmentsAndLeavesOutOnlyTheEnd) {
    DrawCanvas canvas(8, 6);
    const PfPoint points[] = {{1, 1}, {5, 1}, {5, 4}, {2, 4}};
    // Each corner is inked as the start of the segment that leaves it, so (5, 1) and (5, 4) are
    // black. Only (2, 4), where no further segment starts, stays white: row 4 has ink at x 3..5.
    ASSERT_TRUE(pf_polyline(canvas.dc, points, 4));
    EXPECT_EQ(canvas.picture(), (std::vector<std::string>{
                                    "........",
                                    ".#####..",
                                    ".....#..",
                                    ".....#..",
                                    "...###..",
                                    "........",
                                }));
    // PolylineTo starts at the current position and moves it to the end.
    DrawCanvas to(8, 6);
    pf_move_to_ex(to.dc, 1, 1, nullptr);
    // The current position stands in for points[0], so the array is passed from its second point
    // with a count of 3. Passing all four points would add a segment of no length at the start.
    ASSERT_TRUE(pf_polyline_to(to.dc, points + 1, 3));
    EXPECT_EQ(to.picture(), canvas.picture());
    PfPoint at;
    pf_get_current_position_ex(to.dc, &at);
    // The end (2, 4) becomes the current position although its pixel is white, the same rule as
    // for pf_line_to.
    EXPECT_EQ(at, (PfPoint{2, 4}));

    // Cleared first so that the code read below must come from the refused call. A polyline needs
    // at least two points, and one point is an invalid parameter.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_polyline(canvas.dc, points, 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // No clearing is needed before this call: the error expected here differs from the one just
    // checked, so a stale value would fail the test.
    EXPECT_FALSE(pf_line_to(0, 1, 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

TEST(GdiShapes, RectangleOutlinesWithThePenAndFillsInside) {
    DrawCanvas canvas(10, 9);
    Selected brush(canvas.dc, pf_create_solid_brush(gray));
    // The right and bottom coordinates lie outside the figure. The pen runs through x 2 and 7 and
    // y 2 and 6, which leaves x 3..6 by y 3..5 for the brush.
    ASSERT_TRUE(pf_rectangle(canvas.dc, 2, 2, 8, 7));
    EXPECT_EQ(canvas.picture({{'#', black}, {'o', gray}}), (std::vector<std::string>{
                                                               "..........",
                                                               "..........",
                                                               "..######..",
                                                               "..#oooo#..",
                                                               "..#oooo#..",
                                                               "..#oooo#..",
                                                               "..######..",
                                                               "..........",
                                                               "..........",
                                                           }));
}

TEST(GdiShapes, RectangleWithoutAPenFillsOnePixelLessRightAndDown) {
    DrawCanvas canvas(8, 8);
    Selected brush(canvas.dc, pf_create_solid_brush(gray));
    pf_select_object(canvas.dc, pf_get_stock_object(PF_NULL_PEN));
    // The fill covers the box as a one-pixel pen would have drawn it, less the right column and
    // bottom row. For (2, 2, 6, 5) the outlined box would be x 2..5 by y 2..4, so the brush gets x
    // 2..4 by y 2..3.
    ASSERT_TRUE(pf_rectangle(canvas.dc, 2, 2, 6, 5));
    EXPECT_EQ(canvas.picture({{'o', gray}}), (std::vector<std::string>{
                                                 "........",
                                                 "........",
                                                 "..ooo...",
                                                 "..ooo...",
                                                 "........",
                                                 "........",
                                                 "........",
                                                 "........",
                                             }));
}

TEST(GdiShapes, WidePenIsCentredOnTheOutlineAndInsideFrameKeepsItIn) {
    // A 3-pixel pen on Rectangle(3, 3, 10, 10): the outline runs through
    // pixels 3 and 9, the pen covers one pixel either side: 2..10.
    DrawCanvas centred(13, 13);
    Selected pen(centred.dc, pf_create_pen(PF_PS_SOLID, 3, black));
    Selected brush(centred.dc, pf_create_solid_brush(gray));
    // The pen bands take pixels 2..4 and 8..10 in both directions, so half of the pen's extra
    // width eats into the inside and the brush is left with pixels 5..7.
    ASSERT_TRUE(pf_rectangle(centred.dc, 3, 3, 10, 10));
    EXPECT_EQ(centred.picture({{'#', black}, {'o', gray}}), (std::vector<std::string>{
                                                                ".............",
                                                                ".............",
                                                                "..#########..",
                                                                "..#########..",
                                                                "..#########..",
                                                                "..###ooo###..",
                                                                "..###ooo###..",
                                                                "..###ooo###..",
                                                                "..#########..",
                                                                "..#########..",
                                                                "..#########..",
                                                                ".............",
                                                                ".............",
                                                            }));
    // PS_INSIDEFRAME: the same pen stays inside [2, 11).
    DrawCanvas inside(13, 13);
    Selected frame_pen(inside.dc, pf_create_pen(PF_PS_INSIDEFRAME, 3, black));
    Selected frame_brush(inside.dc, pf_create_solid_brush(gray));
    // With this style the box itself bounds the pen: the bands are again 2..4 and 8..10, now
    // measured inwards from the edges at 2 and 10. The picture equals the centred one although the
    // box is one pixel larger on each side.
    ASSERT_TRUE(pf_rectangle(inside.dc, 2, 2, 11, 11));
    EXPECT_EQ(inside.picture({{'#', black}, {'o', gray}}), (std::vector<std::string>{
                                                               ".............",
                                                               ".............",
                                                               "..#########..",
                                                               "..#########..",
                                                               "..#########..",
                                                               "..###ooo###..",
                                                               "..###ooo###..",
                                                               "..###ooo###..",
                                                               "..#########..",
                                                               "..#########..",
                                                               "..#########..",
                                                               ".............",
                                                               ".............",
                                                           }));
}

TEST(GdiShapes, EllipseTouchesItsBoxEdgesAndNoMore) {
    struct Box {
        int32_t l, t, r, b;
    };
    // The boxes mix even and odd sizes: 12 x 8, 14 x 14 filling the canvas to its edges, 5 x 11,
    // and 2 x 2, where there is room for hardly more than the outline.
    for (const Box& box : {Box{1, 2, 13, 10}, Box{0, 0, 14, 14}, Box{3, 1, 8, 12}, Box{2, 2, 4, 4}}) {
        SCOPED_TRACE(testing::Message() << box.l << "," << box.t << "," << box.r << "," << box.b);
        DrawCanvas canvas(14, 14);
        Selected brush(canvas.dc, pf_create_solid_brush(gray));
        ASSERT_TRUE(pf_ellipse(canvas.dc, box.l, box.t, box.r, box.b));
        const std::vector<Pixel> outline = inked(canvas);
        ASSERT_FALSE(outline.empty());
        // The starting values lie beyond the 14-pixel canvas on the wrong side, so the first
        // outline pixel replaces all four. The check for an empty outline above guarantees that
        // there is such a pixel.
        int32_t x0 = 99, y0 = 99, x1 = -1, y1 = -1;
        for (const Pixel& p : outline) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // The pen reaches left, top, right - 1 and bottom - 1 exactly.
        EXPECT_EQ(x0, box.l);
        EXPECT_EQ(y0, box.t);
        EXPECT_EQ(x1, box.r - 1);
        EXPECT_EQ(y1, box.b - 1);
        // Nothing of the brush outside the outline's box, and the box's
        // corners stay untouched.
        for (const Pixel& p : inked(canvas, gray)) {
            // The comparison is strict because the first and last columns of the box belong to the
            // pen; a gray pixel there would mean the brush had painted into the outline.
            EXPECT_GT(p.x, box.l);
            EXPECT_LT(p.x, box.r - 1);
        }
        // The 2 x 2 box is skipped, since it has neither corners that can be cut off nor an
        // inside. The 5-pixel box is the narrowest to be checked.
        if (box.r - box.l > 4) {
            EXPECT_EQ(canvas.at(box.l, box.t), white);
            EXPECT_EQ(canvas.at(box.r - 1, box.b - 1), white);
            // The centre is halved from the inclusive edges and rounds down: for the box (1, 2,
            // 13, 10) it is ((1 + 12) / 2, (2 + 9) / 2) = (6, 5).
            EXPECT_EQ(canvas.at((box.l + box.r - 1) / 2, (box.t + box.b - 1) / 2), gray);
        }
    }
}

TEST(GdiShapes, PolygonFillsByThePolyFillMode) {
    // A five-pointed star drawn in one stroke: its middle is inside by the
    // winding rule and outside by the alternate rule.
    const PfPoint star[] = {{8, 0}, {13, 15}, {0, 5}, {16, 5}, {3, 15}};
    DrawCanvas alternate(17, 16);
    Selected brush_a(alternate.dc, pf_create_solid_brush(gray));
    // Without a pen only the fill leaves colour, so the sampled pixels show the fill rule and not
    // an edge that happens to pass through them.
    pf_select_object(alternate.dc, pf_get_stock_object(PF_NULL_PEN));
    ASSERT_TRUE(pf_polygon(alternate.dc, star, 5));
    // The stroke goes round the middle twice. Two is even, so the alternate rule leaves (8, 8)
    // out, while the winding rule takes it in because the count is not zero. The point (8, 3) lies
    // in the top tip, which is enclosed once.
    EXPECT_EQ(alternate.at(8, 8), white);
    EXPECT_EQ(alternate.at(8, 3), gray);

    DrawCanvas winding(17, 16);
    Selected brush_w(winding.dc, pf_create_solid_brush(gray));
    pf_select_object(winding.dc, pf_get_stock_object(PF_NULL_PEN));
    // The setter returns the mode it replaces, which also shows that a new device context starts
    // with the alternate rule.
    EXPECT_EQ(pf_set_poly_fill_mode(winding.dc, PF_WINDING), PF_ALTERNATE);
    ASSERT_TRUE(pf_polygon(winding.dc, star, 5));
    EXPECT_EQ(winding.at(8, 8), gray);

    // With a pen the outline closes back to the first point, and the
    // corner pixels are drawn.
    DrawCanvas outlined(6, 6);
    const PfPoint triangle[] = {{1, 1}, {4, 1}, {1, 4}};
    pf_select_object(outlined.dc, pf_get_stock_object(PF_NULL_BRUSH));
    // Three points give three segments, the last from (1, 4) back to (1, 1). As each point starts
    // a segment, no corner is lost, unlike the open end of a polyline.
    ASSERT_TRUE(pf_polygon(outlined.dc, triangle, 3));
    EXPECT_EQ(outlined.picture(), (std::vector<std::string>{
                                      "......",
                                      ".####.",
                                      ".#.#..",
                                      ".##...",
                                      ".#....",
                                      "......",
                                  }));
}

TEST(GdiShapes, ArcsChordsAndPiesFollowTheArcDirection) {
    // The right half of a 9 x 9 circle: from the top (radial towards
    // (4, 0)) to the bottom. Counterclockwise on the device goes round the
    // left side; clockwise round the right side.
    DrawCanvas ccw(9, 9);
    // The last four numbers are two points that only give directions from the centre of the box;
    // the arc runs between the places where those directions meet the ellipse. Here they point to
    // the top and the bottom.
    ASSERT_TRUE(pf_arc(ccw.dc, 0, 0, 9, 9, 4, 0, 4, 8));
    EXPECT_EQ(ccw.at(0, 4), black);
    EXPECT_EQ(ccw.at(8, 4), white);

    DrawCanvas cw(9, 9);
    // The returned old value confirms that the canvas above was drawn counterclockwise by default.
    // The same end points now give the other half of the circle.
    EXPECT_EQ(pf_set_arc_direction(cw.dc, PF_AD_CLOCKWISE), PF_AD_COUNTERCLOCKWISE);
    ASSERT_TRUE(pf_arc(cw.dc, 0, 0, 9, 9, 4, 0, 4, 8));
    EXPECT_EQ(cw.at(8, 4), black);
    EXPECT_EQ(cw.at(0, 4), white);

    // Equal radial points: the whole ellipse, as Ellipse draws its outline.
    DrawCanvas whole(9, 9);
    ASSERT_TRUE(pf_arc(whole.dc, 0, 0, 9, 9, 0, 0, 0, 0));
    DrawCanvas ellipse(9, 9);
    // An arc never fills, so the ellipse gets a null brush to make the two pictures comparable as
    // outlines alone.
    pf_select_object(ellipse.dc, pf_get_stock_object(PF_NULL_BRUSH));
    ASSERT_TRUE(pf_ellipse(ellipse.dc, 0, 0, 9, 9));
    EXPECT_EQ(whole.picture(), ellipse.picture());

    // A pie of the left half is filled up to its straight side, x = 4;
    // a chord closes the same arc with the same line.
    DrawCanvas pie(9, 9);
    Selected pie_brush(pie.dc, pf_create_solid_brush(gray));
    // A pie is closed by two lines through the centre. Here the two directions are opposite each
    // other, so the lines join into one vertical side at x 4, and the chord, which joins the arc's
    // ends directly, gives the same picture.
    ASSERT_TRUE(pf_pie(pie.dc, 0, 0, 9, 9, 4, 0, 4, 8));
    EXPECT_EQ(pie.at(2, 4), gray);
    EXPECT_EQ(pie.at(4, 4), black);
    EXPECT_EQ(pie.at(6, 4), white);
    DrawCanvas chord(9, 9);
    Selected chord_brush(chord.dc, pf_create_solid_brush(gray));
    ASSERT_TRUE(pf_chord(chord.dc, 0, 0, 9, 9, 4, 0, 4, 8));
    EXPECT_EQ(chord.picture({{'#', black}, {'o', gray}}), pie.picture({{'#', black}, {'o', gray}}));

    // ArcTo draws a line from the current position to the arc's start and
    // leaves the position at its end.
    DrawCanvas to(12, 9);
    // The position is set to the right of the box, so the joining line runs left along row 0 from
    // x 11 to the arc's start at x 4.
    pf_move_to_ex(to.dc, 11, 0, nullptr);
    ASSERT_TRUE(pf_arc_to(to.dc, 0, 0, 9, 9, 4, 0, 4, 8));
    // The arc goes round the left side and does not come near (8, 0), so black there can only come
    // from the joining line.
    EXPECT_EQ(to.at(8, 0), black);
    PfPoint at;
    pf_get_current_position_ex(to.dc, &at);
    EXPECT_EQ(at, (PfPoint{4, 8}));
}

TEST(GdiShapes, RoundRectWithSmallCornersIsARectangleAndWithWholeCornersAnEllipse) {
    DrawCanvas round(10, 10), rect(10, 10), ellipse(10, 10);
    for (HDC dc : {round.dc, rect.dc, ellipse.dc}) pf_select_object(dc, pf_get_stock_object(PF_NULL_BRUSH));
    // A corner ellipse of size 0 rounds nothing off, so the call has to give exactly the outline
    // of pf_rectangle for the same box.
    ASSERT_TRUE(pf_round_rect(round.dc, 1, 1, 9, 9, 0, 0));
    ASSERT_TRUE(pf_rectangle(rect.dc, 1, 1, 9, 9));
    EXPECT_EQ(round.picture(), rect.picture());

    DrawCanvas whole(10, 10);
    pf_select_object(whole.dc, pf_get_stock_object(PF_NULL_BRUSH));
    // The box is 8 pixels wide and high, and so are the corner ellipses. The four quarter curves
    // therefore meet and no straight side is left between them.
    ASSERT_TRUE(pf_round_rect(whole.dc, 1, 1, 9, 9, 8, 8));
    ASSERT_TRUE(pf_ellipse(ellipse.dc, 1, 1, 9, 9));
    // Same reach; the corners are cut.
    EXPECT_EQ(whole.at(1, 1), white);
    EXPECT_EQ(whole.at(1, 4), black);
    EXPECT_EQ(whole.at(8, 4), black);
    EXPECT_EQ(whole.at(4, 8), black);
}

TEST(GdiPens, StyledCosmeticPensDashAsWindowsDoes) {
    struct Case {
        uint32_t style;
        const char* row;  // 30 pixels of the line from x 0
    };
    // The rows read as runs of on and off pixels: dot 3, 3; dash 18, 6; dash-dot 9, 6, 3, 6;
    // dash-dot-dot 9, 3, 3, 3, 3, 3. The last three repeat after 24 pixels, so a 30-pixel line
    // also shows the first 6 pixels of the next round.
    const Case cases[] = {
        {PF_PS_DOT, "###...###...###...###...###..."},
        {PF_PS_DASH, "##################......######"},
        {PF_PS_DASHDOT, "#########......###......######"},
        {PF_PS_DASHDOTDOT, "#########...###...###...######"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        DrawCanvas canvas(32, 3);
        Selected pen(canvas.dc, pf_create_pen(c.style, 0, black));
        // The transparent mode has to be set before drawing, because in opaque mode the gaps would
        // be painted as well. The check on the opaque canvas below depends on just that.
        pf_set_bk_mode(canvas.dc, PF_TRANSPARENT);
        pf_move_to_ex(canvas.dc, 0, 1, nullptr);
        ASSERT_TRUE(pf_line_to(canvas.dc, 30, 1));
        // The canvas is 32 wide and the line stops before x 30, which accounts for the two blank
        // pixels added to the row.
        EXPECT_EQ(canvas.picture()[1], std::string(c.row) + "..");
    }
    // With an opaque background the gaps take the background colour.
    DrawCanvas opaque(12, 1);
    Selected pen(opaque.dc, pf_create_pen(PF_PS_DOT, 1, black));
    pf_set_bk_color(opaque.dc, red);
    ASSERT_EQ(pf_get_bk_mode(opaque.dc), PF_OPAQUE);
    pf_move_to_ex(opaque.dc, 0, 0, nullptr);
    ASSERT_TRUE(pf_line_to(opaque.dc, 11, 0));
    // The line covers x 0..10: three black, three red, three black, then two red as the second gap
    // is cut short. Pixel 11 is the end point and gets neither pen nor background colour.
    EXPECT_EQ(opaque.picture({{'#', black}, {'r', red}})[0], "###rrr###rr.");

    // The pattern runs on round the corners of a polyline.
    DrawCanvas corner(8, 8);
    Selected dot(corner.dc, pf_create_pen(PF_PS_DOT, 0, black));
    pf_set_bk_mode(corner.dc, PF_TRANSPARENT);
    const PfPoint points[] = {{0, 0}, {4, 0}, {4, 7}};
    // The first segment uses up pattern steps 0..3, so the second starts at step 4, still in the
    // gap. Its pixels at y 0 and 1 are steps 4 and 5, y 2..4 are the next dash, and y 5 and 6 fall
    // in the following gap.
    ASSERT_TRUE(pf_polyline(corner.dc, points, 3));
    EXPECT_EQ(corner.picture(), (std::vector<std::string>{
                                    "###.....",
                                    "........",
                                    "....#...",
                                    "....#...",
                                    "....#...",
                                    "........",
                                    "........",
                                    "........",
                                }));
}

TEST(GdiPens, CreatePenDashesOnlyOnePixelPensAndUserStylesCountPixels) {
    // A 3-wide PS_DASH from CreatePen draws solid.
    DrawCanvas wide(24, 5);
    Selected pen(wide.dc, pf_create_pen(PF_PS_DASH, 3, black));
    pf_move_to_ex(wide.dc, 2, 2, nullptr);
    ASSERT_TRUE(pf_line_to(wide.dc, 21, 2));
    // The range includes the end point x 21, unlike the one-pixel lines above: pens from CreatePen
    // have round ends, and at this width the end reaches over the last point. A dash pattern would
    // leave a white pixel somewhere in the range.
    for (int32_t x = 2; x <= 21; ++x) EXPECT_EQ(wide.at(x, 2), black) << x;

    // A cosmetic user style: 2 on, 1 off, 1 on, 3 off.
    const uint32_t dashes[] = {2, 1, 1, 3};
    PfLogBrush solid{PF_BS_SOLID, black, 0};
    DrawCanvas user(16, 1);
    // The count has to match the array. The four lengths add up to 7, so the 16 pixels hold two
    // full rounds and the first dash of a third.
    Selected user_pen(user.dc, pf_ext_create_pen(PF_PS_COSMETIC | PF_PS_USERSTYLE, 1, solid, 4, dashes));
    pf_set_bk_mode(user.dc, PF_TRANSPARENT);
    pf_move_to_ex(user.dc, 0, 0, nullptr);
    ASSERT_TRUE(pf_line_to(user.dc, 16, 0));
    EXPECT_EQ(user.picture()[0], "##.#...##.#...##");

    DrawCanvas alternate(8, 1);
    // This style brings its own pattern, one pixel on and one off beginning with on, and so it
    // takes no lengths.
    Selected alt_pen(alternate.dc, pf_ext_create_pen(PF_PS_COSMETIC | PF_PS_ALTERNATE, 1, solid, 0, nullptr));
    pf_set_bk_mode(alternate.dc, PF_TRANSPARENT);
    pf_move_to_ex(alternate.dc, 0, 0, nullptr);
    ASSERT_TRUE(pf_line_to(alternate.dc, 8, 0));
    EXPECT_EQ(alternate.picture()[0], "#.#.#.#.");
}

TEST(GdiPens, GeometricPensTakeTheirEndCaps) {
    // 3 wide from x 3 to x 9 on row 3: flat ends stop at the end points
    // (the last one left out, as a line leaves it), square ends go on half
    // the width past both.
    struct Case {
        uint32_t cap;
        int32_t first, last;
    };
    PfLogBrush solid{PF_BS_SOLID, black, 0};
    // The ranges follow from the end points 3 and 9. Flat ends give 3..8. Square ends add one
    // whole pixel before the start and also take in the end point and the pixel after it, which
    // gives 2..10.
    for (const Case& c : {Case{PF_PS_ENDCAP_FLAT, 3, 8}, Case{PF_PS_ENDCAP_SQUARE, 2, 10}}) {
        SCOPED_TRACE(c.cap);
        DrawCanvas canvas(12, 7);
        Selected pen(canvas.dc, pf_ext_create_pen(PF_PS_GEOMETRIC | c.cap, 3, solid, 0, nullptr));
        pf_move_to_ex(canvas.dc, 3, 3, nullptr);
        ASSERT_TRUE(pf_line_to(canvas.dc, 9, 3));
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // A 3-pixel pen on row 3 covers rows 2..4. The remaining pixels are checked to be
                // white, so a cap that reaches too far fails as surely as one that falls short.
                const bool in = y >= 2 && y <= 4 && x >= c.first && x <= c.last;
                EXPECT_EQ(canvas.at(x, y), in ? black : white) << x << "," << y;
            }
    }
}

TEST(GdiPens, CreationChecksAsWindowsDoes) {
    PfLogBrush solid{PF_BS_SOLID, black, 0};
    const uint32_t dashes[] = {1, 2};
    const uint32_t zeros[] = {0, 0};
    struct Case {
        const char* name;
        uint32_t style, width;
        PfLogBrush brush;
        uint32_t count;
        const uint32_t* dashes;
    };
    // Each entry breaks the rule in its name. In the case of 17 lengths the array holds only two,
    // so the call must refuse on the count alone, before it reads any lengths.
    const Case refused[] = {
        {"wide cosmetic", PF_PS_COSMETIC | PF_PS_SOLID, 2, solid, 0, nullptr},
        {"hatched cosmetic", PF_PS_COSMETIC, 1, {PF_BS_HATCHED, black, PF_HS_CROSS}, 0, nullptr},
        {"geometric alternate", PF_PS_GEOMETRIC | PF_PS_ALTERNATE, 1, solid, 0, nullptr},
        {"user style without lengths", PF_PS_USERSTYLE, 1, solid, 0, nullptr},
        {"user style of zeros", PF_PS_USERSTYLE, 1, solid, 2, zeros},
        {"more than 16 lengths", PF_PS_USERSTYLE, 1, solid, 17, dashes},
        {"lengths without user style", PF_PS_DOT, 1, solid, 2, dashes},
        {"unknown style", 9, 1, solid, 0, nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        pf_last_error_set(0);
        EXPECT_EQ(pf_ext_create_pen(c.style, c.width, c.brush, c.count, c.dashes), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }

    // Taken before the first pen that is really created. The three pens made below are deleted
    // again, so the count at the end has to match; one that was kept alive would show up there.
    const uint32_t before = pf_gdi_object_count();
    HPEN ext = pf_ext_create_pen(PF_PS_GEOMETRIC | PF_PS_ENDCAP_FLAT | PF_PS_USERSTYLE, 4, solid, 2, dashes);
    ASSERT_NE(ext, 0u);
    EXPECT_EQ(pf_get_object_type(ext), PF_OBJ_EXTPEN);
    PfLogPen logpen;
    EXPECT_FALSE(pf_get_object_pen(ext, &logpen));  // an extended pen answers as EXTLOGPEN only
    EXPECT_TRUE(pf_delete_object(ext));

    HPEN pen = pf_create_pen(PF_PS_DASH, 2, blue);
    ASSERT_NE(pen, 0u);
    ASSERT_TRUE(pf_get_object_pen(pen, &logpen));
    EXPECT_EQ(logpen.style, PF_PS_DASH);
    EXPECT_EQ(logpen.width.x, 2);
    EXPECT_EQ(logpen.color, blue);
    // CreatePenIndirect from what GetObject gave makes the same pen.
    HPEN copy = pf_create_pen_indirect(logpen);
    PfLogPen again;
    ASSERT_TRUE(pf_get_object_pen(copy, &again));
    EXPECT_EQ(again.style, logpen.style);
    EXPECT_EQ(again.color, logpen.color);
    pf_delete_object(copy);
    pf_delete_object(pen);
    EXPECT_EQ(pf_gdi_object_count(), before);
}

TEST(GdiPens, ADeletedPenDrawsOnWhileSelected) {
    DrawCanvas canvas(6, 3);
    HPEN pen = pf_create_pen(PF_PS_SOLID, 1, red);
    // The previous pen is kept so that it can be selected again at the end. That is the step that
    // releases the deleted pen.
    HGDIOBJ old = pf_select_object(canvas.dc, pen);
    // Deleting a selected pen succeeds, but the device context goes on using it, so the line below
    // is still red.
    EXPECT_TRUE(pf_delete_object(pen));
    pf_move_to_ex(canvas.dc, 0, 1, nullptr);
    ASSERT_TRUE(pf_line_to(canvas.dc, 4, 1));
    EXPECT_EQ(canvas.at(0, 1), red);
    pf_select_object(canvas.dc, old);
    // Checked only after the old pen is back: from then on nothing uses the deleted pen, and its
    // handle has to be dead, with type 0.
    EXPECT_EQ(pf_get_object_type(pen), 0u);
}

TEST(GdiRop2, EachOperationCombinesPenAndDestinationAsDefined) {
    // In every channel the two values between them contain all four pairings of a destination bit
    // with a pen bit. F0 and CC, for example, give 11, 10, 01 and 00, two bits of each. The 16
    // operations therefore all have different results, and a mix-up of two of them cannot pass.
    const COLORREF dest = pf_rgb(0xF0, 0x0F, 0x55);
    const COLORREF pen = pf_rgb(0xCC, 0xAA, 0x33);
    // Worked per channel on (dest, pen) = (F0, CC), (0F, AA), (55, 33).
    struct Case {
        int32_t rop2;
        COLORREF expected;
    };
    // As an example, PF_R2_MASKNOTPEN keeps the destination bits where the pen has none: F0 & ~CC
    // = F0 & 33 = 30, 0F & 55 = 05, 55 & CC = 44. PF_R2_MASKPENNOT swaps the roles: CC & ~F0 = 0C.
    const Case cases[] = {
        {PF_R2_BLACK, pf_rgb(0x00, 0x00, 0x00)},       {PF_R2_NOTMERGEPEN, pf_rgb(0x03, 0x50, 0x88)},
        {PF_R2_MASKNOTPEN, pf_rgb(0x30, 0x05, 0x44)},  {PF_R2_NOTCOPYPEN, pf_rgb(0x33, 0x55, 0xCC)},
        {PF_R2_MASKPENNOT, pf_rgb(0x0C, 0xA0, 0x22)},  {PF_R2_NOT, pf_rgb(0x0F, 0xF0, 0xAA)},
        {PF_R2_XORPEN, pf_rgb(0x3C, 0xA5, 0x66)},      {PF_R2_NOTMASKPEN, pf_rgb(0x3F, 0xF5, 0xEE)},
        {PF_R2_MASKPEN, pf_rgb(0xC0, 0x0A, 0x11)},     {PF_R2_NOTXORPEN, pf_rgb(0xC3, 0x5A, 0x99)},
        {PF_R2_NOP, dest},                             {PF_R2_MERGENOTPEN, pf_rgb(0xF3, 0x5F, 0xDD)},
        {PF_R2_COPYPEN, pen},                          {PF_R2_MERGEPENNOT, pf_rgb(0xCF, 0xFA, 0xBB)},
        {PF_R2_MERGEPEN, pf_rgb(0xFC, 0xAF, 0x77)},    {PF_R2_WHITE, pf_rgb(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop2);
        DrawCanvas canvas(4, 1, dest);
        Selected selected(canvas.dc, pf_create_pen(PF_PS_SOLID, 0, pen));
        pf_set_rop2(canvas.dc, c.rop2);
        pf_move_to_ex(canvas.dc, 0, 0, nullptr);
        ASSERT_TRUE(pf_line_to(canvas.dc, 2, 0));
        EXPECT_EQ(canvas.at(0, 0), c.expected);
        EXPECT_EQ(canvas.at(1, 0), c.expected);
        // The line ends before x 2, so this pixel must still have the destination colour. It shows
        // that the operation touches the pen's pixels only.
        EXPECT_EQ(canvas.at(2, 0), dest);
    }
}

TEST(GdiRop2, XorTwiceGivesBackThePicture) {
    DrawCanvas canvas(24, 20);
    // Gives neighbouring pixels different colours, so that a pixel restored wrongly stands out.
    // The products stay below 256 (at most 230 and 228), so the casts lose nothing.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x) pf_set_pixel_v(canvas.dc, x, y, pf_rgb(uint8_t(x * 10), uint8_t(y * 12), 0x40));
    const std::vector<COLORREF> before = canvas.pixels();

    Selected brush(canvas.dc, pf_create_hatch_brush(PF_HS_DIAGCROSS, pf_rgb(0x12, 0x34, 0x56)));
    PfLogBrush solid{PF_BS_SOLID, pf_rgb(0x65, 0x43, 0x21), 0};
    Selected pen(canvas.dc, pf_ext_create_pen(PF_PS_GEOMETRIC | PF_PS_DASH, 3, solid, 0, nullptr));
    // XOR with the same value twice cancels, and the order does not matter. The overlapping shapes
    // therefore vanish too, as long as the second pass hits the same pixels with the same colours,
    // including the hatch gaps and the dash pattern.
    pf_set_rop2(canvas.dc, PF_R2_XORPEN);
    pf_set_bk_color(canvas.dc, pf_rgb(0x0F, 0xF0, 0x0F));
    const PfPoint zigzag[] = {{1, 18}, {22, 1}, {22, 18}, {1, 1}};
    // The ASSERT macros return from the function they stand in, so a failure here leaves only the
    // lambda and the test goes on with its comparisons.
    auto draw = [&] {
        ASSERT_TRUE(pf_rectangle(canvas.dc, 2, 2, 14, 12));
        ASSERT_TRUE(pf_ellipse(canvas.dc, 8, 6, 22, 19));
        ASSERT_TRUE(pf_polyline(canvas.dc, zigzag, 4));
    };
    draw();
    // Needed for the last check to mean anything: if nothing were drawn at all, the picture would
    // be unchanged after the second pass too.
    EXPECT_NE(canvas.pixels(), before);
    draw();
    EXPECT_EQ(canvas.pixels(), before);
}

TEST(GdiMapping, ShapesScaleWithAnisotropicMapping) {
    DrawCanvas canvas(16, 12);
    // The mapping mode has to be set before the extents, which GDI ignores in the fixed modes. The
    // ratio 2 : 1 then makes each logical unit two device pixels.
    pf_set_map_mode(canvas.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(canvas.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(canvas.dc, 2, 2, nullptr);
    // Logical (1, 1)-(5, 4) is device (2, 2)-(10, 8); without a pen the
    // inside takes device pixels 2..8 by 2..6.
    Selected brush(canvas.dc, pf_create_solid_brush(gray));
    pf_select_object(canvas.dc, pf_get_stock_object(PF_NULL_PEN));
    ASSERT_TRUE(pf_rectangle(canvas.dc, 1, 1, 5, 4));
    // A geometric pen 2 logical units wide is 4 device pixels: on device
    // row 10 it covers rows 8..11; flat ends from device x 2 up to 12.
    PfLogBrush solid{PF_BS_SOLID, black, 0};
    // Takes the place of the null pen only now, after the rectangle has been filled without an
    // outline.
    Selected pen(canvas.dc, pf_ext_create_pen(PF_PS_GEOMETRIC | PF_PS_ENDCAP_FLAT, 2, solid, 0, nullptr));
    pf_move_to_ex(canvas.dc, 1, 5, nullptr);
    ASSERT_TRUE(pf_line_to(canvas.dc, 6, 5));
    pf_set_map_mode(canvas.dc, PF_MM_TEXT);  // read back device pixels
    EXPECT_EQ(canvas.picture({{'#', black}, {'o', gray}}), (std::vector<std::string>{
                                                               "................",
                                                               "................",
                                                               "..ooooooo.......",
                                                               "..ooooooo.......",
                                                               "..ooooooo.......",
                                                               "..ooooooo.......",
                                                               "..ooooooo.......",
                                                               "................",
                                                               "..##########....",
                                                               "..##########....",
                                                               "..##########....",
                                                               "..##########....",
                                                           }));
}

TEST(GdiShapes, FarCoordinatesAreCutToTheSurface) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    DrawCanvas canvas(8, 8);
    // A line from far off to far off crosses the canvas on its row.
    pf_move_to_ex(canvas.dc, -2000000000, 3, nullptr);
    // The ends are 4,000,000,000 apart, more than a 32-bit signed integer holds, so the length
    // must be worked out in a wider type and the line cut to the canvas rather than walked from
    // its start.
    ASSERT_TRUE(pf_line_to(canvas.dc, 2000000000, 3));
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(canvas.at(x, 3), black) << x;
    EXPECT_EQ(canvas.at(0, 2), white);
    // Shapes and fills bigger than anything still draw what is on the
    // canvas.
    ASSERT_TRUE(pf_ellipse(canvas.dc, lo, lo, hi, hi));
    // The box is 2^32 - 1 wide, and its outline lies far off the canvas. What shows is the inside
    // alone.
    ASSERT_TRUE(pf_rectangle(canvas.dc, lo, lo, hi, hi));
    EXPECT_EQ(canvas.at(5, 5), white);  // the white brush inside
    ASSERT_TRUE(pf_fill_rect(canvas.dc, PfRect{lo, lo, hi, hi}, pf_get_stock_object(PF_BLACK_BRUSH)));
    EXPECT_EQ(canvas.at(0, 0), black);
    EXPECT_EQ(canvas.at(7, 7), black);
    PfLogBrush solid{PF_BS_SOLID, gray, 0};
    Selected wide(canvas.dc, pf_ext_create_pen(PF_PS_GEOMETRIC, 3, solid, 0, nullptr));
    pf_move_to_ex(canvas.dc, lo, lo, nullptr);
    // Only success is checked here: a wide pen on the longest diagonal the coordinates allow has
    // to be handled without an error.
    EXPECT_TRUE(pf_line_to(canvas.dc, hi, hi));
}

TEST(GdiBrushes, HatchAndPatternBrushesFollowTheBrushOrigin) {
    // Through Rectangle with a null pen, so the ROP2 path of shapes is used.
    DrawCanvas canvas(9, 9);
    Selected brush(canvas.dc, pf_create_hatch_brush(PF_HS_FDIAGONAL, black));
    pf_select_object(canvas.dc, pf_get_stock_object(PF_NULL_PEN));
    pf_set_bk_mode(canvas.dc, PF_TRANSPARENT);
    // The origin moves the tile two pixels to the right, so a pixel is black where x - 2 - y is a
    // multiple of 8. At (0, 6) that is -8, so positions left of the origin have to wrap round as
    // well.
    pf_set_brush_org_ex(canvas.dc, 2, 0, nullptr);
    // Without a pen the 9 x 9 box fills only 8 x 8 pixels. That is why the hatch is missing from x
    // 8 in row 6 and from the whole of row 8.
    ASSERT_TRUE(pf_rectangle(canvas.dc, 0, 0, 9, 9));
    // "\" lines through (2, 0), one pixel right per row down; the 8-pixel
    // tile repeats.
    EXPECT_EQ(canvas.picture(), (std::vector<std::string>{
                                    "..#......",
                                    "...#.....",
                                    "....#....",
                                    ".....#...",
                                    "......#..",
                                    ".......#.",
                                    "#........",
                                    ".#.......",
                                    ".........",
                                }));
    // The six hatch styles are numbered 0 to 5, so 6 is the first value that has to be refused.
    EXPECT_EQ(pf_create_hatch_brush(6, black), 0u);
}

}  // namespace
}  // namespace kx
