// The table painted on an image surface: alternating rows by display
// position, bars, password masks, selection, focus, hover and disabled
// colours, dividers, the empty table's text and right-to-left subjects. The skin's elements are
// set to plain colours far apart, so each pixel tells which rule painted
// it; colours are compared within a small tolerance.

#include "tests/controls/table/table_world.h"
#include "tests/support/fribidi_order.h"
#include "tests/support/pixel_golden.h"

#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {
namespace {

using namespace table_world;

// 0x00RRGGBB as the surface reads it.
constexpr uint32_t k_back = 0xF0F0F0;
constexpr uint32_t k_text = 0x101010;
constexpr uint32_t k_highlight = 0xC02020;
constexpr uint32_t k_highlight_text = 0xFFFFFF;
constexpr uint32_t k_hot = 0x20C020;
constexpr uint32_t k_focus = 0x2020C0;
constexpr uint32_t k_disabled = 0x909090;
constexpr uint32_t k_meter_bg = 0x00C0C0;
constexpr uint32_t k_meter_fg = 0xC0C000;
constexpr uint32_t k_divider_x = 0x606060;
constexpr uint32_t k_divider_y = 0x505050;
constexpr uint32_t k_divider_focus = 0xE000E0;

Color color_of(uint32_t rrggbb) { return Color(int(rrggbb >> 16), int((rrggbb >> 8) & 0xFF), int(rrggbb & 0xFF)); }

// Compares the red, green and blue bytes one by one and ignores the top byte. The tolerance is
// inclusive: with 6, a channel of 0x10 matches 0x16 but not 0x17.
bool near(uint32_t a, uint32_t b, int tolerance = 6)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Gives the table a known skin before each test and puts the skin's defaults back afterwards, as
// the elements are shared beyond the table under test. The helpers expect the columns to exist
// when place() is called.
class PaintTest : public TableTest {
public:
    void SetUp() override
    {
        TableTest::SetUp();
        // The normal, hot, focus and disabled texts share one colour, so these states are told
        // apart by their backgrounds. Both focus dividers share one too, as the tests only ask
        // whether the focus colour is used.
        const std::pair<int, uint32_t> skin[] = {
            {SKIN_TABLE_BACKGROUND, k_back},
            {SKIN_TABLE_TEXT, k_text},
            {SKIN_HIGHLIGHT2_BACKGROUND, k_highlight},
            {SKIN_HIGHLIGHT2_TEXT, k_highlight_text},
            {SKIN_CONTROL_BACKGROUND_HOT, k_hot},
            {SKIN_CONTROL_TEXT_HOT, k_text},
            {SKIN_CONTROL_BACKGROUND_WITH_FOCUS, k_focus},
            {SKIN_CONTROL_TEXT_WITH_FOCUS, k_text},
            {SKIN_CONTROL_BACKGROUND_DISABLED, k_disabled},
            {SKIN_CONTROL_TEXT_DISABLED, k_text},
            {SKIN_METER_BG, k_meter_bg},
            {SKIN_METER_FG, k_meter_fg},
            {SKIN_TABLE_DIVIDER_X, k_divider_x},
            {SKIN_TABLE_DIVIDER_Y, k_divider_y},
            {SKIN_TABLE_DIVIDER_FOCUS_X, k_divider_focus},
            {SKIN_TABLE_DIVIDER_FOCUS_Y, k_divider_focus},
        };
        for (const auto& e : skin)
            skin_element_colour_set(e.first, color_of(e.second));
        // Solid dividers; the odd rows half as bright.
        setting_get(SETTING_ID_TABLE_DIVIDER_STYLE)->current_value = Var(1);
        setting_get(SETTING_ID_ODD_ROW_BRIGHTNESS)->current_value = Var(0.5);
        // Off by default, so a dimmed odd row cannot be mistaken for another state; the test of
        // alternating rows turns it on.
        t.alt_rows = 0;
    }
    void TearDown() override
    {
        skin_elements_to_defaults();
        TableTest::TearDown();
    }
    // Brings the table to a state in which it can be painted: linked to its owners, sized, shown
    // and laid out. The widths are set after the rectangle and followed by another layout, so
    // column_x() and the row area match what is painted. A test that wants another width sets it
    // after this call.
    void place(Rect r = Rect(0, 0, 319, 239))
    {
        attach();
        t.relayout(0);
        t.rect_set(r);
        t.shown_set(true);
        t.column_widths_set_all(80);
        t.layout();
    }
    // The table painted on a fresh surface.
    void paint(test_pixels::Surface& s)
    {
        DeviceContext dc;
        // The context only borrows the surface's handle. It is taken out again after painting, so
        // dc no longer refers to the surface when it is destroyed.
        dc.hdc_set(s.dc());
        t.paint(dc);
        dc.hdc_set(0);
    }
    // The top of the k-th drawn line of rows.
    int line_top(int k) { return t.rows_area_get().top + k * t.row_height; }
    // A pixel inside a cell away from its text: the cell's right end.
    uint32_t cell_pixel(test_pixels::Surface& s, int line, int column)
    {
        // For a column 80 wide this is 77 pixels from its left edge. One pixel below the line's
        // top keeps clear of the row divider, which lies at the line's bottom.
        return s.pixel(t.column_x(column) + t.columns[size_t(column)].width - 3, line_top(line) + 1);
    }
};

TEST_F(PaintTest, AlternatingRowsFollowDisplayPositions)
{
    fill(10);
    t.alt_rows = 2;
    t.row_hidden_set(3, true);
    t.row_hidden_set(4, true);
    place();
    test_pixels::Surface s(340, 260);
    paint(s);
    // Each channel is 0xF0, or 240, and half of that is 120, or 0x78.
    const uint32_t odd = 0x787878; // the background at brightness 0.5
    // The k-th drawn line shows display position k: odd positions are dark,
    // whatever their storage index (line 3 holds storage row 5).
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const uint32_t px = cell_pixel(s, k, 0);
        EXPECT_TRUE(near(px, k % 2 ? odd : k_back, 12)) << std::hex << px;
    }
    EXPECT_EQ(t.display_row_get(3), 5);
}

