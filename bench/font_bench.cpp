// Fonts on a device context, timed in alternating rounds against outside
// references (bench/paired_rounds.h):
// - 1,000,000 font push and pop pairs over four descriptions (the key text
//   formatted, looked up and the font selected and deselected each time),
//   against Pango's font map loading the same four descriptions, which is
//   its cached look-up of a font;
// - the width of 1 MB of text measured line by line with FontData's
//   text_width_w, against HarfBuzz shaping the same lines in the same face
//   and size and adding up the advances: once for Western text (the
//   per-character tables) and once for text mixing Latin with CJK, Arabic,
//   Hebrew and emoji (lines that need shaping go through the platform's
//   own shaping, with fallback faces, which HarfBuzz alone does not do).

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
#include "draw/kx_font.h"
#include "platform/gdi/pf_gdi.h"

namespace kx {
namespace {

constexpr int pushes = 1000000;
constexpr size_t text_bytes = 1 << 20;

const char* const faces[] = {"Arial", "Arial", "Times New Roman", "Arial"};
const double sizes[] = {10.0, 12.0, 10.0, 9.0};
const uint32_t styles[] = {0, 0, 0, FONT_BOLD};

std::string liberation_sans_file()
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// Lines of about 80 units cut from words drawn in turn from the list until
// the text holds about 1 MB of UTF-16.
std::vector<std::u16string> lines_of(const std::vector<std::u16string>& words)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t total = 0;
    uint32_t s = 7;
    while (total < text_bytes / 2) {
        s = s * 1103515245u + 12345u;
        const std::u16string& w = words[(s >> 8) % words.size()];
        if (!line.empty() && line.size() + w.size() + 1 > 80) {
            total += line.size();
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            line += u' ';
        line += w;
    }
    return lines;
}

std::vector<std::u16string> western_lines()
{
    return lines_of({u"The", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dog.", u"Re:", u"Meeting",
                     u"notes", u"(draft)", u"AVAWAY", u"Tomorrow,", u"caf\u00E9", u"na\u00EFve", u"\u0141\u00F3d\u017A",
                     u"\u00FCber", u"r\u00E9sum\u00E9", u"\u20AC100", u"1,234.56", u"e-mail", u"\u201Cquoted\u201D"});
}

std::vector<std::u16string> mixed_lines()
{
    return lines_of({u"The", u"quick", u"brown", u"fox", u"Meeting", u"notes", u"\u4F1A\u8BAE",
                     u"\u8BB0\u5F55\u3002", u"\u0645\u0631\u062D\u0628\u0627", u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                     u"\u05E9\u05DC\u05D5\u05DD", u"\U0001F600", u"caf\u00E9", u"\u00FCber", u"Re:", u"(draft)"});
}

// Our side: a device context on a memory DC.
struct Ours {
    HDC hdc = pf_create_compatible_dc(0);
    DeviceContext dc;
    std::vector<FontDescriptor> descriptors;
    Ours()
    {
        dc.hdc_set(hdc);
        for (int i = 0; i < 4; ++i)
            descriptors.emplace_back(faces[i], styles[i], sizes[i]);
    }
    ~Ours()
    {
        dc.hdc_set(0);
        pf_delete_dc(hdc);
    }
    void push_pop(int n)
    {
        for (int i = 0; i < n; ++i) {
            dc.font_push(descriptors[static_cast<size_t>(i & 3)], true);
            dc.font_pop();
        }
    }
    int64_t widths(const std::vector<std::u16string>& lines)
    {
        FontData* f = dc.font_push(descriptors[0], true);
        int64_t total = 0;
        for (const std::u16string& line : lines)
            total += f->text_width_w(line.c_str(), static_cast<int>(line.size()), hdc);
        dc.font_pop();
        return total;
    }
    int ppem()
    {
        FontData* f = dc.font_push(descriptors[0], true);
        const int p = f->height - f->internal_leading;
        dc.font_pop();
        return p;
    }
};

// The references: Pango's font map, and HarfBuzz in Liberation Sans.
struct Reference {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    std::vector<PangoFontDescription*> descriptions;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();
    explicit Reference(int ppem)
    {
        for (int i = 0; i < 4; ++i) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, faces[i]);
            pango_font_description_set_size(d, static_cast<int>(sizes[i] * PANGO_SCALE));
            pango_font_description_set_weight(d, styles[i] & FONT_BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            descriptions.push_back(d);
        }
        blob = hb_blob_create_from_file(liberation_sans_file().c_str());
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        hb_font_set_scale(font, ppem, ppem);
    }
    ~Reference()
    {
        for (PangoFontDescription* d : descriptions)
            pango_font_description_free(d);
        g_object_unref(context);
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    void load(int n)
    {
        for (int i = 0; i < n; ++i) {
            PangoFont* f = pango_font_map_load_font(map, context, descriptions[static_cast<size_t>(i & 3)]);
            g_object_unref(f);
        }
    }
    int64_t widths(const std::vector<std::u16string>& lines)
    {
        int64_t total = 0;
        for (const std::u16string& line : lines) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(line.c_str()), static_cast<int>(line.size()),
                                0, static_cast<int>(line.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
            for (unsigned i = 0; i < n; ++i)
                total += pos[i].x_advance;
        }
        return total;
    }
};

int64_t g_sink = 0;

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    static Ours ours;
    static Reference reference(ours.ppem());
    static const std::vector<std::u16string> western = western_lines();
    static const std::vector<std::u16string> mixed = mixed_lines();
    double bytes_western = 0, bytes_mixed = 0;
    for (const auto& l : western)
        bytes_western += static_cast<double>(l.size() * 2);
    for (const auto& l : mixed)
        bytes_mixed += static_cast<double>(l.size() * 2);
    // Both sides measure the same text: the totals, side by side.
    std::printf("widths of the Western text: ours %lld, HarfBuzz %lld pixels\n",
                static_cast<long long>(ours.widths(western)), static_cast<long long>(reference.widths(western)));

    register_pair("Font push+pop (1M) vs Pango load",
                  timed([] { ours.push_pop(pushes); }), timed([] { reference.load(pushes); }), 9);
    pair_note([] {
        for (const PairResult& r : pair_results())
            if (r.label.rfind("Font push", 0) == 0)
                return "one push and pop: " + std::to_string(r.ours / pushes * 1e9) + " ns (Pango load " +
                       std::to_string(r.theirs / pushes * 1e9) + " ns)";
        return std::string();
    });
    register_pair("text_width_w, 1 MB Western vs hb_shape", timed([] { g_sink += ours.widths(western); }),
                  timed([] { g_sink += reference.widths(western); }), 9, bytes_western);
    register_pair("text_width_w, 1 MB mixed scripts vs hb_shape", timed([] { g_sink += ours.widths(mixed); }),
                  timed([] { g_sink += reference.widths(mixed); }), 5, bytes_mixed);
    const int status = run_pairs(argc, argv, "Fonts on our device context / Pango and HarfBuzz time ratio");
    pango_cairo_font_map_set_default(nullptr);
    return status + static_cast<int>(g_sink & 0);
}
