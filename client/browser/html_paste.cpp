// The browser host's text, clipboard, fragment and print operations in
// design mode: plain text with its line breaks, the no-break dash and
// space, Cut and Paste, pasted pictures, HTML fragments and the print hook.
//
// Whatever is pasted comes from another program. HTML goes through the
// document tree's cleaning builder before any of it reaches the document
// (scripts, objects, frames, on... attributes, script addresses and CSS
// expressions never enter), and its picture addresses never name a file
// of this computer; a file list is taken only when its one name is a
// regular file of a picture kind.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_file.h"
#include "platform/fs/pf_file.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

using kx::HtmlDocNode;
using kx::HtmlDocTree;
using kx::HtmlTreePointer;
using kx::HtmlTreeUnits;

BrowserHost::PrintHook& print_hook()
{
    static BrowserHost::PrintHook hook;
    return hook;
}

HtmlDocNode& node_at(HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }

bool name_in(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

bool in_body(const HtmlDocTree& t, int32_t id)
{
    for (int guard = 0; id >= 0 && guard <= kx::HTML_TREE_DEPTH_MAX + 2; ++guard) {
        if (id == HtmlDocTree::BODY)
            return true;
        id = t.nodes[static_cast<size_t>(id)].parent;
    }
    return false;
}

// An element whose children may be text and line breaks.
bool holds_text(const std::string& name)
{
    return !name_in(name, {"html", "head", "table", "tbody", "thead", "tfoot", "tr", "colgroup", "col", "br",
                           "img", "hr", "wbr", "input", "area", "base", "link", "meta", "param", "source",
                           "track", "embed", "style", "script", "title", "textarea", "select", "option"});
}

// A place that text may be put at: in the body, inside a text node (on a
// character's boundary) or among an element's children.
bool place_valid(const HtmlDocTree& t, const HtmlTreePointer& p)
{
    if (p.node < 0 || static_cast<size_t>(p.node) >= t.nodes.size() || p.offset < 0 || !in_body(t, p.node))
        return false;
    const HtmlDocNode& n = t.nodes[static_cast<size_t>(p.node)];
    if (n.is_text()) {
        if (static_cast<size_t>(p.offset) > n.text.size())
            return false;
        return static_cast<size_t>(p.offset) == n.text.size() ||
               (static_cast<unsigned char>(n.text[static_cast<size_t>(p.offset)]) & 0xC0) != 0x80;
    }
    return static_cast<size_t>(p.offset) <= n.children.size() && holds_text(n.name);
}

size_t index_in_parent(const HtmlDocTree& t, int32_t id)
{
    const auto& kids = t.nodes[static_cast<size_t>(t.nodes[static_cast<size_t>(id)].parent)].children;
    return static_cast<size_t>(std::find(kids.begin(), kids.end(), id) - kids.begin());
}

// The place among an element's children that a place stands at; a text
// node is split there when the place falls inside it.
HtmlTreePointer element_place(HtmlDocTree& t, const HtmlTreePointer& p)
{
    const HtmlDocNode& n = node_at(t, p.node);
    if (!n.is_text())
        return p;
    const int32_t parent = n.parent;
    const size_t i = index_in_parent(t, p.node);
    if (p.offset <= 0)
        return {parent, static_cast<int32_t>(i)};
    if (static_cast<size_t>(p.offset) >= n.text.size())
        return {parent, static_cast<int32_t>(i + 1)};
    const std::string rest = n.text.substr(static_cast<size_t>(p.offset));
    node_at(t, p.node).text.resize(static_cast<size_t>(p.offset));
    tree_node_insert(t, parent, i + 1, std::string(), rest);
    return {parent, static_cast<int32_t>(i + 1)};
}

// Text at a place; the place moves past it.
void text_put(HtmlDocTree& t, HtmlTreePointer& p, const std::string& text)
{
    if (text.empty())
        return;
    HtmlDocNode& n = node_at(t, p.node);
    if (n.is_text()) {
        n.text.insert(static_cast<size_t>(p.offset), text);
        p.offset += static_cast<int32_t>(text.size());
        return;
    }
    if (p.offset > 0) {
        const int32_t before = n.children[static_cast<size_t>(p.offset) - 1];
        if (node_at(t, before).is_text()) {
            node_at(t, before).text += text;
            p = {before, static_cast<int32_t>(node_at(t, before).text.size())};
            return;
        }
    }
    const int32_t id = tree_node_insert(t, p.node, static_cast<size_t>(p.offset), std::string(), text);
    p = {id, static_cast<int32_t>(text.size())};
}

// A line break at a place; the place moves past it.
void break_put(HtmlDocTree& t, HtmlTreePointer& p)
{
    HtmlTreePointer e = element_place(t, p);
    tree_node_insert(t, e.node, static_cast<size_t>(e.offset), "br", std::string());
    p = {e.node, e.offset + 1};
}

// Plain text as its stretches between line breaks (UTF-8), in order. The
// text is read from its end, as the breaks pair there: CR LF and LF CR are
// one break each, a lone CR or LF one.
std::vector<std::string> text_lines(const std::u16string& text, bool indent_shows)
{
    std::vector<std::u16string> back;
    back.emplace_back();
    size_t i = text.size();
    while (i > 0) {
        const char16_t c = text[i - 1];
        if (c == u'\r' || c == u'\n') {
            const char16_t other = c == u'\r' ? u'\n' : u'\r';
            i -= i >= 2 && text[i - 2] == other ? 2 : 1;
            back.emplace_back();
            continue;
        }
        back.back().push_back(c);
        --i;
    }
    std::vector<std::string> out;
    for (auto line = back.rbegin(); line != back.rend(); ++line) {
        std::u16string s(line->rbegin(), line->rend());
        std::string utf8;
        bool leading = indent_shows;
        for (size_t k = 0; k < s.size(); ++k) {
            uint32_t c = s[k];
            if (c != u' ')
                leading = false;
            else if (leading)
                c = 0xA0;
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[k + 1] - 0xDC00u);
                ++k;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            // The tree holds no control characters but the tab.
            if ((c < 0x20 && c != u'\t') || c == 0x7F)
                continue;
            kx::utf8_append(utf8, c);
        }
        out.push_back(std::move(utf8));
    }
    return out;
}

