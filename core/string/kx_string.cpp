#include "core/string/kx_string.h"

#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// The fields are 32-bit: a buffer they cannot describe cannot be had.
[[noreturn]] void too_large() { out_of_memory_raise(INT_MAX); }

// A length of n units as bytes, or -1 when the fields cannot hold it.
int64_t unit_bytes(int n) { return static_cast<int64_t>(n) * 2; }

// Up to this size a growing buffer is moved to a new block by hand.
constexpr int k_small_block = 1024;

// Frees a temporary copy however the edit ends.
struct TempCopy {
    char* block = nullptr;
    ~TempCopy() { std::free(block); }
};

} // namespace

int64_t string_capacity_for(int n)
{
    if (n < 64)
        return static_cast<int64_t>(n) + 2;
    if (n < 16384)
        return static_cast<int64_t>(n) + 40;
    return static_cast<int64_t>(n) + 1024;
}

int64_t string_slack_for_edit(int n)
{
    if (n < 128)
        return static_cast<int64_t>(n) + 14;
    if (n < 4096)
        return static_cast<int64_t>(n) + 48;
    if (n < 16384)
        return static_cast<int64_t>(n) + 96;
    return static_cast<int64_t>(n) + 2048;
}

// ---------------------------------------------------------------------------
// Construction, ownership

void String::free()
{
    std::free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
}

void String::clear()
{
    length = 0;
    if (capacity >= 1)
        data[0] = 0;
    if (capacity >= 2)
        data[1] = 0;
}

void String::take(String& other)
{
    if (&other == this)
        return;
    free();
    length = other.length;
    capacity = other.capacity;
    data = other.detach();
}

char* String::detach()
{
    char* p = data;
    data = nullptr;
    length = 0;
    capacity = 0;
    return p;
}

void String::take_buffer(char* block, int n)
{
    free();
    if (n < 1) {
        std::free(block);
        return;
    }
    if (!block)
        return;
    if (n > INT_MAX - 2) {
        std::free(block);
        too_large();
    }
    data = static_cast<char*>(mem_realloc(block, n + 2));
    length = n;
    capacity = n + 2;
    terminate_at(n);
}

void String::take_buffer_w(char16_t* block, int n)
{
    if (n >= 1 && unit_bytes(n) > INT_MAX - 2) {
        free();
        std::free(block);
        too_large();
    }
    take_buffer(reinterpret_cast<char*>(block), n < 1 ? 0 : n * 2);
}

// ---------------------------------------------------------------------------
// Setting and assigning

void String::set(const void* src, int n)
{
    if (n == KX_ALL)
        n = cstr_length(static_cast<const char*>(src));
    if (!src || n < 1) {
        free();
        return;
    }
    if (contains_ptr(src))
        keep_range(static_cast<int>(static_cast<const char*>(src) - data), n);
    else
        replace(0, KX_ALL, src, n);
}

void String::set_w(const char16_t* src, int n)
{
    if (n == KX_ALL)
        n = wcstr_length(src);
    if (!src || n < 1) {
        free();
        return;
    }
    if (unit_bytes(n) > INT_MAX - 2)
        too_large();
    set(src, n * 2);
}

void String::assign_edit(const String& other)
{
    if (&other == this)
        return;
    set(other.data, other.length);
}

void String::set_bytes_until_zero(const char* src, int n)
{
    if (!src || n < 1) {
        free();
        return;
    }
    const void* zero = std::memchr(src, 0, static_cast<size_t>(n));
    set(src, zero ? static_cast<int>(static_cast<const char*>(zero) - src) : n);
}

bool String::contains_ptr(const void* q) const
{
    if (!data)
        return false;
    auto p = reinterpret_cast<uintptr_t>(q);
    auto begin = reinterpret_cast<uintptr_t>(data);
    return p >= begin && p < begin + static_cast<uintptr_t>(length);
}

