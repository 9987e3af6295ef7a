#pragma once
// Whole writes on a file descriptor, and the seam through which tests make
// the write side of the file layer fail.

#include <cstddef>
#include <cstdint>

namespace kx {

// Writes all size bytes at data to fd, going on after a short write and
// after a write that a signal interrupted (EINTR). False, with errno, when a
// write fails; written (may be null) receives the bytes written either way.
[[nodiscard]] bool pf_write_all(int fd, const void* data, size_t size, size_t* written = nullptr);
// The same at the file offset at (pwrite): the descriptor's own position
// does not move.
[[nodiscard]] bool pf_write_all_at(int fd, const void* data, size_t size, int64_t at, size_t* written = nullptr);

// fsync, going on after EINTR. A descriptor that cannot be synced (a pipe,
// a file system without sync: EINVAL, EROFS) counts as synced. False, with
// errno, when the sync fails.
[[nodiscard]] bool pf_fsync(int fd);

// --- Write faults (tests only) ---
//
// A save must lose nothing that was committed when the disk fills or the
// process dies at any point of it. To prove that, a test makes the write
// side fail at each point in turn. The operations counted, in this process,
// are: each whole write (pf_write_all and pf_write_all_at, and so every
// pf_file_write and pf_file_write_at), each
// sync (pf_fsync: pf_file_flush and the syncs of an atomic replacement),
// each cut (pf_file_set_end) and the rename of an atomic replacement. The
// first `allowed` of them after pf_write_fault_set go ahead; from the next
// one on, the mode decides:
//
// - PF_FAULT_STOP: every operation fails with `error` and changes nothing
//   (the process was killed there, or the disk died);
// - PF_FAULT_ONCE: only that one operation fails; later ones go ahead (a
//   passing error that the code must not build on);
// - PF_FAULT_FULL: the disk is full: a write that would make its file
//   longer writes what stays inside the file, and half of the rest (a torn
//   append), then fails with `error`; writes inside a file, syncs, cuts and
//   renames go ahead.
enum PfFaultMode : int {
    PF_FAULT_STOP = 0,
    PF_FAULT_ONCE = 1,
    PF_FAULT_FULL = 2,
};
// Arms the fault; allowed < 0 disarms it. The count starts again at 0.
void pf_write_fault_set(int64_t allowed, int error, PfFaultMode mode);
void pf_write_fault_clear();
// The operations counted since the last pf_write_fault_set (armed or not):
// a test learns from it how many operations a save takes.
int64_t pf_write_fault_count();

// For the platform's own write paths: counts one operation and answers
// whether it may go ahead (true) or must fail (false, errno set). For a
// write of size bytes on fd, *allowed_bytes (may be null) receives how many
// bytes may still be written before it fails: size when it goes ahead.
[[nodiscard]] bool pf_write_fault_pass(int fd, size_t size, size_t* allowed_bytes);
// The same for a write at the file offset at (-1: the descriptor's position).
[[nodiscard]] bool pf_write_fault_pass_at(int fd, size_t size, int64_t at, size_t* allowed_bytes);
// The same for an operation that writes no bytes (a sync, cut or rename).
[[nodiscard]] bool pf_write_fault_pass_op();

} // namespace kx