// Elements that a paragraph cannot hold: a fragment that brings one is put
// between blocks, never inside a paragraph or an inline element.
bool is_block(const std::string& n)
{
    return name_in(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
                       "dl", "dd", "dt", "fieldset", "figcaption", "figure", "footer", "form", "header", "hgroup",
                       "hr", "h1", "h2", "h3", "h4", "h5", "h6", "li", "listing", "main", "menu", "nav", "ol", "p",
                       "pre", "section", "summary", "table", "ul", "xmp"});
}

// Elements that may hold blocks: where a fragment's blocks go.
bool holds_blocks(const std::string& n)
{
    return name_in(n, {"body", "div", "td", "th", "li", "blockquote", "dd", "fieldset", "center", "section",
                       "article", "aside", "header", "footer", "nav", "main", "figure", "details", "form"});
}

// Splits the elements from a place upwards while stop_here says no (the
// body always stops it); answers the place between the halves there. An
// empty half goes.
template <class Stop>
HtmlTreePointer split_up(HtmlDocTree& t, HtmlTreePointer p, Stop stop_here)
{
    p = element_place(t, p);
    while (p.node != HtmlDocTree::BODY && !stop_here(p.node)) {
        const int32_t el = p.node;
        const int32_t parent = node_at(t, el).parent;
        const size_t at = index_in_parent(t, el);
        std::vector<int32_t>& kids = node_at(t, el).children;
        const std::vector<int32_t> moved(kids.begin() + p.offset, kids.end());
        kids.erase(kids.begin() + p.offset, kids.end());
        size_t next = at + 1;
        if (!moved.empty()) {
            const int32_t right = tree_node_insert(t, parent, at + 1, node_at(t, el).name, std::string());
            node_at(t, right).attributes = node_at(t, el).attributes;
            node_at(t, right).children = moved;
            for (int32_t m : moved)
                node_at(t, m).parent = right;
        }
        if (node_at(t, el).children.empty()) {
            tree_node_detach(t, el);
            next = at;
        }
        p = {parent, static_cast<int32_t>(next)};
    }
    return p;
}

