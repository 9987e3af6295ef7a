// Element access over the document tree.

#include "client/browser/browser_document.h"

#include "client/browser/browser_host.h"
#include "core/string/kx_string.h"
#include "html/kx_css_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace ostrel {

using kx::HtmlDocNode;
using kx::HtmlDocTree;

namespace {

std::string trimmed(const std::string& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

HtmlDocNode* element_node(HtmlDocTree& tree, int32_t element)
{
    return element_is(tree, element) ? &tree.nodes[static_cast<size_t>(element)] : nullptr;
}

const HtmlDocNode* element_node(const HtmlDocTree& tree, int32_t element)
{
    return element_is(tree, element) ? &tree.nodes[static_cast<size_t>(element)] : nullptr;
}

void attribute_put(HtmlDocNode& n, const std::string& name, const std::string& value)
{
    for (auto& a : n.attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    n.attributes.emplace_back(name, value);
}

void attribute_remove(HtmlDocNode& n, const std::string& name)
{
    n.attributes.erase(std::remove_if(n.attributes.begin(), n.attributes.end(),
                                      [&](const std::pair<std::string, std::string>& a) { return a.first == name; }),
                       n.attributes.end());
}

kx::String string_of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string std_of(const kx::String& s) { return s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

bool reads_true(const std::string& v)
{
    const std::string t = lower(trimmed(v));
    return t == "true" || t == "1" || t == "yes" || t == "on" || t == "-1";
}

void inner_text(const HtmlDocTree& tree, int32_t node, std::string& out)
{
    const HtmlDocNode& n = tree.nodes[static_cast<size_t>(node)];
    if (n.is_text()) {
        out += n.text;
        return;
    }
    if (n.name == "br")
        out += "\r\n";
    for (int32_t k : n.children)
        inner_text(tree, k, out);
}

int32_t body_attribute_get(const HtmlDocTree& tree, const char* name, std::string& out)
{
    out.clear();
    const std::string* v = tree.nodes[HtmlDocTree::BODY].attribute(name);
    if (v)
        out = *v;
    return BH_S_OK;
}

int32_t body_colour_set(HtmlDocTree& tree, const char* name, uint32_t colour)
{
    HtmlDocNode& body = tree.nodes[HtmlDocTree::BODY];
    const std::string text = colour_html_text(colour);
    if (text.empty())
        attribute_remove(body, name);
    else
        attribute_put(body, name, text);
    return BH_S_OK;
}

} // namespace

bool element_is(const HtmlDocTree& tree, int32_t element)
{
    return element >= 0 && static_cast<size_t>(element) < tree.nodes.size() &&
           !tree.nodes[static_cast<size_t>(element)].is_text();
}

int32_t element_attributes_get(const HtmlDocTree& tree, int32_t element, std::vector<HTML_Attribute>& out)
{
    const HtmlDocNode* n = element_node(tree, element);
    if (!n)
        return BH_E_INVALIDARG;
    for (const auto& a : n->attributes) {
        HTML_Attribute h;
        h.name = lower(trimmed(a.first));
        h.value = h.name == "style" ? trimmed(a.second) : trimmed(a.second);
        out.push_back(h);
    }
    return BH_S_OK;
}

int32_t element_attributes_text(const HtmlDocTree& tree, int32_t element, std::string& out)
{
    out.clear();
    std::vector<HTML_Attribute> list;
    const int32_t hr = element_attributes_get(tree, element, list);
    if (hr != BH_S_OK)
        return hr;
    for (const HTML_Attribute& a : list) {
        if (a.name.empty() || a.value.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += a.name;
        out += '=';
        if (a.value.find(' ') != std::string::npos)
            out += "\"" + a.value + "\"";
        else
            out += a.value;
    }
    return BH_S_OK;
}

int32_t element_attribute_get(const HtmlDocTree& tree, int32_t element, const char* name, std::string& out)
{
    out.clear();
    const HtmlDocNode* n = element_node(tree, element);
    if (!n || !name)
        return BH_E_INVALIDARG;
    const std::string* v = n->attribute(lower(name).c_str());
    if (v)
        out = *v;
    return BH_S_OK;
}

int32_t element_attribute_set(HtmlDocTree& tree, int32_t element, const HtmlAttributeDescriptor* descriptor,
                              const std::string& value)
{
    HtmlDocNode* n = element_node(tree, element);
    if (!n || !descriptor || !descriptor->name)
        return BH_E_INVALIDARG;
    const std::string name = lower(descriptor->name);
    if (name == "style")
        return element_style_text_set(tree, element, value);
    if (name == "class") {
        attribute_put(*n, "class", value);
        return BH_S_OK;
    }
    if (value.empty()) {
        attribute_remove(*n, name);
        return BH_S_OK;
    }
    if (descriptor->type == HTML_ATTRIBUTE_BOOLEAN) {
        if (reads_true(value))
            attribute_put(*n, name, name);
        else
            attribute_remove(*n, name);
        return BH_S_OK;
    }
    attribute_put(*n, name, value);
    return BH_S_OK;
}

int32_t element_attribute_set_int(HtmlDocTree& tree, int32_t element, const HtmlAttributeDescriptor* descriptor,
                                  int32_t number)
{
    return element_attribute_set(tree, element, descriptor, std::to_string(number));
}

int32_t element_style_text_get(const HtmlDocTree& tree, int32_t element, std::string& out)
{
    out.clear();
    const HtmlDocNode* n = element_node(tree, element);
    if (!n)
        return BH_E_INVALIDARG;
    const std::string* v = n->attribute("style");
    if (v)
        out = trimmed(*v);
    return BH_S_OK;
}

int32_t element_style_text_set(HtmlDocTree& tree, int32_t element, const std::string& text)
{
    HtmlDocNode* n = element_node(tree, element);
    if (!n)
        return BH_E_INVALIDARG;
    // Whatever is written goes through the document's own CSS cleaning.
    std::string css = text;
    kx::html_tree_css_clean(css, false);
    if (trimmed(css).empty())
        attribute_remove(*n, "style");
    else
        attribute_put(*n, "style", css);
    return BH_S_OK;
}

int32_t element_style_text_clear(HtmlDocTree& tree, int32_t element) { return element_style_text_set(tree, element, ""); }

int32_t element_style_text_append(HtmlDocTree& tree, int32_t element, const std::string& text)
{
    std::string old;
    const int32_t hr = element_style_text_get(tree, element, old);
    if (hr != BH_S_OK)
        return hr;
    kx::String list = string_of(old);
    kx::css_declarations_append(list, string_of(text));
    return element_style_text_set(tree, element, std_of(list));
}

int32_t element_style_property_get(const HtmlDocTree& tree, int32_t element, const char* property, std::string& value)
{
    value.clear();
    if (!element_is(tree, element))
        return BH_E_NOINTERFACE;
    std::string old;
    element_style_text_get(tree, element, old);
    kx::String v;
    if (!property || !kx::css_declaration_value_get(string_of(old), property, v))
        return BH_DISP_E_MEMBERNOTFOUND;
    value = trimmed(std_of(v));
    return BH_S_OK;
}

int32_t element_style_property_set(HtmlDocTree& tree, int32_t element, const char* property, const std::string& value)
{
    if (!element_is(tree, element))
        return BH_E_NOINTERFACE;
    if (!property || !*property)
        return BH_E_INVALIDARG;
    std::string old;
    element_style_text_get(tree, element, old);
    kx::String list = string_of(old);
    kx::css_declaration_value_set(list, property, string_of(value));
    return element_style_text_set(tree, element, std_of(list));
}

int32_t element_style_property_remove(HtmlDocTree& tree, int32_t element, const char* property)
{
    std::string v;
    const int32_t hr = element_style_property_get(tree, element, property, v);
    if (hr != BH_S_OK)
        return hr;
    std::string old;
    element_style_text_get(tree, element, old);
    kx::String list = string_of(old);
    kx::css_declaration_remove(list, property);
    std::string rest = trimmed(std_of(list));
    while (!rest.empty() && (rest.back() == ';' || std::isspace(static_cast<unsigned char>(rest.back()))))
        rest.pop_back();
    return element_style_text_set(tree, element, rest);
}

int32_t element_text_align_get(const HtmlDocTree& tree, int32_t element, std::string& value)
{
    return element_style_property_get(tree, element, "text-align", value);
}

int32_t element_text_align_set(HtmlDocTree& tree, int32_t element, const std::string& value)
{
    return element_style_property_set(tree, element, "text-align", value);
}

std::string colour_html_text(uint32_t colour)
{
    if (colour > 0xFFFFFF)
        return std::string();
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return buffer;
}

int32_t body_bgcolor_get(const HtmlDocTree& tree, std::string& out) { return body_attribute_get(tree, "bgcolor", out); }
int32_t body_bgcolor_set(HtmlDocTree& tree, uint32_t colour) { return body_colour_set(tree, "bgcolor", colour); }
int32_t body_text_color_get(const HtmlDocTree& tree, std::string& out) { return body_attribute_get(tree, "text", out); }
int32_t body_text_color_set(HtmlDocTree& tree, uint32_t colour) { return body_colour_set(tree, "text", colour); }
int32_t body_background_get(const HtmlDocTree& tree, std::string& out)
{
    return body_attribute_get(tree, "background", out);
}

int32_t body_background_set(HtmlDocTree& tree, const std::string& address)
{
    HtmlDocNode& body = tree.nodes[HtmlDocTree::BODY];
    if (address.empty())
        attribute_remove(body, "background");
    else
        attribute_put(body, "background", address);
    return BH_S_OK;
}

int32_t table_attribute_get(const HtmlDocTree& tree, int32_t table, const char* name, std::string& out)
{
    return element_attribute_get(tree, table, name, out);
}

int32_t element_inner_text_get(const HtmlDocTree& tree, int32_t element, std::string& out)
{
    out.clear();
    if (!element_is(tree, element))
        return BH_E_INVALIDARG;
    inner_text(tree, element, out);
    return BH_S_OK;
}

int32_t element_inner_text_set(HtmlDocTree& tree, int32_t element, const std::string& text)
{
    if (!element_is(tree, element))
        return BH_E_INVALIDARG;
    const std::vector<int32_t> kids = tree.nodes[static_cast<size_t>(element)].children;
    for (int32_t k : kids)
        tree_node_detach(tree, k);
    if (!text.empty())
        tree_node_insert(tree, element, 0, std::string(), text);
    return BH_S_OK;
}

int32_t element_tag_get(const HtmlDocTree& tree, int32_t element, std::string& out)
{
    out.clear();
    if (!element_is(tree, element))
        return BH_E_INVALIDARG;
    out = tree.nodes[static_cast<size_t>(element)].name;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return BH_S_OK;
}

int32_t element_unwrap(HtmlDocTree& tree, int32_t element)
{
    if (!element_is(tree, element) || element <= HtmlDocTree::BODY)
        return BH_E_NOINTERFACE;
    HtmlDocNode& n = tree.nodes[static_cast<size_t>(element)];
    const int32_t parent = n.parent;
    if (parent < 0)
        return BH_E_NOINTERFACE;
    std::vector<int32_t>& siblings = tree.nodes[static_cast<size_t>(parent)].children;
    auto at = std::find(siblings.begin(), siblings.end(), element);
    if (at == siblings.end())
        return BH_E_NOINTERFACE;
    const std::vector<int32_t> kids = n.children;
    n.children.clear();
    n.parent = -1;
    at = siblings.erase(at);
    siblings.insert(at, kids.begin(), kids.end());
    for (int32_t k : kids)
        tree.nodes[static_cast<size_t>(k)].parent = parent;
    return BH_S_OK;
}

int32_t element_enclosing(const HtmlDocTree& tree, int32_t node, const std::vector<const char*>& names)
{
    for (int32_t n = node; n >= 0 && static_cast<size_t>(n) < tree.nodes.size();
         n = tree.nodes[static_cast<size_t>(n)].parent) {
        const HtmlDocNode& d = tree.nodes[static_cast<size_t>(n)];
        if (d.is_text())
            continue;
        for (const char* name : names)
            if (d.name == name)
                return n;
    }
    return -1;
}

int32_t tree_node_insert(HtmlDocTree& tree, int32_t parent, size_t position, const std::string& name,
                         const std::string& text)
{
    HtmlDocNode n;
    n.parent = parent;
    n.name = name;
    n.text = name.empty() ? text : std::string();
    const int32_t id = static_cast<int32_t>(tree.nodes.size());
    tree.nodes.push_back(n);
    std::vector<int32_t>& kids = tree.nodes[static_cast<size_t>(parent)].children;
    kids.insert(kids.begin() + static_cast<long>(std::min(position, kids.size())), id);
    return id;
}

void tree_node_detach(HtmlDocTree& tree, int32_t node)
{
    HtmlDocNode& n = tree.nodes[static_cast<size_t>(node)];
    if (n.parent < 0)
        return;
    std::vector<int32_t>& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
    kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
    n.parent = -1;
}

// --- Text ranges -------------------------------------------------------------

int32_t range_move_start(const kx::HtmlLayoutMap& map, HtmlTextRange& range, int32_t count)
{
    const int32_t before = range.start;
    int32_t at = range.start;
    const int32_t step = count < 0 ? -1 : 1;
    for (int32_t moved = 0; moved != count;) {
        const int32_t next = at + step;
        if (next < 0 || next > map.size())
            break;
        at = next;
        if (map.caret_place(at))
            moved += step;
    }
    range.start = at;
    if (range.end < range.start)
        range.end = range.start;
    return range.start == before ? BH_E_FAIL : BH_S_OK;
}

int32_t range_to_text_start(HtmlTextRange& range)
{
    range.start = 0;
    range.end = 0;
    return BH_S_OK;
}

int32_t range_expand_char(const kx::HtmlLayoutMap& map, HtmlTextRange& range)
{
    if (range.end != range.start || range.start >= map.size())
        return BH_E_FAIL;
    int32_t e = range.start + 1;
    while (e < map.size() && !map.caret_place(e))
        ++e;
    range.end = e;
    return BH_S_OK;
}

int32_t range_expand_word(const kx::HtmlLayoutMap& map, HtmlTextRange& range)
{
    int32_t s = 0;
    int32_t e = 0;
    map.word_at(range.start, s, e);
    // The blanks after a word belong to it.
    while (e < map.size() && map.text[static_cast<size_t>(e)] == u' ')
        ++e;
    const int32_t ns = std::min(s, range.start);
    const int32_t ne = std::max(e, range.end);
    if (ns == range.start && ne == range.end)
        return BH_E_FAIL;
    range.start = ns;
    range.end = ne;
    return BH_S_OK;
}

int32_t range_word(const kx::HtmlLayoutMap& map, HtmlTextRange& range)
{
    const HtmlTextRange copy = range;
    const int32_t hr = range_expand_word(map, range);
    if (hr != BH_S_OK)
        return hr;
    if (range.end == copy.end) {
        // Moved on by one word.
        HtmlTextRange next{range.end, range.end};
        if (range_expand_word(map, next) == BH_S_OK)
            range = next;
    }
    return BH_S_OK;
}

int32_t range_text_get_w(const kx::HtmlLayoutMap& map, const HtmlTextRange& range, std::u16string& out)
{
    const int32_t a = std::max(0, std::min(range.start, map.size()));
    const int32_t b = std::max(a, std::min(range.end, map.size()));
    out = map.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    out.erase(std::remove(out.begin(), out.end(), u'\xFFFC'), out.end());
    return BH_S_OK;
}

int32_t range_rect_get(const kx::HtmlLayoutMap& map, const HtmlTextRange& range, kx::HtmlLayoutMap::Box& out)
{
    const std::vector<kx::HtmlLayoutMap::Box> boxes = map.range_boxes(range.start, range.end);
    if (boxes.empty()) {
        int32_t x = 0;
        int32_t y = 0;
        int32_t h = 0;
        if (!map.point_of(range.start, x, y, &h))
            return BH_E_NOINTERFACE;
        out = kx::HtmlLayoutMap::Box{x, y, 0, h};
        return BH_S_OK;
    }
    int32_t l = boxes[0].x;
    int32_t t = boxes[0].y;
    int32_t r = l + boxes[0].width;
    int32_t b = t + boxes[0].height;
    for (const auto& x : boxes) {
        l = std::min(l, x.x);
        t = std::min(t, x.y);
        r = std::max(r, x.x + x.width);
        b = std::max(b, x.y + x.height);
    }
    out = kx::HtmlLayoutMap::Box{l, t, r - l, b - t};
    return BH_S_OK;
}

} // namespace ostrel
