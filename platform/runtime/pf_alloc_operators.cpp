#include "platform/runtime/pf_alloc.h"

#include <cstdlib>
#include <new>

// The program's allocation operators, global as the language requires,
// over the handler slot of pf_alloc. With static libraries the linker takes
// them from the platform library into every program; the sanitizer tree's
// shared libraries cannot hold them (the sanitizer's own operators in the
// program would win), so there each program is built with this file.
// ThreadSanitizer's run time defines these operators itself and cannot
// share them; its builds keep the run time's.
#ifndef KX_RUNTIME_OWNS_OPERATOR_NEW
void* operator new(size_t size) { return kx::pf_allocate_or_throw(size); }
void* operator new[](size_t size) { return kx::pf_allocate_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return kx::pf_allocate_or_null(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return kx::pf_allocate_or_null(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
