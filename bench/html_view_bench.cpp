// The HTML view from load to first paint (read and clean into the document
// tree, write for the engine with the quirks, lay out at 800 pixels with
// words reordered for right-to-left lines, paint 800 x 1000) against the
// bare engine doing the same document: litehtml's createFromUTF8, render
// and draw with a minimal container that measures and draws text through
// the same platform fonts, over the same master style sheet. Documents of
// 5, 50 and 500 KB of clean mail HTML (tables, paragraphs, lists, links,
// inline styles). A re-layout at a new width is paired with a load of the
// same document. The run notes the process's peak memory.

#include "bench/paired_rounds.h"

#include "draw/browser/kx_html_view.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"

#include <litehtml/litehtml.h>

#include <sys/resource.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

std::string document_of(size_t bytes)
{
    std::string html = "<html><head><title>Weekly letter</title><style>.lead{font-size:18px;color:#333}"
                       " td.side{background:#f4f4f4}</style></head><body bgcolor=#eeeeee>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 align=center cellpadding=8 bgcolor=white><tr><td class=side width=150>"
                "<b>Section " + std::to_string(n) + "</b><ul><li>first point</li><li>second point with "
                "<a href=\"https://example.test/" + std::to_string(n) + "\">a link</a></li></ul></td><td>"
                "<p class=lead>A heading paragraph for part " + std::to_string(n) + " of the letter.</p>"
                "<p style=\"margin:4px 0\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis "
                "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>"
                "<p><font face=Arial size=2 color=#666666>Small print: duis aute irure dolor in reprehenderit "
                "in voluptate velit esse cillum dolore eu fugiat nulla pariatur.</font></p></td></tr></table>";
    }
    return html + "</body></html>";
}

struct Surface {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    Surface()
    {
        PfBitmapInfoHeader header;
        header.width = 800;
        header.height = -1000;
        header.bit_count = 32;
        void* bits = nullptr;
        bitmap = pf_create_dib_section(0, &header, 0, &bits);
        dc = pf_create_compatible_dc(0);
        pf_select_object(dc, bitmap);
    }
};

std::u16string wide(const char* s)
{
    std::u16string out;
    for (size_t i = 0; s[i];) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t v = c;
        size_t len = 1;
        if (c >= 0xF0) {
            v = (c & 7u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0) {
            v = (c & 15u) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0) {
            v = (c & 31u) << 6 | (s[i + 1] & 0x3Fu);
            len = 2;
        }
        out += static_cast<char16_t>(v < 0x10000 ? v : 0xFFFD);
        i += len;
    }
    return out;
}

// The least a container must do: fonts, text measured and drawn, colours
// filled; no pictures, no policy, no caches.
class BareContainer final : public litehtml::document_container {
public:
    HDC measure = pf_create_compatible_dc(0);

    litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override
    {
        PfLogFontW lf;
        lf.height = -size;
        lf.weight = weight;
        lf.italic = italic == litehtml::fontStyleItalic;
        lf.underline = (decoration & litehtml::font_decoration_underline) != 0;
        std::u16string name = wide(face);
        name = name.substr(0, name.find(u','));
        std::memcpy(lf.face_name, name.data(), std::min<size_t>(name.size(), 31) * 2);
        const HFONT font = pf_create_font_indirect_w(&lf);
        const HGDIOBJ old = pf_select_object(measure, font);
        PfTextMetricW tm;
        pf_get_text_metrics_w(measure, &tm);
        pf_select_object(measure, old);
        if (fm) {
            fm->ascent = tm.ascent;
            fm->descent = tm.descent;
            fm->height = tm.height;
            fm->x_height = tm.ascent / 2;
            fm->draw_spaces = false;
        }
        return font;
    }
    void delete_font(litehtml::uint_ptr font) override { pf_delete_object(static_cast<HFONT>(font)); }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override
    {
        const std::u16string w = wide(text);
        const HGDIOBJ old = pf_select_object(measure, static_cast<HFONT>(font));
        PfSize sz;
        pf_get_text_extent_point32_w(measure, w.data(), static_cast<int32_t>(w.size()), &sz);
        pf_select_object(measure, old);
        return sz.cx;
    }
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override
    {
        const std::u16string w = wide(text);
        const HGDIOBJ old = pf_select_object(static_cast<HDC>(hdc), static_cast<HFONT>(font));
        pf_set_text_color(static_cast<HDC>(hdc), color.red | color.green << 8 | color.blue << 16);
        pf_set_bk_mode(static_cast<HDC>(hdc), PF_TRANSPARENT);
        pf_ext_text_out_w(static_cast<HDC>(hdc), pos.x, pos.y, 0, nullptr, w.data(), static_cast<uint32_t>(w.size()), nullptr);
        pf_select_object(static_cast<HDC>(hdc), old);
    }
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Times New Roman"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override
    {
        sz.width = sz.height = 0;
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override
    {
        if (bg.color.alpha == 0)
            return;
        const HBRUSH b = pf_create_solid_brush(bg.color.red | bg.color.green << 8 | bg.color.blue << 16);
        PfRect r;
        r.left = bg.clip_box.x;
        r.top = bg.clip_box.y;
        r.right = bg.clip_box.x + bg.clip_box.width;
        r.bottom = bg.clip_box.y + bg.clip_box.height;
        pf_fill_rect(static_cast<HDC>(hdc), r, b);
        pf_delete_object(b);
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override
    {
        client.x = client.y = 0;
        client.width = 800;
        client.height = 1000;
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 800;
        media.height = media.device_height = 1000;
        media.color = 8;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }
};

long peak_kb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static Surface surface;
    static BareContainer bare;
    static litehtml::context context;
    context.load_master_stylesheet(html_view_master_css());
    PfRect clip;
    clip.right = 800;
    clip.bottom = 1000;
    litehtml::position lclip(0, 0, 800, 1000);

    static std::string docs[3] = {document_of(5 * 1024), document_of(50 * 1024), document_of(500 * 1024)};
    static const char* const load_labels[3] = {"load to first paint, 5 KB", "load to first paint, 50 KB",
                                               "load to first paint, 500 KB"};
    for (int i = 0; i < 3; ++i) {
        const std::string* doc = &docs[i];
        register_pair(load_labels[i],
                      timed([doc, clip] {
                          HtmlView view;
                          view.load(*doc);
                          view.layout(800);
                          view.draw(surface.dc, 0, 0, clip);
                      }),
                      timed([doc, lclip] {
                          auto d = litehtml::document::createFromUTF8(doc->c_str(), &bare, &context);
                          d->render(800);
                          d->draw(surface.dc, 0, 0, &lclip);
                      }),
                      i == 2 ? 5 : 11, static_cast<double>(doc->size()));
    }
    // Re-layout at another width against a whole load of the same
    // document, both ours: the ratio is the share of a load a resize costs.
    static HtmlView resized;
    resized.load(docs[1]);
    static bool narrow = false;
    register_pair("re-layout on resize vs load, 50 KB",
                  timed([] {
                      narrow = !narrow;
                      resized.layout(narrow ? 640 : 800);
                  }),
                  timed([clip] {
                      HtmlView view;
                      view.load(docs[1]);
                      view.layout(800);
                      view.draw(surface.dc, 0, 0, clip);
                  }),
                  11, static_cast<double>(docs[1].size()));
    pair_note([] { return "peak memory (max RSS): " + std::to_string(peak_kb() / 1024) + " MB"; });
    return run_pairs(argc, argv, "HTML view / bare litehtml time ratio");
}
