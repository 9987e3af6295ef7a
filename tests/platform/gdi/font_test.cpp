// Fonts: matching the Windows faces, metrics against the font files' own
// tables, extents against hb-shape, widths, kerning pairs, character
// ranges and the enumeration.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/support/font_reference.h"
#include "tests/support/file_text.h"
#include "tests/support/self_child.h"
#include "tests/support/test_world.h"

namespace kx {
namespace {

using namespace font_test;

// A DC with one font selected for the test's life.
struct FontDc {
    HDC dc = 0;
    HFONT font = 0;
    HGDIOBJ old = 0;
    explicit FontDc(HFONT f) : font(f) {
        dc = pf_create_compatible_dc(0);
        old = pf_select_object(dc, font);
    }
    ~FontDc() {
        pf_select_object(dc, old);
        pf_delete_object(font);
        pf_delete_dc(dc);
    }
    std::string face() const {
        char name[64] = {};
        pf_get_text_face_a(dc, sizeof name, name);
        return name;
    }
    PfSize extent(const std::u16string& text) const {
        PfSize size;
        pf_get_text_extent_point32_w(dc, text.data(), int32_t(text.size()), &size);
        return size;
    }
};

std::u16string sample = u"Quick brown fox, AVATAR To 0123";

TEST(GdiFont, WindowsFacesAreServedByTheirStandIns) {
    struct Case {
        const char* windows;
        const char* family;
        bool same_metrics;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans", true},          {"Times New Roman", "Liberation Serif", true},
        {"Courier New", "Liberation Mono", true},    {"Courier", "Liberation Mono", true},
        {"Calibri", "Carlito", true},                {"Tahoma", "Liberation Sans", false},
        {"Verdana", "DejaVu Sans", false},           {"Segoe UI", "Liberation Sans", false},
        {"MS Sans Serif", "Liberation Sans", false}, {"Lucida Sans Unicode", "DejaVu Sans", false},
        {"Arial Unicode MS", "Liberation Sans", false}, {"Georgia", "DejaVu Serif Condensed", false},
        {"Consolas", "DejaVu Sans Mono", false},     {"Lucida Console", "DejaVu Sans Mono", false},
        {"Lucida Sans Typewriter", "DejaVu Sans Mono", false},
        {"arial", "Liberation Sans", true},  // faces are named without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        // fc-match serves the stand-in's family itself: it is installed.
        ASSERT_NE(fc_match(c.family, "family").find(c.family), std::string::npos);
        FontDc windows(font_make(c.windows, -15));
        FontDc stand_in(font_make(c.family, -15));
        ASSERT_NE(windows.font, 0u);
        EXPECT_EQ(stand_in.face(), c.family);
        // Same file, same size: the same widths.
        EXPECT_EQ(windows.extent(sample), stand_in.extent(sample));
        std::string expected = c.same_metrics ? c.windows : c.family;
        if (std::strcmp(c.windows, "arial") == 0) expected = "Arial";
        EXPECT_EQ(windows.face(), expected);
    }
}

// The English-text average width of a face as it draws: its lower-case
// letters and the space weighted as the OS/2 table defines the average
// (per thousand), from the widths GetCharWidth32W gives at the DC's size.
double drawn_average(const FontDc& f) {
    static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                         56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2,  166};
    double sum = 0;
    for (int i = 0; i < 27; ++i) {
        char16_t c = i < 26 ? char16_t(u'a' + i) : u' ';
        int32_t w = 0;
        pf_get_char_width32_w(f.dc, c, c, &w);
        sum += kWeights[i] * w;
    }
    return sum / 1000.0;
}

TEST(GdiFont, SubstituteFacesKeepWindowsWidths) {
    // Each Windows face's average width of English text relative to Arial's
    // (from the Windows faces' own advances), and the stand-in it gets: the
    // installed face of its kind closest to that.
    struct Case {
        const char* windows;
        double relative;
        const char* stand_in;
        std::vector<const char*> others;  // the other candidates of its kind
    };
    const std::vector<const char*> sans = {"Liberation Sans", "DejaVu Sans", "DejaVu Sans Condensed", "Noto Sans"};
    const std::vector<const char*> serif = {"Liberation Serif", "DejaVu Serif", "DejaVu Serif Condensed", "Noto Serif"};
    const Case cases[] = {
        {"Tahoma", 917.0 / 913, "Liberation Sans", sans},
        {"Segoe UI", 908.0 / 913, "Liberation Sans", sans},
        {"Verdana", 1049.0 / 913, "DejaVu Sans", sans},
        {"MS Shell Dlg", 1.0, "Liberation Sans", sans},
        {"Georgia", 1.0, "DejaVu Serif Condensed", serif},
    };
    const int32_t big = -2048;  // an em of 2048 pixels: widths in font units
    FontDc arial(font_make("Arial", big));
    double arial_width = drawn_average(arial);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        FontDc windows(font_make(c.windows, big));
        EXPECT_EQ(windows.face(), c.stand_in);
        double off = std::fabs(drawn_average(windows) / arial_width - c.relative);
        EXPECT_LT(off, 0.05);
        for (const char* other : c.others) {
            FontDc candidate(font_make(other, big));
            EXPECT_LE(off, std::fabs(drawn_average(candidate) / arial_width - c.relative) + 1e-9) << other;
        }
    }
    // Windows' dialog base units (the average of "A..Za..z" rounded, and the
    // cell height): 6 across for 8-point Tahoma and MS Shell Dlg, 7 for
    // 9-point Segoe UI, at 96 dots per inch.
    const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct Units {
        const char* face;
        int32_t height;
        int32_t across;
    };
    for (const Units& u : {Units{"Tahoma", -11, 6}, Units{"MS Shell Dlg 2", -11, 6}, Units{"Segoe UI", -12, 7}}) {
        SCOPED_TRACE(u.face);
        FontDc f(font_make(u.face, u.height));
        int32_t cx = f.extent(letters).cx;
        EXPECT_EQ((cx / 26 + 1) / 2, u.across);
    }
}

