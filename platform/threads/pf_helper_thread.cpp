#include "platform/threads/pf_helper_thread.h"

#include "platform/runtime/pf_crash.h"

#include <pthread.h>

#include <cstring>

namespace kx {

PfHelperThreadScope::PfHelperThreadScope(const char* name)
{
    // A thread without the stack still runs; it only loses the report of
    // its own stack overflow.
    (void)pf_signal_stack_install();
    if (name && name[0]) {
        // The kernel keeps 15 bytes of a thread's name.
        char kept[16];
        std::strncpy(kept, name, sizeof kept - 1);
        kept[sizeof kept - 1] = '\0';
        (void)pthread_setname_np(pthread_self(), kept);
    }
}

PfHelperThreadScope::~PfHelperThreadScope() { pf_signal_stack_remove(); }

} // namespace kx
