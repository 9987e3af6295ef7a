#pragma once
// Small services over the running process.

#include <cstdint>

namespace kx {

// Waits ms milliseconds.
void sleep_ms(uint32_t ms);

// "Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical" for the
// priority levels 0 to 6, "Unknown" otherwise.
const char* thread_priority_name(int level);

} // namespace kx
