#pragma once
// Movable global memory blocks, the form in which the sound, clipboard and
// drag-and-drop code hand data to the system: a handle to a block whose
// address is had by locking it and given up by unlocking it.

#include <cstddef>

namespace kx {

struct pf_global;

// A new zeroed block of size bytes; null (last error 8) when there is no memory.
[[nodiscard]] pf_global* pf_global_alloc(size_t size);
// The block's address; each lock needs an unlock. Null for a null handle.
[[nodiscard]] void* pf_global_lock(pf_global* block);
// False once the block is no longer locked (or for a null handle).
[[nodiscard]] bool pf_global_unlock(pf_global* block);
size_t pf_global_size(const pf_global* block);
// The block whose lock gave the address data; null (last error 6) for an
// address that is no block's.
[[nodiscard]] pf_global* pf_global_handle(const void* data);
// Frees the block, locked or not; null on success, else the handle (as
// Windows' GlobalFree does).
[[nodiscard]] pf_global* pf_global_free(pf_global* block);

} // namespace kx
