#include "html/kx_css_inline.h"

#include "core/containers/kx_string_pieces.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_char.h"
#include "core/text/kx_text_codec.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "html/kx_css_text.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_piece.h"
#include "html/kx_html_tables.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"
#include "net/kx_url_parser.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

bool name_is(const String& name, const char* want)
{
    const int n = static_cast<int>(std::strlen(want));
    return name.length == n && std::memcmp(name.data, want, static_cast<size_t>(n)) == 0;
}

// Bytewise order of two ranges, a shorter one that the longer begins with
// first.
int bytes_compare(const char* a, int na, const char* b, int nb)
{
    const int n = na < nb ? na : nb;
    const int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
    if (c != 0)
        return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Where a sheet came from: a fetched one imports nothing.
enum class SheetOrigin { own, file, remote };

struct Sheet {
    String text;
    SheetOrigin origin = SheetOrigin::own;
};

// A linked sheet: fetched for an http(s) URL (only a successful answer
// counts), else read as a file. Empty when it cannot be had.
void linked_sheet_read(String href, const char* base, Sheet& sheet)
{
    if (!path_is_rooted(href) && text_has_no_colon(href.data ? href.data : "") && base && *base) {
        String b;
        b.set(base, KX_ALL);
        href = url_path_join(b, href);
    }
    sheet.text.clear();
    if (href.starts_with_cstr_i("http:") || href.starts_with_cstr_i("https:")) {
        sheet.origin = SheetOrigin::remote;
        String body;
        const int code = http_request(&body, 0, href, nullptr, nullptr);
        if (http_status_is_success(code))
            sheet.text.take(body);
        return;
    }
    sheet.origin = SheetOrigin::file;
    // "file:///home/a.css" names "/home/a.css": the slash after the
    // authority is the path's own here.
    if (href.starts_with_cstr_i("file://"))
        href.remove_first(7);
    url_decode(href, 0);
    // Windows read the name a second time with backslashes; here both
    // separators name the same file, so one read says it all.
    if (file_read_string(href.data ? href.data : "", sheet.text, 0) != 0)
        sheet.text.clear();
}

// Whether a '<' in the text would begin a tag: a sheet hidden in an HTML
// comment, or holding markup, is not taken.
bool holds_tag(const String& text)
{
    for (int i = 0; i + 1 < text.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data[i + 1]);
        if (text.data[i] == '<' && (is_alpha_ascii(c) || c == '/' || c == '!' || c == '?'))
            return true;
    }
    return false;
}

// The sheets of the head in document order.
void sheets_collect(const String& html, const char* base, uint32_t sources, Vector<Sheet>& sheets)
{
    int position = 0;
    HtmlPiece piece;
    bool have = html_piece_next(html, position, piece);
    while (have) {
        if (name_is(piece.tag.name, "/head"))
            return;
        if (name_is(piece.tag.name, "style")) {
            // The content counts only when the element ends and its content
            // holds no tag: a sheet wrapped in a comment gives nothing. The
            // tag read is then looked at like any other (but as a style
            // start tag).
            if (!html_piece_next(html, position, piece))
                return;
            if (name_is(piece.tag.name, "/style") && !holds_tag(piece.text)) {
                Sheet* sheet = sheets.add(Sheet());
                sheet->text = piece.text;
                html_entities_decode_in_place(sheet->text);
            }
            if (name_is(piece.tag.name, "/head"))
                return;
        }
        if ((sources & CSS_SHEETS_LINKED) && name_is(piece.tag.name, "link")) {
            const String* rel = piece.tag.attribute_get("rel");
            if (rel && rel->equals_cstr_i("stylesheet")) {
                String href = piece.tag.href_decoded();
                if (href.length > 0) {
                    Sheet* sheet = sheets.add(Sheet());
                    linked_sheet_read(href, base, *sheet);
                }
            }
        }
        have = html_piece_next(html, position, piece);
    }
}

