/*
 * Finds the user's places from the environment, the password database or fixed paths, and makes
 * private folders. The lookups share one contract: the path goes into the caller's buffer and its
 * length is returned, while 0 means failure and leaves an empty string if there is room for one.
 * Settings and data fall back on the home lookup. pf_make_folders stands apart, reporting through
 * errno alone.
 */
#include "platform/fs/pf_folders.h"

#include "platform/runtime/pf_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Writes a followed by b; neither may lie in out, which is cleared first. snprintf returns the
// length the whole text needs, so n >= size means it was cut, and out is emptied rather than left
// with part of a path. Trailing slashes go, but the first character stays: "/home/u/" becomes
// "/home/u" and "/" remains.
size_t put(char* out, size_t size, const char* a, const char* b)
{
    if (size > 0)
        out[0] = 0;
    const int n = std::snprintf(out, size, "%s%s", a, b);
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        if (size > 0)
            out[0] = 0;
        pf_last_error_set(n <= 0 ? PF_ERROR_FILE_NOT_FOUND : PF_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    size_t len = static_cast<size_t>(n);
    while (len > 1 && out[len - 1] == '/')
        out[--len] = 0;
    return len;
}

const char* absolute_env(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : nullptr;
}

// A usable env value is the whole answer; rest is added only to the home folder.
size_t under_home(char* out, size_t size, const char* env, const char* rest)
{
    if (const char* v = absolute_env(env))
        return put(out, size, v, "");
    char home[4096];
    if (pf_folder_home(home, sizeof home) == 0) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    return put(out, size, home, rest);
}

} // namespace

bool pf_private_folder(const char* path)
{
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        pf_last_error_from_errno();
        return false;
    }
    // lstat does not follow a link, so a link fails the S_ISDIR test below. A folder made just now
    // and one found there pass the same tests; mode 0750 is refused, since 0750 & 077 is 050.
    struct stat st;
    if (lstat(path, &st) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

size_t pf_folder_home(char* out, size_t size)
{
    if (const char* v = absolute_env("HOME"))
        return put(out, size, v, "");
    struct passwd pw, *found = nullptr;
    char buf[4096];
    // A user without an entry gives 0 with found null, so both are tested. pw_dir points into buf
    // and has to be copied out before returning.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return put(out, size, found->pw_dir, "");
    if (size > 0)
        out[0] = 0;
    pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
    return 0;
}

size_t pf_folder_config(char* out, size_t size) { return under_home(out, size, "XDG_CONFIG_HOME", "/.config"); }

size_t pf_folder_data(char* out, size_t size) { return under_home(out, size, "XDG_DATA_HOME", "/.local/share"); }

namespace {

// length leaves out the terminator: "/usr" is 4 and needs a size of at least 5.
size_t fixed_folder(const char* folder, size_t length, char* out, size_t size)
{
    if (size <= length) {
        if (size > 0)
            out[0] = 0;
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, folder, length + 1);
    return length;
}

} // namespace

size_t pf_folder_windows(char* out, size_t size) { return fixed_folder("/usr", 4, out, size); }

size_t pf_folder_system(char* out, size_t size) { return fixed_folder("/usr/bin", 8, out, size); }

size_t pf_folder_temp(char* out, size_t size)
{
    const char* tmp = absolute_env("TMPDIR");
    if (!tmp)
        tmp = "/tmp";
    char user[64];
    std::snprintf(user, sizeof user, "/korvex-%u", static_cast<unsigned>(geteuid()));
    char base[4096];
    // The outer folder is checked before the inner one is made, because whoever can write to the
    // outer one could replace what is in it.
    if (put(base, sizeof base, tmp, user) == 0 || !pf_private_folder(base)) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    const size_t n = put(out, size, base, "/temp");
    if (n == 0 || !pf_private_folder(out)) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    return n;
}

bool pf_make_folders(char* path)
{
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    char* slash = std::strrchr(path, '/');
    // Cuts path at its last slash while the parent is made, so path must be writable. The slash is
    // put back before the result is tested, leaving path whole on failure too. A slash at the very
    // start means the parent is the root, which ends the recursion.
    if (slash && slash != path) {
        *slash = 0;
        const bool parent = pf_make_folders(path);
        *slash = '/';
        if (!parent)
            return false;
    }
    // Accepting EEXIST lets two processes make the same path at once.
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

} // namespace kx
