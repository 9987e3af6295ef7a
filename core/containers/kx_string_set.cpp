// Setting a String from other text: exact and fixed capacities, prefixes
// of C strings, several pieces at once, widening and narrowing, the other
// byte order and byte-order marks; and the helpers over lists of Strings.
//
// Every setter accepts a source inside this String: the result is built in
// a separate buffer (or in place) before the old one goes.

#include "core/containers/kx_string_set.h"

#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"
#include "core/streams/kx_stream.h"

#include <climits>
#include <cstring>
#include <type_traits>

namespace kx {

namespace {

// Builds Strings from other text, mostly by measuring the source, refusing a size above INT_MAX -
// 2, and then writing into a buffer made for the result. The upper limit leaves room for the two
// zero bytes kept after the text, which end it both as 8-bit and as UTF-16. Wide setters count in
// units and convert to bytes before sharing code with the 8-bit ones. The joining and appending
// list helpers walk the container twice, once to total the lengths and once to copy, so the list
// must not change in between.
[[noreturn]] void too_large() { out_of_memory_raise(INT_MAX); }

// The addresses are compared as integers because C++ leaves the order of unrelated pointers
// unspecified. The whole capacity counts, not just the text, since a reallocation would invalidate
// a pointer anywhere in the block.
bool in_buffer(const String& s, const void* p)
{
    if (!s.data || !p)
        return false;
    auto q = reinterpret_cast<uintptr_t>(p);
    auto begin = reinterpret_cast<uintptr_t>(s.data);
    return q >= begin && q < begin + static_cast<uintptr_t>(s.capacity);
}

// A count as the convention reads it: KX_ALL up to the zero, null or below
// 1 nothing.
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

// Bytes of n units, refusing what the fields cannot hold.
int unit_bytes(int n)
{
    // The product is taken in 64 bits so that it cannot wrap before the test. The largest count
    // accepted is 1,073,741,822 units (2,147,483,644 bytes); one unit more is refused.
    if (static_cast<int64_t>(n) * 2 > INT_MAX - 2)
        too_large();
    return n * 2;
}

int text_length(const char* p) { return cstr_length(p); }
int text_length(const char16_t* p) { return wcstr_length(p); }

// The concatenation of a null-terminated list (first, when has_first, then
// the entries of args), sized once by set_length's rule.
template <class C>
String concat_list(const C* first, bool has_first, va_list args)
{
    String out;
    // A null first argument is itself the end of the list, so args must not be read after it.
    if (has_first && !first)
        return out;
    int64_t total = has_first ? text_length(first) : 0;
    va_list walk;
    // Both passes walk a copy of args, because reading a va_list uses it up and the list is needed
    // once for measuring and once for copying.
    va_copy(walk, args);
    while (const C* p = va_arg(walk, const C*))
        total += text_length(p);
    va_end(walk);
    // Up to here total counts characters; from here on it counts bytes. For u"ab" and u"c" it goes
    // from 3 to 6.
    total *= static_cast<int64_t>(sizeof(C));
    if (total < 1)
        return out;
    if (total > INT_MAX - 2)
        too_large();
    char* d = out.set_length(static_cast<int>(total));
    // d is captured by reference, so each call leaves it where the next text starts. The lengths
    // are measured again here and must match the first pass, or the copy would not fit the size
    // already set.
    const auto put = [&d](const C* p) {
        const size_t k = static_cast<size_t>(text_length(p)) * sizeof(C);
        std::memcpy(d, p, k);
        d += k;
    };
    if (has_first)
        put(first);
    va_copy(walk, args);
    while (const C* p = va_arg(walk, const C*))
        put(p);
    va_end(walk);
    return out;
}

// s becomes a (na bytes) then b (nb bytes): the other alone when one is
// empty, else with exact capacity.
void set_two(String& s, const void* a, int na, const void* b, int nb)
{
    // A null part counts as empty whatever length came with it.
    if (!a)
        na = 0;
    if (!b)
        nb = 0;
    if (na < 1 || nb < 1) {
        if (na > 0)
            s.set(a, na);
        else
            s.set(b, nb);
        return;
    }
    const int64_t total = static_cast<int64_t>(na) + nb;
    if (total > INT_MAX - 2)
        too_large();
    String fresh;
    // When either part lies in s's own buffer, resizing s could move it or the first copy could
    // overwrite the second part before it is read. The result then goes into fresh, and s takes it
    // over only after both copies.
    String& t = in_buffer(s, a) || in_buffer(s, b) ? fresh : s;
    char* d = t.set_length_exact(static_cast<int>(total));
    std::memcpy(d, a, static_cast<size_t>(na));
    std::memcpy(d + na, b, static_cast<size_t>(nb));
    if (&t == &fresh)
        s.take(fresh);
}

// The index of the first character of the zero-terminated s that stop
// accepts; its length when there is none.
template <class C, class Stop>
int first_stop(const C* s, Stop stop)
{
    int i = 0;
    // The character goes through its own unsigned type first, so a char of 0xA0 reaches stop as
    // 160 and not as a huge value made by sign extension. The zero is tested before stop, so a
    // stop function never sees it.
    while (s[i] && !stop(static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(s[i]))))
        ++i;
    return i;
}

bool line_break(unsigned c) { return c == '\r' || c == '\n'; }

bool address_end(unsigned c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '?' || c == 0xA0;
}

} // namespace

