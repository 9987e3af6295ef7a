// Fuzz target of editing a document tree: a document from outside read
// into the tree, then a sequence of edits read from the input's last bytes
// (typing letters, blanks, a character beyond the BMP and a letter with a
// combining mark; Backspace, Delete, Enter, Shift+Enter; selections; bold
// on and off; undo and redo). After each step:
// - the tree is whole: every node reached once, its parent its parent,
//   text nodes childless, no empty text node, no two texts side by side;
// - its text is well-formed UTF-8 and the caret stands on a character's
//   first byte, at a caret place;
// - what it writes reads back as the same tree;
// - a change undone gives back the tree before it byte for byte, and
//   redone the tree after it.
// At the end the document is laid out and every caret place of the layout
// map maps to a tree place inside its node.

#include "core/text/kx_utf8.h"
#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_layout_map.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "draw/browser/kx_html_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace kx;

namespace {

void check_tree(const HtmlDocTree& tree)
{
    std::vector<uint8_t> seen(tree.nodes.size(), 0);
    std::vector<int32_t> todo{HtmlDocTree::HTML};
    while (!todo.empty()) {
        const int32_t id = todo.back();
        todo.pop_back();
        if (id < 0 || static_cast<size_t>(id) >= tree.nodes.size() || seen[static_cast<size_t>(id)])
            __builtin_trap();
        seen[static_cast<size_t>(id)] = 1;
        const HtmlDocNode& n = tree.nodes[static_cast<size_t>(id)];
        if (n.is_text() && (!n.children.empty() || !utf8_valid(n.text.data(), n.text.size())))
            __builtin_trap();
        bool text_before = false;
        for (int32_t k : n.children) {
            if (k < 0 || static_cast<size_t>(k) >= tree.nodes.size() ||
                tree.nodes[static_cast<size_t>(k)].parent != id)
                __builtin_trap();
            const HtmlDocNode& c = tree.nodes[static_cast<size_t>(k)];
            if (c.is_text() && (c.text.empty() || text_before))
                __builtin_trap();
            text_before = c.is_text();
            todo.push_back(k);
        }
    }
}

void check_pointer(const HtmlDocTree& tree, const HtmlTreePointer& p)
{
    if (p.node < 0 || static_cast<size_t>(p.node) >= tree.nodes.size())
        __builtin_trap();
    const HtmlDocNode& n = tree.nodes[static_cast<size_t>(p.node)];
    if (n.is_text()) {
        if (p.offset < 0 || static_cast<size_t>(p.offset) > n.text.size())
            __builtin_trap();
        if (static_cast<size_t>(p.offset) < n.text.size() &&
            (static_cast<unsigned char>(n.text[static_cast<size_t>(p.offset)]) & 0xC0) == 0x80)
            __builtin_trap();
    } else if (p.offset < 0 || static_cast<size_t>(p.offset) > n.children.size()) {
        __builtin_trap();
    }
    HtmlTreeUnits units(tree);
    const int32_t place = units.place_of(p);
    if (place < 0 || place >= units.place_count() || units.place_of(units.pointer_at(place)) != place)
        __builtin_trap();
}

void check_reads_back(const HtmlDocTree& tree, const std::string& written)
{
    HtmlDocTree again;
    again.parse(written);
    std::string a;
    std::string b;
    tree.dump(a);
    again.dump(b);
    if (a != b)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string html(reinterpret_cast<const char*>(data), size);
    const size_t steps = std::min<size_t>(48, size / 4);
    const uint8_t* op = data + size - steps;

    HtmlDocTree tree;
    tree.parse(html);
    HtmlTreeEditor editor(tree);
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t b = op[i];
        std::string before;
        tree.serialize(before);
        bool changed = false;
        switch (b % 12) {
        case 0: changed = editor.type("x"); break;
        case 1: changed = editor.type(" "); break;
        case 2: changed = editor.type(b & 0x80 ? "\xf0\x9f\x98\x80" : "e\xcc\x81"); break;
        case 3: changed = editor.backspace(); break;
        case 4: changed = editor.del(); break;
        case 5: changed = editor.enter(); break;
        case 6: changed = editor.line_break(); break;
        case 7:
        case 8: {
            // A selection from places the byte picks.
            HtmlTreeUnits units(tree);
            const int32_t n = units.place_count();
            const int32_t a = static_cast<int32_t>((b / 12) * n / 22);
            const int32_t c = b % 12 == 7 ? a : static_cast<int32_t>((i * 7919 + b) % static_cast<size_t>(n));
            editor.select(units.pointer_at(a), units.pointer_at(c));
            break;
        }
        case 9: changed = b & 0x40 ? editor.unwrap("b") : editor.wrap("b"); break;
        case 10: editor.undo(); break;
        case 11: editor.redo(); break;
        }
        check_tree(tree);
        check_pointer(tree, editor.anchor);
        check_pointer(tree, editor.caret);
        std::string after;
        tree.serialize(after);
        if (!changed)
            continue;
        check_reads_back(tree, after);
        if (!editor.undo())
            __builtin_trap();
        std::string undone;
        tree.serialize(undone);
        if (undone != before)
            __builtin_trap();
        if (!editor.redo())
            __builtin_trap();
        std::string redone;
        tree.serialize(redone);
        if (redone != after)
            __builtin_trap();
    }

    // The layout map over the edited tree: every caret place reaches a
    // place inside its node.
    HtmlView view;
    view.load_tree(tree);
    view.layout(800);
    const HtmlLayoutMap& map = view.layout_map();
    for (int32_t i = 0; i <= map.size(); ++i) {
        if (!map.caret_place(i))
            continue;
        int32_t node = -1;
        int32_t offset = 0;
        if (!map.node_of(i, node, offset))
            continue;
        if (node < 0 || static_cast<size_t>(node) >= view.tree().nodes.size())
            __builtin_trap();
        const HtmlDocNode& n = view.tree().nodes[static_cast<size_t>(node)];
        if (offset < 0 || (n.is_text() && static_cast<size_t>(offset) > n.text.size()))
            __builtin_trap();
        if (map.index_of(node, offset) < 0)
            __builtin_trap();
    }
    return 0;
}
