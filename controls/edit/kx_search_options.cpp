// The search options' record, the shared instance, its settings, the run
// over a String and the editbox run: the next occurrence from the caret,
// forwards or backwards, around the end of the text once, selected and
// brought into view, replaced with or without a question each time.

#include "controls/edit/kx_search_options.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_message_window.h"
#include "core/search/kx_replace.h"
#include "core/search/kx_text_find.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_window_base.h"


#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

// PCRE2's caseless option, and its global substitution.
constexpr uint32_t REGEX_CASELESS = 0x8;
constexpr uint32_t REGEX_SUBSTITUTE_GLOBAL = 0x100;
// The question before a replacement: a question that Esc closes.
constexpr uint32_t QUESTION_BOX_FLAGS = 0x2000010;
// The not-found box: a warning that Esc closes.
constexpr uint32_t NOT_FOUND_BOX_FLAGS = 0x1801010;

std::u16string units_of(const String& s, bool wide)
{
    if (s.length <= 0 || !s.data)
        return {};
    if (wide)
        return std::u16string(s.data_w(), size_t(s.length / 2));
    std::u16string u;
    u.reserve(size_t(s.length));
    for (int i = 0; i < s.length; ++i)
        u.push_back(char16_t(uint8_t(s.data[i])));
    return u;
}

// A text of the options brought to one form of line break in place; true
// when that changed it.
bool text_breaks_normalize(String& s, bool wide, bool crlf)
{
    const std::u16string before = units_of(s, wide);
    const std::u16string after = search_line_breaks_normalize(before, crlf);
    if (after == before)
        return false;
    if (wide) {
        s.set_w(after.data(), int(after.size()));
    } else {
        // Line breaks are ASCII: the other units are bytes.
        std::string bytes(after.begin(), after.end());
        s.set(bytes.data(), int(bytes.size()));
    }
    return true;
}

} // namespace

std::u16string search_line_breaks_normalize(const std::u16string& units, bool crlf)
{
    std::u16string out;
    out.reserve(units.size() + (crlf ? units.size() / 16 : 0));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c != u'\r' && c != u'\n') {
            out.push_back(c);
            continue;
        }
        // CR LF and LF CR are one break each.
        if (i + 1 < units.size() && (units[i + 1] == u'\r' || units[i + 1] == u'\n') && units[i + 1] != c)
            ++i;
        if (crlf)
            out.push_back(u'\r');
        out.push_back(u'\n');
    }
    return out;
}

SearchOptions& search_global()
{
    static SearchOptions options;
    return options;
}

void SearchOptions::clear()
{
    case_sensitive = 0;
    whole_word = 0;
    advanced_mode = SEARCH_MODE_PLAIN;
    prompt_on_replace = 1;
    replace_all = 0;
    is_replace = 0;
    report_results = 1;
    offer_undo_all = 1;
    option1 = 0;
    option2 = 0;
    wrap_around = 1;
    unused = 0;
    offer_revise = 0;
    is_wide = 0;
    pattern_multiline = 0;
    direction = SEARCH_FORWARD;
    replaced_count = 0;
    ignored_count = 0;
}

void SearchOptions::expressions_free()
{
    regex_narrow.free();
    regex_wide.free();
}

void SearchOptions::pattern_set(const char* text)
{
    String s;
    if (text)
        s.set(text, int(std::char_traits<char>::length(text)));
    pattern_assign(s);
}

void SearchOptions::pattern_assign(const String& text)
{
    if (pattern.length == text.length && (text.length <= 0 || std::memcmp(pattern.data, text.data, size_t(text.length)) == 0))
        return;
    pattern.set(text.data, text.length);
    expressions_free();
}

void SearchOptions::pattern_set_w(const char16_t* text, int32_t n)
{
    if (n < 0)
        n = text ? int32_t(std::char_traits<char16_t>::length(text)) : 0;
    is_wide = 1;
    if (pattern.length == n * 2 && (n == 0 || std::memcmp(pattern.data, text, size_t(n) * 2) == 0))
        return;
    pattern.set_w(text, n);
    expressions_free();
}

void SearchOptions::replacement_clear()
{
    if (replacement.length > 0)
        replacement.set(nullptr, 0);
}

std::u16string SearchOptions::pattern_get_w(int code_page) const
{
    if (is_wide)
        return units_of(pattern, true);
    String w;
    if (pattern.length > 0 && !multibyte_to_wide(pattern.data, pattern.length, w, code_page))
        return {};
    return units_of(w, true);
}

