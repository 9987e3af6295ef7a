#pragma once
// Named mutexes shared between the threads and processes of one user, with
// the ownership rules of Windows' mutexes.
//
// A name stands for a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder of the user's own in the
// temporary folder), its file name made of the name with every byte outside
// letters, digits, '-', '_' and '.' written as %XX, so that distinct names
// never share a file. Every open handle holds a shared lock on the file's
// first byte, which tells a later opener that the mutex already existed.
// The files stay behind, empty.
//
// Ownership belongs to a thread, not to a handle: every handle of one
// process on one lock file shares one record of the owning thread and its
// recursion count. The owner may wait again, through any handle, and must
// release as often; a thread that does not own the mutex cannot release
// it (288). Towards other processes the process holds an exclusive lock on
// the file's second byte while one of its threads owns the mutex; the lock
// belongs to the open file, so a process that dies gives up its ownership,
// and a thread that ends without releasing leaves the mutex abandoned: the
// next waiter, here or in another process, gets it (Windows also counts an
// abandoned mutex as acquired).

#include <cstdint>

namespace kx {

struct pf_named_mutex;

// Creates or opens the mutex. With want_ownership it also takes ownership
// when it did not exist before. *existed tells whether another handle had
// it open already (Windows' last error 183). Null, with the last error set,
// when the runtime folder or the file cannot be made; an empty name gives
// last error 87.
[[nodiscard]] pf_named_mutex* pf_named_mutex_create(const char* name, bool want_ownership, bool* existed, bool* owned);
// Waits up to ms milliseconds (0xFFFFFFFF: without limit) for the calling
// thread to own the mutex; true when it does (at once, one count more, when
// it owned it already). A time-out gives false and last error 1460.
[[nodiscard]] bool pf_named_mutex_wait(pf_named_mutex* m, uint32_t ms);
// Gives up one count of the calling thread's ownership; false, with last
// error 288, when the calling thread does not own the mutex.
[[nodiscard]] bool pf_named_mutex_release(pf_named_mutex* m);
// Closes the handle. Ownership stays with its thread while the process has
// other handles on the mutex; with the last handle it goes (abandoned).
void pf_named_mutex_close(pf_named_mutex* m);

// The lock file's path for a name, UTF-8, into buf; false when it does not
// fit or the runtime folder cannot be made.
[[nodiscard]] bool pf_named_mutex_path(const char* name, char* buf, int size);

} // namespace kx
