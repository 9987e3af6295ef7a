#include "platform/runtime/pf_memory.h"

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_global.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kx {

namespace {

constexpr int k_batch = 64; // remote pieces per process_vm_readv

uintptr_t page_size()
{
    static const uintptr_t size = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<uintptr_t>(n) : uintptr_t{4096};
    }();
    return size;
}

bool wraps(const void* p, size_t n) { return n > UINTPTR_MAX - reinterpret_cast<uintptr_t>(p); }

// Whether [p, p + n) lies in mappings that all carry the permission ('r' or
// 'w') in /proc/self/maps, which lists them in address order.
bool mapped_with(const void* p, size_t n, char permission)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + n;
    bool covered = false;
    char line[512];
    while (!covered && std::fgets(line, sizeof line, maps)) {
        const bool whole = std::strchr(line, '\n') != nullptr;
        unsigned long long lo = 0, hi = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%llx-%llx %4s", &lo, &hi, perms) == 3 && hi > at) {
            if (lo > at || (permission == 'r' ? perms[0] : perms[1]) != permission)
                break; // a hole, or a mapping without the permission
            at = static_cast<uintptr_t>(hi);
            covered = at >= end;
        }
        // Skip the rest of a line longer than the buffer (a long file name).
        for (int c = 0; !whole && c != '\n' && c != EOF;)
            c = std::fgetc(maps);
    }
    std::fclose(maps);
    return covered;
}

// process_vm_readv of the pieces; -1 with errno when the kernel refuses the
// call itself (no such call, or a sandbox forbids it).
ssize_t read_pieces(void* dst, size_t size, const iovec* remote, int count)
{
    iovec local{dst, size};
    return process_vm_readv(getpid(), &local, 1, remote, static_cast<unsigned long>(count), 0);
}

bool kernel_refuses(ssize_t r) { return r < 0 && (errno == ENOSYS || errno == EPERM); }

} // namespace

size_t pf_memory_read(void* dst, const void* src, size_t n)
{
    if (!dst || !src || n == 0)
        return 0;
    if (wraps(src, n))
        n = UINTPTR_MAX - reinterpret_cast<uintptr_t>(src);
    const uintptr_t page = page_size();
    size_t done = 0;
    while (done < n) {
        // One piece per page, so that a fault ends the copy at the page
        // before it.
        iovec remote[k_batch];
        int count = 0;
        size_t batch = 0;
        uintptr_t at = reinterpret_cast<uintptr_t>(src) + done;
        while (count < k_batch && done + batch < n) {
            const size_t len = static_cast<size_t>(std::min<uintptr_t>(page - at % page, n - done - batch));
            remote[count++] = {reinterpret_cast<void*>(at), len};
            at += len;
            batch += len;
        }
        const ssize_t got = read_pieces(static_cast<char*>(dst) + done, batch, remote, count);
        if (kernel_refuses(got)) {
            // Page by page after the kernel's map, then an ordinary copy.
            for (int i = 0; i < count && mapped_with(remote[i].iov_base, remote[i].iov_len, 'r'); ++i) {
                std::memcpy(static_cast<char*>(dst) + done, remote[i].iov_base, remote[i].iov_len);
                done += remote[i].iov_len;
            }
            return done;
        }
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < batch)
            break;
    }
    return done;
}

bool pf_memory_readable(const void* p, size_t n)
{
    if (!p || n == 0 || wraps(p, n))
        return false;
    // One byte of every page the range touches.
    const uintptr_t page = page_size();
    const uintptr_t first = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = first + n - 1;
    uintptr_t at = first;
    for (;;) {
        iovec remote[k_batch];
        char scratch[k_batch];
        int count = 0;
        bool more = true;
        while (count < k_batch && more) {
            remote[count++] = {reinterpret_cast<void*>(at), 1};
            const uintptr_t next = (at / page + 1) * page;
            more = next != 0 && next <= last;
            at = next;
        }
        const ssize_t got = read_pieces(scratch, static_cast<size_t>(count), remote, count);
        if (kernel_refuses(got))
            return mapped_with(p, n, 'r');
        if (got != count)
            return false;
        if (!more)
            return true;
    }
}

bool pf_memory_writable(const void* p, size_t n)
{
    if (!p || n == 0 || wraps(p, n))
        return false;
    return mapped_with(p, n, 'w');
}

void pf_memory_secure_zero(void* p, size_t n)
{
    if (p && n > 0)
        explicit_bzero(p, n);
}

void pf_memory_compact() { malloc_trim(0); }

size_t pf_heap_block_size(const void* p)
{
    if (!p)
        return 0;
    const uint32_t error = pf_last_error();
    const pf_global* block = pf_global_handle(p);
    pf_last_error_set(error);
    if (block)
        return pf_global_size(block);
    return malloc_usable_size(const_cast<void*>(p));
}

size_t pf_memory_huge_page_size()
{
    static const size_t size = [] {
        size_t n = 0;
        if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
            unsigned long long v = 0;
            if (std::fscanf(f, "%llu", &v) == 1)
                n = static_cast<size_t>(v);
            std::fclose(f);
        }
        // A size that is not a power of two of at least a page is no page size.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return n >= page && (n & (n - 1)) == 0 ? n : size_t{2} << 20;
    }();
    return size;
}

bool pf_memory_huge_pages_advise(void* p, size_t n)
{
    if (!p || n == 0 || wraps(p, n))
        return false;
    const uintptr_t huge = pf_memory_huge_page_size();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge - 1);
    if (start < reinterpret_cast<uintptr_t>(p) || end <= start)
        return false;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}

} // namespace kx
