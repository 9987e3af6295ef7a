#include "platform/fs/pf_fd.h"

#include <cerrno>
#include <unistd.h>

namespace kx {

bool pf_write_all(int fd, const void* data, size_t size, size_t* written)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    return ok;
}

} // namespace kx
