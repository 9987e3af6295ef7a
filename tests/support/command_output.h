#pragma once
// What a shell command prints on its standard output, for tests that ask an
// outside tool (dig, curl, python3) for the reference answer: whole, or as
// lines without their line breaks. A command that cannot start prints
// nothing.

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

inline std::string command_output(const std::string& command)
{
    std::string all;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return all;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    ::pclose(p);
    return all;
}

// The lines of a text, without their line breaks (LF or CR LF).
inline std::vector<std::string> text_lines(const std::string& all)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

inline std::vector<std::string> command_lines(const std::string& command)
{
    return text_lines(command_output(command));
}

} // namespace test_support
