#pragma once
// Starting programs.
//
// A program is always started from an argument array with posix_spawn, so
// no shell ever reads the arguments: a file name or any other outside text
// stays one argument whatever characters it holds. Only a caller that hands
// over a whole command line on purpose goes through "/bin/sh -c".
//
// Flags (the set shared with the callers above): 1 wait until the process
// ends. The window flags (16 hidden, 32 maximized, 64 minimized, 2 new
// console) have no meaning for a program without a window here, and the
// priority flags (4 idle, 8 high) are ignored too: the child's priority
// could only be set by changing our own around the spawn, which an
// unprivileged process cannot take back. 0x100
// (keep dispatching window messages while waiting) calls the wait hook
// between polls when one is installed.

#include <cstdint>

namespace kx {

constexpr int PF_PROCESS_WAIT = 1;
constexpr int PF_PROCESS_PUMP = 0x100;

// Called every 10 ms while a start with flags 1 and 0x100 waits (the user
// interface installs its message pump here). Null: the waiter just sleeps.
using pf_process_wait_fn = void (*)();
pf_process_wait_fn pf_process_wait_hook_set(pf_process_wait_fn fn);

// Starts argv[0] (a path, or a name looked up in PATH) with the arguments
// argv (ending with a null pointer) in the folder cwd (null or empty: the
// current one). With flag 1 waits for it; exit_code (may be null) then
// receives its exit status (128 + the signal for a killed process), else 0.
// False, with the last error set from errno, when no process was started.
[[nodiscard]] bool pf_process_spawn(const char* const* argv, const char* cwd, int flags, int* exit_code);

// Runs command_line with "/bin/sh -c" and waits for it: the shell's exit
// status (128 + the signal when killed), -1 when the shell could not be
// started.
[[nodiscard]] int pf_process_shell(const char* command_line);

} // namespace kx
