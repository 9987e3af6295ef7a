/*
 * Starts other programs through posix_spawnp, waits for them, collects their output and exit
 * codes, and answers questions about this process: its arguments, times, session, user and
 * programs on PATH. A started program is held by a heap-allocated pf_child that goes from a start
 * function, through waits or a kill, to pf_child_release, which must come last because it frees
 * it. The spawn and shell calls are built on those steps, while pf_process_output runs its own
 * spawn, read and wait in one go. The state shared between calls is the wait hook, which a pumping
 * wait runs between short waits.
 */
#include "platform/runtime/pf_process.h"

#include "platform/fs/pf_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_helper_thread.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace kx {

namespace {

// Atomic, so one thread may set the hook while another is inside a pumping wait.
std::atomic<pf_process_wait_fn> wait_hook{nullptr};

// Folds a waitpid status into one number the way a shell does: exit(3) gives 3, and death by
// SIGKILL (9) gives 128 + 9 = 137. A status that is neither gives -1.
int status_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Monotonic, so that setting the system clock neither shortens nor stretches a deadline computed
// from it.
uint64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Windows' idle and high classes lie 10 nice steps from normal.
void priority_apply(pid_t pid, pf_child_priority priority)
{
    if (priority == pf_child_priority::normal)
        return;
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    if (base == -1 && errno != 0)
        return;
    // The step is taken from this process's own nice value and kept within -20..19: from 0, idle
    // gives 10 and high gives -10; from 15, idle gives 25, cut to 19.
    int value = base + (priority == pf_child_priority::idle ? 10 : -10);
    value = value > 19 ? 19 : value < -20 ? -20 : value;
    // Refused without the privilege to raise: the child keeps normal.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(pid), value);
}

} // namespace

struct pf_child {
    pid_t pid = 0;
    int pidfd = -1; // readable once the process has ended; -1 where the kernel has none
    // Set once waitpid has collected the child. From then on the system may give the pid to
    // another process, so it must not be signalled or waited for again; code holds the result for
    // later waits.
    bool ended = false;
    int code = 0;
};

// Returns the hook that was set before, so a caller can put it back; null turns pumping off.
pf_process_wait_fn pf_process_wait_hook_set(pf_process_wait_fn fn)
{
    return wait_hook.exchange(fn);
}

namespace {
// Declared ahead because the start function below needs it; the definition follows further down.
std::vector<char*> environment_with(const char* const* extra);
} // namespace

pf_child* pf_child_start(const char* const* argv, const char* cwd, pf_child_priority priority)
{
    return pf_child_start_env(argv, nullptr, cwd, priority);
}

// Returns a child the caller owns and must hand to pf_child_release, or null with the last error
// set. A null environment passes this process's own on unchanged; otherwise the entries given are
// merged over it. A null or empty cwd keeps the current folder.
pf_child* pf_child_start_env(const char* const* argv, const char* const* environment, const char* cwd,
                             pf_child_priority priority)
{
    if (!argv || !argv[0] || !argv[0][0]) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The folder is changed in the child only (glibc 2.29+).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd && cwd[0])
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid = 0;
    std::vector<char*> env;
    if (environment)
        env = environment_with(environment);
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv),
                                environment ? env.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error instead of setting errno, which the next call reads.
        errno = rc;
        pf_last_error_from_errno();
        return nullptr;
    }
    // Done from the parent after the start, so the child may run its first moments at the
    // inherited priority.
    priority_apply(pid, priority);
    auto* child = new pf_child;
    child->pid = pid;
    // The child has not been waited for yet, so its pid still names it here. Where the call fails,
    // pidfd is -1 and pf_child_wait falls back to polling.
    child->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (child->pidfd >= 0)
        (void)fcntl(child->pidfd, F_SETFD, FD_CLOEXEC);
    return child;
}

int pf_child_id(const pf_child* child) { return child ? static_cast<int>(child->pid) : 0; }

