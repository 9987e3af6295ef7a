#include "system/process/kx_process.h"

#include "platform/time/pf_time.h"

namespace kx {

void sleep_ms(uint32_t ms) { pf_sleep_ms(ms); }

const char* thread_priority_name(int level)
{
    static const char* const names[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    return level >= 0 && level <= 6 ? names[level] : "Unknown";
}

} // namespace kx