// A node of another tree, with everything under it, as a new child.
void graft(HtmlDocTree& t, const HtmlDocTree& from, int32_t id, int32_t parent, size_t position)
{
    const HtmlDocNode& src = from.nodes[static_cast<size_t>(id)];
    const int32_t copy = tree_node_insert(t, parent, position, src.name, src.text);
    node_at(t, copy).attributes = src.attributes;
    size_t k = 0;
    for (int32_t child : src.children)
        graft(t, from, child, copy, k++);
}

bool holds_named(const HtmlDocTree& t, int32_t id, const char* name)
{
    const HtmlDocNode& n = t.nodes[static_cast<size_t>(id)];
    if (n.name == name)
        return true;
    for (int32_t k : n.children)
        if (holds_named(t, k, name))
            return true;
    return false;
}

// The content (the body's children) of the fragment built again inside
// the elements that lead from the body to the place (by name), so that
// the tree rules, the depth limit and the nesting of tables apply to it
// where it goes. False when some of it would not stay inside them.
bool is_table_part(const std::string& n)
{
    return name_in(n, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"});
}

// plain: every element but the table parts stands as a div (where the
// document's own elements do not read back as they stand).
bool fragment_in_context(const HtmlDocTree& t, int32_t container, const std::string& content, bool plain,
                         HtmlDocTree& out, int32_t& inner)
{
    std::vector<std::string> chain;
    for (int32_t id = container; id != HtmlDocTree::BODY && id >= 0; id = t.nodes[static_cast<size_t>(id)].parent) {
        const std::string& name = t.nodes[static_cast<size_t>(id)].name;
        chain.push_back(plain && !is_table_part(name) ? "div" : name);
    }
    std::reverse(chain.begin(), chain.end());
    std::string text = "<!DOCTYPE html><html><head></head><body>";
    for (const std::string& name : chain) {
        text += "<" + name + ">";
        // (The line feed right after a pre's start tag is dropped.)
        if (name == "pre" || name == "listing")
            text += "\n";
    }
    text += content;
    out.parse(text);
    inner = HtmlDocTree::BODY;
    for (const std::string& name : chain) {
        const HtmlDocNode& n = out.nodes[static_cast<size_t>(inner)];
        if (n.children.size() != 1 || out.nodes[static_cast<size_t>(n.children[0])].name != name)
            return false;
        inner = n.children[0];
    }
    return true;
}

// The number of a CF_HTML header field ("StartFragment:0000000123"); -1
// when it is missing.
long long html_field(const std::string& data, const char* name)
{
    const size_t at = data.find(name);
    if (at == std::string::npos || at > 1024)
        return -1;
    size_t i = at + std::strlen(name);
    if (i >= data.size() || data[i] != ':')
        return -1;
    ++i;
    long long v = 0;
    bool digits = false;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && v < (1LL << 40)) {
        v = v * 10 + (data[i++] - '0');
        digits = true;
    }
    return digits ? v : -1;
}

