#pragma once
// What the view's own files share: the words of each laid-out line put in
// display order (kx_html_view_bidi.cpp).

#include <memory>

namespace litehtml {
class document;
}

namespace kx {

// After a layout: each line's words reordered by the bidirectional
// algorithm, the block's direction (its dir, or its nearest ancestor's)
// as the base. Lines with no right-to-left text under a left-to-right base
// stay as they are.
void html_view_bidi_reorder(const std::shared_ptr<litehtml::document>& doc);

} // namespace kx
