#include "platform/threads/pf_named_mutex.h"

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kx {

struct pf_named_mutex {
    int fd = -1;
    bool owned = false;
};

namespace {

constexpr off_t k_presence_byte = 0;
constexpr off_t k_owner_byte = 1;

// $XDG_RUNTIME_DIR/korvex, else <temporary folder>/korvex-<uid>.
bool runtime_folder(char* buf, int size)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    int n;
    if (runtime && runtime[0] == '/') {
        n = std::snprintf(buf, static_cast<size_t>(size), "%s/korvex", runtime);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        if (!tmp || tmp[0] != '/')
            tmp = "/tmp";
        n = std::snprintf(buf, static_cast<size_t>(size), "%s/korvex-%u", tmp, static_cast<unsigned>(geteuid()));
    }
    if (n < 0 || n >= size) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return pf_private_folder(buf);
}

bool plain_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The name as a file name: plain bytes as they are, others as %XX. A name
// whose file name would be too long keeps its first 100 characters and
// ends in a 64-bit FNV-1a hash of the whole name. A leading '.' is escaped,
// so that "." and ".." cannot arise.
bool file_name_for(const char* name, char* out, int size)
{
    constexpr int k_limit = 200;
    char escaped[k_limit + 4];
    int n = 0;
    bool whole = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (n > k_limit - 3) {
            whole = false;
            break;
        }
        if (plain_byte(*p) && !(n == 0 && *p == '.'))
            escaped[n++] = static_cast<char>(*p);
        else
            n += std::snprintf(escaped + n, 4, "%%%02X", *p);
    }
    escaped[n] = 0;
    int written;
    if (whole) {
        written = std::snprintf(out, static_cast<size_t>(size), "%s.mutex", escaped);
    } else {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            h = (h ^ *p) * 0x100000001b3ull;
        escaped[100] = 0;
        written = std::snprintf(out, static_cast<size_t>(size), "%s~%016llx.mutex", escaped,
                                static_cast<unsigned long long>(h));
    }
    return written > 0 && written < size;
}

// One byte lock on the open file; wait blocks until it can be had.
bool byte_lock(int fd, off_t byte, short type, bool wait)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

bool pf_named_mutex_path(const char* name, char* buf, int size)
{
    if (!name || !*name) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    char folder[4096];
    char file[320];
    if (!runtime_folder(folder, sizeof folder) || !file_name_for(name, file, sizeof file))
        return false;
    const int n = std::snprintf(buf, static_cast<size_t>(size), "%s/%s", folder, file);
    if (n < 0 || n >= size) {
        pf_last_error_set(PF_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

pf_named_mutex* pf_named_mutex_create(const char* name, bool want_ownership, bool* existed, bool* owned)
{
    *existed = false;
    *owned = false;
    char path[4096 + 320];
    if (!pf_named_mutex_path(name, path, sizeof path))
        return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        pf_last_error_from_errno();
        return nullptr;
    }
    auto* m = new (std::nothrow) pf_named_mutex;
    if (!m) {
        close(fd);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    m->fd = fd;
    // An exclusive hold on the presence byte means no other handle is open:
    // this one creates the mutex. It then keeps a shared hold like the rest.
    if (byte_lock(fd, k_presence_byte, F_WRLCK, false)) {
        if (want_ownership)
            m->owned = byte_lock(fd, k_owner_byte, F_WRLCK, false);
        byte_lock(fd, k_presence_byte, F_RDLCK, false);
    } else {
        *existed = true;
        if (!byte_lock(fd, k_presence_byte, F_RDLCK, true)) {
            pf_last_error_from_errno();
            close(fd);
            delete m;
            return nullptr;
        }
    }
    *owned = m->owned;
    return m;
}

bool pf_named_mutex_wait(pf_named_mutex* m, uint32_t ms)
{
    if (!m) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (m->owned)
        return true;
    if (ms == 0xFFFFFFFFu) {
        m->owned = byte_lock(m->fd, k_owner_byte, F_WRLCK, true);
        if (!m->owned)
            pf_last_error_from_errno();
        return m->owned;
    }
    // No timed form of the lock exists: try, then sleep 1 ms longer each
    // round up to 10 ms, until the time is up.
    const uint32_t start = pf_tick_count();
    uint32_t pause = 1;
    for (;;) {
        if (byte_lock(m->fd, k_owner_byte, F_WRLCK, false)) {
            m->owned = true;
            return true;
        }
        if (errno != EAGAIN && errno != EACCES) {
            pf_last_error_from_errno();
            return false;
        }
        const uint32_t elapsed = pf_tick_count() - start;
        if (elapsed >= ms) {
            pf_last_error_set(PF_ERROR_TIMEOUT);
            return false;
        }
        pf_sleep_ms(pause < ms - elapsed ? pause : ms - elapsed);
        if (pause < 10)
            ++pause;
    }
}

bool pf_named_mutex_release(pf_named_mutex* m)
{
    if (!m || !m->owned) {
        pf_last_error_set(PF_ERROR_NOT_OWNER);
        return false;
    }
    byte_lock(m->fd, k_owner_byte, F_UNLCK, false);
    m->owned = false;
    return true;
}

void pf_named_mutex_close(pf_named_mutex* m)
{
    if (!m)
        return;
    close(m->fd); // gives up every lock this handle held
    delete m;
}

} // namespace kx