TEST(GdiFont, AverageWidthTellsWhatTheFaceDraws) {
    // tmAveCharWidth is the average the face's own widths give, at every
    // size, whatever its file's table says: a wider face reads wider.
    for (const char* face : {"Arial", "Tahoma", "Verdana", "DejaVu Sans", "Noto Sans", "Times New Roman", "Georgia"}) {
        for (int32_t ppem : {11, 12, 16, 40}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(ppem));
            FontDc f(font_make(face, -ppem));
            PfTextMetricW tm;
            ASSERT_TRUE(pf_get_text_metrics_w(f.dc, &tm));
            EXPECT_NEAR(tm.ave_char_width, drawn_average(f), 1.0);
        }
    }
    FontDc dejavu(font_make("DejaVu Sans", -12)), arial(font_make("Arial", -12));
    PfTextMetricW a, d;
    pf_get_text_metrics_w(arial.dc, &a);
    pf_get_text_metrics_w(dejavu.dc, &d);
    EXPECT_GT(d.ave_char_width, a.ave_char_width);
}

TEST(GdiFont, HeavyFacesAreBoldAndUnknownFacesFallBack) {
    FontDc black(font_make("Arial Black", -15));
    FontDc bold(font_make("DejaVu Sans", -15, PF_FW_BOLD));
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(black.dc, &tm));
    EXPECT_EQ(tm.weight, 900);
    EXPECT_EQ(black.extent(sample), bold.extent(sample));

    // A face nobody has goes where fontconfig sends it.
    FontDc unknown(font_make("No Such Face Anywhere", -15));
    ASSERT_NE(unknown.font, 0u);
    EXPECT_EQ(unknown.face(), fc_match("No Such Face Anywhere", "family"));
    // No face at all: GDI's mapper picks by pitch and family.
    PfLogFontA lf;
    lf.height = -15;
    lf.pitch_and_family = PF_FIXED_PITCH;
    FontDc fixed(pf_create_font_indirect_a(&lf));
    EXPECT_EQ(fixed.face(), "Courier New");
    lf.pitch_and_family = PF_FF_ROMAN;
    FontDc roman(pf_create_font_indirect_a(&lf));
    EXPECT_EQ(roman.face(), "Times New Roman");
}

