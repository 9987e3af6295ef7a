// The text layout object: its defaults, which setters drop the layout and
// which drop the measurements too, the text edits in both character
// sizes, and the heights measured through a font layer of fixed metrics.

#include "draw/kx_text_layout.h"

#include "core/text/kx_char.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/draw/draw_world.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// Fonts of one height whatever is asked; counts what it realises.
class FixedFonts : public FontSource {
public:
    explicit FixedFonts(int h) : height(h) { previous = font_source_set(this); }
    ~FixedFonts() override { font_source_set(previous); }
    FontData* push(DeviceContext&, const FontDescriptor& f, bool metrics) override
    {
        ++pushes;
        last = f;
        data.height = height;
        data.loaded = metrics;
        return height > 0 ? &data : nullptr;
    }
    void pop(DeviceContext&) override { ++pops; }
    int height;
    int pushes = 0;
    int pops = 0;
    FontDescriptor last;
    FontData data;
    FontSource* previous = nullptr;
};

std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

using test_world::ustr;

TEST(TextLayout, Defaults)
{
    TextLayout t;
    EXPECT_EQ(t.char_size, 1);
    EXPECT_EQ(t.dc, nullptr);
    EXPECT_TRUE(t.font.face.equals_cstr("Arial"));
    EXPECT_EQ(t.font.size, 11.0);
    EXPECT_EQ(t.font.style, 0u);
    EXPECT_EQ(t.font.charset, 1u);
    EXPECT_EQ(t.format_code, 96);
    EXPECT_EQ(t.max_lines, 0x7fffffff);
    EXPECT_EQ(t.height_limit, 0x7fffffff);
    EXPECT_EQ(t.width_limit, 0x7fffffff);
    EXPECT_EQ(t.line_spacing, 1.0);
    EXPECT_EQ(t.tab_value, 100.0);
    EXPECT_EQ(t.wrap, 1);
    EXPECT_EQ(t.break_test, &is_wrap_break_char);
    EXPECT_EQ(t.text_colour, 0x000000u);
    EXPECT_EQ(t.background_colour, 0xFFFFFFFFu);
    EXPECT_EQ(t.selected_text_colour, 0x00D2D2u);
    EXPECT_EQ(t.selection_colour, 0x0000FFu);
    EXPECT_EQ(t.selection_start, INT32_MIN);
    EXPECT_EQ(t.selection_end_line, INT32_MIN);
    EXPECT_EQ(t.block_corner_a.x, INT32_MIN);
    EXPECT_EQ(t.last_line, -1);
    EXPECT_EQ(t.font_height_cache, -1);
    EXPECT_EQ(t.line_height_cache, -1);
    EXPECT_EQ(t.iter_pos, 0x7fffffff);
    EXPECT_EQ(t.iter_line, 0x7fffffff);
    // An empty text is one line wide 0.
    EXPECT_EQ(t.line_count(), 1);
    EXPECT_EQ(t.text_width_max(), 0);
    EXPECT_EQ(t.length_chars(), 0);
    EXPECT_STREQ(t.text_ptr(), "");
}

// Which setters drop the layout (breaking) and which also forget the font
// and line heights (measures).
TEST(TextLayout, SettersDropWhatTheyChange)
{
    enum What { nothing, breaking, measures, line_height_only };
    struct Row {
        const char* note;
        void (*set)(TextLayout&);
        What drops;
    };
    const Row rows[] = {
        {"a new text", [](TextLayout& t) { t.text_set("other"); }, breaking},
        {"the same text", [](TextLayout& t) { t.text_set("abc"); }, nothing},
        {"a new wide text", [](TextLayout& t) { t.text_set_w(u"wide"); }, breaking},
        {"a format code", [](TextLayout& t) { t.format_code_set(97); }, breaking},
        {"the same format code", [](TextLayout& t) { t.format_code_set(96); }, nothing},
        {"a wrap width", [](TextLayout& t) { t.width_set(120); }, breaking},
        {"tabs", [](TextLayout& t) { t.tab_set(2, 0.5); }, breaking},
        {"the same tabs", [](TextLayout& t) { t.tab_set(0, 100.0); }, nothing},
        {"a font size", [](TextLayout& t) { t.font_size_set(12.0); }, measures},
        {"the same font size", [](TextLayout& t) { t.font_size_set(11.0); }, nothing},
        {"a face", [](TextLayout& t) { t.font_face_set("Liberation Sans"); }, measures},
        {"the same face", [](TextLayout& t) { t.font_face_set("Arial"); }, nothing},
        {"a style", [](TextLayout& t) { t.font_style_set(FONT_BOLD); }, measures},
        {"a whole font", [](TextLayout& t) {
             FontDescriptor f;
             f.face = String::from_cstr("DejaVu Sans");
             t.font_set(f);
         }, measures},
        {"no measuring context", [](TextLayout& t) { t.dc_set(nullptr); }, measures},
        {"line spacing: the line height alone", [](TextLayout& t) { t.line_spacing_set(1.5); }, line_height_only},
        {"the same line spacing", [](TextLayout& t) { t.line_spacing_set(1.0); }, nothing},
        {"dropping the layout", [](TextLayout& t) { t.layout_drop(); }, measures},
    };
    DrawWorld world;
    DeviceContext dc;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        t.text_set("abc");
        t.dc = &dc;
        t.last_line = 3;
        t.font_height_cache = 13;
        t.line_height_cache = 15;
        row.set(t);
        EXPECT_EQ(t.last_line, row.drops == breaking || row.drops == measures ? -1 : 3);
        EXPECT_EQ(t.font_height_cache, row.drops == measures ? -1 : 13);
        EXPECT_EQ(t.line_height_cache, row.drops == measures || row.drops == line_height_only ? -1 : 15);
    }
}