void String::keep_range(int pos, int count)
{
    int64_t p = pos, c = count;
    if (p < 0) {
        c += p;
        p = 0;
    }
    // A range with nothing in it keeps nothing.
    if (c < 0)
        c = 0;
    if (p + c <= length)
        replace(static_cast<int>(p + c), KX_ALL, nullptr, 0);
    remove_first(static_cast<int>(p));
}

void String::keep_range_w(int pos, int count)
{
    int64_t p = unit_bytes(pos), c = unit_bytes(count);
    if (p < 0) {
        c += p;
        p = 0;
    }
    if (c < 0)
        c = 0;
    if (p > INT_MAX)
        p = INT_MAX;
    if (p + c > INT_MAX)
        c = INT_MAX - p;
    keep_range(static_cast<int>(p), static_cast<int>(c));
}

// ---------------------------------------------------------------------------
// The core edit

bool String::make_room(int pos, int count, int n)
{
    if (pos < 0 || pos > length)
        return false;
    if (count > 0) {
        if (n < 0)
            return false;
        if (count > length - pos)
            count = length - pos;
    } else {
        if (n <= 0)
            return false;
        count = 0;
    }
    const int tail = length - pos - count;

    if (pos + count >= length) {
        // The range reaches the end: only the length changes.
        const int64_t m = static_cast<int64_t>(pos) + n;
        if (m > INT_MAX - 2)
            too_large();
        set_length_slack(static_cast<int>(m), static_cast<int>(std::min<int64_t>(string_slack_for_edit(static_cast<int>(m)), INT_MAX)));
        return true;
    }
    if (count > n) {
        std::memmove(data + pos + n, data + pos + count, static_cast<size_t>(tail) + 1);
        set_length(length - count + n);
    } else if (count < n) {
        const int64_t m = static_cast<int64_t>(length) - count + n;
        if (m > INT_MAX - 2)
            too_large();
        set_length_slack(static_cast<int>(m), static_cast<int>(std::min<int64_t>(string_slack_for_edit(static_cast<int>(m)), INT_MAX)));
        std::memmove(data + pos + n, data + pos + count, static_cast<size_t>(tail) + 1);
    }
    return true;
}

bool String::replace(int pos, int count, const void* src, int n)
{
    if (!src)
        n = 0;
    const char* s = static_cast<const char*>(src);
    // A source inside this buffer may move or be freed by the edit.
    bool inside = false;
    if (s && n > 0 && data) {
        auto p = reinterpret_cast<uintptr_t>(s);
        auto begin = reinterpret_cast<uintptr_t>(data);
        inside = p >= begin && p < begin + static_cast<uintptr_t>(capacity);
    }
    // Appending into room the buffer already has: the commonest edit.
    if (!inside && s && pos == length && count <= 0 && n > 0 && n <= capacity - 2 - length) {
        std::memcpy(data + length, s, static_cast<size_t>(n));
        length += n;
        terminate_at(length);
        return true;
    }
    TempCopy copy;
    if (inside) {
        // Read the source as it stood before the edit.
        copy.block = static_cast<char*>(mem_realloc(nullptr, n));
        std::memcpy(copy.block, s, static_cast<size_t>(n));
        s = copy.block;
    }
    if (!make_room(pos, count, n))
        return false;
    if (n > 0 && s)
        std::memcpy(data + pos, s, static_cast<size_t>(n));
    return true;
}

bool String::append(const String& other) { return replace(length, 0, other.data, other.length); }

int String::remove_first(int n)
{
    if (n < 1)
        return 0;
    const int k = n < length ? n : length;
    if (k > 0)
        replace(0, k, nullptr, 0);
    return k;
}

int String::remove_first_w(int n)
{
    if (n < 1)
        return 0;
    const int units = length >> 1;
    const int k = n < units ? n : units;
    if (k > 0)
        replace(0, k * 2, nullptr, 0);
    return k;
}