// Only sends the signal: the child still has to be waited for or released. The check of ended
// keeps a reused pid from being hit.
bool pf_child_kill(pf_child* child)
{
    if (!child || child->ended || child->pid <= 0)
        return false;
    if (::kill(child->pid, SIGKILL) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

// Returns 1 when the child has ended, 0 on timeout and -1 on failure. A child already collected
// answers at once from the stored code, so waiting twice is fine. With a timeout of 0 it looks
// once and returns.
int pf_child_wait(pf_child* child, uint32_t timeout_ms, int* exit_code)
{
    if (!child) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return -1;
    }
    const uint64_t deadline = now_ms() + timeout_ms;
    while (!child->ended) {
        const bool forever = timeout_ms == pf_wait_forever;
        int status = 0;
        // Blocks in waitpid only when the wait is endless and there is no pidfd to poll; otherwise
        // it just looks, and the waiting is done below.
        const pid_t r = waitpid(child->pid, &status, forever && child->pidfd < 0 ? 0 : WNOHANG);
        if (r == child->pid) {
            child->ended = true;
            child->code = status_code(status);
            break;
        }
        if (r < 0) {
            if (errno == EINTR)
                continue;
            pf_last_error_from_errno();
            return -1;
        }
        const uint64_t now = now_ms();
        if (!forever && now >= deadline)
            return 0;
        const uint64_t left = forever ? 0 : deadline - now;
        // The pidfd becomes readable when the child ends, and the next round collects the status.
        // A poll cut short by a signal, or by the cap that keeps the time within an int, merely
        // leads to another round.
        if (child->pidfd >= 0) {
            pollfd p{child->pidfd, POLLIN, 0};
            (void)poll(&p, 1, forever ? -1 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left));
        } else {
            // Without a pidfd the child is looked at every 10 ms, or sooner when less time is
            // left: with 4 ms to go it sleeps 4 ms.
            const uint64_t step = left < 10 ? left : 10;
            const timespec ts{0, static_cast<long>(step) * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    if (exit_code)
        *exit_code = child->code;
    return 1;
}

void pf_child_release(pf_child* child)
{
    if (!child)
        return;
    // The reaper gets a copy of the pid, since the child object is deleted below while that thread
    // may still be waiting. Releasing a running child does not stop it.
    if (!child->ended) {
        // Nobody else waits for it: a detached reaper collects its status
        // so that no zombie stays behind.
        const pid_t pid = child->pid;
        pf_helper_thread("kx-reaper", [pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (child->pidfd >= 0)
        close(child->pidfd);
    delete child;
}

namespace {

// The child's environment: this process's, with each "NAME=value" of
// `extra` replacing an entry of the same name or added. The strings stay
// owned by environ and extra.
std::vector<char*> environment_with(const char* const* extra)
{
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const size_t name_len = eq ? static_cast<size_t>(eq - *e) : std::strlen(*e);
        bool replaced = false;
        // The '=' test stops a longer name from matching: for the entry "PATH=/bin" (name length
        // 4), "PATH=/x" replaces it, but "PATHEXT=1" has 'E' at index 4 and does not.
        for (const char* const* x = extra; x && *x && !replaced; ++x)
            replaced = std::strncmp(*x, *e, name_len) == 0 && (*x)[name_len] == '=';
        if (!replaced)
            env.push_back(*e);
    }
    for (const char* const* x = extra; x && *x; ++x)
        env.push_back(const_cast<char*>(*x));
    // posix_spawnp finds the end of the list by this null.
    env.push_back(nullptr);
    return env;
}

} // namespace

// Runs a program to its end, capturing standard output, with standard input and error tied to
// /dev/null. The length reported is that of the whole output, even beyond size: 25 bytes into a
// buffer of 10 store 10 and report 25. The buffer gets no terminator, and may be null when size is
// 0.
bool pf_process_output(const char* const* argv, const char* const* environment, char* buf, size_t size, size_t* length,
                       int* exit_code)
{
    if (length)
        *length = 0;
    if (exit_code)
        *exit_code = 0;
    if (!argv || !argv[0] || !argv[0][0] || (!buf && size > 0)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    // The pipe's ends are close-on-exec; the copy made at descriptor 1 is not.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> env = environment_with(environment);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before reading, or the read loop would never
    // see the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        errno = rc;
        pf_last_error_from_errno();
        return false;
    }
    size_t total = 0;
    char spill[4096];
    for (;;) {
        // Once buf is full the rest is read into spill and dropped, so that it is counted and the
        // child does not block on a full pipe.
        char* at = total < size ? buf + total : spill;
        const size_t room = total < size ? size - total : sizeof spill;
        const ssize_t n = read(fds[0], at, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    // Waited for only after the pipe is drained; the other way round, a child with much output
    // would block and never end.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (length)
        *length = total;
    if (exit_code)
        *exit_code = status_code(status);
    return true;
}

bool pf_process_spawn(const char* const* argv, const char* cwd, int flags, int* exit_code)
{
    return pf_process_spawn_env(argv, nullptr, cwd, flags, exit_code);
}

// True means the program was started. Without PF_PROCESS_WAIT it returns at once, and the release
// leaves the child to the reaper; PF_PROCESS_PUMP matters only together with the wait flag.
bool pf_process_spawn_env(const char* const* argv, const char* const* environment, const char* cwd, int flags,
                          int* exit_code)
{
    if (exit_code)
        *exit_code = 0;
    pf_child* child = pf_child_start_env(argv, environment, cwd, pf_child_priority::normal);
    if (!child)
        return false;
    if (flags & PF_PROCESS_WAIT) {
        int code = 0;
        int r = 0;
        for (;;) {
            // Loaded anew each round, so a hook changed meanwhile is picked up. Without a hook the
            // wait is endless and cannot return 0, so hook() below is reached only when it is not
            // null.
            pf_process_wait_fn hook = (flags & PF_PROCESS_PUMP) ? wait_hook.load() : nullptr;
            r = pf_child_wait(child, hook ? 10 : pf_wait_forever, &code);
            if (r != 0)
                break;
            hook();
        }
        if (r == 1 && exit_code)
            *exit_code = code;
    }
    pf_child_release(child);
    return true;
}

// Copies the raw argument block, in which a zero byte ends each argument: "a" and "bc" make 5
// bytes. Returns the full length even when it exceeds size, so a caller can compare the two; 0
// when the file cannot be opened.
size_t pf_process_arguments(char* buf, size_t size)
{
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t total = 0;
    char spill[4096];
    for (;;) {
        char* at = total < size ? buf + total : spill;
        const size_t room = total < size ? size - total : sizeof spill;
        const ssize_t n = read(fd, at, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    return total;
}

// A null command line runs as an empty one. -1 means the shell could not be started; the wait does
// not run the hook.
int pf_process_shell(const char* command_line)
{
    const char* argv[] = {"/bin/sh", "-c", command_line ? command_line : "", nullptr};
    int code = 0;
    if (!pf_process_spawn(argv, nullptr, PF_PROCESS_WAIT, &code))
        return -1;
    return code;
}

namespace {

// A small file of /proc read whole into buf (terminated); its length, or
// -1 when it cannot be read.
ssize_t read_proc_file(const char* path, char* buf, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t total = 0;
    // One byte is kept back for the terminator, so size must be at least 1; a longer file is cut
    // off.
    while (total + 1 < size) {
        const ssize_t n = read(fd, buf + total, size - 1 - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    buf[total] = 0;
    return static_cast<ssize_t>(total);
}

int64_t timespec_ns(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

uint64_t timeval_ms(const timeval& t) { return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_usec) / 1000; }

} // namespace

bool pf_process_times(uint64_t& creation, uint64_t& kernel_ms, uint64_t& user_ms)
{
    // The start time is field 22 of /proc/self/stat, in clock ticks since the
    // machine booted; the second field (the command's name) may hold blanks
    // and parentheses, so the fields are counted from its closing one.
    char stat_text[1024];
    const ssize_t n = read_proc_file("/proc/self/stat", stat_text, sizeof stat_text);
    const char* close_paren = n > 0 ? std::strrchr(stat_text, ')') : nullptr;
    rusage usage{};
    timespec boot{}, now{};
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (!close_paren || ticks_per_second <= 0 || getrusage(RUSAGE_SELF, &usage) != 0 ||
        clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    const char* p = close_paren + 1;
    // Each round skips one field, from 3 to 21, leaving p just before field 22; strtoull passes
    // over the blank itself.
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    char* end = nullptr;
    const unsigned long long start_ticks = std::strtoull(p, &end, 10);
    if (end == p) {
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    // Whole seconds and leftover ticks are converted apart, so that the multiplication by
    // 1000000000 does not overflow: 12345 ticks at 100 per second are 123 s and 45 ticks, together
    // 123.45 s.
    const int64_t since_boot_ns = static_cast<int64_t>(start_ticks / static_cast<unsigned long long>(ticks_per_second)) * 1000000000 +
                                  static_cast<int64_t>(start_ticks % static_cast<unsigned long long>(ticks_per_second)) * 1000000000 / ticks_per_second;
    // The process's age is taken off the present time: booted 1000 s ago and started 900 s after
    // boot, it is 100 s old. Dividing by 100 then gives units of 100 ns.
    const int64_t started_ns = timespec_ns(now) - (timespec_ns(boot) - since_boot_ns);
    creation = PF_FILETIME_UNIX_EPOCH + static_cast<uint64_t>(started_ns / 100);
    kernel_ms = timeval_ms(usage.ru_stime);
    user_ms = timeval_ms(usage.ru_utime);
    return true;
}

bool pf_process_dumpable_set(bool dumpable)
{
    if (prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0) == 0)
        return true;
    pf_last_error_from_errno();
    return false;
}

// The kernel can also answer 2 (dumpable by root only) or -1; both count as false.
bool pf_process_dumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

// Ends at once with status 0: no atexit handlers or static destructors run, and buffered stdio
// output is not flushed.
void pf_process_terminate_self() { _exit(0); }

uint32_t pf_current_process_id() { return static_cast<uint32_t>(getpid()); }

uint32_t pf_session_id()
{
    // 4294967295 (-1) is the kernel's "no session".
    char text[32];
    if (read_proc_file("/proc/self/sessionid", text, sizeof text) <= 0)
        return 0;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(text, &end, 10);
    // Text without a number gives 0, just as "no session" does.
    return end != text && id < 0xFFFFFFFFull ? static_cast<uint32_t>(id) : 0;
}

// The name of the effective user, terminated; returns its length, or 0 with the last error set
// when the lookup fails or the name does not fit.
size_t pf_user_name(char* buf, size_t size)
{
    if (size == 0)
        return 0;
    buf[0] = 0;
    long room = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(static_cast<size_t>(room > 0 ? room : 16384));
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    // ERANGE means scratch is too small for the entry; it is doubled until it has reached 1 MiB.
    while ((rc = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found)) == ERANGE && scratch.size() < (1u << 20))
        scratch.resize(scratch.size() * 2);
    if (rc != 0 || !found) {
        // A user without an entry is reported as success with a null result, so an error is
        // supplied for that case.
        if (rc != 0)
            errno = rc;
        else
            errno = ENOENT;
        pf_last_error_from_errno();
        return 0;
    }
    const size_t n = std::strlen(found->pw_name);
    if (n + 1 > size) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buf, found->pw_name, n + 1);
    return n;
}

// Looks for a bare program name in the PATH folders in order and writes the first match's full
// path; 0 when there is none. A name containing '/' is refused.
size_t pf_program_find(const char* name, char* out, size_t size)
{
    if (size == 0)
        return 0;
    out[0] = 0;
    if (!name || !*name || std::strchr(name, '/'))
        return 0;
    const char* path = std::getenv("PATH");
    if (!path)
        return 0;
    const std::string all(path);
    size_t start = 0;
    // The <= lets the last entry through: for "/bin:/usr/bin" (13 characters) start goes 0, 5, 14,
    // and 14 ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string folder = all.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would depend on the current folder, so it is passed over.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat st;
        // Folders can carry execute permission too, hence the test for a regular file.
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(candidate.c_str(), X_OK) != 0)
            continue;
        // A match that does not fit ends the search instead of letting a later folder's program
        // take its place.
        if (candidate.size() + 1 > size)
            return 0;
        std::memcpy(out, candidate.c_str(), candidate.size() + 1);
        return candidate.size();
    }
    return 0;
}

} // namespace kx