TEST(TextLayout, FontSizesAreClampedAndScrollingGatesTheTopLine)
{
    TextLayout t;
    t.font_size_set(1.0);
    EXPECT_EQ(t.font.size, 2.0);
    t.font_size_set(500.0);
    EXPECT_EQ(t.font.size, 200.0);
    t.top_line_set(4);
    EXPECT_EQ(t.top_line, 0) << "no effect until scrolling by lines is on";
    t.scrolling_set(true);
    t.top_line_set(4);
    EXPECT_EQ(t.top_line, 4);
    t.scrolling_set(true);
    EXPECT_EQ(t.top_line, 0) << "switching scrolling resets the top line";
}

TEST(TextLayout, SelectionsAndBlocksExcludeEachOther)
{
    TextLayout t;
    t.block_selection_set(Point(1, 2), Point(3, 4));
    EXPECT_EQ(t.block_corner_b, Point(3, 4));
    EXPECT_EQ(t.selection_start, INT32_MIN);
    t.selection_set(2, 5, 0, -1);
    EXPECT_EQ(t.selection_start, 2);
    EXPECT_EQ(t.selection_end, 5);
    EXPECT_EQ(t.selection_end_line, -1);
    EXPECT_EQ(t.block_corner_a.x, INT32_MIN);
    t.selection_clear();
    EXPECT_EQ(t.selection_end, INT32_MIN);
    EXPECT_EQ(t.selection_start_line, INT32_MIN);
}

TEST(TextLayout, AppendingBreaksTheOldLastLineAgain)
{
    TextLayout t;
    t.text_append("");
    EXPECT_EQ(t.length_chars(), 0);
    t.text_append("first");
    EXPECT_EQ(str(t.text), "first");
    t.last_line = 4;
    t.text_append(" and more");
    EXPECT_EQ(str(t.text), "first and more");
    EXPECT_EQ(t.last_line, 3);

    TextLayout w;
    w.char_size = 2;
    w.text_append_w(u"a");
    w.text_append_w(u"\u00e9\u4e2d");
    EXPECT_EQ(w.length_chars(), 3);
    EXPECT_EQ(w.char_at(2), 0x4e2d);
}

