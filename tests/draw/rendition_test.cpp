// The rendition display list: adding artifacts, painting them (state set
// lazily, artifacts outside the clip box skipped, whole_only, damaged
// bitmaps passed over), hit testing in both modes, and the three text
// extractions with the clipboard's clean-up; and the packed-DIB check.

#include "draw/kx_rendition.h"

#include "draw/kx_packed_dib.h"
#include "tests/draw/font_world.h"
#include "tests/draw/text_layout_metrics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

// A String whose data is null reads as "", and the length is passed on, so zero bytes inside the
// text are kept and compared.
std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

// A packed DIB: a 40-byte header, the colour table, rows of the colour.
String make_dib(int32_t width, int32_t height, uint16_t bpp, uint32_t compression = 0, uint32_t colours = 0,
                int trim = 0, uint32_t header_size = 40, uint32_t pixel = 0x00FF0000)
{
    // The buffer holds at least 40 bytes even when a smaller header is asked for, because the
    // fields below are written up to offset 35. With header_size 12 the size field says 12 but the
    // bytes are still there, so the check has to refuse it for the stated size.
    std::vector<uint8_t> b(std::max<uint32_t>(header_size, 40), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    put32(0, header_size);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    put16(12, 1);
    put16(14, bpp);
    put32(16, compression);
    put32(32, colours);
    // Up to 8 bits per pixel, a colour count of 0 stands for the full table: 256 entries at 8
    // bits, 2 at 1 bit. Above that the table has just the entries declared, so by default none.
    const uint32_t table = bpp <= 8 ? (colours ? colours : 1u << bpp) : colours;
    // Every entry is the same colour, low byte first: 0x00FF0000 is stored as 00 00 FF 00. The
    // zero pixel bytes written below for indexed bitmaps therefore pick that colour.
    for (uint32_t i = 0; i < table; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(pixel >> (8 * k)));
    // The height is widened before it is negated, since the negative of the lowest 32-bit value
    // does not fit in 32 bits. A negative height means top-down rows and still counts as that many
    // rows.
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
    // The cap of 1 MiB keeps the row with width 0x7fffffff from allocating gigabytes; its header
    // still claims the full width. A negative or zero width gives a total of zero or less, and the
    // loop then adds nothing.
    const int64_t bytes = std::min<int64_t>(stride * rows, 1 << 20);
    for (int64_t i = 0; i < bytes; ++i)
        b.push_back(bpp == 32 ? static_cast<uint8_t>(pixel >> (8 * (i % 4))) : 0);
    // The trim comes off the end, so a small one shortens the last row and a larger one eats into
    // the colour table. It is limited to the size of the buffer, so that the subtraction cannot
    // wrap around.
    b.resize(b.size() - static_cast<size_t>(std::min<int64_t>(trim, static_cast<int64_t>(b.size()))));
    String s;
    s.set(b.data(), static_cast<int>(b.size()));
    return s;
}

TEST(PackedDib, TheCheck)
{
    struct Row {
        const char* note;
        String dib;
        bool good;
    };
    // Most bad rows differ from a valid bitmap in one respect, so a failure points at one rule.
    // For the short colour table, 40 + 1024 + 4 = 1068 bytes lose 1025, which leaves the header
    // and 3 bytes of the table.
    const Row rows[] = {
        {"2 x 2 at 32 bits", make_dib(2, 2, 32), true},
        {"top-down rows", make_dib(3, -2, 24), true},
        {"8 bits with a full colour table", make_dib(5, 5, 8), true},
        {"1 bit", make_dib(17, 3, 1), true},
        {"the last row cut short", make_dib(4, 4, 32, 0, 0, 1), false},
        {"the colour table cut short", make_dib(1, 1, 8, 0, 0, 1 + 4 * 255 + 4), false},
        {"width 0", make_dib(0, 4, 32), false},
        {"height 0", make_dib(4, 0, 32), false},
        {"a negative width", make_dib(-4, 4, 32), false},
        {"wider than the limit", make_dib(PACKED_DIB_SIDE_MAX + 1, 1, 1), false},
        {"a width whose rows overflow", make_dib(0x7fffffff, 1, 32), false},
        {"7 bits per pixel", make_dib(2, 2, 7), false},
        {"run-length compressed", make_dib(2, 2, 8, 1), false},
        {"a JPEG inside", make_dib(2, 2, 24, 4), false},
        {"a header too short", make_dib(2, 2, 24, 0, 0, 0, 12), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        PackedDibInfo info;
        EXPECT_EQ(packed_dib_check(row.dib, &info), row.good);
    }
    EXPECT_FALSE(packed_dib_check(String()));
    PackedDibInfo info;
    // The 24-bit bitmap has no colour table, so its pixels start right after the header, at 40.
    // Two rows of 12 bytes make 24, and the height of -2 is reported as 2 with top_down set.
    ASSERT_TRUE(packed_dib_check(make_dib(3, -2, 24), &info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_TRUE(info.top_down);
    EXPECT_EQ(info.bits_offset, 40);
    EXPECT_EQ(info.image_size, 24);
}

TEST(Rendition, Adding)
{
    Rendition r;
    EXPECT_TRUE(r.base_font.face.equals_cstr("Arial"));
    EXPECT_EQ(r.base_font.size, 10.0);
    EXPECT_EQ(r.base_brush.kind, BRUSH_SOLID);
    EXPECT_EQ(r.base_background_colour, 0xFFFFFFFFu);

    const FontDescriptor f("Times New Roman", FONT_BOLD, 12.0);
    // font_set returns null when the font equals the one in force, so callers must not use its
    // result unchecked. A difference in size alone is enough for a new artifact.
    EXPECT_NE(r.font_set(f), nullptr);
    EXPECT_EQ(r.font_set(f), nullptr) << "an equal font is not added twice";
    EXPECT_NE(r.font_set(FontDescriptor("Times New Roman", FONT_BOLD, 14.0)), nullptr);
    EXPECT_EQ(r.last_font()->size, 14.0);

    const int32_t adv[] = {7, 8, 9};
    EXPECT_EQ(r.text_add(Rect(0, 0, 23, 12), "abc", 0, adv, 0), nullptr) << "an empty text adds nothing";
    // The huge length is cut at the end of the string, and the advances are counted by that
    // shortened length: three, not 0x7fffffff. Without the cut, both the text and adv would be
    // read past their ends.
    Artifact* t = r.text_add(Rect(0, 0, 23, 12), "abc", 0x7fffffff, adv, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, ARTIFACT_TEXT);
    EXPECT_EQ(t->flags, ARTIFACT_IS_TEXT);
    EXPECT_EQ(t->text_flags, 5u);
    EXPECT_EQ(t->advances.count, 3);
    // text_x adds the advances before the character to the left edge: 0 + 7 + 8 = 15. An index
    // past the text stops at its end, 7 + 8 + 9 = 24.
    EXPECT_EQ(Rendition::text_x(*t, 2), 15);
    EXPECT_EQ(Rendition::text_x(*t, 10), 24);
    Rendition::advances_set(*t, nullptr);
    EXPECT_EQ(t->advances.count, 0);

    // A circle is stored as an ellipse in the square around it: centre (50, 60) and radius 10 give
    // 40, 50, 60, 70. The pointer t is read again further down, so this add must leave earlier
    // artifacts where they are.
    Artifact* c = r.circle_add(Point(50, 60), 10);
    EXPECT_EQ(c->kind, ARTIFACT_ELLIPSE);
    EXPECT_EQ(c->rect.left, 40);
    EXPECT_EQ(c->rect.bottom, 70);
    EXPECT_EQ(r.content_bottom, 70);
    EXPECT_EQ(r.artifact_right(r.count - 1), 60);
    // An index outside the list gives the largest int rather than an error.
    EXPECT_EQ(r.artifact_right(99), 0x7fffffff);

    // An artifact's copy owns its own text, pattern and advances.
    Artifact copy;
    copy = *t;
    copy.text.set("zz", 2);
    EXPECT_EQ(str(t->text), "abc");

    r.scroll = Point(3, 4);
    r.reset();
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.scroll.y, 0);
    EXPECT_EQ(r.content_bottom, 0);
}

// Two rows: "Hello " and "world" with a gap between them, a line break,
// "second", a tab and "col"; then a bullet and "item". Every character is
// 10 pixels wide.
void fill_document(Rendition& r)
{
    // Eight advances cover the longest text here, six characters. Right edges are inclusive, so
    // six characters of 10 pixels fill 0 to 59, and the gap before "world" is 60 to 69. The
    // numbers at the line ends are the artifact indexes that the tests below rely on.
    const int32_t ten[] = {10, 10, 10, 10, 10, 10, 10, 10};
    r.text_add(Rect(0, 0, 59, 14), "Hello ", 6, ten, 0);    // 0
    r.text_add(Rect(70, 0, 119, 14), "world", 5, ten, 0);   // 1
    r.line_break_add();                                      // 2
    r.text_add(Rect(0, 20, 59, 34), "second", 6, ten, 0);   // 3
    r.tab_add();                                             // 4
    r.text_add(Rect(80, 20, 109, 34), "col", 3, ten, 0);    // 5
    r.line_break_add();                                      // 6
    r.bullet_add(Rect(0, 44, 5, 49), 0x000000);             // 7
    r.text_add(Rect(10, 40, 49, 54), "item", 4, ten, 0);    // 8
}

RenditionPosition at(Rendition& r, int index, int character)
{
    // The x is left at 0 for each position, so range_text has to work from the index and character
    // alone.
    return RenditionPosition{index, r.get(index), character, 0};
}

TEST(Rendition, RangeText)
{
    Rendition r;
    fill_document(r);
    struct Row {
        const char* note;
        int a_index, a_char, b_index, b_char;
        std::string text;
    };
    // The closing CR LF depends on what follows the end position: artifact 1 is followed by a line
    // break and gets one, while artifact 3 is followed by a tab and artifact 8 by nothing, so
    // "sec" and "item" end bare.
    const Row rows[] = {
        // The line break that follows the row ends the text.
        {"from the middle of one to the middle of the next on its row", 0, 2, 1, 3, "llo wor\r\n"},
        {"reversed positions are put in order", 1, 3, 0, 2, "llo wor\r\n"},
        {"across a line break", 0, 4, 3, 3, "o world\r\nsec"},
        {"ending after a line break: exactly one CR LF", 0, 0, 3, 0, "Hello world\r\n"},
        {"a tab between two artifacts", 3, 0, 5, 3, "second\tcol\r\n"},
        {"a bullet is a middle dot and a blank", 5, 0, 8, 4, "col\r\n\xB7 item"},
        {"inside one artifact", 3, 1, 3, 4, "eco"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String out;
        ASSERT_TRUE(r.range_text(at(r, row.a_index, row.a_char), at(r, row.b_index, row.b_char), out));
        EXPECT_EQ(str(out), row.text);
    }
    String out;
    EXPECT_FALSE(r.range_text(at(r, 0, 0), at(r, 99, 0), out)) << "a position without an artifact";
    // The characters are clamped to 0 and 6, which gives the whole text. No CR LF is added,
    // because the next artifact is another text on the same row.
    EXPECT_TRUE(r.range_text(at(r, 0, -5), at(r, 0, 500), out)) << "character indexes outside the text";
    EXPECT_EQ(str(out), "Hello ");
}

TEST(Rendition, HitTesting)
{
    Rendition r;
    fill_document(r);
    struct Row {
        const char* note;
        int mode;
        bool text_only;
        int x, y;
        bool found;
        int index, character, px;
    };
    // The last column is the distance from the artifact's own left edge, not a document x: the end
    // of "item" is 40 although it lies at 50. At x 25 the pointer is in the third character, 20 to
    // 29, so forward gives character 2 at 20 and backward character 3 at 30.
    const Row rows[] = {
        {"inside a character, forward: its start", HIT_FORWARD, false, 25, 5, true, 0, 2, 20},
        {"inside a character, backward: after it", HIT_BACKWARD, false, 25, 5, true, 0, 3, 30},
        {"between two artifacts of a row, backward: the left one's end", HIT_BACKWARD, false, 65, 5, true, 0, 6, 60},
        {"between two artifacts of a row, forward: the right one's start", HIT_FORWARD, false, 65, 5, true, 1, 0, 0},
        {"below everything, forward: nothing", HIT_FORWARD, false, 5, 200, false, 0, 0, 0},
        {"below everything, backward: the last of the lowest", HIT_BACKWARD, false, 5, 200, true, 8, 4, 40},
        {"the bullet is hit", HIT_FORWARD, false, 2, 46, true, 7, 0, 0},
        {"text only passes the bullet by", HIT_FORWARD, true, 2, 46, true, 8, 0, 0},
        {"an unknown mode takes no nearest one", 3, false, 65, 5, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        RenditionPosition p;
        ASSERT_EQ(r.hit_test(&p, row.mode, row.text_only, row.x, row.y), row.found);
        if (!row.found)
            continue;
        EXPECT_EQ(p.index, row.index);
        EXPECT_EQ(p.artifact, r.get(row.index));
        EXPECT_EQ(p.character, row.character);
        EXPECT_EQ(p.x, row.px);
    }
    // A point inside a text's rectangle but past its advances is its end.
    const int32_t five[] = {5, 5};
    // The two advances reach x 10 while the rectangle goes on to 99, so a hit at 50 must stop at
    // character 2 instead of running off the advances.
    r.text_add(Rect(0, 100, 99, 110), "ab", 2, five, 0);
    RenditionPosition p;
    ASSERT_TRUE(r.hit_test(&p, HIT_FORWARD, false, 50, 105));
    EXPECT_EQ(p.character, 2);
    EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(r.hit_test(nullptr, HIT_FORWARD, false, 50, 105));
}

TEST(Rendition, LinesAndRectangleText)
{
    Rendition r;
    fill_document(r);
    struct Row {
        const char* note;
        bool lines;
        Rect area;
        std::string text;
    };
    // Rectangle text takes characters the area merely touches: from x 25 "Hello " gives "llo ",
    // and up to x 85 "world" gives "wo" and "col" gives "c". The line rows take whole texts even
    // where the height limit cuts them. Neither method writes the tab between "second" and "col".
    const Row rows[] = {
        {"rows between two heights", true, Rect(0, 0, 0, 25), "Hello world\r\nsecondcol"},
        {"heights the wrong way round", true, Rect(0, 25, 0, 0), "Hello world\r\nsecondcol"},
        {"a rectangle over two rows", false, Rect(25, 0, 85, 30), "llo wo\r\ncondc"},
        {"a rectangle given corner last", false, Rect(85, 30, 25, 0), "llo wo\r\ncondc"},
        {"a rectangle over the bullet", false, Rect(0, 40, 25, 50), "\xB7 it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String out;
        if (row.lines)
            ASSERT_TRUE(r.lines_text(row.area.top, row.area.bottom, out));
        else
            ASSERT_TRUE(r.rect_text(row.area, out));
        EXPECT_EQ(str(out), row.text);
    }
    // Rows far apart give as many line breaks as the gap holds rows.
    Rendition far;
    // The tops are 50 pixels apart and the rows 10 high, so five row steps give five CR LF pairs.
    const int32_t ten[] = {10, 10};
    far.text_add(Rect(0, 0, 19, 9), "ab", 2, ten, 0);
    far.text_add(Rect(0, 50, 19, 59), "cd", 2, ten, 0);
    String out;
    ASSERT_TRUE(far.rect_text(Rect(0, 0, 100, 100), out));
    EXPECT_EQ(str(out), "ab\r\n\r\n\r\n\r\n\r\ncd");
}

TEST(Rendition, ClipboardText)
{
    struct Row {
        const char* note;
        std::string in;
        std::string out;
    };
    // The inputs are single-byte text, not UTF-8. Some literals are split because a hex escape
    // runs on through further hex digits: without the split, the b after \x96 would become part of
    // the number.
    const Row rows[] = {
        {"dashes and soft hyphens become hyphens", "a\x96" "b\xAD" "c", "a-b-c"},
        {"a no-break space becomes a blank", "a\xA0" "b", "a b"},
        {"blanks at both ends go", " \t\r\na b\r\n\t ", "a b"},
        {"a no-break space at an end goes too", "\xA0x\xA0", "x"},
        {"nothing but blanks", " \r\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s;
        s.set(row.in.data(), static_cast<int>(row.in.size()));
        EXPECT_EQ(str(Rendition::clipboard_text_clean(s)), row.out);
    }
}

// Each test gets a fresh 120 by 80 surface and an empty rendition, so pens, brushes and artifacts
// do not carry over from one test to another.
class RenditionPaint : public ::testing::Test {
protected:
    RenditionPaint() : w(120, 80) {}
    uint32_t px(int x, int y) const { return w.surface.pixel(x, y); }
    FontWorld w;
    Rendition r;
};

TEST_F(RenditionPaint, ShapesAndFills)
{
    // The pen and brush come first because a shape takes the state set before it in the list. The
    // colour fill and the bullet further down bring their own colours.
    r.pen_add(0, 0x0000FF, 1);
    r.brush_add(BRUSH_SOLID, 0x00FF00);
    r.rect_add(Rect(2, 2, 21, 21));
    r.rect_outline_add(Rect(30, 2, 49, 21));
    r.ellipse_add(Rect(60, 2, 79, 21));
    r.line_add(Rect(2, 30, 40, 30));
    r.colour_fill_add(Rect(90, 2, 99, 11), 0xFF0000);
    r.bullet_add(Rect(60, 30, 69, 39), 0x00FFFF);
    r.paint(&w.dc);
    struct Probe {
        const char* note;
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {"a rectangle's outline in the pen", 2, 10, rgb(0x0000FF)},
        {"its inside in the brush", 10, 10, rgb(0x00FF00)},
        {"an outline's inside left alone", 40, 10, 0xFFFFFF},
        {"the outline itself", 30, 10, rgb(0x0000FF)},
        {"an ellipse's middle in the brush", 70, 12, rgb(0x00FF00)},
        {"an ellipse's corner left alone", 60, 2, 0xFFFFFF},
        {"the line", 20, 30, rgb(0x0000FF)},
        {"the colour fill", 95, 5, rgb(0xFF0000)},
        {"the bullet's middle", 64, 34, rgb(0x00FFFF)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.note);
        EXPECT_EQ(px(p.x, p.y), p.colour);
    }
    EXPECT_EQ(w.dc.pen_depth(), 0) << "the pen, brush and font stacks are left as found";
    EXPECT_EQ(w.dc.brush_depth(), 0);
    EXPECT_EQ(w.dc.font_depth(), 0);
}

TEST_F(RenditionPaint, OutlinesKeepToTheirRectangles)
{
    r.pen_add(0, 0x0000FF, 1);
    r.ellipse_outline_add(Rect(2, 2, 22, 22));
    r.line_add(Rect(30, 5, 40, 5));
    r.rect_outline_add(Rect(50, 2, 59, 11));
    r.paint(&w.dc);
    struct Probe {
        const char* note;
        int x, y;
        uint32_t colour;
    };
    // The edges differ by shape: an ellipse in 2 to 22 ends at 21, a line to 40 ends at 39, but a
    // rectangle outline to 59 does draw on 59.
    const Probe probes[] = {
        {"the ellipse's left edge", 2, 12, rgb(0x0000FF)},
        {"its top edge", 12, 2, rgb(0x0000FF)},
        {"its inside left alone (hollow)", 12, 12, 0xFFFFFF},
        {"its right edge one short of the rectangle's", 21, 12, rgb(0x0000FF)},
        {"and nothing on the rectangle's right", 22, 12, 0xFFFFFF},
        {"the line's first point", 30, 5, rgb(0x0000FF)},
        {"the line stops short of its end point", 40, 5, 0xFFFFFF},
        {"the rectangle outline's right edge", 59, 6, rgb(0x0000FF)},
        {"its bottom edge", 55, 11, rgb(0x0000FF)},
        {"its inside", 55, 6, 0xFFFFFF},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.note);
        EXPECT_EQ(px(p.x, p.y), p.colour);
    }
    EXPECT_EQ(w.dc.pen_depth(), 0);
    EXPECT_EQ(w.dc.brush_depth(), 0);
}

TEST_F(RenditionPaint, ClipScrollAndWholeOnly)
{
    r.colour_fill_add(Rect(0, 40, 20, 60), 0xFF0000); // cut by the clip's bottom
    r.colour_fill_add(Rect(30, 10, 40, 20), 0x00FF00);
    r.colour_fill_add(Rect(60, 100, 70, 110), 0x0000FF); // below the clip until scrolled
    struct Row {
        const char* note;
        bool whole_only;
        Point scroll;
        Point probe;
        uint32_t colour;
    };
    const Row rows[] = {
        {"an artifact cut by the clip is drawn cut", false, Point(0, 0), Point(5, 45), rgb(0xFF0000)},
        {"and not beyond the clip", false, Point(0, 0), Point(5, 55), 0xFFFFFF},
        {"whole_only skips an artifact cut by the clip's bottom", true, Point(0, 0), Point(5, 45), 0xFFFFFF},
        {"whole_only draws what lies inside", true, Point(0, 0), Point(35, 15), rgb(0x00FF00)},
        {"scrolled: the artifact moves up", false, Point(0, 70), Point(65, 35), rgb(0x0000FF)},
    };
    // One rendition is painted repeatedly, so each paint must follow the current scroll and
    // whole_only. The surface is refilled and the clip popped each time, or one row's pixels or
    // clip would leak into the next. Scrolling by 70 moves the box at 100 to 110 up to 30 to 40,
    // inside the clip that ends at 49.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        w.surface.fill(0xFFFFFF);
        r.whole_only = row.whole_only ? 1 : 0;
        r.scroll = row.scroll;
        w.dc.clip_push_rect(Rect(0, 0, 119, 49));
        r.paint(&w.dc);
        w.dc.clip_pop();
        EXPECT_EQ(px(row.probe.x, row.probe.y), row.colour);
    }
}

TEST_F(RenditionPaint, ADamagedBitmapIsPassedOverAndTheRestDraws)
{
    r.bitmap_add(Rect(0, 0, 9, 9), make_dib(100, 100, 32, 0, 0, 5000)); // rows cut short
    r.bitmap_add(Rect(10, 0, 19, 9), make_dib(2, 2, 7));                  // no such depth
    r.bitmap_add(Rect(20, 0, 39, 19), make_dib(2, 2, 32, 0, 0, 0, 40, 0x00FF0000));
    // The pattern is 3 bytes short of its last row. It still becomes the brush for the rectangle
    // after it, whose middle must stay white instead of being filled with the earlier brush.
    r.brush_pattern_add(make_dib(8, 8, 32, 0, 0, 3));
    r.rect_add(Rect(50, 0, 59, 9));
    r.colour_fill_add(Rect(60, 0, 69, 9), 0x00FF00);
    r.paint(&w.dc);
    EXPECT_EQ(px(5, 5), 0xFFFFFFu) << "the damaged bitmap draws nothing";
    EXPECT_EQ(px(30, 10), 0xFF0000u) << "a sound bitmap is stretched into its rectangle";
    EXPECT_EQ(px(55, 5), 0xFFFFFFu) << "a damaged pattern fills nothing";
    EXPECT_EQ(px(65, 5), rgb(0x00FF00)) << "what follows still draws";
}

TEST_F(RenditionPaint, StateIsSetLazilyAndTextDrawsWithItsAdvances)
{
    RoundFonts fonts;
    const int32_t adv[] = {12, 12, 12};
    const FontDescriptor f("Arial", 0, 14.0);
    r.font_set(f);
    r.text_add(Rect(0, 0, 35, 15), "abc", 3, adv, TEXT_NO_CLIP);
    // Adding the artifact directly gets round font_set, which would drop an equal font. The list
    // now holds the font twice, and it is paint that must notice there is nothing to push.
    r.add(ARTIFACT_FONT)->font_put(f); // the same font again
    r.text_colour_add(0x0000FF);
    r.text_add(Rect(0, 20, 35, 35), "abc", 3, adv, TEXT_NO_CLIP);
    r.text_add(Rect(0, 40, 35, 55), "abc", 3, adv, TEXT_NO_CLIP);
    r.paint(&w.dc);
    EXPECT_EQ(fonts.pushes, 2) << "the base font, then the documents' font once";
    EXPECT_EQ(fonts.depth, 0);
    // Justified text: advances from the font spread over its rectangle.
    Artifact* j = r.text_add(Rect(0, 60, 99, 75), "ab c", 4, nullptr, TEXT_NO_CLIP);
    // The text was added without advances, so paint has to work them out and store them in the
    // artifact. They must add up to the full inclusive width, 0 to 99, which makes 100.
    j->kind = ARTIFACT_JUSTIFIED_TEXT;
    r.paint(&w.dc);
    ASSERT_EQ(j->advances.count, 4);
    EXPECT_EQ(Rendition::text_x(*j, 4), 100);
}

} // namespace
} // namespace kx
