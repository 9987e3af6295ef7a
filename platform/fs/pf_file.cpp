#include "platform/fs/pf_file.h"

#include "platform/fs/pf_fd.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_random.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_unicode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>
#include <climits>
#include <cstdio>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx {

struct PfFile {
    int fd;
    uint32_t access;
    uint32_t share;
};

struct PfFind {
    DIR* dir;
    int dir_fd;
    char16_t* pattern;
    size_t pattern_len;
    const char* last_name; // the entry returned last, valid until the next readdir
};

namespace {

// Marker bytes for the share locks, far past any data a file can hold. A
// handle holds a shared lock on the marker of each access it has and of
// each access it refuses to share; the gate serialises test-and-take.
constexpr off_t k_marker_base = 0x7FFFFFFFFFFFFF00LL;
constexpr off_t k_gate = k_marker_base;
constexpr off_t k_has_read = k_marker_base + 1;
constexpr off_t k_has_write = k_marker_base + 2;
constexpr off_t k_denies_read = k_marker_base + 3;
constexpr off_t k_denies_write = k_marker_base + 4;

bool lock_bytes(int fd, off_t at, off_t n, short type, bool wait)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = n;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

bool lock_byte(int fd, off_t at, short type, bool wait) { return lock_bytes(fd, at, 1, type, wait); }

// True when another open file description holds a lock on any of the n
// bytes from at.
bool bytes_held(int fd, off_t at, off_t n)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = n;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

// The markers k_has_read .. k_denies_write as bits 0-3 of a set. Each run
// of neighbouring markers in a set is tested or taken in one call: a test
// only asks whether any of them is held, and the locks taken are all
// shared ones.
template <class Fn>
void for_each_marker_run(unsigned set, Fn fn)
{
    for (int i = 0; i < 4;) {
        if (!(set & (1u << i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 4 && (set & (1u << j)))
            ++j;
        fn(k_has_read + i, static_cast<off_t>(j - i));
        i = j;
    }
}

constexpr unsigned k_bit_has_read = 1;
constexpr unsigned k_bit_has_write = 2;
constexpr unsigned k_bit_denies_read = 4;
constexpr unsigned k_bit_denies_write = 8;

// Tests the other handles' locks against this open and takes its own.
// False only for a sharing violation; a file system without locks shares
// freely.
bool take_share_locks(int fd, uint32_t access, uint32_t share)
{
    static_assert(k_has_write == k_has_read + 1 && k_denies_read == k_has_read + 2 &&
                  k_denies_write == k_has_read + 3);
    // A handle without data access (one that only tests or creates the
    // file) takes no part in sharing, as on Windows.
    if ((access & (PF_FILE_READ | PF_FILE_WRITE)) == 0)
        return true;
    // The gate needs write access to the descriptor; a descriptor opened
    // read-only tests and takes without it.
    bool gated = lock_byte(fd, k_gate, F_WRLCK, true);
    if (!gated && errno != EBADF)
        return true; // a file system without locks
    // What others must not hold: a denial of an access this open wants,
    // an access this open does not share.
    unsigned test = 0;
    if (access & PF_FILE_READ)
        test |= k_bit_denies_read;
    if (access & PF_FILE_WRITE)
        test |= k_bit_denies_write;
    if (!(share & PF_SHARE_READ))
        test |= k_bit_has_read;
    if (!(share & PF_SHARE_WRITE))
        test |= k_bit_has_write;
    bool ok = true;
    for_each_marker_run(test, [&](off_t at, off_t n) {
        if (ok && bytes_held(fd, at, n))
            ok = false;
    });
    if (ok) {
        unsigned take = 0;
        if (access & PF_FILE_READ)
            take |= k_bit_has_read;
        if (access & PF_FILE_WRITE)
            take |= k_bit_has_write;
        if (!(share & PF_SHARE_READ))
            take |= k_bit_denies_read;
        if (!(share & PF_SHARE_WRITE))
            take |= k_bit_denies_write;
        for_each_marker_run(take, [&](off_t at, off_t n) { lock_bytes(fd, at, n, F_RDLCK, false); });
    }
    if (gated)
        lock_byte(fd, k_gate, F_UNLCK, false);
    return ok;
}

// ENOENT on a name: 3 when its folder is missing too, else 2.
uint32_t missing_code(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    if (!slash)
        return PF_ERROR_FILE_NOT_FOUND;
    if (slash == name)
        return PF_ERROR_FILE_NOT_FOUND;
    char folder[4096];
    size_t n = static_cast<size_t>(slash - name);
    if (n >= sizeof folder)
        return PF_ERROR_PATH_NOT_FOUND;
    std::memcpy(folder, name, n);
    folder[n] = 0;
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return PF_ERROR_PATH_NOT_FOUND;
    return PF_ERROR_FILE_NOT_FOUND;
}

uint32_t set_error_from_errno_for(const char* name)
{
    const int err = errno;
    uint32_t code = err == ENOENT ? missing_code(name) : pf_error_from_errno(err);
    pf_last_error_set(code);
    return code;
}

uint64_t filetime_from_timespec(const struct statx_timestamp& ts)
{
    const int64_t ticks = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return static_cast<uint64_t>(ticks) + PF_FILETIME_UNIX_EPOCH;
}

struct timespec timespec_from_filetime(uint64_t ft)
{
    const int64_t ticks = static_cast<int64_t>(ft - PF_FILETIME_UNIX_EPOCH);
    struct timespec ts;
    int64_t sec = ticks / 10000000;
    int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

bool name_hidden(const char* name)
{
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    return base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0;
}

// Describes the entry at name (relative to dir_fd). Symbolic links are
// described by their target with 0x400 added.
bool describe(int dir_fd, const char* name, const char* hidden_name, PfFileEntry& out)
{
    struct statx sx;
    if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    uint32_t extra = 0;
    if (S_ISLNK(sx.stx_mode)) {
        extra = PF_ATTR_REPARSE_POINT;
        struct statx target;
        if (statx(dir_fd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0)
            sx = target;
        else
            sx.stx_size = 0;
    }
    uint32_t a = 0;
    if (S_ISDIR(sx.stx_mode) && !(extra && S_ISLNK(sx.stx_mode)))
        a |= PF_ATTR_DIRECTORY;
    if (!(sx.stx_mode & S_IWUSR))
        a |= PF_ATTR_READONLY;
    if (name_hidden(hidden_name))
        a |= PF_ATTR_HIDDEN;
    a |= extra;
    if (a == 0)
        a = PF_ATTR_NORMAL;
    out.attributes = a;
    out.size = (a & PF_ATTR_DIRECTORY) ? 0 : sx.stx_size;
    out.last_access = filetime_from_timespec(sx.stx_atime);
    out.last_write = filetime_from_timespec(sx.stx_mtime);
    out.creation = (sx.stx_mask & STATX_BTIME) ? filetime_from_timespec(sx.stx_btime) : out.last_write;
    return true;
}

char16_t fold_unit(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    return static_cast<char16_t>(pf_case_fold(c));
}

bool only_wildcards_after(const char16_t* p, size_t i, size_t n)
{
    for (; i < n; ++i)
        if (p[i] != u'*' && p[i] != u'?')
            return false;
    return true;
}

bool match_from(const char16_t* p, size_t pi, size_t pn, const char16_t* s, size_t si, size_t sn, int depth)
{
    if (depth > 256)
        return false;
    while (pi < pn) {
        const char16_t c = p[pi];
        if (c == u'*') {
            while (pi < pn && p[pi] == u'*')
                ++pi;
            if (pi == pn)
                return true;
            // A '*' before a '.' stops at the name's last '.', so that "*."
            // matches only names without one.
            size_t limit = sn;
            if (p[pi] == u'.')
                for (size_t k = sn; k-- > si;)
                    if (s[k] == u'.') {
                        limit = k;
                        break;
                    }
            for (size_t k = si; k <= limit; ++k)
                if (match_from(p, pi, pn, s, k, sn, depth + 1))
                    return true;
            return false;
        }
        if (c == u'?') {
            // A run of '?' before a '.' or at the end may match fewer
            // characters, never a '.'.
            size_t run_end = pi;
            while (run_end < pn && p[run_end] == u'?')
                ++run_end;
            const bool elastic = run_end == pn || p[run_end] == u'.';
            if (elastic) {
                size_t k = si;
                for (size_t q = pi; q < run_end && k < sn && s[k] != u'.'; ++q)
                    ++k;
                for (size_t m = k + 1; m-- > si;)
                    if (match_from(p, run_end, pn, s, m, sn, depth + 1))
                        return true;
                return false;
            }
            if (si >= sn)
                return false;
            ++pi;
            ++si;
            continue;
        }
        if (c == u'.' && si == sn && only_wildcards_after(p, pi + 1, pn))
            return true; // "name." and "name.*" match a name without a dot
        if (si >= sn || fold_unit(c) != fold_unit(s[si]))
            return false;
        ++pi;
        ++si;
    }
    return si == sn;
}

} // namespace

uint32_t pf_file_error_for(const char* name, int err) { return err == ENOENT ? missing_code(name) : pf_error_from_errno(err); }

namespace {

// open, or with no_links openat2 refusing every symbolic link on the way.
// A kernel without openat2 (before 5.6) gets O_NOFOLLOW, which guards the
// last component only.
int open_name(const char* name, int flags, mode_t mode, bool no_links)
{
    if (!no_links)
        return open(name, flags, mode);
    open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    return open(name, flags | O_NOFOLLOW, mode);
}

} // namespace

PfFile* pf_file_open(const char* name, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attributes)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    if (disposition < PF_CREATE_NEW || disposition > PF_OPEN_ALWAYS) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Read and write access are asked of the system whenever it grants
    // them, so that the share locks (read locks) can always be taken; the
    // handle allows only what was requested.
    const bool plain_only = (attributes & PF_ATTR_PLAIN_ONLY) != 0;
    const int base = O_CLOEXEC | ((attributes & PF_ATTR_NO_FOLLOW) ? O_NOFOLLOW : 0) | (plain_only ? O_NONBLOCK : 0);
    const mode_t mode = (attributes & PF_ATTR_READONLY) ? 0400 : 0600;
    const bool no_links = (attributes & PF_ATTR_NO_LINKS) != 0;
    int fd = -1;
    bool created = false;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        if (disposition != PF_CREATE_NEW) {
            fd = open_name(name, base | O_RDWR, 0, no_links);
            if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR || errno == ETXTBSY)) {
                const int narrow = (access & PF_FILE_WRITE) ? ((access & PF_FILE_READ) ? -1 : O_WRONLY) : O_RDONLY;
                if (narrow >= 0)
                    fd = open_name(name, base | narrow, 0, no_links);
            }
            if (fd >= 0 || errno != ENOENT || disposition == PF_OPEN_EXISTING)
                break;
        }
        // A new file is never made through a symbolic link at the last
        // component.
        fd = open_name(name, base | O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode, no_links);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST || disposition == PF_CREATE_NEW)
            break;
    }
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            pf_last_error_set(disposition == PF_CREATE_NEW ? PF_ERROR_FILE_EXISTS : PF_ERROR_ACCESS_DENIED);
        else {
            errno = err;
            set_error_from_errno_for(name);
        }
        return nullptr;
    }
    struct stat st;
    // A folder cannot be opened as a file, and a read-only file refuses
    // write access to everyone (root included), as on Windows.
    if (fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || (!created && (access & PF_FILE_WRITE) && !(st.st_mode & S_IWUSR)))) {
        ::close(fd);
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (plain_only) {
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Reads and writes of a plain file then block as usual.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!take_share_locks(fd, access, share)) {
        ::close(fd);
        if (created)
            unlink(name);
        pf_last_error_set(PF_ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    if (disposition == PF_CREATE_ALWAYS && !created && ftruncate(fd, 0) != 0) {
        set_error_from_errno_for(name);
        ::close(fd);
        return nullptr;
    }
    if (attributes & PF_ATTR_SEQUENTIAL_SCAN)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    PfFile* f = static_cast<PfFile*>(std::malloc(sizeof(PfFile)));
    if (!f) {
        ::close(fd);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    f->fd = fd;
    f->access = access;
    f->share = share;
    // Windows reports 183 after opening an existing file with a creating
    // disposition; callers test only for failure.
    pf_last_error_set(created || disposition == PF_OPEN_EXISTING ? PF_ERROR_SUCCESS : PF_ERROR_ALREADY_EXISTS);
    return f;
}

bool pf_file_close(PfFile* f)
{
    if (!f)
        return true;
    // The descriptor is gone after close whatever it answers (EINTR
    // included), so it is never closed twice.
    const bool ok = ::close(f->fd) == 0 || errno == EINTR;
    if (!ok)
        pf_last_error_from_errno();
    std::free(f);
    return ok;
}

PfFile* pf_file_duplicate(PfFile* f)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // dup shares the open file description, and with it the share locks.
    const int fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        pf_last_error_from_errno();
        return nullptr;
    }
    PfFile* d = static_cast<PfFile*>(std::malloc(sizeof(PfFile)));
    if (!d) {
        ::close(fd);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *d = *f;
    d->fd = fd;
    return d;
}

bool pf_file_read(PfFile* f, void* buf, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(f->access & PF_FILE_READ)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    size_t total = 0;
    while (total < n) {
        const ssize_t r = ::read(f->fd, static_cast<char*>(buf) + total, n - total);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            pf_last_error_from_errno();
            return false;
        }
        if (r == 0)
            break;
        total += static_cast<size_t>(r);
    }
    if (done)
        *done = static_cast<uint32_t>(total);
    return true;
}

bool pf_file_write(PfFile* f, const void* buf, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(f->access & PF_FILE_WRITE)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    size_t total = 0;
    const bool ok = pf_write_all(f->fd, buf, n, &total);
    if (done)
        *done = static_cast<uint32_t>(total);
    if (!ok) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

bool pf_file_write_at(PfFile* f, const void* buf, uint32_t n, int64_t at, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(f->access & PF_FILE_WRITE)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    if (at < 0) {
        pf_last_error_set(PF_ERROR_NEGATIVE_SEEK);
        return false;
    }
    size_t total = 0;
    const bool ok = pf_write_all_at(f->fd, buf, n, at, &total);
    if (done)
        *done = static_cast<uint32_t>(total);
    if (!ok) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

bool pf_file_seek(PfFile* f, int64_t distance, int whence, int64_t* pos)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (whence < 0 || whence > 2) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const off_t r = lseek(f->fd, static_cast<off_t>(distance), whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    if (r < 0) {
        pf_last_error_set(errno == EINVAL ? PF_ERROR_NEGATIVE_SEEK : pf_error_from_errno(errno));
        return false;
    }
    if (pos)
        *pos = r;
    return true;
}

bool pf_file_set_end(PfFile* f)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(f->access & PF_FILE_WRITE)) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    const off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || !pf_write_fault_pass_op() || ftruncate(f->fd, at) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

bool pf_file_flush(PfFile* f)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!pf_fsync(f->fd)) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

bool pf_file_size(PfFile* f, int64_t* size)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    *size = st.st_size;
    return true;
}

