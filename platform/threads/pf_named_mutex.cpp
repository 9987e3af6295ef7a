#include "platform/threads/pf_named_mutex.h"

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"
#include "platform/time/pf_time.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace kx {

// The process's record of one mutex (one lock file), shared by all its
// handles here: which thread owns it and how often it acquired it.
struct pf_mutex_record {
    pf_mutex_record* next = nullptr;
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;        // a duplicate of the first handle's descriptor; the owner lock is taken through it
    uint32_t owner = 0; // the owning thread's id; 0 when no thread of this process owns it
    uint32_t count = 0; // how often the owner acquired it
    int handles = 0;
};

struct pf_named_mutex {
    int fd = -1;
    pf_mutex_record* record = nullptr;
};

namespace {

// The records of this process, under g_lock; g_changed is broadcast when an
// owner lets go. Constant-initialised and never destroyed: a thread may
// still use a mutex while the process exits.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
pf_mutex_record* g_records = nullptr;
pid_t g_records_pid = 0;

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

namespace {

// The record of the lock file open at fd, made when the process has none;
// under g_lock. A forked child starts without its parent's records: their
// owners are threads of the parent.
pf_mutex_record* record_for(int fd, const struct stat& st)
{
    if (g_records_pid != getpid()) {
        g_records = nullptr;
        g_records_pid = getpid();
    }
    for (pf_mutex_record* r = g_records; r; r = r->next)
        if (r->dev == st.st_dev && r->ino == st.st_ino)
            return r;
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return nullptr;
    auto* r = new (std::nothrow) pf_mutex_record;
    if (!r) {
        close(dup);
        errno = ENOMEM;
        return nullptr;
    }
    r->dev = st.st_dev;
    r->ino = st.st_ino;
    r->fd = dup;
    r->next = g_records;
    g_records = r;
    return r;
}

void record_forget(pf_mutex_record* r)
{
    for (pf_mutex_record** p = &g_records; *p; p = &(*p)->next)
        if (*p == r) {
            *p = r->next;
            break;
        }
    close(r->fd); // gives up the owner lock with it
    delete r;
}

// Whether the thread tid of this process still runs.
bool thread_alive(uint32_t tid)
{
    return tgkill(getpid(), static_cast<pid_t>(tid), 0) == 0 || errno == EPERM;
}

// Waits on g_changed (g_lock held) for up to ms milliseconds.
void wait_changed(uint32_t ms)
{
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_cond_clockwait(&g_changed, &g_lock, CLOCK_MONOTONIC, &until);
}

} // namespace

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
    struct stat st;
    if (fstat(fd, &st) != 0) {
        pf_last_error_from_errno();
        close(fd);
        return nullptr;
    }
    auto* m = new (std::nothrow) pf_named_mutex;
    if (!m) {
        close(fd);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    m->fd = fd;
    // An exclusive hold on the presence byte means no other handle is open,
    // in this process or another: this one creates the mutex. It then keeps
    // a shared hold like the rest.
    bool creator = false;
    if (byte_lock(fd, k_presence_byte, F_WRLCK, false)) {
        creator = true;
    } else {
        *existed = true;
        if (!byte_lock(fd, k_presence_byte, F_RDLCK, true)) {
            pf_last_error_from_errno();
            close(fd);
            delete m;
            return nullptr;
        }
    }
    pthread_mutex_lock(&g_lock);
    m->record = record_for(fd, st);
    const int record_error = errno;
    if (m->record) {
        ++m->record->handles;
        if (creator && want_ownership && m->record->owner == 0 && byte_lock(m->record->fd, k_owner_byte, F_WRLCK, false)) {
            m->record->owner = pf_current_thread_id();
            m->record->count = 1;
            *owned = true;
        }
    }
    pthread_mutex_unlock(&g_lock);
    if (!m->record) {
        pf_last_error_set(pf_error_from_errno(record_error));
        close(fd);
        delete m;
        return nullptr;
    }
    if (creator)
        byte_lock(fd, k_presence_byte, F_RDLCK, false);
    return m;
}

bool pf_named_mutex_wait(pf_named_mutex* m, uint32_t ms)
{
    if (!m) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    const uint32_t self = pf_current_thread_id();
    const uint32_t start = pf_tick_count();
    pthread_mutex_lock(&g_lock);
    pf_mutex_record* r = m->record;
    bool got = false;
    uint32_t error = PF_ERROR_SUCCESS;
    // No lock here can be waited on with a time limit: try, then wait for an
    // owner of this process to let go or 1 ms longer each round up to 10 ms
    // (another process's owner gives no sign), until the time is up.
    uint32_t pause = 1;
    for (;;) {
        if (r->owner == self) {
            ++r->count;
            got = true;
            break;
        }
        if (r->owner != 0 && !thread_alive(r->owner)) {
            // Its owner ended without letting go. The process still holds
            // the file's owner lock: the mutex passes on as abandoned.
            r->owner = self;
            r->count = 1;
            got = true;
            break;
        }
        if (r->owner == 0) {
            if (byte_lock(r->fd, k_owner_byte, F_WRLCK, false)) {
                r->owner = self;
                r->count = 1;
                got = true;
                break;
            }
            if (errno != EAGAIN && errno != EACCES) {
                error = pf_error_from_errno(errno);
                break;
            }
        }
        uint32_t wait = pause;
        if (ms != 0xFFFFFFFFu) {
            const uint32_t elapsed = pf_tick_count() - start;
            if (elapsed >= ms) {
                error = PF_ERROR_TIMEOUT;
                break;
            }
            if (ms - elapsed < wait)
                wait = ms - elapsed;
        }
        wait_changed(wait);
        if (pause < 10)
            ++pause;
    }
    pthread_mutex_unlock(&g_lock);
    if (!got)
        pf_last_error_set(error);
    return got;
}

bool pf_named_mutex_release(pf_named_mutex* m)
{
    const uint32_t self = pf_current_thread_id();
    bool ok = false;
    if (m) {
        pthread_mutex_lock(&g_lock);
        pf_mutex_record* r = m->record;
        if (r->owner == self) {
            ok = true;
            if (--r->count == 0) {
                r->owner = 0;
                byte_lock(r->fd, k_owner_byte, F_UNLCK, false);
                pthread_cond_broadcast(&g_changed);
            }
        }
        pthread_mutex_unlock(&g_lock);
    }
    if (!ok)
        pf_last_error_set(PF_ERROR_NOT_OWNER);
    return ok;
}

void pf_named_mutex_close(pf_named_mutex* m)
{
    if (!m)
        return;
    pthread_mutex_lock(&g_lock);
    if (--m->record->handles == 0) {
        record_forget(m->record);
        pthread_cond_broadcast(&g_changed);
    }
    pthread_mutex_unlock(&g_lock);
    close(m->fd);
    delete m;
}

} // namespace kx
