#pragma once
// What the view's own files share: the words of each laid-out line put in
// display order (kx_html_view_bidi.cpp), and the layout map's builder
// (kx_html_layout_map.cpp).

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace litehtml {
class document;
}

namespace kx {

class HtmlDocTree;
class HtmlLayoutMap;

// After a layout (and its reordering): the map of the laid-out text.
void html_layout_map_build(const std::shared_ptr<litehtml::document>& doc, const HtmlDocTree& tree,
                           HtmlLayoutMap& map);

// After a layout: each line's words reordered by the bidirectional
// algorithm, the block's direction (its dir, or its nearest ancestor's;
// without one the line's first strong character) as the base. Lines with
// no right-to-left text under a left-to-right base stay as they are.
// rtl_words receives the document positions (x, y) of the words on lines
// that read right to left: each is drawn with that paragraph direction, so
// that a full stop after a Hebrew word stands on its left.
// rtl_items receives the content boxes (document units) of the list items
// whose direction is right to left: their markers stand on their right.
struct HtmlRtlItem {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
void html_view_bidi_reorder(const std::shared_ptr<litehtml::document>& doc, std::set<std::pair<int, int>>& rtl_words,
                            std::vector<HtmlRtlItem>& rtl_items);

} // namespace kx
