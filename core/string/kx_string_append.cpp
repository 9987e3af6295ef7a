// Appending, line endings that must stand once, and text boxes.
//
// The one-shot appends (append_line, append2_*, append_strs) size the
// buffer once for the whole addition. Below 16 KB they follow the length
// rule of set_length exactly (n + 2, then n + 40); above it they grow like
// the core edit (about twice the new length) and never give room back, so
// a transcript built from a million append_line calls costs amortised
// linear time instead of one reallocation every kilobyte.

#include "core/string/kx_string.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

[[noreturn]] void too_large() { out_of_memory_raise(INT_MAX); }

const char k_crlf[] = "\r\n";
const char16_t k_crlf_w[] = u"\r\n";

// Where set_length's growth rule stops paying: above it each set_length that
// passes the capacity reallocates for only 1,024 more bytes.
constexpr int k_one_shot_limit = 16384;

bool in_buffer(const String& s, const void* p)
{
    if (!s.data || !p)
        return false;
    auto q = reinterpret_cast<uintptr_t>(p);
    auto begin = reinterpret_cast<uintptr_t>(s.data);
    return q >= begin && q < begin + static_cast<uintptr_t>(s.capacity);
}

// Lengthens s to n bytes (n > s.length) in one step and returns the buffer.
// The text before the old length is kept; the new bytes are the caller's.
char* lengthen_once(String& s, int64_t n)
{
    if (n > INT_MAX - 2)
        too_large();
    const int m = static_cast<int>(n);
    if (m <= s.capacity - 2) {
        // Room already there: never give any back while appending.
        s.length = m;
        s.data[m] = 0;
        s.data[m + 1] = 0;
        return s.data;
    }
    if (m < k_one_shot_limit)
        return s.set_length(m);
    const int64_t slack = string_slack_for_edit(m);
    return s.set_length_slack(m, static_cast<int>(slack > INT_MAX ? INT_MAX : slack));
}

// The String an append writes into: s itself, or, when a source lies in
// s's buffer, a copy of s that replaces it at the end, so that the source
// stays readable while the buffer grows.
class AppendTarget {
public:
    AppendTarget(String& s, bool alias) : s_(s), alias_(alias)
    {
        if (alias)
            work_.assign(s);
    }
    ~AppendTarget()
    {
        if (alias_)
            s_.take(work_);
    }
    AppendTarget(const AppendTarget&) = delete;
    AppendTarget& operator=(const AppendTarget&) = delete;
    String& get() { return alias_ ? work_ : s_; }

private:
    String& s_;
    bool alias_;
    String work_;
};

int measure(const char* s, int n)
{
    if (!s)
        return 0;
    if (n == KX_ALL)
        return cstr_length(s);
    return n < 0 ? 0 : n;
}

int measure_w(const char16_t* s, int n)
{
    if (!s)
        return 0;
    if (n == KX_ALL)
        return wcstr_length(s);
    return n < 0 ? 0 : n;
}

int64_t bytes_of_units(int64_t units) { return units * 2; }

// n bytes of p, then CR LF; returns where p's bytes begin.
int append_line_bytes(String& s, const char* p, int n)
{
    AppendTarget target(s, n > 0 && in_buffer(s, p));
    String& t = target.get();
    const int at = t.length;
    char* d = lengthen_once(t, static_cast<int64_t>(at) + n + 2);
    if (n > 0)
        std::memcpy(d + at, p, static_cast<size_t>(n));
    d[at + n] = '\r';
    d[at + n + 1] = '\n';
    return at;
}

// n units of p after the whole units of s, then CR LF; returns the unit
// index of the CR LF.
int append_line_units(String& s, const char16_t* p, int n)
{
    AppendTarget target(s, n > 0 && in_buffer(s, p));
    String& t = target.get();
    const int units = t.length >> 1;
    const int64_t bytes = bytes_of_units(static_cast<int64_t>(units) + n) + 4;
    char* d = lengthen_once(t, bytes);
    char16_t* w = reinterpret_cast<char16_t*>(d);
    if (n > 0)
        std::memcpy(w + units, p, static_cast<size_t>(n) * 2);
    w[units + n] = u'\r';
    w[units + n + 1] = u'\n';
    return units + n;
}

int text_length(const char* p) { return cstr_length(p); }
int text_length(const char16_t* p) { return wcstr_length(p); }

