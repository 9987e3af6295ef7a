// The cleaner's allow-lists and URL rules (see html/kx_html_allow.h).

#include "html/kx_html_allow.h"

#include "html/kx_html_entity.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kx {

namespace {

inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
inline bool letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// s[0, n) equals the lower-case word ignoring ASCII case.
bool same_i(const char* s, int n, std::string_view word)
{
    if (n != static_cast<int>(word.size()))
        return false;
    for (int i = 0; i < n; ++i)
        if (lower(static_cast<unsigned char>(s[i])) != static_cast<unsigned char>(word[static_cast<size_t>(i)]))
            return false;
    return true;
}

// Whether the name is one of the blank-separated lower-case words.
bool in_words(const char* words, const char* name, int n)
{
    const char* w = words;
    while (*w) {
        while (*w == ' ')
            ++w;
        const char* e = w;
        while (*e && *e != ' ')
            ++e;
        if (e > w && same_i(name, n, std::string_view(w, static_cast<size_t>(e - w))))
            return true;
        w = e;
    }
    return false;
}

using F = HtmlElementFate;

// Sorted by name (the look-up halves it). What mail needs to be read as its
// sender laid it out: text, lists, tables, images, and sound and video
// behind the reader's own click. Elements that run, embed or submit
// something (script, object, iframe, form, ...) and those whose content a
// browser may read as markup in another way than the cleaner (svg, math,
// select, template, ...) go with their content; every element not listed
// loses its tags and keeps its content, so text in unknown markup (Office's
// "o:p", a misspelt tag) still shows.
constexpr HtmlElementRule k_elements[] = {
    {"a", F::keep, false, "href name target rel hreflang type charset coords shape"},
    {"abbr", F::keep, false, ""},
    {"acronym", F::keep, false, ""},
    {"address", F::keep, false, ""},
    {"applet", F::drop, false, ""},
    {"area", F::keep, false, "href alt coords shape target nohref name"},
    {"article", F::keep, false, ""},
    {"aside", F::keep, false, ""},
    {"audio", F::keep, false, "src controls loop muted preload"},
    {"b", F::keep, false, ""},
    {"basefont", F::keep, false, "face size color"},
    {"bdi", F::keep, false, ""},
    {"bdo", F::keep, false, ""},
    {"big", F::keep, false, ""},
    {"blockquote", F::keep, false, "cite"},
    {"body", F::keep, false,
     "bgcolor background text link vlink alink leftmargin topmargin rightmargin bottommargin marginwidth "
     "marginheight"},
    {"br", F::keep, false, "clear"},
    {"caption", F::keep, false, "align valign"},
    {"center", F::keep, false, ""},
    {"cite", F::keep, false, ""},
    {"code", F::keep, false, ""},
    {"col", F::keep, false, "span width align valign char charoff"},
    {"colgroup", F::keep, false, "span width align valign char charoff"},
    {"data", F::keep, false, "value"},
    {"datalist", F::drop, false, ""},
    {"dd", F::keep, false, ""},
    {"del", F::keep, false, "cite datetime"},
    {"details", F::keep, false, "open"},
    {"dfn", F::keep, false, ""},
    {"dir", F::keep, false, "compact"},
    {"div", F::keep, false, "align"},
    {"dl", F::keep, false, "compact"},
    {"dt", F::keep, false, ""},
    {"em", F::keep, false, ""},
    {"fencedframe", F::drop, false, ""},
    {"fieldset", F::keep, false, ""},
    {"figcaption", F::keep, false, ""},
    {"figure", F::keep, false, ""},
    {"font", F::keep, false, "face size color"},
    {"footer", F::keep, false, ""},
    {"frameset", F::drop, false, ""},
    {"h1", F::keep, false, "align"},
    {"h2", F::keep, false, "align"},
    {"h3", F::keep, false, "align"},
    {"h4", F::keep, false, "align"},
    {"h5", F::keep, false, "align"},
    {"h6", F::keep, false, "align"},
    {"head", F::keep, false, ""},
    {"header", F::keep, false, ""},
    {"hgroup", F::keep, false, ""},
    {"hr", F::keep, false, "align size noshade width color"},
    {"html", F::keep, false, "version xmlns"},
    {"i", F::keep, false, ""},
    {"iframe", F::drop, true, ""},
    {"img", F::keep, false, "src srcset sizes alt width height border hspace vspace align usemap ismap name"},
    {"ins", F::keep, false, "cite datetime"},
    {"kbd", F::keep, false, ""},
    {"legend", F::keep, false, "align"},
    {"li", F::keep, false, "type value"},
    {"listing", F::keep, false, ""},
    {"main", F::keep, false, ""},
    {"map", F::keep, false, "name"},
    {"mark", F::keep, false, ""},
    {"math", F::drop, false, ""},
    {"menu", F::keep, false, "compact"},
    {"nav", F::keep, false, ""},
    {"nobr", F::keep, false, ""},
    {"noembed", F::drop, true, ""},
    {"noframes", F::drop, true, ""},
    {"object", F::drop, false, ""},
    {"ol", F::keep, false, "start type reversed compact"},
    {"p", F::keep, false, "align"},
    {"picture", F::keep, false, ""},
    {"plaintext", F::drop_rest, true, ""},
    {"portal", F::drop, false, ""},
    {"pre", F::keep, false, "width"},
    {"q", F::keep, false, "cite"},
    {"rb", F::keep, false, ""},
    {"rp", F::keep, false, ""},
    {"rt", F::keep, false, ""},
    {"rtc", F::keep, false, ""},
    {"ruby", F::keep, false, ""},
    {"s", F::keep, false, ""},
    {"samp", F::keep, false, ""},
    {"script", F::drop, true, ""},
    {"section", F::keep, false, ""},
    {"select", F::drop, false, ""},
    {"small", F::keep, false, ""},
    {"source", F::keep, false, "src srcset sizes media type width height"},
    {"span", F::keep, false, ""},
    {"strike", F::keep, false, ""},
    {"strong", F::keep, false, ""},
    {"style", F::keep, true, "type media"},
    {"sub", F::keep, false, ""},
    {"summary", F::keep, false, ""},
    {"sup", F::keep, false, ""},
    {"svg", F::drop, false, ""},
    {"table", F::keep, false,
     "align bgcolor background border bordercolor cellpadding cellspacing frame rules summary width height"},
    {"tbody", F::keep, false, "align valign char charoff bgcolor"},
    {"td", F::keep, false,
     "abbr align axis background bgcolor char charoff colspan headers height nowrap rowspan scope valign width"},
    {"template", F::drop, false, ""},
    {"textarea", F::drop, true, ""},
    {"tfoot", F::keep, false, "align valign char charoff bgcolor"},
    {"th", F::keep, false,
     "abbr align axis background bgcolor char charoff colspan headers height nowrap rowspan scope valign width"},
    {"thead", F::keep, false, "align valign char charoff bgcolor"},
    {"time", F::keep, false, "datetime"},
    {"title", F::keep, true, ""},
    {"tr", F::keep, false, "align valign bgcolor background char charoff height"},
    {"track", F::keep, false, "src kind label srclang default"},
    {"tt", F::keep, false, ""},
    {"u", F::keep, false, ""},
    {"ul", F::keep, false, "type compact"},
    {"var", F::keep, false, ""},
    {"video", F::keep, false, "src poster width height controls loop muted preload playsinline"},
    {"wbr", F::keep, false, ""},
    {"xmp", F::drop, true, ""},
};

static_assert(std::is_sorted(std::begin(k_elements), std::end(k_elements),
                             [](const HtmlElementRule& a, const HtmlElementRule& b) {
                                 return std::string_view(a.name) < std::string_view(b.name);
                             }),
              "the element rules must stay sorted by name");

// Attributes every kept element may keep: how text is presented and
// named, nothing that runs or fetches.
constexpr const char* k_global_attributes = "class id title lang dir style xml:lang role hidden translate";

struct AsciiReference {
    const char* name;
    const char* text;
};

// HTML5's named references that give ASCII characters: the ones HTML 4's
// table lacks are what a filter that knows only HTML 4 misses
// ("java&Tab;script&colon;").
constexpr AsciiReference k_ascii_references[] = {
    {"Tab", "\t"},      {"NewLine", "\n"},  {"excl", "!"},       {"QUOT", "\""},   {"num", "#"},
    {"dollar", "$"},    {"percnt", "%"},    {"AMP", "&"},        {"apos", "'"},    {"lpar", "("},
    {"rpar", ")"},      {"ast", "*"},       {"midast", "*"},     {"plus", "+"},    {"comma", ","},
    {"period", "."},    {"sol", "/"},       {"colon", ":"},      {"semi", ";"},    {"LT", "<"},
    {"equals", "="},    {"GT", ">"},        {"quest", "?"},      {"commat", "@"},  {"lsqb", "["},
    {"lbrack", "["},    {"bsol", "\\"},     {"rsqb", "]"},       {"rbrack", "]"},  {"Hat", "^"},
    {"lowbar", "_"},    {"UnderBar", "_"},  {"grave", "`"},      {"DiacriticalGrave", "`"},
    {"lcub", "{"},      {"lbrace", "{"},    {"verbar", "|"},     {"vert", "|"},    {"VerticalLine", "|"},
    {"rcub", "}"},      {"rbrace", "}"},    {"fjlig", "fj"},
};

// The data: media types an image may carry: raster formats, which a
// browser decodes as pictures and never as a document (SVG is one).
bool raster_image_type(std::string_view type)
{
    for (const char* t : {"image/png", "image/gif", "image/jpeg", "image/jpg", "image/pjpeg", "image/bmp", "image/webp"})
        if (type == t)
            return true;
    return false;
}

// A srcset value's candidates, as a browser splits them: a URL runs to a
// blank; a URL ending in commas has no descriptors; descriptors run to the
// next comma outside parentheses.
template <class Each>
bool srcset_each(const char* v, int n, Each each)
{
    auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    int i = 0;
    for (;;) {
        while (i < n && (space(static_cast<unsigned char>(v[i])) || v[i] == ','))
            ++i;
        if (i >= n)
            return true;
        const int start = i;
        while (i < n && !space(static_cast<unsigned char>(v[i])))
            ++i;
        int end = i;
        if (v[end - 1] == ',') {
            while (end > start && v[end - 1] == ',')
                --end;
        } else {
            int depth = 0;
            for (; i < n; ++i) {
                if (v[i] == '(')
                    ++depth;
                else if (v[i] == ')' && depth > 0)
                    --depth;
                else if (v[i] == ',' && depth == 0)
                    break;
            }
        }
        if (!each(v + start, end - start))
            return false;
    }
}

} // namespace