// One part of a selector group in the form of the table's keys.
void selector_normalize(String& part)
{
    if (part.length > 0 && part.data[0] == '*')
        part.remove_first(1);
    part.to_lower_ascii();
    int w = 0;
    bool space = false;
    for (int r = 0; r < part.length; ++r) {
        char c = part.data[r];
        if (c == '\t')
            c = ' ';
        if (c == ' ' && space)
            continue;
        space = c == ' ';
        part.data[w++] = c;
    }
    if (w < part.length)
        part.keep_range(0, w);
}

void candidate_add_text(const CssContextStack& stack, HTML_ContextTag& entry, const CssCandidate* from,
                        std::initializer_list<const String*> pieces, std::initializer_list<const char*> separators)
{
    CssCandidate c = from ? *from : stack.candidate_root();
    auto sep = separators.begin();
    for (const String* piece : pieces) {
        if (sep != separators.end()) {
            if (*sep && **sep)
                stack.candidate_extend(c, *sep, static_cast<int>(std::strlen(*sep)));
            ++sep;
        }
        stack.candidate_extend(c, piece->data, piece->length);
    }
    css_candidate_add(stack, entry, c);
}

} // namespace

// ---------------------------------------------------------------------------
// The context stack

CssContextStack::CssContextStack(const CssRuleTable& table) : rules(&table)
{
    keys_.reserve(static_cast<size_t>(table.count > 0 ? table.count : 0));
    for (auto* b = table.first_bucket(); b; b = b->next) {
        keys_.push_back({&b->key, &b->value});
        if (b->key.length > longest_selector)
            longest_selector = b->key.length;
    }
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) {
        return bytes_compare(a.key->data, a.key->length, b.key->data, b.key->length) < 0;
    });
}

CssCandidate CssContextStack::candidate_root() const
{
    CssCandidate c;
    c.end = static_cast<int32_t>(keys_.size());
    return c;
}

void CssContextStack::candidate_extend(CssCandidate& c, const char* text, int n) const
{
    if (n < 1)
        return;
    const int from = c.length;
    c.length += n;
    if (c.first >= c.end)
        return;
    if (c.length > longest_selector) {
        c.first = c.end;
        return;
    }
    // The keys of the range share the first `from` bytes, so they stand in
    // the order of what follows; those that go on with the text form one
    // run of it. A key that stops inside the text sorts before the run.
    const auto tail_compare = [from, n, text](const Key& k) {
        const int avail = k.key->length - from;
        const int m = avail < n ? avail : n;
        return bytes_compare(k.key->data + from, m, text, n);
    };
    const auto begin = keys_.begin() + c.first;
    const auto end = keys_.begin() + c.end;
    const auto lo = std::partition_point(begin, end, [&](const Key& k) { return tail_compare(k) < 0; });
    const auto hi = std::partition_point(lo, end, [&](const Key& k) { return tail_compare(k) == 0; });
    c.first = static_cast<int32_t>(lo - keys_.begin());
    c.end = static_cast<int32_t>(hi - keys_.begin());
}

const String* CssContextStack::candidate_rules(const CssCandidate& c) const
{
    // The key equal to the text is the shortest of the range, so its first.
    if (c.first >= c.end || keys_[static_cast<size_t>(c.first)].key->length != c.length)
        return nullptr;
    return keys_[static_cast<size_t>(c.first)].value;
}

void css_candidate_add(const CssContextStack& stack, HTML_ContextTag& entry, const CssCandidate& candidate)
{
    if (candidate.length > stack.longest_selector)
        return;
    if (entry.candidate_count == CSS_CANDIDATES_MAX) {
        std::memmove(entry.candidates, entry.candidates + 1, sizeof(CssCandidate) * (CSS_CANDIDATES_MAX - 1));
        --entry.candidate_count;
    }
    entry.candidates[entry.candidate_count++] = candidate;
}

