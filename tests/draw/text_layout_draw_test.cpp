// Drawing a TextLayout: the selection rectangles and the block selection
// as pixels, the runs handed to text output (cut at 500 characters or
// 30,001 pixels), the geometry queries, alignment offsets and horizontal
// scrolling.

#include "draw/kx_text_layout.h"

#include "tests/draw/font_world.h"
#include "tests/draw/text_layout_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// The observer is a plain function with no context argument, so the lengths it reports are
// collected in a global, in the order the runs are drawn.
std::vector<int> g_runs;
void record_run(int32_t units, int32_t) { g_runs.push_back(units); }

// Records runs for the length of a scope. Create it just before draw(): the constructor empties
// g_runs, so nothing left from an earlier row is compared, and the destructor puts the previous
// observer back even when an assertion leaves the test early.
struct RunWatch {
    RunWatch()
    {
        g_runs.clear();
        previous = text_run_observer_set(record_run);
    }
    ~RunWatch() { text_run_observer_set(previous); }
    TextRunObserver previous;
};

// The layout goes on measuring with dc in later calls that take no context, such as line_count(),
// so dc must outlive t.
void setup(TextLayout& t, DeviceContext& dc, const std::string& text, int width)
{
    t.dc_set(&dc);
    t.width_set(width);
    String s;
    s.set(text.data(), static_cast<int>(text.size()));
    t.text_assign(s);
}

