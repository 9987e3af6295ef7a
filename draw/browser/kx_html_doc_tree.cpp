// The document tree: built from the markup scanner under the HTML5 tree
// rules, cleaned while it is built, written back for the layout engine.

#include "draw/browser/kx_html_doc_tree.h"

#include "core/text/kx_utf8.h"
#include "draw/browser/kx_html_gradient.h"
#include "html/kx_html_allow.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_markup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace kx {

namespace {

// --- Names -----------------------------------------------------------------

bool name_in(const std::string& name, const char* const* list)
{
    // Each list as a set, made on first use in each thread.
    thread_local std::unordered_map<const void*, std::unordered_set<std::string>> sets;
    // The list's address is the key, so a list passed here must keep that address and its contents
    // for the thread's whole life: the constant arrays of this file and function-local static ones
    // do. A list on the stack could share an address with an earlier one and be answered from the
    // wrong set.
    auto& set = sets[list];
    if (set.empty())
        for (const char* const* p = list; *p; ++p)
            set.insert(*p);
    // The match is exact and case-sensitive. Callers bring names already lowered by lower(), or
    // words they lower themselves.
    return set.count(name) != 0;
}

// Elements that reach the engine as they are.
const char* const KEPT[] = {
    "a", "abbr", "acronym", "address", "article", "aside", "b", "bdi", "bdo", "big", "blockquote", "br",
    "caption", "center", "cite", "code", "col", "colgroup", "dd", "del", "details", "dfn", "dir", "div",
    "dl", "dt", "em", "fieldset", "figcaption", "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5",
    "h6", "header", "hgroup", "hr", "i", "img", "ins", "kbd", "label", "legend", "li", "main", "mark", "menu", "nav",
    "ol", "p", "pre", "q", "s", "samp", "section", "small", "span", "strike", "strong", "sub", "summary",
    "sup", "table", "tbody", "td", "tfoot", "th", "thead", "time", "tr", "tt", "u", "ul", "var", "wbr",
    nullptr};

// Elements that go with their content: what runs, plays, fetches a
// document or asks for input.
const char* const DROPPED[] = {
    "applet", "audio", "button", "canvas", "datalist", "dialog", "embed", "frame", "frameset", "iframe",
    "input", "keygen", "link", "map", "area", "math", "meta", "base", "basefont", "bgsound", "noembed",
    "noframes", "object", "optgroup", "option", "output", "param", "portal", "progress", "meter",
    "script", "select", "source", "svg", "template", "textarea", "track", "video", "object", "head",
    nullptr};

// Void elements: no content, no end tag.
const char* const VOIDS[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                             "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
                             nullptr};

// Elements whose content a browser reads as text up to the end tag.
const char* const RAW_TEXT[] = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                "noframes", "plaintext", nullptr};

// The elements pop_through remembers when another element's end closes them, and reopen clones
// afterwards. "a" is left out: a link closed that way is not opened again, though end_tag treats
// its end tag like the ones here.
const char* const FORMATTING[] = {"b", "big", "code", "em", "font", "i", "s", "small", "strike", "strong",
                                  "tt", "u", nullptr};

// Three decisions rest on this list: where the search for an open li, dd or dt stops, which start
// tags do not first reopen waiting formatting, and which open elements the end tag of a plain
// inline element such as span may not reach across.
const char* const SPECIAL[] = {
    "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
    "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
    "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
    "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
    "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
    "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select", "source", "style",
    "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
    "track", "ul", "wbr", "xmp", nullptr};

// Start tags that close an open paragraph (the doctype written back puts
// the parser in standards mode, where a table does too).
const char* const CLOSES_P[] = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
    "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "li", "dd", "dt",
    "table", "hr", "form", "plaintext", "xmp", nullptr};

// "table" itself is not a part. Code that means both, such as end_tag and flatten_all, tests for
// it separately.
const char* const TABLE_PARTS[] = {"caption", "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td",
                                   "th", nullptr};

// Attributes an element may keep (beside none other): presentation, links
// and pictures. Events, data and form attributes never pass.
const char* const ATTRIBUTES[] = {
    "align", "alink", "alt", "background", "bgcolor", "border", "bordercolor", "cellpadding", "cellspacing",
    "cite", "class", "clear", "color", "colspan", "datetime", "dir", "face", "frame", "height", "href", "hspace",
    "id", "lang", "link", "name", "noshade", "nowrap", "rowspan", "rules", "size", "span", "src", "start",
    "style", "summary", "target", "text", "title", "type", "valign", "value", "vlink", "vspace", "width", nullptr};

bool is_heading(const std::string& n)
{
    // The size test comes first, so the empty name of a text node is never indexed.
    return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
}

bool is_table_context(const std::string& n)
{
    // The places where text and ordinary elements may not stand directly, so they are put before
    // the table instead. Cells and captions hold content and are absent, and a colgroup has its
    // own handling in text and start_tag.
    return n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "tr";
}

// HTML's own five blanks. Unlike isspace this leaves out the vertical tab and does not depend on
// the locale.
bool html_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool all_space(const std::string& s)
{
    // An empty string counts as blank, which lets callers drop empty text and empty declarations
    // with the same test.
    for (unsigned char c : s)
        if (!html_space(c))
            return false;
    return true;
}

std::string lower(const char* d, int a, int b)
{
    // Takes the half-open range from a to b. ASCII letters alone are lowered, so the bytes of a
    // UTF-8 character pass unchanged.
    std::string s(d + a, d + b);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// --- Characters ------------------------------------------------------------

void utf8_put(std::string& out, uint32_t c) { utf8_append(out, c); }

// A character as it may stand in the tree: NUL and the C0 controls other
// than tab, LF and FF go, CR becomes LF, surrogates and what lies beyond
// Unicode become U+FFFD.
void char_put(std::string& out, uint32_t c)
{
    // This has to come before the control test below, which would otherwise drop the carriage
    // return instead of turning it into a line feed.
    if (c == '\r')
        c = '\n';
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f')
        return;
    if (c == 0x7F)
        return;
    // Text decoded by utf8_next cannot hold these, but a numeric reference can: "&#xD800;" reaches
    // this point as 0xD800 and leaves as U+FFFD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    utf8_put(out, c);
}

// One character decoded from UTF-8 at s[i]; i moves past it. A bad
// sequence gives U+FFFD and moves by one byte.
uint32_t utf8_next(const char* s, size_t n, size_t& i)
{
    // The caller guarantees i < n.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int need;
    uint32_t v;
    // The smallest value that needs this many bytes. It is checked once the sequence is complete,
    // to refuse overlong forms.
    uint32_t min;
    // A lead byte of 0xC0 or 0xC1 could only start an overlong form and one above 0xF4 only a
    // value past U+10FFFF, so these fall to the last branch together with stray continuation
    // bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, v = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    for (int k = 1; k <= need; ++k) {
        if (i + k >= n) {
            ++i;
            return 0xFFFD;
        }
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        // Moving on by one byte rather than by the whole expected length lets the byte that broke
        // the sequence be read on its own: E2 41 gives U+FFFD and then "A".
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (d & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 a three-byte form must reach, and is refused here.
    // Encoded surrogates, such as ED A0 80, are refused as well.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += need + 1;
    return v;
}

// Windows-1252's characters for the references &#128; to &#159;, as HTML5
// reads them.
const uint16_t C1_1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Reads a character reference at s[i] == '&'; true with the character and
// i past it; false (i unchanged) when none stands there.
bool reference_read(const char* s, size_t n, size_t& i, uint32_t& code)
{
    // All reading is done with j. The caller's i moves only on success, so after a false result
    // the ampersand can be taken as plain text.
    size_t j = i + 1;
    if (j < n && s[j] == '#') {
        ++j;
        const bool hex = j < n && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        const size_t digits = j;
        uint64_t v = 0;
        while (j < n) {
            const char c = s[j];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
            // The value sticks at one past the last Unicode character. A digit string of any
            // length therefore cannot overflow, and it is still recognised as out of range below.
            if (v > 0x110000)
                v = 0x110000;
            ++j;
        }
        // "&#;" and "&#x;" have no digits and stay in the text as written.
        if (j == digits)
            return false;
        // A numeric reference counts without its semicolon too: "&#65 " gives "A" and leaves the
        // blank. Named references below do require one.
        if (j < n && s[j] == ';')
            ++j;
        // Zero and values past the range become U+FFFD. From 0x80 to 0x9F the table gives the
        // character: &#150; is entry 22, which is 0x2013, an en dash.
        if (v == 0 || v > 0x10FFFF)
            v = 0xFFFD;
        else if (v >= 0x80 && v <= 0x9F)
            v = C1_1252[v - 0x80];
        code = static_cast<uint32_t>(v);
        i = j;
        return true;
    }
    // Room for 39 characters and the closing zero. A longer name stops the loop in front of
    // another letter or digit instead of a semicolon and is refused by the test that follows.
    char name[40];
    size_t k = 0;
    while (j < n && k < sizeof name - 1 &&
           ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= '0' && s[j] <= '9')))
        name[k++] = s[j++];
    name[k] = 0;
    // Without the semicolon a name stays text. This keeps the "&copy" in an address such as
    // "?a=1&copy=2" from turning into a sign.
    if (k == 0 || j >= n || s[j] != ';')
        return false;
    int c = 0;
    if (!html_entity_lookup(name, c) || c <= 0)
        return false;
    code = static_cast<uint32_t>(c);
    i = j + 1;
    return true;
}

// Text from the document as it stands in the tree.
std::string text_clean(const char* s, size_t n, bool references)
{
    std::string out;
    // A starting size only: a bad byte becomes a three-byte U+FFFD, so the result may be longer
    // than the input.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        // Style sheets and the contents of xmp and plaintext are read with references off, since
        // an ampersand has no special meaning there. If no reference stands here, the ampersand
        // falls through and is copied as an ordinary character.
        if (c == '&' && references) {
            uint32_t code;
            if (reference_read(s, n, i, code)) {
                char_put(out, code);
                continue;
            }
        }
        // CR LF becomes one line feed and a lone CR becomes one as well, so later code has to look
        // for '\n' alone.
        if (c == '\r') {
            out += '\n';
            ++i;
            if (i < n && s[i] == '\n')
                ++i;
            continue;
        }
        char_put(out, utf8_next(s, n, i));
    }
    return out;
}

