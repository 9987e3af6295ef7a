#pragma once
// This test program run again as a second process of the same user: it
// runs only the case the filter names, with a variable set in its
// environment alone, and the test reads what it prints (standard output
// and error) line by line.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

// The child, reading its output; null when it could not start.
inline FILE* self_child_start(const char* gtest_filter, const char* variable, const std::string& value)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return nullptr;
    self[n] = 0;
    if (::setenv(variable, value.c_str(), 1) != 0)
        return nullptr;
    const std::string command = std::string("'") + self + "' --gtest_filter=" + gtest_filter + " 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ::unsetenv(variable);
    return child;
}

// The next line of the child that starts with prefix; empty at its end.
inline std::string self_child_line(FILE* child, const char* prefix)
{
    char buf[512];
    while (std::fgets(buf, sizeof buf, child))
        if (std::string(buf).rfind(prefix, 0) == 0)
            return buf;
    return std::string();
}

// Reads the rest, so that the child never writes into a closed pipe, and
// answers its wait status (0: it passed).
inline int self_child_end(FILE* child)
{
    char buf[512];
    while (std::fgets(buf, sizeof buf, child)) {
    }
    return ::pclose(child);
}

} // namespace test_support
