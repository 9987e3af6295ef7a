// The cleaner's allow-lists: elements, attributes per element, which
// attributes carry URLs and which URLs may stay, and attribute values read
// with their references decoded as a browser reads them.

#include "html/kx_html_allow.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kx;

using test_world::str;

namespace {

// The functions under test take a pointer and a length, so each literal is measured here.
int len(const char* s) { return static_cast<int>(std::strlen(s)); }

// Turns a lookup result into a word, so that a failed row prints something readable. A null rule
// means that the element is not in the table, which is a different answer from a listed element
// with the fate drop.
const char* fate_name(const HtmlElementRule* rule)
{
    if (!rule)
        return "unlisted";
    // With no default case, compilers can warn when a fate is added and not named here.
    switch (rule->fate) {
    case HtmlElementFate::keep:
        return "keep";
    case HtmlElementFate::drop:
        return "drop";
    case HtmlElementFate::drop_rest:
        return "drop rest";
    case HtmlElementFate::unwrap:
        return "unwrap";
    }
    return "?";
}

} // namespace

TEST(HtmlAllow, ElementRules)
{
    // Names are matched whole and ignoring case. Unlisted elements, the empty name among them,
    // have no rule at all, so callers must be ready for null.
    struct Row {
        const char* name;
        const char* fate;
        const char* note;
    } rows[] = {
        {"A", "keep", "names are read ignoring case"},
        {"table", "keep", "layout tables"},
        {"img", "keep", "images"},
        {"style", "keep", "style sheets (cleaned)"},
        {"script", "drop", "scripts go with their code"},
        {"Svg", "drop", "SVG goes with its content"},
        {"textarea", "drop", "a text-only element goes with its text"},
        {"plaintext", "drop rest", "plaintext takes the rest"},
        {"form", "unlisted", "forms lose their tags, their text stays"},
        {"o:p", "unlisted", "Office's markup"},
        {"", "unlisted", "no name"},
        {"aaaaaaaaaaaaaaaaaaaaaa", "unlisted", "a name longer than any listed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_STREQ(fate_name(html_element_rule(r.name, len(r.name))), r.fate);
    }
    const HtmlElementRule* title = html_element_rule("title", 5);
    ASSERT_NE(title, nullptr);
    // A text-only element's content is characters, not tags, which the rule has to tell its user.
    EXPECT_TRUE(title->text_only);
}

TEST(HtmlAllow, AttributesPerElement)
{
    // An attribute is allowed either for every listed element, like style, or for certain ones,
    // like background, which td has and p has not. The aria- names go by a pattern instead of a
    // list: "aria-label" passes and "aria-x1" fails on its digit.
    struct Row {
        const char* element;
        const char* attribute;
        bool allowed;
        const char* note;
    } rows[] = {
        {"a", "HREF", true, "a link's address, case ignored"},
        {"img", "src", true, "an image's address"},
        {"img", "lowsrc", false, "not listed"},
        {"p", "onclick", false, "no event attribute anywhere"},
        {"p", "style", true, "global: styles are cleaned, not dropped"},
        {"td", "background", true, "a cell's background"},
        {"p", "background", false, "a paragraph has none"},
        {"div", "aria-label", true, "accessibility names"},
        {"div", "aria-x1", false, "an aria- name of letters and '-' only"},
        {"div", "data-x", false, "data attributes serve scripts"},
        {"font", "face", true, "fonts"},
        {"a", "", false, "no name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const HtmlElementRule* rule = html_element_rule(r.element, len(r.element));
        // The rule is dereferenced below, so a row may only use a listed element; a null here ends
        // the test and the remaining rows are not run.
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(html_attribute_allowed(*rule, r.attribute, len(r.attribute)), r.allowed);
    }
    // A rule made elsewhere has the global attributes only: the lists are
    // the table's.
    const HtmlElementRule own{"a", HtmlElementFate::keep, false, "href"};
    EXPECT_TRUE(html_attribute_allowed(own, "class", 5));
    // This rule names "a" and lists "href", yet href is refused, while the table's own rule for
    // "a" allows it above. Rules must therefore come from html_element_rule for their element's
    // attributes to count.
    EXPECT_FALSE(html_attribute_allowed(own, "href", 4));
}

TEST(HtmlAllow, UrlUses)
{
    using U = HtmlUrlUse;
    // The use depends on element and attribute together: href is a link on "a" but a document on
    // "link" and "base", and src is an image, media or a document depending on its element. The
    // answer does not need a rule for the element: "form" is unlisted, and its action is still a
    // link.
    struct Row {
        const char* element;
        const char* attribute;
        U use;
    } rows[] = {
        {"a", "href", U::link},          {"AREA", "HREF", U::link},        {"link", "href", U::document},
        {"base", "href", U::document},   {"img", "src", U::image},          {"input", "src", U::image},
        {"video", "src", U::media},      {"video", "poster", U::image},     {"track", "src", U::media},
        {"iframe", "src", U::document},  {"script", "src", U::document},    {"source", "srcset", U::image_list},
        {"img", "srcset", U::image_list}, {"td", "background", U::image},   {"object", "data", U::document},
        {"applet", "codebase", U::document}, {"form", "action", U::link},   {"button", "formaction", U::link},
        {"blockquote", "cite", U::link}, {"meta", "content", U::document},  {"p", "style", U::style},
        {"p", "title", U::none},         {"use", "xlink:href", U::document}, {"math", "href", U::link},
        {"a", "xlink:href", U::link},    {"image", "src", U::image},        {"html", "manifest", U::document},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.element) + " " + r.attribute);
        EXPECT_EQ(html_url_use(r.element, len(r.element), r.attribute, len(r.attribute)), r.use);
    }
}