TEST(GdiFont, TextMetricsComeFromTheFileTables) {
    std::string file = fc_match("Liberation Sans", "file");
    FileNumbers n = file_numbers(file);
    ASSERT_TRUE(n.ok);
    for (int32_t ppem : {9, 12, 16, 33, 72}) {
        SCOPED_TRACE(ppem);
        FontDc f(font_make("Arial", -ppem));
        PfTextMetricW tm;
        ASSERT_TRUE(pf_get_text_metrics_w(f.dc, &tm));
        int32_t ascent = scaled(n.win_ascent, ppem, n.units_per_em);
        int32_t descent = scaled(n.win_descent, ppem, n.units_per_em);
        EXPECT_EQ(tm.ascent, ascent);
        EXPECT_EQ(tm.descent, descent);
        EXPECT_EQ(tm.height, ascent + descent);
        EXPECT_EQ(tm.internal_leading, ascent + descent - ppem);
        int32_t gap = n.line_gap - ((n.win_ascent + n.win_descent) - (n.hhea_ascender - n.hhea_descender));
        EXPECT_EQ(tm.external_leading, std::max(0, scaled(gap, ppem, n.units_per_em)));
        // The average width is what Windows reports for Arial: its OS/2
        // average of 904 units (the lower case and the space weighted by
        // English use), not Liberation's table, which averages every glyph.
        EXPECT_EQ(tm.ave_char_width, scaled(904, ppem, 2048));
        EXPECT_NE(n.avg_char_width, 904);
        EXPECT_EQ(tm.max_char_width, scaled(n.advance_max, ppem, n.units_per_em));
        EXPECT_EQ(tm.weight, n.weight_class);
        EXPECT_EQ(tm.italic, 0);
        EXPECT_EQ(tm.char_set, PF_ANSI_CHARSET);
        EXPECT_EQ(tm.digitized_aspect_y, 96);
        // Windows' inverted pitch bit: set, since Arial's pitch is variable.
        EXPECT_EQ(tm.pitch_and_family & 0x0F, PF_TMPF_FIXED_PITCH | PF_TMPF_VECTOR | PF_TMPF_TRUETYPE);
        EXPECT_EQ(tm.pitch_and_family & 0xF0, PF_FF_SWISS);
        // The cell height is the extent's height.
        EXPECT_EQ(f.extent(u"x").cy, tm.height);
    }
    // A positive height asks for the cell: the em is the cell's share of
    // the Windows ascent and descent, in whole pixels.
    FontDc cell(font_make("Arial", 40));
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(cell.dc, &tm));
    int32_t ppem = scaled(40 * n.units_per_em, 1, n.win_ascent + n.win_descent);
    EXPECT_EQ(tm.height - tm.internal_leading, ppem);
    EXPECT_NEAR(tm.height, 40, 1);
    EXPECT_EQ(tm.first_char, 0x1E);
    EXPECT_EQ(tm.last_char, 0xFF);
    EXPECT_EQ(tm.break_char, 0x20);
}

TEST(GdiFont, FixedPitchClearsTheInvertedBit) {
    FontDc mono(font_make("Courier New", -13));
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(mono.dc, &tm));
    EXPECT_EQ(tm.pitch_and_family & PF_TMPF_FIXED_PITCH, 0);
    EXPECT_EQ(tm.pitch_and_family & 0xF0, PF_FF_MODERN);
    EXPECT_EQ(mono.extent(u"iiii").cx, mono.extent(u"WWWW").cx);
    FontDc italic(pf_create_font_a(-13, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0, 0, 0, "Times New Roman"));
    ASSERT_TRUE(pf_get_text_metrics_a(italic.dc, &tm));
    EXPECT_NE(tm.italic, 0);
    EXPECT_EQ(tm.weight, 700);
    EXPECT_EQ(tm.pitch_and_family & 0xF0, PF_FF_ROMAN);
}

TEST(GdiFont, ExtentsMatchHarfBuzzWithoutKerning) {
    const std::u16string texts[] = {u"Hello, World", u"AVATAR To WAVE", u"fifl office", u"\u00C9t\u00E9 \u20AC5"};
    for (const char* face : {"Liberation Sans", "Liberation Serif", "Carlito", "DejaVu Sans"}) {
        std::string file = fc_match(face, "file");
        for (int32_t ppem : {11, 17, 40}) {
            FontDc f(font_make(face, -ppem));
            for (const std::u16string& text : texts) {
                SCOPED_TRACE(std::string(face) + " " + std::to_string(ppem));
                std::vector<int32_t> advances = hb_advances(file, ppem, text, false);
                int32_t reference = 0;
                for (int32_t a : advances) reference += a;
                ASSERT_GT(reference, 0);
                EXPECT_EQ(f.extent(text).cx, reference);
                // Per character, as GetTextExtentExPoint gives them.
                std::vector<int32_t> dx(text.size());
                PfSize size;
                int32_t fit = -1;
                ASSERT_TRUE(pf_get_text_extent_ex_point_w(f.dc, text.data(), int32_t(text.size()), reference - 1, &fit,
                                                          dx.data(), &size));
                ASSERT_EQ(advances.size(), text.size());
                int32_t sum = 0;
                for (size_t i = 0; i < text.size(); ++i) {
                    sum += advances[i];
                    EXPECT_EQ(dx[i], sum);
                }
                EXPECT_EQ(fit, int32_t(text.size()) - 1);
            }
        }
    }
}

