#include "core/string/kx_secure_clear.h"

#include "platform/runtime/pf_memory.h"

namespace kx {

void secure_clear(String& s)
{
    if (s.data && s.capacity > 0)
        pf_memory_secure_zero(s.data, static_cast<size_t>(s.capacity));
    s.length = 0;
}

} // namespace kx
