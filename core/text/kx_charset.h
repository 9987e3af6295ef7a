#pragma once
// Charset names and Windows code pages.
//
// Every text that reaches the program names its character set by a MIME or
// HTML charset name ("utf-8", "iso-8859-1", "shift_jis" ...), while every
// conversion goes through Windows code pages. One constant table of 537
// names maps the names to code pages; names are compared ignoring ASCII
// case, and are not trimmed.

#include <cstdint>

namespace kx {

// One row of the table.
struct CharEncodingInfo {
    const char* name; // as spelled in the table
    int32_t code_page;
};

// Rows in the table.
constexpr int CHARSET_COUNT = 537;

// The row with that number, or null unless 0 <= index < 537: the names in
// table order, as the compose window lists them.
const CharEncodingInfo* charset_info_at(int index);

// The row whose name equals name ignoring ASCII case, or null (also for a
// null or empty name). The look-up index is built on first use, once, under
// the thread-safe start of a function-local object.
const CharEncodingInfo* charset_info_find(const char* name);
// The code page of that row, or -1 when the name is not in the table.
int charset_codepage(const char* name);

} // namespace kx