TEST(GdiFont, EightBitTextReadsWindows1252) {
    FontDc f(font_make("Arial", -20));
    PfSize euro_a, euro_w;
    ASSERT_TRUE(pf_get_text_extent_point32_a(f.dc, "\x80 5", 3, &euro_a));
    ASSERT_TRUE(pf_get_text_extent_point32_w(f.dc, u"\u20AC 5", 3, &euro_w));
    EXPECT_EQ(euro_a, euro_w);
    int32_t width_a = 0, width_w = 0;
    ASSERT_TRUE(pf_get_char_width_a(f.dc, 0x80, 0x80, &width_a));
    ASSERT_TRUE(pf_get_char_width32_w(f.dc, 0x20AC, 0x20AC, &width_w));
    EXPECT_EQ(width_a, width_w);
    EXPECT_EQ(width_w, hb_width(fc_match("Liberation Sans", "file"), 20, u"\u20AC", false));
    // A code above 255 has no 8-bit form.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_char_width_a(f.dc, 0x41, 0x100, &width_a));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(GdiFont, AbcWidthsAddUpToTheAdvances) {
    FontDc f(pf_create_font_a(-30, 0, 0, 0, 400, 1, 0, 0, 0, 0, 0, 0, 0, "Times New Roman"));
    std::vector<PfAbc> abc(256);
    std::vector<int32_t> widths(256);
    ASSERT_TRUE(pf_get_char_abc_widths_a(f.dc, 0, 255, abc.data()));
    ASSERT_TRUE(pf_get_char_width_a(f.dc, 0, 255, widths.data()));
    bool overhang = false;
    for (int c = 0x20; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(abc[c].a + int32_t(abc[c].b) + abc[c].c, widths[c]);
        if (c != ' ' && c != 0xA0 && c != 0xAD) {
            EXPECT_GE(abc[c].b, 1u);
        }
        overhang |= abc[c].c < 0;
    }
    // Italic 'f' reaches past its advance.
    EXPECT_LT(abc['f'].c, 0);
    EXPECT_TRUE(overhang);
    // A space has no ink: its advance is all body.
    EXPECT_EQ(abc[' '].a, 0);
    EXPECT_EQ(abc[' '].c, 0);
    PfAbc w;
    ASSERT_TRUE(pf_get_char_abc_widths_w(f.dc, 'f', 'f', &w));
    EXPECT_EQ(w.a, abc['f'].a);
    EXPECT_EQ(w.b, abc['f'].b);
}

TEST(GdiFont, KerningPairsAreTheFontsOwn) {
    std::string file = fc_match("Liberation Sans", "file");
    for (int32_t ppem : {12, 48}) {
        SCOPED_TRACE(ppem);
        FontDc f(font_make("Arial", -ppem));
        uint32_t count = pf_get_kerning_pairs_w(f.dc, 0, nullptr);
        ASSERT_GT(count, 10u);
        std::vector<PfKerningPair> pairs(count);
        ASSERT_EQ(pf_get_kerning_pairs_w(f.dc, count, pairs.data()), count);
        for (const char16_t* text : {u"AV", u"To", u"LT"}) {
            std::u16string pair = text;
            int32_t amount = hb_width(file, ppem, pair, true) - hb_width(file, ppem, pair, false);
            ASSERT_NE(amount, 0);
            auto found = std::find_if(pairs.begin(), pairs.end(), [&](const PfKerningPair& p) {
                return p.first == pair[0] && p.second == pair[1];
            });
            ASSERT_NE(found, pairs.end());
            EXPECT_EQ(found->amount, amount);
        }
        for (const PfKerningPair& p : pairs) EXPECT_NE(p.amount, 0);
        // A pair the font does not kern is not listed.
        EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(), [](const PfKerningPair& p) {
                      return p.first == 'o' && p.second == 'o';
                  }),
                  0);
        PfKerningPair two[2];
        EXPECT_EQ(pf_get_kerning_pairs_w(f.dc, 2, two), 2u);
    }
}