const HtmlElementRule* html_element_rule(const char* name, int n)
{
    if (n < 1 || n > 16)
        return nullptr;
    char low[16];
    for (int i = 0; i < n; ++i)
        low[i] = static_cast<char>(lower(static_cast<unsigned char>(name[i])));
    const std::string_view key(low, static_cast<size_t>(n));
    const auto* hit = std::lower_bound(std::begin(k_elements), std::end(k_elements), key,
                                       [](const HtmlElementRule& r, std::string_view k) { return r.name < k; });
    return hit != std::end(k_elements) && key == hit->name ? hit : nullptr;
}

bool html_attribute_allowed(const HtmlElementRule& rule, const char* name, int n)
{
    if (n < 1)
        return false;
    if (n > 5 && same_i(name, 5, "aria-")) {
        for (int i = 5; i < n; ++i)
            if (!letter(static_cast<unsigned char>(name[i])) && name[i] != '-')
                return false;
        return true;
    }
    return in_words(k_global_attributes, name, n) || in_words(rule.attributes, name, n);
}

HtmlUrlUse html_url_use(const char* element, int element_n, const char* attribute, int attribute_n)
{
    const char* a = attribute;
    const int an = attribute_n;
    auto element_is = [&](const char* words) { return in_words(words, element, element_n); };
    if (same_i(a, an, "href") || same_i(a, an, "xlink:href"))
        return element_is("a area math") ? HtmlUrlUse::link : HtmlUrlUse::document;
    if (same_i(a, an, "src")) {
        if (element_is("img image input"))
            return HtmlUrlUse::image;
        if (element_is("audio video source track bgsound"))
            return HtmlUrlUse::media;
        return HtmlUrlUse::document; // frames, embeds, scripts, layers
    }
    if (same_i(a, an, "srcset") || same_i(a, an, "imagesrcset"))
        return HtmlUrlUse::image_list;
    if (in_words("background poster lowsrc dynsrc icon", a, an))
        return HtmlUrlUse::image;
    if (in_words("action formaction cite longdesc usemap ping profile", a, an))
        return HtmlUrlUse::link;
    if (in_words("data codebase archive code classid manifest pluginspage pluginurl attributionsrc", a, an))
        return HtmlUrlUse::document;
    if (same_i(a, an, "content") && element_is("meta"))
        return HtmlUrlUse::document; // a refresh's address
    if (same_i(a, an, "style"))
        return HtmlUrlUse::style;
    return HtmlUrlUse::none;
}