uint64_t pf_filetime_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100) +
           PF_FILETIME_UNIX_EPOCH;
}

bool pf_file_times_set(PfFile* f, const uint64_t* creation, const uint64_t* last_access, const uint64_t* last_write)
{
    if (!f) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (creation) {
        pf_last_error_set(PF_ERROR_NOT_SUPPORTED);
        return false;
    }
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = ts[0];
    if (last_access)
        ts[0] = timespec_from_filetime(*last_access);
    if (last_write)
        ts[1] = timespec_from_filetime(*last_write);
    if (futimens(f->fd, ts) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t k_days_1601_to_1970 = 134774;

} // namespace

bool pf_systemtime_to_filetime(const PfSystemTime& st, uint64_t& ft)
{
    if (st.year < 1601 || st.year > 30827 || st.month < 1 || st.month > 12 || st.day < 1 || st.hour > 23 ||
        st.minute > 59 || st.second > 59 || st.milliseconds > 999) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    static const int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (st.year % 4 == 0 && st.year % 100 != 0) || st.year % 400 == 0;
    const int limit = k_days[st.month - 1] + (st.month == 2 && leap ? 1 : 0);
    if (st.day > limit) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const int64_t days = days_from_civil(st.year, st.month, st.day) + k_days_1601_to_1970;
    const int64_t secs = days * 86400 + st.hour * 3600 + st.minute * 60 + st.second;
    ft = static_cast<uint64_t>(secs) * 10000000u + static_cast<uint64_t>(st.milliseconds) * 10000u;
    return true;
}

bool pf_filetime_to_systemtime(uint64_t ft, PfSystemTime& out)
{
    if (ft >= 0x8000000000000000ull) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint64_t ms_total = ft / 10000;
    const int64_t days = static_cast<int64_t>(ms_total / 86400000u);
    const uint64_t ms_day = ms_total % 86400000u;
    int64_t y = 0, m = 0, d = 0;
    civil_from_days(days - k_days_1601_to_1970, y, m, d);
    if (y > 30827) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out.year = static_cast<uint16_t>(y);
    out.month = static_cast<uint16_t>(m);
    out.day = static_cast<uint16_t>(d);
    out.day_of_week = static_cast<uint16_t>((days + 1) % 7); // 1601-01-01 was a Monday
    out.hour = static_cast<uint16_t>(ms_day / 3600000u);
    out.minute = static_cast<uint16_t>(ms_day / 60000u % 60);
    out.second = static_cast<uint16_t>(ms_day / 1000u % 60);
    out.milliseconds = static_cast<uint16_t>(ms_day % 1000u);
    return true;
}

uint32_t pf_file_attributes(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return PF_ATTR_INVALID;
    }
    PfFileEntry e;
    if (!describe(AT_FDCWD, name, name, e)) {
        set_error_from_errno_for(name);
        return PF_ATTR_INVALID;
    }
    return e.attributes;
}