TEST(GdiFont, SpacingWidensTheExtent) {
    FontDc f(font_make("Arial", -16));
    const std::u16string text = u"a b c";
    int32_t base = f.extent(text).cx;
    int32_t base_one = f.extent(u"a b").cx;
    EXPECT_EQ(pf_set_text_character_extra(f.dc, 2), 0);
    EXPECT_EQ(f.extent(text).cx, base + 2 * 5);
    pf_set_text_character_extra(f.dc, 0);
    ASSERT_TRUE(pf_set_text_justification(f.dc, 11, 2));
    EXPECT_EQ(f.extent(text).cx, base + 11);
    // Fewer breaks in the text than announced: only theirs is added (the
    // odd pixel goes to the first break).
    EXPECT_EQ(f.extent(u"a b").cx, base_one + 6);
    ASSERT_TRUE(pf_set_text_justification(f.dc, 0, 0));
    EXPECT_EQ(f.extent(text).cx, base);
}

TEST(GdiFont, MappingScalesTheFont) {
    FontDc f(font_make("Arial", -12));
    FontDc twice(font_make("Arial", -24));
    PfTextMetricA tm24;
    ASSERT_TRUE(pf_get_text_metrics_a(twice.dc, &tm24));
    pf_set_map_mode(f.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(f.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(f.dc, 2, 2, nullptr);
    // The font is 24 pixels to the em on the device; its numbers come back
    // in logical units.
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(f.dc, &tm));
    EXPECT_EQ(tm.height, (tm24.height + 1) / 2);
    EXPECT_EQ(f.extent(sample).cx, (twice.extent(sample).cx + 1) / 2);
}

TEST(GdiFont, LogFontsRoundTrip) {
    PfLogFontW w;
    w.height = -17;
    w.weight = 600;
    w.italic = 1;
    w.char_set = PF_GREEK_CHARSET;
    w.quality = PF_CLEARTYPE_QUALITY;
    std::u16string face = u"Caf\u00E9 Sans With A Very Long Name Indeed";
    // The face fills the whole field with no terminator: GDI keeps its
    // first 31 characters.
    std::copy(face.begin(), face.begin() + PF_LF_FACESIZE, w.face_name);
    face.resize(31);
    HFONT font = pf_create_font_indirect_w(&w);
    ASSERT_NE(font, 0u);
    EXPECT_EQ(pf_get_object_type(font), PF_OBJ_FONT);
    PfLogFontW back_w;
    PfLogFontA back_a;
    ASSERT_TRUE(pf_get_object_font_w(font, &back_w));
    ASSERT_TRUE(pf_get_object_font(font, &back_a));
    EXPECT_EQ(back_w.height, -17);
    EXPECT_EQ(back_w.weight, 600);
    EXPECT_EQ(std::u16string(back_w.face_name), face);
    EXPECT_EQ(back_a.char_set, PF_GREEK_CHARSET);
    EXPECT_EQ(back_a.quality, PF_CLEARTYPE_QUALITY);
    EXPECT_EQ(std::string(back_a.face_name), "Caf\xE9 Sans With A Very Long Name");
    EXPECT_TRUE(pf_delete_object(font));
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_object_font(font, &back_a));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    pf_last_error_set(0);
    EXPECT_EQ(pf_create_font_indirect_a(nullptr), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // Greek text in an 8-bit call reads code page 1253.
    PfLogFontA greek;
    greek.height = -14;
    greek.char_set = PF_GREEK_CHARSET;
    std::strcpy(greek.face_name, "Arial");
    FontDc g(pf_create_font_indirect_a(&greek));
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(g.dc, &tm));
    EXPECT_EQ(tm.char_set, PF_GREEK_CHARSET);
    PfSize alpha_a, alpha_w;
    ASSERT_TRUE(pf_get_text_extent_point32_a(g.dc, "\xE1", 1, &alpha_a));
    ASSERT_TRUE(pf_get_text_extent_point32_w(g.dc, u"\u03B1", 1, &alpha_w));
    EXPECT_EQ(alpha_a, alpha_w);
}

TEST(GdiFont, StockFontsAndTheDefault) {
    for (int32_t index : {PF_OEM_FIXED_FONT, PF_ANSI_FIXED_FONT, PF_ANSI_VAR_FONT, PF_SYSTEM_FONT,
                          PF_DEVICE_DEFAULT_FONT, PF_SYSTEM_FIXED_FONT, PF_DEFAULT_GUI_FONT}) {
        SCOPED_TRACE(index);
        HGDIOBJ font = pf_get_stock_object(index);
        EXPECT_EQ(pf_get_object_type(font), PF_OBJ_FONT);
        EXPECT_TRUE(pf_delete_object(font));  // stock objects are never deleted
        EXPECT_EQ(pf_get_object_type(font), PF_OBJ_FONT);
    }
    PfLogFontA gui;
    ASSERT_TRUE(pf_get_object_font(pf_get_stock_object(PF_DEFAULT_GUI_FONT), &gui));
    EXPECT_EQ(gui.height, -11);
    EXPECT_STREQ(gui.face_name, "MS Shell Dlg");
    // A new DC measures with the system font, a bold one.
    HDC dc = pf_create_compatible_dc(0);
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_FONT), pf_get_stock_object(PF_SYSTEM_FONT));
    PfTextMetricA tm;
    ASSERT_TRUE(pf_get_text_metrics_a(dc, &tm));
    EXPECT_EQ(tm.weight, 700);
    EXPECT_NEAR(tm.height, 16, 1);
    pf_delete_dc(dc);
}

