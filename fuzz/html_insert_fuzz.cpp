// Fuzz target of the editor's inserts and table operations: a document
// from outside loaded for editing, then operations read from the input's
// last bytes (selections, element inserts of every tag with their flags,
// the fixed inserts, stock formats, the table operations at indexes in
// and out of range, the selection operations, typing, undo and redo).
// Checks:
// - what html_get writes after the operations loads back and reads out
//   the same (the tree the inserts made is one a parser builds);
// - every step undone gives back the loaded document byte for byte, and
//   the same number redone the document the operations made.

#include "client/browser/html_design.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

const int32_t INSERT_TAGS[] = {2, 16, 30, 33, 35, 41, 42, 43, 44, 45, 46, 48, 52, 57, 58, 71, 76, 86, 88, 92, 104, 7};
const int32_t STOCK_TAGS[] = {41, 42, 43, 44, 45, 46, 76, 33, 88};

std::string serialized(BrowserHost& host)
{
    std::string out;
    host.tree().serialize(out);
    return out;
}

// The k-th element of a name (k wraps), -1 when there is none.
int32_t nth(const kx::HtmlDocTree& tree, const char* name, int k)
{
    std::vector<int32_t> found;
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == name && tree.nodes[i].parent >= 0)
            found.push_back(static_cast<int32_t>(i));
    return found.empty() ? -1 : found[static_cast<size_t>(k) % found.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const size_t steps = std::min<size_t>(48, size / 4);
    const std::string html(reinterpret_cast<const char*>(data), size - steps);
    const uint8_t* op = data + size - steps;

    BrowserHost host;
    if (!host.create(nullptr))
        return 0;
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    if (host.html_set(html) != BH_S_OK || !host.designer())
        return 0;
    // The first reading may still change what a second makes of it.
    std::string text;
    host.html_get(text);
    if (!text.empty())
        host.html_set(text);

    const std::string loaded = serialized(host);
    auto arg = [&](size_t& i) -> int { return i + 1 < steps ? op[++i] : 0; };
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t b = op[i];
        const int high = b >> 5;
        const kx::HtmlDocTree& tree = host.tree();
        switch (b & 0x1F) {
        case 0: {
            const int32_t count = kx::HtmlTreeUnits(tree).place_count();
            const int32_t a = arg(i) % count;
            host.designer()->select_places(a, arg(i) % count);
            break;
        }
        case 1: {
            const int32_t tag = INSERT_TAGS[static_cast<size_t>(arg(i)) % (sizeof INSERT_TAGS / sizeof INSERT_TAGS[0])];
            const char* attributes[] = {"", "size=2", "style=\"color: red\" onclick=x", "src=\"a.png\"", "href=y",
                                        "width=50% border=1", "\"><b>x</b", "align=center"};
            host.element_insert_a(tag, attributes[high], nullptr, (b & 0x20) ? 8u : 0u);
            break;
        }
        case 2: host.table_insert(high & 1 ? "border=1" : nullptr, nullptr); break;
        case 3: host.quotation_insert(); break;
        case 4: host.rule_insert(); break;
        case 5: host.groupbox_insert(high & 1 ? "Legend" : "", nullptr, nullptr); break;
        case 6:
            host.stock_format_insert(STOCK_TAGS[static_cast<size_t>(arg(i)) % (sizeof STOCK_TAGS / sizeof STOCK_TAGS[0])],
                                     nullptr);
            break;
        case 7: host.list_item_insert(); break;
        case 8: host.ordered_list_insert(); break;
        case 9: host.unordered_list_insert(); break;
        case 10: host.image_insert_w(u"pic.png"); break;
        case 11: host.column_delete(); break;
        case 12: host.row_delete(); break;
        case 13: host.table_delete(); break;
        case 14: host.cell_insert(nth(tree, "tr", arg(i)), high - 2, nullptr); break;
        case 15: host.cell_insert_at(nth(tree, "tr", arg(i)), high - 1); break;
        case 16: host.column_add(); break;
        case 17: host.row_insert(nth(tree, "table", arg(i)), high - 2, nullptr); break;
        case 18: host.row_insert_at(nth(tree, "table", arg(i)), high - 1); break;
        case 19: host.row_add(); break;
        case 20: host.selection_text_replace(high & 1 ? u"" : u"xy z", high & 2); break;
        case 21: host.selection_span_ensure(); break;
        case 22: {
            const char* names[] = {"p", "div", "td", "li", "b", "h1", "span", "a"};
            host.span_insert_into(nth(tree, names[high], arg(i)), nullptr);
            break;
        }
        case 23: {
            const char* names[] = {"p", "div", "td", "li", "b", "h1", "span", "em"};
            host.element_retag(nth(tree, names[high], arg(i)), STOCK_TAGS[static_cast<size_t>(arg(i)) % 9], nullptr);
            break;
        }
        case 24: host.undo(); break;
        case 25: host.redo(); break;
        case 27: host.column_insert_after(nth(tree, "tr", arg(i))); break;
        case 28: host.row_insert_after(nth(tree, "table", arg(i))); break;
        case 29: host.span_insert_into(kx::HtmlDocTree::BODY, nullptr); break;
        default: {
            HtmlKeyEvent k;
            k.key_code = 'a' + high;
            host.key_press(k);
            break;
        }
        }
    }

    const std::string made = serialized(host);
    int undone = 0;
    while (host.undo() == BH_S_OK)
        ++undone;
    if (serialized(host) != loaded)
        __builtin_trap();
    for (int i = 0; i < undone; ++i)
        if (host.redo() != BH_S_OK)
            __builtin_trap();
    if (serialized(host) != made)
        __builtin_trap();

    std::string made_text;
    host.html_get(made_text);
    if (!made_text.empty()) {
        if (host.html_set(made_text) != BH_S_OK)
            __builtin_trap();
        std::string again;
        host.html_get(again);
        if (again != made_text)
            __builtin_trap();
    }
    return 0;
}