bool pf_file_attributes_set(const char* name, uint32_t attributes)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    struct stat st;
    if (stat(name, &st) != 0) {
        set_error_from_errno_for(name);
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & PF_ATTR_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (wanted != mode && chmod(name, wanted) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    return true;
}

bool pf_file_owner_only(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        set_error_from_errno_for(name);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (!ok)
        pf_last_error_from_errno();
    ::close(fd);
    return ok;
}

bool pf_file_entry(const char* name, PfFileEntry& out)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (!describe(AT_FDCWD, name, name, out)) {
        set_error_from_errno_for(name);
        return false;
    }
    return true;
}

bool pf_wildcard_match_w(const char16_t* pattern, size_t pattern_len, const char16_t* name, size_t name_len)
{
    if (!pattern)
        pattern_len = 0;
    if (!name)
        name_len = 0;
    if ((pattern_len == 3 && pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] == u'*') ||
        (pattern_len == 1 && pattern[0] == u'*'))
        return true;
    return match_from(pattern, 0, pattern_len, name, 0, name_len, 0);
}

PfFind* pf_find_open(const char* folder, const char16_t* pattern, size_t pattern_len)
{
    const char* where = folder && *folder ? folder : ".";
    const int fd = open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        pf_last_error_set(err == ENOENT || err == ENOTDIR ? PF_ERROR_PATH_NOT_FOUND : pf_error_from_errno(err));
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        pf_last_error_from_errno();
        ::close(fd);
        return nullptr;
    }
    PfFind* find = static_cast<PfFind*>(std::malloc(sizeof(PfFind)));
    char16_t* copy = static_cast<char16_t*>(std::malloc((pattern_len + 1) * sizeof(char16_t)));
    if (!find || !copy) {
        std::free(find);
        std::free(copy);
        closedir(dir);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pattern_len)
        std::memcpy(copy, pattern, pattern_len * sizeof(char16_t));
    copy[pattern_len] = 0;
    find->dir = dir;
    find->dir_fd = fd;
    find->pattern = copy;
    find->pattern_len = pattern_len;
    find->last_name = nullptr;
    return find;
}