TEST(GdiFont, TextFaceIsCutToTheBuffer) {
    FontDc f(font_make("Times New Roman", -12));
    EXPECT_EQ(pf_get_text_face_a(f.dc, 0, nullptr), 16);
    char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(pf_get_text_face_a(f.dc, 6, small), 6);
    EXPECT_STREQ(small, "Times");
    char16_t wide[40] = {};
    EXPECT_EQ(pf_get_text_face_w(f.dc, 40, wide), 16);
    EXPECT_EQ(std::u16string(wide), u"Times New Roman");
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_text_face_a(0x12345, 6, small), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
}

TEST(GdiFont, UnicodeRangesFollowTheCharacterMap) {
    FontDc f(font_make("Arial", -12));
    uint32_t size = pf_get_font_unicode_ranges(f.dc, nullptr, 0);
    ASSERT_GE(size, 20u);
    std::vector<uint8_t> buffer(size);
    auto* set = reinterpret_cast<PfGlyphSet*>(buffer.data());
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_font_unicode_ranges(f.dc, set, size - 4), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(pf_get_font_unicode_ranges(f.dc, set, size), size);
    EXPECT_EQ(set->size, size);
    EXPECT_EQ(size, 16 + 4 * set->range_count);
    const PfWcRange* ranges = set->ranges;
    uint32_t total = 0;
    auto holds = [&](char32_t c) {
        for (uint32_t i = 0; i < set->range_count; ++i)
            if (c >= ranges[i].low && c < uint32_t(ranges[i].low) + ranges[i].glyphs) return true;
        return false;
    };
    for (uint32_t i = 0; i < set->range_count; ++i) {
        total += ranges[i].glyphs;
        if (i > 0) {
            EXPECT_GT(ranges[i].low, ranges[i - 1].low + ranges[i - 1].glyphs);
        }
    }
    EXPECT_EQ(total, set->glyphs_supported);
    EXPECT_TRUE(holds(U'A'));
    EXPECT_TRUE(holds(U'\u20AC'));
    EXPECT_TRUE(holds(U'\u0416'));  // Liberation holds Cyrillic
    EXPECT_FALSE(holds(U'\u4E00'));
    EXPECT_FALSE(holds(U'\x01'));
}

struct Listed {
    std::vector<std::string> faces;
    std::vector<std::string> styles;
    std::vector<uint32_t> types;
    std::vector<uint8_t> pitches;
    std::vector<uint8_t> charsets;
    int32_t stop_after = -1;
};

int32_t collect(const PfLogFontA* font, const PfTextMetricA* metric, uint32_t type, intptr_t data) {
    auto* listed = reinterpret_cast<Listed*>(data);
    const auto* full = reinterpret_cast<const PfEnumLogFontExA*>(font);
    listed->faces.push_back(font->face_name);
    listed->styles.push_back(full->style);
    listed->types.push_back(type);
    listed->pitches.push_back(metric->pitch_and_family);
    listed->charsets.push_back(font->char_set);
    if (listed->stop_after >= 0 && int32_t(listed->faces.size()) >= listed->stop_after) return 0;
    return 53172;
}