uint32_t SearchOptions::engine_flags() const
{
    uint32_t f = 0;
    if (!case_sensitive)
        f |= FIND_IGNORE_CASE;
    if (whole_word)
        f |= FIND_WHOLE_WORDS;
    if (advanced_mode == SEARCH_MODE_QUESTION || advanced_mode == SEARCH_MODE_QUESTION_ASTERISK)
        f |= FIND_QUESTION_WILD;
    if (backward())
        f |= FIND_BACKWARDS;
    if (advanced_mode == SEARCH_MODE_ASTERISK || advanced_mode == SEARCH_MODE_QUESTION_ASTERISK)
        f |= FIND_STAR_PIECES;
    return f;
}

uint32_t SearchOptions::replace_flags() const { return engine_flags() | (replace_all ? 0 : 0x8); }


// ===== Settings =====

namespace {

// A text of the settings in the form the options hold, cut to the limit.
void text_exchange(Serializer& s, const char* key, String& text, bool wide)
{
    if (wide) {
        if (s.saving) {
            s.exchange_wide_string(key, text);
            return;
        }
        String w;
        if (!s.exchange_wide_string(key, w))
            return;
        text.set_w(w.data_w(), std::min(w.length / 2, SEARCH_TEXT_LIMIT));
        return;
    }
    if (s.saving) {
        s.exchange_string(key, text);
        return;
    }
    String n;
    if (!s.exchange_string(key, n))
        return;
    text.set(n.data, std::min(n.length, SEARCH_TEXT_LIMIT));
}

void flag_exchange(Serializer& s, const char* key, uint8_t& value)
{
    bool b = value != 0;
    if (s.exchange_bool(key, b) || s.saving)
        value = b ? 1 : 0;
}

void number_exchange(Serializer& s, const char* key, uint32_t& value, uint32_t highest)
{
    int v = int(value);
    if (!s.exchange_int(key, v) || s.saving)
        return;
    value = v < 0 || uint32_t(v) > highest ? 0 : uint32_t(v);
}

} // namespace

void SearchOptions::values_exchange(Serializer& s)
{
    const String old_pattern = pattern;
    if (is_wide) {
        text_exchange(s, "SearchString2", pattern, true);
        text_exchange(s, "ReplaceString2", replacement, true);
    } else {
        text_exchange(s, "SearchString", pattern, false);
        text_exchange(s, "ReplaceString", replacement, false);
    }
    flag_exchange(s, "CaseSensitive", case_sensitive);
    flag_exchange(s, "WholeWord", whole_word);
    number_exchange(s, "AdvancedMode", advanced_mode, SEARCH_MODE_REGEX);
    number_exchange(s, "Direction", direction, SEARCH_FROM_END);
    flag_exchange(s, "PromptOnReplace", prompt_on_replace);
    flag_exchange(s, "ReplaceAll", replace_all);
    flag_exchange(s, "Option1", option1);
    flag_exchange(s, "Option2", option2);
    if (!s.saving && (old_pattern.length != pattern.length ||
                      (pattern.length > 0 && std::memcmp(old_pattern.data, pattern.data, size_t(pattern.length)) != 0)))
        expressions_free();
}

void SearchOptions::settings_exchange(bool saving)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group("Search"))
        return;
    values_exchange(ini);
}

// ===== The texts in either form =====

std::string SearchOptions::pattern_get(int code_page) const
{
    if (!is_wide)
        return std::string(pattern.data ? pattern.data : "", size_t(std::max(pattern.length, 0)));
    String n;
    if (pattern.length > 0)
        wide_to_multibyte(pattern.data_w(), pattern.length / 2, n, code_page, "?", 0);
    return std::string(n.data ? n.data : "", size_t(std::max(n.length, 0)));
}

std::u16string SearchOptions::replacement_get_w(int code_page) const
{
    if (is_wide)
        return units_of(replacement, true);
    String w;
    if (replacement.length > 0 && !multibyte_to_wide(replacement.data, replacement.length, w, code_page))
        return {};
    return units_of(w, true);
}

std::string SearchOptions::replacement_get(int code_page) const
{
    if (!is_wide)
        return std::string(replacement.data ? replacement.data : "", size_t(std::max(replacement.length, 0)));
    String n;
    if (replacement.length > 0)
        wide_to_multibyte(replacement.data_w(), replacement.length / 2, n, code_page, "?", 0);
    return std::string(n.data ? n.data : "", size_t(std::max(n.length, 0)));
}

void search_global_pattern_set(const char16_t* text) { search_global().pattern_set_w(text ? text : u""); }

