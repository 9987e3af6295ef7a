// The string built-ins: measuring, searching, cutting and editing texts,
// the label extractors (latch...), the choosers (switch, switchi, switchr,
// equals_any), quoting for prompts and SQL, the regular-expression search,
// the text box and the word censor.
//
// Positions and lengths are bytes, "not found" is -1, and the _i forms
// ignore the case of A-Z only. A 'v' parameter arrives as a variable's
// name: an unknown name changes nothing and leaves the result null. Only
// switchr and regex_find report errors; every other row answers null, "",
// -1, false or its text unchanged for what it cannot use.

#include "qmerge/qmerge_code_text.h"
#include "qmerge/qmerge_handlers.h"

#include "core/string/kx_cstr.h"
#include "core/search/kx_text_find.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_drive.h"
#include "qmerge/database/kx_database.h"
#include "system/regex/kx_regex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

String text_arg(const Vector<Var>& args, int i) { return arg(args, i).as_string(); }

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// A position or count: fractions cut toward zero, texts read as integers.
int int_arg(const Vector<Var>& args, int i, int absent)
{
    if (i >= args.count || args.at(i)->tag == VAR_NULL)
        return absent;
    return args.at(i)->as_int();
}

bool blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool bytes_equal(const char* a, const char* b, int n, bool icase)
{
    if (!icase)
        return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// The first p >= start with find at p, wholly inside; -1 when none, for an
// empty find or an empty text.
int find_in(const String& text, const String& find, int start, bool icase)
{
    if (start < 0)
        start = 0;
    const int n = find.length;
    if (n == 0 || text.length == 0)
        return -1;
    for (int p = start; p + n <= text.length; ++p)
        if (bytes_equal(text.data + p, find.data, n, icase))
            return p;
    return -1;
}

// A text the call would make beyond the interpreter's size limit is
// refused before it is made, as the interpreter refuses it after a call.
int size_refused(QMergeInterpreter& interp)
{
    return interp.error(0, "Size limit reached: a text grew beyond %d bytes.", interp.limits.text_bytes);
}

void set_text(Var& result, const char* p, int n) { result.set_string_n(p, n < 0 ? 0 : n); }

// The variable a 'v' parameter names, as text; null when there is none.
String* variable_text(const Vector<Var>& args, QMergeInterpreter& interp)
{
    Var* v = interp.variable_find(cstr(arg(args, 0).text));
    return v ? &v->string_ref() : nullptr;
}

// What stays of s after trimming the bytes of set at the chosen ends.
void trim_set(const String& s, const char* set, int set_length, bool front, bool end, Var& result)
{
    auto in_set = [&](char c) { return std::memchr(set, c, static_cast<size_t>(set_length)) != nullptr; };
    int a = 0, b = s.length;
    if (set_length > 0) {
        if (front)
            while (a < b && in_set(s.data[a]))
                ++a;
        if (end)
            while (b > a && in_set(s.data[b - 1]))
                --b;
    }
    set_text(result, s.data + a, b - a);
}

int trim_common(Vector<Var>& args, Var& result, bool front, bool end)
{
    const String s = text_arg(args, 0);
    if (args.count < 2 || arg(args, 1).tag == VAR_NULL) {
        trim_set(s, " \r\n\t", 4, front, end, result);
    } else {
        const String set = text_arg(args, 1);
        trim_set(s, cstr(set), set.length, front, end, result);
    }
    return 0;
}

String trimmed(const char* p, int n)
{
    int a = 0, b = n;
    while (a < b && blank(p[a]))
        ++a;
    while (b > a && blank(p[b - 1]))
        --b;
    String out;
    out.set(p + a, b - a);
    return out;
}

int line_end(const String& s, int from)
{
    int i = from;
    while (i < s.length && s.data[i] != '\r' && s.data[i] != '\n')
        ++i;
    return i;
}

// The length up to the first zero byte.
int up_to_zero(const String& s)
{
    const void* z = s.length > 0 ? std::memchr(s.data, 0, static_cast<size_t>(s.length)) : nullptr;
    return z ? static_cast<int>(static_cast<const char*>(z) - s.data) : s.length;
}

int latch_common(Vector<Var>& args, Var& result, bool icase, bool next_line)
{
    String text = text_arg(args, 0);
    String label = text_arg(args, 1);
    text.set_length(up_to_zero(text));
    label.set_length(up_to_zero(label));
    result.set_string_empty();
    const int at = find_in(text, label, 0, icase);
    if (at < 0)
        return 0;
    int from = at + label.length;
    int to = line_end(text, from);
    if (next_line) {
        if (to >= text.length)
            return 0;
        from = to;
        (void)text.skip_line_break_at(from);
        to = line_end(text, from);
    }
    String value = trimmed(text.data + from, to - from);
    result.take_string(value);
    return 0;
}

int latch_until_common(Vector<Var>& args, Var& result, bool icase)
{
    const String text = text_arg(args, 0);
    const String label = text_arg(args, 1);
    const String end = text_arg(args, 2);
    result.set_string_empty();
    const int at = find_in(text, label, 0, icase);
    if (at < 0)
        return 0;
    const int from = at + label.length;
    int to = find_in(text, end, from, icase);
    if (to < 0)
        to = text.length;
    String value = trimmed(text.data + from, to - from);
    result.take_string(value);
    return 0;
}

bool prefix_of(const String& text, const String& prefix, bool icase)
{
    return prefix.length > 0 && prefix.length <= text.length && bytes_equal(text.data, prefix.data, prefix.length, icase);
}

bool suffix_of(const String& text, const String& suffix, int n, bool icase)
{
    return n > 0 && n <= text.length && bytes_equal(text.data + text.length - n, suffix.data, n, icase);
}

// Compared by the first value's class: null with null only, integers and
// booleans as 64-bit integers, rationals as doubles, dates as date/times,
// anything else as text.
bool value_equals(const Var& value, const Var& candidate, bool icase)
{
    if (value.tag == VAR_NULL)
        return candidate.tag == VAR_NULL;
    switch (value.storage) {
    case VAR_STORE_INTEGER:
        return value.as_int64() == candidate.as_int64();
    case VAR_STORE_RATIONAL:
        return value.as_double() == candidate.as_double();
    case VAR_STORE_DATETIME: {
        const DateTime a = value.as_datetime();
        const DateTime b = candidate.as_datetime();
        return a.compare(b) == 0;
    }
    default: {
        const String a = value.as_string();
        const String b = candidate.as_string();
        return a.length == b.length && bytes_equal(a.data, b.data, a.length, icase);
    }
    }
}

int equals_any_common(Vector<Var>& args, Var& result, bool icase)
{
    bool found = false;
    for (int i = 1; i < args.count && !found; ++i)
        found = value_equals(arg(args, 0), arg(args, i), icase);
    result.set_bool(found ? 1 : 0);
    return 0;
}

int pad_common(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool right)
{
    const String text = text_arg(args, 0);
    const int width = int_arg(args, 1, 0);
    if (width > interp.limits.text_bytes)
        return size_refused(interp);
    const String fill = text_arg(args, 2);
    if (text.length >= width) {
        result.set_string(text);
        return 0;
    }
    const char c = fill.length > 0 ? fill.data[0] : '\0';
    String& out = result.set_string_empty();
    char* p = out.set_length(width);
    const int pad = width - text.length;
    std::memset(right ? p : p + text.length, c, static_cast<size_t>(pad));
    if (text.length > 0)
        std::memcpy(right ? p + pad : p, text.data, static_cast<size_t>(text.length));
    return 0;
}

int replace_common(Vector<Var>& args, Var& result, QMergeInterpreter& interp, uint32_t flags)
{
    String text = text_arg(args, 0);
    const String old_text = text_arg(args, 1);
    const String new_text = text_arg(args, 2);
    if (old_text.length > 0 && new_text.length > old_text.length) {
        int64_t size = text.length;
        const bool icase = (flags & FIND_IGNORE_CASE) != 0;
        for (int at = find_in(text, old_text, 0, icase); at >= 0; at = find_in(text, old_text, at + old_text.length, icase)) {
            size += new_text.length - old_text.length;
            if (size > interp.limits.text_bytes)
                return size_refused(interp);
        }
    }
    if (old_text.length > 0)
        (void)text.search_replace(old_text.data, old_text.length, new_text.data ? new_text.data : "", new_text.length,
                                  flags);
    result.take_string(text);
    return 0;
}

int discard_common(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool suffix, bool icase)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const String part = text_arg(args, 1);
    bool removed = false;
    if (suffix ? suffix_of(*s, part, part.length, icase) : prefix_of(*s, part, icase)) {
        if (suffix)
            s->set_length(s->length - part.length);
        else
            (void)s->remove_first(part.length);
        removed = true;
    }
    result.set_bool(removed ? 1 : 0);
    return 0;
}

