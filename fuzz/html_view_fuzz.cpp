// Fuzz target of the HTML view: a document from outside read into the
// document tree (cleaned as it is built), written for the layout engine,
// laid out at 800 pixels and painted into an 800 x 1000 surface. The tree
// must stay within its depth, every span within its bounds, and no part of
// the pipeline may read outside its input or hang: a slow input is a
// finding. After the layout a grid of points is hit-tested down to the
// text through the layout map, and the whole document is selected, read
// and painted with its selection. Nothing is fetched (no trust), no local file is read (no
// folder).

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_view.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static Surface surface;
    const std::string html(reinterpret_cast<const char*>(data), size);

    HtmlDocTree tree;
    tree.parse(html);
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const HtmlDocNode& n = tree.nodes[i];
        if (tree.depth(static_cast<int>(i)) > HTML_TREE_DEPTH_MAX + 1)
            __builtin_trap();
        for (const char* span : {"rowspan", "colspan"}) {
            const std::string* v = n.attribute(span);
            if (v && (std::atoi(v->c_str()) < 1 || std::atoi(v->c_str()) > HTML_TREE_SPAN_MAX))
                __builtin_trap();
        }
        if (n.name == "script" || n.name == "object" || n.name == "iframe" || n.name == "embed")
            __builtin_trap();
    }

    HtmlView view;
    view.load_tree(tree);
    view.layout(800);
    PfRect clip;
    clip.right = 800;
    clip.bottom = 1000;
    view.draw(surface.dc, 0, 0, clip);
    view.hit(400, 300);

    // The layout map: a grid of points hit-tested down to the text, each
    // answer a caret place that maps back to a point; then the whole
    // document selected and read.
    const HtmlLayoutMap& map = view.layout_map();
    for (int y = 0; y < 1000; y += 50)
        for (int x = 0; x < 800; x += 80) {
            const int32_t at = view.index_at(x, y);
            if (at < 0 || at > map.size() || !map.caret_place(at))
                __builtin_trap();
            int32_t px = 0;
            int32_t py = 0;
            if (!map.empty() && !map.point_of(at, px, py))
                __builtin_trap();
            int32_t node = -1;
            int32_t offset = 0;
            if (map.node_of(at, node, offset) &&
                (node < 0 || static_cast<size_t>(node) >= view.tree().nodes.size() || offset < 0))
                __builtin_trap();
        }
    view.select_all();
    const std::u16string text = view.selection_text();
    if (text.size() > map.text.size())
        __builtin_trap();
    view.draw(surface.dc, 0, 0, clip);
    return 0;
}
