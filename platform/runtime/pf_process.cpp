#include "platform/runtime/pf_process.h"

#include "platform/runtime/pf_error.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace kx {

namespace {

std::atomic<pf_process_wait_fn> wait_hook{nullptr};

int status_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid; with a hook, polls every 10 ms and calls it in between.
bool wait_for(pid_t pid, bool pump, int* status)
{
    for (;;) {
        pf_process_wait_fn hook = pump ? wait_hook.load() : nullptr;
        const pid_t r = waitpid(pid, status, hook ? WNOHANG : 0);
        if (r == pid)
            return true;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        hook();
        const timespec step{0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

} // namespace

pf_process_wait_fn pf_process_wait_hook_set(pf_process_wait_fn fn)
{
    return wait_hook.exchange(fn);
}

bool pf_process_spawn(const char* const* argv, const char* cwd, int flags, int* exit_code)
{
    if (exit_code)
        *exit_code = 0;
    if (!argv || !argv[0] || !argv[0][0]) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The folder is changed in the child only (glibc 2.29+).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd && cwd[0])
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        pf_last_error_from_errno();
        return false;
    }
    if (flags & PF_PROCESS_WAIT) {
        int status = 0;
        if (wait_for(pid, (flags & PF_PROCESS_PUMP) != 0, &status) && exit_code)
            *exit_code = status_code(status);
    } else {
        // Nobody else waits for it: a detached reaper collects its status
        // so that no zombie stays behind.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return true;
}

int pf_process_shell(const char* command_line)
{
    const char* argv[] = {"/bin/sh", "-c", command_line ? command_line : "", nullptr};
    int code = 0;
    if (!pf_process_spawn(argv, nullptr, PF_PROCESS_WAIT, &code))
        return -1;
    return code;
}

} // namespace kx
