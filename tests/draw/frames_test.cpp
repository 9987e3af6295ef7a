// Frames, borders and dividers on a headless surface. These are solid
// fills, so their pixels are checked exactly; only the capsule, whose ends
// are ellipses, is compared with a picture.

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace {

// The colour of an untouched pixel. Tests compare with it to show that nothing was drawn there, so
// no drawing colour in a test may equal it.
constexpr uint32_t WHITE = 0xFFFFFF;

// Expected shades come from the same Color arithmetic the tests name, so a test checks which shade
// lands on which pixel, not the value of the shade. A positive factor lights and a negative one
// shades.
uint32_t lit(uint32_t colour, double f) { return Color(colour).lightened(f).value; }

// One surface for one drawing. A test picks the size and the enhanced-borders setting, draws
// through dc, then reads the result back through at(), colours() or picture(). Tests that draw
// twice use a second world, so that the first drawing cannot hide faults in the next.
struct FrameWorld : SurfaceWorld {
    explicit FrameWorld(int w = 24, int h = 24, bool enhanced = true) : SurfaceWorld(w, h)
    {
        // Written for true and false alike, before any drawing, so that each test states its
        // setting instead of leaning on a default.
        DrawWorld::set(SETTING_ID_ENHANCED_BORDERS, Var(enhanced));
    }

    // Scans the whole surface, not just the rectangle drawn, so comparing the set exactly also
    // catches a stray pixel outside it. A result of white alone means that nothing was drawn.
    std::set<uint32_t> colours() const
    {
        std::set<uint32_t> found;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                found.insert(at(x, y));
        return found;
    }
    // The rows of the area as letters, one for each colour named, '.' for
    // white and '?' for any other.
    std::string picture(const Rect& r, const std::vector<std::pair<uint32_t, char>>& key) const
    {
        std::string out;
        // Rect includes its right and bottom edges, here as in the drawing calls: Rect(0, 0, 9, 7)
        // gives eight rows of ten letters.
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                const uint32_t c = at(x, y);
                char ch = c == WHITE ? '.' : '?';
                // The loop does not stop at a match, so if two entries name the same colour the
                // later letter wins. An entry for white would likewise replace the '.'.
                for (const auto& [colour, letter] : key)
                    if (colour == c)
                        ch = letter;
                out += ch;
            }
            out += '\n';
        }
        return out;
    }
};

// Its three channels are equal, so it reads the same in either byte order; BLUE_GREY differs in
// each channel and would show red and blue swapped.
constexpr uint32_t GREY = 0x808080;
constexpr uint32_t BLUE_GREY = 0xA06040;

// The lit strips own both shared corners: the top row reaches (8, 1) and the left column runs down
// to (1, 6), so the shaded bottom row starts at x = 2.
TEST(Frames, OneWideFrameIsLitTopLeftAndShadedBottomRight)
{
    FrameWorld w(12, 10, true);
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    ASSERT_TRUE(w.dc.frame_3d_draw(Rect(1, 1, 8, 6), GREY, 0, 1));
    // The area read is one pixel larger than the frame on each side, which shows that the frame
    // does not spill over.
    EXPECT_EQ(w.picture(Rect(0, 0, 9, 7), {{light, 'L'}, {dark, 'D'}}),
              "..........\n"
              ".LLLLLLLL.\n"
              ".L......D.\n"
              ".L......D.\n"
              ".L......D.\n"
              ".L......D.\n"
              ".LDDDDDDD.\n"
              "..........\n");
}

// Only the colours change places, not the geometry: the top and left strips still own the shared
// corners, now in the dark colour.
TEST(Frames, SunkenSwapsLightAndDark)
{
    FrameWorld w(12, 10, true);
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    ASSERT_TRUE(w.dc.frame_3d_draw(Rect(1, 1, 8, 6), GREY, FRAME_SUNKEN, 1));
    EXPECT_EQ(w.picture(Rect(1, 1, 8, 6), {{light, 'L'}, {dark, 'D'}}),
              "DDDDDDDD\n"
              "D......L\n"
              "D......L\n"
              "D......L\n"
              "D......L\n"
              "DLLLLLLL\n");
}