void search_global_wide_set(bool wide, int code_page)
{
    SearchOptions& o = search_global();
    if ((o.is_wide != 0) == wide)
        return;
    if (wide) {
        const std::u16string p = o.pattern_get_w(code_page), r = o.replacement_get_w(code_page);
        o.pattern.set_w(p.data(), int(p.size()));
        o.replacement.set_w(r.data(), int(r.size()));
    } else {
        const std::string p = o.pattern_get(code_page), r = o.replacement_get(code_page);
        o.pattern.set(p.data(), int(p.size()));
        o.replacement.set(r.data(), int(r.size()));
    }
    o.is_wide = wide ? 1 : 0;
    o.regex_narrow.free();
    o.regex_wide.free();
}

// ===== The engine over one form of text =====

namespace {

// What differs between 8-bit text and UTF-16 text.
template <class C>
struct Form;

template <>
struct Form<char> {
    using Str = std::string;
    static int find(const char* t, int n, const char* k, int kn, int start, uint32_t flags,
                    Vector<WildcardA_Portion>* pieces = nullptr)
    {
        return text_find(t, n, k, kn, start, flags, pieces);
    }
    static bool compile(Regex& re, const Str& p, uint32_t options) { return re.compile(p.c_str(), options); }
    static int match(const Regex& re, RegexMatch& m, const Str& t, int start)
    {
        return re.match(m, t.data(), int(t.size()), start);
    }
    static int substitute(const Regex& re, RegexMatch* m, const char* t, int n, const Str& r, String& out, int start,
                          uint32_t options)
    {
        return re.replace(m, t, n, r.data(), int(r.size()), out, start, options);
    }
    static int expand(const Regex& re, const RegexMatch& m, const Str& t, const Str& r, String& out)
    {
        return re.expand(m, t.data(), int(t.size()), r.data(), int(r.size()), out);
    }
    static Str of(const String& s) { return Str(s.data ? s.data : "", size_t(std::max(s.length, 0))); }
    static void store(String& s, const Str& t) { s.set(t.data(), int(t.size())); }
    static int string_replace(String& text, ReplaceOptions& o) { return text.search_replace_run(o); }
    static void fill(char* dest, const char* replacement, const char* pattern, const char* matched, int n)
    {
        wildcard_fill_replacement(dest, replacement, pattern, matched, n);
    }
    static void split(Vector<WildcardA_Portion>& list, const Str& p)
    {
        String::wildcard_split(list, p.data(), int(p.size()));
    }
};

template <>
struct Form<char16_t> {
    using Str = std::u16string;
    static int find(const char16_t* t, int n, const char16_t* k, int kn, int start, uint32_t flags,
                    Vector<WildcardA_Portion>* pieces = nullptr)
    {
        return wtext_find(t, n, k, kn, start, flags, pieces);
    }
    static bool compile(Regex& re, const Str& p, uint32_t options) { return re.compile_w(p.c_str(), options); }
    static int match(const Regex& re, RegexMatch& m, const Str& t, int start)
    {
        return re.match_w(m, t.data(), int(t.size()), start);
    }
    static int substitute(const Regex& re, RegexMatch* m, const char16_t* t, int n, const Str& r, String& out,
                          int start, uint32_t options)
    {
        return re.replace_w(m, t, n, r.data(), int(r.size()), out, start, options);
    }
    static int expand(const Regex& re, const RegexMatch& m, const Str& t, const Str& r, String& out)
    {
        return re.expand_w(m, t.data(), int(t.size()), r.data(), int(r.size()), out);
    }
    static Str of(const String& s) { return units_of(s, true); }
    static void store(String& s, const Str& t) { s.set_w(t.data(), int(t.size())); }
    static int string_replace(String& text, ReplaceOptions& o) { return text.search_replace_run_w(o); }
    static void fill(char16_t* dest, const char16_t* replacement, const char16_t* pattern, const char16_t* matched,
                     int n)
    {
        wildcard_fill_replacement_w(dest, replacement, pattern, matched, n);
    }
    static void split(Vector<WildcardA_Portion>& list, const Str& p)
    {
        String::wildcard_split_w(list, p.data(), int(p.size()));
    }
};

template <class C>
int units_in(const String& s)
{
    return sizeof(C) == 2 ? s.length / 2 : s.length;
}

// One occurrence: where, how long, and what the wildcard pieces or the
// regular expression met.
struct Occurrence {
    int32_t at = -1;
    int32_t length = 0;
    Vector<WildcardA_Portion> pieces;
    RegexMatch match;
};

// The options' search over one form of text: the needle and replacement in
// that form, the flags, and the compiled expression.
template <class C>
class Matcher {
public:
    using F = Form<C>;
    using Str = typename F::Str;

    Str needle;
    Str with;
    uint32_t flags = 0;
    Regex* expression = nullptr; // set for regular expressions
    mutable int match_error = 0; // the library's error of the last failed match

    bool star() const { return (flags & FIND_STAR_PIECES) != 0; }
    bool question() const { return (flags & FIND_QUESTION_WILD) != 0; }

