#include "platform/runtime/pf_global.h"

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_memory.h"

#include <cstdint>
#include <cstdlib>

namespace kx {

// The block's header; its data follows it in the same allocation, so the
// handle of a data address is found in front of it.
struct alignas(16) pf_global {
    uint64_t magic;
    pf_global* self; // the header's own address: with the magic, the mark of a live block
    size_t size;
    int locks;
};

namespace {

constexpr uint64_t k_magic = 0x4B58474C4F42414Cull;

void* data_of(pf_global* block) { return block + 1; }

} // namespace

pf_global* pf_global_alloc(size_t size)
{
    void* raw = size <= SIZE_MAX - sizeof(pf_global) - 1 ? std::calloc(1, sizeof(pf_global) + (size ? size : 1)) : nullptr;
    if (!raw) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = static_cast<pf_global*>(raw);
    block->magic = k_magic;
    block->self = block;
    block->size = size;
    return block;
}

void* pf_global_lock(pf_global* block)
{
    if (!block) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return data_of(block);
}

bool pf_global_unlock(pf_global* block)
{
    if (!block || block->locks == 0) {
        pf_last_error_set(block ? PF_ERROR_NOT_LOCKED : PF_ERROR_INVALID_HANDLE);
        return false;
    }
    return --block->locks > 0;
}

size_t pf_global_size(const pf_global* block) { return block ? block->size : 0; }

pf_global* pf_global_handle(const void* data)
{
    // The header is read through the kernel, so an address that is not a
    // block's (or has nothing readable in front of it) is answered, not
    // faulted on.
    const auto at = reinterpret_cast<uintptr_t>(data);
    pf_global header;
    if (at % alignof(pf_global) == 0 && at >= sizeof(pf_global)) {
        const void* front = reinterpret_cast<const void*>(at - sizeof(pf_global));
        if (pf_memory_read(&header, front, sizeof header) == sizeof header && header.magic == k_magic && header.self == front)
            return header.self;
    }
    pf_last_error_set(PF_ERROR_INVALID_HANDLE);
    return nullptr;
}

pf_global* pf_global_free(pf_global* block)
{
    if (block) {
        block->magic = 0;
        std::free(block);
    }
    return nullptr;
}

} // namespace kx
