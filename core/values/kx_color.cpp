/*
 * Builds, blends, measures and converts colours held as one 32-bit value with red in the lowest
 * byte. Most setters end in color_pack_rgba, which clamps the channels; its RGB form sets the
 * fourth byte to 0, so an operation that keeps that byte must save it first. The HSL edits measure
 * hue, saturation and lightness as rounded integers, replace one and rebuild the channels through
 * set_hsl, so repeated edits can drift. The text readers narrow step by step from parse to
 * parse_html to parse_hex, or to parse_rgb_triple when the text has a comma.
 */
#include "core/values/kx_color.h"

#include "core/text/kx_char.h"
#include "core/numbers/kx_numeric.h"
#include "core/numbers/kx_number_parse.h"
#include "core/string/kx_string.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Pack and HSL code rely on this to keep a channel inside its byte; a larger or negative value
// would spill into the neighbouring channels when shifted.
int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A wide channel value narrowed for the clamping setters.
int clamp_int(int64_t v) { return v < -1 ? -1 : v > 256 ? 256 : static_cast<int>(v); }

// A double's integer part, saturated to the int range (NaN gives 0), so
// that out-of-range factors cannot make the conversion undefined.
int trunc_to_int(double x)
{
    // NaN is the one value that differs from itself, and it would pass both range tests below.
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign applies.
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(x);
}