    // The next occurrence in text from start (backward: ending at or
    // before start).
    bool find(const Str& text, int32_t start, Occurrence& o) const
    {
        o.at = -1;
        o.length = 0;
        const int n = int(text.size());
        if (expression) {
            const int r = F::match(*expression, o.match, text, start);
            // No match is -1; anything else below 1 is the library giving
            // up (a limit, a bad subject): the search ends with its words.
            if (r < -1)
                match_error = r;
            if (r < 1)
                return false;
            o.at = o.match.start(0);
            o.length = o.match.length(0);
            return o.at >= 0;
        }
        if (star()) {
            o.pieces.clear();
            const int at = F::find(text.data(), n, needle.data(), int(needle.size()), start, flags, &o.pieces);
            if (at < 0)
                return false;
            o.at = at;
            o.length = std::max(piece_end(o.pieces, o.pieces.count - 1) - at, 0);
            return true;
        }
        const int at = F::find(text.data(), n, needle.data(), int(needle.size()), start, flags);
        if (at < 0)
            return false;
        o.at = at;
        o.length = int32_t(needle.size());
        return true;
    }

    static int piece_end(const Vector<WildcardA_Portion>& pieces, int j)
    {
        if (j < 0 || j >= pieces.count)
            return 0;
        return pieces.at(j)->position + units_in<C>(pieces.at(j)->text);
    }

    // The replacement of an occurrence found in text: the regular
    // expression's substitution; with wildcards, each '?' of a piece takes
    // what the same '?' of the search piece met and each '*' what the same
    // '*' of the search text covered (the last one's again beyond them);
    // else the replacement as it stands. False when the expression's
    // substitution fails (error in error).
    bool build(const Str& text, const Occurrence& o, Str& out, int& error) const
    {
        error = 0;
        if (expression) {
            String s;
            const int r = F::expand(*expression, o.match, text, with, s);
            if (r < 0) {
                error = r;
                return false;
            }
            out = F::of(s);
            return true;
        }
        if (!star()) {
            out = with;
            if (question() && !out.empty())
                F::fill(&out[0], with.data(), needle.data(), text.data() + o.at, int(with.size()));
            return true;
        }
        Vector<WildcardA_Portion> parts;
        F::split(parts, with);
        out.clear();
        const int pieces = o.pieces.count;
        for (int k = 0; k < parts.count; ++k) {
            const Str part = F::of(parts.at(k)->text);
            if (!part.empty()) {
                if (question() && k < pieces && units_in<C>(o.pieces.at(k)->text) > 0) {
                    Str filled = part;
                    const Str piece = F::of(o.pieces.at(k)->text);
                    // '?'s are filled while both the replacement part and the
                    // matched piece hold them.
                    F::fill(&filled[0], part.data(), piece.data(), text.data() + o.pieces.at(k)->position,
                            int(part.size()));
                    out += filled;
                } else {
                    out += part;
                }
            }
            if (k + 1 < parts.count && pieces > 1) {
                // The k-th '*' of the search text, or its last one again.
                const int j = std::min(k, pieces - 2);
                const int a = piece_end(o.pieces, j);
                const int b = o.pieces.at(j + 1)->position;
                if (b > a)
                    out.append(text, size_t(a), size_t(b - a));
            }
        }
        return true;
    }
};

// The options as a matcher of this form; false (refused) for a regular
// expression that does not compile.
template <class C>
bool matcher_make(SearchOptions& o, Matcher<C>& m, const typename Form<C>::Str& needle,
                  const typename Form<C>::Str& with, uint32_t flags)
{
    m.needle = needle;
    m.with = with;
    m.flags = flags;
    m.expression = nullptr;
    if (o.advanced_mode != SEARCH_MODE_REGEX)
        return true;
    Regex& re = sizeof(C) == 2 ? o.regex_wide : o.regex_narrow;
    if (!re.code && !Form<C>::compile(re, needle, (flags & FIND_IGNORE_CASE) ? REGEX_CASELESS : 0))
        return false;
    m.expression = &re;
    return true;
}

// find_in over one form.
template <class C>
uint32_t find_in_form(SearchOptions& o, String& text, int32_t* position, int32_t* length,
                      const typename Form<C>::Str& needle, const typename Form<C>::Str& with)
{
    using F = Form<C>;
    using Str = typename F::Str;
    o.replaced_count = 0;
    if (length)
        *length = 0;
    const bool regex = o.advanced_mode == SEARCH_MODE_REGEX;
    if (regex && o.backward())
        return SEARCH_REFUSED;
    const int n = units_in<C>(text);
    int32_t start = position ? *position : (o.backward() ? n : 0);
    start = std::clamp(start, 0, n);
    if (needle.empty()) {
        if (position && (!o.is_replace || !o.replace_all))
            *position = -1;
        return SEARCH_NOT_FOUND;
    }
    Matcher<C> m;
    if (!matcher_make<C>(o, m, needle, with, o.engine_flags()))
        return SEARCH_REFUSED;
    int32_t found = -1;
    if (o.is_replace && !regex) {
        ReplaceOptions ro;
        ro.flags = o.replace_flags();
        ro.start = start;
        ro.max_count = o.replace_all ? 0x7fffffff : 1;
        F::store(ro.find, needle);
        F::store(ro.replacement, with);
        const int r = F::string_replace(text, ro);
        if (o.replace_all ? r >= 1 : r >= 0) {
            o.replaced_count += o.replace_all ? r : 1;
            found = std::max(ro.last_position, 0);
            if (length)
                *length = m.star() ? units_in<C>(ro.current) : int32_t(with.size());
        }
    } else if (o.is_replace) {
        const Str subject = F::of(text);
        Occurrence first;
        if (m.find(subject, start, first)) {
            String out;
            const int r = F::substitute(*m.expression, nullptr, subject.data(), int(subject.size()), with, out, start,
                                        o.replace_all ? REGEX_SUBSTITUTE_GLOBAL : 0);
            if (r > 0) {
                o.replaced_count += r;
                found = first.at;
                Str put;
                int error = 0;
                if (length && m.build(subject, first, put, error))
                    *length = int32_t(put.size());
                text.take(out);
            }
        }
    } else {
        Occurrence hit;
        if (m.find(F::of(text), start, hit)) {
            found = hit.at;
            if (length)
                *length = hit.length;
        }
    }
    if (position && (!o.is_replace || !o.replace_all))
        *position = found;
    return found >= 0 ? SEARCH_FOUND : SEARCH_NOT_FOUND;
}

} // namespace

