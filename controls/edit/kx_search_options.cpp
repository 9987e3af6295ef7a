// The search options' record, the shared instance and the finding half of
// the editbox run: the next occurrence from the caret, forwards or
// backwards, around the end of the text once, selected and brought into
// view.

#include "controls/edit/kx_search_options.h"

#include "controls/edit/kx_editbox.h"
#include "core/search/kx_text_find.h"
#include "core/text/kx_codepage.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

// PCRE2's caseless option.
constexpr uint32_t REGEX_CASELESS = 0x8;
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
    const uint32_t result = search_in_editbox(*box, reverse, length);
    if (alive.alive())
        box->options = (box->options & ~EDIT_SELECTION_ALWAYS_SHOWN) | shown;
    return result;
}

uint32_t SearchOptions::search_in_editbox(Editbox& box, bool reverse, int32_t* length)
{
    if (pattern.length <= 0) {
        edit_beep();
        return SEARCH_REFUSED;
    }
    replaced_count = 0;
    ignored_count = 0;
    // Replacing belongs to the engine's replacing half, not built here.
    if (is_replace)
        return SEARCH_REFUSED;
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
    const bool back = (flags & FIND_BACKWARDS) != 0;
    if (box.multiline()) {
        const bool crlf = (box.options2 & EDIT2_KEEP_LINE_BREAKS) != 0;
        if (text_breaks_normalize(pattern, is_wide, crlf))
            expressions_free();
        text_breaks_normalize(replacement, is_wide, crlf);
    }
    // The search text in the editbox's form.
    const bool wide = box.wide();
    std::u16string needle_w;
    std::string needle;
    if (wide) {
        needle_w = pattern_get_w(box.code_page());
    } else if (is_wide) {
        String narrow;
        wide_to_multibyte(pattern.data_w(), pattern.length / 2, narrow, box.code_page(), "?", 0);
        needle.assign(narrow.data ? narrow.data : "", size_t(std::max(narrow.length, 0)));
    } else {
        needle.assign(pattern.data, size_t(pattern.length));
    }
    if (wide ? needle_w.empty() : needle.empty()) {
        edit_beep();
        return SEARCH_REFUSED;
    }
    const bool regex = advanced_mode == SEARCH_MODE_REGEX;
    if (back && (regex || (flags & FIND_STAR_PIECES)))
        return SEARCH_REFUSED;
    Regex& expression = wide ? regex_wide : regex_narrow;
    if (regex && !expression.code) {
        const uint32_t options = (flags & FIND_IGNORE_CASE) ? REGEX_CASELESS : 0;
        if (!(wide ? expression.compile_w(needle_w.c_str(), options) : expression.compile(needle.c_str(), options)))
            return SEARCH_REFUSED;
    }

    const std::u16string units = box.units_get();
    const std::string bytes = wide ? std::string() : std::string(units.begin(), units.end());
    const int32_t text_length = int32_t(units.size());
    // Where this occurrence starts, and its length.
    auto find_from = [&](int32_t start, int32_t& found_length) -> int32_t {
        if (regex) {
            int offset = start;
            int n = 0;
            const bool hit = wide ? expression.find_w(units.data(), text_length, offset, &n)
                                  : expression.find(bytes.data(), text_length, offset, &n);
            found_length = n;
            return hit ? offset : -1;
        }
        const int32_t at = wide ? wtext_find(units.data(), text_length, needle_w.data(), int(needle_w.size()), start, flags)
                                : text_find(bytes.data(), text_length, needle.data(), int(needle.size()), start, flags);
        if (at < 0)
            return -1;
        if (flags & FIND_STAR_PIECES) {
            const uint32_t end_flags = flags | FIND_RETURN_END;
            const int32_t end =
                wide ? wtext_find(units.data(), text_length, needle_w.data(), int(needle_w.size()), start, end_flags)
                     : text_find(bytes.data(), text_length, needle.data(), int(needle.size()), start, end_flags);
            found_length = std::max(end - at, 0);
        } else {
            found_length = int32_t(wide ? needle_w.size() : needle.size());
        }
        return at;
    };

    const int32_t origin = box.caret;
    int32_t start = box.caret;
    if (box.has_ordinary_selection())
        start = back ? std::min(box.caret, box.selection_start()) : std::max(box.caret, box.selection_end());
    bool first_pass = true;
    for (;;) {
        int32_t found_length = 0;
        const int32_t at = find_from(start, found_length);
        if (at < 0) {
            if (first_pass && wrap_around) {
                first_pass = false;
                start = back ? text_length : 0;
                continue;
            }
            break;
        }
        if (!first_pass && (back ? at <= origin : at >= origin))
            break;
        const ControlRef alive(&box);
        box.selection_set(at, at + found_length);
        box.selection_keep_visible();
        if (alive.alive())
            box.focus_set(true);
        if (length)
            *length = found_length;
        return SEARCH_FOUND;
    }
    if (report_results) {
        if (WindowBase* w = box.parent_get())
            w->message_box("Search", "No occurrences have been found.", NOT_FOUND_BOX_FLAGS, nullptr);
    }
    return SEARCH_NOT_FOUND;
}

} // namespace kx
