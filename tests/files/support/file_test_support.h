#pragma once
// Small file helpers of the file-operation tests: plain POSIX, so that
// what the library did is seen by other means than the library.

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace file_test {

inline void put(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool there(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline unsigned mode_of(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0xFFFFu;
}

inline void make_folder(const std::string& path) { ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0); }

// The names in a folder, sorted, one per line.
inline std::string listing(const std::string& folder)
{
    std::string out;
    FILE* p = popen(("ls -A '" + folder + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

} // namespace file_test

} // namespace kx