// ---------------------------------------------------------------------------
// Length and capacity

char* String::set_length(int n)
{
    if (n <= 0) {
        free();
        return nullptr;
    }
    if (n == length)
        return data;
    if (n > capacity - 2) {
        const int64_t cap = string_capacity_for(n);
        if (cap > INT_MAX)
            too_large();
        realloc(static_cast<int>(cap));
    } else if (n < capacity - 1024) {
        // A shrink gives memory back when it can; when the allocator will
        // not move the block, the text keeps its larger buffer.
        realloc_or_null(static_cast<int>(string_capacity_for(n)));
    }
    length = n;
    terminate_at(n);
    return data;
}

char* String::set_length_or_null(int n)
{
    if (n <= 0) {
        free();
        return nullptr;
    }
    if (n == length)
        return data;
    if (n > capacity - 2 || n < capacity - 1024) {
        const int64_t cap = string_capacity_for(n);
        if (cap > INT_MAX || !realloc_or_null(static_cast<int>(cap)))
            return nullptr;
    }
    length = n;
    terminate_at(n);
    return data;
}

char* String::set_length_or_null_w(int n)
{
    if (n > 0 && unit_bytes(n) > INT_MAX - 2)
        return nullptr;
    return set_length_or_null(n <= 0 ? 0 : n * 2);
}

char* String::set_length_exact(int n)
{
    if (n <= 0) {
        free();
        return nullptr;
    }
    if (n > INT_MAX - 2)
        too_large();
    // A shrink that the allocator refuses keeps the larger buffer.
    if (n + 2 > capacity)
        realloc(n + 2);
    else
        realloc_or_null(n + 2);
    length = n;
    terminate_at(n);
    return data;
}

char* String::set_length_exact_w(int n)
{
    if (n > 0 && unit_bytes(n) > INT_MAX - 2)
        too_large();
    return set_length_exact(n <= 0 ? 0 : n * 2);
}

void String::compact() { set_length_exact(length); }

char* String::set_length_exact_or_null(int n)
{
    if (n <= 0) {
        free();
        return nullptr;
    }
    if (n == length)
        return data;
    if (n > capacity - 2 || n < capacity - 1024) {
        if (n > INT_MAX - 2 || !realloc_or_null(n + 2))
            return nullptr;
    }
    length = n;
    terminate_at(n);
    return data;
}

char* String::set_length_exact_or_null_w(int n)
{
    if (n > 0 && unit_bytes(n) > INT_MAX - 2)
        return nullptr;
    return set_length_exact_or_null(n <= 0 ? 0 : n * 2);
}

char* String::set_length_slack(int n, int slack)
{
    if (n <= 0) {
        free();
        return nullptr;
    }
    if (n == length)
        return data;
    if (n > capacity - 2) {
        if (n > INT_MAX - 2)
            too_large();
        // Near the limit of the fields the slack shrinks rather than fails.
        const int64_t cap = static_cast<int64_t>(n) + (slack > 2 ? slack : 2);
        realloc(static_cast<int>(cap > INT_MAX ? INT_MAX : cap));
    }
    length = n;
    terminate_at(n);
    return data;
}

bool String::extend_length(int n)
{
    if (n <= length)
        return false;
    if (n > capacity - 2) {
        set_length_slack(n, 4096);
        return true;
    }
    length = n;
    terminate_at(n);
    return false;
}

char* String::reserve(int n)
{
    const int64_t target = n > static_cast<int64_t>(length) + 2 ? n : static_cast<int64_t>(length) + 2;
    if (target > capacity)
        realloc(static_cast<int>(target > INT_MAX ? INT_MAX : target));
    if (data && length == 0)
        terminate_at(0);
    return data;
}

char* String::reserve_empty(int n)
{
    const int64_t cap = static_cast<int64_t>(n) + 2;
    if (cap <= INT_MAX)
        realloc_or_null(static_cast<int>(cap));
    clear();
    return data;
}

