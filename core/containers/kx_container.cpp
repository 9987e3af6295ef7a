#include "core/containers/kx_container.h"

#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

bool is_identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void container_refuse(int line) { internal_fatal_error("kx_core", line); }

void container_index_fatal(const char* type_name, int index, int count)
{
    fatal_error("Vector<%s>[%d]\r\nmax_index = %d", type_name, index, count - 1);
}

const char* type_name_from_signature(const char* signature, char* out, int size)
{
    // g++ and clang spell a template's arguments as "[with T = String]" or
    // "[T = kx::String]" at the end of the signature. The name is given in
    // g++'s spelling whichever compiler built us, so that a bounds message
    // reads the same everywhere: without the program's own namespaces, no
    // blank before '*' or '&', and a blank between closing '>'s.
    const char* p = std::strstr(signature, "T = ");
    int n = 0;
    if (p) {
        p += 4;
        while (p[n] && p[n] != ';')
            ++n;
        if (n > 0 && p[n - 1] == ']')
            --n;
    } else {
        p = "?";
        n = 1;
    }
    int w = 0;
    for (int i = 0; i < n && w < size - 1;) {
        if (std::strncmp(p + i, "kx::", 4) == 0 && (i == 0 || !is_identifier_char(p[i - 1]))) {
            i += 4;
            continue;
        }
        if (std::strncmp(p + i, "ostrel::", 8) == 0 && (i == 0 || !is_identifier_char(p[i - 1]))) {
            i += 8;
            continue;
        }
        if (p[i] == ' ' && i + 1 < n && (p[i + 1] == '*' || p[i + 1] == '&')) {
            ++i;
            continue;
        }
        out[w++] = p[i];
        if (p[i] == '>' && i + 1 < n && p[i + 1] == '>' && w < size - 1)
            out[w++] = ' ';
        ++i;
    }
    out[w] = 0;
    return out;
}

void* container_realloc(void* block, int64_t bytes)
{
    if (bytes > INT_MAX)
        out_of_memory_raise(INT_MAX);
    return mem_realloc(block, bytes < 1 ? 1 : static_cast<int>(bytes));
}

void* container_realloc_direct(void* block, int64_t bytes)
{
    if (bytes > INT_MAX)
        out_of_memory_raise(INT_MAX);
    void* p = std::realloc(block, static_cast<size_t>(bytes < 1 ? 1 : bytes));
    if (!p)
        out_of_memory_raise(static_cast<int>(bytes));
    return p;
}

void* container_realloc_or_null(void* block, int64_t bytes)
{
    if (bytes > INT_MAX)
        return nullptr;
    return mem_realloc_or_null(block, bytes < 1 ? 1 : static_cast<int>(bytes));
}

void* container_realloc_direct_or_null(void* block, int64_t bytes)
{
    if (bytes > INT_MAX)
        return nullptr;
    return std::realloc(block, static_cast<size_t>(bytes < 1 ? 1 : bytes));
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

struct SlotOrder {
    SlotCompare compare;
    bool pass_slots;
    // Whether the element held in slot b sorts strictly before the one in a.
    bool before(void* const* b, void* const* a) const
    {
        return (pass_slots ? compare(b, a) : compare(*b, *a)) < 0;
    }
};

constexpr int k_run = 16;

void insertion_sort(void** items, int n, const SlotOrder& order)
{
    for (int i = 1; i < n; ++i) {
        void* x = items[i];
        int j = i;
        while (j > 0 && order.before(&x, &items[j - 1])) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = x;
    }
}

// Merges src[lo, mid) and src[mid, hi) into dst[lo, hi); on equal elements
// the left run goes first.
void merge(void** src, void** dst, int lo, int mid, int hi, const SlotOrder& order)
{
    int i = lo, j = mid, k = lo;
    while (i < mid && j < hi)
        dst[k++] = order.before(&src[j], &src[i]) ? src[j++] : src[i++];
    while (i < mid)
        dst[k++] = src[i++];
    while (j < hi)
        dst[k++] = src[j++];
}

} // namespace

void slots_stable_sort(void** items, int n, SlotCompare compare, bool pass_slots)
{
    if (n < 2 || !compare)
        return;
    const SlotOrder order{compare, pass_slots};
    for (int lo = 0; lo < n; lo += k_run)
        insertion_sort(items + lo, n - lo < k_run ? n - lo : k_run, order);
    if (n <= k_run)
        return;
    void** buffer = static_cast<void**>(container_realloc(nullptr, static_cast<int64_t>(n) * sizeof(void*)));
    void** src = items;
    void** dst = buffer;
    for (int64_t width = k_run; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            const int mid = static_cast<int>(lo + width < n ? lo + width : n);
            const int hi = static_cast<int>(lo + 2 * width < n ? lo + 2 * width : n);
            merge(src, dst, static_cast<int>(lo), mid, hi, order);
        }
        void** t = src;
        src = dst;
        dst = t;
    }
    if (src != items)
        std::memcpy(items, src, static_cast<size_t>(n) * sizeof(void*));
    std::free(buffer);
}

} // namespace kx
