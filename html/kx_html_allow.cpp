// The cleaner's allow-lists and URL rules (see html/kx_html_allow.h).

#include "html/kx_html_allow.h"

#include "html/kx_html_entity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <functional>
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

using U = HtmlUrlUse;

struct AttributeInfo {
    const char* name;
    HtmlUrlUse use; // for href, src and content it depends on the element
};

// Every attribute name the lists hold or the URL rules know, sorted by
// name (looked up by halving), with the use of its URL.
constexpr AttributeInfo k_attributes[] = {
    {"abbr", U::none},          {"action", U::link},          {"align", U::none},
    {"alink", U::none},         {"alt", U::none},             {"archive", U::document},
    {"attributionsrc", U::document}, {"axis", U::none},       {"background", U::image},
    {"bgcolor", U::none},       {"border", U::none},          {"bordercolor", U::none},
    {"bottommargin", U::none},  {"cellpadding", U::none},     {"cellspacing", U::none},
    {"char", U::none},          {"charoff", U::none},         {"charset", U::none},
    {"cite", U::link},          {"class", U::none},           {"classid", U::document},
    {"clear", U::none},         {"code", U::document},        {"codebase", U::document},
    {"color", U::none},         {"colspan", U::none},         {"compact", U::none},
    {"content", U::none},       {"controls", U::none},        {"coords", U::none},
    {"data", U::document},      {"datetime", U::none},        {"default", U::none},
    {"dir", U::none},           {"dynsrc", U::image},         {"face", U::none},
    {"formaction", U::link},    {"frame", U::none},           {"headers", U::none},
    {"height", U::none},        {"hidden", U::none},          {"href", U::document},
    {"hreflang", U::none},      {"hspace", U::none},          {"icon", U::image},
    {"id", U::none},            {"imagesrcset", U::image_list}, {"ismap", U::none},
    {"kind", U::none},          {"label", U::none},           {"lang", U::none},
    {"leftmargin", U::none},    {"link", U::none},            {"longdesc", U::link},
    {"loop", U::none},          {"lowsrc", U::image},         {"manifest", U::document},
    {"marginheight", U::none},  {"marginwidth", U::none},     {"media", U::none},
    {"muted", U::none},         {"name", U::none},            {"nohref", U::none},
    {"noshade", U::none},       {"nowrap", U::none},          {"open", U::none},
    {"ping", U::link},          {"playsinline", U::none},     {"pluginspage", U::document},
    {"pluginurl", U::document}, {"poster", U::image},         {"preload", U::none},
    {"profile", U::link},       {"rel", U::none},             {"reversed", U::none},
    {"rightmargin", U::none},   {"role", U::none},            {"rows", U::none},
    {"rowspan", U::none},       {"rules", U::none},           {"scope", U::none},
    {"shape", U::none},         {"size", U::none},            {"sizes", U::none},
    {"span", U::none},          {"src", U::document},         {"srclang", U::none},
    {"srcset", U::image_list},  {"start", U::none},           {"style", U::style},
    {"summary", U::none},       {"target", U::none},          {"text", U::none},
    {"title", U::none},         {"topmargin", U::none},       {"translate", U::none},
    {"type", U::none},          {"usemap", U::link},          {"valign", U::none},
    {"value", U::none},         {"version", U::none},         {"vlink", U::none},
    {"vspace", U::none},        {"width", U::none},           {"xlink:href", U::document},
    {"xml:lang", U::none},      {"xmlns", U::none},
};

constexpr int k_attribute_count = static_cast<int>(std::size(k_attributes));

static_assert(std::is_sorted(std::begin(k_attributes), std::end(k_attributes),
                             [](const AttributeInfo& a, const AttributeInfo& b) {
                                 return std::string_view(a.name) < std::string_view(b.name);
                             }),
              "the attribute table must stay sorted by name");

// The names as views, so that a look-up measures none of them.
template <class Row, size_t N>
constexpr std::array<std::string_view, N> names_of(const Row (&rows)[N])
{
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i)
        names[i] = rows[i].name;
    return names;
}

