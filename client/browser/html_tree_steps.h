#pragma once
// The small steps the editing operations take on a document tree: a node
// by number, a node's place among its parent's children, a new node, and
// putting a node in or taking it out. Nodes stay in the table when they
// leave the tree, so that node numbers never move.

#include "draw/browser/kx_html_doc_tree.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ostrel::html_tree {

inline kx::HtmlDocNode& at(kx::HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }
inline const kx::HtmlDocNode& at(const kx::HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }

inline bool valid(const kx::HtmlDocTree& t, int32_t id) { return id >= 0 && static_cast<size_t>(id) < t.nodes.size(); }

// The node's index among its parent's children; -1 without a parent.
inline int32_t index_in_parent(const kx::HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    if (p < 0)
        return -1;
    const auto& kids = at(t, p).children;
    const auto it = std::find(kids.begin(), kids.end(), id);
    return it == kids.end() ? -1 : static_cast<int32_t>(it - kids.begin());
}

// Whether the node stands in the body (reached from it through parents).
inline bool in_body(const kx::HtmlDocTree& t, int32_t id)
{
    for (int guard = 0; valid(t, id) && guard < 100000; ++guard) {
        if (id == kx::HtmlDocTree::BODY)
            return true;
        id = at(t, id).parent;
    }
    return false;
}

// (The name by value: it may be another node's, which growing the table
// moves.)
inline int32_t node_new(kx::HtmlDocTree& t, std::string name)
{
    t.nodes.emplace_back();
    t.nodes.back().name = std::move(name);
    return static_cast<int32_t>(t.nodes.size() - 1);
}

inline void insert_child(kx::HtmlDocTree& t, int32_t parent, int32_t index, int32_t id)
{
    auto& kids = at(t, parent).children;
    index = std::max(0, std::min(index, static_cast<int32_t>(kids.size())));
    kids.insert(kids.begin() + index, id);
    at(t, id).parent = parent;
}

inline void unlink(kx::HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    if (p >= 0) {
        auto& kids = at(t, p).children;
        kids.erase(std::remove(kids.begin(), kids.end(), id), kids.end());
    }
    at(t, id).parent = -1;
}

} // namespace ostrel::html_tree