TEST(HtmlAllow, UrlsAllowed)
{
    using U = HtmlUrlUse;
    const unsigned S = HTML_URL_SCHEMES;
    const unsigned R = HTML_URL_NO_REMOTE;
    // The two flags work separately and can be combined. S admits a URL by its scheme and use,
    // while R refuses what would be fetched from elsewhere and leaves links alone. One web image
    // shows it: allowed under S, refused under S | R and under R alone. Data URLs fetch nothing,
    // so R lets them pass, but S accepts them only as raster images, and not for media.
    struct Row {
        U use;
        const char* url;
        unsigned rules;
        bool allowed;
        const char* note;
    } rows[] = {
        {U::link, "http://x.test/", S, true, "web links"},
        {U::link, "HTTPS://x.test/", S, true, "the scheme's case is ignored"},
        {U::link, "mailto:a@b.test", S, true, "mail links"},
        {U::link, "#top", S, true, "a place in the page"},
        {U::link, "", S, false, "no address"},
        {U::link, "ftp://x.test/", S, false, "other schemes"},
        {U::link, "javascript:x", S, false, "scripts"},
        {U::link, " java\tscript:x", S, false, "blanks inside and before a scheme"},
        {U::link, "//x.test/", S, false, "no scheme: the base decides where it goes"},
        {U::link, "page.html", S, false, "a relative address"},
        {U::link, "javascript:x", 0, true, "no rules"},
        {U::link, "javascript:x", R, true, "remote blocking leaves links alone"},
        {U::image, "cid:logo@x", S | R, true, "a part of the mail"},
        {U::image, "data:image/png;base64,AAAA", S | R, true, "a raster image's data"},
        {U::image, "data: Image/JPEG ;base64,AAAA", S, true, "its type read as a browser reads it"},
        {U::image, "data:image/svg+xml,<svg/>", S, false, "SVG is a document"},
        {U::image, "data:text/html,x", R, true, "without the allow-list, data of any type is no fetch"},
        {U::image, "http://x.test/a.png", S, true, "the web's images, when remote content is not blocked"},
        {U::image, "http://x.test/a.png", S | R, false, "... and not when it is"},
        {U::image, "http://x.test/a.png", R, false, "blocked also without the allow-list"},
        {U::image, "a.png", S, false, "relative"},
        {U::image, "a.png", R, false, "relative, blocked: a base tag may point it anywhere"},
        {U::image, "file:///etc/x.png", S, false, "local files"},
        {U::image_list, "data:image/gif;base64,AA", S, true, "a list's candidate as an image"},
        {U::media, "data:audio/wav;base64,AAAA", S, false, "media take no data"},
        {U::media, "cid:v", S | R, true, "a part of the mail"},
        {U::media, "https://x.test/v.mp4", S, true, "the web's media"},
        {U::document, "http://x.test/", S, false, "documents from the web never"},
        {U::document, "http://x.test/", R, false, "nor without the allow-list when remote content is blocked"},
        {U::document, "data:text/html,x", R, true, "data is no fetch"},
        {U::none, "javascript:x", S | R, true, "no URL at all"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(html_url_allowed(r.use, r.url, len(r.url), r.rules), r.allowed);
    }
}

// Raw attribute values: references decoded as a browser decodes
// them before it reads the scheme; srcset read candidate by candidate.
TEST(HtmlAllow, AttributeUrlsAllowed)
{
    using U = HtmlUrlUse;
    const unsigned S = HTML_URL_SCHEMES;
    const unsigned R = HTML_URL_NO_REMOTE;
    // References are decoded before the scheme is read, and blanks inside it are dropped:
    // "jav&#x09;ascript:x" becomes a tab within "javascript:x" and is refused. In the same way
    // &#0000106 is the letter j and &#58 is the colon. An image list passes only if each of its
    // candidates does. Splitting the data URL at its comma would leave "AA", a relative address,
    // and refuse a list that has to pass. An empty list passes, unlike an empty link.
    struct Row {
        U use;
        const char* value;
        unsigned rules;
        bool allowed;
        const char* note;
    } rows[] = {
        {U::link, "jav&#x09;ascript:x", S, false, "a numeric tab"},
        {U::link, "&#x68;ttp://x.test/", S, true, "a numeric letter"},
        {U::link, "javascript&colon;x", S, false, "HTML5's &colon;"},
        {U::link, "java&Tab;script:x", S, false, "HTML5's &Tab;"},
        {U::link, "&#0000106avascript:x", S, false, "leading zeros, no ';'"},
        {U::link, "http&#58//x.test/", S, true, "a colon without its ';'"},
        {U::link, "&unknown;http://x.test/", S, false, "an unknown reference is no scheme"},
        {U::image_list, "cid:a 1x, http://x.test/b.png 2x", S | R, false, "one remote candidate"},
        {U::image_list, "cid:a 1x, data:image/png;base64,AA 2x", S | R, true, "a data: URL's comma is no separator"},
        {U::image_list, "a.png 100w,cid:b 200w", S, false, "candidates without blanks after the comma"},
        {U::image_list, "", S, true, "no candidates"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(html_attribute_url_allowed(r.use, r.value, len(r.value), r.rules), r.allowed);
    }
}

TEST(HtmlAllow, ValueDecode)
{
    // Characters outside ASCII are not kept as such. Each becomes the single byte 80, as do U+0000
    // and numbers beyond the last code point, so four references give four bytes. A name may also
    // stand for two letters: &fjlig; gives "fj". Text that is no valid reference is copied
    // unchanged.
    struct Row {
        const char* value;
        std::string decoded;
        const char* note;
    } rows[] = {
        {"a&amp;b&lt;", "a&b<", "HTML 4's ASCII names"},
        {"&#x6A;&#106;&#X41", "jjA", "numbers, with or without ';'"},
        {"&colon;&Tab;&NewLine;&lpar;&fjlig;", ":\t\n(fj", "HTML5's names of ASCII characters"},
        {"&eacute;&#233;&#0;&#x110000;", "\x80\x80\x80\x80", "beyond ASCII, and U+0000, read as one mark"},
        {"&unknown;&#;&", "&unknown;&#;&", "what is no reference stays"},
        {"&amp=", "&=", "a name is taken without its ';' too"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        String out;
        // The last argument is optional; null means that no offsets are wanted.
        html_attribute_value_decode(r.value, len(r.value), out, nullptr);
        EXPECT_EQ(str(out), r.decoded);
    }
    // Each decoded byte knows where in the value it came from.
    String out;
    std::vector<int> raw_at;
    html_attribute_value_decode("x&amp;y&fjlig;", 14, out, &raw_at);
    EXPECT_EQ(str(out), "x&yfj");
    // There is one entry per decoded byte and a last one with the value's length, so the entry
    // after a byte tells where its source ends. "&amp;" covers 1 to 5, which puts the y at 6, and
    // both letters of &fjlig; point to its start at 7.
    EXPECT_EQ(raw_at, (std::vector<int>{0, 1, 6, 7, 7, 14}));
}
