/*
 * Checks the colour type against exact numbers: packing, averages and blends, brightness and HSL
 * measures, HSL edits, text output, parsing and the named list. A colour is one 32-bit value with
 * red in the low byte, then green, blue and an alpha byte on top, so hex expectations read in
 * reverse channel order. Small helpers convert strings and compare channels, and tables drive the
 * larger tests. The two HSL tables come from a separate implementation, so hue and channel results
 * are allowed a difference of one.
 */
#include "core/values/kx_color.h"

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace kx;

namespace {

std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

String make(const char* t)
{
    String s;
    s.set(t, KX_ALL);
    return s;
}

void expect_rgb(Color c, int r, int g, int b)
{
    EXPECT_EQ(c.red(), r);
    EXPECT_EQ(c.green(), g);
    EXPECT_EQ(c.blue(), b);
}

TEST(Color, PackingClampsAndLaysOutBgr)
{
    Color c;
    c.set_rgb(300, -5, 128);
    EXPECT_EQ(c.value, 0x008000FFu);
    EXPECT_EQ(Color(300, -5, 128), c);

    c.set_rgba(1, 2, 3, 999);
    EXPECT_EQ(c.value, 0xFF030201u);
    // Alpha clamps at both ends: 999 above became FF, and -1 becomes 00 without spilling its set
    // bits over the other channels.
    EXPECT_EQ(color_pack_rgba(1, 2, 3, -1), 0x00030201u);
    c.set_alpha(0x40);
    EXPECT_EQ(c.value, 0x40030201u);

    // 15-bit colours: red in bits 10-14, each 5-bit value scaled by 255 / 31.
    static const struct {
        uint16_t v;
        int r, g, b;
    } rows555[] = {{0x7FFF, 255, 255, 255}, {0x7C00, 255, 0, 0}, {0x03E0, 0, 255, 0}, {0x001F, 0, 0, 255}, {0x0421, 8, 8, 8}, {0x8000, 0, 0, 0}};
    // 0x0421 holds 1 in each field: 1 x 255 / 31 = 8.2, kept as 8. 0x8000 sets only bit 15, which
    // belongs to no field, so it reads as black.
    for (const auto& r : rows555) {
        SCOPED_TRACE(r.v);
        expect_rgb(color_from_rgb555(r.v), r.r, r.g, r.b);
        // Starts with a full alpha byte, so the last check proves that set_rgb555 clears it.
        Color d(0xFF000000u);
        d.set_rgb555(r.v);
        expect_rgb(d, r.r, r.g, r.b);
        EXPECT_EQ(d.alpha(), 0);
    }
}

TEST(Color, AveragesAndBlends)
{
    const Color a(10, 20, 31), b(11, 200, 0);
    expect_rgb(Color(a, b), 10, 110, 15); // truncated
    Color c = a;
    c.average_with(b);
    EXPECT_EQ(c, Color(a, b));
    // Each quarter of a sum is truncated: red 3 / 4 = 0, green 5 / 4 = 1, blue 765 / 4 = 191.
    expect_rgb(color_average4(Color(0, 0, 0), Color(1, 1, 255), Color(1, 2, 255), Color(1, 2, 255)), 0, 1, 191);

    const Color list[3] = {Color(0, 0, 0), Color(100, 10, 1), Color(200, 20, 1)};
    expect_rgb(Color(list, 3), 100, 10, 0);
    Color none(5, 5, 5);
    // A zero count or a null list has no average, so the previous colour is replaced by
    // COLOR_NONE, not kept.
    none.set_average_of(list, 0);
    EXPECT_EQ(none.value, COLOR_NONE);
    none.set_average_of(nullptr, 2);
    EXPECT_EQ(none.value, COLOR_NONE);

    // mix truncates toward a; toward rounds half away from zero.
    expect_rgb(Color::mix(Color(0, 100, 255), Color(255, 0, 0), 0.5), 127, 50, 128);
    // The change is truncated, not the result: blue moves by 255 x 0.75 = 191.25, cut to 191, and
    // 255 - 191 = 64. Truncating the final 63.75 would give 63.
    expect_rgb(Color::mix(Color(0, 100, 255), Color(255, 0, 0), 0.75), 191, 25, 64);
    // The same change of 127.5 rounds to 128 here, so red ends at 128 and blue at 127, the reverse
    // of mix.
    expect_rgb(Color(0, 100, 255).toward(Color(255, 0, 0), 0.5), 128, 50, 127);
    expect_rgb(Color(10, 10, 10).toward(Color(13, 7, 10), 0.5), 12, 8, 10);
    // Out-of-range factors stay inside the channel range.
    expect_rgb(Color::mix(Color(0, 0, 0), Color(200, 200, 200), 3.0), 255, 255, 255);
    // The product is far beyond int and must be limited before it is narrowed; converting it first
    // would be undefined.
    expect_rgb(Color(100, 100, 100).toward(Color(0, 0, 0), 1e12), 0, 0, 0);

    c.set_toward_70(Color(0, 100, 20), Color(10, 0, 25));
    expect_rgb(c, 7, 30, 24); // 7, -70 and 3.5 rounded away from zero

    // blend_over: the source's top byte is its alpha.
    Color d(0x40102030u);
    // Source alpha 0 changes nothing, not even the destination's alpha, while FF replaces all four
    // bytes.
    d.blend_over(0x00FFFFFFu);
    EXPECT_EQ(d.value, 0x40102030u);
    d.blend_over(0xFFAABBCCu);
    EXPECT_EQ(d.value, 0xFFAABBCCu);
    Color e(0x00000000u);
    // Blue is 255 x 128 / 255 = 128 (0x80) and red 100 x 128 / 255 = 50.2, kept as 50 (0x32).
    e.blend_over(0x80FF0064u); // a = 128/255
    EXPECT_EQ(e.value, 0x80800032u);

    // Each channel moves by 128 modulo 256, so mid-range values change as strongly as the
    // extremes.
    EXPECT_EQ(Color(0, 128, 255).inverted_half(), Color(128, 0, 127));
}

TEST(Color, Measures)
{
    EXPECT_EQ(Color(1, 2, 300).sum(), 258);
    EXPECT_EQ(Color(1, 2, 3).channel_sum(), 6);
    EXPECT_EQ(color_channel_sum(Color(0xFFFFFFFFu)), 765);
    EXPECT_EQ(color_distance(Color(10, 20, 30), Color(20, 10, 30)), 20);
    EXPECT_EQ(Color(0, 0, 0).distance(Color(255, 255, 255)), 765);
    EXPECT_EQ(max3_int(-1, 7, 3), 7);
    EXPECT_EQ(min3_int(-1, 7, 3), -1);

    EXPECT_EQ(Color(255, 255, 255).brightness(), 255);
    EXPECT_EQ(Color(255, 0, 0).brightness(), 139); // sqrt(0.299) x 255
    EXPECT_EQ(Color(0, 0, 255).brightness(), 86);

    // A full turn is 255 units, so green at one third is 85 and blue at two thirds is 170. Greys
    // have no hue and report 0.
    EXPECT_EQ(Color(0, 255, 0).hue(), 85);
    EXPECT_EQ(Color(0, 0, 255).hue(), 170);
    EXPECT_EQ(Color(77, 77, 77).hue(), 0);
    EXPECT_EQ(Color(77, 77, 77).saturation(), 0);

    // The light half divides by 512 - max - min (not 510).
    EXPECT_EQ(Color(255, 254, 254).saturation(), 85);
    // 127 x 255 / (512 - 383) = 251.04, kept as 251; the line above is 1 x 255 / 3 = 85. With 510
    // in the divisor both would be 255.
    EXPECT_EQ(Color(255, 128, 128).saturation(), 251);
    EXPECT_EQ(Color(255, 0, 1).saturation(), 255);
}

// Generated with python3's colorsys (rgb_to_hls on the channels / 255).
// Our hue is truncated to 0-255 like colorsys's h x 255; the lightness is
// (max + min) / 2 truncated.
struct RgbToHslRow {
    int r, g, b, h, s, l;
};
// For 200,100,50 the lightness is 250 / 2 = 125, the saturation 150 / 250 x 255 = 153, and the hue
// (50 / 150) / 6 x 255 = 14.2, stored as 14.
const RgbToHslRow k_rgb_to_hsl[] = {
    {255, 0, 0, 0, 255, 127},
    {0, 255, 0, 85, 255, 127},
    {0, 0, 255, 170, 255, 127},
    {255, 255, 0, 42, 255, 127},
    {0, 255, 255, 127, 255, 127},
    {255, 0, 255, 212, 255, 127},
    {128, 128, 128, 0, 0, 128},
    {0, 0, 0, 0, 0, 0},
    {255, 255, 255, 0, 0, 255},
    {255, 128, 0, 21, 255, 127},
    {128, 0, 255, 191, 255, 127},
    {0, 128, 64, 106, 255, 64},
    {200, 100, 50, 14, 153, 125},
    {10, 20, 30, 148, 128, 20},
    {250, 240, 230, 21, 170, 240},
    {125, 147, 232, 161, 178, 178},
    {80, 189, 40, 73, 166, 114},
    {149, 71, 49, 9, 129, 99},
    {92, 67, 64, 4, 46, 78},
    {50, 100, 207, 156, 158, 128},
    {132, 164, 217, 154, 135, 174},
    {130, 190, 119, 78, 90, 154},
    {154, 126, 106, 17, 49, 130},
    {92, 226, 139, 99, 178, 159},
    {35, 57, 43, 100, 61, 46},
    {236, 204, 132, 29, 187, 184},
    {163, 36, 44, 252, 163, 99},
    {45, 253, 184, 113, 250, 149},
    {171, 19, 45, 247, 204, 95},
    {225, 140, 132, 3, 155, 178},
    {243, 209, 31, 35, 229, 137},
    {183, 108, 154, 228, 87, 145},
    {181, 94, 33, 17, 176, 107},
    {105, 79, 151, 185, 80, 115},
    {214, 125, 19, 23, 213, 116},
    {107, 87, 5, 34, 232, 56},
    {16, 174, 31, 89, 212, 95},
    {53, 201, 84, 93, 149, 127},
    {24, 177, 239, 139, 222, 131},
    {40, 67, 187, 162, 165, 113},
    {9, 62, 121, 149, 220, 65},
    {58, 186, 97, 97, 134, 122},
    {27, 139, 205, 143, 196, 116},
    {223, 251, 156, 55, 235, 203},
    {48, 45, 76, 174, 65, 60},
    {176, 176, 192, 170, 29, 184},
    {127, 209, 81, 69, 148, 145},
    {86, 208, 221, 131, 170, 153},
};

TEST(Color, HslMeasuresAgreeWithColorsys)
{
    // Saturation must match exactly while max + min is below 256. From there on the larger divisor
    // can only lower it: 225,140,132 gives 93 x 255 / 155 = 153 against 155 in the table.
    for (const auto& row : k_rgb_to_hsl) {
        SCOPED_TRACE(testing::Message() << row.r << "," << row.g << "," << row.b);
        const Color c(row.r, row.g, row.b);
        EXPECT_NEAR(c.hue(), row.h, 1);
        EXPECT_EQ(c.lightness(), row.l);
        // The dark half uses the textbook divisor.
        if (max3_int(row.r, row.g, row.b) + min3_int(row.r, row.g, row.b) < 256)
            EXPECT_EQ(c.saturation(), row.s);
        else
            EXPECT_LE(c.saturation(), row.s);
    }
}

// Generated with python3's colorsys (hls_to_rgb of h / 255, l / 255,
// s / 255, each channel x 255 rounded). Our thirds and sixths are the
// rounded constants 0.3333, 0.16667 and 0.66666, so a channel may differ
// by one.
struct HslToRgbRow {
    int h, s, l, r, g, b;
};
// Columns follow set_hsl's argument order, whereas colorsys takes lightness before saturation.
// Lightness 128 / 255 is just over half, which is why the weak channels of the first rows are 1
// and not 0.
const HslToRgbRow k_hsl_to_rgb[] = {
    {0, 255, 128, 255, 1, 1},
    {85, 255, 128, 1, 255, 1},
    {170, 255, 128, 1, 1, 255},
    {43, 200, 100, 177, 178, 22},
    {200, 50, 200, 204, 189, 211},
    {0, 0, 77, 77, 77, 77},
    {128, 255, 255, 255, 255, 255},
    {128, 255, 0, 0, 0, 0},
    {250, 128, 60, 90, 30, 37},
    {45, 79, 105, 134, 138, 72},
    {41, 114, 96, 139, 136, 53},
    {25, 4, 102, 104, 102, 100},
    {85, 105, 107, 63, 151, 63},
    {153, 172, 249, 245, 248, 253},
    {189, 192, 3, 3, 1, 5},
    {67, 94, 211, 209, 227, 195},
    {173, 242, 135, 37, 21, 249},
    {160, 119, 207, 185, 195, 229},
    {141, 7, 46, 45, 46, 47},
    {88, 206, 53, 10, 96, 16},
    {189, 175, 166, 160, 105, 227},
    {95, 13, 27, 26, 28, 26},
    {76, 63, 58, 50, 72, 44},
    {87, 230, 28, 3, 53, 5},
    {187, 26, 50, 49, 45, 55},
    {92, 233, 102, 9, 195, 40},
    {117, 31, 232, 229, 235, 233},
    {30, 107, 146, 192, 165, 100},
    {163, 188, 98, 26, 50, 170},
    {187, 220, 196, 186, 145, 247},
    {62, 101, 77, 80, 107, 47},
    {241, 229, 92, 175, 9, 64},
    {186, 130, 100, 87, 49, 151},
    {231, 155, 210, 237, 183, 214},
    {104, 149, 110, 46, 174, 103},
    {111, 59, 44, 34, 54, 46},
    {99, 63, 46, 35, 57, 42},
    {148, 187, 39, 10, 40, 68},
    {55, 198, 29, 38, 52, 6},
    {177, 62, 74, 62, 56, 92},
    {14, 12, 196, 199, 195, 193},
    {11, 36, 186, 196, 181, 176},
    {119, 192, 237, 223, 251, 245},
    {29, 75, 229, 237, 232, 221},
    {24, 212, 133, 234, 146, 32},
    {163, 133, 70, 33, 46, 107},
    {161, 86, 78, 52, 63, 104},
    {160, 222, 68, 9, 37, 127},
};

TEST(Color, HslSettersAgreeWithColorsys)
{
    for (const auto& row : k_hsl_to_rgb) {
        SCOPED_TRACE(testing::Message() << row.h << "," << row.s << "," << row.l);
        // The non-zero top byte tells the setters apart: set_hsl clears it, and the keep_alpha
        // form must give the same colour bytes with AB still on top.
        Color c(0xAB000000u);
        c.set_hsl(row.h, row.s, row.l);
        EXPECT_NEAR(c.red(), row.r, 1);
        EXPECT_NEAR(c.green(), row.g, 1);
        EXPECT_NEAR(c.blue(), row.b, 1);
        EXPECT_EQ(c.alpha(), 0);

        Color k(0xAB000000u);
        k.set_hsl_keep_alpha(row.h, row.s, row.l);
        EXPECT_EQ(k.value, (c.value & 0xFFFFFFu) | 0xAB000000u);

        Color u;
        u.set_hsl_unit(row.h / 255.0, row.s / 255.0, row.l / 255.0);
        EXPECT_NEAR(u.red(), row.r, 1);
        EXPECT_NEAR(u.green(), row.g, 1);
        EXPECT_NEAR(u.blue(), row.b, 1);
        Color uk(0x12000000u);
        uk.set_hsl_unit_keep_alpha(row.h / 255.0, row.s / 255.0, row.l / 255.0);
        EXPECT_EQ(uk.value, (u.value & 0xFFFFFFu) | 0x12000000u);
    }
    // Grey and out-of-range levels stay inside the channel range.
    Color g;
    g.set_hsl_unit(0.5, 0, 0.5);
    expect_rgb(g, 128, 128, 128);
    g.set_hsl_unit(0.5, 0, 7);
    expect_rgb(g, 255, 255, 255);
    g.set_hsl_unit(0.2, 1, -3);
    expect_rgb(g, 0, 0, 0);
    // No particular colour is expected for NaN, only that nothing reaches the alpha byte.
    g.set_hsl_unit(NAN, NAN, NAN);
    EXPECT_LT(g.value, 0x1000000u);
    // Hue 0.1 lies in the first sixth, where the channel climbs from the low level 0 to the high
    // level 1: 0.1 x 6 x 255 = 153.
    EXPECT_EQ(hsl_hue_to_channel(0.1, 0, 1), 153);
    EXPECT_EQ(hsl_hue_to_channel(1.5, 0, 1), 255);  // 0.5 after wrapping
    EXPECT_EQ(hsl_hue_to_channel(-0.9, 0, 1), 153); // 0.1 after wrapping
}

TEST(Color, HueLightnessAndSaturationEdits)
{
    Color c(200, 40, 40);
    c.set_alpha(9);
    c.set_hue(85); // toward green, same saturation and lightness, alpha kept
    EXPECT_NEAR(c.hue(), 85, 1);
    EXPECT_GT(c.green(), c.red());
    EXPECT_EQ(c.alpha(), 9);
    Color d = c;
    // A hue past the top clamps to 255 and does not wrap round to another hue.
    c.set_hue(999);
    d.set_hue(255);
    EXPECT_EQ(c, d);

    Color l(200, 40, 40);
    l.set_lightness(-20);
    expect_rgb(l, 0, 0, 0);
    l = Color(200, 40, 40);
    l.set_lightness(300);
    expect_rgb(l, 255, 255, 255);

    // f = 1 leaves the colour exactly, though HSL at 0-255 does not round
    // trip; NaN leaves it too.
    const Color odd(201, 37, 90);
    for (double f : {1.0, static_cast<double>(NAN)}) {
        EXPECT_EQ(odd.lightness_scaled(f), odd);
        EXPECT_EQ(odd.saturation_scaled(f), odd);
        EXPECT_EQ(odd.saturation_shifted(f), odd);
        // The neutral factor of lightened is 0, not 1, so the finite pass uses 0.0 and the other
        // pass hands NaN on.
        EXPECT_EQ(odd.lightened(f == 1.0 ? 0.0 : f), odd);
    }
    EXPECT_NEAR(odd.lightness_scaled(0.5).lightness(), odd.lightness() / 2, 1);
    EXPECT_NEAR(odd.lightness_scaled(0.5).hue(), odd.hue(), 2);
    EXPECT_EQ(odd.lightness_scaled(1e300), Color(255, 255, 255));
    EXPECT_EQ(odd.lightness_scaled(-4), Color(0, 0, 0));
    Color m = odd;
    m.scale_lightness(0.5);
    EXPECT_EQ(m, odd.lightness_scaled(0.5));

    EXPECT_EQ(odd.saturation_scaled(0).saturation(), 0);
    m = odd;
    m.scale_saturation(0.5);
    EXPECT_EQ(m, odd.saturation_scaled(0.5));
    EXPECT_NEAR(m.saturation(), round(odd.saturation() * 0.5), 2);

    // Shifting: f > 0 moves toward full saturation, f < 0 toward grey.
    const Color dull(120, 100, 100);
    // Exactly 1.0 leaves the colour alone, as checked above, so the approach to full saturation is
    // tested just below it.
    EXPECT_NEAR(dull.saturation_shifted(1.0 - 1e-9).saturation(), 254, 2);
    // dull has saturation 20 x 255 / 220 = 23: +0.5 covers half of the remaining 232 and lands
    // near 139, and -0.5 drops half of 23 and lands near 12.
    EXPECT_NEAR(dull.saturation_shifted(0.5).saturation(), dull.saturation() + (255 - dull.saturation()) / 2, 2);
    EXPECT_NEAR(dull.saturation_shifted(-0.5).saturation(), dull.saturation() - dull.saturation() / 2, 2);
    m = dull;
    m.shift_saturation(-1);
    EXPECT_EQ(m.saturation(), 0);

    // Factors far outside the range still give a colour.
    for (double f : {1e300, -1e300, 1e9}) {
        SCOPED_TRACE(f);
        EXPECT_LT(dull.saturation_shifted(f).value, 0x1000000u);
        EXPECT_LT(dull.saturation_scaled(f).value, 0x1000000u);
        EXPECT_LT(dull.toward(Color(255, 255, 255), f).value, 0x1000000u);
    }
}

TEST(Color, Lightened)
{
    const Color red(255, 0, 0);
    // A factor of 1 has to reach white by itself; the sum traced below would stop at 127 + 116 =
    // 243 for red.
    EXPECT_EQ(red.lightened(1.0).value, 0xFFFFFFu);
    EXPECT_EQ(red.lightened(7.0).value, 0xFFFFFFu);
    EXPECT_EQ(red.lightened(-1.0).value, 0u);
    EXPECT_EQ(red.lightened(0.0), red);
    // Lightness 127 + trunc((255 - brightness 139) x 0.5) = 185.
    expect_rgb(red.lightened(0.5), 255, 115, 115);
    // Darker: base min(139, 128) x -0.5 = -64, lightness 63.
    expect_rgb(red.lightened(-0.5), 126, 0, 0);
    Color c = red;
    c.lighten(0.5);
    EXPECT_EQ(c, red.lightened(0.5));
    // Pure blue is dark (brightness 86), so a large lift saturates at white.
    EXPECT_EQ(Color(0, 0, 255).lightened(0.99).value, 0xFFFFFFu);
}

TEST(Color, Text)
{
    EXPECT_EQ(text(Color(255, 0, 0).html_text()), "#FF0000");
    EXPECT_EQ(text(Color(255, 0, 0).rgb_text()), "255,0,0");
    EXPECT_EQ(text(Color(0x0A, 0xB0, 0x0C).hex_text()), "0AB00C");
    EXPECT_EQ(text(Color(0x0A, 0xB0, 0x0C).html_text()), "#0AB00C");
    // Red is the low byte, 0C = 12, so it comes first in the text; the alpha FF is left out.
    EXPECT_EQ(text(Color(0xFF0A0B0Cu).rgb_text()), "12,11,10");
}

TEST(Color, Parsing)
{
    // A comma selects the decimal triple, otherwise the text is read as hex. Three digits are
    // doubled (f0c is FF00CC) and other short lengths are right-aligned in six. A failed triple
    // leaves 0, while failed hex leaves COLOR_NONE.
    static const struct {
        const char* text;
        bool ok;
        uint32_t value; // after the parse
    } rows[] = {
        {" #1a2b3c ", true, 0x3C2B1A},
        {"f0c", true, 0xCC00FF},
        {"#F0C", true, 0xCC00FF},
        {"FF", true, 0xFF0000},      // right-aligned: blue
        {"12345", true, 0x452301},   // #012345
        {"#1234567", true, 0x563412}, // six digits at most
        {"12ab zz", true, 0xAB1200},  // the blank goes, then the digits end at z
        {"12, 34 ,56", true, 0x38220C},
        {"\t0,\r\n0 ,255", true, 0xFF0000},
        {"12,34,256", false, 0},
        {"12,34", false, 0},
        {"-1,2,3", false, 0},
        {"xyz", false, COLOR_NONE},
        {"", false, COLOR_NONE},
        {"   ", false, COLOR_NONE},
        {"##123456", false, COLOR_NONE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        Color c(7, 7, 7);
        EXPECT_EQ(c.parse(make(r.text)), r.ok);
        EXPECT_EQ(c.value, r.value);
    }
    String empty;
    Color c;
    EXPECT_FALSE(c.parse(empty));

    EXPECT_TRUE(c.parse_html("#abc"));
    EXPECT_EQ(c.value, 0xCCBBAAu);
    EXPECT_TRUE(c.parse_hex("abc"));
    // Unlike parse_html, parse_hex refuses the #, and the failure overwrites the colour from the
    // call before.
    EXPECT_FALSE(c.parse_hex("#abc"));
    EXPECT_EQ(c.value, COLOR_NONE);
    EXPECT_FALSE(c.parse_html(nullptr));
    EXPECT_FALSE(c.parse_hex(nullptr));

    EXPECT_TRUE(c.parse_rgb_triple(" 1 , 2 , 3 trailing"));
    expect_rgb(c, 1, 2, 3);
    // A sign is not accepted in a triple, and the 1 already read is not kept: the colour becomes
    // 0.
    EXPECT_FALSE(c.parse_rgb_triple("1,+2,3"));
    EXPECT_EQ(c.value, 0u);
    EXPECT_FALSE(c.parse_rgb_triple(nullptr));
}

TEST(Color, NamedColours)
{
    Color c;
    String name;
    int index = 5;
    // Ignores the incoming 5 and restarts at the first entry. Afterwards index holds the number of
    // entries handed out.
    EXPECT_EQ(c.named_first(index, &name), Color(0xFF, 0xBF, 0x00));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(text(name), "Amber");

    // Every entry, in order: a real colour and a name of its own.
    std::set<std::string> names;
    int count = 1;
    // Each call stores the entry in c as well as returning it, and moves index on, so 13 below
    // means the thirteenth entry. The count starts at 1 for Amber, fetched before the loop.
    while (c.named_next(index, &name).value != COLOR_NONE) {
        ++count;
        EXPECT_LT(c.value, 0x1000000u);
        EXPECT_TRUE(names.insert(text(name)).second) << text(name);
        if (index == 13) {
            EXPECT_EQ(text(name), "Blue, Cornflower");
            EXPECT_EQ(c, Color(0x15, 0x1B, 0x8D));
        }
        if (index == 96) {
            EXPECT_EQ(text(name), "Red, Burgundy");
            EXPECT_EQ(c, Color(0x80, 0x00, 0x00));
        }
    }
    EXPECT_EQ(count, 120);
    EXPECT_EQ(index, 120);

    index = 119;
    EXPECT_EQ(c.named_next(index, nullptr), Color(0x90, 0x90, 0x00));
    EXPECT_EQ(index, 120);
    index = 119;
    c.named_next(index, &name);
    EXPECT_EQ(text(name), "Yellow, Dark");
    // Past the end neither index nor name is touched, so a further call ends the same way. A
    // negative index is refused likewise.
    EXPECT_EQ(c.named_next(index, &name).value, COLOR_NONE);
    EXPECT_EQ(index, 120);
    EXPECT_EQ(text(name), "Yellow, Dark");
    index = -3;
    EXPECT_EQ(c.named_next(index, &name).value, COLOR_NONE);
    EXPECT_EQ(index, -3);
}

} // namespace