constexpr auto k_attribute_names = names_of(k_attributes);

// The row of a name in sorted names by halving, -1 when it is not there;
// the first characters decide most steps without a comparison call.
template <size_t N>
constexpr int sorted_index(const std::array<std::string_view, N>& names, std::string_view name)
{
    int lo = 0;
    int hi = static_cast<int>(N);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const std::string_view m = names[static_cast<size_t>(mid)];
        const int c = m[0] != name[0] ? (m[0] < name[0] ? -1 : 1) : m.compare(name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

constexpr int attribute_index(std::string_view name) { return sorted_index(k_attribute_names, name); }

// A set of attributes as bits of their table rows.
struct AttributeSet {
    uint64_t bits[2] = {0, 0};
    constexpr bool has(int i) const { return (bits[i / 64] >> (i % 64)) & 1; }
};

static_assert(k_attribute_count <= 128, "an attribute set holds 128 rows");

// The set of a blank-separated list; a name the table lacks fails the
// build.
constexpr AttributeSet set_of(std::string_view words)
{
    AttributeSet set;
    size_t at = 0;
    while (at < words.size()) {
        while (at < words.size() && words[at] == ' ')
            ++at;
        size_t end = at;
        while (end < words.size() && words[end] != ' ')
            ++end;
        if (end > at) {
            const int i = attribute_index(words.substr(at, end - at));
            if (i < 0)
                throw "an attribute the table lacks";
            set.bits[i / 64] |= uint64_t(1) << (i % 64);
        }
        at = end;
    }
    return set;
}

constexpr AttributeSet k_global_set = set_of(k_global_attributes);

constexpr auto k_element_sets = [] {
    std::array<AttributeSet, std::size(k_elements)> sets{};
    for (size_t i = 0; i < std::size(k_elements); ++i)
        sets[i] = set_of(k_elements[i].attributes);
    return sets;
}();

// The table row of a name (ASCII case ignored), -1 when it has none.
int attribute_row(const char* name, int n)
{
    if (n < 1 || n > 16)
        return -1;
    char low[16];
    for (int i = 0; i < n; ++i)
        low[i] = static_cast<char>(lower(static_cast<unsigned char>(name[i])));
    return attribute_index(std::string_view(low, static_cast<size_t>(n)));
}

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
    static constexpr auto names = names_of(k_elements);
    const int i = sorted_index(names, std::string_view(low, static_cast<size_t>(n)));
    return i < 0 ? nullptr : &k_elements[i];
}

bool html_attribute_allowed(const HtmlElementRule& rule, const char* name, int n)
{
    if (n > 5 && same_i(name, 5, "aria-")) {
        for (int i = 5; i < n; ++i)
            if (!letter(static_cast<unsigned char>(name[i])) && name[i] != '-')
                return false;
        return true;
    }
    const int row = attribute_row(name, n);
    if (row < 0)
        return false;
    if (k_global_set.has(row))
        return true;
    // Only the table's own rules have sets; std::less orders any pointers.
    if (std::less<>{}(&rule, std::begin(k_elements)) || !std::less<>{}(&rule, std::end(k_elements)))
        return false;
    return k_element_sets[static_cast<size_t>(&rule - k_elements)].has(row);
}

HtmlUrlUse html_url_use(const char* element, int element_n, const char* attribute, int attribute_n)
{
    const int row = attribute_row(attribute, attribute_n);
    if (row < 0)
        return U::none;
    const std::string_view name(k_attributes[row].name);
    auto element_is = [&](const char* words) { return in_words(words, element, element_n); };
    if (name == "href" || name == "xlink:href")
        return element_is("a area math") ? U::link : U::document;
    if (name == "src") {
        if (element_is("img image input"))
            return U::image;
        if (element_is("audio video source track bgsound"))
            return U::media;
        return U::document; // frames, embeds, scripts, layers
    }
    if (name == "content")
        return element_is("meta") ? U::document : U::none; // a refresh's address
    return k_attributes[row].use;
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