void css_context_push(CssContextStack& stack, const String& name, const String& class_name, const String& id)
{
    if (name.length < 1)
        return;
    Vector<HTML_ContextTag>& entries = stack.entries;
    while (entries.count > 0 && html_is_void_element(entries.last()->name.data))
        entries.remove_last();
    if (entries.count > 0 && entries.last()->name.equals_i(name) && html_is_optional_end_tag_element(name.data))
        entries.remove_last();

    HTML_ContextTag* entry = entries.add(HTML_ContextTag());
    entry->name = name;
    entry->name.to_lower_ascii();
    entry->class_name = class_name;
    entry->class_name.to_lower_ascii();
    entry->id = id;
    entry->id.to_lower_ascii();
    const String& n = entry->name;
    const String& cls = entry->class_name;
    const String& i = entry->id;

    candidate_add_text(stack, *entry, nullptr, {&n}, {});
    if (cls.length > 0) {
        candidate_add_text(stack, *entry, nullptr, {&cls}, {"."});
        candidate_add_text(stack, *entry, nullptr, {&n, &cls}, {"", "."});
    }
    if (i.length > 0) {
        candidate_add_text(stack, *entry, nullptr, {&i}, {"#"});
        candidate_add_text(stack, *entry, nullptr, {&n, &i}, {"", "#"});
    }
    if (entries.count < 2)
        return;
    // The parent's list is copied: adding to the new entry may move the
    // entries' storage.
    const HTML_ContextTag* parent = entries.get(entries.count - 2);
    CssCandidate inherited[CSS_CANDIDATES_MAX];
    const int count = parent->candidate_count;
    std::memcpy(inherited, parent->candidates, sizeof(CssCandidate) * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const CssCandidate* p = &inherited[k];
        candidate_add_text(stack, *entry, p, {&n}, {" "});
        if (cls.length > 0) {
            candidate_add_text(stack, *entry, p, {&cls}, {" ."});
            candidate_add_text(stack, *entry, p, {&n, &cls}, {" ", "."});
        }
        if (i.length > 0) {
            candidate_add_text(stack, *entry, p, {&i}, {" #"});
            candidate_add_text(stack, *entry, p, {&n, &i}, {" ", "#"});
        }
    }
}

void css_context_pop(CssContextStack& stack, const char* name)
{
    Vector<HTML_ContextTag>& entries = stack.entries;
    while (entries.count > 0) {
        const bool found = entries.last()->name.equals_cstr_i(name ? name : "");
        entries.remove_last();
        if (found)
            return;
    }
}

// ---------------------------------------------------------------------------
// Collecting and parsing

bool html_stylesheets_collect(const String& html, MemoryStream& out, const char* base, uint32_t sources)
{
    Vector<Sheet> sheets;
    sheets_collect(html, base, sources, sheets);
    out.position = out.data.length;
    for (int k = 0; k < sheets.count; ++k) {
        const String& text = sheets.get(k)->text;
        out.write(text.data, text.length);
        out.write("\r\n", 2);
    }
    return out.data.length > 0;
}

bool css_rules_from_html(const String& html, const char* base, uint32_t sources, CssRuleTable& rules)
{
    Vector<Sheet> sheets;
    sheets_collect(html, base, sources, sheets);
    if (rules.buckets.count < 1)
        rules.init(CSS_RULE_TABLE_BUCKETS);
    CssImports imports;
    bool any = false;
    for (int k = 0; k < sheets.count; ++k) {
        Sheet* sheet = sheets.get(k);
        any = true;
        imports.follow = (sources & CSS_SHEETS_LINKED) && sheet->origin != SheetOrigin::remote;
        MemoryStream in;
        in.data.take(sheet->text);
        in.data.append_bytes("\r\n", 2);
        css_parse(in, base, rules, imports);
    }
    return any;
}

void css_parse(MemoryStream& in, const char* base, CssRuleTable& rules, CssImports& imports)
{
    if (rules.buckets.count < 1)
        rules.init(CSS_RULE_TABLE_BUCKETS);
    in.position = 0;
    String selector;
    String body;
    Vector<String> parts;
    while (css_rule_read(in, selector, body)) {
        if (selector.length > 0 && selector.data[0] == '@') {
            // Only "@import" in exactly that case, with a bare or
            // double-quoted path; url( ) and single quotes name no file.
            if (!imports.follow || !selector.starts_with_cstr("@import"))
                continue;
            String path = selector.mid(7, selector.length - 7);
            path.trim_left();
            path.trim_right();
            path.strip_last_char(';');
            path.trim_left();
            path.trim_right();
            path.strip_enclosing('"');
            css_import(base, rules, path, imports);
            continue;
        }
        if (body.length < 1)
            continue;
        css_selectors_split(selector, parts);
        for (int k = 0; k < parts.count; ++k) {
            String& part = *parts.get(k);
            selector_normalize(part);
            auto* bucket = rules.find_or_insert(part);
            if (bucket)
                css_declarations_append(bucket->value, body);
        }
    }
}