// --- Attribute values ------------------------------------------------------

// A whole number at the start of the value, blanks before it skipped; the
// rest is kept. Numbers beyond the limit become the limit, negative ones 0.
void number_clamp(std::string& v, long limit)
{
    size_t i = 0;
    while (i < v.size() && html_space(static_cast<unsigned char>(v[i])))
        ++i;
    size_t start = i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        negative = v[i] == '-';
        ++i;
    }
    const size_t digits = i;
    long value = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        // Capping at limit + 1 keeps the product small however many digits follow, while still
        // marking the number as too large. With a limit of 10000, "99999px" ends at 10001 and the
        // value becomes "10000px".
        value = std::min(value * 10 + (v[i] - '0'), limit + 1);
        ++i;
    }
    // A value without a leading number, such as "auto", is left untouched.
    if (i == digits)
        return;
    // The fraction is replaced along with the digits, so "20000.5%" becomes "10000%" and not
    // "10000.5%". A fraction does not count towards the limit itself.
    size_t frac = i;
    if (frac < v.size() && v[frac] == '.') {
        ++frac;
        while (frac < v.size() && v[frac] >= '0' && v[frac] <= '9')
            ++frac;
    }
    // The replacement starts at the sign: "-5" becomes "0", and a too large "+20000" loses its
    // plus.
    if (negative)
        v.replace(start, frac - start, "0");
    else if (value > limit)
        v.replace(start, frac - start, std::to_string(limit));
}

int span_value(const std::string& v)
{
    // The result lies between 1 and HTML_TREE_SPAN_MAX. Missing digits, a minus sign and zero give
    // 1, and what follows the digits is ignored: "3x" gives 3.
    long value = 0;
    size_t i = 0;
    while (i < v.size() && html_space(static_cast<unsigned char>(v[i])))
        ++i;
    bool digits = false;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        value = std::min(value * 10 + (v[i] - '0'), static_cast<long>(HTML_TREE_SPAN_MAX));
        ++i;
        digits = true;
    }
    if (!digits || value < 1)
        return 1;
    return static_cast<int>(value);
}

// Whether the address starts with a scheme, as a URL parser reads it
// (blanks and control characters anywhere ignored): "a.png" and "#x" have
// none, " jav\tascript:" has one.
bool has_scheme(const std::string& url)
{
    // Counts the characters kept so far, because the first one of a scheme must be a letter. A
    // '/', '?' or '#' before any colon ends the search, so "dir/a:b" has no scheme.
    size_t k = 0;
    for (unsigned char c : url) {
        if (c <= 0x20)
            continue;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (k == 0 && !letter)
            return false;
        if (c == ':')
            return true;
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
        ++k;
    }
    return false;
}

// The attribute as the tree keeps it; false when it goes.
bool attribute_clean(const std::string& element, const std::string& name, std::string& value)
{
    // The value arrives with its references decoded, so the tests below see the address or style a
    // browser would use. Refusing an attribute leaves the element itself in place.
    if (!name_in(name, ATTRIBUTES))
        return false;
    // Addresses: the allow-list's schemes, or none (a name of the
    // document's own files or a place in it), which the view's load
    // policy decides on when it is used.
    const int n = static_cast<int>(value.size());
    // With no scheme the allow-list is not asked. With one, the address must pass it for a link
    // here, or for a picture in the next test.
    if (name == "href" || name == "cite")
        return !has_scheme(value) || html_url_allowed(HtmlUrlUse::link, value.data(), n, HTML_URL_SCHEMES);
    if (name == "src" || name == "background")
        return !has_scheme(value) || html_url_allowed(HtmlUrlUse::image, value.data(), n, HTML_URL_SCHEMES);
    if (name == "colspan" || name == "rowspan") {
        value = std::to_string(span_value(value));
        return true;
    }
    if (name == "span") {
        value = std::to_string(std::min(span_value(value), HTML_TREE_SPAN_MAX));
        return true;
    }
    // Units and percent signs survive the clamp. The size of a font element is kept out of it
    // further down, since there "-1" is a relative step that the clamp would turn into "0"; the
    // writer reads it instead.
    if (name == "width" || name == "height")
        number_clamp(value, 10000);
    else if (name == "border" || name == "cellpadding" || name == "cellspacing" || name == "hspace" ||
             name == "vspace")
        number_clamp(value, 1000);
    else if (name == "size" && element != "font")
        number_clamp(value, 1000);
    else if (name == "start" || name == "value")
        number_clamp(value, 1000000);
    else if (name == "style")
        html_tree_css_clean(value, false);
    return true;
}

// --- Tree building ---------------------------------------------------------

class Builder {
public:
    Builder(HtmlDocTree& tree, const char* d, size_t n) : tree_(tree), d_(d), n_(static_cast<int>(n)) {}

    void run();

private:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    HtmlDocTree& tree_;
    const char* d_;
    int n_;
    // The open elements as node ids, outermost first. Entry 0 is html, and entry 1 is body once
    // body_enter has run. No code pops below those, so current() can rely on a non-empty stack.
    // The head is never on it: styles and titles are appended to it directly.
    std::vector<int32_t> stack_{HtmlDocTree::HTML};
    // Kept with the outermost first and at most three long. These are ids of closed nodes, and
    // reopen makes new nodes from their names and attributes.
    std::vector<int32_t> reopen_; // formatting elements closed by another's end, to be opened again
    bool in_body_ = false;
    // Set by a pre start tag, whose first line feed is not content, and cleared by the next start
    // tag, end tag or text.
    bool skip_lf_ = false;
    // Tables nested past HTML_TREE_TABLE_DEPTH_MAX are built as divs; the
    // table part each such div stands for.
    std::unordered_map<int32_t, std::string> flat_;

    // new_node grows this vector and so invalidates references into it. Nodes are therefore passed
    // around as ids, and a reference taken from here must not be used after a node was added.
    std::vector<HtmlDocNode>& nodes() { return tree_.nodes; }
    int32_t current() const { return stack_.back(); }
    const std::string& name_of(int32_t id) const { return tree_.nodes[static_cast<size_t>(id)].name; }
    // The name the tree rules see: a flattened table part's own.
    const std::string& tag_of(int32_t id) const
    {
        // Rules about which part an end tag closes or where a part belongs use this name, while
        // rules about what the layout engine will see use name_of, which says "div" for a
        // flattened part.
        if (!flat_.empty()) {
            auto found = flat_.find(id);
            if (found != flat_.end())
                return found->second;
        }
        return name_of(id);
    }
    bool is_flat(int32_t id) const { return !flat_.empty() && flat_.count(id) != 0; }

    void body_enter()
    {
        // May be called any number of times; the stack is set only on the first call. Kept
        // elements, visible text and the body tag itself all lead here, so a document without a
        // body tag works the same way.
        if (!in_body_) {
            in_body_ = true;
            stack_.assign({HtmlDocTree::HTML, HtmlDocTree::BODY});
        }
    }

    int32_t new_node(const std::string& name, Attributes attributes)
    {
        // The id is the index in the vector. Nodes are not removed or moved while the tree is
        // built, so an id stays valid. The caller links the node with append.
        HtmlDocNode node;
        node.name = name;
        node.attributes = std::move(attributes);
        nodes().push_back(std::move(node));
        return static_cast<int32_t>(nodes().size() - 1);
    }

    void append(int32_t parent, int32_t child, int32_t before = -1)
    {
        // The reference stays valid because append adds no node. If before is not among the
        // children, find gives the end and the child goes last.
        auto& kids = nodes()[static_cast<size_t>(parent)].children;
        nodes()[static_cast<size_t>(child)].parent = parent;
        if (before < 0) {
            kids.push_back(child);
            return;
        }
        auto at = std::find(kids.begin(), kids.end(), before);
        kids.insert(at, child);
    }

    void text_add(int32_t parent, const std::string& s, int32_t before = -1)
    {
        if (s.empty())
            return;
        auto& kids = nodes()[static_cast<size_t>(parent)].children;
        size_t at = kids.size();
        if (before >= 0)
            at = static_cast<size_t>(std::find(kids.begin(), kids.end(), before) - kids.begin());
        // Text joins a text node directly in front of it. In "a<blink>b" the unknown tag is
        // dropped and the tree holds one node "ab" rather than two. With before set, the neighbour
        // is the child in front of that element.
        if (at > 0 && nodes()[static_cast<size_t>(kids[at - 1])].is_text()) {
            nodes()[static_cast<size_t>(kids[at - 1])].text += s;
            return;
        }
        const int32_t id = new_node(std::string(), {});
        nodes()[static_cast<size_t>(id)].text = s;
        append(parent, id, before);
    }

