/*
 * Draws random bytes from the kernel and registers a callback to run in forked children.
 */
#include "platform/runtime/pf_random.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace kx {

bool pf_random_bytes(void* out, size_t n)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // getrandom may return fewer bytes than asked for, so the loop goes on with the rest.
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void pf_random_fork_handler_add(void (*fn)())
{
    pthread_atfork(nullptr, nullptr, fn);
}

} // namespace kx