// --- The word censor's list ---

struct CensorList {
    std::mutex lock;
    bool loaded = false;
    std::vector<std::string> words; // folded to lower case
    // Words by their first two folded bytes (one-byte words by 256 + byte).
    std::vector<std::vector<int>> by_start;
};

CensorList& censor_list()
{
    static CensorList list;
    return list;
}

void censor_index(CensorList& list)
{
    list.by_start.assign(256 * 256 + 256, {});
    for (size_t i = 0; i < list.words.size(); ++i) {
        const std::string& w = list.words[i];
        const unsigned a = static_cast<uint8_t>(w[0]);
        const size_t key = w.size() == 1 ? 65536 + a : a * 256 + static_cast<uint8_t>(w[1]);
        list.by_start[key].push_back(static_cast<int>(i));
    }
}

} // namespace

void censor_words_load(const char* path)
{
    CensorList& list = censor_list();
    std::lock_guard<std::mutex> guard(list.lock);
    list.words.clear();
    String content;
    if (path && file_read_string(path, content, 0) == 0) {
        Vector<String> lines;
        (void)content.split(lines, "\r\n", 2 | 4 | 8);
        for (int i = 0; i < lines.count; ++i) {
            const String& line = *lines.at(i);
            if (line.length == 0 || line.data[0] == ';')
                continue;
            std::string w(line.data, static_cast<size_t>(line.length));
            for (char& c : w)
                c = fold(c);
            list.words.push_back(std::move(w));
        }
    }
    censor_index(list);
    list.loaded = !list.words.empty();
}