void css_import(const char* base, CssRuleTable& rules, String path, CssImports& imports)
{
    if (!imports.follow || imports.depth >= CSS_IMPORT_DEPTH_MAX || imports.read.count >= CSS_IMPORT_FILES_MAX ||
        path.length < 1)
        return;
    if (base && *base) {
        String b;
        b.set(base, KX_ALL);
        if (path_is_absolute(b))
            path_make_absolute(path, b);
    }
    // One file, one key: "./a.css" and "x/../a.css" are read once.
    if (path_is_absolute(path))
        path_canonicalize(path);
    if (imports.read.buckets.count < 1)
        imports.read.init(hash_chains_for(CSS_IMPORT_FILES_MAX));
    if (imports.read.find(path))
        return;
    imports.read.set(path, true);
    MemoryStream in;
    if (file_read_string(path.data, in.data, 0) != 0)
        in.data.clear();
    ++imports.depth;
    css_parse(in, base, rules, imports);
    --imports.depth;
}

// ---------------------------------------------------------------------------
// Applying

void css_apply(String& html, const CssRuleTable& rules)
{
    if (rules.count < 1)
        return;
    CssContextStack stack(rules);
    StringPieces pieces;
    int copied = 0;
    bool in_body = false;
    bool rewritten = false;
    int position = 0;
    HtmlPiece piece;
    String declarations;
    String tag_text;
    while (html_piece_next(html, position, piece)) {
        HtmlTag& tag = piece.tag;
        const String& name = tag.name;
        if (piece.tag_start < 0 || name_is(name, "br") || name.starts_with_cstr("!--"))
            continue;
        if (name_is(name, "body")) {
            in_body = true;
        } else if (name_is(name, "/body")) {
            in_body = false;
            continue;
        }
        if (!in_body || name.length < 1)
            continue;
        if (name.data[0] == '/') {
            css_context_pop(stack, name.data + 1);
            continue;
        }
        const HTMLElementInfo* info = html_element_info_find(name);
        if (info && (info->flags & HTML_ELEMENT_END_OPTIONAL) && stack.entries.count > 0 &&
            stack.entries.last()->name.equals_i(name))
            stack.entries.remove_last();
        css_context_push(stack, name, tag.attribute_value("class"), tag.attribute_value("id"));

        declarations.clear();
        if (const HTML_ContextTag* entry = stack.entries.last())
            for (int k = 0; k < entry->candidate_count; ++k)
                if (const String* found = stack.candidate_rules(entry->candidates[k]))
                    css_declarations_append(declarations, *found);
        declarations.strip_last_char(';');
        // A tag the scanner read only in part is left as it stands: a
        // rewrite would end its quoted value early.
        if (declarations.length > 0 && !piece.verbatim) {
            String style;
            html_encode(style, declarations.data, declarations.length);
            // The tag's own style is already HTML: it goes unchanged (so a
            // character outside the 8-bit code page stays what it was), and
            // last, so that it wins in a reader.
            if (const String* own = tag.attribute_get("style"))
                css_declarations_append(style, *own);
            tag.attribute_remove("style");
            tag.style_set(style);
            tag_text.clear();
            tag.to_text(tag_text);
            pieces.add_bytes(html.data + copied, piece.tag_start - copied);
            pieces.add_take(tag_text);
            copied = piece.tag_end;
            rewritten = true;
        }
        if (tag.self_closing)
            css_context_pop(stack, name.data);
    }
    if (!rewritten)
        return;
    pieces.add_bytes(html.data + copied, html.length - copied);
    pieces.join_into(html);
}

void html_styles_inline(String& html, const char* base, uint32_t sources)
{
    CssRuleTable table;
    table.init(CSS_RULE_TABLE_BUCKETS);
    css_rules_from_html(html, base, sources, table);
    css_apply(html, table);
}

} // namespace kx
