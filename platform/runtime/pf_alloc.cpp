/*
 * Allocation alternates here between the current realloc function and the new handler until a
 * block arrives or the handler gives up; both sit in process-wide atomic slots.
 */
#include "platform/runtime/pf_alloc.h"

#include <atomic>
#include <cstdlib>

namespace kx {

const char* BadAllocation::what() const noexcept { return "bad allocation"; }

namespace {

void* libc_realloc(void* block, size_t size) { return std::realloc(block, size); }

std::atomic<pf_realloc_fn> g_realloc{libc_realloc};
std::atomic<pf_new_handler> g_new_handler{nullptr};

} // namespace

void* pf_allocate_or_throw(size_t size)
{
    // A realloc of null with size 0 may return null, which the loop would take for failure.
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = pf_realloc(nullptr, size))
            return p;
        if (!pf_new_handler_call(size))
            throw BadAllocation();
    }
}

void* pf_allocate_or_null(size_t size) noexcept
{
    // Also catches what a handler throws, since an exception leaving a noexcept function ends the
    // program.
    try {
        return pf_allocate_or_throw(size);
    } catch (...) {
        return nullptr;
    }
}

void* pf_realloc(void* block, size_t size) { return g_realloc.load(std::memory_order_acquire)(block, size); }

pf_realloc_fn pf_realloc_hook_set(pf_realloc_fn fn)
{
    // Null is never stored, so pf_realloc calls the slot unchecked.
    return g_realloc.exchange(fn ? fn : libc_realloc, std::memory_order_acq_rel);
}

pf_new_handler pf_new_handler_set(pf_new_handler handler)
{
    return g_new_handler.exchange(handler, std::memory_order_acq_rel);
}

pf_new_handler pf_new_handler_get() { return g_new_handler.load(std::memory_order_acquire); }

int pf_new_handler_call(size_t size)
{
    // One load serves both test and call, so a concurrent reset to null cannot slip between them.
    pf_new_handler handler = pf_new_handler_get();
    return handler ? handler(size) : 0;
}

} // namespace kx
