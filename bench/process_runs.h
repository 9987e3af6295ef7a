#pragma once
// Whole processes for pairs whose reference is a separate program (wc -l,
// openssl base64 -d ...): such a reference is compared with ours run as a
// whole process too, so that both sides pay a process start and neither's
// start-up is hidden. Ours is the bench program itself started again with
// "--tool" and the tool's arguments (tool_mode in its main), so a bench needs
// no second program. A run is timed from the spawn to the end of the wait.
//
// Peak memory is measured in runs of its own (process_peak_kib): a child
// started by this process counts this process's own resident memory into
// its peak (exec records the peak of the memory it replaces), so the
// program is started from /usr/bin/time, a small process, which reports
// the child's peak.

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kx {

struct ProcessRun {
    double seconds = -1;
    int status = -1; // as wait gives it
    bool ok() const { return seconds >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs args (args[0] looked up in PATH) with its standard input from
// /dev/null and its output into out_path, in the folder cwd when given;
// waits for it.
inline ProcessRun process_run(const std::vector<std::string>& args, const char* out_path = "/dev/null",
                              const char* cwd = nullptr)
{
    ProcessRun r;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return r;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = status;
    return r;
}

// The seconds args took as a process; a run that failed ends the bench,
// since its time would compare nothing.
inline double process_seconds(const std::vector<std::string>& args)
{
    const ProcessRun r = process_run(args);
    if (!r.ok())
        std::abort();
    return r.seconds;
}

// The largest resident set of args run as a process, in KiB; -1 when it
// could not be measured.
inline long process_peak_kib(const std::vector<std::string>& args, const char* out_path = "/dev/null")
{
    char report[] = "/tmp/bench-peak-XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0)
        return -1;
    close(fd);
    std::vector<std::string> timed_args = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed_args.insert(timed_args.end(), args.begin(), args.end());
    const ProcessRun r = process_run(timed_args, out_path);
    long kib = -1;
    if (FILE* f = r.ok() ? std::fopen(report, "r") : nullptr) {
        if (std::fscanf(f, "%ld", &kib) != 1)
            kib = -1;
        std::fclose(f);
    }
    unlink(report);
    return kib;
}

// The running bench program, to be started again as a tool of ours.
inline const std::string& self_program()
{
    static const std::string path = [] {
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

// The arguments of our side as a process: the bench program with "--tool"
// in front of the tool's own arguments.
inline std::vector<std::string> tool_args(std::vector<std::string> args)
{
    args.insert(args.begin(), "--tool");
    args.insert(args.begin(), self_program());
    return args;
}

// In a bench's main, before anything else: true when the program was started
// as a tool (argv[1] is "--tool"); argc and argv then hold the tool's
// arguments from argv[0] on.
inline bool tool_mode(int& argc, char**& argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--tool") != 0)
        return false;
    argc -= 2;
    argv += 2;
    return true;
}

} // namespace kx
