// The text layout, timed in alternating rounds against outside references
// (bench/paired_rounds.h):
// - 1 MB of UTF-16 text broken into lines at 600 pixels and measured,
//   against Pango breaking the same text (UTF-8) in the same face and pixel
//   size at the same width and counting its lines;
// - one character typed into the middle of that text and the lines broken
//   again around it, against breaking the whole text afresh (the goal is
//   1/100 of it or less);
// - a screenful (40 lines) of laid-out text drawn with its stored advances,
//   against the same lines shaped with HarfBuzz and drawn with
//   cairo_show_glyphs on a Cairo image surface.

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
#include "draw/kx_device_context.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi.h"

namespace kx {
namespace {

// The unit is UTF-16 code units of two bytes: 524,288 of them make 1 MiB.
constexpr size_t text_units = (1 << 20) / 2;
constexpr int width = 600;
constexpr int screen_lines = 40;

// Asks fontconfig for the closest match, which can be another face when the named one is not
// installed; the path stays empty when nothing matches.
std::string liberation_sans_file()
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        // The string belongs to the matched pattern, so it is copied into path before the pattern
        // is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// Paragraphs of words, a line break after every 12 to 40 words, until the
// text holds about 1 MB of UTF-16.
std::u16string document()
{
    const char16_t* words[] = {u"The", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dog.", u"Re:",
                               u"Meeting", u"notes", u"(draft)", u"AVAWAY", u"Tomorrow,", u"caf\u00E9", u"na\u00EFve",
                               u"\u00FCber", u"r\u00E9sum\u00E9", u"1,234.56", u"e-mail", u"configuration",
                               u"administrator", u"a", u"of", u"to"};
    std::u16string s;
    // The fixed seed gives the same text in every run. The first step wraps to 3429651764; shifted
    // right by 8 and taken modulo the 25 words it gives 2, "brown".
    uint32_t r = 7;
    int in_paragraph = 0, paragraph = 20;
    // The size is tested only between words, so the text can pass text_units by up to 14 units: a
    // 13-letter word and a line break added at one unit short.
    while (s.size() < text_units) {
        r = r * 1103515245u + 12345u;
        s += words[(r >> 8) % (sizeof words / sizeof words[0])];
        if (++in_paragraph >= paragraph) {
            s += u"\r\n";
            in_paragraph = 0;
            paragraph = 12 + static_cast<int>((r >> 16) % 29);
        } else {
            s += u' ';
        }
    }
    return s;
}

// Encodes each unit by itself and does not join surrogate pairs, so the input must stay within the
// Basic Multilingual Plane, as the words above do. U+00E9 becomes the bytes C3 A9.
std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Ours {
    HDC hdc = pf_create_compatible_dc(0);
    HBITMAP bitmap = pf_create_bitmap(width + 40, 800, 1, 32, nullptr);
    // Declared before the two layouts, which are given its address: members are destroyed in
    // reverse order, so it outlives both.
    DeviceContext dc;
    TextLayout layout;
    TextLayout screen;
    int ppem = 0;
    explicit Ours(const std::u16string& text)
    {
        pf_select_object(hdc, bitmap);
        dc.hdc_set(hdc);
        FontData* f = dc.font_push(layout.font, true);
        // Height without internal leading is the em size in pixels. Reference is built with this
        // number, so that both sides set their type at the same size.
        ppem = f->height - f->internal_leading;
        dc.font_pop();
        layout.char_size = 2;
        layout.dc_set(&dc);
        layout.width_set(width);
        layout.text_set_w(text.c_str());
        screen.char_size = 2;
        screen.dc_set(&dc);
        screen.width_set(width);
        screen.max_lines = screen_lines;
        // 20,000 units allow 500 for each of the 40 lines, so the screenful need not take in the
        // whole text.
        screen.text_set_w(text.substr(0, 200 * 100).c_str());
        // Breaks the lines now, so that screen_line() can read them and draw() is not timed with
        // that work.
        screen.line_count();
    }
    ~Ours()
    {
        // The body runs before the members are destroyed, so dc lets go of the handle before it is
        // deleted. The bitmap goes last because it is still selected into that device context.
        dc.hdc_set(0);
        pf_delete_dc(hdc);
        pf_delete_object(bitmap);
    }
    int full()
    {
        // Without the drop, line_count() could answer from the lines already broken and there
        // would be nothing to time.
        layout.layout_drop();
        return layout.line_count();
    }
    // Calls are meant to alternate between inserting and erasing, so that the text keeps its
    // length over many rounds. The middle is taken afresh from the current length each time.
    int edit(bool insert)
    {
        const int middle = layout.length_chars() / 2;
        if (insert)
            layout.char_insert(u'x', middle);
        else
            layout.erase(middle, 1);
        return layout.line_count();
    }
    void draw() { screen.draw(&dc, 20, 0); }
    // Returns a copy of line n's text; n must be a line that exists, as the pointer is used
    // without a test.
    std::u16string screen_line(int n)
    {
        const TextBoxLine* l = screen.lines.get(n);
        return std::u16string(screen.text.data_w() + l->start, static_cast<size_t>(l->length));
    }
};

// The initialisers run in declaration order, and several use an earlier member: the context needs
// the map, the layout the context, and cr the surface.
struct Reference {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width + 40, 800);
    cairo_t* cr = cairo_create(surface);
    FT_Library ft = nullptr;
    FT_Face ft_face = nullptr;
    hb_font_t* hb = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();
    std::vector<std::string> lines;
    int ppem;
    Reference(const std::string& text, int pixels) : ppem(pixels)
    {
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, "Liberation Sans");
        // An absolute size is in device units, not points, so the screen resolution does not scale
        // it. Pango counts 1024 units to the pixel: 600 pixels of width below become 614,400.
        pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        FT_Init_FreeType(&ft);
        FT_New_Face(ft, liberation_sans_file().c_str(), 0, &ft_face);
        // The size must be set before the HarfBuzz font is created, because that font takes its
        // scale from the face's current size.
        FT_Set_Pixel_Sizes(ft_face, 0, static_cast<FT_UInt>(pixels));
        hb = hb_ft_font_create_referenced(ft_face);
        cairo_face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    }
    // The default font map is owned by Pango, so it is not released here.
    ~Reference()
    {
        g_object_unref(layout);
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        hb_buffer_destroy(buffer);
        hb_font_destroy(hb);
        cairo_font_face_destroy(cairo_face);
    }
    int line_count()
    {
        // Pango keeps its broken lines; this call discards them, so that the count below lays the
        // text out again.
        pango_layout_context_changed(layout);
        return pango_layout_get_line_count(layout);
    }
    void draw()
    {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_face(cr, cairo_face);
        cairo_set_font_size(cr, ppem);
        std::vector<cairo_glyph_t> glyphs;
        // Cairo places glyphs by their baseline, so the first line starts one em down, not at 0.
        double y = ppem;
        for (const std::string& line : lines) {
            // After shaping, the buffer holds glyphs instead of text, so it is emptied for each
            // line. This also resets script and direction, which are then guessed again.
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, line.c_str(), static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(hb, buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
            glyphs.resize(n);
            double x = 20;
            for (unsigned i = 0; i < n; ++i) {
                // Once shaped, the codepoint field holds a glyph index in the font, which is what
                // Cairo expects.
                glyphs[i].index = info[i].codepoint;
                // Positions come in 64ths of a pixel: an advance of 416 moves x by 6.5.
                glyphs[i].x = x + pos[i].x_offset / 64.0;
                glyphs[i].y = y;
                x += pos[i].x_advance / 64.0;
            }
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(n));
            y += ppem * 1.15;
        }
        cairo_surface_flush(surface);
    }
};