uint32_t SearchOptions::find_in(String& text, int32_t* position, int code_page, int32_t* length)
{
    return find_in_form<char16_t>(*this, text, position, length, pattern_get_w(code_page),
                                  replacement_get_w(code_page));
}

uint32_t SearchOptions::find_in_narrow(String& text, int32_t* position, int code_page, int32_t* length)
{
    if (!is_wide)
        return find_in_form<char>(*this, text, position, length, pattern_get(code_page), replacement_get(code_page));
    // UTF-16 options: the text goes through UTF-16 and back.
    String w;
    if (text.length > 0 && !multibyte_to_wide(text.data, text.length, w, code_page))
        return SEARCH_NOT_FOUND;
    if (text.length <= 0)
        w.set_w(u"", 0);
    const uint32_t r = find_in(w, position, code_page, length);
    if (r == SEARCH_FOUND && is_replace && replaced_count > 0) {
        String n;
        wide_to_multibyte(w.data_w(), w.length / 2, n, code_page, "?", 0);
        text.take(n);
    }
    return r;
}

// ===== The editbox run =====

uint32_t SearchOptions::run_in_editbox(Editbox* box, bool reverse, int32_t* length)
{
    replaced_count = 0;
    ignored_count = 0;
    if (length)
        *length = 0;
    if (!box)
        return SEARCH_REFUSED;
    // The found text stays marked while the focus is elsewhere (the
    // question and the closing message).
    const uint32_t shown = box->options & EDIT_SELECTION_ALWAYS_SHOWN;
    box->options |= EDIT_SELECTION_ALWAYS_SHOWN;
    const ControlRef alive(box);
    // Replacing without questions is undone in one step: such a run
    // changes the text by one edit (a Replace All hands the editbox its new
    // text once), whose undo step holds the text from before the run; a
    // run that found nothing made no edit and leaves no step.
    const uint32_t result = search_in_editbox(*box, reverse, length);
    if (!alive.alive())
        return result;
    box->options = (box->options & ~EDIT_SELECTION_ALWAYS_SHOWN) | shown;
    return result;
}