// The HTML of a CF_HTML block (UTF-8): the fragment, else the whole HTML
// part, else (a block without the header) the block itself; the header's
// SourceURL to source.
bool html_of_clipboard(const std::string& block, std::string& out, std::string& source)
{
    const std::string data = block.substr(0, block.find('\0'));
    source.clear();
    const size_t at = data.find("SourceURL:");
    if (at != std::string::npos && at < 1024)
        source = data.substr(at + 10, data.find_first_of("\r\n", at) - at - 10);
    for (const auto& range : {std::make_pair("StartFragment", "EndFragment"), std::make_pair("StartHTML", "EndHTML")}) {
        const long long start = html_field(data, range.first);
        const long long end = html_field(data, range.second);
        if (start >= 0 && end >= start && static_cast<size_t>(end) <= data.size()) {
            out = data.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
            return true;
        }
    }
    if (data.compare(0, 8, "Version:") == 0)
        return false;
    out = data;
    return true;
}

bool has_scheme(const std::string& url)
{
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return i > 0;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                              c == '-' || c == '.'))))
            return false;
    }
    return false;
}

// A picture address without a scheme, against the web page it was copied
// from; empty when there is no such page.
std::string web_address(const std::string& url, const std::string& source)
{
    const bool http = source.compare(0, 7, "http://") == 0;
    if (!http && source.compare(0, 8, "https://") != 0)
        return std::string();
    const size_t host = http ? 7 : 8;
    const size_t path = std::min(source.find_first_of("/?#", host), source.size());
    if (url.compare(0, 2, "//") == 0)
        return source.substr(0, host - 2) + url;
    if (!url.empty() && url[0] == '/')
        return source.substr(0, path) + url;
    const size_t end = std::min(source.find_first_of("?#", path), source.size());
    const size_t slash = source.rfind('/', end == 0 ? 0 : end - 1);
    return (slash != std::string::npos && slash >= path ? source.substr(0, slash + 1) : source.substr(0, path) + "/") +
           url;
}

// The picture addresses of a fragment from another program that name no
// scheme: a page's own pictures from its web address, as a browser reads
// them; without one they go, so that the fragment never names a file of
// this computer (which the message would carry when sent).
void fragment_pictures_resolve(HtmlDocTree& fragment, const std::string& source)
{
    for (HtmlDocNode& n : fragment.nodes) {
        for (size_t i = n.attributes.size(); i-- > 0;) {
            auto& a = n.attributes[i];
            if ((a.first != "src" && a.first != "background") || has_scheme(a.second))
                continue;
            const std::string web = a.second.empty() ? std::string() : web_address(a.second, source);
            if (web.empty())
                n.attributes.erase(n.attributes.begin() + static_cast<long>(i));
            else
                a.second = web;
        }
    }
}

bool picture_extension(const std::u16string& path)
{
    const size_t dot = path.rfind(u'.');
    const size_t slash = path.find_last_of(u"/\\");
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return false;
    std::string ext;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c > 0x7F)
            return false;
        ext += static_cast<char>(c);
    }
    return name_in(ext, {"gif", "jpg", "jpeg", "png", "svg", "bmp"});
}

bool is_jpeg(const std::u16string& path)
{
    const size_t dot = path.rfind(u'.');
    std::u16string ext = dot == std::u16string::npos ? std::u16string() : path.substr(dot + 1);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return ext == u"jpg" || ext == u"jpeg";
}

// A regular file (no folder, device, FIFO or socket), opened without
// waiting to see so.
bool regular_file(const std::u16string& path)
{
    kx::File f;
    if (f.open_w(path.c_str(), kx::FILE_OPEN_EXISTING | kx::FILE_NO_WRITE | kx::FILE_SHARE_READ |
                                   kx::FILE_SHARE_WRITE | kx::FILE_NO_SHARING_RETRY,
                 kx::FILE_ATTRIBUTE_NORMAL_VALUE | kx::PF_ATTR_PLAIN_ONLY) != 0)
        return false;
    (void)f.close();
    return true;
}

std::u16string string_w(const kx::String& s)
{
    return s.data ? std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) : std::u16string();
}

} // namespace

// --- Text ------------------------------------------------------------------------