// Each listed word's first occurrence, ignoring case, is blotted out with
// 'X'. The text is walked once, each position tried against the words that
// begin with its two bytes, so a long list costs little more than a short
// one.
void censor_text(String& text)
{
    CensorList& list = censor_list();
    bool loaded;
    {
        std::lock_guard<std::mutex> guard(list.lock);
        loaded = list.loaded;
    }
    if (!loaded) {
        String file = app_folder();
        file.append_cstr("/profanity.txt");
        censor_words_load(file.data);
    }
    std::lock_guard<std::mutex> guard(list.lock);
    if (list.words.empty() || text.length == 0)
        return;
    std::vector<char> found(list.words.size(), 0);
    size_t left = list.words.size();
    std::vector<std::pair<int, int>> ranges;
    const int n = text.length;
    const char* t = text.data;
    auto try_words = [&](const std::vector<int>& candidates, int p) {
        for (int w : candidates) {
            if (found[static_cast<size_t>(w)])
                continue;
            const std::string& word = list.words[static_cast<size_t>(w)];
            const int len = static_cast<int>(word.size());
            if (p + len <= n && bytes_equal(t + p, word.data(), len, true)) {
                found[static_cast<size_t>(w)] = 1;
                --left;
                ranges.emplace_back(p, len);
            }
        }
    };
    for (int p = 0; p < n && left > 0; ++p) {
        const unsigned a = static_cast<uint8_t>(fold(t[p]));
        const auto& single = list.by_start[65536 + a];
        if (!single.empty())
            try_words(single, p);
        if (p + 1 < n) {
            const auto& pair = list.by_start[a * 256 + static_cast<uint8_t>(fold(t[p + 1]))];
            if (!pair.empty())
                try_words(pair, p);
        }
    }
    for (const auto& [at, len] : ranges)
        std::memset(text.data + at, 'X', static_cast<size_t>(len));
}

