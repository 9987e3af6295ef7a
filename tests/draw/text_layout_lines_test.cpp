// Line breaking and measuring of a TextLayout with fonts of round widths:
// the breaks (CR, LF and their pairs), wrapping at blanks, hyphens and
// tabs, the blanks swallowed at a wrap, tab stops, inline format codes,
// justification, the rule that only texts of 400 characters or more are
// broken again around an edit, and that breaking again after any edit
// gives what a fresh layout gives.

#include "draw/kx_text_layout.h"

#include "tests/draw/text_layout_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// The members are built in this order and destroyed in reverse: the font source is restored first,
// then the context goes, and the drawing world last. The constructor body runs when all three
// exist.
struct World {
    World() { dc.hdc_adopt(pf_create_compatible_dc(0)); }
    DrawWorld draw;
    DeviceContext dc;
    RoundFonts fonts;
};

// The context is used again by later measuring calls and must outlive the layout. Fields such as
// the format, the escape character or single_line are set by the tests before this call, so the
// first layout already sees them.
void setup(TextLayout& t, DeviceContext& dc, const std::string& text, int width)
{
    t.dc_set(&dc);
    t.width_set(width);
    String s;
    s.set(text.data(), static_cast<int>(text.size()));
    t.text_assign(s);
}

// Rows without an edit compare the layout with the listed lines and advances. Rows with an edit
// list none, and are compared with a second layout made from the edited text.
TEST(TextLayoutLines, EdgeCases)
{
    World w;
    struct Row {
        const char* note;
        std::string text;
        int width;
        // The length leaves out the break or the blanks swallowed at the wrap, and consumed
        // includes them, so each line starts at the previous start plus consumed.
        std::vector<LineSpan> lines;
        std::vector<int> advances; // empty: not checked
        int format = FORMAT_LEFT;
        char escape = 0;
        int erase_at = -1; // an edit after the first layout
        int erase_n = 0;
        bool dropped = false; // the edit drops the layout
    };
    // Twenty lines of 20 characters and a final b. Erasing two characters leaves 399 and erasing
    // one leaves 400, the two sides of the limit.
    std::string block;
    for (int i = 0; i < 20; ++i)
        block += std::string(19, 'a') + "\n";
    block += "b"; // 401 characters
    // A line may fill the width exactly: four a fit into 40. At 45, "ab-cd" would need 50, so the
    // line goes back to the hyphen. Justifying hands out the spare pixels between the gaps with
    // running rounding: "a b c dd ee" is 70 + 20 = 90 wide, and the 10 spare pixels over four
    // blanks give 2, 3, 2, 3. Over characters the last one gets nothing: "abc" at 40 has 10 spare
    // for two gaps, giving 15, 15, 10. Escape codes keep their places in the advances with width
    // 0.
    const Row rows[] = {
        {"a b CR LF c d", "ab\r\ncd", 1000, {{0, 2, 4}, {4, 2, 2}}, {10, 10, 0, 0, 10, 10}},
        {"LF CR counts as one break", "ab\n\rcd", 1000, {{0, 2, 4}, {4, 2, 2}}, {10, 10, 0, 0, 10, 10}},
        {"CR CR is two breaks", "ab\r\rcd", 1000, {{0, 2, 3}, {3, 0, 1}, {4, 2, 2}}, {}},
        {"a trailing LF leaves an empty last line", "abc\n", 1000, {{0, 3, 4}, {4, 0, 0}}, {}},
        {"a width below every character: one per line", "abc", 5, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}}, {}},
        {"a long word wraps before what does not fit", "abcdefgh", 35, {{0, 3, 3}, {3, 3, 3}, {6, 2, 2}}, {}},
        {"a hyphenated word wraps after its hyphen", "ab-cdef", 45, {{0, 3, 3}, {3, 4, 4}}, {}},
        {"a word wraps at the blank before it", "aa bbb", 45, {{0, 2, 3}, {3, 3, 3}}, {}},
        {"a blank at the wrap is swallowed", "aaaa bbb", 40, {{0, 4, 5}, {5, 3, 3}}, {}},
        {"two blanks: both swallowed", "aaaa  bbb", 40, {{0, 4, 6}, {6, 3, 3}}, {}},
        {"three blanks: all swallowed, the line counts one more", "aaaa   bbb", 40, {{0, 5, 7}, {7, 3, 3}}, {}},
        {"a wrap after a tab", "aa\tbbbbbbbbbbbb", 110, {{0, 2, 3}, {3, 11, 11}, {14, 1, 1}}, {}},
        {"tab from x 10 to the stop at 100", "a\tb", 1000, {{0, 3, 3}}, {10, 90, 10}},
        {"tab 100 at x 100 moves to 200",
         "aaaaaaaaaa\tb",
         1000,
         {{0, 12, 12}},
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 100, 10}},
        {"caret escape: a, bold b, one caret", "a^Bb^^", 1000, {{0, 6, 6}}, {10, 0, 0, 12, 0, 12}, FORMAT_LEFT, '^'},
        {"codes are never drawn nor wrapped at",
         "aa^Bbb^bcc",
         45,
         {{0, 8, 8}, {8, 2, 2}},
         {10, 10, 0, 0, 12, 12, 0, 0, 10, 10},
         FORMAT_LEFT,
         '^'},
        {"an escape at the very end ends the text", "ab^", 1000, {{0, 2, 3}}, {10, 10, 0}, FORMAT_LEFT, '^'},
        {"justify at spaces adds 2, 3, 2, 3",
         "a b c dd ee",
         100,
         {{0, 11, 11}},
         {10, 7, 10, 8, 10, 7, 10, 10, 8, 10, 10},
         FORMAT_JUSTIFY_SPACES},
        {"justify over all characters fills the width exactly", "abc", 40, {{0, 3, 3}}, {15, 15, 10}, FORMAT_JUSTIFY},
        {"justify at spaces without a space uses the characters",
         "abcd",
         43,
         {{0, 4, 4}},
         {11, 11, 11, 10},
         FORMAT_JUSTIFY_SPACES},
        {"justify spreads every line, the paragraph's last included",
         "abcdefgh",
         35,
         {{0, 3, 3}, {3, 3, 3}, {6, 2, 2}},
         {12, 13, 10, 12, 13, 10, 25, 10},
         FORMAT_JUSTIFY},
        {"an edit leaving 399 characters drops the layout", block, 1000, {}, {}, FORMAT_LEFT, 0, 0, 2, true},
        {"an edit leaving 400 characters breaks only around it", block, 1000, {}, {}, FORMAT_LEFT, 0, 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        t.format_code = row.format;
        t.escape_char = static_cast<int8_t>(row.escape);
        setup(t, w.dc, row.text, row.width);
        ASSERT_GT(t.line_count(), 0);
        EXPECT_EQ(w.fonts.depth, 0) << "every font pushed is popped";
        if (row.erase_at >= 0) {
            // The text was laid out completely by line_count() above, so this is the index of the
            // final line, 20. The erased characters are letters of the first line, so the number
            // of lines stays the same.
            const int before = t.last_line;
            ASSERT_TRUE(t.erase(row.erase_at, row.erase_n));
            if (row.dropped) {
                // -1 means that no line is laid out; the next query starts from the first line
                // again.
                EXPECT_EQ(t.last_line, -1);
            } else {
                EXPECT_EQ(t.last_line, before) << "the lines behind the edit are kept";
            }
            // Made from the text as the edit left it, so the comparison below concerns the breaks
            // and advances alone.
            TextLayout fresh;
            fresh.format_code = row.format;
            setup(fresh, w.dc, std::string(t.text.data, static_cast<size_t>(t.text.length)), row.width);
            // spans_of() has to come before advances_of(): it calls line_count(), which completes
            // the layout, while advances_of() only reads what is stored.
            EXPECT_EQ(spans_text(spans_of(t)), spans_text(spans_of(fresh)));
            EXPECT_EQ(advances_of(t), advances_of(fresh));
            continue;
        }
        // Compared as strings so that a failure shows the lines in readable form.
        EXPECT_EQ(spans_text(spans_of(t)), spans_text(row.lines));
        if (!row.advances.empty()) {
            EXPECT_EQ(advances_of(t), row.advances);
        }
    }
}