    // The innermost open table, or -1.
    int table_index() const
    {
        // Compares tag_of, so a flattened table is found as a table and its parts are matched to
        // it instead of to a real table further out.
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i)
            if (tag_of(stack_[static_cast<size_t>(i)]) == "table")
                return i;
        return -1;
    }

    // Pops the element at stack index i and everything above it;
    // formatting elements above it wait to be opened again.
    void pop_through(int i)
    {
        // Walking down from the top and inserting at the front keeps the outermost element first.
        // In "<b><i>x</b>y" the end of b leaves i waiting, and the text y then gets a new i after
        // the b. When more than three would wait, the innermost is given up.
        for (int k = static_cast<int>(stack_.size()) - 1; k > i; --k) {
            const int32_t id = stack_[static_cast<size_t>(k)];
            if (name_in(name_of(id), FORMATTING)) {
                reopen_.insert(reopen_.begin(), id);
                if (reopen_.size() > 3)
                    reopen_.pop_back();
            }
        }
        stack_.resize(static_cast<size_t>(i));
    }

    void pop_until_one_of(const char* const* names)
    {
        // Elements popped here are not remembered for reopening. If no name matches, the loop
        // stops at body; callers have checked that a table is open, so it normally ends at that
        // table or one of its parts.
        while (stack_.size() > 2 && !name_in(tag_of(current()), names))
            stack_.pop_back();
    }

    // An open element of the name above every boundary, or -1.
    int in_scope(const char* name, const char* const* boundaries) const
    {
        // Compares name_of, so a flattened cell counts as the div it is written as and is no
        // boundary. The wanted name is tested before the boundaries.
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
            const std::string& n = name_of(stack_[static_cast<size_t>(i)]);
            if (n == name)
                return i;
            if (name_in(n, boundaries))
                return -1;
        }
        return -1;
    }

    void close_p()
    {
        // A paragraph outside a table stays open when a block starts in one of the table's cells:
        // the search ends at the cell.
        static const char* const button_scope[] = {"html", "table", "td", "th", "caption", nullptr};
        const int i = in_scope("p", button_scope);
        if (i >= 0)
            pop_through(i);
    }

    // Opens again the formatting elements another element's end closed.
    void reopen()
    {
        // Directly inside a table or row nothing can be opened, so the list keeps waiting until
        // content has a place to go.
        if (reopen_.empty() || is_table_context(name_of(current())))
            return;
        // The list is emptied before the clones are made. If the depth limit stops the loop, the
        // remaining elements are given up and not tried again at the next text.
        std::vector<int32_t> pending;
        pending.swap(reopen_);
        for (int32_t id : pending) {
            if (static_cast<int>(stack_.size()) >= HTML_TREE_DEPTH_MAX)
                break;
            // This reference must not be used after new_node returns, since the vector may have
            // moved. new_node copies the name before it adds the node, and the attributes are
            // copied for the call.
            const HtmlDocNode& old = nodes()[static_cast<size_t>(id)];
            const int32_t clone = new_node(old.name, old.attributes);
            append(current(), clone);
            stack_.push_back(clone);
        }
    }

    // Where an element or text goes: the current element, or, when that is
    // a table part that may not hold it, before the table.
    void place(int32_t& parent, int32_t& before) const
    {
        // For "<table><tr>x" the current element is the row, so parent becomes the element holding
        // the table and before the table: the x ends up in front of it.
        parent = current();
        before = -1;
        if (!is_table_context(name_of(parent)))
            return;
        const int t = table_index();
        if (t < 1)
            return;
        const int32_t table = stack_[static_cast<size_t>(t)];
        // Taken from the tree and not from the stack entry below, because a table that was itself
        // placed before another one has a parent different from that entry.
        parent = tree_.nodes[static_cast<size_t>(table)].parent;
        before = table;
    }

    // A table part goes where it is (foster false); anything else may go
    // before the table.
    int32_t insert(const std::string& name, Attributes attributes, bool is_void, bool foster = true)
    {
        // Returns -1 and changes nothing when the stack is full, so a caller that uses the id must
        // test it. The limit on the stack also bounds the depth of the tree, and with it the
        // recursion of the writer, the dump and the table budget.
        if (static_cast<int>(stack_.size()) >= HTML_TREE_DEPTH_MAX)
            return -1;
        int32_t parent = current();
        int32_t before = -1;
        if (foster)
            place(parent, before);
        const int32_t id = new_node(name, std::move(attributes));
        append(parent, id, before);
        // A void element has no content and no end tag. Left on the stack, it would take
        // everything that follows as its children.
        if (!is_void)
            stack_.push_back(id);
        return id;
    }

    void table_part_start(const std::string& name, Attributes attributes);
    void flat_part_start(const std::string& name, Attributes attributes, int t);
    void start_tag(const std::string& name, Attributes attributes, bool self_closing);
    void end_tag(const std::string& name);
    void text(const std::string& s);
    void raw_element(const std::string& name, int from, int& pos);
    Attributes attributes_read(const MarkupToken& t, const std::string& element) const;
    void attributes_merge(int32_t node, const Attributes& attributes);
    int skip_element(const std::string& name, int pos) const;
};