// Calls f on every text of a null-terminated list: first (when it is not
// the list's own first entry, pass has_first false), then those of args.
template <class C, class F>
void for_each_text(const C* first, bool has_first, va_list args, F f)
{
    if (has_first) {
        if (!first)
            return;
        f(first);
    }
    va_list walk;
    va_copy(walk, args);
    while (const C* p = va_arg(walk, const C*))
        f(p);
    va_end(walk);
}

// Appends every text of a list, sized once: by the one-shot rule, or with
// exactly `slack` bytes of slack when slack is not negative. The 8-bit form
// appends after every byte, the UTF-16 form after the whole units.
template <class C>
void append_list(String& s, const C* first, bool has_first, va_list args, int slack)
{
    int64_t total = 0;
    bool alias = false;
    for_each_text(first, has_first, args, [&](const C* p) {
        total += static_cast<int64_t>(text_length(p)) * static_cast<int64_t>(sizeof(C));
        alias = alias || in_buffer(s, p);
    });
    if (total < 1)
        return;
    AppendTarget target(s, alias);
    String& t = target.get();
    const int64_t at = sizeof(C) == 1 ? t.length : bytes_of_units(t.length >> 1);
    if (at + total > INT_MAX - 2)
        too_large();
    const int n = static_cast<int>(at + total);
    char* out = (slack >= 0 ? t.set_length_slack(n, slack) : lengthen_once(t, n)) + at;
    for_each_text(first, has_first, args, [&](const C* p) {
        const size_t k = static_cast<size_t>(text_length(p)) * sizeof(C);
        std::memcpy(out, p, k);
        out += k;
    });
}

// a (la bytes) then b (lb bytes): when one is empty the other goes through
// the core edit; else one lengthening for both.
void append_two(String& s, const void* a, int la, const void* b, int lb)
{
    if (la < 1) {
        if (lb > 0)
            s.append_bytes(b, lb);
        return;
    }
    if (lb < 1) {
        s.append_bytes(a, la);
        return;
    }
    AppendTarget target(s, in_buffer(s, a) || in_buffer(s, b));
    String& t = target.get();
    const int at = t.length;
    char* d = lengthen_once(t, static_cast<int64_t>(at) + la + lb);
    std::memcpy(d + at, a, static_cast<size_t>(la));
    std::memcpy(d + at + la, b, static_cast<size_t>(lb));
}

// The same for UTF-16 texts of la and lb units, after the whole units.
void append_two_w(String& s, const char16_t* a, int la, const char16_t* b, int lb)
{
    if (la < 1) {
        if (lb > 0)
            s.append_cstr_w(b, lb);
        return;
    }
    if (lb < 1) {
        s.append_cstr_w(a, la);
        return;
    }
    AppendTarget target(s, in_buffer(s, a) || in_buffer(s, b));
    String& t = target.get();
    const int units = t.length >> 1;
    char* d = lengthen_once(t, bytes_of_units(static_cast<int64_t>(units) + la + lb));
    char16_t* w = reinterpret_cast<char16_t*>(d) + units;
    std::memcpy(w, a, static_cast<size_t>(la) * 2);
    std::memcpy(w + la, b, static_cast<size_t>(lb) * 2);
}

char16_t last_unit(const String& s) { return s.length >= 2 ? s.data_w()[(s.length >> 1) - 1] : 0; }

} // namespace

// ---------------------------------------------------------------------------
// Appending

bool String::append_cstr_w(const char16_t* s, int n)
{
    n = measure_w(s, n);
    if (n < 1)
        return false;
    if (bytes_of_units(n) > INT_MAX - 2)
        too_large();
    return append_bytes(s, n * 2);
}

int String::append_line_cstr(const char* s, int n) { return append_line_bytes(*this, s, measure(s, n)); }

int String::append_line(const String& s) { return append_line_bytes(*this, s.data, s.length); }

int String::append_line_cstr_w(const char16_t* s, int n) { return append_line_units(*this, s, measure_w(s, n)); }

int String::append_line_w(const String& s) { return append_line_units(*this, s.data_w(), s.length >> 1); }

void String::append_int(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    replace_cstr(length, 0, buf);
}

void String::append_int64(int64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    replace_cstr(length, 0, buf);
}

