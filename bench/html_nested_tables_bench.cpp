// The HTML view from load to first paint (read and clean into the document
// tree, write for the engine, lay out at 800 pixels, paint 800 x 1000) of a
// message of unclosed tables, `<table border=1 width=100%><tr><td>cell`
// over and over, each one opening inside the cell before it: 192 KB and
// 1 MB of it, against the same view loading the same size of ordinary mail
// HTML (tables side by side, paragraphs, lists, links). A ratio near 1
// means the nested tables cost no more than ordinary mail of their size.
// A re-layout at a new width (a resize) of the 192 KB message is paired
// with the same re-layout of the ordinary one.

#include "bench/paired_rounds.h"

#include "draw/browser/kx_html_view.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"

#include <string>

using namespace kx;

namespace {

std::string nested_tables_of(size_t bytes)
{
    std::string html = "<html><body>";
    while (html.size() < bytes)
        html += "<table border=1 width=100%><tr><td>cell\n";
    return html;
}

std::string ordinary_of(size_t bytes)
{
    std::string html = "<html><head><title>Weekly letter</title></head><body bgcolor=#eeeeee>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 align=center cellpadding=8 bgcolor=white><tr><td width=150>"
                "<b>Section " + std::to_string(n) + "</b><ul><li>first point</li><li>second point with "
                "<a href=\"https://example.test/" + std::to_string(n) + "\">a link</a></li></ul></td><td>"
                "<p>A heading paragraph for part " + std::to_string(n) + " of the letter.</p>"
                "<p style=\"margin:4px 0\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                "eiusmod tempor incididunt ut labore et dolore magna aliqua.</p></td></tr></table>";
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

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static Surface surface;
    PfRect clip;
    clip.right = 800;
    clip.bottom = 1000;

    static const size_t sizes[2] = {192 * 1024, 1024 * 1024};
    static std::string nested[2] = {nested_tables_of(sizes[0]), nested_tables_of(sizes[1])};
    static std::string ordinary[2] = {ordinary_of(sizes[0]), ordinary_of(sizes[1])};
    static const char* const labels[2] = {"nested tables vs ordinary, load to first paint, 192 KB",
                                          "nested tables vs ordinary, load to first paint, 1 MB"};
    for (int i = 0; i < 2; ++i) {
        const std::string* a = &nested[i];
        const std::string* b = &ordinary[i];
        const auto load = [clip](const std::string* doc) {
            return timed([doc, clip] {
                HtmlView view;
                view.load(*doc);
                view.layout(800);
                view.draw(surface.dc, 0, 0, clip);
            });
        };
        register_pair(labels[i], load(a), load(b), 5, static_cast<double>(a->size()));
    }
    static HtmlView nested_view;
    static HtmlView ordinary_view;
    nested_view.load(nested[0]);
    ordinary_view.load(ordinary[0]);
    // Each side swaps its own view between two widths, so that every
    // round is a real re-layout (one at the same width is skipped).
    static bool nested_narrow = false;
    static bool ordinary_narrow = false;
    register_pair("nested tables vs ordinary, re-layout on resize, 192 KB",
                  timed([] {
                      nested_narrow = !nested_narrow;
                      nested_view.layout(nested_narrow ? 640 : 800);
                  }),
                  timed([] {
                      ordinary_narrow = !ordinary_narrow;
                      ordinary_view.layout(ordinary_narrow ? 640 : 800);
                  }),
                  5, static_cast<double>(nested[0].size()));
    return run_pairs(argc, argv, "nested-table message / ordinary mail time ratio");
}