bool pf_find_next_name(PfFind* find, char16_t* name, size_t name_size, size_t* name_len, PfFindKind* kind)
{
    if (!find) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    find->last_name = nullptr;
    for (;;) {
        errno = 0;
        struct dirent* d = readdir(find->dir);
        if (!d) {
            pf_last_error_set(errno ? pf_error_from_errno(errno) : PF_ERROR_NO_MORE_FILES);
            return false;
        }
        char16_t units[1024];
        const size_t n = pf_utf8_to_utf16(d->d_name, std::strlen(d->d_name), units, sizeof units / sizeof units[0]);
        if (!pf_wildcard_match_w(find->pattern, find->pattern_len, units, n))
            continue;
        find->last_name = d->d_name;
        if (kind) {
            switch (d->d_type) {
            case DT_DIR:
                *kind = PF_FIND_FOLDER;
                break;
            case DT_LNK:
                *kind = PF_FIND_LINK;
                break;
            case DT_UNKNOWN:
                *kind = PF_FIND_UNKNOWN;
                break;
            default:
                *kind = PF_FIND_FILE;
                break;
            }
        }
        const size_t k = name_size ? (n < name_size ? n : name_size - 1) : 0;
        if (name_size) {
            std::memcpy(name, units, k * sizeof(char16_t));
            name[k] = 0;
        }
        if (name_len)
            *name_len = k;
        return true;
    }
}