void String::append_int_w(int v)
{
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%d", v);
    char16_t units[16];
    for (int i = 0; i < n; ++i)
        units[i] = static_cast<unsigned char>(buf[i]);
    append_cstr_w(units, n);
}

void String::append_double(double v) { append(from_double(v)); }

void String::append_strs(const char* first, ...)
{
    va_list args;
    va_start(args, first);
    append_list<char>(*this, first, true, args, -1);
    va_end(args);
}

void String::append_strs_va(va_list args) { append_list<char>(*this, nullptr, false, args, 1024); }

void String::append_strs_w(const char16_t* first, ...)
{
    va_list args;
    va_start(args, first);
    append_list<char16_t>(*this, first, true, args, -1);
    va_end(args);
}

void String::append_strs_va_w(va_list args) { append_list<char16_t>(*this, nullptr, false, args, 1024); }

void String::append2_cc(const char* a, const char* b) { append_two(*this, a, cstr_length(a), b, cstr_length(b)); }

void String::append2_sc(const String& a, const char* b) { append_two(*this, a.data, a.length, b, cstr_length(b)); }

void String::append2_cs(const char* a, const String& b) { append_two(*this, a, cstr_length(a), b.data, b.length); }

void String::append2_ss(const String& a, const String& b) { append_two(*this, a.data, a.length, b.data, b.length); }

void String::append2_cc_w(const char16_t* a, const char16_t* b)
{
    append_two_w(*this, a, wcstr_length(a), b, wcstr_length(b));
}

void String::append2_sc_w(const String& a, const char16_t* b)
{
    append_two_w(*this, a.data_w(), a.length >> 1, b, wcstr_length(b));
}

void String::append2_cs_w(const char16_t* a, const String& b)
{
    append_two_w(*this, a, wcstr_length(a), b.data_w(), b.length >> 1);
}

void String::add_line_cstr(const char* s)
{
    if (cstr_is_empty(s))
        return;
    if (in_buffer(*this, s)) {
        const String copy = from_cstr(s);
        end_line();
        append(copy);
        return;
    }
    end_line();
    append_cstr(s);
}

void String::add_line_cstr_w(const char16_t* s)
{
    if (wcstr_is_empty(s))
        return;
    if (in_buffer(*this, s)) {
        String copy;
        copy.set_w(s, KX_ALL);
        end_line_w();
        append_cstr_w(copy.data_w(), copy.length >> 1);
        return;
    }
    end_line_w();
    append_cstr_w(s);
}

// ---------------------------------------------------------------------------
// Line endings and pieces that must stand once

bool String::end_line()
{
    if (length < 1)
        return false;
    const char c = data[length - 1];
    if (c == 0 || is_line_break_char(c))
        return false;
    return append_bytes(k_crlf, 2);
}

bool String::end_line_w()
{
    // A text without a whole unit counts as empty.
    if (length < 2)
        return false;
    const char16_t c = last_unit(*this);
    if (c == 0 || is_line_break_unit(c))
        return false;
    return append_cstr_w(k_crlf_w, 2);
}

bool String::end_line_always()
{
    if (length > 0 && is_line_break_char(data[length - 1]))
        return false;
    return append_bytes(k_crlf, 2);
}

bool String::end_line_always_w()
{
    if (length >= 2 && is_line_break_unit(last_unit(*this)))
        return false;
    return append_cstr_w(k_crlf_w, 2);
}

bool String::begin_line()
{
    if (length > 0 && is_line_break_char(data[0]))
        return false;
    return replace(0, 0, k_crlf, 2);
}

bool String::end_with_blank_line()
{
    const int k = count_trailing_line_breaks();
    if (k == 0 && length > 0)
        return append_bytes("\r\n\r\n", 4);
    if (k == 1)
        return append_bytes(k_crlf, 2);
    return false;
}

bool String::end_with_blank_line_w()
{
    const int k = count_trailing_line_breaks_w();
    if (k == 0 && length >= 2)
        return append_cstr_w(u"\r\n\r\n", 4);
    if (k == 1)
        return append_cstr_w(k_crlf_w, 2);
    return false;
}

bool String::end_with_two_line_breaks()
{
    const int k = count_trailing_line_breaks();
    if (k >= 2)
        return false;
    return append_bytes("\r\n\r\n", 2 * (2 - k));
}

bool String::prepend_char_once(char c)
{
    if (length > 0 && data[0] == c)
        return false;
    return replace(0, 0, &c, 1);
}

