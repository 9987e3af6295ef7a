// The clipboard data view: bytes per row from the width, the rows against
// xxd's dump of the same bytes, the blank rows at the end, scrolling
// through the scrollbar, the text slots and a control too narrow for a row.

#include "tests/controls/display_world.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include "controls/kx_clip_view.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_paint.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {
namespace {

// Checks the view's arithmetic, text and drawing against figures obtained another way: the size of
// the text area, the output of xxd and the pixels of the back buffer. Most tests place the view
// first, because the bytes per row follow from its width, and then set data and read the rows. The
// expected values are built from the measured bytes per row, so they hold for whatever font the
// system supplies.
class ClipViewTest : public ControlsTest {
public:
    // The view placed at the given width, 200 pixels high.
    void place(ClipboardViewControl& v, int width) { put(v, Rect(0, 0, width - 1, 199)); }

    // xxd's lines for the bytes at n bytes a line, one byte a group.
    std::vector<std::string> xxd_lines(const std::string& bytes, int n)
    {
        const std::string folder = test_world::temp_folder("clipview");
        const std::string path = folder + "/data.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        // An ASSERT would not compile here, since it returns without a value; the failure is
        // recorded and the empty result returned by hand.
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing writes out the buffered bytes, which must be in the file before xxd reads it.
        // Empty data leaves an empty file, for which xxd prints no line.
        std::fclose(f);
        return test_support::command_lines("xxd -c " + std::to_string(n) + " -g 1 " + path);
    }