TEST_F(PaintTest, BarFillsRoundedHalfAwayFromZero)
{
    t.column_add("Bar", 0, 0);
    t.rows_append(1, 0, 0);
    TableCell* cell = t.cell_get(0, 0);
    cell->flags |= TABLE_CELL_BAR;
    const float half = 0.5f;
    // Copies the bits of the float into the cell's value; a plain assignment would convert the
    // number instead.
    std::memcpy(&cell->value, &half, sizeof half);
    place();
    // An odd width gives a half to round: 0.5 * 101 is 50.5, which becomes 51 filled pixels and
    // leaves 50. Together they make 101, so no pixel of the bar has a third colour. It has to
    // follow place(), which sets all widths to 80.
    t.column_width_set(0, 101);
    test_pixels::Surface s(340, 260);
    paint(s);
    const int y = line_top(0) + 1;
    int fg = 0, bg = 0;
    for (int x = t.column_x(0); x < t.column_x(0) + 101; ++x) {
        fg += near(s.pixel(x, y), k_meter_fg) ? 1 : 0;
        bg += near(s.pixel(x, y), k_meter_bg) ? 1 : 0;
    }
    EXPECT_EQ(fg, 51) << "0.5 of 101 pixels";
    EXPECT_EQ(bg, 50);
}

TEST_F(PaintTest, PasswordsAreMaskedInBothTextForms)
{
    // The same rows painted as passwords (8-bit and UTF-16) and as plain
    // stars must give the same picture.
    auto picture = [&](bool password, test_pixels::Surface& s) {
        // A new table for each picture, with the same size and layout, so that the cell texts and
        // the password flag are the only differences. The top of the second row is returned, which
        // in the masked picture is the UTF-16 one.
        TableControl x;
        x.alt_rows = 0;
        x.column_add("Key", password ? TABLE_COLUMN_PASSWORD : 0, 0);
        x.rows_append(2, 0, 0);
        if (password) {
            x.cell_text_set(0, 0, "abc");
            x.cell_text_set_w(1, 0, u"xyz");
        } else {
            x.cell_text_set(0, 0, "***");
            x.cell_text_set(1, 0, "***");
        }
        x.parent_set(&tw);
        x.relayout(0);
        x.rect_set(Rect(0, 0, 319, 239));
        x.shown_set(true);
        x.layout();
        DeviceContext dc;
        dc.hdc_set(s.dc());
        x.paint(dc);
        dc.hdc_set(0);
        return x.rows_area_get().top + x.row_height;
    };
    test_pixels::Surface masked(340, 260), stars(340, 260);
    const int y = picture(true, masked);
    picture(false, stars);
    // Counts differing pixels over the whole surface and without tolerance: three hidden
    // characters must look exactly like three typed stars. Two blank pictures would pass this too,
    // hence the search for ink below.
    int differing = 0;
    for (int py = 0; py < 260; ++py)
        for (int px = 0; px < 340; ++px)
            differing += masked.pixel(px, py) != stars.pixel(px, py) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // And the mask is drawn at all: the UTF-16 row's band holds ink.
    int inked = 0;
    for (int py = y; py < y + 12; ++py)
        for (int px = 0; px < 80; ++px)
            inked += near(masked.pixel(px, py), k_text, 40) ? 1 : 0;
    EXPECT_GT(inked, 0);
}