bool pf_find_describe(PfFind* find, PfFileEntry& entry)
{
    if (!find || !find->last_name) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!describe(find->dir_fd, find->last_name, find->last_name, entry)) {
        set_error_from_errno_for(find->last_name);
        return false;
    }
    return true;
}

bool pf_find_next(PfFind* find, char16_t* name, size_t name_size, size_t* name_len, PfFileEntry& entry)
{
    for (;;) {
        if (!pf_find_next_name(find, name, name_size, name_len, nullptr))
            return false;
        if (pf_find_describe(find, entry))
            return true;
        // gone meanwhile
    }
}

void pf_find_close(PfFind* find)
{
    if (!find)
        return;
    closedir(find->dir);
    std::free(find->pattern);
    std::free(find);
}

bool pf_folder_create(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (mkdir(name, 0700) != 0) {
        const int err = errno;
        pf_last_error_set(err == ENOENT ? PF_ERROR_PATH_NOT_FOUND : pf_error_from_errno(err));
        return false;
    }
    return true;
}

bool pf_folder_remove(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (rmdir(name) != 0) {
        const int err = errno;
        pf_last_error_set(err == ENOENT   ? missing_code(name)
                          : err == EEXIST ? PF_ERROR_DIR_NOT_EMPTY
                                          : pf_error_from_errno(err));
        return false;
    }
    return true;
}

