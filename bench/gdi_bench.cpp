// The drawing layer's overhead: 10,000 mixed text draws and blits on a
// 1920 x 1080 surface through our device context, against plain Cairo
// doing the same work (the text shaped with HarfBuzz and shown with
// cairo_show_glyphs in the same face and size, the tiles painted with
// CAIRO_OPERATOR_SOURCE), timed in alternating rounds (bench/paired_rounds.h).
// A subject line in six scripts, which needs fallback faces, itemising and
// right-to-left order, is measured against Pango laying out and drawing the
// same text afresh each time (as the device context does), since plain
// HarfBuzz does none of that.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/paired_rounds.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_font.h"

namespace kx {
namespace {

constexpr int32_t width = 1920;
constexpr int32_t height = 1080;
constexpr int32_t tile = 64;
constexpr int operations = 10000;
constexpr int32_t pixel_size = 13;
const char16_t text[] = u"Re: Meeting notes (draft)";
constexpr uint32_t text_length = sizeof(text) / sizeof(text[0]) - 1;
const char16_t scripts[] = u"Re: \u4F1A\u8BAE \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD "
                           u"\u0928\u092E\u0938\u094D\u0924\u0947 \U0001F600 notes";
constexpr uint32_t scripts_length = sizeof(scripts) / sizeof(scripts[0]) - 1;
const char scripts_utf8[] = "Re: \u4F1A\u8BAE \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD "
                            "\u0928\u092E\u0938\u094D\u0924\u0947 \U0001F600 notes";

// The same pseudo-random places on both sides.
struct Place {
    int32_t x, y;
};
std::vector<Place> places() {
    std::vector<Place> out;
    uint32_t s = 12345;
    for (int i = 0; i < operations; ++i) {
        s = s * 1103515245u + 12345u;
        int32_t x = int32_t((s >> 8) % uint32_t(width - 200));
        s = s * 1103515245u + 12345u;
        int32_t y = int32_t((s >> 8) % uint32_t(height - tile));
        out.push_back({x, y});
    }
    return out;
}

std::string liberation_sans_file() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = reinterpret_cast<char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// Ours: a memory DC over a 32-bit bitmap, a font from a LOGFONT, a tile
// in a second memory DC.
struct Ours {
    HDC dc = pf_create_compatible_dc(0);
    HDC tile_dc = pf_create_compatible_dc(0);
    HBITMAP bitmap = pf_create_bitmap(width, height, 1, 32, nullptr);
    HBITMAP tile_bitmap = pf_create_bitmap(tile, tile, 1, 32, nullptr);
    HFONT font = 0;
    Ours() {
        pf_select_object(dc, bitmap);
        pf_select_object(tile_dc, tile_bitmap);
        for (int32_t y = 0; y < tile; ++y)
            for (int32_t x = 0; x < tile; ++x) pf_set_pixel_v(tile_dc, x, y, pf_rgb(uint8_t(x * 4), uint8_t(y * 4), 128));
        PfLogFontW lf{};
        lf.height = -pixel_size;
        lf.weight = 400;
        lf.quality = 4;  // antialiased
        std::u16string face = u"Liberation Sans";
        for (size_t i = 0; i < face.size(); ++i) lf.face_name[i] = face[i];
        font = pf_create_font_indirect_w(&lf);
        pf_select_object(dc, font);
        pf_set_bk_mode(dc, PF_TRANSPARENT);
        pf_set_text_color(dc, pf_rgb(250, 250, 250));
    }
    void text_at(const Place& p) { pf_ext_text_out_w(dc, p.x, p.y, 0, nullptr, text, text_length, nullptr); }
    void blit_at(const Place& p) { pf_bit_blt(dc, p.x, p.y, tile, tile, tile_dc, 0, 0, PF_SRCCOPY); }
    void scripts_at(const Place& p) {
        pf_ext_text_out_w(dc, p.x, p.y, 0, nullptr, scripts, scripts_length, nullptr);
    }
};

// Pango over the same kind of surface: the layout's text set again for
// each draw, so that it is itemised, shaped and ordered each time.
struct Pango {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    Pango() {
        PangoFontDescription* d = pango_font_description_from_string("Liberation Sans");
        pango_font_description_set_absolute_size(d, pixel_size * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
        cairo_set_source_rgb(cr, 250 / 255.0, 250 / 255.0, 250 / 255.0);
    }
    void scripts_at(const Place& p) {
        pango_layout_set_text(layout, scripts_utf8, -1);
        cairo_move_to(cr, p.x, p.y);
        pango_cairo_show_layout(cr, layout);
    }
};

template <class Side>
TimedRun run_scripts(Side& side, const std::vector<Place>& at) {
    return timed([&side, &at] {
        for (int i = 0; i < operations; ++i) side.scripts_at(at[size_t(i)]);
    });
}

// Plain Cairo: an RGB24 image surface, the face through cairo-ft and
// HarfBuzz, the tile as an image surface.
struct Plain {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_t* tile_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, tile, tile);
    cairo_t* cr = cairo_create(surface);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* font_face = nullptr;
    hb_font_t* hb_font = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();
    std::vector<cairo_glyph_t> glyphs;
    Plain() {
        uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile_surface));
        int stride = cairo_image_surface_get_stride(tile_surface) / 4;
        for (int32_t y = 0; y < tile; ++y)
            for (int32_t x = 0; x < tile; ++x) px[y * stride + x] = uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 128;
        cairo_surface_mark_dirty(tile_surface);
        FT_Init_FreeType(&library);
        FT_New_Face(library, liberation_sans_file().c_str(), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, pixel_size);
        font_face = cairo_ft_font_face_create_for_ft_face(face, 0);
        hb_font = hb_ft_font_create_referenced(face);
        cairo_set_font_face(cr, font_face);
        cairo_set_font_size(cr, pixel_size);
        cairo_set_source_rgb(cr, 250 / 255.0, 250 / 255.0, 250 / 255.0);
    }
    void text_at(const Place& p) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), int(text_length), 0, int(text_length));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(hb_font, buffer, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        glyphs.resize(n);
        double x = p.x;
        double y = p.y + face->size->metrics.ascender / 64.0;
        for (unsigned i = 0; i < n; ++i) {
            glyphs[i] = {info[i].codepoint, x + pos[i].x_offset / 64.0, y - pos[i].y_offset / 64.0};
            x += pos[i].x_advance / 64.0;
        }
        cairo_show_glyphs(cr, glyphs.data(), int(n));
    }
    void blit_at(const Place& p) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, tile_surface, p.x, p.y);
        cairo_rectangle(cr, p.x, p.y, tile, tile);
        cairo_fill(cr);
        cairo_restore(cr);
    }
};

