#include "platform/runtime/pf_alloc.h"

#include <atomic>
#include <cstdlib>

namespace kx {

const char* BadAllocation::what() const noexcept { return "bad allocation"; }

namespace {

void* libc_realloc(void* block, size_t size) { return std::realloc(block, size); }

std::atomic<pf_realloc_fn> g_realloc{libc_realloc};
std::atomic<pf_new_handler> g_new_handler{nullptr};

[[maybe_unused]] void* allocate_or_throw(size_t size)
{
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = pf_realloc(nullptr, size))
            return p;
        if (!pf_new_handler_call(size))
            throw BadAllocation();
    }
}

[[maybe_unused]] void* allocate_or_null(size_t size) noexcept
{
    try {
        return allocate_or_throw(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* pf_realloc(void* block, size_t size) { return g_realloc.load(std::memory_order_acquire)(block, size); }

pf_realloc_fn pf_realloc_hook_set(pf_realloc_fn fn)
{
    return g_realloc.exchange(fn ? fn : libc_realloc, std::memory_order_acq_rel);
}

pf_new_handler pf_new_handler_set(pf_new_handler handler)
{
    return g_new_handler.exchange(handler, std::memory_order_acq_rel);
}

pf_new_handler pf_new_handler_get() { return g_new_handler.load(std::memory_order_acquire); }

int pf_new_handler_call(size_t size)
{
    pf_new_handler handler = pf_new_handler_get();
    return handler ? handler(size) : 0;
}

} // namespace kx

// The program's allocation operators, global as the language requires. They
// live in this file so that the linker takes them together with the handler
// slot that every build uses. ThreadSanitizer's run time defines these
// operators itself and cannot share them; its builds keep the run time's.
#ifndef KX_RUNTIME_OWNS_OPERATOR_NEW
void* operator new(size_t size) { return kx::allocate_or_throw(size); }
void* operator new[](size_t size) { return kx::allocate_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return kx::allocate_or_null(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return kx::allocate_or_null(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
