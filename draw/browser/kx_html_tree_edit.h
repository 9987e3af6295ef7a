#pragma once
// Editing an HTML document tree: caret places, the changes that typing,
// deleting and the Enter keys make, wrapping a range in an inline element,
// and undo.
//
// Places. A pointer is (node, offset): in a text node a byte offset of its
// text, in an element a child index. The document's content is read in
// order as units: a character (a letter with the combining marks after it;
// a character beyond the BMP is one unit), a picture, rule or line break
// (one unit each), and a block boundary between the text of two blocks.
// The caret places are the boundaries between units, numbered from 0, so
// that the caret moves one unit at a time and never lands inside a
// surrogate pair or before a combining mark. Every empty block (an empty
// paragraph, heading, list item or cell) and the line after a trailing
// line break holds one caret place of its own. Places count in the logical
// (stored) order, also in right-to-left text.
//
// Changes. Each change replaces the selection first (when it is not
// collapsed), then acts at the caret, and leaves a collapsed caret or a
// selection behind. Every change can be undone and redone: the tree and
// the selection come back exactly (the same serialization byte for byte).
//
// Plain data: one thread at a time per editor and its tree.

#include "draw/browser/kx_html_doc_tree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class HtmlLayoutMap;

struct HtmlTreePointer {
    int32_t node = -1;
    int32_t offset = 0;

    bool operator==(const HtmlTreePointer& o) const { return node == o.node && offset == o.offset; }
    bool operator!=(const HtmlTreePointer& o) const { return !(*this == o); }
};

// The units of a tree's body in document order, and the caret places
// between them. Made again after each change (a tree is small next to
// what laying it out costs).
class HtmlTreeUnits {
public:
    enum Kind : uint8_t { CHAR, OBJECT, BREAK };
    struct Unit {
        Kind kind = CHAR;
        int32_t node = -1;  // a character: its text node; an object: its element
        int32_t start = 0;  // a character: its bytes in the node's text
        int32_t end = 0;
        int32_t before = -1; // a block boundary: the block before and the block after
        int32_t after = -1;
    };

    explicit HtmlTreeUnits(const HtmlDocTree& tree);

    const std::vector<Unit>& units() const { return units_; }
    // The caret places are 0 to place_count() - 1.
    int32_t place_count() const { return static_cast<int32_t>(units_.size()) + 1; }
    // The place of a pointer (clamped into the tree; a pointer outside the
    // body or on a detached node gives 0).
    int32_t place_of(const HtmlTreePointer& p) const;
    // The pointer of a place: the end of the character before it when one
    // stands in the same block (so typed text takes the formatting of the
    // run it follows), else the start of the character after it, else the
    // side of the object next to it, else inside the empty block.
    HtmlTreePointer pointer_at(int32_t place) const;
    // The block that a place stands in.
    int32_t block_at(int32_t place) const;

    // Ctrl+Right: the start of the next word (past the word the place
    // stands in and the blanks after it); a block boundary stops it.
    int32_t word_next(int32_t place) const;
    // Ctrl+Left: the start of this word or of the one before.
    int32_t word_previous(int32_t place) const;
    // Double-click: the word (or the run of blanks, or the one other
    // character) at a place.
    void word_at(int32_t place, int32_t& start, int32_t& end) const;
    // Triple-click: the block's text around a place.
    void block_range(int32_t place, int32_t& start, int32_t& end) const;

    // The character of a unit (its first code point); 0 for other units.
    uint32_t unit_char(int32_t unit) const;

private:
    const HtmlDocTree& tree_;
    std::vector<Unit> units_;
    // The place before each child of each element (and after the last).
    std::vector<std::vector<int32_t>> bounds_;
    // For each place, the block it belongs to.
    std::vector<int32_t> place_block_;
    // For each text node, its first unit (-1 without one).
    std::vector<int32_t> text_first_;
    // The block of the first segment (the body when there is none).
    int32_t first_block_ = -1;

    struct Walk;
};

class HtmlTreeEditor {
public:
    explicit HtmlTreeEditor(HtmlDocTree& tree);

    HtmlDocTree& tree() { return tree_; }
    const HtmlDocTree& tree() const { return tree_; }
    // The selection: anchor and caret (equal when collapsed), any order.
    HtmlTreePointer anchor;
    HtmlTreePointer caret;

    void select(const HtmlTreePointer& a, const HtmlTreePointer& c)
    {
        anchor = a;
        caret = c;
        pending_space_ = -1;
    }
    bool collapsed() const;

    // Typing: the selection is replaced by the text (UTF-8; control
    // characters are left out, bad sequences become U+FFFD). A typed blank
    // becomes U+00A0 when it follows a blank or stands at the start or the
    // end of its block, so that it shows; one made so at a block's end
    // turns back into a blank when a non-blank is typed after it.
    bool type(const std::string& text);
    // Backspace and Delete: the selection, or the unit before (after) the
    // caret; a block boundary joins the two blocks (never two table cells,
    // nor a cell and what lies outside it). False when nothing changed.
    bool backspace();
    bool del();
    // Enter: the block at the caret splits (a heading's new part after its
    // end is a paragraph; text directly in the body, a cell or a quotation
    // becomes a paragraph first); in an empty list item the item leaves the
    // list and becomes a paragraph after it.
    bool enter();
    // Shift+Enter: a line break.
    bool line_break();
    // The selection's text and objects in an inline element (b, i, u, span,
    // ...) of that name; unwrap takes every element of that name off the
    // selected part, splitting it at the selection's ends.
    bool wrap(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes = {});
    bool unwrap(const std::string& name);

    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    bool undo();
    bool redo();

    // The most undo steps kept; the oldest go first.
    static constexpr size_t UNDO_MAX = 100;
    // Off: the changes keep no undo steps (an owner with its own undo stack).
    void history_set(bool keep) { history_ = keep; }

private:
    struct Snapshot {
        std::vector<HtmlDocNode> nodes;
        HtmlTreePointer anchor, caret;
        int32_t pending_space = -1;
    };

    HtmlDocTree& tree_;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    // The place of a blank that became U+00A0 at a block's end.
    int32_t pending_space_ = -1;
    bool history_ = true;

    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    void commit(Snapshot before);
    // Removes the units between two places; the caret ends at the first.
    bool remove(int32_t from, int32_t to);
    bool remove_selection();
    void caret_to(int32_t place);
};

// Between tree places and the indexes of a layout map made from the same
// tree: the map's index of a place (-1 when the place does not show), and
// the place of a map index (false on generated text).
int32_t html_map_index_of(const HtmlLayoutMap& map, const HtmlDocTree& tree, const HtmlTreePointer& p);
bool html_map_pointer_of(const HtmlLayoutMap& map, const HtmlDocTree& tree, int32_t index, HtmlTreePointer& out);

} // namespace kx