TEST(TextLayoutLines, WidthsLeadAndStyleFlags)
{
    World w;
    // A negative A width on the first character: the line moves right and
    // is as much wider; a negative C on the last adds its overhang.
    w.fonts.plain.abc[uint8_t{'j'}] = AbcWidths{-2, 8, 0};
    w.fonts.plain.abc[uint8_t{'f'}] = AbcWidths{0, 12, -3};
    TextLayout t;
    setup(t, w.dc, "jaf\nab", 1000);
    ASSERT_EQ(t.line_count(), 2);
    EXPECT_EQ(t.lines.get(0)->lead, 2);
    // The lead of 2, then j with -2 + 8 = 6, a with 10, f with 12 - 3 = 9, and the overhang of 3
    // that f draws past its advance: 30 in all.
    EXPECT_EQ(t.lines.get(0)->width, 2 + 6 + 10 + 9 + 3);
    EXPECT_EQ(t.lines.get(1)->lead, 0);
    EXPECT_EQ(t.lines.get(1)->width, 20);

    // Alignment codes and styles carry from one line to the next.
    TextLayout c;
    c.escape_char = '\\';
    setup(c, w.dc, "\\Ca\\B\nb\\L\nc", 1000);
    ASSERT_EQ(c.line_count(), 3);
    // A code in front of the line's first character already counts in its starting flags. The bold
    // code after the a shows only in the ending flags and is handed on to the next line.
    EXPECT_EQ(c.lines.get(0)->flags_start, FONT_CENTRED);
    EXPECT_EQ(c.lines.get(0)->flags_end, FONT_CENTRED | FONT_BOLD);
    EXPECT_EQ(c.lines.get(1)->flags_start, FONT_CENTRED | FONT_BOLD);
    EXPECT_EQ(c.lines.get(1)->width, 12) << "b in bold";
    // The code L on the line before took the centring away and left bold alone.
    EXPECT_EQ(c.lines.get(2)->flags_start, FONT_BOLD);
    EXPECT_EQ(w.fonts.depth, 0);

    // Without wrapping only hard breaks end lines.
    TextLayout n;
    n.wrap = 0;
    setup(n, w.dc, "aaaa aaaa aaaa\nb", 20);
    // The first line is 130 pixels wide, far beyond the limit of 20, and still ends only at its
    // LF, which is consumed but not part of the length.
    EXPECT_EQ(spans_text(spans_of(n)), spans_text({{0, 14, 15}, {15, 1, 1}}));

    // A single line holds the whole text, breaks and all.
    TextLayout one;
    one.single_line = 1;
    setup(one, w.dc, "ab\ncd efgh", 15);
    // last_line and the record are read directly below, so the layout has to be made first.
    ASSERT_TRUE(one.layout(0, TEXT_NO_LIMIT));
    EXPECT_EQ(one.last_line, 0);
    EXPECT_EQ(spans_text({{one.lines.get(0)->start, one.lines.get(0)->length, one.lines.get(0)->consumed}}),
              spans_text({{0, 10, 10}}));
    EXPECT_EQ(one.line_count(), 1);

    // Password mode measures every character as '*'.
    w.fonts.plain.abc[uint8_t{'*'}] = AbcWidths{0, 7, 0};
    w.fonts.plain.advance[uint8_t{'*'}] = 7;
    TextLayout p;
    p.password = 1;
    setup(p, w.dc, "ab c", 1000);
    ASSERT_EQ(p.line_count(), 1);
    EXPECT_EQ(advances_of(p), (std::vector<int>{7, 7, 7, 7}));
}

