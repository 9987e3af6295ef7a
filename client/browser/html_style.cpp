// The inline style of the element that holds the selection: single
// properties read and written in its style attribute, the toolbar's font
// operations and the body's background colour. Nothing here looks at
// inherited or computed style.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "html/kx_css_text.h"
#include "html/kx_html_color.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace ostrel {

namespace {

using kx::HtmlDocTree;
using kx::HtmlTreePointer;

// Counted in bytes, not characters: 256 still passes, 257 is refused.
constexpr size_t STYLE_VALUE_MAX = 256;

// The element a tree place lies in.
int32_t holder_of(const HtmlDocTree& t, const HtmlTreePointer& p)
{
    // A place outside the node array gives -1, which selection_parent_get passes on as no element.
    if (p.node < 0 || static_cast<size_t>(p.node) >= t.nodes.size())
        return -1;
    const kx::HtmlDocNode& n = t.nodes[static_cast<size_t>(p.node)];
    // Text nodes carry no style attribute, so the element around the text stands in for them.
    return n.is_text() ? n.parent : p.node;
}

// A value that stays inside its own declaration: no text that could end
// it, open a block, a comment, an escape or markup.
bool value_acceptable(const std::string& v)
{
    if (v.size() > STYLE_VALUE_MAX)
        return false;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative, fall
    // below 0x20 and get non-ASCII font names refused.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F || c == ';' || c == '{' || c == '}' || c == '<' || c == '>' || c == '\\')
            return false;
    // An empty value passes all these tests, and property_write depends on that to remove a
    // property.
    return v.find("/*") == std::string::npos;
}

// The words of a value, blanks between them.
std::vector<std::string> words_of(const std::string& v)
{
    std::vector<std::string> out;
    // Extraction skips any run of whitespace, so "underline   line-through" gives two words and a
    // blank value gives none.
    std::istringstream in(v);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

// Finds the element the style getters and setters work on, or -1 when there is none. Outside
// design mode the selection scope decides. In design mode the order is: the parent of a selected
// control, the element whose whole content is selected, then the closest element around both ends.
int32_t BrowserHost::selection_parent_get()
{
    // The body must exist as a node, because several paths below fall back to BODY without looking
    // it up again.
    if (!created_ || tree_.nodes.size() <= static_cast<size_t>(HtmlDocTree::BODY))
        return -1;
    if (!design_)
        return selection_scope_element();
    if (design_->control() >= 0) {
        const int32_t up = tree_.nodes[static_cast<size_t>(design_->control())].parent;
        return up >= HtmlDocTree::BODY ? up : HtmlDocTree::BODY;
    }
    // A selection of exactly one element's content (as a wrapped selection
    // stands) is held by that element.
    {
        // Ends are compared as places in the unit sequence, not as node and offset pairs, and min
        // and max make the result the same for a selection dragged backwards. A bare caret has
        // from equal to to and skips this block.
        kx::HtmlTreeUnits u(tree_);
        const int32_t p1 = u.place_of(design_->anchor());
        const int32_t p2 = u.place_of(design_->caret());
        const int32_t from = std::min(p1, p2);
        const int32_t to = std::max(p1, p2);
        if (from < to && static_cast<size_t>(from) < u.units().size()) {
            const kx::HtmlTreeUnits::Unit& first = u.units()[static_cast<size_t>(from)];
            // The climb starts at the first selected unit and goes outwards, so of several nested
            // elements with the same content the innermost wins. With all of "abc" selected in a b
            // inside a p that holds more text, the b is returned and not the p. The body itself is
            // left to the code below.
            int32_t e = first.node >= 0 ? first.node : first.after;
            for (; e > HtmlDocTree::BODY && static_cast<size_t>(e) < tree_.nodes.size();
                 e = tree_.nodes[static_cast<size_t>(e)].parent) {
                const kx::HtmlDocNode& n = tree_.nodes[static_cast<size_t>(e)];
                if (n.is_text())
                    continue;
                if (u.place_of(HtmlTreePointer{e, 0}) == from &&
                    u.place_of(HtmlTreePointer{e, static_cast<int32_t>(n.children.size())}) == to)
                    return e;
            }
        }
    }
    const int32_t a = holder_of(tree_, design_->anchor());
    const int32_t c = holder_of(tree_, design_->caret());
    if (a < 0 || c < 0)
        return -1;
    // Collects the anchor's holder and all its ancestors; the climb from the caret then stops at
    // the first one it shares, the deepest common element. An anchor in a b and a caret in an i of
    // the same p give the p.
    std::set<int32_t> around_anchor;
    for (int32_t e = a; e >= 0; e = tree_.nodes[static_cast<size_t>(e)].parent)
        around_anchor.insert(e);
    int32_t e = c;
    while (e >= 0 && !around_anchor.count(e))
        e = tree_.nodes[static_cast<size_t>(e)].parent;
    // The head and the root hold no text: the body is the outermost holder.
    return e >= HtmlDocTree::BODY ? e : HtmlDocTree::BODY;
}

namespace {

std::string property_read(BrowserHost& host, const char* property)
{
    // The status is dropped, so callers see only text; v starts out empty, which they take as the
    // property not being set.
    std::string v;
    element_style_property_get(host.tree(), host.selection_parent_get(), property, v);
    return v;
}

} // namespace

// One property of the selection's element: written, or removed for an
// empty text; the view shows the change.
static int32_t property_write(BrowserHost& host, const char* property, const std::string& value)
{
    // The element is looked up on each write, so a caller that wants the selection wrapped has to
    // do that before calling. Both checks come before the tree is touched.
    const int32_t e = host.selection_parent_get();
    if (!element_is(host.tree(), e))
        return BH_E_NOINTERFACE;
    if (!value_acceptable(value))
        return BH_E_INVALIDARG;
    int32_t hr = BH_S_OK;
    if (value.empty()) {
        hr = element_style_property_remove(host.tree(), e, property);
        // Removing a property that is not there counts as success and skips tree_changed, since
        // nothing changed.
        if (hr == BH_DISP_E_MEMBERNOTFOUND)
            return BH_S_OK;
    } else {
        hr = element_style_property_set(host.tree(), e, property, value);
    }
    host.tree_changed();
    return hr;
}

std::string BrowserHost::font_family_get() { return property_read(*this, "font-family"); }
int32_t BrowserHost::font_family_set(const std::string& face) { return property_write(*this, "font-family", face); }
std::string BrowserHost::font_size_get() { return property_read(*this, "font-size"); }
// Takes the size as finished text, unit included, and styles the element found as it is;
// font_size_style_set builds the text from points and may wrap the selection first.
int32_t BrowserHost::font_size_style_set_text(const std::string& size)
{
    return property_write(*this, "font-size", size);
}
std::string BrowserHost::letter_spacing_get() { return property_read(*this, "letter-spacing"); }
int32_t BrowserHost::letter_spacing_set(const std::string& value)
{
    return property_write(*this, "letter-spacing", value);
}
std::string BrowserHost::word_spacing_get() { return property_read(*this, "word-spacing"); }
int32_t BrowserHost::word_spacing_set(const std::string& value) { return property_write(*this, "word-spacing", value); }
std::string BrowserHost::line_height_get() { return property_read(*this, "line-height"); }
int32_t BrowserHost::line_height_set(const std::string& value) { return property_write(*this, "line-height", value); }
std::string BrowserHost::margin_left_get() { return property_read(*this, "margin-left"); }
int32_t BrowserHost::margin_left_set(const std::string& value) { return property_write(*this, "margin-left", value); }
std::string BrowserHost::margin_right_get() { return property_read(*this, "margin-right"); }
int32_t BrowserHost::margin_right_set(const std::string& value) { return property_write(*this, "margin-right", value); }

// ----- Colours -----

namespace {

uint32_t colour_read(const std::string& text, uint32_t fallback)
{
    // The fallback serves twice: returned directly for an unset property, and handed to the parser
    // as its default for text that is set.
    if (text.empty())
        return fallback;
    return kx::html_color_parse(text.c_str(), kx::Color(fallback)).value;
}

} // namespace

static int32_t colour_write(BrowserHost& host, const char* property, uint32_t colour)
{
    // Tested ahead of the range, so a missing element is reported even when the colour is bad too.
    // Colours are limited to 24 bits; 0x1000000 is the first value refused.
    if (!element_is(host.tree(), host.selection_parent_get()))
        return BH_E_NOINTERFACE;
    if (colour > 0xFFFFFF)
        return BH_E_INVALIDARG;
    return property_write(host, property, colour_html_text(colour));
}

// An unset text colour reads as 0, black, and an unset background as 0xFFFFFF, white, whatever an
// outer element may set.
uint32_t BrowserHost::color_get() { return colour_read(property_read(*this, "color"), 0); }
int32_t BrowserHost::color_set(uint32_t colour) { return colour_write(*this, "color", colour); }
uint32_t BrowserHost::background_get() { return colour_read(property_read(*this, "background-color"), 0xFFFFFF); }
int32_t BrowserHost::background_set(uint32_t colour) { return colour_write(*this, "background-color", colour); }

// Works on the body directly, whatever is selected. A missing body or an unset colour reads as
// white, while text that is present is parsed with COLOR_NONE as the default, so the two cases can
// be told apart.
uint32_t BrowserHost::body_background_style_get()
{
    if (!created_ || tree_.nodes.size() <= static_cast<size_t>(HtmlDocTree::BODY))
        return 0xFFFFFF;
    std::string v;
    if (element_style_property_get(tree_, HtmlDocTree::BODY, "background-color", v) != BH_S_OK || v.empty())
        return 0xFFFFFF;
    return kx::html_color_parse(v.c_str(), kx::Color(kx::COLOR_NONE)).value;
}

int32_t BrowserHost::body_background_style_set(uint32_t colour)
{
    if (!created_ || tree_.nodes.size() <= static_cast<size_t>(HtmlDocTree::BODY))
        return BH_E_NOINTERFACE;
    if (colour > 0xFFFFFF)
        return BH_E_INVALIDARG;
    // Goes past property_write and its selection lookup, so the view has to be told of the change
    // here.
    const int32_t hr = element_style_property_set(tree_, HtmlDocTree::BODY, "background-color", colour_html_text(colour));
    tree_changed();
    return hr;
}

// ----- Character styles -----

bool BrowserHost::bold_get()
{
    // Numeric weights count from 700 up: "700" is bold, "600" is not, and "normal" or an unset
    // weight reads as 0.
    const std::string v = property_read(*this, "font-weight");
    if (v == "bold" || v == "bolder")
        return true;
    // Any other text reads as a number (0 when it is none).
    return std::strtol(v.c_str(), nullptr, 10) >= 700;
}

// Switching off writes "normal" instead of removing the property, so the element also overrides a
// bold weight inherited from an outer one. Italic and small caps follow the same pattern.
int32_t BrowserHost::bold_set(bool on) { return property_write(*this, "font-weight", on ? "bold" : "normal"); }

bool BrowserHost::italic_get()
{
    const std::string v = property_read(*this, "font-style");
    return v == "italic" || v == "oblique";
}

int32_t BrowserHost::italic_set(bool on) { return property_write(*this, "font-style", on ? "italic" : "normal"); }

namespace {

bool decoration_has(BrowserHost& host, const char* word)
{
    for (const std::string& w : words_of(property_read(host, "text-decoration")))
        if (w == word)
            return true;
    return false;
}

} // namespace

// The word added to text-decoration or taken out of it; the other words
// stay.
static int32_t decoration_set(BrowserHost& host, const char* word, bool on)
{
    if (!element_is(host.tree(), host.selection_parent_get()))
        return BH_E_NOINTERFACE;
    std::vector<std::string> kept;
    bool present = false;
    for (const std::string& w : words_of(property_read(host, "text-decoration"))) {
        // "none" cannot stand beside other words in this property, so it is dropped here and put
        // back at the end only if nothing else is left. Switching underline on turns "none" into
        // "underline"; switching it off turns "underline line-through" into "line-through".
        if (w == "none")
            continue;
        if (w == word) {
            present = true;
            if (!on)
                continue;
        }
        kept.push_back(w);
    }
    // A word already there keeps its place and is not added again.
    if (on && !present)
        kept.emplace_back(word);
    std::string out;
    for (const std::string& w : kept) {
        if (!out.empty())
            out.push_back(' ');
        out.append(w);
    }
    // An empty text would make property_write remove the property, so "none" is written out
    // instead.
    return property_write(host, "text-decoration", out.empty() ? std::string("none") : out);
}

bool BrowserHost::underline_get() { return decoration_has(*this, "underline"); }
int32_t BrowserHost::underline_set(bool on) { return decoration_set(*this, "underline", on); }
bool BrowserHost::strikeout_get() { return decoration_has(*this, "line-through"); }
int32_t BrowserHost::strikeout_set(bool on) { return decoration_set(*this, "line-through", on); }
bool BrowserHost::small_caps_get() { return property_read(*this, "font-variant") == "small-caps"; }
int32_t BrowserHost::small_caps_set(bool on)
{
    return property_write(*this, "font-variant", on ? "small-caps" : "normal");
}

// ----- The toolbar's font operations -----

int32_t BrowserHost::font_face_style_set(const std::string& face)
{
    // Begin and end enclose both the wrapping and the style write, so they undo as one step; a
    // return added between them would leave the unit open.
    undo_unit_begin("Set Font Face");
    // Must come before the write: property_write looks up the selection's element afresh and so
    // finds the span made here.
    if (selection_kind() != 0)
        selection_span_ensure();
    const int32_t hr = property_write(*this, "font-family", face);
    undo_unit_end();
    return hr;
}

int32_t BrowserHost::font_size_style_set(int32_t points)
{
    // Refused before selection_span_ensure, so a bad size leaves the tree as it was.
    if (points < 1)
        return BH_E_INVALIDARG;
    if (selection_kind() != 0)
        selection_span_ensure();
    char text[32];
    // 12 becomes "12pt"; even the largest int32_t needs only 13 bytes with its terminator, well
    // within the buffer.
    std::snprintf(text, sizeof text, "%dpt", points);
    return property_write(*this, "font-size", text);
}

std::string BrowserHost::font_size_style_get()
{
    // Unlike font_size_get, this climbs through the parents and returns the nearest inline size as
    // written: an i without a size inside a span of "14pt" gives "14pt". With none on the way up
    // the result is empty.
    for (int32_t e = selection_parent_get(); element_is(tree_, e); e = tree_.nodes[static_cast<size_t>(e)].parent) {
        std::string v;
        if (element_style_property_get(tree_, e, "font-size", v) == BH_S_OK && !v.empty())
            return v;
    }
    return std::string();
}

} // namespace ostrel
