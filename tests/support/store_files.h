#pragma once
// What cases that kill or stop the client read back from a folder on disk:
// the message files it holds, the ones its summaries file lists, and a
// stored message's Message-ID.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/file_text.h"

namespace test_world {

// The names in dir ending with suffix, sorted.
inline std::vector<std::string> names_in(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The file names a folder's summaries file lists, sorted: after its two
// bytes of version, records of 432 bytes, each naming its file at 412.
inline std::vector<std::string> listed_in(const std::string& dir)
{
    const std::string bytes = read_all(dir + "/email summaries.dat");
    std::vector<std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432)
        out.push_back(std::string(bytes.c_str() + at + 412));
    std::sort(out.begin(), out.end());
    return out;
}

// The Message-ID of a stored message's text, with its angle brackets;
// empty when it has none.
inline std::string message_id_of(const std::string& text)
{
    const size_t at = text.find("\nMessage-ID: <");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 13, text.find('>', at) - at - 12);
}

inline bool path_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace test_world