TEST(TextLayoutLines, TabStopsByMode)
{
    World w;
    struct Row {
        const char* note;
        int mode;
        double value;
        int wrap_width;
        int expected;
    };
    // The value is turned into pixels first and limited afterwards: 0.5 inch times 96 is 48, 400
    // is cut to the wrap width of 150, and 0.2 rounds to 0 and is raised to 1. For the unknown
    // mode the value of 100 plays no part.
    const Row rows[] = {
        {"pixels, rounded half away from zero", TAB_PIXELS, 40.5, 1000, 41},
        {"pixels at scale 1", TAB_PIXELS_UNSCALED, 30.0, 1000, 30},
        {"inches at 96 dpi", TAB_INCHES, 0.5, 1000, 48},
        {"never beyond the width limit", TAB_PIXELS, 400.0, 150, 150},
        {"at least 1", TAB_PIXELS, 0.2, 1000, 1},
        {"an unknown mode is 1 pixel", 9, 100.0, 1000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextLayout t;
        setup(t, w.dc, "x", row.wrap_width);
        t.tab_set(row.mode, row.value);
        EXPECT_EQ(t.tab_width_px(&w.fonts.plain), row.expected);
    }
}

// The text of the edit tests: words, long words, runs of blanks, tabs,
// hyphens and every kind of break.
std::string mixed_text()
{
    std::string s;
    const char* pieces[] = {"alpha ", "beta\t", "gamma-delta ", "   ", "epsilonzetaetathetaiotakappa ", "\r\n",
                            "mu nu ", "xi\n", "\n\r", "omicron pi rho ", "sigma;tau ", "\r", "upsilon "};
    // Steps of 7 over 13 pieces reach all of them, and i / 3 shifts the pattern so that the
    // neighbours change from round to round: the first picks are pieces 0, 7, 1 and 9. The text is
    // the same on every run and, at 3,000 characters or a little more, stays above 400 through all
    // the edits.
    for (int i = 0; s.size() < 3000; ++i)
        s += pieces[(i * 7 + i / 3) % 13];
    return s;
}

TEST(TextLayoutLines, BreakingAgainAfterEditsMatchesAFreshLayout)
{
    World w;
    struct Edit {
        const char* note;
        char kind; // 'i' insert, 'e' erase, 'r' replace
        int position;
        int n;
        std::string text;
    };
    // The edits add up: each one works on the text left by those before it. A position of -1
    // counts from the end, len - n, which is the last character for an erase of 1 and the very end
    // for an insert with n 0.
    const std::vector<Edit> edits = {
        {"a word typed in the middle", 'i', 1500, 0, "inserted "},
        {"a character typed at the start", 'i', 0, 0, "Q"},
        {"a range erased", 'e', 1000, 40, ""},
        {"a break inserted", 'i', 2000, 0, "\r\n"},
        {"a break erased", 'e', 700, 3, ""},
        {"a long word pasted", 'i', 1200, 0, std::string(150, 'w')},
        {"a range replaced", 'r', 400, 30, "replaced text with - hyphens"},
        {"the last character erased", 'e', -1, 1, ""},
        {"text appended at the end", 'i', -1, 0, " tail\n"},
        {"a blank run typed", 'i', 900, 0, "      "},
        {"one character erased in the middle", 'e', 1600, 1, ""},
        {"the first line erased", 'e', 0, 80, ""},
    };
    for (int format : {FORMAT_LEFT, FORMAT_JUSTIFY_SPACES}) {
        SCOPED_TRACE("format " + std::to_string(format));
        TextLayout t;
        t.format_code = format;
        setup(t, w.dc, mixed_text(), 230);
        ASSERT_GT(t.line_count(), 20);
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.note);
            const int len = t.length_chars();
            const int position = e.position < 0 ? len - e.n : std::min(e.position, len);
            // Half the edits come after a layout of only the first lines.
            if (&e - edits.data() > 5)
                t.line_count();
            else
                t.layout(30, TEXT_NO_LIMIT);
            if (e.kind == 'i') {
                t.text_insert(e.text.c_str(), position);
            } else if (e.kind == 'e') {
                ASSERT_TRUE(t.erase(position, e.n));
            } else {
                String s;
                s.set(e.text.data(), static_cast<int>(e.text.size()));
                ASSERT_TRUE(t.range_replace(s, position, e.n, TEXT_NO_LIMIT));
            }
            TextLayout fresh;
            fresh.format_code = format;
            setup(fresh, w.dc, std::string(t.text.data, static_cast<size_t>(t.text.length)), 230);
            // Stops at the first difference, since the later edits would build on a layout that is
            // already wrong.
            ASSERT_EQ(spans_text(spans_of(t)), spans_text(spans_of(fresh)));
            ASSERT_EQ(advances_of(t), advances_of(fresh));
            // The spans carry neither widths nor flags, so these are compared on their own. The
            // indexes fit both layouts because their spans were just found equal.
            for (int i = 0; i <= t.last_line; ++i) {
                EXPECT_EQ(t.lines.get(i)->width, fresh.lines.get(i)->width) << "line " << i;
                EXPECT_EQ(t.lines.get(i)->flags_start, fresh.lines.get(i)->flags_start) << "line " << i;
            }
            EXPECT_EQ(w.fonts.depth, 0);
        }
    }
}

