#pragma once
// Whole small files read and written by tests that prepare or inspect what
// the code under test reads or writes.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace test_world {

// The file's bytes; empty when it cannot be read.
inline std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file with text and gives it mode: written beside it and
// renamed over it, so that a reader (or a stop) never meets half of it.
inline void write_file(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(part.c_str(), mode);
    std::rename(part.c_str(), path.c_str());
}

} // namespace test_world
