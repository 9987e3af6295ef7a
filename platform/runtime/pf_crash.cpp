#include "platform/runtime/pf_crash.h"

#include "platform/fs/pf_fd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace kx {

namespace {

std::atomic<pf_fault_handler> g_handler{nullptr};

constexpr int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t k_stack_size = 0x20000;
alignas(16) char g_first_stack[k_stack_size];
std::atomic<bool> g_first_stack_used{false};

PfFaultReason reason_of(int sig, int code)
{
    switch (sig) {
    case SIGBUS:
        return code == BUS_ADRALN ? PF_FAULT_MISALIGNED : PF_FAULT_OTHER;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return PF_FAULT_INT_DIVIDE;
        case FPE_INTOVF: return PF_FAULT_INT_OVERFLOW;
        case FPE_FLTDIV: return PF_FAULT_FLT_DIVIDE;
        case FPE_FLTOVF: return PF_FAULT_FLT_OVERFLOW;
        case FPE_FLTUND: return PF_FAULT_FLT_UNDERFLOW;
        case FPE_FLTRES: return PF_FAULT_FLT_INEXACT;
        case FPE_FLTINV: return PF_FAULT_FLT_INVALID;
        case FPE_FLTSUB: return PF_FAULT_FLT_SUBSCRIPT;
        default: return PF_FAULT_OTHER;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? PF_FAULT_PRIVILEGED : PF_FAULT_OTHER;
    default:
        return PF_FAULT_OTHER;
    }
}

void registers_from(const ucontext_t* uc, PfFault& f)
{
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    static const struct {
        int ours;
        int theirs;
    } k_map[] = {
        {PF_REG_FLAGS, REG_EFL}, {PF_REG_RAX, REG_RAX}, {PF_REG_RBX, REG_RBX}, {PF_REG_RCX, REG_RCX},
        {PF_REG_RDX, REG_RDX},   {PF_REG_RDI, REG_RDI}, {PF_REG_RSI, REG_RSI}, {PF_REG_RIP, REG_RIP},
        {PF_REG_RBP, REG_RBP},   {PF_REG_RSP, REG_RSP}, {PF_REG_R8, REG_R8},   {PF_REG_R9, REG_R9},
        {PF_REG_R10, REG_R10},   {PF_REG_R11, REG_R11}, {PF_REG_R12, REG_R12}, {PF_REG_R13, REG_R13},
        {PF_REG_R14, REG_R14},   {PF_REG_R15, REG_R15},
    };
    for (const auto& m : k_map)
        f.reg[m.ours] = static_cast<uint64_t>(g[m.theirs]);
    // CS, GS and FS share one word, 16 bits each.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    f.reg[PF_REG_CS] = segments & 0xFFFF;
    f.reg[PF_REG_GS] = (segments >> 16) & 0xFFFF;
    f.reg[PF_REG_FS] = (segments >> 32) & 0xFFFF;
    // Bit 1 of the page fault's error code: the access was a write.
    f.write = (g[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
        f.reg[i] = uc->uc_mcontext.regs[i];
    f.reg[PF_REG_SP] = uc->uc_mcontext.sp;
    f.reg[PF_REG_PC] = uc->uc_mcontext.pc;
    f.reg[PF_REG_PSTATE] = uc->uc_mcontext.pstate;
#else
    (void)uc;
    (void)f;
#endif
}

void default_action(int sig, const siginfo_t* info)
{
    // A fault of the processor happens again when the handler returns; a
    // signal that was sent (abort, raise) is sent again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (info->si_code <= 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
}

void on_fault(int sig, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    PfFault fault;
    fault.signal = sig;
    fault.reason = reason_of(sig, info->si_code);
    fault.sent = info->si_code <= 0;
    fault.sender = fault.sent ? info->si_pid : 0;
    if (sig == SIGSEGV || sig == SIGBUS)
        fault.accessed = reinterpret_cast<uintptr_t>(info->si_addr);
    registers_from(static_cast<const ucontext_t*>(context), fault);
    const pf_fault_handler handler = g_handler.load();
    int exit_code = 0;
    if (handler && handler(fault, &exit_code) == PF_FAULT_EXIT)
        _exit(exit_code);
    default_action(sig, info);
    errno = saved_errno;
}

// The signal stack a thread installed, and the one it had before (another
// library's, or none). Plain data, so that a thread that never faults pays
// nothing for it: no destructor to register (which would allocate and give
// the thread an allocator arena of its own); the thread takes its stack
// down itself (pf_signal_stack_remove) before it ends.
struct ThreadSignalStack {
    void* memory = nullptr;
    stack_t previous{};
};

thread_local ThreadSignalStack t_signal_stack;

void give_back(void* memory)
{
    if (memory == g_first_stack)
        g_first_stack_used.store(false);
    else
        munmap(memory, k_stack_size);
}

} // namespace

bool pf_signal_stack_install()
{
    ThreadSignalStack& mine = t_signal_stack;
    if (mine.memory)
        return true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= k_stack_size)
        return true;
    stack_t st{};
    if (!g_first_stack_used.exchange(true)) {
        st.ss_sp = g_first_stack;
    } else {
        // Mapped apart: no page of it is resident until a handler runs on it.
        st.ss_sp = mmap(nullptr, k_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (st.ss_sp == MAP_FAILED)
            return false;
    }
    st.ss_size = k_stack_size;
    if (sigaltstack(&st, &mine.previous) != 0) {
        give_back(st.ss_sp);
        return false;
    }
    mine.memory = st.ss_sp;
    return true;
}

void pf_signal_stack_remove()
{
    ThreadSignalStack& mine = t_signal_stack;
    if (!mine.memory)
        return;
    // The stack the thread had before comes back: another library (a
    // sanitizer's runtime) that frees its own when the thread ends finds it.
    if (mine.previous.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        mine.previous.ss_flags = 0;
        sigaltstack(&mine.previous, nullptr);
    }
    give_back(mine.memory);
    mine.memory = nullptr;
}

void pf_fault_handler_set(pf_fault_handler handler)
{
    g_handler.store(handler);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (handler) {
        pf_signal_stack_install();
        sa.sa_sigaction = on_fault;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    } else {
        sa.sa_handler = SIG_DFL;
    }
    for (int sig : k_signals)
        sigaction(sig, &sa, nullptr);
}

void pf_signal_raise(int signal) { raise(signal); }

int pf_raw_open(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

int pf_raw_open_own(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool pf_raw_rename(const char* from, const char* to) { return ::rename(from, to) == 0; }

int pf_raw_spawn_wait(const char* program, char* const argv[])
{
    // The bare system call, as fork makes its child but without the fork
    // handlers, which may take locks the faulting thread holds.
    const pid_t pid = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::execve(program, argv, environ);
        ::_exit(127);
    }
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int pf_raw_create(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); }

long pf_raw_read(int fd, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return static_cast<long>(got);
    }
}

bool pf_raw_read_at(int fd, void* buffer, size_t size, uint64_t offset)
{
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool pf_raw_write(int fd, const char* text, size_t size)
{
    // pf_write_all takes no lock and allocates nothing; through it, a test
    // can make a report's write fall short as a full disk would.
    return pf_write_all(fd, text, size);
}

bool pf_raw_sync(int fd) { return pf_fsync(fd); }

void pf_raw_close(int fd) { ::close(fd); }

void pf_raw_mkdir(const char* path) { ::mkdir(path, 0700); }

bool pf_raw_readlink(const char* path, char* out, size_t size)
{
    if (size == 0)
        return false;
    const ssize_t n = ::readlink(path, out, size - 1);
    out[n > 0 ? n : 0] = 0;
    return n > 0;
}

int pf_raw_process_id() { return static_cast<int>(getpid()); }

int pf_raw_thread_id() { return static_cast<int>(syscall(SYS_gettid)); }

int64_t pf_raw_boot_seconds()
{
    timespec t{};
    return clock_gettime(CLOCK_BOOTTIME, &t) == 0 ? static_cast<int64_t>(t.tv_sec) : -1;
}

int64_t pf_raw_unix_seconds()
{
    timespec t{};
    return clock_gettime(CLOCK_REALTIME, &t) == 0 ? static_cast<int64_t>(t.tv_sec) : 0;
}

long pf_clock_ticks() { return sysconf(_SC_CLK_TCK); }

} // namespace kx
