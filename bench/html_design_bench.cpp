// One keystroke in the design-mode editor (a letter typed into a 50 KB
// document: the change, its undo step, the view laid out again and
// painted) against a whole load of the same document into a view (read,
// clean, lay out, paint): the editor lays the document out again for each
// key, so the goal is to stay within 1.5 x of a load.

#include "bench/paired_rounds.h"

#include "client/browser/html_design.h"
#include "draw/browser/kx_html_view.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <string>

using namespace kx;

namespace {

std::string document_of(size_t bytes)
{
    std::string html = "<html><head><title>Weekly letter</title></head><body>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 cellpadding=8><tr><td width=150><b>Section " + std::to_string(n) +
                "</b><ul><li>first point</li><li>second point with <a href=\"https://example.test/" +
                std::to_string(n) + "\">a link</a></li></ul></td><td><p>Lorem ipsum dolor sit amet, consectetur "
                "adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad "
                "minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo.</p>"
                "<p>Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore.</p></td></tr>"
                "</table>";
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
    static const std::string doc = document_of(50 * 1024);
    PfRect clip;
    clip.right = 800;
    clip.bottom = 1000;

    static ostrel::BrowserHost host;
    host.create(nullptr);
    host.editable_set();
    host.rect_set(0, 0, 799, 999);
    host.html_set(doc);
    // The caret in the middle of the document.
    HtmlTreeUnits units(host.tree());
    host.designer()->select_places(units.place_count() / 2, units.place_count() / 2);
    register_pair("keystroke in design mode vs load, 50 KB",
                  timed([clip] {
                      ostrel::HtmlKeyEvent key;
                      key.key_code = 'a';
                      host.key_press(key);
                      host.paint(surface.dc, 0, 0, clip);
                  }),
                  timed([clip] {
                      HtmlView v;
                      v.load(doc);
                      v.layout(800);
                      v.draw(surface.dc, 0, 0, clip);
                  }),
                  21, static_cast<double>(doc.size()));
    return run_pairs(argc, argv, "HTML design keystroke time ratio");
}
