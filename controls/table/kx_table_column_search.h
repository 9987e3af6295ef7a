#pragma once
// The column search's engine: how a table finds the shared search options'
// text in one cell's text and replaces it there. The table walks the cells
// and decides where to stop; the engine only looks inside one text.
//
// A cell's text is handed over as units: UTF-16 for a wide cell, else one
// unit per byte of its 8-bit text (so positions match the cell editor's).
// The options' texts are brought to the same form with the code page.
//
// The finding and replacing built here are plain (and regular expressions
// for finding); replacing inside an open cell editor with its question is
// the search engine's (null: the search ends there). Tests install their
// own engine. GUI thread only.

#include <cstdint>
#include <string>

namespace kx {

class Control;
struct SearchOptions;

struct ColumnSearchEngine {
    // Where the options' text next occurs at or after start; its length in
    // length. -1 none.
    int32_t (*find)(SearchOptions& options, const std::u16string& units, bool wide, int code_page, int32_t start,
                    int32_t& length) = nullptr;
    // The occurrence at [at, at + length) replaced in units; the length of
    // what replaced it.
    int32_t (*replace_one)(SearchOptions& options, std::u16string& units, bool wide, int code_page, int32_t at,
                           int32_t length) = nullptr;
    // Every occurrence in units replaced; how many.
    int32_t (*replace_all)(SearchOptions& options, std::u16string& units, bool wide, int code_page) = nullptr;
    // Replacing with the user's answer inside the open cell editor, from
    // its caret: a search result code (SEARCH_NONE_REPLACED, SEARCH_STOPPED
    // and SEARCH_STOPPED_EARLY end the column search), with the options'
    // replaced_count and ignored_count filled.
    uint32_t (*replace_in_editor)(SearchOptions& options, Control* editor) = nullptr;
};

// Installs the engine (null members: the plain ones above) and answers the
// one it replaces.
ColumnSearchEngine column_search_engine_set(const ColumnSearchEngine& engine);
const ColumnSearchEngine& column_search_engine();

} // namespace kx