int32_t BrowserHost::lines_insert(const std::u16string& text, bool indent_shows, const HtmlTreePointer* at)
{
    if (!is_ready())
        return BH_E_FAIL;
    if (text.empty())
        return BH_S_OK;
    if (!design_)
        return BH_E_NOINTERFACE;
    if (at && !place_valid(tree_, *at))
        return BH_E_INVALIDARG;
    undo_unit_begin("Insert");
    // A given place keeps its spot in the text when the selection before
    // it goes: it is held as a caret place meanwhile.
    int32_t place = -1;
    if (at) {
        HtmlTreeUnits u(tree_);
        place = u.place_of(*at);
        const int32_t a = u.place_of(design_->anchor());
        const int32_t c = u.place_of(design_->caret());
        const int32_t from = std::min(a, c);
        const int32_t to = std::max(a, c);
        if (place >= to)
            place -= to - from;
        else if (place > from)
            place = from;
    }
    const bool had_selection = !design_->editor().collapsed();
    selection_delete_command();
    HtmlTreePointer p = design_->caret();
    if (at)
        p = had_selection ? HtmlTreeUnits(tree_).pointer_at(place) : *at;
    if (!place_valid(tree_, p)) {
        undo_unit_end();
        return BH_E_INVALIDARG;
    }
    int32_t start = 0;
    int32_t caret_place = 0;
    {
        HtmlTreeUnits u(tree_);
        start = u.place_of(p);
        caret_place = u.place_of(design_->caret());
    }
    const std::vector<std::string> lines = text_lines(text, indent_shows);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            break_put(tree_, p);
        text_put(tree_, p, lines[i]);
    }
    tree_changed();
    if (at) {
        // The caret keeps its place in the text: after what went in before it.
        HtmlTreeUnits u(tree_);
        if (caret_place > start)
            caret_place += u.place_of(p) - start;
        const HtmlTreePointer c = u.pointer_at(caret_place);
        design_->select(c, c);
    } else {
        design_->select(p, p);
    }
    design_->typing_break();
    selection_scroll_into_view();
    undo_unit_end();
    return BH_S_OK;
}

int32_t BrowserHost::text_insert_w(const std::u16string& text, const HtmlTreePointer* at)
{
    return lines_insert(text, true, at);
}

int32_t BrowserHost::text_insert(const std::string& text, const HtmlTreePointer* at)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char b : text)
        wide.push_back(static_cast<char16_t>(b));
    return lines_insert(wide, false, at);
}

int32_t BrowserHost::nb_dash_insert()
{
    undo_unit_begin("Insert Non-breakable Dash");
    const int32_t hr = text_insert_w(u"\u2011");
    undo_unit_end();
    return hr;
}

int32_t BrowserHost::nb_space_insert()
{
    undo_unit_begin("Insert Non-breakable Space");
    const int32_t hr = text_insert_w(u"\u00A0");
    undo_unit_end();
    return hr;
}

int32_t BrowserHost::selection_delete_command()
{
    if (!created_)
        return BH_E_NOINTERFACE;
    if (!design_)
        return BH_E_FAIL;
    if (design_->editor().collapsed())
        return BH_S_OK;
    return design_->del() ? BH_S_OK : BH_E_FAIL;
}

int32_t BrowserHost::selection_scroll_into_view()
{
    if (!created_)
        return BH_E_NOINTERFACE;
    const kx::HtmlLayoutMap& map = view_.layout_map();
    int32_t x = 0;
    int32_t y = 0;
    if (!map.point_of(std::min(view_.selection_anchor(), view_.selection_focus()), x, y))
        return BH_S_OK;
    int vx = 0;
    int vy = 0;
    view_.document_to_view(x, y, vx, vy);
    const int before = view_.scroll_y();
    view_.scroll_to(view_.scroll_x(), before + vy);
    if (view_.scroll_y() != before) {
        on_scroll();
        on_invalidate();
    }
    return BH_S_OK;
}

// --- Fragments ---------------------------------------------------------------------