// --- Searching and testing ---

int str_length(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(text_arg(args, 0).length);
    return 0;
}

int str_find(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(find_in(text_arg(args, 0), text_arg(args, 1), int_arg(args, 2, 0), false));
    return 0;
}

int str_find_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(find_in(text_arg(args, 0), text_arg(args, 1), int_arg(args, 2, 0), true));
    return 0;
}

namespace {

int find_last_common(Vector<Var>& args, Var& result, bool icase)
{
    const String text = text_arg(args, 0);
    const String find = text_arg(args, 1);
    const int end = int_arg(args, 2, INT_MAX);
    int found = -1;
    const int limit = std::min(end, text.length);
    if (end > 0 && find.length > 0) {
        for (int p = limit - find.length; p >= 0; --p) {
            if (bytes_equal(text.data + p, find.data, find.length, icase)) {
                found = p;
                break;
            }
        }
    }
    result.set_int(found);
    return 0;
}

int contains_any_common(Vector<Var>& args, Var& result, bool icase)
{
    const String text = text_arg(args, 0);
    bool found = false;
    for (int i = 1; i < args.count && !found; ++i)
        found = find_in(text, text_arg(args, i), 0, icase) >= 0;
    result.set_bool(found ? 1 : 0);
    return 0;
}

int find_member_in(const String& text, const char* set, int set_length, int start)
{
    if (start < 0)
        start = 0;
    if (set_length <= 0)
        return -1;
    for (int p = start; p < text.length; ++p)
        if (std::memchr(set, text.data[p], static_cast<size_t>(set_length)))
            return p;
    return -1;
}

} // namespace

int str_find_last(Vector<Var>& args, Var& result, QMergeInterpreter&) { return find_last_common(args, result, false); }

int str_find_last_i(Vector<Var>& args, Var& result, QMergeInterpreter&) { return find_last_common(args, result, true); }

int str_find_any(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String text = text_arg(args, 0);
    const int start = std::max(0, int_arg(args, 1, 0));
    int best = -1;
    for (int i = 2; i < args.count; ++i) {
        const int at = find_in(text, text_arg(args, i), start, false);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    result.set_int(best);
    return 0;
}

int str_find_member(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String set = text_arg(args, 1);
    result.set_int(find_member_in(text_arg(args, 0), set.data, set.length, int_arg(args, 2, 0)));
    return 0;
}

int str_find_ws(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_int(find_member_in(text_arg(args, 0), " \r\n\t", 4, int_arg(args, 1, 0)));
    return 0;
}

int str_contains(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(find_in(text_arg(args, 0), text_arg(args, 1), 0, false) >= 0 ? 1 : 0);
    return 0;
}

int str_contains_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(find_in(text_arg(args, 0), text_arg(args, 1), 0, true) >= 0 ? 1 : 0);
    return 0;
}

int str_contains_any(Vector<Var>& args, Var& result, QMergeInterpreter&) { return contains_any_common(args, result, false); }

int str_contains_any_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    return contains_any_common(args, result, true);
}

int str_prefix(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(prefix_of(text_arg(args, 0), text_arg(args, 1), false) ? 1 : 0);
    return 0;
}

int str_prefix_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(prefix_of(text_arg(args, 0), text_arg(args, 1), true) ? 1 : 0);
    return 0;
}

int str_suffix(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String suffix = text_arg(args, 1);
    result.set_bool(suffix_of(text_arg(args, 0), suffix, suffix.length, false) ? 1 : 0);
    return 0;
}

int str_suffix_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String suffix = text_arg(args, 1);
    result.set_bool(suffix_of(text_arg(args, 0), suffix, up_to_zero(suffix), true) ? 1 : 0);
    return 0;
}

int str_contains_lower_case(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(text_arg(args, 0).has_lower_ascii() ? 1 : 0);
    return 0;
}

int str_contains_upper_case(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_bool(text_arg(args, 0).has_upper_ascii() ? 1 : 0);
    return 0;
}

