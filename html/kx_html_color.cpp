// HTML and CSS colour values.

#include "html/kx_html_color.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"

#include <climits>

namespace kx {

namespace {

struct ColorName {
    const char* name;
    uint32_t rgb; // 0xRRGGBB
};

// The colour names of HTML attributes, in table order, ended by an empty
// row.
constexpr ColorName k_color_names[] = {
    {"red", 0xFF0000},   {"maroon", 0x800000}, {"orange", 0xFFA500}, {"yellow", 0xFFFF00}, {"olive", 0x808000},
    {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"white", 0xFFFFFF}, {"lime", 0x00FF00},  {"green", 0x008000},
    {"navy", 0x000080},  {"blue", 0x0000FF},   {"aqua", 0x00FFFF},   {"teal", 0x008080},   {"black", 0x000000},
    {"silver", 0xC0C0C0}, {"gray", 0x808080},   {nullptr, 0},
};

// The names the CSS reader knows, in the order it tries them. The values
// differ from the HTML table for some names; the HTML editor has always
// read border colours with them.
constexpr ColorName k_css_names[] = {
    {"black", 0x000000}, {"white", 0xFFFFFF},  {"gray", 0xC0C0C0},  {"silver", 0xC0C0C0}, {"blue", 0x0000FF},
    {"green", 0x008000}, {"red", 0xFF0000},    {"yellow", 0xD2D200}, {"purple", 0xA020F0}, {"navy", 0x000080},
    {"maroon", 0x800000}, {"aqua", 0x00FFFF},  {"teal", 0x008080},  {"fuchsia", 0xFF0080}, {"lime", 0x00FF00},
    {"olive", 0x808000}, {nullptr, 0},
};

Color from_rgb(uint32_t rgb) { return Color(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)); }

const ColorName* name_find(const ColorName* table, const char* text)
{
    for (; table->name; ++table)
        if (cstr_equals_i(table->name, text))
            return table;
    return nullptr;
}

// "#" and hexadecimal digits; false when no digit follows.
bool hex_color(const char* text, Color& out)
{
    Color c;
    if (!c.parse_hex(text + 1))
        return false;
    out = c;
    return true;
}

bool is_scan_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One decimal integer after optional blanks and a sign, as scanf's %d
// reads it; a number too large for an int saturates (it is clamped to
// 0-255 anyway). False when no digit is there.
bool scan_int(const char*& p, int& out)
{
    while (is_scan_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!is_digit(static_cast<unsigned char>(*p)))
        return false;
    long long v = 0;
    while (is_digit(static_cast<unsigned char>(*p))) {
        if (v <= INT_MAX)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        v = -v;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

bool scan_comma(const char*& p)
{
    while (is_scan_space(*p))
        ++p;
    if (*p != ',')
        return false;
    ++p;
    return true;
}

} // namespace

Color html_color_parse(const char* text, Color default_color)
{
    if (!text)
        return default_color;
    if (*text == '#') {
        Color c = default_color;
        hex_color(text, c);
        return c;
    }
    const ColorName* row = name_find(k_color_names, text);
    return row ? from_rgb(row->rgb) : default_color;
}

String html_color_text(Color color) { return color.html_text(); }

Color html_color_parse_css(const char* text)
{
    if (!text)
        return Color(COLOR_NONE);
    if (*text == '#') {
        Color c(COLOR_NONE);
        hex_color(text, c);
        return c;
    }
    if (std::strncmp(text, "rgb(", 4) == 0) {
        const char* p = text + 4;
        int r, g, b;
        if (scan_int(p, r) && scan_comma(p) && scan_int(p, g) && scan_comma(p) && scan_int(p, b))
            return Color(r, g, b);
        return Color(COLOR_NONE);
    }
    const ColorName* row = name_find(k_css_names, text);
    return row ? from_rgb(row->rgb) : Color(COLOR_NONE);
}

} // namespace kx