int32_t BrowserHost::fragment_insert(const std::string& utf8, const std::string* source_url)
{
    if (!is_ready())
        return BH_E_FAIL;
    if (!design_)
        return BH_E_NOINTERFACE;
    // The fragment is built as a document of its own by the cleaning
    // builder; its body's content, written out again (every element
    // closed, nothing that could run), is what goes in.
    HtmlDocTree fragment;
    fragment.parse(utf8);
    if (source_url)
        fragment_pictures_resolve(fragment, *source_url);
    fragment.nodes[HtmlDocTree::HEAD].children.clear();
    fragment.nodes[HtmlDocTree::BODY].attributes.clear();
    std::string content;
    fragment.serialize(content);
    const size_t open = content.find("<body>");
    const size_t close = content.rfind("</body>");
    content = open == std::string::npos || close == std::string::npos || close < open + 6
                  ? std::string()
                  : content.substr(open + 6, close - open - 6);
    bool blocks = false;
    for (int32_t id : fragment.nodes[HtmlDocTree::BODY].children)
        blocks = blocks || is_block(fragment.nodes[static_cast<size_t>(id)].name);
    const bool links = holds_named(fragment, HtmlDocTree::BODY, "a");

    undo_unit_begin("Insert");
    selection_delete_command();
    HtmlTreePointer p = design_->caret();
    if (!place_valid(tree_, p)) {
        undo_unit_end();
        return BH_E_INVALIDARG;
    }
    // Blocks go between blocks, never into a paragraph or an inline
    // element; a link never into a link.
    p = split_up(tree_, p, [&](int32_t el) {
        const std::string& name = tree_.nodes[static_cast<size_t>(el)].name;
        if (blocks && !holds_blocks(name))
            return false;
        return !(links && !holds_blocks(name) && !is_table_part(name) && element_enclosing(tree_, el, {"a"}) >= 0);
    });
    // What would not stay there (a list item in a list item, say) goes
    // one element further out, until it stays (the body takes anything);
    // a table is never split for it: in a cell it goes in as it reads
    // inside plain blocks and the table's parts.
    HtmlDocTree built;
    int32_t inner = HtmlDocTree::BODY;
    while (!fragment_in_context(tree_, p.node, content, false, built, inner)) {
        const int32_t here = p.node;
        if (is_table_part(tree_.nodes[static_cast<size_t>(here)].name)) {
            if (!fragment_in_context(tree_, here, content, true, built, inner))
                fragment_in_context(tree_, HtmlDocTree::BODY, content, false, built, inner);
            break;
        }
        p = split_up(tree_, p, [here](int32_t el) { return el != here; });
    }
    size_t position = static_cast<size_t>(p.offset);
    for (int32_t id : built.nodes[static_cast<size_t>(inner)].children)
        graft(tree_, built, id, p.node, position++);
    tree_changed();
    // The caret after the fragment, as the editor puts it at that place
    // (after a block: the start of what follows it).
    HtmlTreeUnits u(tree_);
    const HtmlTreePointer caret = u.pointer_at(u.place_of(HtmlTreePointer{p.node, static_cast<int32_t>(position)}));
    design_->select(caret, caret);
    design_->typing_break();
    undo_unit_end();
    return BH_S_OK;
}

int32_t BrowserHost::html_fragment_insert(const char* html)
{
    if (!html)
        return BH_E_INVALIDARG;
    kx::String wide;
    if (!kx::multibyte_to_wide(html, kx::KX_ALL, wide, kx::CP_WINDOWS_1252))
        return BH_E_FAIL;
    return fragment_insert(kx::pf_utf8_string(string_w(wide)), nullptr);
}

// --- Cut and paste -------------------------------------------------------------------

