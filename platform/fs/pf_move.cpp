#include "platform/fs/pf_move.h"

#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_fd.h"
#include "platform/fs/pf_file.h"
#include "platform/runtime/pf_random.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace kx {

namespace {

bool fail_from_errno(int err)
{
    errno = err;
    pf_last_error_from_errno();
    return false;
}

// Copies the whole content of in to out: copy_file_range (which lets the
// file system share or offload the blocks), falling back to read/write.
bool copy_content(int in, int out, off_t size)
{
    off_t done = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(size - done > 0x40000000 ? 0x40000000 : size - done);
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0)
            return true; // the source shrank meanwhile
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    // The buffer lives only for this copy: a per-thread one would be paid
    // by every thread of the process, whether it ever copies or not.
    constexpr size_t k_buffer_size = size_t{1} << 20;
    char* buffer = static_cast<char*>(std::malloc(k_buffer_size));
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    bool ok;
    for (;;) {
        const ssize_t n = read(in, buffer, k_buffer_size);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n == 0 || (n > 0 && pf_write_all(out, buffer, static_cast<size_t>(n)));
        if (!ok || n == 0)
            break;
    }
    const int err = errno;
    std::free(buffer);
    errno = err;
    return ok;
}

// A new, exclusively created file beside target: "<target>.kxcopy-<hex>".
int create_beside(const char* target, char* name, size_t size)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned int r = 0;
        if (!pf_random_bytes(&r, sizeof r))
            r = static_cast<unsigned int>(getpid()) * 2654435761u + static_cast<unsigned int>(attempt);
        const int n = std::snprintf(name, size, "%s.kxcopy-%08x", target, r);
        if (n < 0 || static_cast<size_t>(n) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Copies source (an open descriptor with its stat) to a new file named
// target: content, permission bits and times. The copy becomes visible
// under target only when complete.
bool copy_open_file(int in, const struct stat& st, const char* target, bool replace)
{
    char temp[PATH_MAX];
    const int out = create_beside(target, temp, sizeof temp);
    if (out < 0)
        return fail_from_errno(errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Synced before the rename, so that the name never stands for a copy
    // that a power cut could still empty.
    bool ok = copy_content(in, out, st.st_size) && fchmod(out, st.st_mode & 07777 & ~static_cast<mode_t>(06000)) == 0 &&
              futimens(out, times) == 0 && pf_fsync(out);
    int err = errno;
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        ok = replace ? rename(temp, target) == 0 : renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0;
        err = errno;
    }
    if (!ok) {
        unlink(temp);
        if (!replace && err == EEXIST) {
            pf_last_error_set(PF_ERROR_FILE_EXISTS);
            return false;
        }
        return fail_from_errno(err);
    }
    return true;
}

} // namespace

bool pf_file_copy(const char* source, const char* target, bool fail_if_exists)
{
    if (!source || !*source || !target || !*target) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Opening through the file layer first honours the share modes of
    // other handles on the source (32 when one refuses to share reading).
    PfFile* guard = pf_file_open(source, PF_FILE_READ, PF_SHARE_READ, PF_OPEN_EXISTING, PF_ATTR_NORMAL);
    if (!guard)
        return false;
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int err = errno;
        // The guard only read: its close has nothing to report here.
        (void)pf_file_close(guard);
        return fail_from_errno(err);
    }
    struct stat st;
    bool ok;
    if (fstat(in, &st) != 0) {
        ok = fail_from_errno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        ok = false;
    } else if (fail_if_exists && faccessat(AT_FDCWD, target, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        pf_last_error_set(PF_ERROR_FILE_EXISTS);
        ok = false;
    } else {
        ok = copy_open_file(in, st, target, !fail_if_exists);
    }
    close(in);
    // The guard only read, and the copy is complete or failed already.
    (void)pf_file_close(guard);
    return ok;
}

bool pf_file_move(const char* source, const char* target, bool replace)
{
    if (!source || !*source || !target || !*target) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (replace) {
        // A folder is never replaced, unless it is the source itself under
        // a name in another letter case.
        struct stat st;
        struct stat from;
        if (lstat(target, &st) == 0 && S_ISDIR(st.st_mode) &&
            !(lstat(source, &from) == 0 && from.st_dev == st.st_dev && from.st_ino == st.st_ino)) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
        if (rename(source, target) == 0)
            return true;
    } else if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
        return true;
    }
    const int err = errno;
    if (err == EEXIST) {
        pf_last_error_set(PF_ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!replace && (err == EINVAL || err == ENOSYS)) {
        // A file system without RENAME_NOREPLACE: test, then rename.
        if (faccessat(AT_FDCWD, target, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            pf_last_error_set(PF_ERROR_ALREADY_EXISTS);
            return false;
        }
        return rename(source, target) == 0 || fail_from_errno(errno);
    }
    if (err != EXDEV)
        return fail_from_errno(err);
    // Another file system: only a plain file can be carried over.
    const int in = open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return fail_from_errno(errno == ELOOP ? EXDEV : errno);
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        pf_last_error_set(PF_ERROR_NOT_SAME_DEVICE);
        return false;
    }
    bool ok = copy_open_file(in, st, target, replace);
    close(in);
    if (ok && unlink(source) != 0) {
        const int unlink_err = errno;
        if (!replace)
            unlink(target);
        ok = fail_from_errno(unlink_err);
    }
    if (!ok && pf_last_error() == PF_ERROR_FILE_EXISTS)
        pf_last_error_set(PF_ERROR_ALREADY_EXISTS);
    return ok;
}

} // namespace kx
