#pragma once
// The allocation floor under every buffer of the program.
//
// All text and container buffers are resized through pf_realloc, so a test
// can make allocation fail on demand. The new-handler slot carries the size
// of the failed request, as the Windows C run time's handler did; the
// program's operator new (pf_alloc.cpp) consults it, so the standard
// allocation operator and the program's own routines share one policy.
// Plain malloc never calls the handler.

#include <cstddef>
#include <new>

namespace kx {

// The standard allocation failure, whose text is "bad allocation".
class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

using pf_realloc_fn = void* (*)(void* block, size_t size);

// realloc through the current allocator (the C library's unless replaced).
void* pf_realloc(void* block, size_t size);
// Replaces the allocator; null restores the C library's. Returns the previous one.
// Meant for tests that need an allocation to fail.
pf_realloc_fn pf_realloc_hook_set(pf_realloc_fn fn);

// A handler gets the requested size and returns non-zero when the caller
// should try the allocation again.
using pf_new_handler = int (*)(size_t size);

pf_new_handler pf_new_handler_set(pf_new_handler handler); // returns the previous one
pf_new_handler pf_new_handler_get();
// Calls the installed handler with size; 0 when none is installed or it declines.
int pf_new_handler_call(size_t size);

// What the program's operator new does: a block of size bytes (one for 0)
// through pf_realloc, asking the handler while it answers nonzero; throws
// BadAllocation when the handler declines. The nothrow form answers null.
void* pf_allocate_or_throw(size_t size);
void* pf_allocate_or_null(size_t size) noexcept;

} // namespace kx