namespace {

// The question before one replacement: 0 Yes, 1 No, 2 Stop, 3 Undo All.
enum Answer { ANSWER_YES, ANSWER_NO, ANSWER_STOP, ANSWER_UNDO_ALL };

// Where the occurrence is on the screen, grown by the window shadow, so
// that the question opens beside it and not over it.
Rect occurrence_rect(Editbox& box, int32_t at)
{
    Rect r;
    box.inner_rect_screen_get(r);
    if (box.multiline()) {
        const Point p = box.position_pixel_get(at);
        const int32_t line = std::max(box.layout_text.line_height(), 1);
        const int32_t top = std::clamp(r.top + p.y, r.top, r.bottom);
        r.top = top;
        r.bottom = std::min(top + line, r.bottom);
    }
    if (WindowBase* w = box.parent_get())
        r.deflate(-w->shadow_size_get());
    return r;
}

Answer replace_question(Editbox& box, int32_t at, bool stop_offered, bool undo_all_offered)
{
    MessageWindow w;
    w.button_add("`Yes", "Replace the occurrence.", message_stock_icon("Accept"), nullptr);
    w.button_add("`No", "Ignore the occurrence.", message_stock_icon("No"), nullptr);
    int stop = -10, undo = -10;
    int next = 2;
    if (stop_offered) {
        w.button_add("`Stop", "Ignore the occurrence, and stop searching.", message_stock_icon("Abort"), nullptr);
        stop = next++;
    }
    if (undo_all_offered) {
        w.button_add("Undo All", "Stop, and undo all replacements that have been made.", message_stock_icon("Refresh"),
                     nullptr);
        undo = next++;
    }
    w.avoid = occurrence_rect(box, at);
    const int r = w.run(box.parent_get(), "Search and Replace", "Replace this occurrence?", QUESTION_BOX_FLAGS);
    if (r == 0)
        return ANSWER_YES;
    if (r == 1)
        return ANSWER_NO;
    if (r == undo)
        return ANSWER_UNDO_ALL;
    (void)stop;
    return ANSWER_STOP;
}

// The closing message of a search that found nothing more; true when the
// user chose Revise.
bool not_found_report(Editbox& box, bool found_before, bool revise_offered)
{
    const char* text = found_before ? "No more occurrences have been found." : "No occurrences have been found.";
    if (!revise_offered) {
        if (WindowBase* w = box.parent_get())
            w->message_box("Search", text, NOT_FOUND_BOX_FLAGS, nullptr);
        return false;
    }
    MessageWindow w;
    w.ok_button_add();
    w.button_add("`Revise", "Change the search parameters.", nullptr, nullptr);
    return w.run(box.parent_get(), "Search", text, NOT_FOUND_BOX_FLAGS) == 1;
}

// The editbox's text in its stored form, and back.
template <class C>
typename Form<C>::Str box_text(const Editbox& box)
{
    const std::u16string u = box.units_get();
    if constexpr (sizeof(C) == 2)
        return u;
    else
        return std::string(u.begin(), u.end());
}

template <class C>
String stored_of(const typename Form<C>::Str& t)
{
    String s;
    Form<C>::store(s, t);
    return s;
}

// The selection replaced by text of the editbox's form.
template <class C>
void selection_put(Editbox& box, const typename Form<C>::Str& t)
{
    if (t.empty()) {
        box.selection_delete();
        return;
    }
    box.text_insert(t.data(), int32_t(t.size()), sizeof(C) == 2 ? INSERT_WIDE : 0u, EDIT_SELECT_NONE);
}

// The whole text replaced by one edit.
template <class C>
void whole_put(Editbox& box, const typename Form<C>::Str& t)
{
    if (!t.empty()) {
        box.text_insert_by_mode(stored_of<C>(t), 2);
        return;
    }
    box.select_all(false);
    box.selection_delete();
}

struct RunState {
    bool found = false;      // something was found in this run
    int32_t last_length = 0; // the last replacement's length, or the occurrence's
};

// Replace-all without questions: every occurrence from the start on (and
// with wrap_around from the beginning back to the origin) is replaced in a
// copy built in one pass, and the editbox takes the new text in one edit.
// Each search goes on in the text as the replacements left it, like the
// replacement made one at a time in the editbox; only the text is not
// copied for each of them. Returns the caret's place after the last
// replacement, -1 when nothing was found.
template <class C>
int32_t replace_all_quietly(SearchOptions& o, Matcher<C>& m, typename Form<C>::Str& text, int32_t start,
                            int32_t origin, bool back, RunState& st, int& error)
{
    using Str = typename Form<C>::Str;
    error = 0;
    Occurrence hit;
    Str put;
    int32_t caret = -1;
    if (!back) {
        // Forward: one pass from start to the end, then (wrapping) one from
        // the beginning while the occurrences start before the origin. The
        // second pass searches the text the first one left.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && !o.wrap_around)
                break;
            Str out;
            int32_t p = pass == 0 ? start : 0;
            const int32_t n = int32_t(text.size());
            int32_t pass_caret = -1;
            while (p <= n && m.find(text, p, hit)) {
                if (pass == 1 && hit.at >= origin)
                    break;
                if (!m.build(text, hit, put, error))
                    return -1;
                if (pass_caret < 0) {
                    out.reserve(text.size() + text.size() / 16 + put.size());
                    out.append(text, 0, size_t(p));
                }
                st.found = true;
                ++o.replaced_count;
                out.append(text, size_t(p), size_t(hit.at - p));
                out += put;
                pass_caret = int32_t(out.size());
                st.last_length = int32_t(put.size());
                p = hit.at + hit.length;
                if (hit.length == 0) {
                    // An empty occurrence: the next search begins one further on.
                    if (p < n)
                        out.push_back(text[size_t(p)]);
                    ++p;
                }
            }
            if (pass_caret < 0)
                continue;
            if (p < n)
                out.append(text, size_t(p), Str::npos);
            text.swap(out);
            caret = pass_caret;
        }
        return caret;
    }
    // Backward: the occurrences before the start, then (wrapping) those
    // from the end back to the origin. Each search ends where the last
    // replacement began, in text the replacements have not touched, so the
    // occurrences are gathered first and the text rebuilt once.
    struct Hit {
        int32_t at, length;
        Str put;
    };
    std::vector<Hit> hits;
    const int32_t n = int32_t(text.size());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !o.wrap_around)
            break;
        int32_t p = pass == 0 ? start : n;
        while (p >= 0 && m.find(text, p, hit)) {
            if (pass == 1 && hit.at <= origin)
                break;
            if (!m.build(text, hit, put, error))
                break;
            hits.push_back({hit.at, hit.length, put});
            if (hit.at == p && hit.length == 0)
                --p;
            else
                p = hit.at;
        }
        if (error)
            break;
    }
    if (hits.empty())
        return -1;
    std::vector<Hit> ordered(hits.begin(), hits.end());
    std::sort(ordered.begin(), ordered.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    Str out;
    out.reserve(text.size());
    int32_t p = 0;
    for (const Hit& h : ordered) {
        if (h.at < p)
            continue; // overlapping a later replacement
        out.append(text, size_t(p), size_t(h.at - p));
        if (h.at == hits.back().at)
            caret = int32_t(out.size());
        out += h.put;
        p = h.at + h.length;
        ++o.replaced_count;
    }
    out.append(text, size_t(std::min(p, n)), Str::npos);
    text.swap(out);
    st.found = true;
    st.last_length = int32_t(hits.back().put.size());
    return caret;
}