bool String::prepend_char_once_w(char16_t c)
{
    if (length >= 2 && data_w()[0] == c)
        return false;
    return replace(0, 0, &c, 2);
}

bool String::prepend_cstr_once(const char* s)
{
    const int n = cstr_length(s);
    if (n < 1 || starts_with_cstr(s))
        return false;
    return replace(0, 0, s, n);
}

bool String::prepend_cstr_once_w(const char16_t* s, int n)
{
    const int have = wcstr_length(s);
    if (n > have)
        n = have;
    if (n < 1 || starts_with_cstr_i_w(s, n))
        return false;
    return replace(0, 0, s, n * 2);
}

bool String::append_char_once(char c)
{
    if (length > 0 && data[length - 1] == c)
        return false;
    return append_bytes(&c, 1);
}

bool String::append_char_once_w(char16_t c)
{
    if (length >= 2 && last_unit(*this) == c)
        return false;
    return append_char_w(c);
}

bool String::append_cstr_once(const char* s)
{
    const int n = cstr_length(s);
    if (n < 1 || ends_with_cstr(s))
        return false;
    return append_bytes(s, n);
}

bool String::append_cstr_once_w(const char16_t* s)
{
    const int n = wcstr_length(s);
    if (n < 1 || ends_with_cstr_w(s))
        return false;
    return append_cstr_w(s, n);
}

// ---------------------------------------------------------------------------
// Text boxes

namespace {

// The characters of a box style in the order frame_with_chars takes them:
// left, right, top, bottom, top-left, bottom-left, top-right, bottom-right.
// Bytes above 127 are code page 437 box-drawing characters.
const char k_box_styles[13][8] = {
    {'*', '*', '*', '*', '*', '*', '*', '*'},
    {'+', '+', '+', '+', '+', '+', '+', '+'},
    {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'},
    {'#', '#', '#', '#', '#', '#', '#', '#'},
    {'?', '?', '?', '?', '?', '?', '?', '?'},
    {'!', '!', '!', '!', '!', '!', '!', '!'},
    {'|', '|', '-', '-', '/', '\\', '\\', '/'},
    {'X', 'X', 'X', 'X', '/', '\\', '\\', '/'},
    {'|', '|', '-', '-', 'O', 'O', 'O', 'O'},
    {'[', ']', '-', '-', '-', '-', '-', '-'},
    {'[', ']', '=', '=', '=', '=', '=', '='},
    {'<', '>', '-', '-', ' ', ' ', ' ', ' '},
    {'\xBA', '\xBA', '\xCD', '\xCD', '\xC9', '\xC8', '\xBB', '\xBC'},
};

} // namespace

bool String::frame_with_box(int style)
{
    if (style < 0 || style > 12)
        return false;
    const char* c = k_box_styles[style];
    return frame_with_chars(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

bool String::frame_with_chars(char left, char right, char top, char bottom, char top_left, char bottom_left,
                              char top_right, char bottom_right)
{
    Vector<String> lines;
    split(lines, nullptr, 7);
    int w = 0;
    for (int i = 0; i < lines.count; ++i)
        w = max_int(w, lines.get(i)->length);
    if (lines.count < 1 || w < 1)
        return false;
    // Every row is w + 4 bytes and all but the last end with CR LF.
    const int64_t rows = static_cast<int64_t>(lines.count) + 2;
    const int64_t total = rows * (w + 4) + (rows - 1) * 2;
    if (total > INT_MAX - 2)
        too_large();
    String box;
    box.reserve(static_cast<int>(total) + 2);
    const auto edge = [&box, w](char first, char fill, char last) {
        box.append_bytes(&first, 1);
        box.replace_fill(box.length, 0, fill, w + 2);
        box.append_bytes(&last, 1);
    };
    edge(top_left, top, top_right);
    box.append_bytes(k_crlf, 2);
    for (int i = 0; i < lines.count; ++i) {
        String& line = *lines.get(i);
        line.pad_to_width(w);
        const char before[2] = {left, ' '};
        const char after[4] = {' ', right, '\r', '\n'};
        box.append_bytes(before, 2);
        box.append(line);
        box.append_bytes(after, 4);
    }
    edge(bottom_left, bottom, bottom_right);
    take(box);
    return true;
}

} // namespace kx