Builder::Attributes Builder::attributes_read(const MarkupToken& t, const std::string& element) const
{
    Attributes out;
    for (const MarkupAttr& a : t.attrs) {
        std::string name = lower(d_, a.name_start, a.name_end);
        bool seen = false;
        for (const auto& kv : out)
            seen = seen || kv.first == name;
        // The first of two equal names wins, but the comparison is with the attributes kept so
        // far: one that attribute_clean refused does not stop a later one of the same name from
        // being considered.
        if (seen)
            continue;
        std::string value;
        // A negative start means the attribute was written without a value, as in "nowrap". It is
        // kept with an empty value, and readers test for its presence.
        if (a.value_start >= 0)
            value = text_clean(d_ + a.value_start, static_cast<size_t>(a.value_end - a.value_start), true);
        if (attribute_clean(element, name, value))
            out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

void Builder::attributes_merge(int32_t node, const Attributes& attributes)
{
    // Used when an html or body tag turns up for an element that already exists: what is there
    // stays, and a repeated tag can only add attributes with new names.
    auto& have = nodes()[static_cast<size_t>(node)].attributes;
    for (const auto& kv : attributes) {
        bool seen = false;
        for (const auto& h : have)
            seen = seen || h.first == kv.first;
        if (!seen)
            have.push_back(kv);
    }
}

void Builder::text(const std::string& s)
{
    std::string t = s;
    // The text has been through text_clean, so a CR LF after the pre tag is already the one line
    // feed removed here.
    if (skip_lf_ && !t.empty() && t[0] == '\n')
        t.erase(0, 1);
    skip_lf_ = false;
    if (t.empty())
        return;
    // White space before the body is dropped, but any other text opens the body, so a document of
    // plain text needs no tags.
    if (!in_body_) {
        if (all_space(t))
            return;
        body_enter();
    }
    // Blanks between table parts are only the layout of the markup. Real text goes before the
    // table, as place decides.
    if (is_table_context(name_of(current()))) {
        if (all_space(t))
            return;
        int32_t parent;
        int32_t before;
        place(parent, before);
        text_add(parent, t, before);
        return;
    }
    if (name_of(current()) == "colgroup") {
        if (all_space(t))
            return;
        // Text ends a column group. After the pop the current element is the table, and the second
        // call handles the text as text in a table. The recursion goes one level deep, since the
        // colgroup is gone.
        stack_.pop_back();
        text(t);
        return;
    }
    // Formatting closed by an earlier end tag is opened here at the latest, inside whatever
    // element now holds the text.
    reopen();
    text_add(current(), t);
}

void Builder::table_part_start(const std::string& name, Attributes attributes)
{
    // A part without an open table loses its tag; its content stays and goes to the current
    // element.
    const int t = table_index();
    if (t < 0)
        return;
    if (is_flat(stack_[static_cast<size_t>(t)])) {
        flat_part_start(name, std::move(attributes), t);
        return;
    }
    // Leave a caption or a column group that the part ends.
    for (int i = static_cast<int>(stack_.size()) - 1; i > t; --i)
        if (name_of(stack_[static_cast<size_t>(i)]) == "caption") {
            // Cut below the caption, so that the part lands in the table and not inside the
            // caption.
            stack_.resize(static_cast<size_t>(i));
            break;
        }
    // Formatting left open in one cell does not carry over into the next.
    reopen_.clear();
    // These lists are static because name_in remembers a list by its address.
    static const char* const table_only[] = {"table", nullptr};
    static const char* const table_or_group[] = {"table", "colgroup", nullptr};
    static const char* const body_context[] = {"table", "tbody", "thead", "tfoot", nullptr};
    static const char* const row_context[] = {"table", "tbody", "thead", "tfoot", "tr", nullptr};
    if (name == "col") {
        // A col joins an open colgroup. Directly inside the table it gets a group of its own
        // first, and the next col then finds that group still open. The last argument false keeps
        // place from moving the part in front of the table.
        pop_until_one_of(table_or_group);
        if (name_of(current()) == "table")
            insert("colgroup", {}, false, false);
        insert(name, std::move(attributes), true, false);
        return;
    }
    if (name == "caption" || name == "colgroup" || name == "tbody" || name == "thead" || name == "tfoot") {
        pop_until_one_of(table_only);
        insert(name, std::move(attributes), false, false);
        return;
    }
    if (name == "tr") {
        // Leaves the previous row and what was open in it. For "<table><tr>" the table is then
        // current and a tbody is added in between, the shape the layout code and table_weight
        // expect.
        pop_until_one_of(body_context);
        if (name_of(current()) == "table")
            insert("tbody", {}, false, false);
        insert(name, std::move(attributes), false, false);
        return;
    }
    // td, th
    pop_until_one_of(row_context);
    // Supplies the levels the markup left out: "<table><td>" becomes table, tbody, tr, td. When a
    // row is already open the loop above stopped at it and neither level is added.
    if (name_of(current()) == "table")
        insert("tbody", {}, false, false);
    if (name_of(current()) != "tr")
        insert("tr", {}, false, false);
    insert(name, std::move(attributes), false, false);
}

// A part of a flattened table: a div standing for it, placed as the part
// would be, without the implied parts.
void Builder::flat_part_start(const std::string& name, Attributes attributes, int t)
{
    // Columns hold no content, so a flattened table has nothing to show for them.
    if (name == "col" || name == "colgroup")
        return;
    static const char* const table_only[] = {"table", nullptr};
    static const char* const body_context[] = {"table", "tbody", "thead", "tfoot", nullptr};
    static const char* const row_context[] = {"table", "tbody", "thead", "tfoot", "tr", nullptr};
    const char* const* until = name == "tr" ? body_context : (name == "td" || name == "th") ? row_context : table_only;
    // The index test keeps the flattened table itself open even if no listed name is found above
    // it.
    while (static_cast<int>(stack_.size()) - 1 > t && !name_in(tag_of(current()), until))
        stack_.pop_back();
    const int32_t id = insert("div", std::move(attributes), false, false);
    // Recorded so that the div still answers to the part's end tag and to the parts that follow.
    // No entry is made when the depth limit refused the div.
    if (id >= 0)
        flat_[id] = name;
}

void Builder::start_tag(const std::string& name, Attributes attributes, bool self_closing)
{
    skip_lf_ = false;
    if (name == "html") {
        // Allowed at any point of the document, since the root exists from the start.
        attributes_merge(HtmlDocTree::HTML, attributes);
        return;
    }
    if (name == "body") {
        body_enter();
        attributes_merge(HtmlDocTree::BODY, attributes);
        return;
    }
    const bool is_void = name_in(name, VOIDS);
    (void)self_closing;
    if (!name_in(name, KEPT))
        return; // unwrapped: the tag goes, the content stays
    if (static_cast<int>(stack_.size()) >= HTML_TREE_DEPTH_MAX)
        return; // too deep: left out, its text stays
    body_enter();
    // Must come before the part and table handling below, which expects the current element to be
    // the table and not the group.
    if (name_of(current()) == "colgroup" && name != "col")
        stack_.pop_back(); // a column group holds columns only
    if (name_in(name, TABLE_PARTS)) {
        table_part_start(name, std::move(attributes));
        return;
    }
    if (name == "table") {
        const int t = table_index();
        if (t >= 0) {
            // A table tag standing directly in a table, row or caption ends the table that is
            // open, and the new one follows it. Inside a cell it is nested instead.
            bool in_caption = false;
            for (size_t i = static_cast<size_t>(t) + 1; i < stack_.size(); ++i)
                in_caption = in_caption || name_of(stack_[i]) == "caption";
            if (in_caption || is_table_context(name_of(current())))
                stack_.resize(static_cast<size_t>(t));
        }
        reopen_.clear();
        // Counts by name_of, so tables already turned into divs do not add to the depth.
        int tables = 0;
        for (int32_t id : stack_)
            tables += name_of(id) == "table" ? 1 : 0;
        if (tables >= HTML_TREE_TABLE_DEPTH_MAX) {
            close_p();
            // The div takes the table's place and attributes, and its entry in flat_ sends later
            // rows and cells to flat_part_start.
            const int32_t id = insert("div", std::move(attributes), false);
            if (id >= 0)
                flat_[id] = "table";
            return;
        }
    }
    if (name_in(name, CLOSES_P))
        close_p();
    // Headings do not nest: in "<h1>a<h2>b" the h1 ends where the h2 starts.
    if (is_heading(name) && is_heading(name_of(current())))
        stack_.pop_back();
    if (name == "li" || name == "dd" || name == "dt") {
        // Closes the previous item when its end tag is missing. In "<ul><li>a<ul><li>b" the search
        // stops at the inner ul, so the outer item stays open and the new one is nested in it.
        // address, div and p inside an item do not stop the search.
        for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i) {
            const std::string& n = name_of(stack_[static_cast<size_t>(i)]);
            const bool match = name == "li" ? n == "li" : (n == "dd" || n == "dt");
            if (match) {
                pop_through(i);
                break;
            }
            if (name_in(n, SPECIAL) && n != "address" && n != "div" && n != "p")
                break;
        }
    }
    if (name == "a") {
        static const char* const a_scope[] = {"td", "th", "caption", "table", "html", nullptr};
        // Links do not nest, so a second "a" closes the first together with what is open inside
        // it. A link outside the current cell is beyond the boundary and stays open.
        const int i = in_scope("a", a_scope);
        if (i >= 0)
            pop_through(i);
    }
    // A block opens without the waiting formatting, which then goes inside it with the first text:
    // "<b><i>x</b><p>y" gives a p that holds an i with the y.
    if (!name_in(name, SPECIAL))
        reopen();
    insert(name, std::move(attributes), is_void);
    // The writer puts the line feed back where it is needed, see Writer::element.
    if (name == "pre")
        skip_lf_ = true;
}

void Builder::end_tag(const std::string& name)
{
    skip_lf_ = false;
    // The ends of body and html are ignored, so content after them still lands in the body. An end
    // tag before the body has nothing to close.
    if (!in_body_ || name == "html" || name == "body" || name == "head" || name == "br")
        return;
    for (size_t i = 0; i < reopen_.size(); ++i)
        if (name_of(reopen_[i]) == name) {
            // Formatting that was waiting and is now ended must not come back: in
            // "<b><i>x</b></i>y" the y stays plain.
            reopen_.erase(reopen_.begin() + static_cast<long>(i));
            break;
        }
    const bool table_part = name_in(name, TABLE_PARTS) || name == "table";
    const bool formatting = name_in(name, FORMATTING) || name == "a";
    // Stopping at index 2 protects html and body.
    for (int i = static_cast<int>(stack_.size()) - 1; i >= 2; --i) {
        // tag_of lets "</td>" close the div that stands for a cell, and keeps "</div>" from
        // closing that same div, since it answers to "td".
        const std::string& n = tag_of(stack_[static_cast<size_t>(i)]);
        if (n == name) {
            pop_through(i);
            return;
        }
        // A part's end tag acts only within the innermost table. "</table>" matches the name test
        // above before it gets here, while a "</tr>" without an open row ends at the table and
        // does nothing.
        if (table_part) {
            if (n == "table")
                return;
            continue;
        }
        // An end tag for formatting or a link may close blocks on its way out, but does not leave
        // the cell, caption or table it stands in.
        if (formatting) {
            if (n == "td" || n == "th" || n == "caption" || n == "table")
                return;
            continue;
        }
        if (name == "p" || name == "li" || name == "dd" || name == "dt" || is_heading(name) ||
            name_in(name, SPECIAL)) {
            if (n == "td" || n == "th" || n == "caption" || n == "table")
                return;
            // A block's end closes what is open inside it.
            continue;
        }
        // For the remaining names, such as span, an open block is a barrier: in
        // "<span><div></span>" the end tag is ignored and the div stays open.
        if (name_in(n, SPECIAL))
            return;
    }
}

// Skips an element that goes with its content; returns the position after
// its end tag (the document's end when it has none).
int Builder::skip_element(const std::string& name, int pos) const
{
    // Counts nested elements of the same name, so that the first end tag inside
    // "<object><object></object>x</object>y" does not end the skipping early: the position
    // returned is in front of the y.
    int depth = 1;
    MarkupToken t;
    while (pos < n_) {
        const char* lt = static_cast<const char*>(std::memchr(d_ + pos, '<', static_cast<size_t>(n_ - pos)));
        if (!lt)
            return n_;
        const int at = static_cast<int>(lt - d_);
        if (!markup_token_read(d_, n_, at, t)) {
            pos = at + 1;
            continue;
        }
        // Always moves forward by at least one byte, so the loop ends whatever the scanner
        // reports.
        pos = t.end > at ? t.end : at + 1;
        if (t.kind != MARKUP_START && t.kind != MARKUP_END)
            continue;
        if (!markup_range_is(d_, t.name_start, t.name_end, name.c_str()))
            continue;
        if (t.kind == MARKUP_START && !t.self_closing)
            ++depth;
        else if (t.kind == MARKUP_END && --depth == 0)
            return pos;
    }
    return n_;
}

void Builder::raw_element(const std::string& name, int from, int& pos)
{
    // plaintext has no end tag by definition. For the others a missing one makes the rest of the
    // document their text. The caller passes the same variable as from and pos, which works
    // because from is a copy.
    int end = name == "plaintext" ? -1 : markup_text_end(d_, n_, from, name.c_str());
    if (end < 0)
        end = n_;
    pos = end; // the end tag is read as a tag and closes nothing
    const char* body = d_ + from;
    const size_t length = static_cast<size_t>(end - from);
    // The sheet goes into the head wherever it stood, in document order, and a sheet left empty by
    // the cleaning makes no node.
    if (name == "style") {
        std::string css = text_clean(body, length, false);
        html_tree_css_clean(css, true);
        if (css.empty())
            return;
        const int32_t id = new_node("style", {});
        append(HtmlDocTree::HEAD, id);
        text_add(id, css);
        return;
    }
    if (name == "title") {
        // The first title wins; later ones are dropped with their text.
        for (int32_t kid : nodes()[HtmlDocTree::HEAD].children)
            if (name_of(kid) == "title")
                return;
        const int32_t id = new_node("title", {});
        append(HtmlDocTree::HEAD, id);
        text_add(id, text_clean(body, length, true));
        return;
    }
    if (name == "xmp" || name == "plaintext") {
        // Shown as preformatted text.
        body_enter();
        close_p();
        // body_enter and close_p do not make the stack longer, so once this test has passed the
        // insert below succeeds and the pre is the current element.
        if (static_cast<int>(stack_.size()) >= HTML_TREE_DEPTH_MAX) {
            text(text_clean(body, length, false));
            return;
        }
        insert("pre", {}, false);
        std::string content = text_clean(body, length, false);
        if (!content.empty() && content[0] == '\n')
            content.insert(0, "\n"); // the parser drops a pre's first line feed
        // Added directly instead of through text(), which would first reopen waiting formatting
        // and could strip a line feed.
        text_add(current(), content);
        if (name_of(current()) == "pre")
            stack_.pop_back();
        return;
    }
    // script, textarea, iframe, noembed, noframes: gone with their text
}

void Builder::run()
{
    int pos = 0;
    // Raw bytes collected up to the next start or end tag. Comments and declarations do not end
    // the run, so the words on both sides of one are cleaned and added together.
    std::string pending;
    MarkupToken t;
    while (pos < n_) {
        const char* lt = static_cast<const char*>(std::memchr(d_ + pos, '<', static_cast<size_t>(n_ - pos)));
        const int at = lt ? static_cast<int>(lt - d_) : n_;
        pending.append(d_ + pos, d_ + at);
        if (at >= n_)
            break;
        if (!markup_token_read(d_, n_, at, t)) {
            // A '<' that starts no tag, as in "a < b", is text.
            pending += '<';
            pos = at + 1;
            continue;
        }
        pos = t.end > at ? t.end : at + 1;
        // Leaving the loop here still adds the text collected before the tag, through the last
        // lines of this function.
        if (!t.complete)
            break; // a tag cut by the document's end is no tag
        if (t.kind != MARKUP_START && t.kind != MARKUP_END)
            continue; // comments, declarations, processing instructions
        if (!pending.empty()) {
            // The text must go in before the tag is handled, so that it lands in the element that
            // was open in front of it.
            text(text_clean(pending.data(), pending.size(), true));
            pending.clear();
        }
        const std::string name = lower(d_, t.name_start, t.name_end);
        if (t.kind == MARKUP_END) {
            end_tag(name);
            continue;
        }
        // Tested before DROPPED because some names, script and iframe among them, are in both
        // lists: their content is text up to the end tag, and skip_element would wrongly read tags
        // inside it.
        if (name_in(name, RAW_TEXT)) {
            raw_element(name, pos, pos);
            continue;
        }
        if (name_in(name, DROPPED)) {
            // Void and self-closed elements have no content to skip. For head the tag alone goes,
            // since its title and styles are still to be read.
            if (!name_in(name, VOIDS) && !t.self_closing && name != "head")
                pos = skip_element(name, pos);
            continue;
        }
        start_tag(name, attributes_read(t, name), t.self_closing);
    }
    if (!pending.empty())
        text(text_clean(pending.data(), pending.size(), true));
}

// --- Writing ---------------------------------------------------------------

void escape_text(std::string& out, const std::string& s)
{
    // Text holds decoded characters, so a "<" that came from "&lt;" has to be turned back here or
    // it would open a tag in the engine.
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
}

void escape_attribute(std::string& out, const std::string& s)
{
    // The writer puts values between double quotes, so the quote and the ampersand are the
    // characters that need replacing.
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

// A colour from an attribute as CSS may take it: legacy hexadecimal gets
// its '#'; anything that is not a plain colour word or number is refused.
bool css_colour(const std::string& v, std::string& out)
{
    // Blanks are removed and not just trimmed, so "light blue" works as "lightblue".
    std::string s;
    for (char c : v)
        if (!html_space(static_cast<unsigned char>(c)))
            s += c;
    if (s.empty() || s.size() > 40)
        return false;
    // Colons, semicolons and quotes are refused, so a value cannot end its declaration and start
    // another.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == '(' ||
              c == ')' || c == ',' || c == '.' || c == '%'))
            return false;
    // "ff0000" becomes "#ff0000" and "fff" becomes "#fff". "red" has three letters as well, but
    // 'r' is no hexadecimal digit, so it stays a word.
    bool hex = s.size() == 6 || s.size() == 3;
    for (char c : s)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    out = hex ? "#" + s : s;
    return true;
}