// A shift of 0 gives red, 8 green, 16 blue and 24 the fourth byte, for values in this class's
// layout.
int channel(uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

// The RGB bits of v with the fourth byte of keep.
uint32_t with_fourth_byte(uint32_t v, uint32_t keep) { return (v & 0xFFFFFFu) | (keep & 0xFF000000u); }

// A colour does not identify one entry: 0x800000 is both "Maroon" and "Red, Burgundy", so only the
// index is unique.
struct NamedColor {
    uint32_t rgb; // 0xRRGGBB, as colours are written in HTML
    const char* name;
};

// The order is part of the interface: pickers and stored settings refer to
// entries by index.
const NamedColor k_named_colors[] = {
    {0xFFBF00, "Amber"},
    {0x00FFFF, "Aqua"},
    {0xE0FFFF, "Aqua, Light"},
    {0x80FFD4, "Aquamarine"},
    {0x6F351A, "Auburn"},
    {0xF0FFFF, "Azure"},
    {0x000000, "Black"},
    {0xF5F5DC, "Beige"},
    {0xFFE4C4, "Bisque"},
    {0x0000FF, "Blue"},
    {0x5F9EA0, "Blue, Cadet"},
    {0x0047AB, "Blue, Cobalt"},
    {0x151B8D, "Blue, Cornflower"},
    {0x000096, "Blue, Dark"},
    {0x1E90FF, "Blue, Dodger"},
    {0x1560BD, "Blue, Denim"},
    {0x00C0FF, "Blue-Green"},
    {0x002395, "Blue, Imperial"},
    {0x002FA7, "Blue, Klein"},
    {0x191970, "Blue, Midnight"},
    {0x000080, "Blue, Navy"},
    {0xB0E0E6, "Blue, Powder"},
    {0x4069E0, "Blue, Royal"},
    {0x0F52BA, "Blue, Sapphire"},
    {0x6A5ACD, "Blue, Slate"},
    {0x4682B4, "Blue, Steel"},
    {0x87CEEB, "Blue, Sky"},
    {0x8A2BE2, "Blue, Violet"},
    {0xC7A36C, "Brass"},
    {0xC06000, "Brown"},
    {0x996515, "Brown, Golden"},
    {0xBD8453, "Brown, Hazel"},
    {0xCC7722, "Brown, Ochre"},
    {0xBC8F8F, "Brown, Rosy"},
    {0x80461B, "Brown, Russet"},
    {0xF4A460, "Brown, Sandy"},
    {0xCD5700, "Brown, Tawny"},
    {0xDEB887, "Burlywood"},
    {0x80FF00, "Chartreuse"},
    {0xD2691E, "Chocolate"},
    {0xFF8050, "Coral"},
    {0xFFF8DC, "Cornsilk"},
    {0xB87333, "Copper"},
    {0xFAF0F0, "Cream"},
    {0xDC143C, "Crimson"},
    {0x00E0E0, "Cyan"},
    {0x00A0A0, "Cyan, Dark"},
    {0xFF0080, "Fuchsia"},
    {0xFFD700, "Gold"},
    {0xDAA520, "Goldenrod"},
    {0xC0C0C0, "Gray, Medium"},
    {0x808080, "Gray, Dark"},
    {0xE0E0E0, "Gray, Light"},
    {0x778899, "Gray, Light Slate"},
    {0x008000, "Green"},
    {0x848F6B, "Green, Avocado"},
    {0x00FFC0, "Green-Blue"},
    {0x005A00, "Green, Dark"},
    {0x50C878, "Green, Emerald"},
    {0x228B22, "Green, Forest"},
    {0x408080, "Green, Grass"},
    {0x00E000, "Green, Light"},
    {0x20B2AA, "Green, Light Sea"},
    {0x00FF00, "Green, Lime"},
    {0x32BA9C, "Green, Malachite"},
    {0x2E8157, "Green, Sea"},
    {0x00FF7F, "Green, Spring"},
    {0xF0FFF0, "Honeydew"},
    {0x4B0082, "Indigo"},
    {0xF0E68C, "Khaki"},
    {0xE6E6FA, "Lavender"},
    {0xFFFACD, "Lemon Chiffon"},
    {0xFF00FF, "Magenta"},
    {0xE0C864, "Manila"},
    {0x800000, "Maroon"},
    {0xE0B0FF, "Mauve"},
    {0xFFE4E1, "Misty Rose"},
    {0xFFE4B5, "Moccasin"},
    {0x808000, "Olive"},
    {0x6B8E23, "Olive, Drab"},
    {0xFFA500, "Orange"},
    {0xC04000, "Orange, Dark"},
    {0xDA70D6, "Orchid"},
    {0xEBD5B3, "Parchment"},
    {0xFFE5B4, "Peach"},
    {0xFFCC99, "Peach, Orange"},
    {0xFFDAB9, "Peach, Puff"},
    {0xFFEBB8, "Peach, Yellow"},
    {0xCD853F, "Peru"},
    {0xFF006E, "Pink"},
    {0xFF69B4, "Pink, Hot"},
    {0xDDA0DD, "Plum"},
    {0xA020F0, "Purple"},
    {0x7818B4, "Purple, Dark"},
    {0xFF0000, "Red"},
    {0x800000, "Red, Burgundy"},
    {0xC40000, "Red, Cherry"},
    {0xB22222, "Red, Firebrick"},
    {0xCD5C5C, "Red, Indian"},
    {0xB7410E, "Rust"},
    {0xFA8072, "Salmon"},
    {0xD6B075, "Sand"},
    {0xA0522D, "Sienna"},
    {0xC0C0C0, "Silver"},
    {0xC08C3C, "Tan"},
    {0xB3AF95, "Taupe"},
    {0x008080, "Teal"},
    {0xD8BFD8, "Thistle"},
    {0xFF6347, "Tomato"},
    {0x40E0D0, "Turquoise"},
    {0x635147, "Umber"},
    {0x8A3324, "Umber, Burnt"},
    {0x826644, "Umber, Raw"},
    {0xE34234, "Vermilion/Cinnabar"},
    {0xEE80EE, "Violet"},
    {0xF5DEB3, "Wheat"},
    {0xFFFFFF, "White"},
    {0xD2D200, "Yellow"},
    {0xFFFF00, "Yellow, Bright"},
    {0x909000, "Yellow, Dark"},
};

constexpr int k_named_count = static_cast<int>(sizeof k_named_colors / sizeof k_named_colors[0]);
// Fails the build when an entry is added or dropped, since the index range 0-119 is promised to
// callers. A reordering is not caught.
static_assert(k_named_count == 120);

} // namespace

// ---------------------------------------------------------------------------
// Packing

uint32_t color_pack_rgb(int r, int g, int b) { return color_pack_rgba(r, g, b, 0); }