// A subject in Hebrew, alone or with Latin inside, shows its words in the
// order fribidi gives: the cell paints what the same characters already in
// that order, held left to right by an override, paint.
TEST_F(PaintTest, RightToLeftSubjectsReadInFribidisOrder)
{
    auto picture = [&](const std::u16string& text, test_pixels::Surface& s) {
        TableControl x;
        x.alt_rows = 0;
        x.column_add("Subject", 0, 0);
        x.rows_append(1, 0, 0);
        x.cell_text_set_w(0, 0, text.c_str());
        x.parent_set(&tw);
        x.relayout(0);
        x.rect_set(Rect(0, 0, 319, 239));
        x.shown_set(true);
        // Wide enough to leave the subjects room, since a cut at the column's edge could fall
        // differently in the two pictures.
        x.column_widths_set_all(300);
        x.layout();
        DeviceContext dc;
        dc.hdc_set(s.dc());
        x.paint(dc);
        dc.hdc_set(0);
    };
    const std::u16string subjects[] = {
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1",
        u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD.",
    };
    for (const std::u16string& subject : subjects) {
        SCOPED_TRACE(test_support::utf8_of(subject));
        // Gives, for each place from left to right, the index of the character shown there. For
        // the first subject, 13 characters all running right to left, that is 12 down to 0. The
        // size check also stops the test when the command gave no answer.
        const std::vector<int> order = test_support::fribidi_visual_to_logical(subject);
        ASSERT_EQ(order.size(), subject.size()) << "the fribidi command (package libfribidi-bin) answers";
        // U+202D is the left-to-right override. Without it the Hebrew letters, already put into
        // visual order, would be reversed a second time when painted.
        std::u16string shown = u"\u202D";
        for (int i : order)
            shown += subject[size_t(i)];
        test_pixels::Surface drawn(340, 260), expected(340, 260);
        picture(subject, drawn);
        picture(shown, expected);
        int differing = 0, inked = 0;
        for (int py = 0; py < 260; ++py)
            for (int px = 0; px < 340; ++px) {
                differing += drawn.pixel(px, py) != expected.pixel(px, py) ? 1 : 0;
                inked += near(drawn.pixel(px, py), k_text, 40) ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 20);
    }
}