// A length from an attribute: "12" is pixels, "50%" stays.
bool css_length(const std::string& v, std::string& out)
{
    size_t i = 0;
    while (i < v.size() && html_space(static_cast<unsigned char>(v[i])))
        ++i;
    size_t j = i;
    while (j < v.size() && ((v[j] >= '0' && v[j] <= '9') || v[j] == '.'))
        ++j;
    // A value without a leading number gives no length, and out is then left as it was.
    if (j == i)
        return false;
    // Any ending other than '%' is dropped and the number taken as pixels: "12" and "12em" both
    // give "12px".
    out = v.substr(i, j - i) + (j < v.size() && v[j] == '%' ? "%" : "px");
    return true;
}

void css_url(std::string& out, const std::string& v)
{
    out += "url(\"";
    // Characters that could end the quoted string or the url() are left out, not escaped.
    for (char c : v)
        if (c != '"' && c != '\\' && c != '\n' && c != '\f' && c != '(' && c != ')')
            out += c;
    out += "\")";
}

class Writer {
public:
    Writer(const HtmlDocTree& tree, unsigned options) : tree_(tree), options_(options) {}
    void element(std::string& out, int32_t id) const;

private:
    const HtmlDocTree& tree_;
    unsigned options_;

    const HtmlDocNode& node(int32_t id) const { return tree_.nodes[static_cast<size_t>(id)]; }
    void quirks(std::string& css, int32_t id, std::vector<std::string>& dropped) const;
    bool cell_padding(int32_t id, std::string& out) const;
    bool centred_by_ancestor(int32_t id) const;
};

// Whether a table stands, with no other block between, inside something
// that centres: a center element, or align="center" on a div, p or cell.
bool Writer::centred_by_ancestor(int32_t id) const
{
    // The nearest div, p or cell with an align attribute decides, even if it says "left". Its
    // align is looked at before the test that ends the search at a cell, so a centring cell still
    // counts.
    for (int32_t p = node(id).parent; p >= 0; p = node(p).parent) {
        const HtmlDocNode& a = node(p);
        if (a.name == "center")
            return true;
        const std::string* align = a.attribute("align");
        if (align && (a.name == "div" || a.name == "p" || a.name == "td" || a.name == "th"))
            return *align == "center" || *align == "middle";
        if (a.name == "table" || a.name == "td" || a.name == "th" || a.name == "body")
            return false;
    }
    return false;
}

// The cellpadding of the table a cell belongs to, as a CSS length.
bool Writer::cell_padding(int32_t id, std::string& out) const
{
    const HtmlDocNode& n = node(id);
    if (n.name != "td" && n.name != "th")
        return false;
    // Only the nearest table is asked. If it has no cellpadding the cell gets none, whatever a
    // table further out says.
    for (int32_t p = n.parent; p >= 0; p = node(p).parent)
        if (node(p).name == "table") {
            const std::string* a = node(p).attribute("cellpadding");
            return a && css_length(*a, out);
        }
    return false;
}

void Writer::quirks(std::string& css, int32_t id, std::vector<std::string>& dropped) const
{
    const HtmlDocNode& n = node(id);
    std::string v;
    // Collects declarations that element() writes in front of the document's own style, so a style
    // given by the document for the same property comes later and wins.
    auto add = [&css](const std::string& property, const std::string& value) {
        css += property;
        css += ':';
        css += value;
        css += ';';
    };
    const std::string* a;
    const bool cell = n.name == "td" || n.name == "th";
    if ((a = n.attribute("bgcolor")) && css_colour(*a, v) &&
        (n.name == "body" || n.name == "table" || n.name == "tr" || cell))
        add("background-color", v);
    if ((a = n.attribute("background")) && !a->empty() && (n.name == "body" || n.name == "table" || cell)) {
        std::string u;
        css_url(u, *a);
        add("background-image", u);
    }
    if (n.name == "table") {
        // A border of "0" becomes "0px" and adds nothing; percentages have no meaning for a border
        // and are skipped.
        if ((a = n.attribute("border")) && css_length(*a, v) && v != "0px" && v.back() != '%')
            add("border", v + " outset #808080");
        if ((a = n.attribute("cellspacing")) && css_length(*a, v) && v.back() != '%')
            add("border-spacing", v);
    }
    if (n.name == "body" && (a = n.attribute("text")) && css_colour(*a, v))
        add("color", v);
    if (cell) {
        if ((a = n.attribute("height")) && css_length(*a, v))
            add("height", v);
        // Its presence is enough; the value is usually empty.
        if ((a = n.attribute("nowrap")))
            add("white-space", "nowrap");
        // The table's border, unless the cell says otherwise (its own
        // style comes after); its cellpadding goes as a hint attribute
        // (cell_padding), below every style of the document.
        for (int32_t p = n.parent; p >= 0; p = node(p).parent)
            if (node(p).name == "table") {
                // The cell's line is one pixel wide whatever the table's number: border="5" gives
                // the table "5px outset" and its cells "1px inset". The nearest table decides, and
                // the search ends there.
                if ((a = node(p).attribute("border")) && css_length(*a, v) && v != "0px")
                    add("border", "1px inset #808080");
                break;
            }
    }
    if ((a = n.attribute("valign")) && (cell || n.name == "tr")) {
        if (*a == "top" || *a == "middle" || *a == "bottom" || *a == "baseline")
            add("vertical-align", *a);
    }
    if ((a = n.attribute("align"))) {
        const std::string& al = *a;
        // On a table or picture the attribute moves the box itself, by margins or a float. On
        // other elements it aligns the text inside.
        if (n.name == "table" || n.name == "img") {
            if (al == "center" && n.name == "table") {
                add("margin-left", "auto");
                add("margin-right", "auto");
            } else if (al == "left" || al == "right") {
                add("float", al);
            }
        } else if (al == "left" || al == "right" || al == "center" || al == "justify") {
            add("text-align", al);
        } else if (al == "middle") {
            add("text-align", "center");
        }
    } else if (n.name == "table" && centred_by_ancestor(id)) {
        // Text alignment does not move a block in standards mode, so a table inside a centring
        // element needs automatic margins of its own.
        add("margin-left", "auto");
        add("margin-right", "auto");
    }
    if (n.name == "font") {
        if ((a = n.attribute("color")) && css_colour(*a, v))
            add("color", v);
        if ((a = n.attribute("face"))) {
            // Removes what could end the declaration or the block. Quotes may stay, since the
            // attribute writer escapes them.
            std::string face;
            for (char c : *a)
                if (c != ';' && c != '{' && c != '}' && c != '\\' && c != '<' && c != '>' && c != '\n')
                    face += c;
            if (!face.empty())
                add("font-family", face);
        }
        if ((a = n.attribute("size"))) {
            // Sizes 1 to 7; "+N" and "-N" count from 3.
            std::string s = *a;
            int base = 0;
            size_t i = 0;
            while (i < s.size() && html_space(static_cast<unsigned char>(s[i])))
                ++i;
            int sign = 0;
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                sign = s[i++] == '+' ? 1 : -1;
            int value = 0;
            bool digits = false;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                // Capped so that a long run of digits cannot overflow; the result is cut to the
                // range 1 to 7 below in any case.
                value = std::min(value * 10 + (s[i] - '0'), 100);
                ++i;
                digits = true;
            }
            if (digits) {
                // "+2" gives 3 + 2 = 5, which is "24px"; "-4" gives -1, which is raised to 1 and
                // so "10px"; a plain "7" is "48px".
                base = sign == 0 ? value : 3 + sign * value;
                base = std::max(1, std::min(base, 7));
                static const char* const sizes[] = {"10px", "13px", "16px", "18px", "24px", "32px", "48px"};
                add("font-size", sizes[base - 1]);
            }
        }
        // Now covered by the declarations above, so they are not written a second time as
        // attributes.
        dropped = {"size", "face", "color"};
    }
    if (n.name == "img") {
        if ((a = n.attribute("hspace")) && css_length(*a, v)) {
            add("margin-left", v);
            add("margin-right", v);
        }
        if ((a = n.attribute("vspace")) && css_length(*a, v)) {
            add("margin-top", v);
            add("margin-bottom", v);
        }
        if ((a = n.attribute("border")) && css_length(*a, v))
            add("border", v + " solid");
    }
    if ((n.name == "ol" || n.name == "ul" || n.name == "li") && (a = n.attribute("type"))) {
        // Compared with case, because "a" and "A", and likewise "i" and "I", ask for different
        // numbering.
        static const struct {
            const char* type;
            const char* style;
        } types[] = {{"1", "decimal"}, {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"},
                     {"I", "upper-roman"}, {"disc", "disc"}, {"circle", "circle"}, {"square", "square"}};
        for (const auto& t : types)
            if (*a == t.type)
                add("list-style-type", t.style);
    }
    if (n.name == "hr" && (a = n.attribute("size")) && css_length(*a, v)) {
        // The size is the rule's whole height: its two border lines
        // included, unless it is drawn flat (noshade, a colour).
        const int size = std::atoi(a->c_str());
        // A size of 10 gives a height of 8px plus two border lines, and a size of 1 gives 0px.
        // Percentages are left as they are.
        if (!n.attribute("noshade") && !n.attribute("color") && v.size() > 2 && v.compare(v.size() - 2, 2, "px") == 0)
            v = std::to_string(std::max(0, size - 2)) + "px";
        add("height", v);
    }
    // An align attribute has already set the text's side, so dir does not override it.
    if ((a = n.attribute("dir")) && !n.attribute("align")) {
        if (*a == "rtl") {
            add("text-align", "right");
        } else if (*a == "ltr") {
            // A left-to-right block inside a right-to-left one starts at
            // the left again rather than inherit the right alignment.
            for (int32_t p = n.parent; p >= 0; p = node(p).parent)
                if (const std::string* d = node(p).attribute("dir")) {
                    // The nearest ancestor with a dir attribute decides; the search stops there
                    // whatever it holds.
                    if (*d == "rtl")
                        add("text-align", "left");
                    break;
                }
        }
    }
}