// ---------------------------------------------------------------------------
// Exact and fixed capacity

void String::set_compact(const void* p, int n)
{
    // From here n is a real byte count, so the nested call below does not measure the text again.
    n = measure(static_cast<const char*>(p), n);
    if (n < 1) {
        free();
        return;
    }
    // fresh has no buffer yet, so the nested call cannot take this branch again and the recursion
    // ends after one level. This is also the path of a String assigned to itself, which rebuilds
    // it at exact capacity.
    if (in_buffer(*this, p)) {
        String fresh;
        fresh.set_compact(p, n);
        take(fresh);
        return;
    }
    std::memcpy(set_length_exact(n), p, static_cast<size_t>(n));
}

void String::assign_compact(const String& other) { set_compact(other.data, other.length); }

void String::set_compact_cstr(const char* s) { set_compact(s, KX_ALL); }

void String::set_compact_w(const char16_t* p, int n) { set_compact(p, unit_bytes(measure_w(p, n))); }

void String::set_compact_cstr_w(const char16_t* s) { set_compact_w(s, KX_ALL); }

bool String::set_exact_or_null(const void* p, int n)
{
    n = measure(static_cast<const char*>(p), n);
    // An empty source is a success, so false is left to mean that the text did not fit or could
    // not be allocated.
    if (n < 1) {
        free();
        return true;
    }
    if (in_buffer(*this, p)) {
        String fresh;
        const bool ok = fresh.set_exact_or_null(p, n);
        // The result is taken over even when the allocation failed, so the old text is gone in
        // that case too, just as on the direct path below.
        take(fresh);
        return ok;
    }
    // The limit is tested first so that n + 2 cannot overflow.
    if (n > INT_MAX - 2 || !realloc_or_null(n + 2)) {
        free();
        return false;
    }
    std::memcpy(data, p, static_cast<size_t>(n));
    length = n;
    data[n] = 0;
    data[n + 1] = 0;
    return true;
}

bool String::assign_exact_or_null(const String& other) { return set_exact_or_null(other.data, other.length); }

void String::set_exact_cstr(const char* s) { set_compact(s, cstr_length_safe(s)); }

void String::set_exact_cstr_w(const char16_t* s) { set_compact(s, unit_bytes(wcstr_length_units(s))); }

void String::set_within_capacity(const void* p, int n)
{
    // Without room for the two closing zero bytes nothing is written, and the String stays as it
    // was.
    if (capacity < 2)
        return;
    n = measure(static_cast<const char*>(p), n);
    // The text is cut, not refused: with a capacity of 8, a source of 10 bytes keeps its first 6.
    if (n > capacity - 2)
        n = capacity - 2;
    // The source may overlap the buffer, since no separate one is built here, hence memmove. The
    // test also keeps a null p away from the call.
    if (n > 0)
        std::memmove(data, p, static_cast<size_t>(n));
    length = n;
    data[n] = 0;
    data[n + 1] = 0;
}

