#pragma once
// Style sheets and inline styles of HTML from outside, cleaned.
//
// CSS fetches (url(), image-set(), @import) and, in old browsers, runs
// (expression(), behavior, -moz-binding). A declaration that holds such a
// thing which the rules do not allow goes whole, as does an at-rule the
// cleaner does not know; what stays keeps its bytes. Each url() is judged
// by html_url_allowed as an image, as img's src is.
//
// The text is read as CSS reads it: comments, strings, escapes ("\75rl("
// is "url(") and nested brackets; a check then runs over the whole result,
// so that a piece the split read differently from a browser cannot join
// its neighbour into something forbidden: where it fails, nothing stays.
//
// Pure functions of their arguments; any thread.

#include "core/string/kx_string.h"

#include <utility>
#include <vector>

namespace kx {

// [start, end) of text that stays.
using CssRanges = std::vector<std::pair<int, int>>;

// The declarations of an inline style (with the attribute's character
// references already decoded) under the rules of html_url_allowed
// (HTML_URL_SCHEMES, HTML_URL_NO_REMOTE; 0 keeps everything). kept receives
// the ranges that stay, in order. True when something goes.
bool css_declarations_clean(const char* css, int n, unsigned rules, CssRanges& kept);

// A style sheet: rules keep their selectors and lose the declarations that
// go; @import and the at-rules the cleaner does not know go whole; @media,
// @supports and their kind are cleaned inside. out = what stays. True when
// something goes.
bool css_sheet_clean(const char* css, int n, unsigned rules, String& out);

// Whether the CSS text holds nothing that the rules forbid, read as one
// piece whatever its structure.
bool css_text_allowed(const char* css, int n, unsigned rules);

} // namespace kx