template <class Side>
TimedRun run(Side& side, const std::vector<Place>& at, int mode) {
    return timed([&side, &at, mode] {
        for (int i = 0; i < operations; ++i) {
            bool text_turn = mode == 0 || (mode == 2 && i % 2 == 0);
            if (text_turn) side.text_at(at[size_t(i)]);
            else side.blit_at(at[size_t(i)]);
        }
    });
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    using namespace kx;
    pair_rounds_parse(argc, argv);
    static std::vector<Place> at = places();
    static Ours ours;
    static Plain plain;
    // Both sides must really draw: one string's ink, counted on each.
    ours.text_at(Place{0, 0});
    plain.text_at(Place{0, 0});
    cairo_surface_flush(plain.surface);
    int ink_ours = 0, ink_plain = 0;
    const auto* plain_px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(plain.surface));
    const int plain_stride = cairo_image_surface_get_stride(plain.surface) / 4;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            ink_ours += (pf_get_pixel(ours.dc, x, y) & 0xFF) != 0;
            ink_plain += (plain_px[y * plain_stride + x] & 0xFF) != 0;
        }
    std::printf("ink pixels of one string: ours %d, plain Cairo %d\n", ink_ours, ink_plain);
    register_pair("Text (10k draws)", run(ours, at, 0), run(plain, at, 0), 15);
    register_pair("Blits (10k 64x64)", run(ours, at, 1), run(plain, at, 1), 15);
    register_pair("Mixed (10k, half each)", run(ours, at, 2), run(plain, at, 2), 15);
    static Pango pango;
    ours.scripts_at(Place{0, 0});
    pango.scripts_at(Place{0, 0});
    register_pair("Six scripts vs Pango (10k draws)", run_scripts(ours, at), run_scripts(pango, at), 7);
    int status = run_pairs(argc, argv, "Our device context / plain Cairo (last row: Pango) time ratio");
    // Pango's font map holds fontconfig's caches: it goes before the
    // drawing layer gives fontconfig back at exit.
    g_object_unref(pango.layout);
    pango.layout = nullptr;
    cairo_destroy(pango.cr);
    pango.cr = nullptr;
    pango_cairo_font_map_set_default(nullptr);
    return status;
}
