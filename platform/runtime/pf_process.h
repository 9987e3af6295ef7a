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

#include <cstddef>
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
// The same with `environment` (may be null): "NAME=value" entries, ending
// with a null pointer, set in the child over this process's own. Values
// reach the program as they are: no shell reads them.
[[nodiscard]] bool pf_process_spawn_env(const char* const* argv, const char* const* environment, const char* cwd,
                                        int flags, int* exit_code);

// Starts argv as pf_process_spawn does and waits for it, reading what it
// writes to its standard output: the first size bytes land in buf, and
// *length (may be null) receives how many it wrote in all, which is more
// than size when buf was too small (the rest is read and dropped, so the
// child never blocks on a full pipe). Its standard input reads nothing and
// its standard error goes to /dev/null. `environment` (may be null) holds
// "NAME=value" entries, ending with a null pointer, set in the child over
// this process's own (a caller asks for a program's untranslated output
// with LC_ALL=C). exit_code (may be null) receives its status as above.
// False, with the last error set, when no process was started.
[[nodiscard]] bool pf_process_output(const char* const* argv, const char* const* environment, char* buf, size_t size,
                                     size_t* length, int* exit_code);

// A started process that the caller waits for itself.
struct pf_child;

// The priority a started process runs at: Windows' priority classes as
// nice values above the starter's own (idle +10, high -10). Raising needs a
// privilege an ordinary user lacks; without it the child stays at normal.
enum class pf_child_priority { normal, idle, high };

// Starts argv[0] as pf_process_spawn does and hands back the process, or
// null with the last error set. The caller waits with pf_child_wait and
// gives it up with pf_child_release.
[[nodiscard]] pf_child* pf_child_start(const char* const* argv, const char* cwd, pf_child_priority priority);
// The same with `environment` entries over this process's own (may be null).
[[nodiscard]] pf_child* pf_child_start_env(const char* const* argv, const char* const* environment, const char* cwd,
                                           pf_child_priority priority);
// The process id.
int pf_child_id(const pf_child* child);
// Waits at most timeout_ms (pf_wait_forever: without limit) for the process
// to end: 1 when it has ended (exit_code, may be null, then receives its
// status, 128 + the signal for a killed process), 0 when it still runs, -1
// when it cannot be waited for (last error set). Once ended it stays ended.
constexpr uint32_t pf_wait_forever = 0xFFFFFFFFu;
[[nodiscard]] int pf_child_wait(pf_child* child, uint32_t timeout_ms, int* exit_code);
// Ends a process still running (SIGKILL; a program that hangs is not
// asked); pf_child_wait then reads its end. False when it has ended.
bool pf_child_kill(pf_child* child);
// Gives the handle up; a process still running is collected in the
// background when it ends, so that none is left behind as a zombie.
void pf_child_release(pf_child* child);

// The arguments this process was started with (its argv, each followed by
// a zero byte, as /proc/self/cmdline holds them) into buf. Returns their
// length in bytes, which is more than size when buf was too small (then buf
// holds the first size bytes); 0 when they cannot be read.
size_t pf_process_arguments(char* buf, size_t size);

// Runs command_line with "/bin/sh -c" and waits for it: the shell's exit
// status (128 + the signal when killed), -1 when the shell could not be
// started.
[[nodiscard]] int pf_process_shell(const char* command_line);

// The times of this process: when it started (a FILETIME, UTC, to the
// kernel's clock tick), and the processor time spent in the kernel and in
// the program, in milliseconds. False, with the last error set, when the
// kernel does not say.
[[nodiscard]] bool pf_process_times(uint64_t& creation, uint64_t& kernel_ms, uint64_t& user_ms);

// Whether this process may be dumped: a core file of it (which would hold
// account passwords and whatever else its memory holds) is written only
// while it is dumpable, and only then may another process of the same user
// attach to it or read its memory. Not dumpable, it still reads its own
// /proc/self files (the crash report does). False, with the last error
// set, when the kernel refuses.
[[nodiscard]] bool pf_process_dumpable_set(bool dumpable);
bool pf_process_dumpable();

// Ends this process at once with exit code 0, as Windows' TerminateProcess
// of its own process does: no exit handlers run and no buffers are flushed.
[[noreturn]] void pf_process_terminate_self();

// The login session this process belongs to (the kernel's audit session,
// which the login manager numbers its sessions by); 0 when it has none.
uint32_t pf_session_id();

// This process's id (GetCurrentProcessId).
uint32_t pf_current_process_id();

// The name of the user the process runs as (UTF-8) into buf, always
// terminated when size > 0; its length, 0 (last error set) on failure or
// when it does not fit.
[[nodiscard]] size_t pf_user_name(char* buf, size_t size);

// The program a bare name (no '/') starts as: the first regular file of
// that name in a folder of PATH that the user may execute, its path into
// out (always terminated when size > 0). Empty and relative PATH entries
// are skipped: they would name whatever the current folder is. Its length;
// 0 when there is none or it does not fit.
[[nodiscard]] size_t pf_program_find(const char* name, char* out, size_t size);

} // namespace kx
