#pragma once
// Runs Debian's python3 on a script over bytes for the cross-checks of the mail tests:
// the input goes in a temporary file whose path is sys.argv[1], and the
// script's standard output comes back. False when python3 cannot run it.

#include "tests/support/test_world.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace python_pipe {

inline bool run(const std::string& script, const std::string& input, std::string& output)
{
    std::string path;
    const int fd = test_world::temp_file("ostrel-py-", path);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < input.size()) {
        const ssize_t k = write(fd, input.data() + done, input.size() - done);
        if (k <= 0)
            break;
        done += static_cast<size_t>(k);
    }
    close(fd);
    std::string script_path;
    const int sfd = test_world::temp_file("ostrel-py-script-", script_path);
    if (sfd < 0)
        return false;
    const bool wrote = write(sfd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(sfd);
    // Debian's python3 itself, not a version manager's shim found first on
    // the PATH.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " " + script_path + " " + path;
    FILE* f = wrote ? popen(cmd.c_str(), "r") : nullptr;
    output.clear();
    int status = -1;
    if (f) {
        char buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, f)) > 0)
            output.append(buf, got);
        status = pclose(f);
    }
    unlink(path.c_str());
    unlink(script_path.c_str());
    return done == input.size() && status == 0;
}

inline std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

} // namespace python_pipe