void String::set_within_capacity_from(const String& other) { set_within_capacity(other.data, other.length); }

// ---------------------------------------------------------------------------
// Prefixes of C strings

void String::set_cstr_max(const char* s, int n) { set(s, cstr_length_max(s, n)); }

void String::set_cstr_max_w(const char16_t* s, int n) { set_w(s, wcstr_length_max(s, n)); }

bool String::set_until_char(const char* s)
{
    const int i = cstr_index_of_char(s, ':');
    // With no colon the String keeps its old text, unlike set_up_to_delimiter, which empties it.
    if (i < 0)
        return false;
    set(s, i);
    return true;
}

void String::set_to_line_end(const char* s)
{
    if (!s) {
        free();
        return;
    }
    set(s, first_stop(s, line_break));
}

void String::set_to_line_end_w(const char16_t* s)
{
    if (!s) {
        free();
        return;
    }
    set_w(s, first_stop(s, line_break));
}

bool String::set_up_to_delimiter(const char* s)
{
    if (!s) {
        free();
        return false;
    }
    const int i = first_stop(s, [](unsigned c) {
        return c == '"' || c == ' ' || c == '\r' || c == '\n' || c == ';' || c == '<' || c == '=';
    });
    // Stopping on the zero means that no delimiter was found, and the whole text is rejected.
    // "name=5" gives "name" and true; "name" alone gives an empty String and false.
    if (!s[i]) {
        free();
        return false;
    }
    set(s, i);
    return true;
}

void String::set_cstr_until_any_of(const char* s)
{
    if (!s) {
        free();
        return;
    }
    set(s, first_stop(s, address_end));
}

void String::set_cstr_until_any_of_w(const char16_t* s)
{
    if (!s) {
        free();
        return;
    }
    set_w(s, first_stop(s, address_end));
}

// ---------------------------------------------------------------------------
// Several pieces

void String::set_strs(const char* first, ...)
{
    va_list args;
    va_start(args, first);
    String out = concat_list<char>(first, true, args);
    va_end(args);
    // The arguments may point into this String, so its old buffer is replaced only after the last
    // of them has been copied.
    take(out);
}

void String::set_strs_w(const char16_t* first, ...)
{
    va_list args;
    va_start(args, first);
    String out = concat_list<char16_t>(first, true, args);
    va_end(args);
    take(out);
}

void String::set_strs_va(va_list args)
{
    String out;
    out.append_strs_va(args);
    take(out);
}

void String::set_strs_va_w(va_list args)
{
    String out;
    out.append_strs_va_w(args);
    take(out);
}

void String::set_concat_cc(const char* a, const char* b) { set_two(*this, a, cstr_length(a), b, cstr_length(b)); }

void String::set_concat_sc(const String& a, const char* b) { set_two(*this, a.data, a.length, b, cstr_length(b)); }

void String::set_concat_cs(const char* a, const String& b) { set_two(*this, a, cstr_length(a), b.data, b.length); }

void String::set_concat_ss(const String& a, const String& b) { set_two(*this, a.data, a.length, b.data, b.length); }

void String::set_concat_cc_w(const char16_t* a, const char16_t* b)
{
    set_two(*this, a, unit_bytes(wcstr_length(a)), b, unit_bytes(wcstr_length(b)));
}

void String::set_concat_cs_w(const char16_t* a, const String& b)
{
    // Clearing the lowest bit drops an odd last byte, so a String of 5 bytes gives 4, that is 2
    // whole units.
    set_two(*this, a, unit_bytes(wcstr_length(a)), b.data, b.length & ~1);
}

void String::set_concat_sc_w(const String& a, const char16_t* b)
{
    set_two(*this, a.data, a.length & ~1, b, unit_bytes(wcstr_length(b)));
}