TEST_F(PaintTest, SelectionHoverFocusAndDisabledColours)
{
    t.column_add("Text", 0, 0);
    t.check_column_add("Check", 0, 0);
    t.rows_append(4, 0, 0);
    place();
    // The state is written straight into the fields after place(), so no focus change has to be
    // asked for and no mouse is needed. Row 1 is current and cell 2,0 is under the pointer.
    t.selection_mode = 1;
    t.current_row = 1;
    t.current_column = 1;
    t.hot_row = 2;
    t.hot_column = 0;
    // Shows the focus although the table has not been given it. Cell 1,1 also lies in the
    // highlighted current row, so its colour shows that the focus wins over the highlight.
    t.table_flags |= TABLE_FOCUS_ALWAYS_SHOWN;
    test_pixels::Surface s(340, 260);
    paint(s);
    struct Case {
        int line, column;
        uint32_t colour;
        const char* note;
    } const cases[] = {
        {0, 0, k_back, "a plain cell"},
        {1, 0, k_highlight, "the current row in selection mode 1"},
        {1, 1, k_focus, "the current check cell while the focus shows"},
        {2, 0, k_hot, "the hover cell"},
        {3, 1, k_back, "a plain check cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(near(cell_pixel(s, c.line, c.column), c.colour)) << std::hex << cell_pixel(s, c.line, c.column);
    }
    // The row dividers beside the current row take the focus colour while
    // the table is enabled.
    t.row_dividers = 2;
    // The divider height is worked out in the layout, so the new setting needs another one before
    // painting.
    t.layout();
    ASSERT_GT(t.divider_height, 0);
    auto divider_under = [&](test_pixels::Surface& surface, int line) {
        return surface.pixel(t.column_x(0) + 5, line_top(line) + t.row_height - 1);
    };
    test_pixels::Surface lined(340, 260);
    paint(lined);
    EXPECT_TRUE(near(divider_under(lined, 0), k_divider_focus)) << "above the current row";
    EXPECT_TRUE(near(divider_under(lined, 1), k_divider_focus)) << "below it";
    EXPECT_TRUE(near(divider_under(lined, 2), k_divider_x));

    // Disabled: every cell in the disabled colours, dividers darkened and
    // never the focus colour.
    t.enabled_set(false);
    test_pixels::Surface off(340, 260);
    paint(off);
    for (int line = 0; line < 4; ++line)
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(line * 10 + column);
            EXPECT_TRUE(near(cell_pixel(off, line, column), k_disabled)) << std::hex << cell_pixel(off, line, column);
        }
    // A channel of 0x52 is 82 against 96 in k_divider_x. The gap of 14 is more than the tolerance
    // of 8, so a divider that was not darkened fails.
    EXPECT_TRUE(near(divider_under(off, 1), 0x525252, 8)) << std::hex << divider_under(off, 1);
}

TEST_F(PaintTest, ColumnDividersOffLetTheSelectionCoverTheGap)
{
    fill(3, 2);
    place();
    t.selection_mode = 2;
    t.row_selected_set(1, true);
    const int gap = t.cell_padding_get();
    // The gap lies just left of column 1, and this is its middle: with a padding of 4 it is 2
    // pixels before the column.
    const int gap_x = t.column_x(1) - gap + gap / 2;
    struct Case {
        int32_t dividers;
        uint32_t gap_in_row, gap_in_header;
        const char* note;
    } const cases[] = {
        {2, k_divider_y, k_divider_y, "on: the divider runs down the rows"},
        {0, k_highlight, k_divider_y, "off: the selection covers the gap, the divider stays in the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        t.column_dividers = c.dividers;
        test_pixels::Surface s(340, 260);
        paint(s);
        EXPECT_TRUE(near(s.pixel(gap_x, line_top(1) + 2), c.gap_in_row)) << std::hex << s.pixel(gap_x, line_top(1) + 2);
        EXPECT_TRUE(near(s.pixel(gap_x, t.inner_rect().top + 1), c.gap_in_header));
    }
}

TEST_F(PaintTest, EmptyTableText)
{
    t.column_add("A", 0, 0);
    t.row_dividers = 0;
    place();
    // Counts the pixels in the row area that are neither background nor column divider. The bounds
    // are cut to the 340 by 260 surface, so no pixel outside it is read.
    auto inked = [&](test_pixels::Surface& s) {
        const Rect a = t.rows_area_get();
        int n = 0;
        for (int y = a.top; y <= std::min(a.bottom, 259); ++y)
            for (int x = t.inner_rect().left; x <= std::min(t.inner_rect().right, 339); ++x)
                n += near(s.pixel(x, y), k_back) || near(s.pixel(x, y), k_divider_y) ? 0 : 1;
        return n;
    };
    test_pixels::Surface bare(340, 260);
    paint(bare);
    EXPECT_EQ(inked(bare), 0) << "no text: only the background and dividers";
    t.empty_text_w = u"No rows — 空";
    t.empty_text_wide = 1;
    test_pixels::Surface told(340, 260);
    paint(told);
    EXPECT_GT(inked(told), 0);
    // The new row's cells are empty and paint no text of their own, so a count of 0 shows that the
    // table's text is gone.
    t.rows_append(1, 0, 0);
    test_pixels::Surface filled(340, 260);
    paint(filled);
    EXPECT_EQ(inked(filled), 0) << "with rows the text goes";
}

} // namespace
} // namespace kx
