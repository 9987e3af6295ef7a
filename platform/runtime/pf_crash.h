#pragma once
// The faults a process does not survive, caught as they happen, and the
// few calls a report may make while one is being handled.
//
// pf_fault_handler_set installs one handler for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT. It runs on a signal stack of its own (128 KB), so it
// also runs after the stack has overflowed, and gets the fault as a plain
// record: the signal, its reason, the faulting access and the registers.
// Everything else here is safe to call inside that handler: the calls
// take no lock and allocate nothing.

#include <cstddef>
#include <cstdint>

namespace kx {

constexpr int PF_SIGNAL_ILL = 4;
constexpr int PF_SIGNAL_ABRT = 6;
constexpr int PF_SIGNAL_BUS = 7;
constexpr int PF_SIGNAL_FPE = 8;
constexpr int PF_SIGNAL_SEGV = 11;

// The reasons of a fault (the signal's code) the report tells apart.
enum PfFaultReason {
    PF_FAULT_OTHER,
    PF_FAULT_MISALIGNED,   // SIGBUS: a misaligned access
    PF_FAULT_INT_DIVIDE,   // SIGFPE: integer division by zero
    PF_FAULT_INT_OVERFLOW,
    PF_FAULT_FLT_DIVIDE,
    PF_FAULT_FLT_OVERFLOW,
    PF_FAULT_FLT_UNDERFLOW,
    PF_FAULT_FLT_INEXACT,
    PF_FAULT_FLT_INVALID,
    PF_FAULT_FLT_SUBSCRIPT,
    PF_FAULT_PRIVILEGED,   // SIGILL: a privileged instruction or register
};

// The registers of this machine, by their names.
#if defined(__x86_64__)
enum PfRegister {
    PF_REG_FLAGS, PF_REG_RAX, PF_REG_RBX, PF_REG_RCX, PF_REG_RDX, PF_REG_RDI, PF_REG_RSI, PF_REG_RIP, PF_REG_RBP,
    PF_REG_RSP, PF_REG_R8, PF_REG_R9, PF_REG_R10, PF_REG_R11, PF_REG_R12, PF_REG_R13, PF_REG_R14, PF_REG_R15,
    PF_REG_CS, PF_REG_FS, PF_REG_GS, PF_REG_COUNT,
    PF_REG_PC = PF_REG_RIP, PF_REG_FP = PF_REG_RBP, PF_REG_SP = PF_REG_RSP
};
#elif defined(__aarch64__)
// x0 to x30 at their own numbers.
enum PfRegister { PF_REG_SP = 31, PF_REG_PC = 32, PF_REG_PSTATE = 33, PF_REG_COUNT = 34, PF_REG_FP = 29 };
#else
enum PfRegister { PF_REG_PC, PF_REG_FP, PF_REG_SP, PF_REG_COUNT };
#endif

struct PfFault {
    int signal = 0;
    PfFaultReason reason = PF_FAULT_OTHER;
    // Sent by a process (kill, raise, abort) rather than raised by the
    // processor; sender is its process id.
    bool sent = false;
    int sender = 0;
    uintptr_t accessed = 0; // the address whose access failed (SIGSEGV, SIGBUS)
    bool write = false;     // that access was a write (where the machine says)
    uint64_t reg[PF_REG_COUNT] = {};
};

// The handler's answer: PF_FAULT_EXIT ends the process at once with
// exit_code; PF_FAULT_DEFAULT leaves the fault to the signal's default
// action (the process ends by the signal).
constexpr int PF_FAULT_DEFAULT = 0;
constexpr int PF_FAULT_EXIT = 1;
using pf_fault_handler = int (*)(const PfFault& fault, int* exit_code);

// Installs the handler (null: the signals' default actions) and gives the
// calling thread its signal stack.
void pf_fault_handler_set(pf_fault_handler handler);
// The signal stack for the calling thread (each thread needs its own; every
// thread pf_thread_create starts gets one). Nothing is done when the thread
// has one of 128 KB or more already. pf_signal_stack_remove takes down the
// one installed here and puts back the one the thread had before; a thread
// that installed one calls it before it ends (pf_thread_create's threads
// do), or the stack's 128 KB of address space stay behind.
bool pf_signal_stack_install();
void pf_signal_stack_remove();
// Sends the signal to the calling thread; returns when it was handled.
void pf_signal_raise(int signal);

// --- Calls safe inside the handler ---

// A file opened for reading; -1 on failure.
int pf_raw_open(const char* path);
// A new file, readable by the user alone, never through a link; -1 when it
// exists or cannot be made.
int pf_raw_create(const char* path);
// Bytes read (0 at the end, -1 on failure).
long pf_raw_read(int fd, void* buffer, size_t size);
// Exactly size bytes from offset; false when they cannot be had.
bool pf_raw_read_at(int fd, void* buffer, size_t size, uint64_t offset);
// True when every byte was written (going on after short writes and
// interruptions); false, with what could be written written, when the
// disk is full or the write fails. Goes through the write-fault seam of
// pf_fd, so tests can make it fall short.
bool pf_raw_write(int fd, const char* text, size_t size);
// fsync; a descriptor that cannot be synced (a pipe) counts as synced.
bool pf_raw_sync(int fd);
void pf_raw_close(int fd);
// The folder (mode 0700); its parents are not made.
void pf_raw_mkdir(const char* path);
// The target of a link, zero-terminated; false when it has none.
bool pf_raw_readlink(const char* path, char* out, size_t size);
constexpr int PF_RAW_STDERR = 2;
int pf_raw_process_id();
int pf_raw_thread_id();
// Seconds since the machine started (the clock that counts suspension),
// and since 1970.
int64_t pf_raw_boot_seconds();
int64_t pf_raw_unix_seconds();
// The kernel's clock ticks per second (the unit of /proc/self/stat).
long pf_clock_ticks();

// Runs program with argv (this process's environment) in a child made
// with fork and execve, and waits for it to end: its exit status; -1 when
// no child could be made, 128 + the signal when one ended it (127: the
// program could not be started). Safe inside the handler: the child is
// made without the fork handlers and does nothing but execve.
int pf_raw_spawn_wait(const char* program, char* const argv[]);

// --- Outside the handler ---

// A file for reading only when it is a regular file of this user's own
// with no link on the way's last step; -1 otherwise.
int pf_raw_open_own(const char* path);
// Renames in place; false when it could not.
bool pf_raw_rename(const char* from, const char* to);

} // namespace kx