TEST(GdiFont, EnumerationListsFamiliesAndTheSameMetricFaces) {
    Listed all;
    EXPECT_EQ(pf_enum_font_families_a(0, nullptr, collect, intptr_t(&all)), 53172);
    auto listed = [&](const char* face) { return std::count(all.faces.begin(), all.faces.end(), face); };
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "Calibri", "Liberation Sans", "DejaVu Sans",
                             "DejaVu Sans Mono", "Carlito"})
        EXPECT_EQ(listed(face), 1) << face;
    // Close stand-ins are served but not claimed.
    EXPECT_EQ(listed("Tahoma"), 0);
    EXPECT_EQ(listed("Segoe UI"), 0);
    // The machine may carry OpenType faces with PostScript outlines besides
    // (a test package's documentation can bring one), so only the faces the
    // project's packages install are asked to be TrueType.
    const std::set<std::string> truetype = {"Arial", "Times New Roman", "Courier New", "Calibri", "Liberation Sans",
                                            "Liberation Mono", "DejaVu Sans", "DejaVu Sans Mono", "Carlito"};
    for (size_t i = 0; i < all.faces.size(); ++i) {
        if (truetype.count(all.faces[i])) {
            EXPECT_EQ(all.types[i], PF_TRUETYPE_FONTTYPE) << all.faces[i];
        }
        bool mono = all.faces[i] == "Courier New" || all.faces[i] == "Liberation Mono" || all.faces[i] == "DejaVu Sans Mono";
        if (mono || all.faces[i] == "Arial") {
            EXPECT_EQ((all.pitches[i] & PF_TMPF_FIXED_PITCH) == 0, mono) << all.faces[i];
        }
    }

    // A face: its styles, once per character set with DEFAULT_CHARSET.
    Listed arial;
    PfLogFontA filter;
    filter.char_set = PF_DEFAULT_CHARSET;
    std::strcpy(filter.face_name, "Arial");
    EXPECT_EQ(pf_enum_font_families_ex_a(0, &filter, collect, intptr_t(&arial), 0), 53172);
    for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"})
        EXPECT_GT(std::count(arial.styles.begin(), arial.styles.end(), style), 0) << style;
    EXPECT_GT(std::count(arial.charsets.begin(), arial.charsets.end(), PF_RUSSIAN_CHARSET), 0);
    EXPECT_EQ(std::count(arial.faces.begin(), arial.faces.end(), std::string("Arial")), int64_t(arial.faces.size()));
    // One character set asked for: only it, each of the face's styles once.
    Listed greek;
    filter.char_set = PF_GREEK_CHARSET;
    pf_enum_font_families_ex_a(0, &filter, collect, intptr_t(&greek), 0);
    for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"})
        EXPECT_EQ(std::count(greek.styles.begin(), greek.styles.end(), style), 1) << style;
    EXPECT_EQ(std::count(greek.charsets.begin(), greek.charsets.end(), PF_GREEK_CHARSET), int64_t(greek.faces.size()));

    // Nothing listed answers 1; a callback answering 0 stops it.
    Listed none;
    std::strcpy(filter.face_name, "Tahoma");
    EXPECT_EQ(pf_enum_font_families_ex_a(0, &filter, collect, intptr_t(&none), 0), 1);
    EXPECT_TRUE(none.faces.empty());
    Listed stopped;
    stopped.stop_after = 3;
    EXPECT_EQ(pf_enum_font_families_a(0, nullptr, collect, intptr_t(&stopped)), 0);
    EXPECT_EQ(stopped.faces.size(), 3u);
}

// The child of the case below: the Greek styles of Arial in the fonts its
// FONTCONFIG_FILE names, a line each.
TEST(GdiFontCopiesChild, Run) {
    if (std::getenv("KX_FONT_COPIES_CHILD") == nullptr) GTEST_SKIP() << "run by GdiFont.AFaceInstalledTwiceIsListedOnce";
    Listed greek;
    PfLogFontA filter;
    filter.char_set = PF_GREEK_CHARSET;
    std::strcpy(filter.face_name, "Arial");
    pf_enum_font_families_ex_a(0, &filter, collect, intptr_t(&greek), 0);
    for (const std::string& style : greek.styles) std::printf("style %s\n", style.c_str());
    std::printf("end\n");
}