TEST(TextLayoutLines, TheLineVectorGrowsInBlocksAndKeepsFewSpares)
{
    World w;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "ab\n";
    TextLayout t;
    setup(t, w.dc, text, 1000);
    ASSERT_TRUE(t.layout(4, TEXT_NO_LIMIT));
    EXPECT_EQ(t.lines.count, 5) << "below the seventh record the vector grows one by one";
    ASSERT_TRUE(t.layout(6, TEXT_NO_LIMIT));
    // Seven lines are laid out but 31 records exist, so the number of lines follows from last_line
    // and not from the vector's count.
    EXPECT_EQ(t.lines.count, 31);
    ASSERT_TRUE(t.layout(32, TEXT_NO_LIMIT));
    EXPECT_EQ(t.lines.count, 63);
    // A thousand breaks and the empty line behind the last of them.
    EXPECT_EQ(t.line_count(), 1001);
    EXPECT_EQ(t.lines.count, 1001) << "trimmed behind the last line";
    // Erasing most lines removes their records.
    ASSERT_TRUE(t.erase(30, 2400));
    const int n = t.line_count();
    EXPECT_EQ(n, 1001 - 800);
    EXPECT_EQ(t.lines.count, n);

    // A new text keeps the records for the next layout; an edit then cuts
    // the spares beyond 256.
    TextLayout u;
    setup(u, w.dc, text, 1000);
    ASSERT_EQ(u.line_count(), 1001);
    std::string other = text;
    // One changed character gives a different text with the same number of lines, so the 1,001
    // records fit it as well.
    other[0] = 'x';
    String s;
    s.set(other.data(), static_cast<int>(other.size()));
    u.text_assign(s);
    ASSERT_TRUE(u.layout(8, TEXT_NO_LIMIT));
    EXPECT_EQ(u.lines.count, 1001) << "a layout never shrinks the vector";
    u.char_insert('y', 7);
    // Spares are the records behind the last laid-out line, last_line being an index.
    EXPECT_LE(u.lines.count - (u.last_line + 1), 256);
    EXPECT_GE(u.last_line, 3);
}