template <class C>
uint32_t editbox_run(SearchOptions& o, Editbox& box, uint32_t flags, int32_t* length)
{
    using F = Form<C>;
    using Str = typename F::Str;
    const bool back = (flags & FIND_BACKWARDS) != 0;
    const bool regex = o.advanced_mode == SEARCH_MODE_REGEX;
    // Both texts in the editbox's form.
    Str needle, with;
    if constexpr (sizeof(C) == 2) {
        needle = o.pattern_get_w(box.code_page());
        with = o.replacement_get_w(box.code_page());
    } else {
        needle = o.pattern_get(box.code_page());
        with = o.replacement_get(box.code_page());
        // A search text the editbox's code page cannot hold whole would
        // look for something else ('?' in place of what it lost): it
        // counts as empty.
        if (o.is_wide && !needle.empty()) {
            String back;
            multibyte_to_wide(needle.data(), int(needle.size()), back, box.code_page());
            if (units_of(back, true) != o.pattern_get_w(box.code_page()))
                needle.clear();
        }
    }
    if (needle.empty()) {
        edit_beep();
        return SEARCH_REFUSED;
    }
    if (back && (regex || (flags & FIND_STAR_PIECES)))
        return SEARCH_REFUSED;
    Matcher<C> m;
    if (!matcher_make<C>(o, m, needle, with, flags))
        return SEARCH_REFUSED;

    const ControlRef alive(&box);
    Str text = box_text<C>(box);
    const Str before_run = o.is_replace && o.prompt_on_replace ? text : Str();
    int32_t origin = box.caret;
    int32_t start = box.caret;
    if (box.has_ordinary_selection())
        start = back ? std::min(box.caret, box.selection_start()) : std::max(box.caret, box.selection_end());
    RunState st;
    int error = 0;
    uint32_t result = SEARCH_FOUND;
    bool reported = false;

    if (o.is_replace && o.replace_all && !o.prompt_on_replace) {
        const int32_t caret = replace_all_quietly<C>(o, m, text, start, origin, back, st, error);
        if (caret >= 0) {
            whole_put<C>(box, text);
            if (!alive.alive())
                return SEARCH_FOUND;
            box.selection_clear();
            box.caret_move(caret, true);
            box.caret_keep_visible();
            box.focus_set(true);
            if (!alive.alive())
                return SEARCH_FOUND;
            if (length)
                *length = st.last_length;
        }
    } else {
        bool first_pass = true;
        Occurrence hit;
        for (;;) {
            if (!m.find(text, start, hit)) {
                if (first_pass && o.wrap_around) {
                    first_pass = false;
                    start = back ? int32_t(text.size()) : 0;
                    continue;
                }
                break;
            }
            if (!first_pass && (back ? hit.at <= origin : hit.at >= origin))
                break;
            st.found = true;
            box.selection_set(hit.at, hit.at + hit.length);
            box.selection_keep_visible();
            if (alive.alive())
                box.focus_set(true);
            if (!alive.alive())
                return SEARCH_FOUND;
            if (length)
                *length = hit.length;
            if (!o.is_replace)
                return SEARCH_FOUND;
            if (o.prompt_on_replace) {
                const bool changed = o.offer_undo_all && box_text<C>(box) != before_run;
                const Answer a = replace_question(box, hit.at, o.replace_all != 0, changed);
                if (!alive.alive())
                    return SEARCH_STOPPED;
                if (a == ANSWER_UNDO_ALL) {
                    whole_put<C>(box, before_run);
                    if (alive.alive()) {
                        box.selection_clear();
                        box.caret_move(hit.at, true);
                    }
                    return SEARCH_UNDONE;
                }
                if (a == ANSWER_STOP) {
                    box.selection_collapse(back);
                    return o.replaced_count > 0 ? SEARCH_STOPPED : SEARCH_STOPPED_EARLY;
                }
                if (a == ANSWER_NO) {
                    ++o.ignored_count;
                    start = back ? hit.at : hit.at + std::max(hit.length, int32_t(1));
                    if (!o.replace_all)
                        break;
                    continue;
                }
            }
            Str put;
            if (!m.build(text, hit, put, error))
                break;
            ++o.replaced_count;
            selection_put<C>(box, put);
            if (!alive.alive())
                return SEARCH_FOUND;
            const int32_t after = back ? hit.at : hit.at + int32_t(put.size());
            box.selection_clear();
            box.caret_move(after, true);
            if (length)
                *length = int32_t(put.size());
            st.last_length = int32_t(put.size());
            // The text as the replacement left it; the origin moves with a
            // replacement before it, so the run still ends where it began.
            text = box_text<C>(box);
            if (hit.at < origin)
                origin += int32_t(put.size()) - hit.length;
            start = after;
            if (hit.length == 0 && !back)
                ++start;
            if (!o.replace_all)
                break;
        }
    }
    if (error == 0)
        error = m.match_error;
    if (error != 0 && o.report_results) {
        // The library's words for a search it could not finish (a limit).
        const String message = regex_error_message(error);
        if (WindowBase* w = box.parent_get())
            w->message_box("Search", message.data ? message.data : "", NOT_FOUND_BOX_FLAGS, nullptr);
        reported = true;
    }
    if (o.report_results && !reported && alive.alive()) {
        if (!st.found || (o.is_replace && o.prompt_on_replace)) {
            if (not_found_report(box, st.found, o.offer_revise && !st.found))
                return SEARCH_REVISE;
        } else if (o.is_replace) {
            const std::string text_done = std::to_string(o.replaced_count) + " replacement" +
                                          (o.replaced_count <= 1 ? " was" : "s were") + " made.";
            if (WindowBase* w = box.parent_get())
                w->message_box("Search", text_done.c_str(), MESSAGE_BOX_INFORMATION, nullptr);
        }
    }
    if (!st.found)
        return SEARCH_NOT_FOUND;
    if (o.is_replace && o.replaced_count == 0)
        return SEARCH_NONE_REPLACED;
    return result;
}

} // namespace

uint32_t SearchOptions::search_in_editbox(Editbox& box, bool reverse, int32_t* length)
{
    if (pattern.length <= 0) {
        edit_beep();
        return SEARCH_REFUSED;
    }
    replaced_count = 0;
    ignored_count = 0;
    uint32_t flags = engine_flags();
    if (direction == SEARCH_FROM_BEGINNING) {
        box.selection_clear();
        box.caret_move(0, true);
        direction = SEARCH_FORWARD;
    } else if (direction == SEARCH_FROM_END) {
        box.selection_clear();
        box.caret_move(box.length(), true);
        direction = SEARCH_BACKWARD;
    } else if (reverse) {
        flags ^= FIND_BACKWARDS;
    }
    if (box.multiline()) {
        const bool crlf = (box.options2 & EDIT2_KEEP_LINE_BREAKS) != 0;
        if (text_breaks_normalize(pattern, is_wide, crlf))
            expressions_free();
        text_breaks_normalize(replacement, is_wide, crlf);
    }
    if (box.wide())
        return editbox_run<char16_t>(*this, box, flags, length);
    return editbox_run<char>(*this, box, flags, length);
}

} // namespace kx
