#include "platform/shell/pf_shell_net.h"

#include "platform/runtime/pf_error.h"

namespace kx {

uint32_t pf_wnet_open_enum_a(uint32_t scope, uint32_t type, uint32_t usage, const PfNetResourceA* parent,
                             PfNetEnum* handle)
{
    (void)scope;
    (void)type;
    (void)usage;
    (void)parent;
    if (!handle)
        return PF_ERROR_INVALID_PARAMETER;
    *handle = nullptr;
    return PF_ERROR_NO_NETWORK;
}

uint32_t pf_wnet_enum_resource_a(PfNetEnum handle, uint32_t* count, void* buffer, uint32_t* size)
{
    (void)handle;
    (void)buffer;
    (void)size;
    if (count)
        *count = 0;
    return PF_ERROR_INVALID_HANDLE;
}

uint32_t pf_wnet_close_enum(PfNetEnum handle)
{
    (void)handle;
    return PF_ERROR_INVALID_HANDLE;
}

} // namespace kx