    // The control's pixels, row by row.
    std::vector<uint32_t> pixels_of(const Control& c)
    {
        // The window is marked for repainting and painted at once, so the back buffer read below
        // shows the control's present state and not an earlier one.
        w.invalidate();
        pf_update_window(w.hwnd);
        const HDC dc = back_buffer_get().hdc_get();
        std::vector<uint32_t> out;
        const Rect r = c.outer_rect();
        // Rect edges are inclusive, hence the <= in both loops; a view of width 300 runs from 0 to
        // 299.
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                out.push_back(pf_get_pixel(dc, x, y));
        return out;
    }
};

String bytes(const char* p, int n)
{
    // The length is passed along so that zero bytes inside the data survive.
    String s;
    s.set(p, n);
    return s;
}
String bytes(const std::string& b) { return bytes(b.data(), int(b.size())); }

std::string as_std(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

std::string upper(std::string s)
{
    // The cast keeps bytes from 0x80 up from reaching toupper as negative numbers, for which it is
    // undefined.
    for (char& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}

TEST_F(ClipViewTest, FourCharactersAByteAcrossTheTextArea)
{
    ASSERT_FALSE(test_support::command_output("command -v xxd").empty()) << "xxd is a test tool";
    for (int width : {120, 300, 640}) {
        SCOPED_TRACE(width);
        ClipboardViewControl v;
        place(v, width);
        // Both measures are divisors below, so a zero must stop the test here.
        ASSERT_GT(v.char_width, 0);
        ASSERT_GT(v.row_height, 0);
        const Rect area = v.text_area_get();
        // A byte takes two hex digits, a blank and its character. With 8-pixel characters, an area
        // of 280 pixels holds 35 of them and so 8 whole bytes; the rest stays unused.
        EXPECT_EQ(v.bytes_per_row, (area.right - area.left + 1) / v.char_width / 4);
        EXPECT_EQ(v.visible_rows, (area.bottom - area.top + 1) / v.row_height);
        // The scrollbar takes the right edge, the rows the rest.
        ASSERT_NE(v.scrollbar, nullptr);
        EXPECT_EQ(v.scrollbar->outer_rect().right, width - 1);
        EXPECT_LT(area.right, v.scrollbar->outer_rect().left);
        EXPECT_TRUE(v.scrollbar->is_visible());
    }
}

TEST_F(ClipViewTest, RowsAreDrawnInAFixedPitchFont)
{
    // The fixed-pitch setting names a list of faces the system may lack: the
    // font still comes monospaced, so the columns line up.
    ClipboardViewControl v;
    place(v, 300);
    DeviceContext& dc = measure_dc_get(&w);
    ASSERT_NE(v.font_select(dc), nullptr);
    // "i" and "W" differ clearly in a proportional font, so equal widths show a fixed pitch. The
    // font is popped again because the measuring context belongs to the window, not to this test.
    const int narrow = dc.text_width_a("i", 1), wide = dc.text_width_a("W", 1), digit = dc.text_width_a("0", 1);
    dc.font_pop();
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(v.char_width, digit);
}

TEST_F(ClipViewTest, RowsMatchXxdOfTheSameBytes)
{
    ASSERT_FALSE(test_support::command_output("command -v xxd").empty()) << "xxd is a test tool";
    std::string every_byte;
    for (int i = 0; i < 256; ++i)
        every_byte.push_back(char(i));
    struct Row {
        int width;
        // A std::string with its length, because the last row starts with zero bytes at which a
        // plain literal would end.
        std::string bytes;
        const char* note;
    };
    const std::vector<Row> rows = {
        {300, "", "empty: one blank row"},
        {300, "A", "one byte"},
        {120, "Hello, world", "a short row at the end"},
        {300, every_byte, "every byte value, control bytes drawn as they are"},
        {640, every_byte.substr(0, 200), "a wide view"},
        {160, std::string("\0\0\x7f\x80\xff", 5), "zero bytes inside"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ClipboardViewControl v;
        place(v, row.width);
        const int n = v.bytes_per_row;
        ASSERT_GT(n, 0);
        v.data_set_string(bytes(row.bytes));
        const std::vector<std::string> ref = xxd_lines(row.bytes, n);
        const int len = int(row.bytes.size());
        // With 8 bytes a row, 12 bytes make 2 rows here and 2 lines in xxd, 16 make 3 and 2, and
        // no data makes 1 and 0.
        EXPECT_EQ(v.rows(), len / n + 1);
        // xxd writes ceil(len / n) lines; an exact multiple (empty data
        // too) leaves one blank row more here.
        EXPECT_EQ(int(ref.size()), (len + n - 1) / n);
        for (int r = 0; r < v.rows(); ++r) {
            SCOPED_TRACE(r);
            const std::string ours = as_std(v.row_text_get(r));
            // A row is padded to its full width even when its data runs out, and the fixed offsets
            // below rely on that.
            ASSERT_EQ(int(ours.size()), 4 * n);
            if (r >= int(ref.size())) {
                EXPECT_EQ(ours, std::string(size_t(4 * n), ' ')) << "the blank row";
                continue;
            }
            const std::string& line = ref[size_t(r)];
            const size_t colon = line.find(": ");
            ASSERT_NE(colon, std::string::npos);
            // After the offset and ": " xxd writes three characters a byte and pads a short last
            // line, so the hex part is 3n long in either case.
            const std::string hex = line.substr(colon + 2, size_t(3 * n));
            EXPECT_EQ(ours.substr(0, size_t(3 * n)), upper(hex));
            // One more blank separates the hex part from the characters, hence the + 1.
            const std::string chars = line.substr(colon + 2 + size_t(3 * n) + 1);
            for (size_t i = 0; i < size_t(n); ++i) {
                const char mine = ours[size_t(3 * n) + i];
                // xxd does not pad the character column, so on a short line it ends before the
                // view's does.
                if (i >= chars.size()) {
                    EXPECT_EQ(mine, ' ') << "past the data: spaces";
                    continue;
                }
                // Unsigned, so that bytes from 0x80 up do not pass as negative. Printable ones
                // must agree; for the others xxd's dot only confirms that the byte belongs to that
                // class.
                const uint8_t b = uint8_t(mine);
                if (b >= 0x20 && b < 0x7f)
                    EXPECT_EQ(mine, chars[i]);
                else
                    EXPECT_EQ(chars[i], '.') << "xxd's dot for byte " << int(b);
            }
        }
    }
}

TEST_F(ClipViewTest, ExactMultipleOfTheRowLengthCountsOneBlankRowMore)
{
    ClipboardViewControl v;
    place(v, 300);
    const int n = v.bytes_per_row;
    ASSERT_GT(n, 0);
    struct Row {
        int length;
        int rows;
    };
    // The lengths sit on both sides of the row boundary: n - 1 still gives one row, n gives two,
    // and 3n gives three full rows and a blank one.
    for (const Row& row : {Row{0, 1}, Row{1, 1}, Row{n - 1, 1}, Row{n, 2}, Row{n + 1, 2}, Row{3 * n, 4}}) {
        SCOPED_TRACE(row.length);
        v.data_set_string(bytes(std::string(size_t(row.length), 'x')));
        EXPECT_EQ(v.rows(), row.rows);
    }
}

TEST_F(ClipViewTest, ScrollingKeepsTheLastPageFullAndNewDataGoesBackToTheTop)
{
    ClipboardViewControl v;
    place(v, 300);
    const int n = v.bytes_per_row;
    // With a single visible row the last full page would start at the last row, and the limit
    // tested below would say nothing about the page size.
    ASSERT_GT(v.visible_rows, 1);
    const std::string many(size_t(n * 100), 'q');
    v.data_set_string(bytes(many));
    auto* bar = static_cast<TestScrollbar*>(v.scrollbar);
    // The range holds row indexes: 100 full rows and the blank one make 101, so the highest is
    // 100.
    EXPECT_EQ(bar->high, v.rows() - 1);
    EXPECT_EQ(bar->page, v.visible_rows);
    EXPECT_EQ(bar->value, 0);

    struct Row {
        int asked;
        int first;
        const char* note;
    };
    // The highest first row that still fills the view; with 12 visible rows out of 101 it is 89.
    const int last_first = v.rows() - v.visible_rows;
    for (const Row& row : {Row{5, 5, "inside"}, Row{100000, last_first, "past the end: the last full page"},
                           Row{-3, 0, "negative: the top"}}) {
        SCOPED_TRACE(row.note);
        v.scroll_to(row.asked);
        EXPECT_EQ(v.first_row, row.first);
    }

    // The scrollbar moves the rows.
    bar->scroll_value_set(7, true);
    EXPECT_EQ(v.first_row, 7);

    // Five bytes fit into one row, so the range shrinks to 0, and the position must go back with
    // it from row 7.
    v.data_set("fresh");
    EXPECT_EQ(v.first_row, 0);
    EXPECT_EQ(bar->value, 0);
    EXPECT_EQ(bar->high, 0);
}

TEST_F(ClipViewTest, TextSlotsStopAtAZeroByteOnlyWhenSetAsText)
{
    ClipboardViewControl v;
    place(v, 300);
    // No terminator follows, so the four bytes can only be taken by length.
    const char raw[] = {'a', 'b', 0, 'c'};
    v.data_set_string(bytes(raw, 4));
    EXPECT_EQ(v.text_length_get(), 4);
    String got;
    v.text_get(got);
    EXPECT_EQ(as_std(got), std::string(raw, 4));

    // text_set takes a C string and so sees "xy" alone; the zero byte and the z are lost. The
    // codes of x and y are 78 and 79 in hex.
    EXPECT_TRUE(v.text_set("xy\0z"));
    EXPECT_EQ(v.text_length_get(), 2);
    EXPECT_EQ(as_std(v.data), "xy");
    EXPECT_EQ(as_std(v.row_text_get(0)).substr(0, 6), "78 79 ");
}

TEST_F(ClipViewTest, TooNarrowForFourCharactersDrawsNoRows)
{
    ClipboardViewControl narrow;
    place(narrow, 30);
    // The scrollbar takes part of the 30 pixels and too little is left for four characters. rows()
    // must answer 0 here instead of dividing by this.
    EXPECT_EQ(narrow.bytes_per_row, 0);
    EXPECT_EQ(narrow.rows(), 0);
    EXPECT_TRUE(as_std(narrow.row_text_get(0)).empty());
    // Taken before there is data, so that drawing a partial row afterwards would show as a
    // difference.
    const std::vector<uint32_t> empty = pixels_of(narrow);
    narrow.data_set("WWWWWWWW");
    EXPECT_EQ(pixels_of(narrow), empty) << "nothing drawn over the background";

    // A wide one draws its rows.
    ClipboardViewControl wide;
    put(wide, Rect(0, 0, 299, 199));
    const std::vector<uint32_t> blank = pixels_of(wide);
    wide.data_set("WWWWWWWW");
    EXPECT_NE(pixels_of(wide), blank);
}

TEST_F(ClipViewTest, CopyHasItsOwnScrollbar)
{
    ClipboardViewControl v;
    // The view is never placed: data, copy and scrollbar do not need a window.
    v.data_set("abc");
    ClipboardViewControl c(v);
    EXPECT_EQ(as_std(c.data), "abc");
    ASSERT_NE(c.scrollbar, nullptr);
    EXPECT_NE(c.scrollbar, v.scrollbar);
    // The new scrollbar is a subcontrol of the copy alone, so neither view reaches into the other.
    EXPECT_TRUE(c.has_subcontrol(c.scrollbar));
    EXPECT_FALSE(v.has_subcontrol(c.scrollbar));
}

} // namespace
} // namespace kx