int32_t BrowserHost::cut_command()
{
    if (!is_ready())
        return BH_E_FAIL;
    if (!design_)
        return BH_E_NOINTERFACE;
    if (design_->editor().collapsed() || !copy())
        return BH_E_FAIL;
    undo_unit_begin("Cut");
    const int32_t hr = selection_delete_command();
    undo_unit_end();
    return hr;
}

int32_t BrowserHost::paste_command()
{
    if (!is_ready())
        return BH_E_FAIL;
    if (!design_)
        return BH_E_NOINTERFACE;
    std::string html;
    std::string source;
    kx::String block;
    const bool has_html = kx::clipboard_has_format(kx::clipboard_format_html()) &&
                          kx::clipboard_get(block, kx::clipboard_format_html()) &&
                          html_of_clipboard(std::string(block.data ? block.data : "",
                                                        static_cast<size_t>(std::max(0, block.length))),
                                            html, source);
    kx::String text;
    if (has_html) {
        undo_unit_begin("Paste");
        const int32_t hr = fragment_insert(html, &source);
        undo_unit_end();
        return hr;
    }
    if (kx::clipboard_has_unicode_text() && kx::clipboard_get_text_w(text) && text.length > 0) {
        undo_unit_begin("Paste");
        const int32_t hr = text_insert_w(string_w(text));
        undo_unit_end();
        return hr;
    }
    if (kx::clipboard_has_text() && kx::clipboard_get_text(text) && text.length > 0) {
        undo_unit_begin("Paste");
        const int32_t hr = text_insert(std::string(text.data, static_cast<size_t>(text.length)));
        undo_unit_end();
        return hr;
    }
    return BH_E_FAIL;
}

int32_t BrowserHost::paste()
{
    if (paste_hook_ && paste_hook_(*this))
        return BH_S_OK;
    if (!is_ready())
        return BH_E_FAIL;
    kx::Vector<kx::String> files;
    if (kx::clipboard_has_files() && kx::clipboard_get_files(files, kx::CLIPBOARD_FILES_WIDE) && files.count == 1) {
        const std::u16string path = string_w(*files.get(0));
        if (picture_extension(path) && regular_file(path))
            return picture_file_paste(path);
    }
    return paste_command();
}

int32_t BrowserHost::picture_file_paste(const std::u16string& path)
{
    std::u16string use = path;
    if (jpeg_upright_ && is_jpeg(path)) {
        kx::WaitCursor wait;
        kx::String from;
        from.set_w(path.data(), static_cast<int>(path.size()));
        kx::String upright;
        if (kx::image_jpeg_file_upright(from, upright) && upright.length > 0)
            use = string_w(upright);
    }
    return image_insert_w(use);
}

int32_t BrowserHost::paste_plain()
{
    if (!is_ready())
        return BH_E_FAIL;
    kx::String text;
    const bool wide = kx::clipboard_has_unicode_text() && kx::clipboard_get_text_w(text) && text.length > 0;
    if (!wide && !(kx::clipboard_has_text() && kx::clipboard_get_text(text) && text.length > 0))
        return BH_S_OK;
    undo_unit_begin("Paste plain text");
    const int32_t hr = wide ? text_insert_w(string_w(text))
                            : text_insert(std::string(text.data, static_cast<size_t>(text.length)));
    undo_unit_end();
    return hr;
}

// --- Printing ------------------------------------------------------------------------

void BrowserHost::print_hook_set(PrintHook hook) { print_hook() = std::move(hook); }

int32_t BrowserHost::print()
{
    const PrintHook& hook = print_hook();
    if (!created_ || !hook)
        return BH_E_FAIL;
    return hook(*this, PrintRequest());
}

int32_t BrowserHost::print_with(const std::u16string& header, const std::u16string& footer, uint32_t flags)
{
    const PrintHook& hook = print_hook();
    if (!created_ || !hook)
        return BH_E_FAIL;
    PrintRequest request;
    request.page_setup = true;
    request.header = header;
    request.footer = footer;
    request.flags = flags;
    return hook(*this, request);
}

} // namespace ostrel