// Edits in both character sizes; a text of the other size is converted
// through the ANSI code page.
TEST(TextLayout, EditsInBothCharacterSizes)
{
    TextLayout t;
    t.text_set("hello");
    t.text_insert(" world", 99);
    EXPECT_EQ(str(t.text), "hello world") << "a position past the end is the end";
    t.text_insert(">", -5);
    EXPECT_EQ(str(t.text), ">hello world");
    t.text_insert_w(u"\u00e9\u4e2d", 1);
    EXPECT_EQ(str(t.text), ">\xe9?hello world") << "what the code page lacks is '?'";
    EXPECT_TRUE(t.erase(1, 2));
    EXPECT_EQ(str(t.text), ">hello world");
    EXPECT_FALSE(t.erase(10, 5)) << "past the end";
    EXPECT_FALSE(t.erase(-1, 1));
    EXPECT_EQ(str(t.text), ">hello world");
    t.char_insert('!', t.length_chars());
    t.char_replace('<', 0);
    EXPECT_EQ(str(t.text), "<hello world!");
    t.text_set("x\t \r\n");
    t.last_line = 0;
    t.trim_right();
    EXPECT_EQ(str(t.text), "x");
    EXPECT_EQ(t.last_line, 0) << "trimming keeps the layout";

    TextLayout w;
    w.char_size = 2;
    w.text_set_w(u"abc");
    w.text_insert("\xe9", 1);
    EXPECT_EQ(ustr(w.text), u"a\u00e9bc");
    w.char_replace(0x4e2d, 3);
    EXPECT_EQ(ustr(w.text), u"a\u00e9b\u4e2d");
    EXPECT_TRUE(w.erase(0, 2));
    EXPECT_EQ(ustr(w.text), u"b\u4e2d");
    EXPECT_EQ(w.char_at(1), 0x4e2d);
    EXPECT_EQ(w.char_at(2), 0);
    EXPECT_EQ(w.char_at(-1), 0);
    EXPECT_TRUE(w.position_invalid(2));
    EXPECT_FALSE(w.position_invalid(1));
}