bool html_url_allowed(HtmlUrlUse use, const char* url, int n, unsigned rules)
{
    if (rules == 0 || use == HtmlUrlUse::none || use == HtmlUrlUse::style)
        return true;
    // The beginning as the URL parser reads it for the scheme: blanks,
    // tabs and line breaks anywhere ignored (it drops them or fails on
    // them; either way dropping them here decides on more).
    char p[64];
    int k = 0;
    for (int i = 0; i < n && k < static_cast<int>(sizeof p); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c > 0x20)
            p[k++] = static_cast<char>(lower(c));
    }
    int colon = -1;
    if (k > 0 && letter(static_cast<unsigned char>(p[0]))) {
        int i = 1;
        while (i < k && (letter(static_cast<unsigned char>(p[i])) || digit(static_cast<unsigned char>(p[i])) ||
                         p[i] == '+' || p[i] == '-' || p[i] == '.'))
            ++i;
        if (i < k && p[i] == ':')
            colon = i;
    }
    const std::string_view scheme = colon > 0 ? std::string_view(p, static_cast<size_t>(colon)) : std::string_view();
    const bool web = scheme == "http" || scheme == "https";

    if (use == HtmlUrlUse::link) {
        if (!(rules & HTML_URL_SCHEMES))
            return true;
        if (colon < 0)
            return k > 0 && p[0] == '#';
        return web || scheme == "mailto";
    }

    bool local = scheme == "cid";
    if (scheme == "data") {
        // Without the allow-list a data: document is no remote load.
        int e = colon + 1;
        while (e < k && p[e] != ';' && p[e] != ',')
            ++e;
        const std::string_view type(p + colon + 1, static_cast<size_t>(e - colon - 1));
        local = !(rules & HTML_URL_SCHEMES) || ((use == HtmlUrlUse::image || use == HtmlUrlUse::image_list) &&
                                                 raster_image_type(type));
    }
    if (local)
        return true;
    if (rules & HTML_URL_NO_REMOTE)
        return false;
    if (rules & HTML_URL_SCHEMES)
        return use != HtmlUrlUse::document && web;
    return true;
}