void String::set_concat_bytes(const void* a, int n, const void* b, int m)
{
    set_two(*this, a, measure(static_cast<const char*>(a), n), b, measure(static_cast<const char*>(b), m));
}

void String::set_repeated() { set("* ", 2); }

void String::set_char_w(char16_t u) { set(&u, 2); }

String String::from_cstr(const char* s)
{
    String out;
    out.set(s, KX_ALL);
    return out;
}

String String::from_strs(const char* first, ...)
{
    va_list args;
    va_start(args, first);
    String out = concat_list<char>(first, true, args);
    va_end(args);
    return out;
}

String String::from_strs_w(const char16_t* first, ...)
{
    va_list args;
    va_start(args, first);
    String out = concat_list<char16_t>(first, true, args);
    va_end(args);
    return out;
}

// With has_first false, the null passed as first is not read as the end of the list. Only copies
// of args are walked, so the caller's own list is not advanced.
String String::from_strs_va_w(va_list args) { return concat_list<char16_t>(nullptr, false, args); }

// Only the three fields change hands: no text is copied and nothing is allocated. A pointer into
// either text stays valid but now belongs to the other String.
void String::swap(String& other)
{
    char* d = data;
    const int n = length, c = capacity;
    data = other.data;
    length = other.length;
    capacity = other.capacity;
    other.data = d;
    other.length = n;
    other.capacity = c;
}

// ---------------------------------------------------------------------------
// 8-bit and UTF-16

void String::set_widened(const char* s) { set_widened_n(s, KX_ALL); }

void String::set_widened_n(const char* s, int n)
{
    n = measure(s, n);
    if (n < 1) {
        free();
        return;
    }
    const int bytes = unit_bytes(n);
    // Widening in place from the front would overwrite bytes still to be read, as each one becomes
    // two, so a source inside the buffer is widened into a separate String.
    if (in_buffer(*this, s)) {
        String fresh;
        fresh.set_widened_n(s, n);
        take(fresh);
        return;
    }
    wide_from_bytes_copy(s, reinterpret_cast<char16_t*>(set_length(bytes)), n);
}

void String::set_widened_string(const String& s) { set_widened_n(s.data, s.length); }

void String::set_low_bytes_w(const char16_t* p, int n)
{
    n = measure_w(p, n);
    if (n < 1) {
        free();
        return;
    }
    // Only a source that starts exactly at the buffer and lies within the current text is narrowed
    // in place. Each unit keeps just its low byte, so 0x0142 becomes 0x42.
    if (p == data_w() && n <= (length >> 1)) {
        // Narrowing front to back never overtakes the units still to read.
        for (int i = 0; i < n; ++i)
            data[i] = static_cast<char>(p[i] & 0xFF);
        // The length is cut only now, after the loop has read every unit.
        set_length(n);
        return;
    }
    if (in_buffer(*this, p)) {
        String fresh;
        fresh.set_low_bytes_w(p, n);
        take(fresh);
        return;
    }
    wide_low_bytes_copy(p, set_length(n), n);
}

// The shift gives the number of whole units, so an odd last byte is ignored.
void String::set_low_bytes(const String& s) { set_low_bytes_w(s.data_w(), s.length >> 1); }

void String::set_swapped_w(const char16_t* p, int n)
{
    n = measure_w(p, n);
    if (n < 1) {
        free();
        return;
    }
    const int bytes = unit_bytes(n);
    // The text is first cut to the n units wanted, because byte_swap_w takes no count and works on
    // the String itself.
    if (p == data_w() && n <= (length >> 1)) {
        set_length(bytes);
        byte_swap_w();
        return;
    }
    if (in_buffer(*this, p)) {
        String fresh;
        fresh.set_swapped_w(p, n);
        take(fresh);
        return;
    }
    wmem_copy_swapped(reinterpret_cast<char16_t*>(set_length(bytes)), p, n);
}

// ---------------------------------------------------------------------------
// Byte-order marks

int String::bom_kind() const
{
    int i = 0;
    return read_bom_at(i);
}