// A machine may hold a second copy of a face (a user's own folder, or
// /usr/local/share/fonts beside the package's): the family lists each of
// its styles once all the same. Fontconfig reads a configuration of two
// folders holding the same four files, in a process of its own.
TEST(GdiFont, AFaceInstalledTwiceIsListedOnce) {
    const std::string root = test_world::temp_folder("font-copies");
    ASSERT_FALSE(root.empty());
    const char* files[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                           "LiberationSans-BoldItalic.ttf"};
    for (const char* folder : {"/first", "/second"}) {
        ASSERT_EQ(mkdir((root + folder).c_str(), 0700), 0);
        for (const char* file : files) {
            std::ifstream in(std::string("/usr/share/fonts/truetype/liberation2/") + file, std::ios::binary);
            ASSERT_TRUE(in) << file;
            std::ofstream(root + folder + "/" + file, std::ios::binary) << in.rdbuf();
        }
    }
    std::ofstream(root + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << root << "/first</dir>\n<dir>"
                                        << root << "/second</dir>\n<cachedir>" << root << "/cache</cachedir>\n</fontconfig>\n";
    test_world::EnvSet config("FONTCONFIG_FILE", root + "/fonts.conf");
    FILE* child = test_support::self_child_start("GdiFontCopiesChild.Run", "KX_FONT_COPIES_CHILD", "1");
    ASSERT_NE(child, nullptr);
    std::vector<std::string> styles;
    for (std::string line; !(line = test_support::self_child_line(child, "")).empty() && line != "end\n";)
        if (line.rfind("style ", 0) == 0) styles.push_back(line.substr(6, line.size() - 7));
    EXPECT_EQ(test_support::self_child_end(child), 0);
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(styles, (std::vector<std::string>{"Bold", "Bold Italic", "Italic", "Regular"}));
}

TEST(GdiFont, BadHandlesAndArguments) {
    PfTextMetricA tm;
    PfSize size;
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_text_metrics_a(0x7001, &tm));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    HDC dc = pf_create_compatible_dc(0);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_text_extent_point32_w(dc, nullptr, 3, &size));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(pf_get_text_extent_point32_w(dc, nullptr, 0, &size));
    EXPECT_EQ(size.cx, 0);
    PfAbc abc[2];
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_char_abc_widths_a(dc, 'b', 'a', abc));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // Selecting a font into an information context works: it measures.
    HDC ic = pf_create_display_ic();
    HFONT font = font_make("Arial", -12);
    HGDIOBJ old = pf_select_object(ic, font);
    ASSERT_TRUE(pf_get_text_extent_point32_a(ic, "Arial", 5, &size));
    EXPECT_EQ(size.cx, hb_width(fc_match("Liberation Sans", "file"), 12, u"Arial", false));
    pf_select_object(ic, old);
    pf_delete_object(font);
    pf_delete_dc(ic);
    // Heights at the ends of the range are kept to a size the device can
    // hold, and still measure and draw.
    for (int32_t height : {INT32_MIN, INT32_MAX}) {
        HFONT huge = font_make("Arial", height);
        ASSERT_NE(huge, 0u);
        old = pf_select_object(dc, huge);
        PfTextMetricA tm;
        ASSERT_TRUE(pf_get_text_metrics_a(dc, &tm));
        EXPECT_GT(tm.height, 10000);
        EXPECT_TRUE(pf_get_text_extent_point32_a(dc, "W", 1, &size));
        pf_select_object(dc, old);
        pf_delete_object(huge);
    }
    pf_delete_dc(dc);
}

// The screen's font smoothing follows fontconfig's sub-pixel order: any
// order is ClearType, none (or a file that cannot be read) standard; the
// override fixes the answer until it is cleared.
TEST(FontSmoothing, FromFontconfigSubpixelOrder) {
    const std::string folder = test_world::temp_folder("smoothing");
    ASSERT_FALSE(folder.empty());
    auto conf = [&](const char* name, const char* rgba) {
        const std::string path = folder + "/" + name;
        test_world::write_file(path, std::string("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                                 "<match target=\"pattern\"><edit name=\"rgba\" mode=\"assign\">"
                                                 "<const>") + rgba + "</const></edit></match>\n</fontconfig>\n");
        return path;
    };
    struct Row {
        std::string file;
        uint32_t type;
        const char* note;
    } rows[] = {
        {conf("none.conf", "none"), PF_FONT_SMOOTHING_STANDARD, "grey smoothing"},
        {conf("rgb.conf", "rgb"), PF_FONT_SMOOTHING_CLEARTYPE, "horizontal sub-pixels"},
        {conf("vbgr.conf", "vbgr"), PF_FONT_SMOOTHING_CLEARTYPE, "vertical sub-pixels"},
        {folder + "/missing.conf", PF_FONT_SMOOTHING_STANDARD, "no such file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(pf_font_smoothing_type_from(r.file.c_str()), r.type);
    }
    const uint32_t before = pf_font_smoothing_type_override(PF_FONT_SMOOTHING_STANDARD);
    EXPECT_EQ(pf_font_smoothing_type(), PF_FONT_SMOOTHING_STANDARD);
    pf_font_smoothing_type_override(PF_FONT_SMOOTHING_CLEARTYPE);
    EXPECT_EQ(pf_font_smoothing_type(), PF_FONT_SMOOTHING_CLEARTYPE);
    pf_font_smoothing_type_override(0);
    EXPECT_EQ(pf_font_smoothing_type(), pf_font_smoothing_type_from(nullptr));
    pf_font_smoothing_type_override(before);
}

}  // namespace
}  // namespace kx