// Of width 2, one unit goes to the black ring and one is left for the shading, which is then an
// ordinary one-wide frame on the rectangle shrunk to (2, 2)-(7, 5).
TEST(Frames, BlackEdgeTakesOneUnitOfTheWidth)
{
    FrameWorld w(12, 10, true);
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    ASSERT_TRUE(w.dc.frame_3d_draw(Rect(1, 1, 8, 6), GREY, FRAME_BLACK_EDGE, 2));
    EXPECT_EQ(w.picture(Rect(1, 1, 8, 6), {{light, 'L'}, {dark, 'D'}, {0, '#'}}),
              "########\n"
              "#LLLLLL#\n"
              "#L....D#\n"
              "#L....D#\n"
              "#LDDDDD#\n"
              "########\n");
    // A one-unit frame with the edge is the edge alone.
    FrameWorld v(12, 10, true);
    // No width is left for the lit and shaded strips, yet the call still reports success because
    // the ring was drawn. Contrast width 0 without the edge, which returns false.
    EXPECT_TRUE(v.dc.frame_3d_draw(Rect(1, 1, 8, 6), GREY, FRAME_BLACK_EDGE, 1));
    EXPECT_EQ(v.colours(), (std::set<uint32_t>{0, WHITE}));
}

TEST(Frames, EnhancedCornersFromWidthThreeAndOnlyWithTheSetting)
{
    struct Row {
        const char* note;
        int width;
        bool setting;
        bool shaded_corners;
    };
    // The rows stand on both sides of the two conditions: width 2 against 3 with the setting on,
    // and the setting on against off at width 3.
    const Row rows[] = {
        {"width 2 stays plain with the setting on", 2, true, false},
        {"width 3 gets the corners", 3, true, true},
        {"width 3 stays plain with the setting off", 3, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FrameWorld w(24, 24, row.setting);
        ASSERT_TRUE(w.dc.frame_3d_draw(Rect(2, 2, 21, 21), GREY, 0, row.width));
        // The only colours a frame without enhanced corners may leave on the surface.
        const std::set<uint32_t> plain{WHITE, lit(GREY, 0.15), lit(GREY, -0.15)};
        if (!row.shaded_corners) {
            EXPECT_EQ(w.colours(), plain);
            continue;
        }
        const std::set<uint32_t> found = w.colours();
        // The enhanced frame is checked just for having more colours than the plain one; the
        // pixels below then pin the shades that matter.
        EXPECT_GT(found.size(), plain.size());
        // Distance from the outer edge to the frame's innermost line. At width 3 it is 2, so the
        // lit lines are row and column 4 and the shaded ones row and column 19.
        const int k = row.width - 1;
        // The inner shade lines: the lit strips' innermost row in the base
        // colour darkened, the shaded ones' in the dark colour darkened.
        EXPECT_EQ(w.at(10, 2 + k), lit(GREY, -0.07));
        EXPECT_EQ(w.at(2 + k, 10), lit(GREY, -0.07));
        // The two factors are applied one after the other, first the shade of the strip and then
        // the darkening, not as a single factor of -0.22.
        EXPECT_EQ(w.at(21 - k, 10), lit(lit(GREY, -0.15), -0.07));
        EXPECT_EQ(w.at(10, 21 - k), lit(lit(GREY, -0.15), -0.07));
        // The corner diagonals start at the corners in the darkened colours.
        EXPECT_EQ(w.at(2, 2), lit(lit(GREY, 0.15), -0.17));
        EXPECT_EQ(w.at(21, 21), lit(lit(GREY, -0.15), -0.17));
        // Inside the frame nothing is touched.
        EXPECT_EQ(w.at(2 + row.width, 2 + row.width), WHITE);
        // With width 3 the frame covers 2 to 4 and 19 to 21, so (5, 5) and (18, 18) are the first
        // pixels inside the two corners.
        EXPECT_EQ(w.at(21 - row.width, 21 - row.width), WHITE);
    }
}

// Both results here fit (side - 1) / 2, which keeps at least one pixel open: a side of 5 turns
// width 4 into 2, and a side of 2 gives 0. The clamp comes before the choice of enhanced corners,
// so a requested 4 does not get them although the setting is on.
TEST(Frames, NarrowRectangleClampsTheWidth)
{
    FrameWorld w(8, 8, true);
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    ASSERT_TRUE(w.dc.frame_3d_draw(Rect(1, 1, 5, 5), GREY, 0, 4));
    // Drawn at width 2: the middle pixel stays, no enhanced corners.
    EXPECT_EQ(w.picture(Rect(1, 1, 5, 5), {{light, 'L'}, {dark, 'D'}}),
              "LLLLL\n"
              "LLLLL\n"
              "LL.DD\n"
              "LLDDD\n"
              "LLDDD\n");
    // Nothing is left once the width clamps to 0.
    FrameWorld v(8, 8, true);
    // Two pixels wide, so the clamp gives (2 - 1) / 2 = 0. A width of 0 passed in directly ends
    // the same way: the call returns false and leaves the surface untouched.
    EXPECT_FALSE(v.dc.frame_3d_draw(Rect(1, 1, 2, 5), GREY, 0, 3));
    EXPECT_FALSE(v.dc.frame_3d_draw(Rect(1, 1, 5, 5), GREY, 0, 0));
    EXPECT_EQ(v.colours(), std::set<uint32_t>{WHITE});
}

TEST(Frames, CapsuleOutlineOnlyWithTheBlackEdge)
{
    {
        FrameWorld w(40, 20, true);
        ASSERT_TRUE(w.dc.frame_3d_draw(Rect(2, 2, 37, 17), BLUE_GREY, FRAME_CAPSULE, 3));
        // Without the edge flag no pixel may be pure black, since the shades of BLUE_GREY are not.
        EXPECT_EQ(w.surface.count(0), 0);
        // The corners of the rectangle lie outside the capsule.
        EXPECT_EQ(w.at(2, 2), WHITE);
        EXPECT_EQ(w.at(37, 17), WHITE);
        // The top middle is lit, the bottom middle shaded.
        EXPECT_EQ(w.at(19, 2), lit(BLUE_GREY, 0.15));
        EXPECT_EQ(w.at(19, 17), lit(BLUE_GREY, -0.15));
        // The capsule is a frame, not a fill, so its centre stays white.
        EXPECT_EQ(w.at(19, 10), WHITE);
    }
    FrameWorld w(40, 20, true);
    ASSERT_TRUE(w.dc.frame_3d_draw(Rect(2, 2, 37, 17), BLUE_GREY, FRAME_CAPSULE | FRAME_BLACK_EDGE, 3));
    // With the edge, the outline touches the rectangle at the middle of all four sides, while the
    // corner at (2, 2) stays outside the curve.
    EXPECT_EQ(w.at(19, 2), 0u);
    EXPECT_EQ(w.at(19, 17), 0u);
    EXPECT_EQ(w.at(2, 10), 0u);
    EXPECT_EQ(w.at(37, 10), 0u);
    EXPECT_EQ(w.at(2, 2), WHITE);
    EXPECT_TRUE(test_pixels::matches_golden(w.surface, test_pixels::golden_path("draw/data/frames/capsule.png"), 2));
}

TEST(Frames, BorderTypes)
{
    const uint32_t a = lit(GREY, 0.15), b = lit(GREY, -0.15);
    // The weight belongs to the second colour: at 0 the first colour is left unmixed.
    const auto mix = [](uint32_t x, uint32_t y, double t) { return Color::mix(x, y, t).value; };
    struct Row {
        const char* note;
        int type;
        int width;
        uint32_t flags;
        // Entry i is read at (14, 2 + i). The closing white entry proves that the border ends
        // after its width and does not run one ring too far.
        std::vector<uint32_t> rings; // the top-middle pixel of each ring
    };
    // Peak and valley give the odd ring to the outer half: width 3 is two rings outset and one
    // inset. Dome and bowl weigh ring i by its distance from the middle, |i - 2| / 2 at width 4,
    // hence 1, 0.5, 0, 0.5, so an even width is not symmetric. With the edge, black replaces ring
    // 0 and the other weights stay as they were.
    const Row rows[] = {
        {"solid", 0, 2, 0, {GREY, GREY, WHITE}},
        {"solid with the edge", 0, 3, FRAME_BLACK_EDGE, {0, GREY, GREY, WHITE}},
        {"an unknown type is solid", 9, 1, 0, {GREY, WHITE}},
        {"outset", 1, 2, 0, {a, a, WHITE}},
        {"inset", 2, 2, 0, {b, b, WHITE}},
        {"peak: outset then inset", 3, 4, 0, {a, a, b, b, WHITE}},
        {"valley: inset then outset", 4, 4, 0, {b, b, a, a, WHITE}},
        {"peak of odd width: the outer half is wider", 3, 3, 0, {a, a, b, WHITE}},
        {"dome at width 4: mix 1, 0.5, 0, 0.5", 5, 4, 0, {mix(a, b, 1.0), mix(a, b, 0.5), a, mix(a, b, 0.5), WHITE}},
        {"bowl at width 4", 6, 4, 0, {mix(b, a, 1.0), mix(b, a, 0.5), b, mix(b, a, 0.5), WHITE}},
        {"dome with the edge: ring 0 black", 5, 4, FRAME_BLACK_EDGE, {0, mix(a, b, 0.5), a, mix(a, b, 0.5), WHITE}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FrameWorld w(30, 30, false);
        w.dc.border_type_draw(row.type, GREY, row.width, row.flags, Rect(2, 2, 27, 27));
        for (size_t i = 0; i < row.rings.size(); ++i) {
            SCOPED_TRACE("ring " + std::to_string(i));
            // Only the top strip is sampled, so an outset ring shows the lit colour and an inset
            // ring the shaded one.
            EXPECT_EQ(w.at(14, 2 + static_cast<int>(i)), row.rings[i]);
        }
    }
}

// The bar's lit wedges (A) left and top, the shaded ones (B) right and
// bottom, for an odd and an even width; the even width needs the one
// extra pixel at (1, 1).
TEST(Dividers, OutsetWedges)
{
    const uint32_t a = lit(GREY, 0.15), b = lit(GREY, -0.15);
    struct Row {
        const char* note;
        int style;
        Rect r;
        const char* picture;
    };
    // Dividers number their styles differently from border_type_draw: outset and inset are 2 and 3
    // here but 1 and 2 there, and dome and bowl are 4 and 5 here but 5 and 6 there.
    const Row rows[] = {
        {"outset, 5 wide", 2, Rect(0, 0, 4, 6),
         "BAAAB\n"
         "ABABB\n"
         "AABBB\n"
         "AABBB\n"
         "AAABB\n"
         "ABBAB\n"
         "BBBBA\n"},
        {"outset, 4 wide", 2, Rect(0, 0, 3, 5),
         "BAAB\n"
         "ABBB\n"
         "ABBB\n"
         "AABB\n"
         "ABAB\n"
         "BBBA\n"},
        {"inset, 4 wide: the colours trade places", 3, Rect(0, 0, 3, 5),
         "ABBA\n"
         "BAAA\n"
         "BAAA\n"
         "BBAA\n"
         "BABA\n"
         "AAAB\n"},
        {"outset, 2 wide: all but the short rows is B", 2, Rect(0, 0, 1, 9),
         "BB\nBB\nBB\nBB\nBB\nBB\nBB\nBB\nAB\nBA\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FrameWorld w(12, 12, false);
        ASSERT_TRUE(w.dc.divider_draw(row.style, GREY, row.r));
        // The key names just the two shades, so an unpainted pixel would appear as '.' and fail
        // the comparison. This proves that the wedges leave no gap in the bar.
        EXPECT_EQ(w.picture(row.r, {{a, 'A'}, {b, 'B'}}), row.picture);
        EXPECT_EQ(w.at(row.r.right + 1, row.r.bottom + 1), WHITE);
    }
}

TEST(Dividers, DomeAndBowlRunAcrossTheBar)
{
    const uint32_t a = lit(GREY, 0.15), b = lit(GREY, -0.15);
    // The weight of the second colour for each of five lines, |i - 2| / 2. An odd thickness has a
    // true middle line, so the weights are symmetric.
    const double across[] = {1.0, 0.5, 0.0, 0.5, 1.0};
    {
        FrameWorld w(110, 8, false);
        // The bar is 100 by 5, wider than high, so the blend runs over its rows. The bowl below is
        // 5 by 30, so there it runs over the columns.
        ASSERT_TRUE(w.dc.divider_draw(4, GREY, Rect(2, 1, 101, 5)));
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE("dome row " + std::to_string(i));
            EXPECT_EQ(w.at(50, 1 + i), Color::mix(a, b, across[i]).value);
            // The colour is constant along the length: the two ends match, with no wedges as in
            // the outset style.
            EXPECT_EQ(w.at(2, 1 + i), w.at(101, 1 + i));
        }
    }
    FrameWorld w(8, 40, false);
    ASSERT_TRUE(w.dc.divider_draw(5, GREY, Rect(1, 2, 5, 31)));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("bowl column " + std::to_string(i));
        EXPECT_EQ(w.at(1 + i, 20), Color::mix(b, a, across[i]).value);
    }
    // A bar one pixel high is all middle.
    FrameWorld one(20, 4, false);
    ASSERT_TRUE(one.dc.divider_draw(4, GREY, Rect(1, 1, 15, 1)));
    // The single row is the middle one, with weight 0, so it takes the lit colour unmixed.
    EXPECT_EQ(one.at(8, 1), a);
}

TEST(Dividers, SolidAndInvertedRectangles)
{
    FrameWorld w(10, 10, false);
    // With inclusive edges, right = left - 1 is a width of 0. The next call does the same for the
    // height. Both must return false and draw nothing.
    EXPECT_FALSE(w.dc.divider_draw(2, GREY, Rect(5, 1, 4, 8)));
    EXPECT_FALSE(w.dc.divider_draw(1, GREY, Rect(1, 5, 4, 4)));
    EXPECT_EQ(w.colours(), std::set<uint32_t>{WHITE});
    // Style 7 has no pattern of its own here and fills the bar with the plain colour, 3 columns by
    // 8 rows.
    EXPECT_TRUE(w.dc.divider_draw(7, GREY, Rect(1, 1, 3, 8)));
    // count() compares raw surface pixels, whose byte order differs from that of the colours
    // passed to the drawing calls, so the colour goes through rgb() first.
    EXPECT_EQ(w.surface.count(rgb(GREY)), 3 * 8);
}

// The type is a plain int so that a test can pass an unknown one, such as 99. Colours not given
// are GREY, and the remaining fields of Surface keep their defaults.
Surface surface_of(int type, uint32_t c1, uint32_t c2 = GREY, uint32_t c3 = GREY, uint32_t c4 = GREY)
{
    Surface s;
    s.colour_type = type;
    s.colour1 = c1;
    s.colour2 = c2;
    s.colour3 = c3;
    s.colour4 = c4;
    return s;
}

TEST(Borders, WidthZeroDrawsNothingAndCentreIsA3dFrame)
{
    FrameWorld w(20, 20, true);
    w.dc.surface_border_draw(Rect(1, 1, 18, 18), surface_of(SURFACE_HORIZONTAL, GREY, BLUE_GREY), 0, 0, 1.0);
    w.dc.surface_border_draw(Rect(1, 1, 18, 18), surface_of(SURFACE_HORIZONTAL, GREY, BLUE_GREY), -2, 0, 1.0);
    EXPECT_EQ(w.colours(), std::set<uint32_t>{WHITE});

    // Solid, centre and an unknown type all fall back to the 3-D frame in the first colour; the
    // second colour must not show. The casts give the braced list a single type, which the loop
    // needs.
    for (int type : {int(SURFACE_SOLID), int(SURFACE_CENTER), 99}) {
        SCOPED_TRACE(type);
        FrameWorld border(20, 20, true), frame(20, 20, true);
        border.dc.surface_border_draw(Rect(1, 1, 18, 18), surface_of(type, BLUE_GREY, GREY), 3, 0, 1.0);
        frame.dc.frame_3d_draw(Rect(1, 1, 18, 18), BLUE_GREY, 0, 3);
        // With an empty key this compares shape alone, white against painted, and prints a
        // readable picture when it fails. The loop below compares the exact colours.
        EXPECT_EQ(border.picture(Rect(0, 0, 19, 19), {}), frame.picture(Rect(0, 0, 19, 19), {}));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(border.at(x, y), frame.at(x, y)) << x << "," << y;
    }
}

// One colour everywhere, so every strip, gradient or not, shows the lit or
// the shaded colour alone: the letters give top, left, right and bottom.
TEST(Borders, StripsAreLitTopLeftAndShadedBottomRightUnlessSunken)
{
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    struct Row {
        const char* note;
        int type;
        const char* plain;  // top, left, right, bottom middles
        const char* sunken;
    };
    // Each string reads top, left, right, bottom. "?GD?" therefore means left in plain grey, right
    // shaded, and the other two unchecked; sunken, the left strip stays grey and only the right
    // one turns lit.
    const Row rows[] = {
        // A two-colour gradient keeps its first colour unshaded.
        {"horizontal: left solid in colour 1", SURFACE_HORIZONTAL, "?GD?", "?GL?"},
        {"vertical: top solid in colour 1", SURFACE_VERTICAL, "G??D", "G??L"},
        {"corner", SURFACE_CORNER, "LLDD", "DDLL"},
        {"double horizontal", SURFACE_DOUBLE_HORIZONTAL, "LLDD", "DDLL"},
        {"double vertical", SURFACE_DOUBLE_VERTICAL, "LLDD", "DDLL"},
        {"triple horizontal", SURFACE_TRIPLE_HORIZONTAL, "LLDD", "DDLL"},
        {"triple vertical", SURFACE_TRIPLE_VERTICAL, "LLDD", "DDLL"},
        {"split horizontal", SURFACE_SPLIT_HORIZONTAL, "LLDD", "DDLL"},
        {"split vertical", SURFACE_SPLIT_VERTICAL, "LLDD", "DDLL"},
        {"edge", SURFACE_EDGE, "LLDD", "DDLL"},
        {"slope down", SURFACE_SLOPE_DOWN, "LLDD", "DDLL"},
        {"slope up", SURFACE_SLOPE_UP, "LLDD", "DDLL"},
    };
    for (const Row& row : rows) {
        for (bool sunken : {false, true}) {
            SCOPED_TRACE(std::string(row.note) + (sunken ? ", sunken" : ""));
            FrameWorld w(24, 24, false);
            w.dc.surface_border_draw(Rect(2, 2, 21, 21), surface_of(row.type, GREY, GREY, GREY, GREY), 2,
                                     sunken ? FRAME_SUNKEN : 0, 1.0);
            // The order must match that of the letters. Each point lies on the outermost line near
            // the middle of its strip, away from the corners where strips meet.
            const Point probes[4] = {Point(11, 2), Point(2, 11), Point(21, 11), Point(11, 21)};
            const char* letters = sunken ? row.sunken : row.plain;
            for (int i = 0; i < 4; ++i) {
                // '?' also falls through to GREY here, but the test below skips it.
                const uint32_t want = letters[i] == 'L' ? light : letters[i] == 'D' ? dark : GREY;
                if (letters[i] != '?') {
                    EXPECT_EQ(w.at(probes[i].x, probes[i].y), want) << "strip " << i;
                }
            }
            EXPECT_EQ(w.at(11, 11), WHITE);
        }
    }
}

TEST(Borders, EdgeStripsTakeTheirOwnColours)
{
    // Colours are written blue, green, red from the high byte down, so 0x0000C0 is red. Four
    // different colours make any mix-up of the sides visible.
    const uint32_t red = 0x0000C0, green = 0x00C000, blue = 0xC00000, olive = 0x008080;
    FrameWorld w(24, 24, false);
    // The colours are passed in the order left, top, right, bottom.
    w.dc.border_edge_draw(Rect(2, 2, 21, 21), red, green, blue, olive, 2, 0);
    EXPECT_EQ(w.at(11, 2), lit(green, 0.15));
    EXPECT_EQ(w.at(2, 11), lit(red, 0.15));
    EXPECT_EQ(w.at(21, 11), lit(blue, -0.15));
    EXPECT_EQ(w.at(11, 21), lit(olive, -0.15));
    // Top and bottom run the full width; the sides are shortened.
    EXPECT_EQ(w.at(2, 2), lit(green, 0.15));
    EXPECT_EQ(w.at(21, 21), lit(olive, -0.15));
}

// The corner renderer lights its second colour at the top and shades its first at the bottom,
// whatever the sunken flag says. The double renderer takes its first colour at the top and its
// third at the bottom and does obey the flag.
TEST(Borders, CapsuleColoursOfTheCornerRendererIgnoreSunken)
{
    const uint32_t pale = 0xE0E0E0, deep = 0x303030;
    const auto draw = [&](bool corner, uint32_t flags) {
        // Held by pointer so that the lambda can hand back a finished world and the sunken and
        // raised drawings can be kept side by side.
        auto w = std::make_unique<FrameWorld>(40, 20, false);
        if (corner)
            w->dc.border_corner_draw(Rect(2, 2, 37, 17), deep, pale, GREY, GREY, 3, FRAME_CAPSULE | flags);
        else
            w->dc.border_double_draw(Rect(2, 2, 37, 17), pale, GREY, deep, 3, FRAME_CAPSULE | flags);
        return w;
    };
    const auto corner = draw(true, 0), corner_sunken = draw(true, FRAME_SUNKEN);
    EXPECT_EQ(corner->at(19, 2), lit(pale, 0.15));
    EXPECT_EQ(corner->at(19, 17), lit(deep, -0.15));
    EXPECT_EQ(corner_sunken->at(19, 2), lit(pale, 0.15));
    EXPECT_EQ(corner_sunken->at(19, 17), lit(deep, -0.15));
    const auto twin = draw(false, 0), twin_sunken = draw(false, FRAME_SUNKEN);
    EXPECT_EQ(twin->at(19, 2), lit(pale, 0.15));
    // Sunken exchanges the factors, not the colours: pale stays at the top but is shaded, and deep
    // stays at the bottom but is lit.
    EXPECT_EQ(twin_sunken->at(19, 2), lit(pale, -0.15));
    EXPECT_EQ(twin_sunken->at(19, 17), lit(deep, 0.15));
}

TEST(Borders, BlackEdgeIsDrawnLastAndBrightnessScalesTheColours)
{
    FrameWorld w(24, 24, true);
    w.dc.surface_border_draw(Rect(2, 2, 21, 21), surface_of(SURFACE_DOUBLE_HORIZONTAL, GREY), 4, FRAME_BLACK_EDGE,
                             1.0);
    EXPECT_EQ(w.at(11, 2), 0u);
    // The corners are sampled as well as the middle, because that is where the enhanced diagonals
    // start and would show if the edge were drawn before them.
    EXPECT_EQ(w.at(2, 2), 0u);
    EXPECT_EQ(w.at(21, 21), 0u);
    // The edge takes row 2, so the lit strip first shows in row 3.
    EXPECT_EQ(w.at(11, 3), lit(GREY, 0.15));

    FrameWorld dim(24, 24, false);
    dim.dc.surface_border_draw(Rect(2, 2, 21, 21), surface_of(SURFACE_DOUBLE_HORIZONTAL, GREY), 2, 0, 0.5);
    // Brightness is applied to the base colour first and the lighting to the result.
    EXPECT_EQ(dim.at(11, 2), Color(GREY).lightness_scaled(0.5).lightened(0.15).value);
}

// The anti-aliased parts of the gradient borders (the softened corner
// diagonals over the gradients), at width 5 with the enhanced corners.
TEST(Borders, GradientBordersPicture)
{
    FrameWorld w(200, 48, true);
    const uint32_t sky = 0xE0A040, dusk = 0x602010, sand = 0x60B0E0, moss = 0x309040;
    // Four squares of 44 pixels with gaps of 4, so that no border touches its neighbour.
    const Rect cells[] = {Rect(2, 2, 45, 45), Rect(50, 2, 93, 45), Rect(98, 2, 141, 45), Rect(146, 2, 189, 45)};
    w.dc.surface_border_draw(cells[0], surface_of(SURFACE_HORIZONTAL, sky, dusk), 5, 0, 1.0);
    w.dc.surface_border_draw(cells[1], surface_of(SURFACE_CORNER, sky, dusk, sand, moss), 5, 0, 1.0);
    w.dc.surface_border_draw(cells[2], surface_of(SURFACE_TRIPLE_VERTICAL, sky, dusk, sand, moss), 5, FRAME_SUNKEN,
                             1.0);
    w.dc.surface_border_draw(cells[3], surface_of(SURFACE_EDGE, sky, dusk, sand, moss), 5, FRAME_BLACK_EDGE, 1.0);
    // One picture covers all four cells, so a change to any of these renderers, or to the sunken
    // or black-edge handling, needs the whole picture looked at again.
    EXPECT_TRUE(test_pixels::matches_golden(w.surface, test_pixels::golden_path("draw/data/frames/borders.png"), 2));
}

TEST(FramedFills, FrameThenInside)
{
    const uint32_t light = lit(GREY, 0.15), dark = lit(GREY, -0.15);
    {
        FrameWorld w(10, 10, false);
        // The arguments are colour, width, flags, rectangle, while rect_fill_3d below takes
        // rectangle, colour, flags, width. Width and flags are both integers, so swapping them
        // would still compile.
        ASSERT_TRUE(w.dc.rect_fill_3d_framed(GREY, 1, 0, Rect(1, 1, 6, 5)));
        EXPECT_EQ(w.picture(Rect(1, 1, 6, 5), {{light, 'L'}, {dark, 'D'}, {GREY, 'G'}}),
                  "LLLLLL\n"
                  "LGGGGD\n"
                  "LGGGGD\n"
                  "LGGGGD\n"
                  "LDDDDD\n");
    }
    {
        FrameWorld w(10, 10, false);
        ASSERT_TRUE(w.dc.rect_fill_3d(Rect(1, 1, 6, 5), GREY, FRAME_SUNKEN, 1));
        EXPECT_EQ(w.picture(Rect(1, 1, 6, 5), {{light, 'L'}, {dark, 'D'}, {GREY, 'G'}}),
                  "DDDDDD\n"
                  "DGGGGL\n"
                  "DGGGGL\n"
                  "DGGGGL\n"
                  "DLLLLL\n");
        // Right is one less than left, an empty rectangle, so the call reports false.
        EXPECT_FALSE(w.dc.rect_fill_3d(Rect(5, 1, 4, 5), GREY, 0, 1));
    }
}

TEST(FramedFills, SurfaceWithBorderTypeAndProgressBar)
{
    const Surface inside = surface_of(SURFACE_SOLID, BLUE_GREY);
    {
        FrameWorld w(12, 12, false);
        // Type 0 is the solid border. At width 2 on 1 to 10 it covers 1, 2, 9 and 10, so (3, 3)
        // and (8, 8) are the first and last pixels of the inside.
        ASSERT_TRUE(w.dc.surface_paint_bordered(inside, 0, GREY, 2, 0, Rect(1, 1, 10, 10)));
        EXPECT_EQ(w.at(1, 1), GREY);
        EXPECT_EQ(w.at(2, 5), GREY);
        EXPECT_EQ(w.at(3, 3), BLUE_GREY);
        EXPECT_EQ(w.at(8, 8), BLUE_GREY);
        EXPECT_EQ(w.at(9, 9), GREY);
    }
    const Surface back = surface_of(SURFACE_SOLID, 0xF0F0F0), bar = surface_of(SURFACE_SOLID, 0x2060C0);
    struct Row {
        const char* note;
        uint32_t flags;
        double fraction;
        int bar_pixels; // inside the 1-pixel border of a 22 x 12 rectangle: 20 x 10
    };
    // The share is taken of the inside length and a tiny one is raised to one line: 0.25 of 20 is
    // 5 columns, 0.01 of 20 is 0.2 and becomes 1 column, and 0.01 of 10 rows becomes 1 row.
    // Exactly 0 draws no bar at all.
    const Row rows[] = {
        {"a quarter from the left", 0, 0.25, 5 * 10},
        {"nothing", 0, 0.0, 0},
        {"a tiny share keeps one column", 0, 0.01, 1 * 10},
        {"half from the bottom", PROGRESS_FROM_BOTTOM, 0.5, 20 * 5},
        {"all", 0, 1.0, 20 * 10},
        {"all from the bottom stays inside the border", PROGRESS_FROM_BOTTOM, 1.0, 20 * 10},
        {"a tiny share from the bottom keeps one row", PROGRESS_FROM_BOTTOM, 0.01, 20 * 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        FrameWorld w(30, 20, false);
        ASSERT_TRUE(w.dc.progress_bar_draw(1, back, bar, row.flags, Rect(2, 2, 23, 13), row.fraction));
        // The bar colour occurs in neither the background nor the border, so counting it over the
        // whole surface gives the size of the bar.
        EXPECT_EQ(w.surface.count(rgb(0x2060C0)), row.bar_pixels);
    }
    FrameWorld w(30, 20, false);
    // The rectangle is 5 pixels a side and a border of 3 needs 6, so no inside is left for the
    // bar.
    EXPECT_FALSE(w.dc.progress_bar_draw(3, back, bar, 0, Rect(2, 2, 6, 6), 0.5));
}

TEST(FramedFills, GlyphOnSurfaceStaysInsideTheBorder)
{
    FrameWorld w(40, 40, false);
    const Surface face = surface_of(SURFACE_SOLID, 0xE0E0E0);
    // The border of 3 on 2 to 37 leaves 5 to 34 for the glyph. The face is light grey, so pure
    // black can come only from the glyph.
    ASSERT_TRUE(w.dc.glyph_on_surface_draw(1, 0x000000, face, 3, 0, 0.1f, Rect(2, 2, 37, 37), 1.0));
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (w.at(x, y) == 0) {
                ++dark;
                EXPECT_TRUE(x >= 5 && x <= 34 && y >= 5 && y <= 34) << x << "," << y;
            }
    // Without this the test would pass when no glyph was drawn, since the position check runs only
    // for black pixels.
    EXPECT_GT(dark, 0);
}

} // namespace
} // namespace kx