void Writer::element(std::string& out, int32_t id) const
{
    const HtmlDocNode& n = node(id);
    out += '<';
    out += n.name;
    std::string css;
    std::vector<std::string> dropped;
    // Has to run before the attributes are written, because it fills both the style prefix and the
    // list of attributes to leave out.
    if (options_ & HTML_TREE_QUIRKS)
        quirks(css, id, dropped);
    if (options_ & HTML_TREE_NIDS) {
        out += " data-nid=\"";
        // The id is the node's index in the tree, so it leads from the written element straight
        // back to its node.
        out += std::to_string(id);
        out += '"';
    }
    if (options_ & HTML_TREE_QUIRKS) {
        // The document's own attribute of that name never reaches the engine.
        dropped.emplace_back(HTML_TREE_CELL_PADDING);
        std::string padding;
        if (cell_padding(id, padding)) {
            out += ' ';
            out += HTML_TREE_CELL_PADDING;
            out += "=\"";
            escape_attribute(out, padding);
            out += '"';
        }
    }
    bool style_written = false;
    for (const auto& kv : n.attributes) {
        if (std::find(dropped.begin(), dropped.end(), kv.first) != dropped.end())
            continue;
        out += ' ';
        out += kv.first;
        out += "=\"";
        if (kv.first == "style") {
            // The prefix comes first so that the document's declarations follow it and win.
            escape_attribute(out, (options_ & HTML_TREE_QUIRKS) ? html_gradients_for_engine(css + kv.second)
                                                                 : css + kv.second);
            style_written = true;
        } else {
            escape_attribute(out, kv.second);
        }
        out += '"';
    }
    // For elements that got declarations from their attributes but have no style attribute to
    // carry them.
    if (!style_written && !css.empty()) {
        out += " style=\"";
        escape_attribute(out, css);
        out += '"';
    }
    out += '>';
    if (name_in(n.name, VOIDS))
        return;
    if (n.name == "pre" && !n.children.empty()) {
        const HtmlDocNode& first = node(n.children[0]);
        // A parser drops the first line feed in a pre. For "<pre>" followed by two line feeds and
        // x the tree holds one, so a second is written here and the engine again sees one.
        if (first.is_text() && !first.text.empty() && first.text[0] == '\n')
            out += '\n';
    }
    // A style's text is written without escaping, because a parser reads it as raw text.
    // html_tree_css_clean has replaced every '<' in it, so it cannot contain an end tag.
    for (int32_t kid : n.children) {
        const HtmlDocNode& k = node(kid);
        if (!k.is_text())
            element(out, kid);
        else if (n.name == "style")
            out += (options_ & HTML_TREE_QUIRKS) ? html_gradients_for_engine(k.text) : k.text;
        else
            escape_text(out, k.text);
    }
    out += "</";
    out += n.name;
    out += '>';
}

void dump_node(const HtmlDocTree& tree, int32_t id, int level, bool nids, std::string& out)
{
    // One node to a line, indented two blanks a level. Line feeds, quotes and backslashes in text
    // are escaped so that a text node stays on its line; attribute values are written as they are.
    const HtmlDocNode& n = tree.nodes[static_cast<size_t>(id)];
    out.append(static_cast<size_t>(level) * 2, ' ');
    if (n.is_text()) {
        out += '"';
        for (char c : n.text) {
            if (c == '\n')
                out += "\\n";
            else if (c == '"' || c == '\\')
                out += '\\', out += c;
            else
                out += c;
        }
        out += "\"\n";
        return;
    }
    out += n.name;
    if (nids)
        out += " data-nid=\"" + std::to_string(id) + "\"";
    for (const auto& kv : n.attributes) {
        out += ' ';
        out += kv.first;
        out += "=\"";
        out += kv.second;
        out += '"';
    }
    out += '\n';
    for (int32_t kid : n.children)
        dump_node(tree, kid, level + 1, nids, out);
}

// --- CSS -------------------------------------------------------------------

bool ieq(const std::string& s, size_t at, const char* word)
{
    // The word must be given in lower case. This is a prefix test at one position: what follows
    // the word in s is not looked at.
    for (size_t k = 0; word[k]; ++k) {
        if (at + k >= s.size())
            return false;
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k])
            return false;
    }
    return true;
}

// The end of the parenthesised group whose '(' is at open; the text's end
// when it is not closed.
size_t paren_end(const std::string& s, size_t open)
{
    // Returns the position after the closing parenthesis. A group closed by the last character and
    // one not closed at all give the same result, so a caller that cares has to look at that last
    // character.
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')' && --depth == 0)
            return i + 1;
    }
    return s.size();
}

// The first colour named inside a gradient's arguments: a #hex, an rgb()
// or hsl() form, or the first word of the first stop.
std::string gradient_colour(const std::string& args)
{
    // This pass covers the whole text before any word is considered, so a "#" or rgb() form wins
    // over a name in front of it: "red, #00f" gives "#00f".
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == '#') {
            size_t j = i + 1;
            while (j < args.size() && std::isxdigit(static_cast<unsigned char>(args[j])))
                ++j;
            return args.substr(i, j - i);
        }
        if (ieq(args, i, "rgb") || ieq(args, i, "hsl")) {
            // Only a colour function of plain values: what it holds is
            // written out unread, so it may hold no function of its own.
            size_t open = i + 3;
            if (open < args.size() && (args[open] == 'a' || args[open] == 'A'))
                ++open;
            if (open < args.size() && args[open] == '(') {
                const size_t end = paren_end(args, open);
                const std::string inner = args.substr(open + 1, end > open + 1 ? end - open - 2 : 0);
                if (end <= args.size() && args[end - 1] == ')' && inner.find_first_of("():;\\\"'{}") == std::string::npos)
                    return args.substr(i, end - i);
            }
        }
    }
    static const char* const not_colours[] = {"to",  "left",   "right", "top",    "bottom", "center", "circle",
                                              "at",  "closest", "farthest", "ellipse", "side", "corner", nullptr};
    // The second pass looks for a word. In "to right, red, blue" the words "to" and "right" are
    // direction words and "red" is returned.
    size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && !std::isalpha(static_cast<unsigned char>(args[i])))
            ++i;
        size_t j = i;
        while (j < args.size() && (std::isalnum(static_cast<unsigned char>(args[j])) || args[j] == '-'))
            ++j;
        if (j == i)
            break;
        std::string word = args.substr(i, j - i);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A word directly after a digit is a unit: in "90deg, navy" the "deg" is passed over and
        // "navy" is the result.
        const bool unit = i > 0 && std::isdigit(static_cast<unsigned char>(args[i - 1]));
        if (!unit && !name_in(word, not_colours))
            return word;
        i = j;
    }
    return "transparent";
}