uint32_t color_pack_rgba(int r, int g, int b, int a)
{
    // Each channel is clamped before its cast and shift. Channels 300, 128, -5 with alpha 0 become
    // 255, 128, 0 and pack to 0x000080FF.
    return static_cast<uint32_t>(clamp255(r)) | static_cast<uint32_t>(clamp255(g)) << 8 |
           static_cast<uint32_t>(clamp255(b)) << 16 | static_cast<uint32_t>(clamp255(a)) << 24;
}

Color color_from_rgb555(uint16_t v)
{
    // Bit 15 is ignored. Scaling by 255 / 31 maps 31 to exactly 255, and 16 to 131 after
    // truncation.
    const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return Color(r * 255 / 31, g * 255 / 31, b * 255 / 31);
}

Color::Color(int r, int g, int b) : value(color_pack_rgb(r, g, b)) {}

Color::Color(Color a, Color b) { set_average(a, b); }

Color::Color(const Color* array, int n) { set_average_of(array, n); }

void Color::set_rgb(int r, int g, int b) { value = color_pack_rgb(r, g, b); }

void Color::set_rgba(int r, int g, int b, int a) { value = color_pack_rgba(r, g, b, a); }

void Color::set_alpha(int a) { value = (value & 0xFFFFFFu) | static_cast<uint32_t>(clamp255(a)) << 24; }

void Color::set_rgb555(uint16_t v) { *this = color_from_rgb555(v); }

// ---------------------------------------------------------------------------
// Averages and blends

