#pragma once
// The links of an HTML document that Verify Links checks: the URL
// attribute of each tag, raw (href of a and area; src of img, frame,
// iframe and input; background of td and table; action of form), kept when
// it begins with "http" or "file:///" and holds no "[[" (a Q-Merge tag), in
// document order, duplicates ignoring ASCII case dropped (the first kept).
//
// Reentrant.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

namespace kx {

// Replaces links by the document's links.
void html_links_collect(const String& html, Vector<String>& links);

} // namespace kx