bool pf_folder_exists(const char* name)
{
    if (!name || !*name)
        return false;
    struct stat st;
    if (stat(name, &st) == 0)
        return S_ISDIR(st.st_mode);
    // A folder on the way may not be searched: it may still be a folder.
    return errno == EACCES;
}

size_t pf_current_folder(char* buf, size_t size)
{
    char tmp[4096];
    if (!getcwd(tmp, sizeof tmp)) {
        pf_last_error_from_errno();
        return 0;
    }
    const size_t n = std::strlen(tmp);
    if (n + 1 > size)
        return n + 1;
    std::memcpy(buf, tmp, n + 1);
    return n;
}

bool pf_current_folder_set(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (chdir(name) != 0) {
        const int err = errno;
        pf_last_error_set(err == ENOENT ? PF_ERROR_FILE_NOT_FOUND : pf_error_from_errno(err));
        return false;
    }
    return true;
}

bool pf_file_remove(const char* name)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (unlink(name) != 0) {
        set_error_from_errno_for(name);
        return false;
    }
    return true;
}

// --- Atomic replacement ---

struct PfReplace {
    int fd;           // the new file
    PfFile* guard;    // the existing target, held without sharing writes; may be null
    char target[PATH_MAX];
    char temp[PATH_MAX];
    char folder[PATH_MAX];
};