int str_case_homogenous(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const bool lower = s.has_lower_ascii(), upper = s.has_upper_ascii();
    result.set_bool(lower != upper ? 1 : 0);
    return 0;
}

int str_compare(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String a = text_arg(args, 0);
    const String b = text_arg(args, 1);
    int r = -1;
    if (a.length > 0) {
        const int n = std::min(a.length, b.length);
        const int c = n > 0 ? std::memcmp(a.data, b.data, static_cast<size_t>(n)) : 0;
        r = c < 0 ? -1 : c > 0 ? 1 : a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
    }
    result.set_int(r);
    return 0;
}

int str_compare_i(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String a = text_arg(args, 0);
    const String b = text_arg(args, 1);
    int r = -1;
    if (a.length > 0) {
        r = 0;
        const int n = std::min(a.length, b.length);
        for (int i = 0; i < n && r == 0; ++i)
            r = static_cast<uint8_t>(fold(a.data[i])) - static_cast<uint8_t>(fold(b.data[i]));
        if (r == 0)
            r = a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
    }
    result.set_int(r);
    return 0;
}

int str_first_filled(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    for (int i = 0; i < args.count; ++i) {
        String s = text_arg(args, i);
        for (int k = 0; k < s.length; ++k) {
            if (!blank(s.data[k])) {
                out.take(s);
                return 0;
            }
        }
    }
    return 0;
}

int equals_any(Vector<Var>& args, Var& result, QMergeInterpreter&) { return equals_any_common(args, result, false); }

int equals_any_i(Vector<Var>& args, Var& result, QMergeInterpreter&) { return equals_any_common(args, result, true); }

// --- Cutting and building ---

int str_left(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const int n = int_arg(args, 1, 0);
    set_text(result, s.data, std::min(n, s.length));
    return 0;
}

int str_right(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const int n = std::min(int_arg(args, 1, 0), s.length);
    if (n <= 0)
        result.set_string_empty();
    else
        set_text(result, s.data + s.length - n, n);
    return 0;
}

int str_substring(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const int start = std::max(0, int_arg(args, 1, 0));
    const int count = int_arg(args, 2, INT_MAX);
    if (start >= s.length || count <= 0) {
        result.set_string_empty();
        return 0;
    }
    set_text(result, s.data + start, std::min(count, s.length - start));
    return 0;
}

int str_chop_at(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const int at = find_in(s, text_arg(args, 1), 0, false);
    set_text(result, s.data, at < 0 ? s.length : at);
    return 0;
}

int str_chop_after(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    const String sep = text_arg(args, 1);
    const int at = find_in(s, sep, 0, false);
    set_text(result, s.data, at < 0 ? s.length : at + sep.length);
    return 0;
}

int str_trim(Vector<Var>& args, Var& result, QMergeInterpreter&) { return trim_common(args, result, true, true); }

int str_trim_front(Vector<Var>& args, Var& result, QMergeInterpreter&) { return trim_common(args, result, true, false); }

int str_trim_end(Vector<Var>& args, Var& result, QMergeInterpreter&) { return trim_common(args, result, false, true); }

int str_discard_ws(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String s = text_arg(args, 0);
    (void)s.remove_chars_of(" \r\n\t");
    result.take_string(s);
    return 0;
}

int str_reduce(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String s = text_arg(args, 0);
    String& out = result.set_string_empty();
    (void)out.reserve(s.length);
    bool space = false;
    for (int i = 0; i < s.length; ++i) {
        const bool is_space = blank(s.data[i]);
        if (is_space) {
            space = true;
            continue;
        }
        if (space && out.length > 0)
            out.append_bytes(" ", 1);
        space = false;
        out.append_bytes(s.data + i, 1);
    }
    return 0;
}

int str_pad(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return pad_common(args, result, interp, false); }

int str_pad_r(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return pad_common(args, result, interp, true); }

int str_replace(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return replace_common(args, result, interp, 0);
}

int str_replace_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return replace_common(args, result, interp, FIND_IGNORE_CASE);
}

