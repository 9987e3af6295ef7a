#pragma once
// The reference side of the painting benches: rows of text drawn the plain
// way, HarfBuzz shaping DejaVu Sans at 12 pt (96 dpi) and Cairo drawing the
// glyphs into an image, with nothing of ours in between.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <string>
#include <vector>

namespace kx {

struct CairoText {
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();
    cairo_surface_t* surface;
    cairo_t* cr;
    cairo_font_face_t* cairo_face = nullptr;
    std::vector<cairo_glyph_t> glyphs;
    bool ready = false;

    CairoText(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface))
    {
        FcInit();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && FT_Init_FreeType(&ft) == 0 &&
            FT_New_Face(ft, reinterpret_cast<const char*>(file), 0, &face) == 0) {
            FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
            font = hb_ft_font_create_referenced(face);
            cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
            cairo_set_font_face(cr, cairo_face);
            cairo_set_font_size(cr, 16);
            ready = true;
        }
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    ~CairoText()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        if (cairo_face)
            cairo_font_face_destroy(cairo_face);
        hb_buffer_destroy(buffer);
        if (font)
            hb_font_destroy(font);
        if (ft)
            FT_Done_FreeType(ft);
    }
    CairoText(const CairoText&) = delete;
    CairoText& operator=(const CairoText&) = delete;

    // Shapes the text into the buffer; its width in pixels.
    int shape(const std::u16string& text)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        int w = 0;
        for (unsigned i = 0; i < n; ++i)
            w += pos[i].x_advance;
        return w / 64;
    }

    // Draws the text shaped last in black from x on the baseline.
    void draw_shaped(double x, double baseline)
    {
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        glyphs.resize(n);
        double pen = x;
        for (unsigned g = 0; g < n; ++g) {
            glyphs[g].index = info[g].codepoint;
            glyphs[g].x = pen + pos[g].x_offset / 64.0;
            glyphs[g].y = baseline - pos[g].y_offset / 64.0;
            pen += pos[g].x_advance / 64.0;
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_show_glyphs(cr, glyphs.data(), int(n));
    }
};

} // namespace kx
