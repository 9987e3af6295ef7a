#pragma once
// What the font and text sources of the drawing layer share: font files
// opened once for the process, the font object behind an HFONT, a font
// realised at one device size, and text shaped with it.

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_internal.h"

typedef struct FT_FaceRec_* FT_Face;

namespace kx::gdi {

// Halves away from zero, as GDI rounds, kept within int32.
inline int32_t round_half_away(double v) {
    double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    return static_cast<int32_t>(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

// A font file (and face index in it), opened once per process and shared by
// every font that uses it.
struct FaceFile {
    ~FaceFile();
    std::string path;
    int32_t index = 0;
    std::string family;
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    // Numbers from the file's tables, in font units.
    int32_t units_per_em = 2048;
    int32_t win_ascent = 0, win_descent = 0;
    int32_t hhea_ascender = 0, hhea_descender = 0, hhea_line_gap = 0;
    int32_t avg_char_width = 0;
    int32_t max_advance = 0;
    int32_t weight_class = 400;
    int32_t underline_position = 0, underline_thickness = 0;
    int32_t strikeout_position = 0, strikeout_size = 0;
    uint32_t code_page_range[2] = {};
    uint32_t unicode_range[4] = {};
    uint16_t first_char = 0x20, last_char = 0xFFFF;
    uint8_t family_bits = 0;  // FF_*
    bool fixed_pitch = false;
    bool truetype = false;  // glyf outlines
    bool italic = false;    // the face itself slants
    // Cairo faces over ft, one per synthesis (CAIRO_FT_SYNTHESIZE_BOLD and
    // _OBLIQUE bits), made on first use. Files stay open for the process, so
    // ft outlives them.
    cairo_font_face_t* cairo_faces[4] = {};
    cairo_font_face_t* cairo_face(unsigned synthesis);
    // Kerning pairs in font units (amount in the first character's
    // advance), found on first use.
    bool kerning_loaded = false;
    std::vector<PfKerningPair> kerning;
    // Whether no lookup of the face's applies to printable ASCII shaped with
    // GDI's features, so that such text is one glyph a character at the
    // face's own advances: -1 until first asked.
    int8_t ascii_direct = -1;
};

// The file serving a path and index, opened on first use; null when it
// cannot be read.
std::shared_ptr<FaceFile> face_file_get(const std::string& path, int32_t index);

// A font realised at one device size and angle: what measuring and drawing
// need, in device pixels.
struct FontInstance {
    ~FontInstance();
    FaceFile* file = nullptr;  // files stay open for the process
    int32_t weight = 400;      // as asked for: fallback faces are matched to it
    bool italic = false;
    int32_t ppem_x = 0, ppem_y = 0;
    int32_t escapement = 0;  // tenths of a degree, counterclockwise
    bool antialias = true;
    hb_font_t* hb = nullptr;       // scaled to whole pixels: the advances
    hb_font_t* hb_fine = nullptr;  // in 1/64 pixels: ink boxes
    cairo_scaled_font_t* scaled = nullptr;
    int32_t ascent = 0, descent = 0, height = 0;
    int32_t internal_leading = 0, external_leading = 0;
    int32_t ave_char_width = 0, max_char_width = 0;
    int32_t underline_offset = 0, underline_size = 1;  // below the baseline
    int32_t strikeout_offset = 0, strikeout_size = 1;  // above the baseline
    bool kerning_loaded = false;
    std::vector<PfKerningPair> kerning;
    // The faces that stand in for characters this one lacks, realised at
    // the same size and angle, made on first use.
    std::vector<std::unique_ptr<FontInstance>> fallbacks;
};

// Whether a face's character map has a character.
bool instance_has(const FontInstance& instance, char32_t c);
// The instance that draws a character the font itself lacks, as Windows'
// font linking does: the first face of fontconfig's fallback list for the
// font's family, weight and slant that has it (a colour emoji face first
// for emoji, or for any character when picture says it is wanted as one).
// Null when no other installed face has it.
FontInstance* fallback_instance(FontInstance& instance, char32_t c, bool picture = false);

struct Font : Object {
    PfLogFontA logfont_a;
    PfLogFontW logfont_w;
    std::shared_ptr<FaceFile> file;
    unsigned synthesis = 0;  // CAIRO_FT_SYNTHESIZE_* bits
    std::u16string reported_face;
    int32_t reported_weight = 400;
    uint8_t reported_charset = 0;
    int32_t code_page = 1252;  // of 8-bit text in this font
    std::vector<std::unique_ptr<FontInstance>> instances;
};

// The font selected in the DC, or the stock system font when none is.
Font* dc_font(Dc& dc);
// The font realised at the size the DC's mapping gives it; null (last error
// 8) when it cannot be.
FontInstance* font_instance(Font& font, const Dc& dc);

// 8-bit text in the font's code page as UTF-16, one unit per byte.
std::u16string font_decode(const Font& font, const char* text, size_t count);

// The shaping features GDI leaves off when it draws a string of a simple
// script: kerning first, then the ligatures and contextual forms.
inline constexpr hb_feature_t kGdiFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};
inline constexpr unsigned kGdiFeatureCount = sizeof kGdiFeatures / sizeof kGdiFeatures[0];

// Text shaped as Windows draws it for every program (font linking and
// Uniscribe): runs of one direction, face and script, each shaped with
// HarfBuzz in the face that has its characters, the runs reordered for
// display by the Unicode bidirectional algorithm (FriBidi). Glyphs come in
// visual order, each with the instance that draws it and its cluster
// (index of its first UTF-16 unit); per-unit advances in device pixels, in
// logical order (a cluster's advance on its first unit, 0 on the others).
struct ShapedGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;
    int32_t x_advance = 0;  // within its cluster
    int32_t x_offset = 0, y_offset = 0;
    FontInstance* font = nullptr;
};
struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<int32_t> advances;
};
// rtl_reading: the paragraph reads right to left (ETO_RTLREADING); else
// left to right, as ExtTextOut takes text without it.
void text_shape(FontInstance& instance, const char16_t* text, size_t count, bool rtl_reading, ShapedText& out);

// The DC's character extra and text justification added to per-unit
// advances (device pixels); break_char is the unit justification widens.
void text_spacing_apply(const Dc& dc, const char16_t* text, size_t count, std::vector<int32_t>& advances);

// Logical to device lengths of a font's numbers and back.
int32_t font_length_to_logical_y(const Dc& dc, int32_t device);
int32_t font_length_to_logical_x(const Dc& dc, int32_t device);

}  // namespace kx::gdi