// Numbers with a unit clamped to what a page may sensibly ask for.
void lengths_clamp(std::string& s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const bool starts = std::isdigit(static_cast<unsigned char>(c)) ||
                            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])));
        const unsigned char prev = i > 0 ? static_cast<unsigned char>(s[i - 1]) : ' ';
        // Digits that belong to a name or a hexadecimal colour are no lengths: "h1", "#100" and
        // "col-2" pass unchanged. In "margin: -5px" the character before the minus is a blank, so
        // the 5 is read as a number.
        const bool in_word = std::isalpha(prev) || prev == '#' || prev == '_' ||
                             (prev == '-' && i > 1 && std::isalpha(static_cast<unsigned char>(s[i - 2])));
        if (!starts || in_word) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        double value = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            // The cap keeps a very long digit string finite.
            value = std::min(value * 10 + (s[j] - '0'), 1e9);
            ++j;
        }
        size_t frac_end = j;
        if (frac_end < s.size() && s[frac_end] == '.') {
            ++frac_end;
            while (frac_end < s.size() && std::isdigit(static_cast<unsigned char>(s[frac_end])))
                ++frac_end;
        }
        size_t unit_end = frac_end;
        while (unit_end < s.size() && (std::isalpha(static_cast<unsigned char>(s[unit_end])) || s[unit_end] == '%'))
            ++unit_end;
        std::string unit = s.substr(frac_end, unit_end - frac_end);
        for (char& u : unit)
            u = static_cast<char>(std::tolower(static_cast<unsigned char>(u)));
        // Zero means no limit, which is what a number without a unit or with an unlisted one gets.
        double limit = 0;
        if (unit == "px" || unit == "pt" || unit == "pc" || unit == "%")
            limit = 10000;
        else if (unit == "em" || unit == "rem" || unit == "ex" || unit == "ch")
            limit = 500;
        else if (unit == "vw" || unit == "vh" || unit == "vmin" || unit == "vmax")
            limit = 1000;
        else if (unit == "cm" || unit == "mm" || unit == "in" || unit == "q")
            limit = 100;
        // "99999px" becomes "10000px". The fraction goes with the digits it belonged to, while the
        // unit keeps its spelling. Numbers within the limit are copied as written.
        if (limit > 0 && value > limit) {
            out += std::to_string(static_cast<long>(limit));
            out += s.substr(frac_end, unit_end - frac_end);
        } else {
            out.append(s, i, unit_end - i);
        }
        i = unit_end;
    }
    s.swap(out);
}

// The font size of a declaration is kept smaller than other lengths: a
// glyph of ten thousand pixels costs the rasteriser seconds.
void font_size_clamp(std::string& decl)
{
    // Expects a single declaration, as declarations_clean cuts them. Without a colon there is no
    // value to change.
    const size_t colon = decl.find(':');
    if (colon == std::string::npos)
        return;
    std::string prop = decl.substr(0, colon);
    std::string clean;
    for (char c : prop)
        if (!html_space(static_cast<unsigned char>(c)))
            clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The property is compared without blanks and in lower case, so " Font-Size " matches. Other
    // properties keep the wider limits of lengths_clamp, which has already run over the text.
    if (clean != "font-size" && clean != "font" && clean != "line-height")
        return;
    std::string value = decl.substr(colon + 1);
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        if (!std::isdigit(static_cast<unsigned char>(value[i]))) {
            out += value[i++];
            continue;
        }
        size_t j = i;
        double v = 0;
        while (j < value.size() && std::isdigit(static_cast<unsigned char>(value[j]))) {
            v = std::min(v * 10 + (value[j] - '0'), 1e9);
            ++j;
        }
        size_t f = j;
        if (f < value.size() && value[f] == '.') {
            ++f;
            while (f < value.size() && std::isdigit(static_cast<unsigned char>(value[f])))
                ++f;
        }
        size_t u = f;
        while (u < value.size() && (std::isalpha(static_cast<unsigned char>(value[u])) || value[u] == '%'))
            ++u;
        std::string unit = value.substr(f, u - f);
        for (char& c : unit)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        double limit = 0;
        if (unit == "px")
            limit = 400;
        else if (unit == "pt")
            limit = 300;
        else if (unit == "%")
            limit = 2000;
        else if (unit == "em" || unit == "rem" || unit == "ex" || unit == "ch" || unit.empty())
            limit = 20;
        else if (unit == "vw" || unit == "vh" || unit == "vmin" || unit == "vmax")
            limit = 50;
        else
            limit = 5;
        // "font-size:1000px" becomes "font-size:400px". Smaller numbers are copied with fraction
        // and unit as written.
        if (v > limit) {
            out += std::to_string(static_cast<long>(limit));
            out += value.substr(f, u - f);
        } else {
            out.append(value, i, u - i);
        }
        i = u;
    }
    // The part up to the colon is put back as the document wrote it.
    decl = decl.substr(0, colon + 1) + out;
}

void declarations_clean(std::string& s)
{
    std::string out;
    size_t start = 0;
    // Each round takes one declaration, up to a semicolon outside quotes and parentheses, so
    // "url(data:a;b)" is not cut in two.
    while (start <= s.size()) {
        size_t end = start;
        int depth = 0;
        char quote = 0;
        while (end < s.size()) {
            const char c = s[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // A stray ')' must not push the depth below zero, or the following semicolons
                // would no longer end a declaration.
                depth = std::max(0, depth - 1);
            } else if (c == ';' && depth == 0) {
                break;
            }
            ++end;
        }
        std::string decl = s.substr(start, end - start);
        font_size_clamp(decl);
        // Blank declarations vanish, so ";;" leaves nothing. A semicolon is written only where one
        // stood.
        if (!all_space(decl)) {
            out += decl;
            if (end < s.size())
                out += ';';
        }
        if (end >= s.size())
            break;
        start = end + 1;
    }
    s.swap(out);
}

// --- The layout budget of nested tables ----------------------------------

// What laying a table out once costs its content, in layouts of each
// cell: a table of one column whose width is given in pixels lays its
// cell out once; one of one column whose width is a percentage, about
// twice; any other about three times (at its narrowest, its widest, its
// final width), each time the table itself is laid out.
int64_t table_weight(const HtmlDocTree& tree, const HtmlDocNode& table)
{
    const std::string* width = table.attribute("width");
    bool sized = width && !width->empty();
    // From the width attribute alone: "600" counts as pixels, "100%" as a percentage.
    bool pixels = sized && width->find('%') == std::string::npos;
    if (const std::string* style = table.attribute("style")) {
        std::string s = *style;
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Accepts "width" at the start or after a semicolon or blank, so "max-width" and
        // "border-width" do not count. A width in the style is rated like a percentage, whatever
        // its unit.
        for (size_t at = s.find("width"); at != std::string::npos; at = s.find("width", at + 1))
            if (at == 0 || s[at - 1] == ';' || html_space(static_cast<unsigned char>(s[at - 1]))) {
                sized = true;
                pixels = false;
            }
    }
    if (!sized)
        return 3;
    // The widest row, in cells.
    size_t columns = 0;
    auto row = [&](const HtmlDocNode& tr) {
        // Counts cells, not the columns they span.
        size_t cells = 0;
        for (int32_t c : tr.children)
            cells += tree.nodes[static_cast<size_t>(c)].name == "td" || tree.nodes[static_cast<size_t>(c)].name == "th";
        columns = std::max(columns, cells);
    };
    for (int32_t part : table.children) {
        const HtmlDocNode& p = tree.nodes[static_cast<size_t>(part)];
        if (p.name == "tr")
            row(p);
        else if (p.name == "tbody" || p.name == "thead" || p.name == "tfoot")
            for (int32_t tr : p.children)
                if (tree.nodes[static_cast<size_t>(tr)].name == "tr")
                    row(tree.nodes[static_cast<size_t>(tr)]);
    }
    // A table of one cell per row with width="600" weighs 1 and with width="100%" 2. With two
    // cells in a row, or without a width, it weighs 3.
    if (columns > 1)
        return 3;
    return pixels ? 1 : 2;
}

int64_t words_in(const std::string& text)
{
    // Counts the changes from blank to non-blank, so "a b" has two words and a text of blanks has
    // none.
    int64_t words = 0;
    bool blank = true;
    for (char c : text) {
        const bool space = html_space(static_cast<unsigned char>(c));
        if (blank && !space)
            ++words;
        blank = space;
    }
    return words;
}

// Counts the work of laying the tree out with tables nested deeper than
// each level 0 .. HTML_TREE_TABLE_DEPTH_MAX built as divs (see
// HTML_TREE_TABLE_WORK_MAX), and turns the tables past the deepest level
// that fits into divs.
class TableBudget {
public:
    explicit TableBudget(HtmlDocTree& tree) : tree_(tree) {}

    void run()
    {
        // Level 0 stands for the body outside any table: weight 1 and no cell to measure from.
        factor_[0] = 1;
        cell_depth_[0] = 0;
        for (int32_t kid : node(HtmlDocTree::BODY).children)
            walk(kid, 1, 0);
        // Tables side by side cost no more than their content: the
        // outermost level always keeps its boxes, the budget is for the
        // levels inside it.
        int keep = LEVELS;
        // Looks for the deepest level whose work beyond that of the outermost tables fits the
        // budget. Level 1 is the floor and is not tested.
        while (keep > 1 && work_[keep] - work_[1] > HTML_TREE_TABLE_WORK_MAX)
            --keep;
        // Nothing needs changing when no table is nested deeper than the level kept.
        if (keep < deepest_)
            flatten(HtmlDocTree::BODY, 0, keep);
    }

private:
    static constexpr int LEVELS = HTML_TREE_TABLE_DEPTH_MAX;
    static constexpr int64_t BOX = 16; // a box's own work, against one level climbed

    HtmlDocTree& tree_;
    // The extra work with tables kept down to each level.
    int64_t work_[LEVELS + 1] = {};
    // Along the walk, for the tables around the current node by level
    // (1 the outermost): the product of their weights down to the level,
    // and the depth of the level's current cell (0: the body).
    int64_t factor_[LEVELS + 1] = {};
    // Boxes climb only as far as their cell, so the distance to it counts and not the depth in the
    // whole tree.
    int cell_depth_[LEVELS + 1] = {};
    int deepest_ = 0;

    HtmlDocNode& node(int32_t id) { return tree_.nodes[static_cast<size_t>(id)]; }

    void count(int64_t weight, int depth, int tables)
    {
        // What the box would cost with no table around it. Only work beyond this is counted: at
        // depth 10, in a table of weight 3 whose cell is at depth 5, that is 3 * (16 + 10 - 5) -
        // (16 + 10) = 37.
        const int64_t alone = BOX + depth;
        // One walk fills the sums for all levels. With tables kept down to level keep, a node
        // nested deeper is charged as if it stood in the table of that level, since the deeper
        // ones would be divs.
        for (int keep = 1; keep <= LEVELS; ++keep) {
            const int level = std::min(tables, keep);
            // A table that saves work (a narrow one of fixed width) does
            // not pay for another's.
            work_[keep] += weight * std::max<int64_t>(0, factor_[level] * (BOX + depth - cell_depth_[level]) - alone);
        }
    }

