#include "platform/fs/pf_path.h"

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

size_t pf_path_to_native(const char16_t* path, size_t units, char* out, size_t size)
{
    const size_t n = pf_utf16_to_utf8(path, units, out, size);
    for (size_t i = 0; i < n; ++i)
        if (out[i] == '\\')
            out[i] = '/';
    return n;
}

size_t pf_path_from_native(const char* name, size_t len, char16_t* out, size_t size)
{
    return pf_utf8_to_utf16(name, len, out, size);
}

bool pf_path_same_file(const char* native_a, const char* native_b)
{
    struct stat a, b;
    if (stat(native_a, &a) != 0 || stat(native_b, &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool pf_path_exists(const char* native)
{
    struct stat st;
    return lstat(native, &st) == 0;
}

size_t pf_path_current_folder(char* out, size_t size)
{
    if (size == 0 || !getcwd(out, size)) {
        pf_last_error_from_errno();
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    return std::strlen(out);
}

size_t pf_path_resolve(const char* native, char* out, size_t size)
{
    if (!native || !*native || size == 0)
        return 0;
    // What is still to walk, and the real folder walked so far ("" is the
    // root). Following a link puts its text in front of the rest.
    std::string rest;
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        rest = cwd;
        rest += '/';
    }
    rest += native;
    std::string done;
    bool walking = true; // every step so far exists, so the next one is looked at
    int links = 0;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/')
            ++i;
        const size_t end = std::min(rest.find('/', i), rest.size());
        const std::string step(rest, i, end - i);
        i = end;
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            const size_t slash = done.rfind('/');
            done.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string next;
        next.reserve(done.size() + 1 + step.size());
        next.append(done).append(1, '/').append(step);
        if (next.size() >= PATH_MAX)
            return 0;
        struct stat st;
        // A step that cannot be looked at (missing, or a folder that may
        // not be read) ends the real part: the system would stop there too,
        // so what follows is kept as it is.
        if (walking && lstat(next.c_str(), &st) != 0)
            walking = false;
        if (walking && S_ISLNK(st.st_mode)) {
            // As many links as the system itself follows in one name.
            if (++links > 40)
                return 0;
            char target[PATH_MAX];
            const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
            if (n <= 0)
                return 0;
            if (target[0] == '/')
                done.clear();
            std::string more;
            more.reserve(static_cast<size_t>(n) + 1 + rest.size() - i);
            more.append(target, static_cast<size_t>(n)).append(1, '/').append(rest, i, std::string::npos);
            rest.swap(more);
            i = 0;
            continue;
        }
        done = std::move(next);
    }
    // Nothing walked is the root.
    const char* result = done.empty() ? "/" : done.c_str();
    const size_t length = done.empty() ? 1 : done.size();
    if (length + 1 > size)
        return 0;
    std::memcpy(out, result, length);
    out[length] = 0;
    return length;
}

} // namespace kx