TEST(TextLayoutLines, QueriesLayOutOnlyAsFarAsTheyNeed)
{
    World w;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line\n";
    TextLayout t;
    setup(t, w.dc, text, 1000);
    EXPECT_EQ(t.line_start(3), 15);
    EXPECT_EQ(t.last_line, 3);
    EXPECT_EQ(t.line_of_position(52), 10);
    EXPECT_EQ(t.last_line, 10);
    EXPECT_EQ(t.line_count(), 201);
    // The empty line behind the final break is left out here.
    EXPECT_EQ(t.line_count_trimmed(), 200);
    EXPECT_EQ(t.text_width_max(), 40);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(TextLayoutLines, TheCharacterIterator)
{
    World w;
    TextLayout t;
    t.escape_char = '^';
    setup(t, w.dc, "ab^Bc\nd", 1000);
    ASSERT_EQ(t.line_count(), 2);
    EXPECT_FALSE(t.iter_line_start(5));
    // A line that does not exist leaves the iterator parked at this value.
    EXPECT_EQ(t.iter_pos, TEXT_NO_LIMIT);
    ASSERT_TRUE(t.iter_line_start(0));
    // Peeking does not move on: the first char_next() below returns the same 'a'.
    EXPECT_EQ(t.char_peek(), 'a');
    // An escape code comes as one step, its letter plus 0x10000, so it cannot be mistaken for the
    // plain letter. -2 stands for the line break and -1 for the end. The iterator walks on into
    // the second line without being started again.
    const int expected[] = {'a', 'b', 'B' + 0x10000, 'c', -2, 'd', -1};
    for (int e : expected)
        EXPECT_EQ(t.char_next(), e);

    // UTF-16: a character with its marks, and a surrogate pair, come once.
    TextLayout u;
    // Set before the text, which is handed over in 16-bit units.
    u.char_size = 2;
    u.dc_set(&w.dc);
    u.width_set(1000);
    u.text_set_w(u"e\u0301\u0302x\U0001F600y");
    ASSERT_EQ(u.line_count(), 1);
    ASSERT_TRUE(u.iter_line_start(0));
    const struct {
        int unit;
        int extra;
    } steps[] = {{'e', 2}, {'x', 0}, {0xD83D, 1}, {'y', 0}};
    // A step returns the first unit of the character, and iter_extra tells how many more belong to
    // it: 2 for the e with two marks, and 1 for the emoji, whose high surrogate is returned.
    for (const auto& s : steps) {
        EXPECT_EQ(u.char_next(), s.unit);
        EXPECT_EQ(u.iter_extra, s.extra);
    }
    EXPECT_EQ(u.char_peek(), -1) << "the end of the text";
}

} // namespace
} // namespace kx