// The core's wrapping with leading blanks of each new line skipped.
int str_line_break(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String s = text_arg(args, 0);
    const int width = int_arg(args, 1, 0);
    if (width >= 1)
        s.wrap(width, 2);
    result.take_string(s);
    return 0;
}

int str_censor(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String s = text_arg(args, 0);
    censor_text(s);
    result.take_string(s);
    return 0;
}

int latch(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_common(args, result, false, false); }

int latch_i(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_common(args, result, true, false); }

int latch_n(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_common(args, result, false, true); }

int latch_ni(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_common(args, result, true, true); }

int latch_until(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_until_common(args, result, false); }

int latch_until_i(Vector<Var>& args, Var& result, QMergeInterpreter&) { return latch_until_common(args, result, true); }

int promptify(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String s = text_arg(args, 0);
    (void)s.search_replace("'", 1, "''", 2);
    result.take_string(s);
    return 0;
}

int sqlize(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String s = text_arg(args, 0);
    interp.database_main().string_literal(s);
    result.take_string(s);
    return 0;
}

int sqlize_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    Database& db = interp.database_main();
    const int type = db.preferred[DB_KIND_DATETIME].sql_type;
    String out;
    if (type == DB_TYPE_NONE || !db.value_literal_typed(type, arg(args, 0), out)) {
        out = text_arg(args, 0);
        db.string_literal(out);
    }
    result.take_string(out);
    return 0;
}

int enbox(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String s = text_arg(args, 0);
    // Every line is padded to the longest: many short lines beside a long
    // one make a box far larger than the text.
    int64_t lines = 1, longest = 0, run = 0;
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            ++lines;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    if ((lines + 2) * (longest + 6) > interp.limits.text_bytes)
        return size_refused(interp);
    (void)s.frame_with_box(int_arg(args, 1, -1));
    result.take_string(s);
    return 0;
}

// --- Editing a variable ---

int str_discard_prefix(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return discard_common(args, result, interp, false, false);
}

int str_discard_prefix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return discard_common(args, result, interp, false, true);
}

int str_discard_suffix(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return discard_common(args, result, interp, true, false);
}

int str_discard_suffix_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return discard_common(args, result, interp, true, true);
}

int str_put(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const String text = text_arg(args, 1);
    const int start = int_arg(args, 2, 0);
    int count = int_arg(args, 3, INT_MAX);
    if (start < 0 || start > s->length)
        return 0;
    count = std::max(0, std::min(count, s->length - start));
    (void)s->replace(start, count, text.data, text.length);
    return 0;
}

int str_remove(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const int start = std::max(0, int_arg(args, 1, 0));
    int count = int_arg(args, 2, INT_MAX);
    String& out = result.set_string_empty();
    if (start >= s->length || count <= 0)
        return 0;
    count = std::min(count, s->length - start);
    out.set(s->data + start, count);
    (void)s->replace(start, count, nullptr, 0);
    return 0;
}

int str_remove_find(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const String find = text_arg(args, 1);
    String& out = result.set_string_empty();
    const int at = find_in(*s, find, 0, false);
    if (at < 0)
        return 0;
    const int after = at + find.length;
    out.set(s->data + after, s->length - after);
    s->set_length(at);
    return 0;
}

int str_remove_line(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const int end = line_end(*s, 0);
    String& out = result.set_string_empty();
    out.set(s->data, end);
    int next = end;
    (void)s->skip_line_break_at(next);
    (void)s->remove_first(next);
    return 0;
}

int str_remove_line_last(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String* s = variable_text(args, interp);
    if (!s)
        return 0;
    const int start = s->last_line_start();
    String& out = result.set_string_empty();
    out.set(s->data + start, s->length - start);
    int cut = start;
    (void)s->skip_line_break_before(cut);
    s->set_length(cut);
    return 0;
}

// --- Choosing ---

int switch_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String value = text_arg(args, 0);
    for (int k = 1; k < args.count; k += 2) {
        if (k == args.count - 1) {
            result = arg(args, k);
            return 0;
        }
        const String c = text_arg(args, k);
        if (c.length == value.length && (c.length == 0 || std::memcmp(c.data, value.data, static_cast<size_t>(c.length)) == 0)) {
            result = arg(args, k + 1);
            return 0;
        }
    }
    return 0;
}

