#include "platform/runtime/pf_global.h"

#include "platform/runtime/pf_error.h"

#include <cstdlib>

namespace kx {

struct pf_global {
    size_t size;
    int locks;
    void* data;
};

pf_global* pf_global_alloc(size_t size)
{
    auto* block = static_cast<pf_global*>(std::calloc(1, sizeof(pf_global)));
    void* data = block ? std::calloc(size ? size : 1, 1) : nullptr;
    if (!data) {
        std::free(block);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = size;
    block->data = data;
    return block;
}

void* pf_global_lock(pf_global* block)
{
    if (!block) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->data;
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

pf_global* pf_global_free(pf_global* block)
{
    if (block) {
        std::free(block->data);
        std::free(block);
    }
    return nullptr;
}

} // namespace kx
