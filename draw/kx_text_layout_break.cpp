// Line breaking and measuring of a TextLayout: the line-breaking layer's
// work, which lays lines out with the advances the font layer measures.
// Until that layer is built no line is laid out: every layout answers
// false, so line queries answer -1 and counts 0.

#include "draw/kx_text_layout.h"

namespace kx {

bool TextLayout::layout_lines(int32_t, int32_t) { return false; }

} // namespace kx
