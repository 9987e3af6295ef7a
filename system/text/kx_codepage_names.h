#pragma once
// The tables that name code pages, charsets and Unicode blocks, and the
// mapping between GDI character sets, code pages and languages.
//
// Code pages are named twice: by the fixed table of 141 names used in
// charset labels and pickers ("windows-1252", "IBM437", ...), and by the
// system's description of the code pages it converts ("1252  (ANSI - Latin
// I)"). GDI character sets are the LOGFONT numbers (0 ANSI, 1 default, 2
// symbol, 77 Macintosh, 128 Shift-JIS, ... 255 OEM).

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

struct CodepageName {
    int32_t codepage;
    const char* name;
};

// Entry i of the code-page name table, null outside 0-140.
const CodepageName* codepage_name_entry(int i);
// The entry of a code page, null when the table has none.
const CodepageName* codepage_name_find(int codepage);
// Its name, null when the table has none.
const char* codepage_name_of(int codepage);

// The system's name of a code page: the number, blanks, the description in
// parentheses; "Unicode LE" for 1200 and "Unicode BE" for 1201; empty for a
// code page the system does not convert.
String codepage_system_name_w(int codepage);
String codepage_system_name(int codepage);
// The system's name shortened to the text inside its outer parentheses when
// it begins with a digit and ends with ')'; UTF-16.
String codepage_display_name(int codepage);

// One charset of the pickers: its MIME name, description, GDI character
// set and code page (-1 none); the first 15 are the ones offered.
struct CharsetData {
    const char* name;
    const char* description;
    uint8_t charset;
    int32_t codepage;
    bool listed;
};

// Walks the 81 charsets in order: start gives the first and sets pos,
// next the one after pos, null at the end.
const CharsetData* charset_iter_start(int& pos);
const CharsetData* charset_iter_next(int& pos);

// The code page of a GDI character set: -1 for -1, the ANSI code page for 1
// (DEFAULT_CHARSET), 10000 for 77, 437 for 255 (OEM_CHARSET), else the one
// Windows pairs with it (TranslateCharsetInfo), -1 when none.
int charset_to_codepage(int charset);
// The GDI character set of a code page: 77 for 10000, else Windows' pairing,
// -1 when unknown.
int codepage_to_charset(int codepage);
// codepage_to_charset of the ANSI code page (0).
int ansi_charset();
// The name-table name of the ANSI code page ("windows-1252").
const char* ansi_codepage_name();
// The primary language id of a character set (9 English for ANSI, 17
// Japanese for Shift-JIS, ...); the user's locale id for the default,
// symbol, Macintosh and OEM sets; 0 for others.
int charset_to_language(int charset);

struct UnicodeBlock {
    uint16_t first;
    uint16_t last;
    const char* name;
};

// Entry i of the 148 Unicode blocks of the character map, null outside
// 0-147.
const UnicodeBlock* unicode_block_entry(int i);

} // namespace kx