// index moves past a mark only when one is found; otherwise it stays as it was. ENCODING_ASCII
// therefore also stands for no mark, for a negative index and for too few bytes left.
int String::read_bom_at(int& index) const
{
    const int i = index;
    if (i < 0)
        return ENCODING_ASCII;
    const auto byte = [this](int k) { return static_cast<unsigned char>(data[k]); };
    if (i <= length - 2) {
        // The two bytes are put together low byte first, whatever the machine's own order. FF FE
        // gives 0xFEFF, the little-endian mark, and FE FF gives 0xFFFE, the big-endian one.
        const unsigned v = byte(i) | (byte(i + 1) << 8);
        if (v == 0xFEFF || v == 0xFFFE) {
            index = i + 2;
            return v == 0xFEFF ? ENCODING_UNICODE_LE : ENCODING_UNICODE_BE;
        }
    }
    if (i <= length - 3 && byte(i) == 0xEF && byte(i + 1) == 0xBB && byte(i + 2) == 0xBF) {
        index = i + 3;
        return ENCODING_UTF8;
    }
    return ENCODING_ASCII;
}

int String::strip_bom()
{
    int i = 0;
    const int kind = read_bom_at(i);
    // i is 0 without a mark, 2 after a UTF-16 one and 3 after a UTF-8 one, so exactly the mark's
    // bytes go.
    remove_first(i);
    return kind;
}

// ---------------------------------------------------------------------------
// Lists of Strings

namespace {

template <class C>
int split_zeros(const String& s, Container<String>& list)
{
    const C* t = reinterpret_cast<const C*>(s.data);
    // For UTF-16 the division leaves out an odd last byte.
    const int n = static_cast<int>(s.length / static_cast<int>(sizeof(C)));
    int added = 0;
    for (int i = 0; i < n;) {
        int end = i;
        // The end of the String closes a part as a zero does: "ab", zero, "c" gives two parts,
        // while "a", zero, zero, "b" gives only "a".
        while (end < n && t[end])
            ++end;
        // An empty part (two zeros in a row, or one at the start) ends the
        // list.
        if (end == i)
            break;
        // The cast selects the pointer form of add, where null asks for a new empty element, which
        // is then filled in place.
        list.add(static_cast<const String*>(nullptr))->set(t + i, (end - i) * static_cast<int>(sizeof(C)));
        ++added;
        i = end + 1;
    }
    return added;
}

// Calls f on every String of the list, first to last.
template <class F>
void for_each_string(const Container<String>& list, F f)
{
    IterState state;
    if (!list.iter_start(state))
        return;
    while (String* s = list.iter_next(state))
        f(*s);
}

// The total length, refusing what a String cannot hold.
int checked_total(const Container<String>& list, int64_t extra_each, int64_t base)
{
    // The sum is kept in 64 bits so that many long Strings cannot wrap it before the limit is
    // tested.
    int64_t total = base;
    for_each_string(list, [&](const String& s) { total += s.length + extra_each; });
    if (total > INT_MAX - 2)
        too_large();
    return static_cast<int>(total);
}

void join(String& out, const Container<String>& list, bool reverse)
{
    const int total = checked_total(list, 0, 0);
    if (total < 1) {
        out.free();
        return;
    }
    MemoryStream stream;
    // Room for everything at once: the stream then never reallocates.
    stream.data.reserve(total + 2);
    IterState state;
    if (reverse ? list.iter_start_back(state) : list.iter_start(state))
        while (String* s = reverse ? list.iter_prev(state) : list.iter_next(state))
            stream.write(s->data, s->length);
    // out is replaced only after everything has been written to the stream, which is what lets it
    // be an entry of the list.
    out.take(stream.data);
}

} // namespace

int String::split_at_zeros(Container<String>& list) const { return split_zeros<char>(*this, list); }

int String::split_at_zeros_w(Container<String>& list) const { return split_zeros<char16_t>(*this, list); }

void string_list_join(String& out, const Container<String>& list) { join(out, list, false); }

