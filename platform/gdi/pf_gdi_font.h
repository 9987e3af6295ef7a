#pragma once
// Fonts and text output, the stand-in for GDI's font half: fonts described
// by a LOGFONT, matched with fontconfig, measured with FreeType's tables at
// the device size, shaped with HarfBuzz and drawn with Cairo.
//
// Windows faces the program names are served by fonts of this system:
//   Arial                          Liberation Sans   (same metrics)
//   Times New Roman                Liberation Serif  (same metrics)
//   Courier New, Courier           Liberation Mono   (same metrics)
//   Calibri                        Carlito           (same metrics)
//   Arial Black                    DejaVu Sans Bold  (close only)
//   Tahoma, Verdana, Segoe UI, MS Sans Serif, Microsoft Sans Serif,
//   MS Shell Dlg, MS Shell Dlg 2, System, Lucida Sans, Lucida Sans Unicode,
//   Arial Unicode MS               DejaVu Sans       (close only)
//   Georgia                        DejaVu Serif      (close only)
//   Consolas, Lucida Console, Lucida Sans Typewriter, Fixedsys, Terminal
//                                  DejaVu Sans Mono  (close only)
// Other names go to fontconfig as they are. Only the faces with the same
// metrics are listed by the enumeration as installed, so that a list of
// preferred faces settles on one that lays text out as on Windows.
//
// Sizes: lfHeight < 0 is the character (em) height, > 0 the cell height
// (ascent + descent), 0 the default (12 points); logical units, turned into
// device pixels by the DC's mapping when the font is measured or drawn. The
// em is a whole number of pixels, as GDI's TrueType rasteriser makes it.
// Text is shaped without kerning or ligatures, as GDI's ExtTextOut draws;
// the kerning pairs are there for callers that apply them.
//
// 8-bit text is read in the code page of the font's character set
// (Windows-1252 for ANSI_CHARSET and DEFAULT_CHARSET).

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"

