#include "platform/fs/pf_trash.h"

#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_fd.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {


bool data_home(PfPathText& out)
{
    char folder[PATH_MAX];
    return pf_folder_data(folder, sizeof folder) > 0 && out.add(folder).ok;
}


// RFC 2396 escaping of a path as the freedesktop.org Trash format asks for it:
// unreserved characters and '/' stay, every other byte becomes %XX.
void escape_path(const char* path, PfPathText& out)
{
    static const char k_keep[] = "-_.!~*'()/";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(k_keep, c)) {
            out.add(reinterpret_cast<const char*>(p), 1);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out.add(hex, 3);
        }
    }
}

// The name on try n: the name itself, then "stem.n.ext" (or "name.n"
// without an extension), so the type of the file stays visible in the bin.
void candidate_name(const char* name, int n, PfPathText& out)
{
    if (n == 0) {
        out.add(name);
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, ".%d", n);
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name) {
        out.add(name).add(number);
        return;
    }
    out.add(name, static_cast<size_t>(dot - name)).add(number).add(dot);
}

// Folders that are never put in the bin: the root, the home folder and
// the system's own folders (and whatever lies above the home folder).
bool is_protected(const char* path)
{
    static const char* const k_system[] = {"/bin", "/boot", "/dev", "/etc", "/proc", "/root", "/sbin",
                                           "/sys", "/usr", "/var", "/home"};
    if (std::strcmp(path, "/") == 0)
        return true;
    // /lib, /lib32, /lib64, /libx32 and the like.
    if (std::strncmp(path, "/lib", 4) == 0 && !std::strchr(path + 1, '/'))
        return true;
    for (const char* folder : k_system)
        if (std::strcmp(path, folder) == 0)
            return true;
    char home[PATH_MAX];
    if (pf_folder_home(home, sizeof home) > 0) {
        size_t n = std::strlen(home);
        while (n > 1 && home[n - 1] == '/')
            --n;
        // The home folder itself or one of the folders that hold it.
        const size_t k = std::strlen(path);
        if (k <= n && std::strncmp(home, path, k) == 0 && (k == n || home[k] == '/'))
            return true;
    }
    return false;
}

bool fail_from_errno()
{
    pf_last_error_from_errno();
    return false;
}

bool fail(uint32_t code)
{
    pf_last_error_set(code);
    return false;
}

} // namespace

bool pf_trash_folder(char* buf, size_t size)
{
    if (size > 0)
        buf[0] = 0;
    PfPathText trash;
    if (!data_home(trash))
        return fail(PF_ERROR_PATH_NOT_FOUND);
    trash.add("/Trash");
    if (!trash.ok || trash.length + 1 > size)
        return fail(PF_ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(buf, trash.text, trash.length + 1);
    return true;
}

bool pf_trash_put(const char* path)
{
    if (!path || !*path)
        return fail(PF_ERROR_INVALID_PARAMETER);
    PfPathText absolute;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return fail_from_errno();
        absolute.add(cwd).add("/");
    }
    absolute.add(path);
    if (!absolute.ok)
        return fail(PF_ERROR_FILENAME_EXCED_RANGE);
    while (absolute.length > 1 && absolute.text[absolute.length - 1] == '/')
        absolute.text[--absolute.length] = 0;
    struct stat st;
    if (lstat(absolute.text, &st) != 0)
        return fail_from_errno();
    if (is_protected(absolute.text))
        return fail(PF_ERROR_ACCESS_DENIED);

    PfPathText trash;
    if (!data_home(trash))
        return fail(PF_ERROR_PATH_NOT_FOUND);
    trash.add("/Trash");
    PfPathText files = trash;
    files.add("/files");
    PfPathText info = trash;
    info.add("/info");
    if (!files.ok || !info.ok)
        return fail(PF_ERROR_FILENAME_EXCED_RANGE);
    if (!pf_make_folders(files.text) || !pf_make_folders(info.text))
        return fail_from_errno();
    // Neither the Trash nor anything inside it is put there.
    if (std::strncmp(absolute.text, trash.text, trash.length) == 0 &&
        (absolute.text[trash.length] == 0 || absolute.text[trash.length] == '/'))
        return fail(PF_ERROR_ACCESS_DENIED);
    const char* name = std::strrchr(absolute.text, '/') + 1;
    if (!*name)
        return fail(PF_ERROR_INVALID_PARAMETER);

    char date[32];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    PfPathText record;
    record.add("[Trash Info]\nPath=");
    escape_path(absolute.text, record);
    record.add("\nDeletionDate=").add(date).add("\n");
    if (!record.ok)
        return fail(PF_ERROR_FILENAME_EXCED_RANGE);

    for (int n = 0; n < 100000; ++n) {
        PfPathText candidate;
        candidate_name(name, n, candidate);
        PfPathText info_path = info;
        info_path.add("/").add(candidate.text).add(".trashinfo");
        PfPathText target = files;
        target.add("/").add(candidate.text);
        if (!info_path.ok || !target.ok)
            return fail(PF_ERROR_FILENAME_EXCED_RANGE);
        const int fd = open(info_path.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail_from_errno();
        }
        struct stat taken;
        if (lstat(target.text, &taken) == 0) {
            // A stray item without its info file: leave it, try the next name.
            close(fd);
            unlink(info_path.text);
            continue;
        }
        const bool written = pf_write_all(fd, record.text, record.length) && fsync(fd) == 0;
        const int write_errno = errno;
        close(fd);
        if (!written) {
            unlink(info_path.text);
            errno = write_errno;
            return fail_from_errno();
        }
        if (rename(absolute.text, target.text) != 0) {
            const int err = errno;
            unlink(info_path.text);
            errno = err;
            return fail_from_errno();
        }
        return true;
    }
    return fail(PF_ERROR_ALREADY_EXISTS);
}

} // namespace kx
