/*
 * Checks the two colour readers and the colour writer against fixed tables, against sscanf and
 * against each other. The HTML reader returns a default given by the caller when it can't read a
 * text, while the CSS reader takes no default and returns COLOR_NONE. The tables hold colours as
 * 0xRRGGBB numbers, which a helper turns into Color values, with 0xFFFFFFFF marking rows where
 * nothing is read. The last test writes colours as text and sends that text back through both
 * readers.
 */
#include "html/kx_html_color.h"

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace kx;

namespace {

// Splits 0xRRGGBB into components: 0x0AFF00 gives 10, 255, 0. The top part is not masked, so v
// must fit 24 bits. The 0xFFFFFFFF marker has to be sorted out before calling this.
Color rgb(uint32_t v) { return Color(static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)); }

// No row of the name table or the HTML value table expects this colour, so a fallback can't be
// mistaken for a colour that was read.
const Color k_default = rgb(0x123456);
const Color k_none = Color(COLOR_NONE);

// CSS 2.1's seventeen colour keywords, HTML 4's sixteen and orange, as
// python3-webcolors lists them (CSS21_NAMES_TO_HEX).
const struct {
    const char* name;
    uint32_t rgb;
} k_css21_names[] = {
    {"aqua", 0x00ffff},  {"black", 0x000000}, {"blue", 0x0000ff},   {"fuchsia", 0xff00ff}, {"gray", 0x808080},
    {"green", 0x008000}, {"lime", 0x00ff00},  {"maroon", 0x800000}, {"navy", 0x000080},    {"olive", 0x808000},
    {"orange", 0xffa500}, {"purple", 0x800080}, {"red", 0xff0000},  {"silver", 0xc0c0c0},  {"teal", 0x008080},
    {"white", 0xffffff}, {"yellow", 0xffff00},
};

// Each name is tried in lower and in upper case.
TEST(HtmlColor, NamesAreCss21Keywords)
{
    for (const auto& row : k_css21_names) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(html_color_parse(row.name, k_default), rgb(row.rgb));
        std::string upper = row.name;
        // Upper case by ASCII distance: 'a' is 97 and 'A' is 65. This holds only while the names
        // consist of lower-case letters; a digit or a blank in a name would turn into another
        // character.
        for (char& c : upper)
            c = static_cast<char>(c - 32);
        EXPECT_EQ(html_color_parse(upper.c_str(), k_default), rgb(row.rgb));
    }
}

