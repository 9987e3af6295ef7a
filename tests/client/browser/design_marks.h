#pragma once
// Selection marks in the documents of the design-mode tests: "|" a caret,
// "[" the anchor and "]" the caret of a selection, written into the text
// of the body and read back from the designer's selection.

#include "client/browser/html_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel::test {

// Takes the marks out of the loaded tree and selects what they mark.
inline void marks_take(BrowserHost& host)
{
    kx::HtmlDocTree& tree = host.tree();
    kx::HtmlTreePointer anchor{-1, 0};
    kx::HtmlTreePointer caret{-1, 0};
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0)
            continue;
        for (size_t i = 0; i < n.text.size();) {
            const char c = n.text[i];
            if (c != '|' && c != '[' && c != ']') {
                ++i;
                continue;
            }
            n.text.erase(i, 1);
            const kx::HtmlTreePointer p{static_cast<int32_t>(id), static_cast<int32_t>(i)};
            if (c == '[')
                anchor = p;
            else
                caret = p;
            if (c == '|')
                anchor = p;
        }
    }
    // A mark that stood alone: the place in its element.
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0 || !n.text.empty())
            continue;
        auto& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
        const auto index =
            static_cast<int32_t>(std::find(kids.begin(), kids.end(), static_cast<int32_t>(id)) - kids.begin());
        for (kx::HtmlTreePointer* p : {&anchor, &caret})
            if (p->node == static_cast<int32_t>(id))
                *p = kx::HtmlTreePointer{n.parent, index};
        kids.erase(kids.begin() + index);
        n.parent = -1;
    }
    host.tree_changed();
    ASSERT_NE(caret.node, -1);
    host.designer()->select(anchor, caret);
}

inline std::string body_of(const kx::HtmlDocTree& tree)
{
    std::string out;
    tree.serialize(out);
    const size_t start = out.find('>', out.find("<body")) + 1;
    return out.substr(start, out.rfind("</body>") - start);
}

// The body with the designer's selection marked.
inline std::string marked(BrowserHost& host)
{
    kx::HtmlDocTree copy = host.tree();
    HtmlDesigner& d = *host.designer();
    kx::HtmlTreeUnits units(host.tree());
    std::vector<std::pair<kx::HtmlTreePointer, char>> marks;
    if (units.place_of(d.anchor()) == units.place_of(d.caret())) {
        marks.push_back({d.caret(), '|'});
    } else {
        marks.push_back({d.anchor(), '['});
        marks.push_back({d.caret(), ']'});
    }
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a.first.node != b.first.node ? a.first.node < b.first.node : a.first.offset > b.first.offset;
    });
    for (const auto& m : marks) {
        kx::HtmlDocNode& n = copy.nodes[static_cast<size_t>(m.first.node)];
        if (n.is_text()) {
            n.text.insert(static_cast<size_t>(m.first.offset), 1, m.second);
            continue;
        }
        copy.nodes.emplace_back();
        copy.nodes.back().text = std::string(1, m.second);
        copy.nodes.back().parent = m.first.node;
        auto& kids = copy.nodes[static_cast<size_t>(m.first.node)].children;
        kids.insert(kids.begin() + std::min<size_t>(static_cast<size_t>(m.first.offset), kids.size()),
                    static_cast<int32_t>(copy.nodes.size() - 1));
    }
    return body_of(copy);
}

} // namespace ostrel::test
