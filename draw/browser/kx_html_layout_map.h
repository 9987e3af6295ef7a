#pragma once
// The layout map of an HTML view: where each piece of the document's text
// stands after a layout, so that a point of the view reaches a character
// of the tree (and back), and a selection can be painted and read.
//
// After each layout the engine's words, spaces and pictures are read in
// document order into runs. Each run knows the tree's text node and the
// byte range of that node it shows (a picture: its element, no bytes), its
// box in document units, and its place in the map's text: the shown text
// as UTF-16, runs one after another, a line feed between blocks. Indexes
// into that text are what a text range, a caret and a selection count in.
// Runs are grouped into lines, top to bottom, so that a point finds its
// line first and its run on that line next.
//
// Caret places are the boundaries between characters, never inside a
// surrogate pair or before a combining mark; a right-to-left run counts
// its characters from its right edge.
//
// GUI thread only, like the view it maps.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

struct HtmlMapRun {
    int32_t node = -1;    // the tree's text node (a picture or line break: its element; generated text: -1)
    int32_t offset = 0;   // the first byte of the node's text it shows
    int32_t length = 0;   // how many bytes of the node's text it shows
    int32_t first = 0;    // its first unit in the map's text
    int32_t count = 0;    // how many units of the map's text
    int32_t x = 0, y = 0, width = 0, height = 0; // document units
    int32_t line = 0;     // its line
    int32_t block = -1;   // the node of the block it stands in
    bool space = false;   // white space between words
    bool object = false;  // a picture or inline block (one unit, U+FFFC)
    bool rtl = false;     // its characters run right to left
    int32_t piece = -1;   // the engine's piece it came from (for measuring)
};

struct HtmlMapLine {
    int32_t top = 0, bottom = 0; // document units
    int32_t first_run = 0;
    int32_t run_count = 0;
};

class HtmlLayoutMap {
public:
    std::vector<HtmlMapRun> runs;   // in document order
    std::vector<HtmlMapLine> lines; // top to bottom
    std::u16string text;            // the shown text
    // Measures the first units of a run (document units); set by the
    // builder.
    std::function<int(const HtmlMapRun& run, int32_t units)> measure;

    void clear();
    bool empty() const { return runs.empty(); }
    int32_t size() const { return static_cast<int32_t>(text.size()); }

    // Whether an index is a caret place (a character boundary).
    bool caret_place(int32_t index) const;
    // The caret place at or before an index (clamped to the text).
    int32_t caret_floor(int32_t index) const;

    // The caret's top point for an index (document units); false when the
    // map is empty. An index between two runs belongs to the later one.
    bool point_of(int32_t index, int32_t& x, int32_t& y, int32_t* height = nullptr) const;
    // The caret place nearest to a point (document units): the nearest line,
    // then the nearest run on it, then the nearest boundary in the run.
    int32_t index_at(int32_t x, int32_t y) const;

    // The tree place of an index: (text node, byte offset); false for an
    // index that falls between blocks or on generated text.
    bool node_of(int32_t index, int32_t& node, int32_t& offset) const;
    // The index of a tree place; -1 when that byte is not shown.
    int32_t index_of(int32_t node, int32_t offset) const;

    // The run holding an index (an index between two runs: the later one);
    // -1 when none.
    int32_t run_at(int32_t index) const;

    // The boxes that a range of the text covers, one per run part
    // (document units), for painting a selection.
    struct Box {
        int32_t x, y, width, height;
    };
    std::vector<Box> range_boxes(int32_t from, int32_t to) const;

    // Words: the start and end of the word that holds an index.
    void word_at(int32_t index, int32_t& start, int32_t& end) const;
};

} // namespace kx
