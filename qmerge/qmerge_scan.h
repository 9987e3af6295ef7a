#pragma once
// Reading Q-Merge code: the small scanning steps that the template and the
// expression layers share. Code is a MemoryStream over one code block; its
// position is the offset that error reports give (0: just behind "[[").
// Bytes beyond the end read as 0, so a zero byte inside the code is told
// from the end only by at_end.

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ostrel::qm {

inline int offset(const kx::MemoryStream& code) { return static_cast<int>(code.position); }

inline bool at_end(const kx::MemoryStream& code) { return code.position >= code.data.length; }

inline int peek(const kx::MemoryStream& code, int ahead = 0)
{
    const int64_t p = code.position + ahead;
    return p >= 0 && p < code.data.length ? static_cast<uint8_t>(code.data.data[p]) : 0;
}

inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Names in expressions: a letter, "_" or a byte of 128 and above first, then
// those and digits.
inline bool is_name_start(int c) { return is_letter(c) || c == '_' || c >= 128; }
inline bool is_name_char(int c) { return is_name_start(c) || is_digit(c); }

// Names that var and function definitions make: ASCII letters, digits and
// "_", not beginning with a digit.
inline bool is_var_start(int c) { return is_letter(c) || c == '_'; }
inline bool is_var_char(int c) { return is_var_start(c) || is_digit(c); }

// Copies n bytes into s, in the buffer it has when they fit: for lookup
// keys, which are set for every name an expression reads.
inline void set_reusing(kx::String& s, const char* p, int n)
{
    if (p == s.data && n == s.length)
        return;
    if (n > 0 && n <= s.capacity - 2) {
        std::memcpy(s.data, p, static_cast<size_t>(n));
        s.data[n] = 0;
        s.data[n + 1] = 0;
        s.length = n;
    } else {
        s.set(p, n);
    }
}

// Reads a run of bytes that pass `more` after a first byte that passes
// `first`; false, and nothing read, when the first does not.
// out keeps its buffer when the run fits it: names are read for every
// value an expression looks up.
template <class First, class More>
bool read_run(kx::MemoryStream& code, kx::String& out, First first, More more)
{
    if (at_end(code) || !first(peek(code))) {
        out.free();
        return false;
    }
    const int64_t start = code.position;
    do
        ++code.position;
    while (!at_end(code) && more(peek(code)));
    set_reusing(out, code.data.data + start, static_cast<int>(code.position - start));
    return true;
}

inline bool read_var_name(kx::MemoryStream& code, kx::String& out)
{
    return read_run(code, out, is_var_start, is_var_char);
}

inline bool read_name(kx::MemoryStream& code, kx::String& out)
{
    return read_run(code, out, is_name_start, is_name_char);
}

// A name with an optional "-" before and after it ("-Now-"): the names that
// let assigns and that variable parameters pass.
inline bool read_dash_name(kx::MemoryStream& code, kx::String& out)
{
    const int64_t start = code.position;
    if (peek(code) == '-')
        ++code.position;
    kx::String name;
    if (!read_name(code, name)) {
        code.position = start;
        out.free();
        return false;
    }
    if (peek(code) == '-' && !at_end(code))
        ++code.position;
    out.set(code.data.data + start, static_cast<int>(code.position - start));
    return true;
}

// A keyword (given in lower case) in any case, followed by one blank, which
// is taken with it: "or" and "and".
inline bool match_word(kx::MemoryStream& code, std::string_view word)
{
    const int n = static_cast<int>(word.size());
    for (int i = 0; i < n; ++i) {
        const int c = peek(code, i);
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != word[static_cast<size_t>(i)])
            return false;
    }
    if (code.position + n >= code.data.length || !is_blank(peek(code, n)))
        return false;
    code.position += n + 1;
    return true;
}

// Past a "//" comment: to the end of its line, the line break left.
inline void skip_line_comment(kx::MemoryStream& code)
{
    while (!at_end(code) && peek(code) != '\r' && peek(code) != '\n')
        ++code.position;
}

inline std::string_view view_of(const kx::String& s)
{
    return {s.data ? s.data : "", static_cast<size_t>(s.length)};
}

// The index of needle in text from `from` on, or -1.
inline int find_text(const kx::String& text, int64_t from, std::string_view needle)
{
    if (from < 0 || from > text.length)
        return -1;
    const size_t at = view_of(text).find(needle, static_cast<size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// "" for a String without a buffer, so that texts can go to "%s".
inline const char* text_of(const kx::String& s) { return s.data ? s.data : ""; }

} // namespace ostrel::qm