namespace {

bool fail_errno(int err)
{
    errno = err;
    pf_last_error_from_errno();
    return false;
}

void replace_free(PfReplace* r)
{
    if (r->fd >= 0)
        ::close(r->fd);
    // The guard only tested and held the old file; whatever its close
    // answers changes nothing of the new one.
    (void)pf_file_close(r->guard);
    std::free(r);
}

// "<folder>/<name>.kxnew-<hex>", exclusively created; a name too long for
// that suffix gets a short hidden one in the same folder.
int create_new_beside(PfReplace* r, mode_t mode)
{
    const char* slash = std::strrchr(r->target, '/');
    const char* base = slash ? slash + 1 : r->target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t x = 0;
        if (!pf_random_bytes(&x, sizeof x))
            x = static_cast<uint32_t>(getpid()) * 2654435761u + static_cast<uint32_t>(attempt) * 40503u;
        const int n = std::strlen(base) + 16 <= NAME_MAX
                    ? std::snprintf(r->temp, sizeof r->temp, "%s/%s.kxnew-%08x", r->folder, base, x)
                    : std::snprintf(r->temp, sizeof r->temp, "%s/.kxnew-%08x", r->folder, x);
        if (n < 0 || static_cast<size_t>(n) >= sizeof r->temp) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = ::open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool sync_folder(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = pf_fsync(fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

} // namespace

bool pf_folder_sync(const char* folder) { return folder && *folder && sync_folder(folder); }

bool pf_files_sync(const char* const* paths, int count)
{
    // A bounded number of descriptors at a time.
    constexpr int k_group = 128;
    int fds[k_group];
    bool ok = true;
    int err = 0;
    for (int first = 0; first < count; first += k_group) {
        const int n = count - first < k_group ? count - first : k_group;
        for (int i = 0; i < n; ++i) {
            fds[i] = paths[first + i] ? ::open(paths[first + i], O_RDONLY | O_CLOEXEC) : -1;
            if (fds[i] < 0) {
                if (paths[first + i] && errno != ENOENT) {
                    ok = false;
                    err = errno;
                }
                continue;
            }
            // Only a start: the sync below waits and reports.
            (void)sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i] < 0)
                continue;
            if (!pf_fsync(fds[i])) {
                ok = false;
                err = errno;
            }
            ::close(fds[i]);
        }
    }
    errno = err;
    return ok;
}

PfReplace* pf_replace_begin(const char* target)
{
    if (!target || !*target) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    PfReplace* r = static_cast<PfReplace*>(std::malloc(sizeof(PfReplace)));
    if (!r) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    r->fd = -1;
    r->guard = nullptr;
    // A link is followed to the file it names, so that the file is replaced
    // and the link stays; a link to nothing is refused, as an open that
    // would create through it is.
    struct stat st;
    const bool exists = lstat(target, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (!realpath(target, r->target)) {
            const int err = errno;
            std::free(r);
            if (err == ENOENT) {
                pf_last_error_set(PF_ERROR_ACCESS_DENIED);
                return nullptr;
            }
            fail_errno(err);
            return nullptr;
        }
    } else if (std::strlen(target) < sizeof r->target) {
        std::strcpy(r->target, target);
    } else {
        std::free(r);
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const char* slash = std::strrchr(r->target, '/');
    if (!slash) {
        std::strcpy(r->folder, ".");
    } else if (slash == r->target) {
        std::strcpy(r->folder, "/");
    } else {
        const size_t n = static_cast<size_t>(slash - r->target);
        std::memcpy(r->folder, r->target, n);
        r->folder[n] = 0;
    }
    mode_t mode = 0600;
    if (exists) {
        // Held as an in-place write would hold it: a read-only file, a
        // folder or a file another handle keeps from writers refuse.
        r->guard = pf_file_open(r->target, PF_FILE_WRITE, 0, PF_OPEN_EXISTING, PF_ATTR_NORMAL);
        if (!r->guard) {
            const uint32_t code = pf_last_error();
            if (code != PF_ERROR_FILE_NOT_FOUND) {
                std::free(r);
                pf_last_error_set(code);
                return nullptr;
            }
            // Gone meanwhile: a new target.
        } else {
            struct stat held;
            if (fstat(r->guard->fd, &held) == 0)
                mode = held.st_mode & 07777;
        }
    }
    r->fd = create_new_beside(r, 0600);
    if (r->fd < 0) {
        // A missing folder reads as a missing path (3), as an open says.
        set_error_from_errno_for(r->temp);
        const uint32_t code = pf_last_error();
        replace_free(r);
        pf_last_error_set(code);
        return nullptr;
    }
    // The bits given at creation pass through the umask; the target's own
    // are set as they are.
    if (exists && r->guard && fchmod(r->fd, mode) != 0) {
        const int err = errno;
        pf_replace_abort(r);
        fail_errno(err);
        return nullptr;
    }
    return r;
}

bool pf_replace_write(PfReplace* r, const void* data, size_t size)
{
    if (!r) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (!pf_write_all(r->fd, data, size))
        return fail_errno(errno);
    return true;
}

bool pf_replace_commit(PfReplace* r)
{
    if (!r) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    bool ok = pf_fsync(r->fd);
    int err = errno;
    if (ok) {
        ok = ::close(r->fd) == 0 || errno == EINTR;
        err = errno;
        r->fd = -1;
    }
    if (ok) {
        ok = pf_write_fault_pass_op() && rename(r->temp, r->target) == 0;
        err = errno;
    }
    if (!ok) {
        unlink(r->temp);
        replace_free(r);
        return fail_errno(err);
    }
    // The new name is in place; the folder's sync makes it survive a power
    // cut.
    ok = sync_folder(r->folder);
    err = errno;
    replace_free(r);
    return ok || fail_errno(err);
}

void pf_replace_abort(PfReplace* r)
{
    if (!r)
        return;
    unlink(r->temp);
    replace_free(r);
}

bool pf_replace_with(const char* target, const void* data, size_t size)
{
    PfReplace* r = pf_replace_begin(target);
    if (!r)
        return false;
    if (!pf_replace_write(r, data, size)) {
        const uint32_t code = pf_last_error();
        pf_replace_abort(r);
        pf_last_error_set(code);
        return false;
    }
    return pf_replace_commit(r);
}

} // namespace kx
