/*
 * Wraps the platform's movable blocks and heap queries, and copies data between blocks and
 * Strings. A block's bytes are reached between a lock and its unlock, so the two copying functions
 * pair them before returning. The guarded readers go through pf_memory_read, whose byte count
 * tells them how far the memory could be read.
 */
#include "system/process/kx_memory.h"

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_global.h"
#include "platform/runtime/pf_memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

namespace {

constexpr int k_guarded_limit = 0x100000; // units wcstr_length_guarded counts at most
constexpr int k_string_room = INT_MAX - 16;   // the most bytes a String holds

} // namespace

GlobalBlock global_alloc(int64_t size)
{
    // The sign is tested before the cast, since -1 as a size_t would ask for the largest size
    // there is.
    if (size < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pf_global_alloc(static_cast<size_t>(size));
}

void* global_lock(GlobalBlock block) { return pf_global_lock(block); }

bool global_unlock(GlobalBlock block) { return pf_global_unlock(block); }

GlobalBlock global_handle(const void* data) { return pf_global_handle(data); }

int64_t global_size(GlobalBlock block) { return static_cast<int64_t>(pf_global_size(block)); }

// Exactly s.length bytes are copied, with no terminating zero added, so a reader has to go by the
// block's size.
GlobalBlock global_from_string(const String& s)
{
    if (s.length == 0)
        return nullptr;
    GlobalBlock block = pf_global_alloc(static_cast<size_t>(s.length));
    if (!block)
        return nullptr;
    std::memcpy(pf_global_lock(block), s.data, static_cast<size_t>(s.length));
    (void)pf_global_unlock(block);
    return block;
}

bool global_to_string(GlobalBlock block, String& out)
{
    out.clear();
    const void* p = pf_global_lock(block);
    if (!p)
        return false;
    const size_t n = pf_global_size(block);
    // The size is checked before it is narrowed to int, and a refusal still passes through the
    // unlock below.
    bool ok = n <= static_cast<size_t>(k_string_room);
    if (ok && n > 0) {
        char* buf = out.set_length_or_null(static_cast<int>(n));
        ok = buf != nullptr;
        if (ok)
            std::memcpy(buf, p, n);
    }
    (void)pf_global_unlock(block);
    if (!ok)
        out.clear();
    return ok;
}

int64_t heap_block_size(const void* p) { return static_cast<int64_t>(pf_heap_block_size(p)); }

void memory_compact() { pf_memory_compact(); }

bool memory_is_readable(const void* p, int64_t n) { return n >= 1 && pf_memory_readable(p, static_cast<size_t>(n)); }

bool memory_is_writable(const void* p) { return pf_memory_writable(p, 16); }

int wcstr_length_guarded(const char16_t* p)
{
    if (!p)
        return 0;
    // A copy of each stretch is scanned, so no unit is read twice and none
    // is touched where it lies.
    char16_t chunk[2048];
    int count = 0;
    // With 3000 units before the zero, the first round adds 2048 and the second finds the zero at
    // i = 952, giving 3000.
    while (count < k_guarded_limit) {
        const int want = std::min<int>(static_cast<int>(sizeof chunk / 2), k_guarded_limit - count);
        const size_t got = pf_memory_read(chunk, p + count, static_cast<size_t>(want) * 2) / 2;
        for (size_t i = 0; i < got; ++i)
            if (chunk[i] == 0)
                return count + static_cast<int>(i);
        count += static_cast<int>(got);
        // A short read means the next memory cannot be read, so the units counted so far are the
        // answer.
        if (got < static_cast<size_t>(want))
            break;
    }
    return count;
}

bool string_set_guarded(String& s, const void* p, int n)
{
    s.clear();
    if (n < 0 || (n > 0 && !p))
        return false;
    if (n == 0)
        return true;
    if (n > k_string_room)
        return false;
    char* buf = s.set_length_or_null(n);
    if (!buf)
        return false;
    // A partly filled buffer must not pass for the data, so a short read empties s again.
    if (pf_memory_read(buf, p, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
        s.clear();
        pf_last_error_set(PF_E_UNEXPECTED);
        return false;
    }
    return true;
}

} // namespace kx
