#include "platform/fs/pf_path.h"

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"

#include <cerrno>
#include <cstring>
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

} // namespace kx