TEST(HtmlColor, HtmlValues)
{
    // The number of digits read decides the form. Exactly three are doubled one by one, so "#a1C"
    // becomes AA11CC. Fewer than six otherwise fill up from the right, so "#12345" becomes 012345.
    // A non-digit ends the count, which leaves "#1g" with one digit.
    static const struct {
        const char* text;
        uint32_t rgb; // 0xFFFFFFFF: the default
        const char* note;
    } rows[] = {
        {"#fff", 0xFFFFFF, "three digits: the short form"},
        {"#a1C", 0xAA11CC, "short form, mixed case"},
        {"#12", 0x000012, "other counts are right-aligned"},
        {"#1", 0x000001, "one digit"},
        {"#1234", 0x001234, "four digits"},
        {"#12345", 0x012345, "five digits"},
        {"#ABCDEF", 0xABCDEF, "six digits"},
        {"#abcdef12", 0xABCDEF, "digits after the sixth are not read"},
        {"#1g", 0x000001, "reading stops at a non-digit"},
        {"#12 ", 0x000012, "trailing blank"},
        {"Navy", 0x000080, "a name, ignoring case"},
        {"orange", 0xFFA500, "orange is a name here"},
        {"#xyz", 0xFFFFFFFF, "no digit"},
        {"#", 0xFFFFFFFF, "nothing after '#'"},
        {"rgb(1,2,3)", 0xFFFFFFFF, "the functional form is not read"},
        {" red", 0xFFFFFFFF, "blanks are not trimmed"},
        {"red ", 0xFFFFFFFF, "blanks are not trimmed"},
        {"grey", 0xFFFFFFFF, "not a name"},
        {"fff", 0xFFFFFFFF, "digits without '#'"},
        {"", 0xFFFFFFFF, "empty"},
        {nullptr, 0xFFFFFFFF, "null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        // The marker lies above the 24-bit range, so it can't collide with white, 0xFFFFFF.
        EXPECT_EQ(html_color_parse(row.text, k_default), row.rgb == 0xFFFFFFFF ? k_default : rgb(row.rgb));
    }
}

TEST(HtmlColor, CssValues)
{
    // The CSS reader has its own names: yellow, gray, purple and fuchsia differ from the HTML
    // values, and orange is missing. In the first row 10 stays 0A, 300 is cut to FF and -4 is
    // raised to 00, giving 0AFF00.
    static const struct {
        const char* text;
        uint32_t rgb; // 0xFFFFFFFF: no colour
        const char* note;
    } rows[] = {
        {"rgb( 10 , 300 , -4 )", 0x0AFF00, "components clamped, blanks around numbers and commas"},
        {"RGB( 10 , 300 , -4 )", 0xFFFFFFFF, "rgb( only in lower case"},
        {"rgb(1,2,3", 0x010203, "the closing parenthesis is not checked"},
        {"rgb(+5,\t6,\n7)", 0x050607, "signs and any blanks"},
        {"rgb(99999999999999,0,0)", 0xFF0000, "a huge number clamps"},
        {"rgb(-99999999999999,0,0)", 0x000000, "a huge negative number clamps"},
        {"rgb(1,2)", 0xFFFFFFFF, "two numbers"},
        {"rgb(1 2 3)", 0xFFFFFFFF, "no commas"},
        {"rgb(a,b,c)", 0xFFFFFFFF, "no numbers"},
        {"rgb(", 0xFFFFFFFF, "nothing after"},
        {"rgb (1,2,3)", 0xFFFFFFFF, "a blank before the parenthesis"},
        {"#fff", 0xFFFFFF, "hexadecimal as in HTML"},
        {"#12", 0x000012, "right-aligned"},
        {"#", 0xFFFFFFFF, "no digit"},
        {"#zz", 0xFFFFFFFF, "no digit"},
        {"Yellow", 0xD2D200, "the CSS reader's own yellow"},
        {"gray", 0xC0C0C0, "gray is silver here"},
        {"SILVER", 0xC0C0C0, "ignoring case"},
        {"purple", 0xA020F0, "the CSS reader's purple"},
        {"fuchsia", 0xFF0080, "the CSS reader's fuchsia"},
        {"navy", 0x000080, "as in HTML"},
        {"orange", 0xFFFFFFFF, "not known to the CSS reader"},
        {"transparent", 0xFFFFFFFF, "not a colour"},
        {" red", 0xFFFFFFFF, "not trimmed"},
        {"", 0xFFFFFFFF, "empty"},
        {nullptr, 0xFFFFFFFF, "null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(html_color_parse_css(row.text), row.rgb == 0xFFFFFFFF ? k_none : rgb(row.rgb));
    }
}

// The rgb() numbers are read as the C library's sscanf reads " %d , %d , %d"
// (within int range): compare with it.
TEST(HtmlColor, CssRgbReadsAsScanf)
{
    // Numbers stay within int, because sscanf's result for larger ones is undefined; the CSS table
    // above covers those with fixed results. Leading zeros don't mean octal to %d: "007,010,0100"
    // reads as 7, 10, 100.
    const char* bodies[] = {"1,2,3",      " 1 , 2 , 3 ", "\t255,\n0,\r128", "-1,-0,+0", "12x,3,4", "1,,2,3",
                            "1, 2 ,3)",   "007,010,0100", "1 ,2, 3 ,4",   "1,2",      "-,1,2,3", "+ 1,2,3",
                            "2147483647,0,5", "-2147483648,0,5", "  ", ""};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // Left unset on purpose: they are read below only if all three conversions succeeded.
        int r, g, b;
        // sscanf returns the count of numbers it stored, or EOF for a body without any input.
        // "12x,3,4" stops at the x with 1. Both outcomes count as no colour.
        const bool three = std::sscanf(body, " %d , %d , %d", &r, &g, &b) == 3;
        const std::string text = std::string("rgb(") + body;
        // The numbers go to Color as read, so rows such as -1 or 2147483647 also depend on how
        // Color takes components outside 0 to 255.
        EXPECT_EQ(html_color_parse_css(text.c_str()), three ? Color(r, g, b) : k_none);
    }
}

TEST(HtmlColor, TextForm)
{
    // The text has six upper-case digits with leading zeros kept, so blue is "#0000FF" and not
    // "#FF".
    EXPECT_STREQ(html_color_text(rgb(0x0000FF)).data, "#0000FF");
    EXPECT_STREQ(html_color_text(rgb(0x0AFF00)).data, "#0AFF00");
    EXPECT_STREQ(html_color_text(rgb(0xabcdef)).data, "#ABCDEF");
    for (uint32_t v : {0x000000u, 0xFFFFFFu, 0x123456u, 0x800080u, 0x00FF7Fu}) {
        // Held in a variable so that its characters stay valid for both readers and for the
        // failure message.
        const String text = html_color_text(rgb(v));
        EXPECT_EQ(html_color_parse(text.data, k_default), rgb(v)) << text.data;
        EXPECT_EQ(html_color_parse_css(text.data), rgb(v)) << text.data;
    }
}

} // namespace