namespace kx {

constexpr int32_t PF_LF_FACESIZE = 32;

// LOGFONTA: 60 bytes, as Windows lays it out.
struct PfLogFontA {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    char face_name[PF_LF_FACESIZE] = {};
};
static_assert(sizeof(PfLogFontA) == 60);

// LOGFONTW: 92 bytes.
struct PfLogFontW {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    char16_t face_name[PF_LF_FACESIZE] = {};
};
static_assert(sizeof(PfLogFontW) == 92);

// TEXTMETRICA: 56 bytes (53 and padding).
struct PfTextMetricA {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internal_leading = 0;
    int32_t external_leading = 0;
    int32_t ave_char_width = 0;
    int32_t max_char_width = 0;
    int32_t weight = 0;
    int32_t overhang = 0;
    int32_t digitized_aspect_x = 0;
    int32_t digitized_aspect_y = 0;
    uint8_t first_char = 0;
    uint8_t last_char = 0;
    uint8_t default_char = 0;
    uint8_t break_char = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t struck_out = 0;
    uint8_t pitch_and_family = 0;
    uint8_t char_set = 0;
};
static_assert(sizeof(PfTextMetricA) == 56);

// TEXTMETRICW: 60 bytes (57 and padding).
struct PfTextMetricW {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internal_leading = 0;
    int32_t external_leading = 0;
    int32_t ave_char_width = 0;
    int32_t max_char_width = 0;
    int32_t weight = 0;
    int32_t overhang = 0;
    int32_t digitized_aspect_x = 0;
    int32_t digitized_aspect_y = 0;
    char16_t first_char = 0;
    char16_t last_char = 0;
    char16_t default_char = 0;
    char16_t break_char = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t struck_out = 0;
    uint8_t pitch_and_family = 0;
    uint8_t char_set = 0;
};
static_assert(sizeof(PfTextMetricW) == 60);

// ABC: the space before a character's ink (A), the ink (B) and the space
// after it (C); A + B + C is the advance.
struct PfAbc {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};
static_assert(sizeof(PfAbc) == 12);

// KERNINGPAIR.
struct PfKerningPair {
    uint16_t first = 0;
    uint16_t second = 0;
    int32_t amount = 0;
};
static_assert(sizeof(PfKerningPair) == 8);

// WCRANGE and GLYPHSET: the characters of the Basic Multilingual Plane a
// font holds, as ranges. A GLYPHSET of n ranges takes 16 + 4 x n bytes (at
// least 20).
struct PfWcRange {
    char16_t low = 0;
    uint16_t glyphs = 0;
};
struct PfGlyphSet {
    uint32_t size = 0;
    uint32_t accel = 0;
    uint32_t glyphs_supported = 0;
    uint32_t range_count = 0;
    PfWcRange ranges[1];
};
static_assert(sizeof(PfGlyphSet) == 20);

// ENUMLOGFONTEXA and NEWTEXTMETRICEXA, what the enumeration passes; their
// first members are the LOGFONTA and TEXTMETRICA the callback is typed with.
constexpr int32_t PF_LF_FULLFACESIZE = 64;
struct PfEnumLogFontExA {
    PfLogFontA log_font;
    char full_name[PF_LF_FULLFACESIZE] = {};
    char style[PF_LF_FACESIZE] = {};
    char script[PF_LF_FACESIZE] = {};
};
static_assert(sizeof(PfEnumLogFontExA) == 188);
struct PfFontSignature {
    uint32_t usb[4] = {};
    uint32_t csb[2] = {};
};
struct PfNewTextMetricExA {
    PfTextMetricA text_metric;
    uint32_t ntm_flags = 0;
    uint32_t size_em = 0;
    uint32_t cell_height = 0;
    uint32_t avg_width = 0;
    PfFontSignature signature;
};
static_assert(sizeof(PfNewTextMetricExA) == 96);

// Weights.
constexpr int32_t PF_FW_DONTCARE = 0;
constexpr int32_t PF_FW_THIN = 100;
constexpr int32_t PF_FW_LIGHT = 300;
constexpr int32_t PF_FW_NORMAL = 400;
constexpr int32_t PF_FW_MEDIUM = 500;
constexpr int32_t PF_FW_SEMIBOLD = 600;
constexpr int32_t PF_FW_BOLD = 700;
constexpr int32_t PF_FW_HEAVY = 900;

// Character sets.
constexpr uint8_t PF_ANSI_CHARSET = 0;
constexpr uint8_t PF_DEFAULT_CHARSET = 1;
constexpr uint8_t PF_SYMBOL_CHARSET = 2;
constexpr uint8_t PF_MAC_CHARSET = 77;
constexpr uint8_t PF_SHIFTJIS_CHARSET = 128;
constexpr uint8_t PF_HANGUL_CHARSET = 129;
constexpr uint8_t PF_JOHAB_CHARSET = 130;
constexpr uint8_t PF_GB2312_CHARSET = 134;
constexpr uint8_t PF_CHINESEBIG5_CHARSET = 136;
constexpr uint8_t PF_GREEK_CHARSET = 161;
constexpr uint8_t PF_TURKISH_CHARSET = 162;
constexpr uint8_t PF_VIETNAMESE_CHARSET = 163;
constexpr uint8_t PF_HEBREW_CHARSET = 177;
constexpr uint8_t PF_ARABIC_CHARSET = 178;
constexpr uint8_t PF_BALTIC_CHARSET = 186;
constexpr uint8_t PF_RUSSIAN_CHARSET = 204;
constexpr uint8_t PF_THAI_CHARSET = 222;
constexpr uint8_t PF_EASTEUROPE_CHARSET = 238;
constexpr uint8_t PF_OEM_CHARSET = 255;

// Output precision (kept, not used in matching).
constexpr uint8_t PF_OUT_DEFAULT_PRECIS = 0;
constexpr uint8_t PF_OUT_TT_PRECIS = 4;
constexpr uint8_t PF_OUT_TT_ONLY_PRECIS = 7;

// Quality: NONANTIALIASED draws without antialiasing; ANTIALIASED,
// CLEARTYPE and CLEARTYPE_NATURAL draw with grey antialiasing (no
// sub-pixel colour); the others as ANTIALIASED.
constexpr uint8_t PF_DEFAULT_QUALITY = 0;
constexpr uint8_t PF_DRAFT_QUALITY = 1;
constexpr uint8_t PF_PROOF_QUALITY = 2;
constexpr uint8_t PF_NONANTIALIASED_QUALITY = 3;
constexpr uint8_t PF_ANTIALIASED_QUALITY = 4;
constexpr uint8_t PF_CLEARTYPE_QUALITY = 5;
constexpr uint8_t PF_CLEARTYPE_NATURAL_QUALITY = 6;

// Pitch and family.
constexpr uint8_t PF_DEFAULT_PITCH = 0;
constexpr uint8_t PF_FIXED_PITCH = 1;
constexpr uint8_t PF_VARIABLE_PITCH = 2;
constexpr uint8_t PF_FF_DONTCARE = 0x00;
constexpr uint8_t PF_FF_ROMAN = 0x10;
constexpr uint8_t PF_FF_SWISS = 0x20;
constexpr uint8_t PF_FF_MODERN = 0x30;
constexpr uint8_t PF_FF_SCRIPT = 0x40;
constexpr uint8_t PF_FF_DECORATIVE = 0x50;

// TEXTMETRIC pitch-and-family bits. TMPF_FIXED_PITCH is set for a
// VARIABLE-pitch font, as on Windows.
constexpr uint8_t PF_TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t PF_TMPF_VECTOR = 0x02;
constexpr uint8_t PF_TMPF_DEVICE = 0x08;
constexpr uint8_t PF_TMPF_TRUETYPE = 0x04;

// Font types the enumeration reports.
constexpr uint32_t PF_RASTER_FONTTYPE = 1;
constexpr uint32_t PF_DEVICE_FONTTYPE = 2;
constexpr uint32_t PF_TRUETYPE_FONTTYPE = 4;

// NEWTEXTMETRIC flags.
constexpr uint32_t PF_NTM_ITALIC = 0x1;
constexpr uint32_t PF_NTM_BOLD = 0x20;
constexpr uint32_t PF_NTM_REGULAR = 0x40;
constexpr uint32_t PF_NTM_TT_OPENTYPE = 0x40000;

// ExtTextOut options.
constexpr uint32_t PF_ETO_OPAQUE = 0x0002;
constexpr uint32_t PF_ETO_CLIPPED = 0x0004;
constexpr uint32_t PF_ETO_GLYPH_INDEX = 0x0010;
constexpr uint32_t PF_ETO_RTLREADING = 0x0080;
constexpr uint32_t PF_ETO_IGNORELANGUAGE = 0x1000;
constexpr uint32_t PF_ETO_PDY = 0x2000;

// Fonts.
HFONT pf_create_font_indirect_a(const PfLogFontA* font);
HFONT pf_create_font_indirect_w(const PfLogFontW* font);
HFONT pf_create_font_a(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                       uint32_t italic, uint32_t underline, uint32_t strike_out, uint32_t char_set,
                       uint32_t out_precision, uint32_t clip_precision, uint32_t quality, uint32_t pitch_and_family,
                       const char* face);
// The LOGFONT the font was made from (the face in Windows-1252 for the 8-bit
// form).
bool pf_get_object_font(HFONT font, PfLogFontA* out);
bool pf_get_object_font_w(HFONT font, PfLogFontW* out);

// Metrics of the DC's font, in logical units of the DC.
bool pf_get_text_metrics_a(HDC dc, PfTextMetricA* out);
bool pf_get_text_metrics_w(HDC dc, PfTextMetricW* out);
// The face name of the DC's font: the Windows face asked for when a font of
// the same metrics serves it, else the family of the font that serves it.
// Copies at most count - 1 characters and a zero; answers the characters
// copied with the zero, or with out null the room needed; 0 on failure.
int32_t pf_get_text_face_a(HDC dc, int32_t count, char* out);
int32_t pf_get_text_face_w(HDC dc, int32_t count, char16_t* out);

// Size of a text (width: the advances with the DC's character extra and
// text justification; height: the font's cell height).
bool pf_get_text_extent_point32_a(HDC dc, const char* text, int32_t count, PfSize* size);
bool pf_get_text_extent_point32_w(HDC dc, const char16_t* text, int32_t count, PfSize* size);
// As GetTextExtentExPointW: how many characters fit max_extent (fit, when
// not null and max_extent >= 0), and the extent after each character (dx,
// when not null: count entries).
bool pf_get_text_extent_ex_point_w(HDC dc, const char16_t* text, int32_t count, int32_t max_extent, int32_t* fit,
                                   int32_t* dx, PfSize* size);

// Advances of the characters first..last (8-bit codes in the font's code
// page for the A forms; last - first + 1 entries).
bool pf_get_char_width_a(HDC dc, uint32_t first, uint32_t last, int32_t* widths);
bool pf_get_char_width32_a(HDC dc, uint32_t first, uint32_t last, int32_t* widths);
bool pf_get_char_width32_w(HDC dc, uint32_t first, uint32_t last, int32_t* widths);
bool pf_get_char_abc_widths_a(HDC dc, uint32_t first, uint32_t last, PfAbc* widths);
bool pf_get_char_abc_widths_w(HDC dc, uint32_t first, uint32_t last, PfAbc* widths);

// The font's kerning pairs among the characters of Windows-1252, Latin-1
// and ASCII (the pairs the program's 8-bit text can meet), as its kerning
// moves them at the DC's size. With out null (or count 0) answers how many
// there are; else copies at most count and answers how many it copied.
uint32_t pf_get_kerning_pairs_w(HDC dc, uint32_t count, PfKerningPair* out);

// The characters of the Basic Multilingual Plane the DC's font holds. With
// out null answers the GLYPHSET's size; else fills it when size is enough
// (error 122 otherwise) and answers its size; 0 on failure.
uint32_t pf_get_font_unicode_ranges(HDC dc, PfGlyphSet* out, uint32_t size);

// Enumeration of the installed families (EnumFontFamiliesExA): with an
// empty face, one call per family and character set (one per family when
// the filter's character set is not DEFAULT_CHARSET: the families that
// hold that set); with a face, one call per style of that family. Stops
// when the callback answers 0; answers the callback's last answer, 1 when
// nothing was listed. font and metric point at a PfEnumLogFontExA and a
// PfNewTextMetricExA.
using PfFontEnumProcA = int32_t (*)(const PfLogFontA* font, const PfTextMetricA* metric, uint32_t font_type,
                                    intptr_t data);
int32_t pf_enum_font_families_ex_a(HDC dc, const PfLogFontA* filter, PfFontEnumProcA proc, intptr_t data,
                                   uint32_t flags);
// EnumFontFamiliesA: with a null or empty family one call per family, else
// one per style of that family.
int32_t pf_enum_font_families_a(HDC dc, const char* family, PfFontEnumProcA proc, intptr_t data);

// Text output. The reference point is (x, y) in logical units, or the
// current position with TA_UPDATECP (which then moves past the text);
// TA_LEFT/RIGHT/CENTER and TA_TOP/BOTTOM/BASELINE place the text about it,
// along the font's escapement. In OPAQUE background mode the text's cell is
// filled with the background colour. dx, when given, holds each
// character's advance in logical units (pairs of x and y advances with
// ETO_PDY); ETO_OPAQUE fills rect with the background colour first and
// ETO_CLIPPED clips the text to it. While a path is open the glyphs' outlines
// go into the path instead.
bool pf_text_out_a(HDC dc, int32_t x, int32_t y, const char* text, int32_t count);
bool pf_text_out_w(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count);
bool pf_ext_text_out_a(HDC dc, int32_t x, int32_t y, uint32_t options, const PfRect* rect, const char* text,
                       uint32_t count, const int32_t* dx);
bool pf_ext_text_out_w(HDC dc, int32_t x, int32_t y, uint32_t options, const PfRect* rect, const char16_t* text,
                       uint32_t count, const int32_t* dx);

// --- The screen's font smoothing ---

// How the desktop smooths text, as SPI_GETFONTSMOOTHINGTYPE answers it:
// fontconfig's sub-pixel order (its "rgba") for the default pattern, any
// order giving ClearType (2) and none or an unknown one standard (1).
constexpr uint32_t PF_FONT_SMOOTHING_STANDARD = 1;
constexpr uint32_t PF_FONT_SMOOTHING_CLEARTYPE = 2;
uint32_t pf_font_smoothing_type();
// The same from a fontconfig file of its own (null or empty: the current
// configuration); standard when the file cannot be read.
uint32_t pf_font_smoothing_type_from(const char* config_file);
// Fixes the answer (0 asks fontconfig again); answers the previous one.
uint32_t pf_font_smoothing_type_override(uint32_t type);

}  // namespace kx
