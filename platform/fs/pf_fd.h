#pragma once
// Whole writes on a file descriptor.

#include <cstddef>

namespace kx {

// Writes all size bytes at data to fd, going on after a short write and
// after a write that a signal interrupted (EINTR). False, with errno, when a
// write fails; written (may be null) receives the bytes written either way.
bool pf_write_all(int fd, const void* data, size_t size, size_t* written = nullptr);

} // namespace kx
