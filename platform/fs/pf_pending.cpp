#include "platform/fs/pf_pending.h"

#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_fd.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {


bool data_folder(PfPathText& out)
{
    char folder[PATH_MAX];
    return pf_folder_data(folder, sizeof folder) > 0 && out.add(folder).add("/korvex").ok;
}


bool absolute_path(const char* path, PfPathText& out)
{
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        out.add(cwd).add("/");
    }
    return out.add(path).ok;
}

// A path as one field of a line: bytes up to ' ', '%' and DEL as %XX.
bool add_field(PfPathText& line, const char* path)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
        if (*p <= 0x20 || *p == '%' || *p == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", *p);
            line.add(hex, 3);
        } else {
            line.add(reinterpret_cast<const char*>(p), 1);
        }
    }
    return line.ok;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes the field that starts at p (up to a blank or the end) into out;
// returns the position after it.
const char* take_field(const char* p, const char* end, PfPathText& out)
{
    while (p < end && *p != ' ') {
        if (*p == '%' && end - p >= 3 && hex_value(p[1]) >= 0 && hex_value(p[2]) >= 0) {
            const char c = static_cast<char>(hex_value(p[1]) * 16 + hex_value(p[2]));
            out.add(&c, 1);
            p += 3;
        } else {
            out.add(p, 1);
            ++p;
        }
    }
    return p;
}

// The list's folder, opened and locked: every writer and the replay take
// this lock, which (unlike one on the list itself) outlives the list's
// removal by a replay. -1 with errno on failure.
int folder_lock(const char* folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            const int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
    return fd;
}

// Ends the lock (closing drops it).
void folder_unlock(int fd)
{
    const int err = errno;
    close(fd);
    errno = err;
}

bool run_line(const char* p, const char* end)
{
    PfPathText source;
    PfPathText target;
    if (end - p > 7 && std::strncmp(p, "delete ", 7) == 0) {
        take_field(p + 7, end, source);
        if (!source.ok || source.length == 0)
            return false;
        struct stat st;
        if (lstat(source.text, &st) != 0)
            return false;
        return S_ISDIR(st.st_mode) ? rmdir(source.text) == 0 : unlink(source.text) == 0;
    }
    if (end - p > 5 && std::strncmp(p, "move ", 5) == 0) {
        p = take_field(p + 5, end, source);
        if (p < end && *p == ' ')
            take_field(p + 1, end, target);
        if (!source.ok || !target.ok || source.length == 0 || target.length == 0)
            return false;
        return rename(source.text, target.text) == 0;
    }
    return false;
}

} // namespace

bool pf_pending_file(char* buf, size_t size)
{
    if (size > 0)
        buf[0] = 0;
    PfPathText file;
    if (!data_folder(file)) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return false;
    }
    file.add("/pending-operations");
    if (!file.ok || file.length + 1 > size) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(buf, file.text, file.length + 1);
    return true;
}

bool pf_pending_add(const char* source, const char* target)
{
    if (!source || !*source) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    PfPathText from;
    PfPathText to;
    if (!absolute_path(source, from) || (target && *target && !absolute_path(target, to))) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    PfPathText line;
    if (to.length > 0) {
        line.add("move ");
        add_field(line, from.text);
        line.add(" ");
        add_field(line, to.text);
    } else {
        line.add("delete ");
        add_field(line, from.text);
    }
    line.add("\n");
    PfPathText folder;
    if (!line.ok || !data_folder(folder)) {
        pf_last_error_set(line.ok ? PF_ERROR_PATH_NOT_FOUND : PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (!pf_make_folders(folder.text)) {
        pf_last_error_from_errno();
        return false;
    }
    const int lock = folder_lock(folder.text);
    if (lock < 0) {
        pf_last_error_from_errno();
        return false;
    }
    // One write under the lock, so that lines of two processes never mix
    // and a replay never removes a list that is being written.
    folder.add("/pending-operations");
    const int fd = open(folder.text, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && pf_write_all(fd, line.text, line.length) && pf_fsync(fd);
    if (!ok)
        pf_last_error_from_errno();
    if (fd >= 0)
        close(fd);
    folder_unlock(lock);
    return ok;
}

int pf_pending_replay()
{
    PfPathText folder;
    if (!data_folder(folder)) {
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return -1;
    }
    const int lock = folder_lock(folder.text);
    if (lock < 0) {
        if (errno == ENOENT)
            return 0; // no folder: no list
        pf_last_error_from_errno();
        return -1;
    }
    folder.add("/pending-operations");
    if (!folder.ok) {
        folder_unlock(lock);
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    const int fd = open(folder.text, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const bool none = errno == ENOENT;
        if (!none)
            pf_last_error_from_errno();
        folder_unlock(lock);
        return none ? 0 : -1;
    }
    size_t size = 0;
    size_t capacity = 4096;
    char* text = static_cast<char*>(std::malloc(capacity));
    bool ok = true;
    for (;;) {
        if (!text) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            ok = false;
            break;
        }
        if (size == capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(std::realloc(text, capacity));
            if (!grown)
                std::free(text);
            text = grown;
            continue;
        }
        const ssize_t n = read(fd, text + size, capacity - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            pf_last_error_from_errno();
            ok = false;
            break;
        }
        if (n == 0)
            break;
        size += static_cast<size_t>(n);
    }
    // Forget the list before carrying it out: an operation that crashes
    // the start must not run again at every start.
    if (ok && (ftruncate(fd, 0) != 0 || unlink(folder.text) != 0)) {
        pf_last_error_from_errno();
        ok = false;
    }
    close(fd);
    folder_unlock(lock);
    if (!ok) {
        std::free(text);
        return -1;
    }
    int done = 0;
    const char* end = text + size;
    for (const char* p = text; p < end;) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = eol ? eol : end;
        if (run_line(p, line_end))
            ++done;
        p = eol ? eol + 1 : end;
    }
    std::free(text);
    return done;
}

} // namespace kx
