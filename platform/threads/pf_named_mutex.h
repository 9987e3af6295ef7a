#pragma once
// Named mutexes shared between the threads and processes of one user.
//
// A name stands for a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder of the user's own in the
// temporary folder), its file name made of the name with every byte outside
// letters, digits, '-', '_' and '.' written as %XX, so that distinct names
// never share a file. Every open handle holds a shared lock on the file's
// first byte, which tells a later opener that the mutex already existed;
// ownership is an exclusive lock on the second byte. The locks belong to
// the open file, not to the process, so two handles in one process exclude
// each other as two processes do, and a process that dies gives up its
// ownership (the next owner gets an "abandoned" mutex, which Windows also
// counts as acquired). The files stay behind, empty.

#include <cstdint>

namespace kx {

struct pf_named_mutex;

// Creates or opens the mutex. With want_ownership it also takes ownership
// when it did not exist before. *existed tells whether another handle had
// it open already (Windows' last error 183). Null, with the last error set,
// when the runtime folder or the file cannot be made; an empty name gives
// last error 87.
[[nodiscard]] pf_named_mutex* pf_named_mutex_create(const char* name, bool want_ownership, bool* existed, bool* owned);
// Waits up to ms milliseconds (0xFFFFFFFF: without limit) for ownership;
// true when it was taken. A time-out gives false and last error 1460.
[[nodiscard]] bool pf_named_mutex_wait(pf_named_mutex* m, uint32_t ms);
// Gives up ownership; false when not owned.
[[nodiscard]] bool pf_named_mutex_release(pf_named_mutex* m);
// Closes the handle, giving up ownership with it.
void pf_named_mutex_close(pf_named_mutex* m);

// The lock file's path for a name, UTF-8, into buf; false when it does not
// fit or the runtime folder cannot be made.
[[nodiscard]] bool pf_named_mutex_path(const char* name, char* buf, int size);

} // namespace kx
