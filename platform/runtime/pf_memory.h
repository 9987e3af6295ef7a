#pragma once
// The process's own memory: whether a range can be read or written, copies
// that stop at memory that cannot be read instead of faulting, and the heap.
//
// Nothing here touches the memory it asks about: a range is read through
// the kernel (process_vm_readv, which answers EFAULT where a page is missing
// or may not be read), and writability is the permission the kernel's map
// of the process gives (/proc/self/maps). No signal is ever caught. Another
// thread may still unmap a range after it was tested, as on Windows.

#include <cstddef>

namespace kx {

// Copies n bytes from src to dst, stopping before the first byte that cannot
// be read; returns how many were copied (n when all were).
[[nodiscard]] size_t pf_memory_read(void* dst, const void* src, size_t n);
// Every byte of the n at p can be read / written. False for a null pointer,
// n of 0 or a range that wraps around the address space.
[[nodiscard]] bool pf_memory_readable(const void* p, size_t n);
[[nodiscard]] bool pf_memory_writable(const void* p, size_t n);

// Overwrites n bytes at p with zeros in a way the compiler may not leave
// out (explicit_bzero), for memory that held a secret. Takes null.
void pf_memory_secure_zero(void* p, size_t n);

// Gives the heap's free memory back to the system (malloc_trim).
void pf_memory_compact();
// The usable size of a heap block: a movable global block's own size for
// the address its lock gave (pf_global.h), else the allocator's usable size
// of a malloc'd block, which may exceed what was asked for. 0 for null.
size_t pf_heap_block_size(const void* p);

// Asks for huge pages under the n bytes at p: madvise(MADV_HUGEPAGE) over
// the whole huge pages (2 MiB on x86-64) that lie inside the range, never
// beyond it. Meant for a large block about to be written whole, which the
// kernel then faults in and zeroes a huge page at a time instead of one
// 4 KiB page per fault. Only a hint: what the memory holds does not change,
// and the kernel may still give small pages. True when it took the advice
// for at least one huge page; false for null, a range holding no whole huge
// page, or a kernel without transparent huge pages.
bool pf_memory_huge_pages_advise(void* p, size_t n);
// The size of one huge page: the kernel's (transparent_hugepage/
// hpage_pmd_size), else 2 MiB.
size_t pf_memory_huge_page_size();

} // namespace kx
