/*
 * Starts a Python script with its standard output on a pipe and gathers what it prints, line by
 * line, for a test to query. A reader thread appends complete lines to a list that the test's
 * thread searches under the same mutex. Lines are kept for the object's whole life, so a query
 * also finds those that came before it.
 */
#pragma once
// The GTK 3 drag-and-drop peer (gtk_dnd_peer.py beside this file) as a
// child process on the test display, for the display cases that drag to
// or from a GTK program.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/x11_support.h"

namespace x11_test {

// Its event lines as they come.
class GtkPeer {
public:
    explicit GtkPeer(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> argv;
        argv.reserve(args.size() + 2);
        argv.push_back("/usr/bin/python3");
        std::string script = OSTREL_X11_TEST_SOURCE_DIR;
        script.append("/gtk_dnd_peer.py");
        argv.push_back(script);
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string display = x11_test::display_name();
        pid_ = fork();
        // In the child, standard output becomes the pipe's write end. Should execv fail, _exit
        // leaves without running the exit handlers copied from the test process.
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("GDK_BACKEND", "x11", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            std::vector<char*> v;
            for (std::string& a : argv)
                v.push_back(a.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
        // The parent must drop its own write end, or read would never report end of file and the
        // destructor's join would hang.
        close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] {
            std::string partial;
            char buffer[512];
            for (;;) {
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                partial.append(buffer, size_t(n));
                size_t end;
                // A read may stop mid-line: "rea" then "dy\nen" stores "ready" and keeps "en" for
                // the next read.
                while ((end = partial.find('\n')) != std::string::npos) {
                    std::lock_guard<std::mutex> guard(lock_);
                    lines_.push_back(partial.substr(0, end));
                    partial.erase(0, end + 1);
                }
            }
        });
    }
    ~GtkPeer()
    {
        // The order matters: the child's end closes the pipe, which ends the reader, and only then
        // is the descriptor closed. After a failed fork pid_ is -1, which kill would take as every
        // process it may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    // The first line starting with prefix, waited for ("" when none came).
    std::string line(const std::string& prefix)
    {
        std::string found;
        (void)x11_test::wait_until([&] {
            std::lock_guard<std::mutex> guard(lock_);
            // Searches from the oldest line, so of "drop a" and "drop b" the prefix "drop" gives
            // "drop a" each time.
            for (const std::string& l : lines_)
                if (l.compare(0, prefix.size(), prefix) == 0) {
                    found = l;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Matches a whole line and does not wait, so false means only not yet.
    bool said(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& l : lines_)
            if (l == text)
                return true;
        return false;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace x11_test
