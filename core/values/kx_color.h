#pragma once
// Color: a colour as the drawing interfaces keep it, one 32-bit value
// 0x00BBGGRR (in memory: red, green, blue, then a fourth byte that is alpha
// where an operation says so and 0 otherwise). 0xFFFFFFFF stands for no
// colour; every real RGB colour is below 0x1000000.
//
// HSL values are integers on a 0-255 scale (the hue's 0-255 covers the
// whole circle) or, in the operations ending in _unit, doubles in 0..1.
// Setters that take channels clamp each to 0..255.

#include <cstdint>

namespace kx {

class String;

constexpr uint32_t COLOR_NONE = 0xFFFFFFFFu;

class Color {
public:
    uint32_t value = 0;

    constexpr Color() = default;
    constexpr Color(uint32_t v) : value(v) {}
    // From channels, each clamped to 0..255; the fourth byte 0.
    Color(int r, int g, int b);
    // The channel-wise average of a and b (set_average).
    Color(Color a, Color b);
    // The channel-wise average of n colours (set_average_of).
    Color(const Color* array, int n);

    int red() const { return static_cast<int>(value & 0xFF); }
    int green() const { return static_cast<int>((value >> 8) & 0xFF); }
    int blue() const { return static_cast<int>((value >> 16) & 0xFF); }
    int alpha() const { return static_cast<int>(value >> 24); }
    bool operator==(const Color& other) const = default;

    // --- Packing ---
    void set_rgb(int r, int g, int b);
    void set_rgba(int r, int g, int b, int a);
    // The fourth byte, clamped to 0..255; the channels stay.
    void set_alpha(int a);
    // A 15-bit colour (red in bits 10-14, green 5-9, blue 0-4).
    void set_rgb555(uint16_t v);

    // --- Averages and blends (channels truncated toward zero) ---
    void set_average(Color a, Color b);
    // This colour becomes its average with other.
    Color& average_with(Color other);
    // The average of n colours; COLOR_NONE for n < 1 or no array.
    void set_average_of(const Color* array, int n);
    // Each channel lerp_int(a, b, t).
    static Color mix(Color a, Color b, double t);
    // Each channel c + round_double((other - c) x f).
    Color toward(Color other, double f) const;
    // Each channel from + round_float((to - from) x 0.7).
    void set_toward_70(Color from, Color to);
    // Lays argb (alpha in its top byte, the other bytes in the same places
    // as this colour's) over this colour by its alpha; the fourth byte
    // becomes this one's x (1 - a) + argb's alpha.
    Color& blend_over(uint32_t argb);
    // Each channel + 128 modulo 256.
    Color inverted_half() const;

    // --- The named colours: 120 entries {colour, name} ---
    // index 0, then named_next.
    Color named_first(int& index, String* name);
    // For index 0-119: this colour becomes that entry's (its name into
    // name when given) and index moves on; past the table COLOR_NONE with
    // index unchanged. Returns the colour.
    Color named_next(int& index, String* name);

    // --- Measures (0-255) ---
    int sum() const;
    int channel_sum() const;
    // |dR| + |dG| + |dB|.
    int distance(Color other) const;
    // round_double(sqrt(0.299 R^2 + 0.587 G^2 + 0.114 B^2)).
    int brightness() const;
    int lightness() const;
    int saturation() const;
    int hue() const;

    // --- HSL ---
    // The fourth byte becomes 0 unless the name says it is kept.
    void set_hsl(int h, int s, int l);
    void set_hsl_keep_alpha(int h, int s, int l);
    void set_hsl_unit(double h, double s, double l);
    void set_hsl_unit_keep_alpha(double h, double s, double l);
    // The hue replaced (clamped to 0..255), saturation, lightness and the
    // fourth byte kept.
    void set_hue(int h);
    // The lightness replaced (clamped to 0..255), hue and saturation kept.
    void set_lightness(int l);
    // Lightness x f, truncated; f = 1 (or NaN) leaves the colour.
    Color lightness_scaled(double f) const;
    void scale_lightness(double f);
    // Saturation x f, rounded; f = 1 (or NaN) leaves the colour.
    Color saturation_scaled(double f) const;
    void scale_saturation(double f);
    // Saturation moved toward 255 by the share f of what is left (f > 0)
    // or toward 0 by the share -f (f <= 0); f = 1 (or NaN) leaves it.
    Color saturation_shifted(double f) const;
    void shift_saturation(double f);
    // Lighter for 0 < f < 1, darker for -1 < f < 0, at the same hue and
    // saturation; white from 1 on, black from -1 down; 0 or NaN leaves it.
    Color lightened(double f) const;
    void lighten(double f);

    // --- Text ---
    String rgb_text() const;  // "%d,%d,%d"
    String html_text() const; // "#%02X%02X%02X"
    String hex_text() const;  // "%02X%02X%02X"
    // "#RRGGBB", "RRGGBB", "RGB" or "r,g,b", blanks anywhere ignored; no
    // colour names. False (and COLOR_NONE or 0) when the text is no colour.
    bool parse(String text);
    // One optional '#', then parse_hex.
    bool parse_html(const char* s);
    // Up to six leading hexadecimal digits: three are the short form (each
    // digit d gives d x 17), others are read right-aligned as RRGGBB.
    bool parse_hex(const char* s);
    // Three decimal numbers 0-255 separated by commas; false with the
    // colour 0 when one is missing or too large.
    bool parse_rgb_triple(const char* s);

    // --- Clipboard (the window library holds these) ---
    // The clipboard's text parsed as parse reads it; COLOR_NONE (-1) when
    // there is no text or it is no colour.
    static uint32_t from_clipboard();
    // Puts the colour's hex_text form on the clipboard; false when the
    // clipboard refused it.
    static bool to_clipboard(Color colour);
};

// r | g << 8 | b << 16 (| a << 24), each clamped to 0..255.
uint32_t color_pack_rgb(int r, int g, int b);
uint32_t color_pack_rgba(int r, int g, int b, int a);
// Each 5-bit value c becomes c x 255 / 31.
Color color_from_rgb555(uint16_t v);
Color color_average4(Color a, Color b, Color c, Color d);
int color_channel_sum(Color c);
int color_distance(Color a, Color b);
int max3_int(int a, int b, int c);
int min3_int(int a, int b, int c);
// One channel of an HSL colour from the hue offset t and the levels p, q
// (0..1), as round_double(value x 255) clamped to 0..255.
int hsl_hue_to_channel(double t, double p, double q);

} // namespace kx