TEST(TextLayout, RangeReplaceCutsAtTheLimit)
{
    struct Row {
        const char* note;
        const char* before;
        const char* with;
        int position, count, max_length;
        bool ok;
        const char* after;
    };
    const Row rows[] = {
        {"a 3-character text growing to 8 keeps the first 5", "abc", "XYZWV", 1, 0, 5, true, "aXYZW"},
        {"a count past the end is cut to it", "abcdef", "Q", 4, 99, TEXT_NO_LIMIT, true, "abcdQ"},
        {"at the very end", "ab", "cd", 2, 0, TEXT_NO_LIMIT, true, "abcd"},
        {"a position past the end", "ab", "cd", 3, 0, TEXT_NO_LIMIT, false, "ab"},
        {"a negative position", "ab", "cd", -1, 0, TEXT_NO_LIMIT, false, "ab"},
        {"a replacement by nothing", "abcdef", "", 1, 2, TEXT_NO_LIMIT, true, "adef"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        t.text_set(row.before);
        EXPECT_EQ(t.range_replace(String::from_cstr(row.with), row.position, row.count, row.max_length), row.ok);
        EXPECT_EQ(str(t.text), row.after);
    }
    // The wide form into an 8-bit layout converts.
    TextLayout t;
    t.text_set("abc");
    String wide;
    wide.set_w(u"\u00e9!", KX_ALL);
    EXPECT_TRUE(t.range_replace_w(wide, 1, 1, TEXT_NO_LIMIT));
    EXPECT_EQ(str(t.text), "a\xe9!c");
}

TEST(TextLayout, HeightsThroughTheFontLayer)
{
    DrawWorld world;
    DeviceContext dc;
    dc.hdc_adopt(pf_create_compatible_dc(0));
    TextLayout t;
    EXPECT_EQ(t.font_height(), -1) << "no measuring context";
    EXPECT_EQ(t.line_height(), -1);
    t.dc_set(&dc);
    {
        // Without a stand-in the device context realises the font itself.
        TextLayout real;
        real.dc_set(&dc);
        EXPECT_GT(real.font_height(), 0);
    }

    FixedFonts fonts(13);
    EXPECT_EQ(t.font_height(), 13);
    EXPECT_EQ(fonts.pushes, 1);
    EXPECT_EQ(fonts.pops, 1) << "the font is popped again";
    EXPECT_TRUE(fonts.data.loaded) << "pushed with its measurements";
    EXPECT_TRUE(fonts.last == t.font);
    EXPECT_EQ(t.font_height(), 13);
    EXPECT_EQ(fonts.pushes, 1) << "cached";

    struct Row {
        const char* note;
        double spacing;
        int line_height;
        int line_top;
    };
    const Row rows[] = {
        {"single spacing", 1.0, 13, 0},
        {"1.5 x 13 = 19.5 rounds away from zero", 1.5, 20, 3},
        {"double", 2.0, 26, 6},
        {"tighter than the font", 0.5, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        t.line_spacing_set(row.spacing);
        EXPECT_EQ(t.line_height(), row.line_height);
        EXPECT_EQ(t.line_top, row.line_top);
    }
    t.line_spacing_set(1.5);
    EXPECT_EQ(t.line_y(3), 60);
    EXPECT_EQ(t.lines_height(2), 40);
    EXPECT_EQ(t.lines_height(0), 0);
    t.margins.top = 1.0;    // 12 pixels at 96 dpi and 9 points
    t.margins.bottom = 0.5; // 6 pixels
    EXPECT_EQ(t.margins.height_px(&dc), 18);

    // A font change measures again.
    fonts.height = 20;
    t.font_size_set(14.0);
    EXPECT_EQ(t.font_height(), 20);
    EXPECT_EQ(t.line_height(), 30);
}

TEST(TextLayout, LineCapacityAndHeightLimits)
{
    DrawWorld world;
    DeviceContext dc;
    dc.hdc_adopt(pf_create_compatible_dc(0));
    FixedFonts fonts(13);
    struct Row {
        const char* note;
        double spacing;
        int height_limit;
        int max_lines;
        int capacity;
        int limit_px;
    };
    const Row rows[] = {
        // Line height 15 (spacing 1.15): (40 - 13) / 15 + 1 = 2, the last
        // line needing only the font height.
        {"40 pixels of 15-pixel lines", 1.15, 40, TEXT_NO_LIMIT, 2, 40},
        {"no height limit: the line limit", 1.0, TEXT_NO_LIMIT, 5, 5, 65},
        {"both: the smaller", 1.0, 1000, 3, 3, 39},
        {"lower than one line", 1.0, 5, TEXT_NO_LIMIT, 1, 5},
        {"neither", 1.0, TEXT_NO_LIMIT, TEXT_NO_LIMIT, TEXT_NO_LIMIT, TEXT_NO_LIMIT},
        {"a negative limit", 1.0, -10, TEXT_NO_LIMIT, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        t.dc_set(&dc);
        t.line_spacing_set(row.spacing);
        t.height_limit = row.height_limit;
        t.max_lines = row.max_lines;
        EXPECT_EQ(t.line_capacity(), row.capacity);
        EXPECT_EQ(t.height_limit_px(), row.limit_px);
    }
}

TEST(TextLayout, LayoutRefusesWhatCannotBeLaidOut)
{
    DrawWorld world;
    DeviceContext unbound;
    DeviceContext dc;
    dc.hdc_adopt(pf_create_compatible_dc(0));
    TextLayout t;
    t.text_set("two\r\nlines");
    EXPECT_FALSE(t.layout(0, 0)) << "no measuring context";
    t.dc_set(&unbound);
    EXPECT_FALSE(t.layout(0, 0)) << "a context without an HDC";
    t.dc_set(&dc);
    t.width_set(0);
    EXPECT_FALSE(t.layout(0, 0)) << "a width limit below 1";
    t.width_set(100);
    EXPECT_FALSE(t.layout(-1, 0));
    EXPECT_FALSE(t.layout(0, -1));
    t.busy = 1;
    EXPECT_FALSE(t.layout(0, 0)) << "a layout from inside a layout fails instead of recursing";
    t.busy = 0;
    // Without a measuring context the queries answer their "not laid out"
    // values; with one the lines are there.
    t.dc_set(&unbound);
    EXPECT_EQ(t.line_count(), 0);
    EXPECT_EQ(t.line_start(0), -1);
    EXPECT_EQ(t.line_length(0), -1);
    EXPECT_EQ(t.line_text(0).length, 0);
    EXPECT_EQ(t.line_of_position(0), 0);
    t.dc_set(&dc);
    EXPECT_EQ(t.line_count(), 2);
    EXPECT_EQ(t.line_start(1), 5);
    EXPECT_EQ(t.line_length(1), 5);
    EXPECT_EQ(std::string(t.line_text(0).data, 3), "two");
    t.single_line = 1;
    EXPECT_EQ(t.line_count(), 1) << "a single line needs no breaking";
}

// Which lines show: two fit (40 pixels of 15-pixel lines), scrolled to
// the third of six. The line just below the view is not visible: a caret
// moved there must scroll.
TEST(TextLayout, VisibleLinesAfterScrolling)
{
    DrawWorld world;
    DeviceContext dc;
    dc.hdc_adopt(pf_create_compatible_dc(0));
    FixedFonts fonts(13);
    TextLayout t;
    t.dc_set(&dc);
    t.width_set(400);
    t.line_spacing_set(1.15);
    t.height_limit = 40;
    t.text_set("a\r\nb\r\nc\r\nd\r\ne\r\nf");
    t.scrolling_set(true);
    t.top_line_set(2);
    ASSERT_EQ(t.top_line, 2);
    ASSERT_EQ(t.visible_line_count(), 2);
    struct Row {
        const char* note;
        int32_t first, last;
        bool line, lines;
    } rows[] = {
        {"above the view", 1, 1, false, false},
        {"the first visible", 2, 2, true, true},
        {"the last visible", 3, 3, true, true},
        {"just below the view", 4, 4, false, false},
        {"a range across the top", 0, 2, false, true},
        {"a range ending above", 0, 1, false, false},
        {"a range around the view", 1, 5, false, true},
        {"a range starting below", 4, 5, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(t.line_visible(row.first), row.line);
        EXPECT_EQ(t.lines_visible(row.first, row.last), row.lines);
    }
    t.dc_set(nullptr);
    EXPECT_FALSE(t.line_visible(2)) << "nothing laid out, nothing visible";
    EXPECT_FALSE(t.lines_visible(0, 5));
}

// Taking a String over leaves it empty and drops the layout.
TEST(TextLayout, TakingATextEmptiesTheString)
{
    TextLayout t;
    t.text_set("old");
    t.last_line = 3;
    String s;
    s.set("new text", 8);
    const char* buffer = s.data;
    t.text_take(s);
    EXPECT_EQ(str(t.text), "new text");
    EXPECT_EQ(t.text.data, buffer) << "the buffer itself, not a copy";
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(t.last_line, -1);
}

TEST(TextLayout, AlignmentCodesAndStyleBits)
{
    struct Row {
        uint32_t style;
        int32_t code;
        uint32_t back;
    };
    const Row rows[] = {{FONT_CENTRED, 97, FONT_CENTRED}, {FONT_RIGHT, 98, FONT_RIGHT}, {0, 96, 0},
                        {FONT_BOLD | FONT_CENTRED, 97, FONT_CENTRED}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TextLayout::format_code_of_style(row.style), row.code);
        EXPECT_EQ(TextLayout::style_of_format_code(row.code), row.back);
    }
    EXPECT_EQ(TextLayout::style_of_format_code(99), 0u);
}

TEST(TextLayout, CopiesAreDeepAndMovesTakeTheBuffers)
{
    TextLayout a;
    a.text_set("copied text");
    a.advances.add(7);
    TextBoxLine line;
    line.start = 0;
    line.length = 11;
    a.lines.add(line);
    a.font.face = String::from_cstr("Liberation Serif");
    a.margins.left = 0.5;
    TextLayout b(a);
    EXPECT_EQ(str(b.text), "copied text");
    EXPECT_NE(b.text.data, a.text.data);
    EXPECT_NE(b.font.face.data, a.font.face.data);
    EXPECT_EQ(b.lines.count, 1);
    EXPECT_EQ(b.lines.at(0)->length, 11);
    EXPECT_EQ(*b.advances.at(0), 7);
    EXPECT_EQ(b.margins.left, 0.5);

    const char* buffer = a.text.data;
    TextLayout c(std::move(a));
    EXPECT_EQ(c.text.data, buffer);
    EXPECT_EQ(c.lines.count, 1);
}

TEST(TextLayout, AdvancesResetAndWordMovement)
{
    TextLayout t;
    t.text_set("one two three");
    t.advances.add(5);
    t.char_cache_clear_after(-1);
    EXPECT_EQ(t.advances.count, 13);
    EXPECT_EQ(*t.advances.at(0), 0) << "-1 clears them all";
    struct Row {
        const char* note;
        int32_t n;
        int kept_to; // advances before this index keep their 9
    } rows[] = {
        {"kept up to and with n", 3, 4},
        {"the first kept alone", 0, 1},
        {"a negative n clears all", -7, 0},
        {"the last character: nothing cleared", 12, 13},
        {"past the end: nothing cleared", 99, 13},
        {"the largest n", INT32_MAX, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        for (int i = 0; i < 13; ++i)
            *t.advances.at(i) = 9;
        t.char_cache_clear_after(row.n);
        ASSERT_EQ(t.advances.count, 13);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(*t.advances.at(i), i < row.kept_to ? 9 : 0) << i;
    }
    TextLayout short_text;
    short_text.text_set("one");
    short_text.advances.resize(9);
    short_text.char_cache_clear_after(0);
    EXPECT_EQ(short_text.advances.count, 3) << "sized to the text";

    EXPECT_EQ(t.word_end_next(0, 0), 3);
    EXPECT_EQ(t.word_start_prev(7, 0), 4);
    TextLayout w;
    w.char_size = 2;
    w.text_set_w(u"one two");
    EXPECT_EQ(w.word_end_next(0, 0), 3);
}

} // namespace
} // namespace kx