void string_list_join_reverse(String& out, const Container<String>& list) { join(out, list, true); }

void string_list_append_all(const Container<String>& list, String& s)
{
    // The old length is kept because set_length changes it, and it marks both where the new text
    // starts and how much of s is its own text. With s "ab" and a list of s and "c", the total is
    // 2 + 2 + 1 = 5 and s becomes "ababc".
    const int at = s.length;
    const int total = checked_total(list, 0, at);
    if (total == at)
        return;
    char* d = s.set_length(total) + at;
    for_each_string(list, [&](const String& e) {
        // s itself may be in the list: its text is the first `at` bytes.
        const int n = &e == &s ? at : e.length;
        if (n > 0)
            std::memcpy(d, e.data, static_cast<size_t>(n));
        d += n;
    });
}

void string_list_join_crlf_w(const Container<String>& list, String& s)
{
    const int at = s.length & ~1;
    int64_t total = at;
    for_each_string(list, [&](const String& e) { total += (e.length & ~1) + 4; });
    // Even an empty entry adds 4 bytes for its line break, so the totals are equal only for an
    // empty list, and s is then left untouched.
    if (total == at)
        return;
    if (total > INT_MAX - 2)
        too_large();
    // Writing starts after the last whole unit. If s has 5 bytes and the entries 6 and 3, at is 4,
    // the total is 4 + 10 + 6 = 20, and the fifth byte of s is overwritten.
    char* d = s.set_length(static_cast<int>(total)) + at;
    for_each_string(list, [&](const String& e) {
        // s itself may be in the list: its units are the first `at` bytes.
        const int n = &e == &s ? at : (e.length & ~1);
        if (n > 0)
            std::memcpy(d, e.data, static_cast<size_t>(n));
        static const char16_t crlf[2] = {u'\r', u'\n'};
        std::memcpy(d + n, crlf, 4);
        d += n + 4;
    });
}

// The sum is 64-bit and has no upper limit here, so it may be more than one String can hold.
int64_t string_list_total_length(const Container<String>& list)
{
    int64_t total = 0;
    for_each_string(list, [&total](const String& s) { total += s.length; });
    return total;
}

int string_list_add_cstrs(Container<String>& list, const char* const* texts)
{
    int added = 0;
    if (texts)
        for (; texts[added]; ++added)
            list.add(static_cast<const String*>(nullptr))->set(texts[added], KX_ALL);
    return added;
}

int string_list_add_cstrs_va(Container<String>& list, const char* first, ...)
{
    if (!first)
        return 0;
    // first is a named parameter and not part of the variable arguments, so it is added on its own
    // before the walk.
    list.add(static_cast<const String*>(nullptr))->set(first, KX_ALL);
    int added = 1;
    va_list args;
    va_start(args, first);
    while (const char* p = va_arg(args, const char*)) {
        list.add(static_cast<const String*>(nullptr))->set(p, KX_ALL);
        ++added;
    }
    va_end(args);
    return added;
}

int string_list_find_i(const Container<String>& list, const char* text)
{
    int i = 0, found = -1;
    for_each_string(list, [&](const String& s) {
        // The walk cannot be stopped early, so testing found first keeps the earliest match and
        // skips the comparison for the entries after it.
        if (found < 0 && s.equals_cstr_i(text))
            found = i;
        ++i;
    });
    return found;
}

int string_list_find_i_w(const Container<String>& list, const char16_t* text)
{
    int i = 0, found = -1;
    for_each_string(list, [&](const String& s) {
        if (found < 0 && s.equals_cstr_i_w(text))
            found = i;
        ++i;
    });
    return found;
}

bool string_list_remove_i(Container<String>& list, const char* text)
{
    IterState state;
    if (!list.iter_start(state))
        return false;
    // state stands at the entry iter_next has just returned, and remove_at uses it to know which
    // one to remove. The function returns at once, so the walk never continues from a state whose
    // entry is gone.
    while (String* s = list.iter_next(state))
        if (s->equals_cstr_i(text))
            return list.remove_at(state);
    return false;
}

} // namespace kx
