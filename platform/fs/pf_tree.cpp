/*
 * Reads and changes folders through open descriptors. Both open calls hand their descriptor to
 * wrap, which ties it to a PfDir or closes it on failure; iteration and removal then name entries
 * relative to that descriptor, so a folder renamed during a walk stays the one worked on. Each
 * PfDir belongs to the caller until pf_dir_close. Link copying and path resolving work on plain
 * paths and need no open folder.
 */
#include "platform/fs/pf_tree.h"

#include "platform/runtime/pf_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

struct PfDir {
    DIR* dir;
};

namespace {

int kind_of(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return PF_ENTRY_LINK;
    if (S_ISDIR(st.st_mode))
        return PF_ENTRY_FOLDER;
    if (S_ISREG(st.st_mode))
        return PF_ENTRY_FILE;
    return PF_ENTRY_OTHER;
}

PfDir* wrap(int fd)
{
    if (fd < 0) {
        // A refused link and a plain file can answer with either errno; both become one code, so
        // callers have a single case to test.
        if (errno == ELOOP || errno == ENOTDIR)
            pf_last_error_set(PF_ERROR_DIRECTORY);
        else
            pf_last_error_from_errno();
        return nullptr;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // errno is recorded before close, which may overwrite it.
        pf_last_error_from_errno();
        ::close(fd);
        return nullptr;
    }
    PfDir* p = static_cast<PfDir*>(std::malloc(sizeof(PfDir)));
    // The stream owns the descriptor from here on, so closedir alone releases both.
    if (!p) {
        ::closedir(d);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    p->dir = d;
    return p;
}

} // namespace

int pf_entry_kind(const char* native)
{
    struct stat st;
    if (!native || !*native || ::lstat(native, &st) != 0)
        return PF_ENTRY_MISSING;
    return kind_of(st);
}

PfDir* pf_dir_open(const char* native, bool follow)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    return wrap(::open(native && *native ? native : ".", flags));
}

PfDir* pf_dir_open_in(PfDir* parent, const char* name)
{
    if (!parent || !name) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return wrap(::openat(::dirfd(parent->dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The outputs are written only when true is returned. Kind and size describe the entry itself: a
// link to a large file is a link of size 0.
bool pf_dir_next(PfDir* dir, const char** name, int* kind, uint64_t* size)
{
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir->dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // Gone meanwhile: passed over.
        if (::fstatat(::dirfd(dir->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        *name = e->d_name;
        *kind = kind_of(st);
        *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        return true;
    }
    return false;
}

void pf_dir_close(PfDir* dir)
{
    if (!dir)
        return;
    ::closedir(dir->dir);
    std::free(dir);
}

bool pf_dir_remove_entry(PfDir* dir, const char* name, bool folder)
{
    if (!dir || !name || !*name) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::unlinkat(::dirfd(dir->dir), name, folder ? AT_REMOVEDIR : 0) == 0)
        return true;
    // Some file systems answer EEXIST for a folder that still holds entries.
    if (folder && errno == EEXIST)
        errno = ENOTEMPTY;
    pf_last_error_from_errno();
    return false;
}

bool pf_link_copy(const char* from, const char* to)
{
    char buf[PATH_MAX];
    // readlink adds no terminator; the byte held back leaves room for the one set below.
    const ssize_t n = ::readlink(from, buf, sizeof buf - 1);
    if (n < 0) {
        pf_last_error_from_errno();
        return false;
    }
    buf[n] = 0;
    if (::symlink(buf, to) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

size_t pf_path_real(const char* native, char* out, size_t size)
{
    char buf[PATH_MAX];
    if (!native || !*native || !::realpath(native, buf))
        return 0;
    size_t n = std::strlen(buf);
    // Stops at one character so that the root stays "/".
    while (n > 1 && buf[n - 1] == '/')
        --n;
    // The terminator counts too: "/home" needs a size of 6.
    if (n + 1 > size)
        return 0;
    std::memcpy(out, buf, n);
    out[n] = 0;
    return n;
}

} // namespace kx