// Collects the results of the timed layout calls, so that their work has a visible use and is not
// optimised away.
int64_t g_sink = 0;

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    static const std::u16string text = document();
    // Static, like the text and the reference, so that the timed lambdas can use them without
    // captures. This one comes first because the reference needs its pixel size.
    static Ours ours(text);
    static Reference reference(utf8(text), ours.ppem);
    // The reference draws the very lines our layout broke, so both sides show the same strings;
    // the screen layout must hold all 40.
    for (int i = 0; i < screen_lines; ++i)
        reference.lines.push_back(utf8(ours.screen_line(i)));

    const int our_lines = ours.full();
    const int pango_lines = reference.line_count();
    pair_note("lines of 1 MB at " + std::to_string(width) + " px: ours " + std::to_string(our_lines) + ", Pango " +
              std::to_string(pango_lines));

    // The last argument is the text's size in bytes, two per unit.
    register_pair("Layout of 1 MB at 600 px vs Pango", timed([] { g_sink += ours.full(); }),
                  timed([] { g_sink += reference.line_count(); }), 7, static_cast<double>(text.size() * 2));
    // Flipped after each edit, so insertions and erasures take turns across the rounds.
    static bool insert = true;
    register_pair("One character typed in the middle of 1 MB vs a full layout", timed([] {
                      g_sink += ours.edit(insert);
                      insert = !insert;
                  }),
                  timed([] { g_sink += ours.full(); }), 15);
    // Both sides draw the screenful 20 times per call, which lengthens the timed span without
    // changing the ratio.
    register_pair("A screenful drawn (40 lines) vs Cairo + HarfBuzz", timed([] {
                      for (int i = 0; i < 20; ++i)
                          ours.draw();
                  }),
                  timed([] {
                      for (int i = 0; i < 20; ++i)
                          reference.draw();
                  }),
                  15);
    const int status = run_pairs(argc, argv, "Text layout / Pango, full layout and Cairo + HarfBuzz time ratio");
    // Drops Pango's default map; the static reference, destroyed after main, still holds the map
    // through its context.
    pango_cairo_font_map_set_default(nullptr);
    // The masked term is zero whatever the sum, so the status is unchanged while g_sink is still
    // read.
    return status + static_cast<int>(g_sink & 0);
}
