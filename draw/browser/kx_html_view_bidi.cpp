// Words of each laid-out line in display order.
//
// The layout engine places a line's words left to right in document order
// whatever their script, so Hebrew and Arabic would read backwards. After
// each layout the words (and spaces, pictures and inline blocks) of every
// line are reordered by the bidirectional algorithm: levels for the line's
// text with the block's direction as the paragraph's base (without one, the
// line's first strong character gives it), then the runs
// reversed from the highest level down to the lowest odd one, each piece
// keeping its width. Each word's own characters are put in order when it
// is drawn, by the platform's text output.

#include "draw/browser/kx_html_view_internal.h"

#include "platform/text/pf_bidi.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

namespace {

struct Piece {
    litehtml::element* el;
    litehtml::position at; // where it stands (document coordinates)
    size_t first;          // its first character in the line's text
    size_t count;
    uint8_t level = 0;
};

bool is_rtl_char(uint32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
           c == 0x202E || c == 0x2067;
}

void utf32_append(std::vector<uint32_t>& out, const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t v = c;
        size_t len = 1;
        if (c >= 0xF0 && i + 3 < s.size() + 0) {
            v = (c & 0x07u) << 18 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            v = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            v = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        }
        out.push_back(v);
        i += len;
    }
}

PfBidiBase base_of(litehtml::element* block)
{
    for (litehtml::element* e = block; e; e = e->parent().get()) {
        const char* dir = e->get_attr("dir");
        if (!dir)
            continue;
        if (std::strcmp(dir, "rtl") == 0)
            return PfBidiBase::rtl;
        if (std::strcmp(dir, "ltr") == 0)
            return PfBidiBase::ltr;
        return PfBidiBase::automatic;
    }
    // Without a direction given, a line reads the way its first strong
    // character does: a Hebrew or Arabic paragraph with Latin inside keeps
    // its words in its own reading order, and left-to-right text is as
    // before.
    return PfBidiBase::automatic;
}

void line_reorder(std::vector<Piece>& line, const std::vector<uint32_t>& text, PfBidiBase base,
                  std::set<std::pair<int, int>>& rtl_words)
{
    if (line.empty())
        return;
    bool rtl = base == PfBidiBase::rtl;
    for (size_t i = 0; i < text.size() && !rtl; ++i)
        rtl = is_rtl_char(text[i]);
    if (!rtl)
        return;
    std::vector<uint8_t> levels;
    const bool reads_rtl = pf_bidi_levels(text.data(), text.size(), base, levels) == 1;
    uint8_t highest = 0;
    uint8_t lowest_odd = 255;
    for (Piece& p : line) {
        p.level = p.count > 0 && p.first < levels.size() ? levels[p.first] : (base == PfBidiBase::rtl ? 1 : 0);
        highest = std::max(highest, p.level);
        if (p.level & 1)
            lowest_odd = std::min(lowest_odd, p.level);
    }
    std::vector<Piece> visual = line;
    for (int level = highest; lowest_odd != 255 && level >= lowest_odd; --level) {
        size_t i = 0;
        while (i < visual.size()) {
            if (visual[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < visual.size() && visual[j].level >= level)
                ++j;
            std::reverse(visual.begin() + static_cast<long>(i), visual.begin() + static_cast<long>(j));
            i = j;
        }
    }
    int left = line[0].at.x;
    for (const Piece& p : line)
        left = std::min(left, p.at.x);
    int x = left;
    for (const Piece& p : visual) {
        if (x != p.at.x)
            p.el->get_position().x += x - p.at.x;
        if (reads_rtl)
            rtl_words.emplace(x, p.at.y);
        x += p.at.width;
    }
}

void block_walk(litehtml::element* block, std::set<std::pair<int, int>>& rtl_words, std::vector<HtmlRtlItem>& rtl_items);

void pieces_collect(litehtml::element* parent, std::vector<Piece>& pieces, std::vector<uint32_t>& text,
                    std::vector<litehtml::element*>& blocks)
{
    const int n = static_cast<int>(parent->get_children_count());
    for (int i = 0; i < n; ++i) {
        litehtml::element::ptr c = parent->get_child(i);
        if (!c)
            continue;
        const litehtml::style_display d = c->get_display();
        if (d == litehtml::display_none)
            continue;
        const bool positioned = c->get_element_position() == litehtml::element_position_absolute ||
                                c->get_element_position() == litehtml::element_position_fixed;
        if (positioned || c->get_float() != litehtml::float_none) {
            blocks.push_back(c.get());
            continue;
        }
        if (d == litehtml::display_inline && c->get_children_count() > 0) {
            pieces_collect(c.get(), pieces, text, blocks);
            continue;
        }
        const bool leaf = c->get_children_count() == 0 || d == litehtml::display_inline_block ||
                          d == litehtml::display_inline_table || d == litehtml::display_inline_text;
        if (!leaf) {
            blocks.push_back(c.get());
            // A block breaks the lines around it.
            Piece mark{nullptr, litehtml::position(), text.size(), 0};
            pieces.push_back(mark);
            continue;
        }
        if (d == litehtml::display_inline_block || d == litehtml::display_inline_table)
            blocks.push_back(c.get());
        Piece p{c.get(), c->get_placement(), text.size(), 0};
        std::string s;
        if (c->get_children_count() == 0 && d == litehtml::display_inline_text)
            c->get_text(s);
        if (s.empty())
            text.push_back(0xFFFC);
        else
            utf32_append(text, s);
        p.count = text.size() - p.first;
        pieces.push_back(p);
    }
}

void block_walk(litehtml::element* block, std::set<std::pair<int, int>>& rtl_words, std::vector<HtmlRtlItem>& rtl_items)
{
    std::vector<Piece> pieces;
    std::vector<uint32_t> text;
    std::vector<litehtml::element*> blocks;
    pieces_collect(block, pieces, text, blocks);
    const PfBidiBase base = base_of(block);
    if (base == PfBidiBase::rtl && block->get_display() == litehtml::display_list_item) {
        const litehtml::position at = block->get_placement();
        rtl_items.push_back({at.x, at.y, at.width, at.height});
    }
    // Lines: a piece left of the one before, or wholly below it, starts a
    // new one.
    std::vector<Piece> line;
    std::vector<uint32_t> line_text;
    auto finish = [&] {
        line_reorder(line, line_text, base, rtl_words);
        line.clear();
        line_text.clear();
    };
    for (const Piece& p : pieces) {
        if (!p.el) {
            finish();
            continue;
        }
        if (!line.empty()) {
            const Piece& last = line.back();
            if (p.at.x < last.at.x || p.at.y >= last.at.y + std::max(1, last.at.height))
                finish();
        }
        Piece q = p;
        q.first = line_text.size();
        line_text.insert(line_text.end(), text.begin() + static_cast<long>(p.first),
                         text.begin() + static_cast<long>(p.first + p.count));
        line.push_back(q);
    }
    finish();
    for (litehtml::element* b : blocks)
        block_walk(b, rtl_words, rtl_items);
}

} // namespace

void html_view_bidi_reorder(const std::shared_ptr<litehtml::document>& doc, std::set<std::pair<int, int>>& rtl_words,
                            std::vector<HtmlRtlItem>& rtl_items)
{
    rtl_words.clear();
    rtl_items.clear();
    if (!doc || !doc->root())
        return;
    block_walk(doc->root().get(), rtl_words, rtl_items);
}

} // namespace kx
