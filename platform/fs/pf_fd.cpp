#include "platform/fs/pf_fd.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// The armed fault. allowed < 0: disarmed. The count grows with every
// operation, armed or not.
std::atomic<int64_t> g_fault_allowed{-1};
std::atomic<int64_t> g_fault_count{0};
std::atomic<int> g_fault_error{0};
std::atomic<int> g_fault_mode{PF_FAULT_STOP};

// Counts one operation; true when it falls on or after the armed point
// (and, for PF_FAULT_ONCE, exactly on it).
bool fault_hits(PfFaultMode& mode)
{
    const int64_t n = g_fault_count.fetch_add(1, std::memory_order_relaxed);
    const int64_t allowed = g_fault_allowed.load(std::memory_order_relaxed);
    if (allowed < 0 || n < allowed)
        return false;
    mode = static_cast<PfFaultMode>(g_fault_mode.load(std::memory_order_relaxed));
    return mode != PF_FAULT_ONCE || n == allowed;
}

// Bytes of a write of size bytes on fd, at the offset at (-1: the
// descriptor's position), that stay inside the file.
size_t bytes_inside(int fd, size_t size, int64_t at_offset)
{
    const int flags = fcntl(fd, F_GETFL);
    struct stat st;
    if (flags < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return size; // not a file: nothing to fill
    if ((flags & O_APPEND) && at_offset < 0)
        return 0;
    const off_t at = at_offset >= 0 ? static_cast<off_t>(at_offset) : lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return size;
    if (at >= st.st_size)
        return 0;
    const auto room = static_cast<uint64_t>(st.st_size - at);
    return room < size ? static_cast<size_t>(room) : size;
}

} // namespace

void pf_write_fault_set(int64_t allowed, int error, PfFaultMode mode)
{
    g_fault_allowed.store(-1, std::memory_order_relaxed);
    g_fault_error.store(error, std::memory_order_relaxed);
    g_fault_mode.store(mode, std::memory_order_relaxed);
    g_fault_count.store(0, std::memory_order_relaxed);
    g_fault_allowed.store(allowed < 0 ? -1 : allowed, std::memory_order_relaxed);
}

void pf_write_fault_clear() { g_fault_allowed.store(-1, std::memory_order_relaxed); }

int64_t pf_write_fault_count() { return g_fault_count.load(std::memory_order_relaxed); }

bool pf_write_fault_pass(int fd, size_t size, size_t* allowed_bytes)
{
    return pf_write_fault_pass_at(fd, size, -1, allowed_bytes);
}

bool pf_write_fault_pass_at(int fd, size_t size, int64_t at, size_t* allowed_bytes)
{
    if (allowed_bytes)
        *allowed_bytes = size;
    PfFaultMode mode = PF_FAULT_STOP;
    if (!fault_hits(mode))
        return true;
    size_t keep = 0;
    if (mode == PF_FAULT_FULL) {
        const size_t inside = bytes_inside(fd, size, at);
        if (inside == size)
            return true;
        keep = inside + (size - inside) / 2;
    }
    if (allowed_bytes)
        *allowed_bytes = keep;
    errno = g_fault_error.load(std::memory_order_relaxed);
    return false;
}

bool pf_write_fault_pass_op()
{
    PfFaultMode mode = PF_FAULT_STOP;
    if (!fault_hits(mode) || mode == PF_FAULT_FULL)
        return true;
    errno = g_fault_error.load(std::memory_order_relaxed);
    return false;
}

bool pf_write_all(int fd, const void* data, size_t size, size_t* written)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    size_t allowed = size;
    const bool pass = pf_write_fault_pass(fd, size, &allowed);
    const int fault_error = errno;
    bool ok = true;
    while (done < allowed) {
        const ssize_t n = ::write(fd, p + done, allowed - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    if (ok && !pass) {
        errno = fault_error;
        return false;
    }
    return ok;
}

bool pf_write_all_at(int fd, const void* data, size_t size, int64_t at, size_t* written)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    size_t allowed = size;
    const bool pass = pf_write_fault_pass_at(fd, size, at, &allowed);
    const int fault_error = errno;
    bool ok = true;
    while (done < allowed) {
        const ssize_t n = ::pwrite(fd, p + done, allowed - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    if (ok && !pass) {
        errno = fault_error;
        return false;
    }
    return ok;
}

bool pf_fsync(int fd)
{
    if (!pf_write_fault_pass_op())
        return false;
    for (;;) {
        if (fsync(fd) == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno == EINVAL || errno == EROFS;
    }
}

} // namespace kx
