#pragma once
// Transform entries: the text commands the edit boxes offer on a
// selection. Each applies one operation to the String in place and returns
// 0, or the operation's count where noted. The _w entries are for texts
// kept as UTF-16.

#include "core/string/kx_string.h"

namespace kx {

int transform_to_lower_latin1(String& s);
int transform_to_lower_w(String& s);
int transform_to_upper_latin1(String& s);
int transform_to_upper_w(String& s);
int transform_sentence_case(String& s);
int transform_sentence_case_w(String& s);
int transform_title_case(String& s);
int transform_title_case_w(String& s);
int transform_swap_case(String& s);
int transform_swap_case_w(String& s);
// The number of lines removed.
int transform_remove_duplicate_lines(String& s);
int transform_remove_duplicate_lines_w(String& s);
// Spaces removed first; hex_decode's result.
int transform_hex_decode(String& s);
int transform_hex_encode(String& s);
// One tab or space more (indent) or less (unindent) before every line.
int transform_indent_tab(String& s);
int transform_indent_tab_w(String& s);
int transform_unindent_tab(String& s);
int transform_unindent_tab_w(String& s);
int transform_indent_space(String& s);
int transform_indent_space_w(String& s);
// normalize_spaces' and trim_line_ends' counts.
int transform_normalize_spaces(String& s);
int transform_normalize_spaces_w(String& s);
int transform_trim_line_ends(String& s);
int transform_trim_line_ends_w(String& s);
int transform_shuffle_lines(String& s);
int transform_shuffle_lines_w(String& s);
int transform_reverse(String& s);
int transform_reverse_lines(String& s);
int transform_reverse_lines_w(String& s);
// Ascending.
int transform_sort_lines(String& s);
int transform_sort_lines_w(String& s);

} // namespace kx