bool html_attribute_url_allowed(HtmlUrlUse use, const char* value, int n, unsigned rules)
{
    if (rules == 0 || use == HtmlUrlUse::none || use == HtmlUrlUse::style)
        return true;
    String decoded;
    html_attribute_value_decode(value, n, decoded, nullptr);
    if (use != HtmlUrlUse::image_list)
        return html_url_allowed(use, decoded.data, decoded.length, rules);
    return srcset_each(decoded.data, decoded.length, [&](const char* url, int url_n) {
        return html_url_allowed(HtmlUrlUse::image, url, url_n, rules);
    });
}

void html_attribute_value_decode(const char* v, int n, String& out, std::vector<int>* raw_at)
{
    out.clear();
    out.reserve(n);
    if (raw_at) {
        raw_at->clear();
        raw_at->reserve(static_cast<size_t>(n) + 1);
    }
    auto put = [&](const char* s, int len, int from) {
        out.append_bytes(s, len);
        if (raw_at)
            for (int i = 0; i < len; ++i)
                raw_at->push_back(from);
    };
    const char high = '\x80';
    int i = 0;
    while (i < n) {
        if (v[i] != '&' || i + 1 >= n) {
            put(v + i, 1, i);
            ++i;
            continue;
        }
        int j = i + 1;
        if (v[j] == '#') {
            ++j;
            const bool hex = j < n && (v[j] == 'x' || v[j] == 'X');
            if (hex)
                ++j;
            const int digits = j;
            unsigned long code = 0;
            for (; j < n; ++j) {
                const auto c = static_cast<unsigned char>(v[j]);
                int d;
                if (digit(c))
                    d = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    d = (c | 0x20) - 'a' + 10;
                else
                    break;
                if (code < 0x110000)
                    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            }
            if (j == digits) {
                put(v + i, 1, i);
                ++i;
                continue;
            }
            if (j < n && v[j] == ';')
                ++j;
            // &#0; is U+FFFD to a browser, like every code beyond ASCII here.
            const char c = code > 0 && code < 0x80 ? static_cast<char>(code) : high;
            put(&c, 1, i);
            i = j;
            continue;
        }
        while (j < n && j - i <= 32 && (letter(static_cast<unsigned char>(v[j])) || digit(static_cast<unsigned char>(v[j]))))
            ++j;
        const int name_n = j - i - 1;
        const char* text = nullptr;
        int text_n = 0;
        if (name_n > 0 && name_n <= 32) {
            char name[40];
            std::memcpy(name, v + i + 1, static_cast<size_t>(name_n));
            name[name_n] = 0;
            for (const AsciiReference& r : k_ascii_references)
                if (std::strcmp(r.name, name) == 0) {
                    text = r.text;
                    text_n = static_cast<int>(std::strlen(r.text));
                }
            int code = 0;
            if (!text && html_entity_lookup(name, code)) {
                // Of HTML 4's names only quot, amp, lt and gt give ASCII.
                static const char ascii[] = "\"&<>";
                const char* hit = code > 0 && code < 0x80 ? std::strchr(ascii, code) : nullptr;
                text = hit ? hit : &high;
                text_n = 1;
            }
        }
        if (!text) {
            put(v + i, 1, i);
            ++i;
            continue;
        }
        if (j < n && v[j] == ';')
            ++j;
        put(text, text_n, i);
        i = j;
    }
    if (raw_at)
        raw_at->push_back(n);
}

} // namespace kx