char* String::realloc(int cap)
{
    char* p = realloc_or_null(cap);
    if (!p && cap > 0)
        out_of_memory_raise(cap);
    return p;
}

char* String::realloc_or_null(int cap)
{
    if (cap == capacity)
        return data;
    if (cap < 1)
        return nullptr;
    if (data && cap > capacity && cap <= k_small_block) {
        // A small buffer grows faster as a new block and a copy: the
        // allocator serves small blocks from per-thread caches, which its
        // resize does not use.
        char* p = static_cast<char*>(mem_realloc_or_null(nullptr, cap));
        if (!p)
            return nullptr;
        std::memcpy(p, data, static_cast<size_t>(capacity));
        std::free(data);
        data = p;
        capacity = cap;
        return p;
    }
    char* p = static_cast<char*>(mem_realloc_or_null(data, cap));
    if (p) {
        data = p;
        capacity = cap;
    }
    return p;
}

int String::update_length()
{
    if (!data) {
        length = 0;
        return 0;
    }
    length = static_cast<int>(strnlen(data, static_cast<size_t>(capacity - 2)));
    terminate_at(length);
    return length;
}

int String::update_length_w()
{
    if (!data) {
        length = 0;
        return 0;
    }
    const int limit = (capacity - 2) / 2;
    int units = 0;
    while (units < limit && (data[2 * units] || data[2 * units + 1]))
        ++units;
    length = units * 2;
    terminate_at(length);
    return units;
}

char* String::append_room(int n)
{
    const int old = length;
    if (n > 0) {
        if (static_cast<int64_t>(old) + n > INT_MAX - 2)
            too_large();
        set_length(old + n);
    }
    return data ? data + old : nullptr;
}

char* String::append_u32(uint32_t v)
{
    char* p = grow_by(4);
    std::memcpy(p, &v, 4);
    return p;
}

char* String::grow_by(int n)
{
    if (n < 0)
        return nullptr;
    const int old = length;
    if (n > 0)
        make_room(old, 0, n);
    return data ? data + old : nullptr;
}

// ---------------------------------------------------------------------------
// Copying out

bool String::read_u32(uint32_t& out) const
{
    if (length < 4)
        return false;
    std::memcpy(&out, data, 4);
    return true;
}

bool String::copy_out(char* buf, int n) const
{
    if (!buf)
        return false;
    const int k = n < length ? n : length;
    if (k < 1)
        return false;
    std::memcpy(buf, data, static_cast<size_t>(k));
    return true;
}

bool String::copy_out_cstr(char* buf, int n) const
{
    if (!buf || n < 0)
        return false;
    const int k = n < length ? n : length;
    if (k > 0)
        std::memcpy(buf, data, static_cast<size_t>(k));
    buf[k] = 0;
    return true;
}

bool String::copy_out_cstr_w(char16_t* buf, int n) const
{
    if (!buf || n < 0)
        return false;
    const int units = length >> 1;
    const int k = n < units ? n : units;
    if (k > 0)
        std::memcpy(buf, data, static_cast<size_t>(k) * 2);
    buf[k] = 0;
    return true;
}

bool String::copy_range_to(String& dst, int pos, int count)
{
    if (pos < 0)
        pos = 0;
    if (count > length - pos)
        count = length - pos;
    if (count < 1) {
        dst.free();
        return false;
    }
    if (&dst == this)
        keep_range(pos, count);
    else
        dst.set(data + pos, count);
    return true;
}

bool String::copy_range_to_w(String& dst, int pos, int count)
{
    if (pos < 0)
        pos = 0;
    const int units = length >> 1;
    if (count > units - pos)
        count = units - pos;
    if (count < 1) {
        dst.free();
        return false;
    }
    if (&dst == this)
        keep_range_w(pos, count);
    else
        dst.set(data + 2 * pos, 2 * count);
    return true;
}

} // namespace kx