void Color::set_average(Color a, Color b)
{
    // The sums are halved with truncation, so 255 and 0 average to 127. The fourth bytes of both
    // inputs are dropped and the result's is 0.
    set_rgb((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

Color& Color::average_with(Color other)
{
    set_average(*this, other);
    return *this;
}

Color color_average4(Color a, Color b, Color c, Color d)
{
    // One division over the whole sum loses less than averaging pairs: channel values 1, 0, 3, 0
    // give 1 here, while two rounds of pairs would give 0.
    return Color((a.red() + b.red() + c.red() + d.red()) / 4, (a.green() + b.green() + c.green() + d.green()) / 4,
                 (a.blue() + b.blue() + c.blue() + d.blue()) / 4);
}

void Color::set_average_of(const Color* array, int n)
{
    // Also keeps the divisions below from dividing by zero.
    if (n < 1 || !array) {
        value = COLOR_NONE;
        return;
    }
    // The sums are 64-bit so that a long array, such as the pixels of a large image, cannot
    // overflow them.
    int64_t r = 0, g = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        r += array[i].red();
        g += array[i].green();
        b += array[i].blue();
    }
    set_rgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

Color Color::mix(Color a, Color b, double t)
{
    return Color(lerp_int(a.red(), b.red(), t), lerp_int(a.green(), b.green(), t), lerp_int(a.blue(), b.blue(), t));
}

Color Color::toward(Color other, double f) const
{
    // Widened: a huge factor must not overflow before the clamp.
    auto move = [f](int c, int o) { return clamp_int(c + static_cast<int64_t>(round_double((o - c) * f))); };
    // A factor outside 0..1 overshoots and is then clamped: from 100 toward 200, 0.25 gives 125,
    // while 3 gives 400, which clamp_int cuts to 256 and the constructor to 255.
    return Color(move(red(), other.red()), move(green(), other.green()), move(blue(), other.blue()));
}

void Color::set_toward_70(Color from, Color to)
{
    // Moves 70 percent of the way: from 0 to 200 gives 140. The result lies between the two
    // channels.
    auto move = [](int c, int o) { return c + round_float(static_cast<float>((o - c) * 0.7)); };
    set_rgb(move(from.red(), to.red()), move(from.green(), to.green()), move(from.blue(), to.blue()));
}

Color& Color::blend_over(uint32_t argb)
{
    // The share of the upper colour, 0 to 1: alpha 0 leaves this colour as it is, and alpha 255
    // replaces it.
    const double a = channel(argb, 24) / 255.0;
    auto blend = [&](int shift) { return round_double(channel(value, shift) * (1 - a) + channel(argb, shift) * a); };
    // The new fourth byte is computed before value is overwritten, because alpha() and blend both
    // read the old value. With 128 in both fourth bytes it becomes 63.75 + 128, rounded to 192.
    const int fourth = round_double(alpha() * (1 - a) + channel(argb, 24));
    value = color_pack_rgba(blend(0), blend(8), blend(16), fourth);
    return *this;
}

// Flipping the top bit of a byte equals adding 128 modulo 256: 0x10 becomes 0x90. Doing it twice
// restores the colour, and the fourth byte is untouched.
Color Color::inverted_half() const { return Color(value ^ 0x808080u); }

// ---------------------------------------------------------------------------
// Named colours

Color Color::named_first(int& index, String* name)
{
    index = 0;
    return named_next(index, name);
}

Color Color::named_next(int& index, String* name)
{
    // On this path name keeps its old text and index stays put, so a loop should stop on
    // COLOR_NONE, which no table entry can produce.
    if (index < 0 || index >= k_named_count) {
        value = COLOR_NONE;
        return *this;
    }
    const NamedColor& entry = k_named_colors[index++];
    // The table has red in the high byte and value has it in the low one, so the channels are
    // taken apart and repacked: Amber 0xFFBF00 is stored as 0x0000BFFF.
    set_rgb(static_cast<int>(entry.rgb >> 16), static_cast<int>((entry.rgb >> 8) & 0xFF), static_cast<int>(entry.rgb & 0xFF));
    if (name)
        name->set(entry.name, KX_ALL);
    return *this;
}

// ---------------------------------------------------------------------------
// Measures

int max3_int(int a, int b, int c)
{
    const int m = a > b ? a : b;
    return m > c ? m : c;
}

int min3_int(int a, int b, int c)
{
    const int m = a < b ? a : b;
    return m < c ? m : c;
}

// Ranges from 0 for black to 765 for white; the fourth byte does not count.
int color_channel_sum(Color c) { return c.red() + c.green() + c.blue(); }

int Color::sum() const { return color_channel_sum(*this); }

int Color::channel_sum() const { return color_channel_sum(*this); }

int color_distance(Color a, Color b)
{
    // Runs from 0 to 765, the latter between black and white. Colours that differ only in the
    // fourth byte have distance 0.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

int Color::distance(Color other) const { return color_distance(*this, other); }

int Color::brightness() const
{
    const double r = red(), g = green(), b = blue();
    // The weights add up to 1, so a grey measures as its own channel value, while pure red gives
    // 139.
    return round_double(std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b));
}

int Color::lightness() const
{
    const int r = red(), g = green(), b = blue();
    // The midpoint of the strongest and weakest channel, truncated: pure red gives 127.
    return (max3_int(r, g, b) + min3_int(r, g, b)) / 2;
}

int Color::saturation() const
{
    const int r = red(), g = green(), b = blue();
    const int max = max3_int(r, g, b), min = min3_int(r, g, b);
    // Greys leave here, which also keeps black from dividing by zero. Past this point d is at
    // least 1 in the dark half and at least 3 in the light half.
    if (max == min)
        return 0;
    // The light half divides by 512 - max - min rather than 510, which
    // gives light colours a little less saturation than the textbook
    // formula; every HSL edit below measures with it.
    const int d = max + min < 256 ? max + min : 512 - max - min;
    // For channels 255, 128, 128 the sum 383 selects d = 129, and 127 * 255 / 129 rounds to 251.
    return clamp255(round_double((max - min) * 255.0 / d));
}

int Color::hue() const
{
    // The strongest channel chooses the sector of the circle: red starts at 0, green at 2 and blue
    // at 4, in sixths. The quotient moves up to one sixth either way from there.
    const double r = red(), g = green(), b = blue();
    double h;
    if (r > g) {
        if (r > b)
            h = (g - b) / (r - std::fmin(g, b));
        else
            h = g == b ? 0 : (r - g) / (b - g) + 4;
    } else {
        // Green is at least as large as red here, so the weakest channel is red or blue. Greys end
        // in the last branch, where b == r gives 0 instead of 0 / 0.
        const double m = std::fmin(r, b);
        if (g > b)
            h = g == m ? 0 : (b - r) / (g - m) + 2;
        else
            h = b == r ? 0 : (r - g) / (b - r) + 4;
    }
    h /= 6;
    // Reds that lean to blue come out negative and wrap to the end of the circle: 255, 0, 128
    // gives about -0.084, then 0.916, and so hue 233.
    if (h < 0)
        h += 1;
    return clamp255(trunc_to_int(h * 255));
}

// ---------------------------------------------------------------------------
// HSL

int hsl_hue_to_channel(double t, double p, double q)
{
    // The thirds and sixths are the rounded constants the colours were
    // always computed with, not exact fractions.
    if (t < 0)
        t += 1;
    // One wrap each way is enough, since set_hsl_unit passes a hue shifted by a third at most; a
    // hue far outside 0..1 is not brought back.
    if (t > 1)
        t -= 1;
    // Over one turn the channel climbs from p to q, stays at q until one half, falls back to p by
    // two thirds and stays there.
    double v;
    if (t < 0.16667)
        v = p + (q - p) * 6 * t;
    else if (t < 0.5)
        v = q;
    else if (t < 0.66666)
        v = p + (q - p) * (0.66666 - t) * 6;
    else
        v = p;
    return clamp255(round_double(v * 255));
}

void Color::set_hsl(int h, int s, int l)
{
    // 1 / 255, which turns the integer scale into 0..1. Nothing is clamped here; out-of-range
    // saturation or lightness is caught when the channels are rounded.
    constexpr double k = 0.00392156862745098;
    set_hsl_unit(h * k, s * k, l * k);
}

void Color::set_hsl_keep_alpha(int h, int s, int l)
{
    // Saved first because set_hsl clears the fourth byte.
    const uint32_t old = value;
    set_hsl(h, s, l);
    value = with_fourth_byte(value, old);
}

void Color::set_hsl_unit(double h, double s, double l)
{
    // Without saturation the hue has no effect, so the three channels are equal. Negative
    // saturation is treated the same way.
    if (s <= 0) {
        const int grey = clamp255(round_double(l * 255));
        set_rgb(grey, grey, grey);
        return;
    }
    // q is the level of the strongest channel and p that of the weakest, with the lightness
    // midway. For h 0, s 1, l 0.5 they are 1 and 0, which gives 255, 0, 0.
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    set_rgb(hsl_hue_to_channel(h + 0.3333, p, q), hsl_hue_to_channel(h, p, q), hsl_hue_to_channel(h - 0.3333, p, q));
}

void Color::set_hsl_unit_keep_alpha(double h, double s, double l)
{
    const uint32_t old = value;
    set_hsl_unit(h, s, l);
    value = with_fourth_byte(value, old);
}

// The arguments are measured from the old colour before the call overwrites it.
void Color::set_hue(int h) { set_hsl_keep_alpha(clamp255(h), saturation(), lightness()); }

// A lightness of 0 or 255 gives black or white, which measure as hue 0 and saturation 0, so
// lightening or darkening again afterwards yields only greys.
void Color::set_lightness(int l) { set_hsl(hue(), saturation(), clamp255(l)); }

Color Color::lightness_scaled(double f) const
{
    Color c = *this;
    c.scale_lightness(f);
    return c;
}

void Color::scale_lightness(double f)
{
    // Returning early keeps the exact channels and the fourth byte; passing through set_hsl could
    // shift the former and would clear the latter.
    if (f == 1 || f != f)
        return;
    // Beyond 0..255 every lightness gives white or black; the clamp only
    // keeps the product inside the int range.
    set_lightness(trunc_to_int(lightness() * f));
}

Color Color::saturation_scaled(double f) const
{
    Color c = *this;
    c.scale_saturation(f);
    return c;
}

void Color::scale_saturation(double f)
{
    if (f == 1 || f != f)
        return;
    // A product of 0 or less gives the grey of the same lightness. One above 255 is not cut here;
    // the channels are clamped later.
    set_hsl(hue(), round_double(saturation() * f), lightness());
}

Color Color::saturation_shifted(double f) const
{
    Color c = *this;
    c.shift_saturation(f);
    return c;
}

void Color::shift_saturation(double f)
{
    if (f == 1 || f != f)
        return;
    const int s = saturation();
    // With saturation 100, a factor of 0.5 adds 77 of the remaining 155, and -0.5 takes away 50.
    // The sum is 64-bit because trunc_to_int may return the largest int; the lower end needs no
    // check, since s is not negative.
    const int64_t shifted = s + static_cast<int64_t>(trunc_to_int(f > 0 ? (255 - s) * f : s * f));
    set_hsl(hue(), shifted > INT32_MAX ? INT32_MAX : static_cast<int>(shifted), lightness());
}

Color Color::lightened(double f) const
{
    Color c = *this;
    c.lighten(f);
    return c;
}

void Color::lighten(double f)
{
    if (f == 0 || f != f)
        return;
    // Both end cases set the whole value, so the fourth byte becomes 0 here too.
    if (f >= 1) {
        value = 0xFFFFFF;
        return;
    }
    if (f <= -1) {
        value = 0;
        return;
    }
    const int b = brightness();
    // The step is a share of the room left above the brightness, or of the brightness itself, at
    // most 128, when darkening. White at -0.5 loses 64 and gets lightness 191; black at 0.5 gets
    // 127.
    const int base = f > 0 ? 255 - b : (b < 128 ? b : 128);
    set_lightness(lightness() + trunc_to_int(base * f));
}

// ---------------------------------------------------------------------------
// Text

String Color::rgb_text() const { return String::from_format("%d,%d,%d", red(), green(), blue()); }

// Red is written first, the reverse of the byte order in value, so the text reads as HTML does.
// The fourth byte is not written.
String Color::html_text() const { return String::from_format("#%02X%02X%02X", red(), green(), blue()); }

String Color::hex_text() const { return String::from_format("%02X%02X%02X", red(), green(), blue()); }

bool Color::parse(String text)
{
    // Blanks go even from inside a number, so "1 2,3,4" is read as 12,3,4.
    text.remove_chars_of(" \r\n\t");
    value = COLOR_NONE;
    // The length test comes first so that memchr is not run on an empty text, which parse_hex then
    // rejects.
    if (text.length < 1 || !std::memchr(text.data, ',', static_cast<size_t>(text.length)))
        return parse_html(text.data) && value < 0x1000000;
    return parse_rgb_triple(text.data);
}

bool Color::parse_html(const char* s)
{
    if (s && *s == '#')
        ++s;
    return parse_hex(s);
}

bool Color::parse_hex(const char* s)
{
    int n = 0;
    uint32_t digits = 0;
    // Reading stops at the first character that is no hexadecimal digit and the rest is not looked
    // at. Six digits fill 24 bits, so digits cannot overflow.
    while (s && n < 6 && is_hex_digit(s[n])) {
        digits = digits << 4 | static_cast<uint32_t>(hex_digit_value(s[n]));
        ++n;
    }
    if (n == 0) {
        value = COLOR_NONE;
        return false;
    }
    if (n == 3) {
        // Multiplying by 17 repeats the digit: F80 becomes FF, 88, 00.
        set_rgb(static_cast<int>(digits >> 8) * 17, static_cast<int>((digits >> 4) & 15) * 17, static_cast<int>(digits & 15) * 17);
        return true;
    }
    // Right-aligned in RRGGBB: FF is blue.
    set_rgb(static_cast<int>(digits >> 16), static_cast<int>((digits >> 8) & 0xFF), static_cast<int>(digits & 0xFF));
    return true;
}

bool Color::parse_rgb_triple(const char* s)
{
    // Blanks around each number, no sign, a comma after the first two.
    const int r = text_parse_int(s, 31);
    const int g = text_parse_int(s, 31);
    const int b = text_parse_int(s, 13);
    // A failure leaves 0, not COLOR_NONE, and "0,0,0" gives 0 as well, so callers must use the
    // returned bool to tell them apart.
    auto bad = [](int c) { return c < 0 || c > 255; };
    if (bad(r) || bad(g) || bad(b)) {
        value = 0;
        return false;
    }
    set_rgb(r, g, b);
    return true;
}

} // namespace kx