    void walk(int32_t id, int depth, int tables)
    {
        HtmlDocNode& n = node(id);
        if (n.is_text()) {
            // A text costs as much as its words, each counted like a box; blank text costs
            // nothing.
            if (const int64_t words = words_in(n.text))
                count(words, depth, tables);
            return;
        }
        count(1, depth, tables);
        // Taken before tables is raised, so this is the value of the level the node stands in.
        const int saved = cell_depth_[tables];
        if (n.name == "table" && tables < LEVELS) {
            ++tables;
            deepest_ = std::max(deepest_, tables);
            // The weights multiply, because an outer table lays out its inner ones again each
            // time: weight 3 inside weight 3 makes 9 layouts.
            factor_[tables] = factor_[tables - 1] * table_weight(tree_, n);
            cell_depth_[tables] = depth;
        } else if (tables > 0 && (n.name == "td" || n.name == "th" || n.name == "caption")) {
            cell_depth_[tables] = depth;
        }
        for (int32_t kid : n.children)
            walk(kid, depth + 1, tables);
        // Leaving a cell restores the level's previous cell depth. A table changes only the entry
        // of its own level, which the next table on that level sets anew, so nothing has to be
        // restored for it.
        if (n.name != "table")
            cell_depth_[tables] = saved;
    }

    void flatten(int32_t id, int tables, int keep)
    {
        HtmlDocNode& n = node(id);
        if (n.is_text())
            return;
        if (n.name == "table") {
            // tables is the number of kept tables around this node. Once it has reached keep, this
            // table and those inside it are turned into divs.
            if (tables >= keep) {
                flatten_all(id);
                return;
            }
            ++tables;
        }
        for (int32_t kid : n.children)
            flatten(kid, tables, keep);
    }

    // The table and every table part under it become divs.
    void flatten_all(int32_t id)
    {
        HtmlDocNode& n = node(id);
        if (n.is_text())
            return;
        // Only the names change. Ids, attributes and the order of the nodes stay, so the text
        // remains where it was.
        if (n.name == "table" || name_in(n.name, TABLE_PARTS))
            n.name = "div";
        for (int32_t kid : n.children)
            flatten_all(kid);
    }
};

} // namespace

// --- CSS cleaning, public --------------------------------------------------

void html_tree_css_clean(std::string& css, bool sheet)
{
    // Characters first: no NUL, no markup, no comment marks of HTML.
    std::string s;
    s.reserve(css.size());
    // The steps to skip a mark are one less than its length, since the loop adds one itself.
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == 0)
            continue;
        if (c == '<' && css.compare(i, 4, "<!--") == 0) {
            i += 3;
            continue;
        }
        if (c == '-' && css.compare(i, 3, "-->") == 0) {
            i += 2;
            continue;
        }
        // With no '<' left, the text of a sheet cannot hold an end tag when the writer puts it out
        // unescaped.
        if (c == '<') {
            s += ' ';
            continue;
        }
        s += c;
    }
    // Functions: gradients become a colour, script hooks go.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        static const char* const gradients[] = {"repeating-linear-gradient(", "repeating-radial-gradient(",
                                                "repeating-conic-gradient(",  "linear-gradient(",
                                                "radial-gradient(",           "conic-gradient(",
                                                "-webkit-linear-gradient(",   "-webkit-radial-gradient(",
                                                "-moz-linear-gradient(",      "-webkit-gradient(",
                                                nullptr};
        // A linear gradient in a background that holds only what a
        // gradient may stays; the view draws it.
        size_t kept_end = 0;
        // Asked before the list below, so a gradient that may stay is copied whole and its
        // arguments are not replaced by a colour.
        if (html_gradient_allowed_at(s, i, kept_end)) {
            out.append(s, i, kept_end - i);
            i = kept_end;
            continue;
        }
        bool matched = false;
        for (const char* const* g = gradients; *g; ++g) {
            if (ieq(s, i, *g)) {
                // The names in the list end with their parenthesis, so this is the position of the
                // '('. A "linear-gradient(to right, red, blue)" that may not stay leaves "red" in
                // its place.
                const size_t open = i + std::strlen(*g) - 1;
                const size_t close = paren_end(s, open);
                const std::string args = s.substr(open + 1, close > open + 1 ? close - open - 2 : 0);
                out += gradient_colour(args);
                i = close;
                // The colour may not join what follows into a new word or
                // function.
                if (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_' ||
                                     s[i] == '(' || s[i] == '\\'))
                    out += ' ';
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (ieq(s, i, "expression(") || ieq(s, i, "javascript:") || ieq(s, i, "vbscript:") ||
            ieq(s, i, "-moz-binding") || ieq(s, i, "behavior") || ieq(s, i, "behaviour")) {
            // The whole value goes up to the declaration's end.
            size_t j = i;
            int depth = 0;
            while (j < s.size() && !((s[j] == ';' || s[j] == '}') && depth == 0)) {
                if (s[j] == '(') {
                    ++depth;
                } else if (s[j] == ')') {
                    // This parenthesis was opened before the match: "url(javascript:x)" becomes
                    // "url(none)" and keeps its closing parenthesis.
                    if (depth == 0)
                        break; // the end of a url() around it
                    --depth;
                }
                ++j;
            }
            out += "none";
            i = j;
            continue;
        }
        out += s[i++];
    }
    // Runs after the functions were replaced and before the declarations are split, so the
    // stricter font limits are applied on top of these.
    lengths_clamp(out);
    if (!sheet) {
        declarations_clean(out);
        css.swap(out);
        return;
    }
    // Each innermost block's declarations.
    std::string sheet_out;
    size_t i = 0;
    while (i < out.size()) {
        const size_t open = out.find('{', i);
        if (open == std::string::npos) {
            sheet_out.append(out, i, std::string::npos);
            break;
        }
        const size_t close = out.find('}', open);
        const size_t next_open = out.find('{', open + 1);
        if (close == std::string::npos) {
            sheet_out.append(out, i, std::string::npos);
            break;
        }
        // A brace opens before this one closes, so this is an outer block such as "@media". Its
        // head is copied and the search goes on inside it.
        if (next_open != std::string::npos && next_open < close) {
            sheet_out.append(out, i, open + 1 - i);
            i = open + 1;
            continue;
        }
        // Selectors, and closing braces of outer blocks left from before, are copied up to this
        // brace; the declarations between the braces are then cleaned like those of a style
        // attribute.
        sheet_out.append(out, i, open + 1 - i);
        std::string block = out.substr(open + 1, close - open - 1);
        declarations_clean(block);
        sheet_out += block;
        sheet_out += '}';
        i = close + 1;
    }
    css.swap(sheet_out);
}

// --- The tree --------------------------------------------------------------

const std::string* HtmlDocNode::attribute(const char* key) const
{
    // Returns null when the attribute is missing and a pointer to an empty string when it has no
    // value. The pointer leads into the node, so it is good only until the attributes or the node
    // vector change.
    for (const auto& kv : attributes)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

void HtmlDocTree::clear()
{
    // The three fixed nodes exist in any parsed tree, even one from empty input. The builder
    // starts with HTML on its stack and refers to HEAD and BODY by these ids, so they must be made
    // first.
    nodes.assign(3, HtmlDocNode());
    nodes[HTML].name = "html";
    nodes[HEAD].name = "head";
    nodes[BODY].name = "body";
    nodes[HEAD].parent = HTML;
    nodes[BODY].parent = HTML;
    nodes[HTML].children = {HEAD, BODY};
}

void HtmlDocTree::parse(const char* bytes, size_t n)
{
    // Drops the previous tree. With null or empty input the bare skeleton remains, which can be
    // written and searched like any other tree.
    clear();
    if (!bytes || n == 0)
        return;
    // The markup scanner counts in int.
    const size_t cap = 0x7FFFFFF0;
    Builder(*this, bytes, std::min(n, cap)).run();
    // Works on the finished tree, since the cost of a table depends on its rows and on what is
    // nested in it.
    TableBudget(*this).run();
}

void HtmlDocTree::serialize(std::string& out, unsigned options) const
{
    // Replaces what out held. The doctype puts the reading parser in standards mode, which the
    // rules for closing paragraphs count on.
    out = "<!DOCTYPE html>";
    Writer(*this, options).element(out, HTML);
}

void HtmlDocTree::dump(std::string& out, bool nids) const
{
    out.clear();
    dump_node(*this, HTML, 0, nids, out);
}

std::string HtmlDocTree::title() const
{
    std::string out;
    for (int32_t kid : nodes[HEAD].children) {
        if (nodes[static_cast<size_t>(kid)].name != "title")
            continue;
        for (int32_t t : nodes[static_cast<size_t>(kid)].children) {
            // Blanks are folded to one and are written only in front of a following character, so
            // the result has none at either end: "  a  b " gives "a b".
            bool blank = true;
            for (char c : nodes[static_cast<size_t>(t)].text) {
                if (html_space(static_cast<unsigned char>(c))) {
                    blank = true;
                    continue;
                }
                if (blank && !out.empty())
                    out += ' ';
                blank = false;
                out += c;
            }
        }
        // Only the first title counts.
        break;
    }
    return out;
}

int HtmlDocTree::depth(int node) const
{
    // Counts the node itself: html has depth 1 and body 2. A negative id gives 0.
    int d = 0;
    for (int32_t p = node; p >= 0; p = nodes[static_cast<size_t>(p)].parent)
        ++d;
    return d;
}

int HtmlDocTree::element_count() const
{
    int count = 0;
    // Includes html, head and body, so an empty document counts 3.
    for (const HtmlDocNode& n : nodes)
        count += n.is_text() ? 0 : 1;
    return count;
}

} // namespace kx