TEST(TextLayoutDraw, RunsAreCutAt500CharactersOr30001Pixels)
{
    FontWorld w(200, 40);
    RoundFonts fonts;
    // A, B and C add up to an advance of 100 pixels, so 'W' reaches the pixel limit long before
    // the 500 characters.
    fonts.plain.abc[uint8_t{'W'}] = AbcWidths{0, 100, 0};
    struct Row {
        const char* note;
        std::string text;
        int selection_start;
        int selection_end;
        std::vector<int> runs;
    };
    // 'i' is 10 pixels wide, so 500 of them make 5,000 pixels and the character limit cuts first.
    // 300 'W' make exactly 30,000 pixels and the run goes on; the 301st brings it to 30,100 and
    // ends it, leaving 99. The end of a selection is inclusive: 3 to 5 splits the ten letters into
    // abc, def and ghij.
    const Row rows[] = {
        {"1,200 narrow characters: 500, 500 and 200", std::string(1200, 'i'), TEXT_UNSET, TEXT_UNSET, {500, 500, 200}},
        {"a run reaching 30,001 pixels ends", std::string(400, 'W'), TEXT_UNSET, TEXT_UNSET, {301, 99}},
        {"a selection cuts the runs at its ends", "abcdefghij", 3, 5, {3, 3, 4}},
        {"a tab is a character of the run", "ab\tcd", TEXT_UNSET, TEXT_UNSET, {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        // 60,000 pixels hold the widest row, 400 times 100, on one line, so a cut seen here comes
        // from drawing and not from wrapping.
        setup(t, w.dc, row.text, 60000);
        if (row.selection_start != TEXT_UNSET)
            t.selection_set(row.selection_start, row.selection_end, -1, -1);
        RunWatch watch;
        t.draw(&w.dc, 0, 0);
        EXPECT_EQ(g_runs, row.runs);
    }
}

TEST(TextLayoutDraw, GeometryQueries)
{
    FontWorld w(200, 40);
    RoundFonts fonts;
    TextLayout t;
    // The positions are a 0, b 1, c 2, blank 3, d 4, e 5, the break 6, f 7 and g 8, with a text
    // length of 9. The first line is 30 + 5 + 20 = 55 pixels wide.
    setup(t, w.dc, "abc de\nfg", 1000);
    struct Row {
        const char* note;
        int line;
        int x;
        int position;
    };
    // A position is chosen by the nearer edge of the character. b covers x 10 to 19, so x 14 still
    // gives b, while x 15 is half way and gives c. On the second line x 12 is 2 pixels into g,
    // which is position 8.
    const Row rows[] = {
        {"4 pixels into a character of 10 hits it", 0, 14, 1},
        {"5 pixels into it hits the next", 0, 15, 2},
        {"left of the line: its first position", 0, -20, 0},
        {"beyond the line: its end", 0, 500, 6},
        {"the second line", 1, 12, 8},
        {"a negative line", -1, 5, 0},
        {"beyond the laid-out lines: the text's length", 5, 5, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(t.position_at_x(row.line, row.x), row.position);
    }
    EXPECT_EQ(t.x_in_line(2, 0), 20);
    EXPECT_EQ(t.x_in_line(0, 0), 0);
    EXPECT_EQ(t.x_in_line(9, 0), 55) << "at most the line's length";
    EXPECT_EQ(t.x_in_line(1, 3), -1) << "no such line";
    EXPECT_EQ(t.advance_at(3), 5);
    EXPECT_EQ(t.advance_at(6), 0) << "a line break draws nothing";
    EXPECT_EQ(t.advance_at(9), -1);
    EXPECT_EQ(t.advance_at(-1), -1);

    struct Align {
        const char* note;
        int format;
        int width;
        std::string text;
        int offset;
        bool wrap = true;
    };
    // "abc" is 30 pixels wide, so a limit of 100 leaves 70: half of it when centred, all of it
    // when right aligned. In the last row 15 - 30 would be negative and the offset stays 0.
    // Wrapping is off there, as it would otherwise break the text into lines of one character that
    // do fit.
    const Align aligns[] = {
        {"left", FORMAT_LEFT, 100, "abc", 0, true},
        {"centred", FORMAT_CENTRE, 100, "abc", 35, true},
        {"right", FORMAT_RIGHT, 100, "abc", 70, true},
        {"centred without a width limit is left aligned", FORMAT_CENTRE, TEXT_NO_LIMIT, "abc", 0, true},
        {"a line wider than the limit is never moved left", FORMAT_RIGHT, 15, "abc", 0, false},
    };
    for (const Align& a : aligns) {
        SCOPED_TRACE(a.note);
        TextLayout l;
        l.format_code = a.format;
        l.wrap = a.wrap ? 1 : 0;
        setup(l, w.dc, a.text, a.width);
        ASSERT_GT(l.line_count(), 0);
        EXPECT_EQ(l.line_align_offset(0), a.offset);
        EXPECT_EQ(l.x_of_position(1, 0), a.offset + 10);
    }
}

// These tests do not install the round fonts, so the expected rectangles are built from the
// layout's own queries instead of widths worked out by hand.
class SelectionPixels : public ::testing::Test {
protected:
    SelectionPixels() : w(400, 120)
    {
        t.dc_set(&w.dc);
        t.font_set(FontDescriptor("Courier New", 0, 11.0));
        t.width_set(300);
    }
    // Pixels of the selection colour outside the rectangle, and pixels of
    // the rectangle that are neither the selection colour nor the selected
    // text's.
    void check_rect(const Rect& r)
    {
        // Colours are compared for equality, so a blended pixel at the edge of a letter inside the
        // rectangle would count as wrong.
        const uint32_t fill = rgb(t.selection_colour);
        const uint32_t ink = rgb(t.selected_text_colour);
        int outside = 0, wrong = 0, filled = 0;
        for (int y = 0; y < w.surface.height(); ++y)
            for (int x = 0; x < w.surface.width(); ++x) {
                const uint32_t p = w.surface.pixel(x, y);
                // All four edges belong to the rectangle: its width is right - left + 1.
                const bool in = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                if (!in && p == fill)
                    ++outside;
                if (in && p != fill && p != ink)
                    ++wrong;
                if (in && p == fill)
                    ++filled;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(wrong, 0);
        // A rectangle lying off the surface would pass the two checks above with nothing counted;
        // this one fails it.
        EXPECT_GT(filled, 0);
    }
    // Declared before the layout, so that the context is destroyed after the layout that refers to
    // it.
    FontWorld w;
    TextLayout t;
};

TEST_F(SelectionPixels, OneCharacterColoursExactlyItsAdvance)
{
    t.text_set("abcdef ghij");
    const int x = 10, y = 5;
    for (int p : {0, 2, 6, 10}) {
        SCOPED_TRACE(p);
        // Without a fresh white surface the fill of the previous position would be counted as
        // outside the rectangle.
        w.surface.fill(0xFFFFFF);
        t.selection_set(p, p, -1, -1);
        t.draw(&w.dc, x, y);
        const int h = std::max(t.line_height(), t.font_height());
        // The right edge is inclusive, hence the - 1: an advance of 9 starting at x 10 colours
        // columns 10 to 18. The height is the larger of line height and font height.
        const Rect expected(x + t.x_in_line(p, 0), y, x + t.x_in_line(p, 0) + t.advance_at(p) - 1, y + h - 1);
        EXPECT_EQ(t.selection_rects[0].left, expected.left);
        EXPECT_EQ(t.selection_rects[0].right, expected.right);
        EXPECT_EQ(t.selection_rects[0].bottom, expected.bottom);
        check_rect(expected);
        // The hit test takes surface coordinates, with the drawing origin included, and counts the
        // edge pixels as inside.
        EXPECT_TRUE(t.point_in_selection(expected.left, expected.top));
        EXPECT_TRUE(t.point_in_selection(expected.right, expected.bottom));
        EXPECT_FALSE(t.point_in_selection(expected.right + 1, expected.top));
        EXPECT_FALSE(t.point_in_selection(expected.left - 1, expected.top));
    }
}

TEST_F(SelectionPixels, AnOpaqueContextKeepsTheFillsAndItsMode)
{
    // A window's paint context starts opaque: the text must not wipe the
    // selection and the block filled under it.
    t.text_set("abcdefghij\nklmnopqrst");
    const int x = 10, y = 5;
    const int lh = t.line_height();
    w.dc.background_mode_set(false);
    t.selection_set(2, 2, -1, -1);
    t.draw(&w.dc, x, y);
    check_rect(t.selection_rects[0]);
    EXPECT_FALSE(w.dc.background_mode_get()) << "the caller's mode comes back";
    w.surface.fill(0xFFFFFF);
    // Both kinds of selection use the same fill, so the first one has to go before the block's
    // pixels are counted.
    t.selection_clear();
    // The points are relative to the drawing origin, not to the surface. Both y values fall on the
    // second line.
    t.block_selection_set(Point(20, lh + 2), Point(50, lh + 3));
    t.draw(&w.dc, x, y);
    check_rect(t.block_rect);
    EXPECT_FALSE(w.dc.background_mode_get());
}

TEST_F(SelectionPixels, ASelectionOverFourLinesHasThreeRectangles)
{
    t.text_set("first line\nsecond line\nthird line\nfourth line\nfifth");
    const int x = 5, y = 3;
    // From the middle of line 1 to the middle of line 3.
    t.selection_set(14, 38, -1, -1);
    t.draw(&w.dc, x, y);
    const int lh = t.line_height();
    const Rect& a = t.selection_rects[0];
    const Rect& b = t.selection_rects[1];
    const Rect& c = t.selection_rects[2];
    EXPECT_EQ(a.left, x + t.x_in_line(14, 1));
    EXPECT_EQ(a.top, y + lh);
    EXPECT_EQ(a.right, x + 300 - 1) << "the first line's part reaches the right edge";
    EXPECT_EQ(b.left, x);
    EXPECT_EQ(b.right, x + 300 - 1) << "the middle lines span the full width";
    EXPECT_EQ(b.top, y + 2 * lh);
    EXPECT_EQ(b.bottom, y + 3 * lh - 1);
    EXPECT_EQ(c.left, x);
    EXPECT_EQ(c.top, y + 3 * lh);
    // Position 39 is the first one not selected; the pixel before it is the last of character 38.
    EXPECT_EQ(c.right, x + t.x_in_line(39, 3) - 1) << "up to the last selected character, inclusive";
    struct Probe {
        const char* note;
        int px, py;
        bool in;
    };
    // The parts are tested one by one: a point left of the first part is outside, although the
    // middle part below it reaches further left.
    const Probe probes[] = {
        {"in the first part", a.left + 1, a.top + 1, true},
        {"left of the first part", a.left - 1, a.top + 1, false},
        {"in the middle part at its left", x, b.top, true},
        {"in the last part", c.right, c.bottom, true},
        {"right of the last part", c.right + 1, c.bottom, false},
        {"above the selection", a.left + 1, a.top - 1, false},
        {"below the selection", x + 1, c.bottom + 1, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.note);
        EXPECT_EQ(t.point_in_selection(p.px, p.py), p.in);
    }
    // No gap and no overlap between the parts.
    EXPECT_EQ(b.top, a.bottom + 1);
    EXPECT_EQ(c.top, b.bottom + 1);
}

TEST_F(SelectionPixels, TheBlockSelectionCoversWholeLinesAndRecoloursTheText)
{
    t.text_set("abcdefghij\nklmnopqrst\nuvwxyz0123");
    const int x = 10, y = 10;
    const int lh = t.line_height();
    t.block_selection_set(Point(20, lh + 2), Point(50, lh + 3));
    t.draw(&w.dc, x, y);
    // In x the block keeps the exact points, 20 to 50 moved by the origin to 30 to 60. In y the
    // two points, one pixel apart, grow to the full height of the line that holds them.
    const Rect expected(x + 20, y + lh, x + 50, y + 2 * lh - 1);
    EXPECT_EQ(t.block_rect.left, expected.left);
    EXPECT_EQ(t.block_rect.top, expected.top);
    EXPECT_EQ(t.block_rect.right, expected.right);
    EXPECT_EQ(t.block_rect.bottom, expected.bottom);
    check_rect(expected);
    // The text in the block is drawn in the selected colour, none in the
    // plain one.
    int plain_inside = 0, selected_inside = 0;
    for (int py = expected.top; py <= expected.bottom; ++py)
        for (int px = expected.left; px <= expected.right; ++px) {
            plain_inside += w.surface.pixel(px, py) == rgb(t.text_colour) ? 1 : 0;
            selected_inside += w.surface.pixel(px, py) == rgb(t.selected_text_colour) ? 1 : 0;
        }
    EXPECT_EQ(plain_inside, 0);
    EXPECT_GT(selected_inside, 0);
    EXPECT_TRUE(t.point_in_selection(expected.left, expected.bottom));
    EXPECT_FALSE(t.point_in_selection(expected.left, expected.bottom + 1));
}

TEST_F(SelectionPixels, ScrolledPastALineDrawsNoneOfIt)
{
    t.text_set("short\nline");
    // Both lines are far narrower than 1000 pixels, so they end left of the visible area.
    t.h_scroll = 1000;
    t.draw(&w.dc, 0, 0);
    // An empty surface is reported as an inverted rectangle, with left greater than right.
    EXPECT_GT(w.ink().left, w.ink().right) << "nothing drawn";
    t.h_scroll = 0;
    t.background_fill = 1;
    t.background_colour = 0x00FF00;
    t.draw(&w.dc, 0, 0);
    // With the origin at 0 and a width of 300 the last column of the text area is 299.
    EXPECT_EQ(w.surface.pixel(299, 1), 0x00FF00u) << "the background fills the text area";
    EXPECT_EQ(w.surface.pixel(300, 1), 0xFFFFFFu) << "and no further";
}

} // namespace
} // namespace kx
