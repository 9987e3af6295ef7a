/*
 * Answers questions about the running system from uname and the environment, keeping no state
 * between calls.
 */
#include "platform/runtime/pf_system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

namespace kx {

size_t pf_system_release(char* buf, size_t size)
{
    if (size == 0)
        return 0;
    buf[0] = 0;
    utsname u{};
    if (uname(&u) != 0)
        return 0;
    const int n = std::snprintf(buf, size, "%s %s", u.sysname, u.release);
    if (n < 0)
        return 0;
    // snprintf returns the untruncated length: 30 characters into a buffer of 16 give 15, what buf
    // really holds.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

unsigned pf_native_architecture()
{
    utsname u{};
    if (uname(&u) != 0)
        return 0xFFFF;
    const char* m = u.machine;
    if (std::strcmp(m, "x86_64") == 0)
        return 9;
    // Tested before the "arm" prefix below, which "arm64" would match too.
    if (std::strcmp(m, "aarch64") == 0 || std::strcmp(m, "arm64") == 0)
        return 12;
    if (std::strncmp(m, "arm", 3) == 0)
        return 5;
    // For "i686", m + 2 is "86", so any digit may stand between.
    if (m[0] == 'i' && std::strcmp(m + 2, "86") == 0)
        return 0;
    return 0xFFFF;
}

bool pf_remote_session()
{
    static const char* const names[] = {"SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

} // namespace kx
