#pragma once
// Whole small files read and written by tests that prepare or inspect what
// the code under test reads or writes.

#include <sys/stat.h>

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

// Replaces the file with text and gives it mode.
inline void write_file(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

} // namespace test_world