int switchi(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const int index = int_arg(args, 0, -1);
    if (index >= 0 && index < args.count - 1)
        result = arg(args, index + 1);
    return 0;
}

int switchr(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    for (int k = 1; k < args.count; k += 3) {
        if (k == args.count - 1) {
            result = arg(args, k);
            return 0;
        }
        const Var& op_arg = arg(args, k);
        const String op_text = op_arg.as_string();
        if (op_arg.storage != VAR_STORE_TEXT)
            return interp.error(0, "switchr(): equality operator \"%s\" must be a string.", cstr(op_text));
        // A NUL inside the text makes it no operator.
        const bool clean = op_text.data && std::strlen(op_text.data) == static_cast<size_t>(op_text.length);
        const int op = clean ? relational_operator_code(op_text.data) : -1;
        if (op < 0)
            return interp.error(0, "switchr(): invalid equality operator \"%s\"", cstr(op_text));
        if (k == args.count - 2)
            return interp.error(0, "Not enough parameters for switchr().");
        if (arg(args, 0).compare(op, arg(args, k + 1))) {
            result = arg(args, k + 2);
            return 0;
        }
    }
    return 0;
}

// --- Regular expressions ---

namespace {

// PCRE2's compile options, as the regular-expression service passes them on.
constexpr uint32_t k_pcre2_caseless = 0x00000008u;
constexpr uint32_t k_pcre2_multiline = 0x00000400u;
constexpr int k_pcre2_no_match = -1;

} // namespace

int regex_find(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const int flags = int_arg(args, 2, 0);
    const int group = int_arg(args, 3, 0);
    Var* position = nullptr;
    if (args.count > 4) {
        position = interp.variable_find(cstr(arg(args, 4).text));
        if (!position)
            return 0;
    }
    const int start = position ? position->as_int() : 0;
    const String pattern = text_arg(args, 1);
    const bool wide = (flags & 4) != 0;
    const uint32_t options = ((flags & 1) ? k_pcre2_caseless : 0) | ((flags & 2) ? k_pcre2_multiline : 0);
    Regex regex;
    String pattern_w;
    bool compiled;
    if (wide) {
        string_to_wide(pattern, pattern_w, interp.code_page);
        (void)pattern_w.append_bytes("\0\0", 2);
        compiled = regex.compile_w(pattern_w.data_w(), options);
    } else {
        compiled = regex.compile(cstr(pattern), options);
    }
    if (!compiled) {
        const String why = regex_error_message(regex.error_code);
        return interp.error(0, "regex_find(): invalid regular expression \"%s\": %s", cstr(pattern), cstr(why));
    }
    // Under flag 4 the subject's bytes are UTF-16 units as they stand (a
    // wide value).
    const String subject = text_arg(args, 0);
    const int length = wide ? subject.length / 2 : subject.length;
    RegexMatch m;
    int rc = k_pcre2_no_match;
    if (start >= 0 && start <= length) {
        rc = wide ? regex.match_w(m, reinterpret_cast<const char16_t*>(subject.data ? subject.data : ""), length, start)
                  : regex.match(m, cstr(subject), length, start);
    }
    if (rc < k_pcre2_no_match) {
        const String why = regex_error_message(rc);
        return interp.error(0, "regex_find(): matching \"%s\" failed: %s", cstr(pattern), cstr(why));
    }
    if (wide)
        result.set_wide_string_n(u"", 0);
    else
        result.set_string_empty();
    if (rc > 0) {
        if (group >= 0 && group < rc && m.start(group) >= 0) {
            const int at = m.start(group), n = m.length(group);
            if (wide)
                result.set_wide_string_n(reinterpret_cast<const char16_t*>(subject.data) + at, n);
            else
                result.set_string_n(subject.data + at, n);
        }
        if (position)
            position->set_int(std::max(start + 1, m.start(0) + m.length(0)));
    } else if (position) {
        position->set_int(length);
    }
    return 0;
}

} // namespace ostrel::QMerge
