// The HTML view's selection and layout map, against what they must not
// slow down:
// - a drag-select repaint (the selection moved by one step, the view
//   painted with its selection over the document) against a plain scroll
//   repaint of the same view (scrolled by one step and painted), across a
//   50 KB message; the goal is within 1.2 x;
// - building the layout map after a layout against a whole load (read,
//   clean, lay out) of the same document; the goal is within 0.3 x.

#include "bench/paired_rounds.h"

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

    // One view, scrolled to the middle; the drag runs from the top of the
    // visible part down, one step of the map's text per round.
    static HtmlView view;
    view.load(doc);
    view.viewport_height_set(1000);
    view.layout(800);
    view.scroll_to(0, view.height() / 2);
    const int32_t anchor = view.index_at(10, 10);
    static int32_t focus = anchor;
    static int step = 0;
    register_pair("drag-select repaint vs scroll repaint, 50 KB",
                  timed([clip, anchor] {
                      focus = view.index_at(400, 20 + (step++ % 48) * 20);
                      view.selection_set(anchor, focus);
                      view.draw(surface.dc, 0, 0, clip);
                  }),
                  timed([clip] {
                      static bool down = false;
                      down = !down;
                      view.scroll_to(0, view.scroll_y() + (down ? 20 : -20));
                      view.draw(surface.dc, 0, 0, clip);
                  }),
                  31, static_cast<double>(doc.size()));

    static HtmlView built;
    built.load(doc);
    register_pair("layout map build alone vs load, 50 KB",
                  [] {
                      built.layout(800); // outside the timing: the map is stale now
                      return time_of([] { (void)built.layout_map(); });
                  },
                  timed([] {
                      HtmlView v;
                      v.load(doc);
                      v.layout(800);
                  }),
                  11, static_cast<double>(doc.size()));
    return run_pairs(argc, argv, "HTML view selection and map time ratio");
}
