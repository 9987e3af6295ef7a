// Fuzz target of the records another process of the user sends to this
// one's instances socket: the broadcast post and the text for a window.
// No read may go past the input (the sanitizers see a copy of exactly its
// size), and whatever is taken stays inside the limits.

#include "platform/win/pf_win_instances.h"
#include "platform/win/pf_win_internal.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 19))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    kx::win::InstancesTextRequest r;
    if (kx::win::instances_text_parse(bytes.data(), bytes.size(), &r)) {
        if (r.bytes.size() > kx::PF_INSTANCES_TEXT_MAX || r.class_name.size() > 255 || r.title.size() > 255 ||
            (r.wide && r.bytes.size() % 2 != 0) || (!r.has_class && !r.class_name.empty()) ||
            (!r.has_title && !r.title.empty()))
            __builtin_trap();
    }
    // A broadcast for a name this process never registered reaches no one.
    (void)kx::win::instances_deliver(bytes.data(), bytes.size(), true, uint32_t(geteuid()));
    return 0;
}
