#pragma once
// Small services over the running process, and starting other programs.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Flags of process_create_w.
constexpr uint32_t PROCESS_WAIT = 1;          // wait for the end; the result is the exit code
constexpr uint32_t PROCESS_IDLE = 4;          // idle priority
constexpr uint32_t PROCESS_HIGH = 8;          // high priority (wins over 4)
constexpr uint32_t PROCESS_SHOW_ERRORS = 0x80; // a failed start is shown in a box titled "Error"
constexpr uint32_t PROCESS_PUMP = 0x100;      // while waiting, dispatch window messages every 75 ms
constexpr uint32_t PROCESS_OWN_FOLDER = 0x800; // no folder given: run in the program's own folder
// Results that are not exit codes.
constexpr uint32_t PROCESS_NOT_STARTED = 0x80000000u;
constexpr uint32_t PROCESS_STARTED = 0x80000001u;

// Starts the program a command line names. The line is split into the
// program and its arguments by the command-line token rules (blanks outside
// double quotes separate; the quotes of a quoted section are removed, two
// quotes inside it stand for one) and the program is started with that
// argument array: no shell ever reads the line. folder (may be empty) is
// its working folder. Result: 0x80000000 when no process was started (an
// empty command line: last error 87), else with flag 1 the exit code (128 +
// the signal for a killed process; 0x80000001 when it cannot be had),
// without it 0x80000001 at once. The window flags (2, 16, 32, 64) and 0x200
// (inherit handles) have no meaning for a program started here.
uint32_t process_create_w(const String& command_line, uint32_t flags, const String& folder);
// The same for an 8-bit (Windows-1252) command line, without a folder.
uint32_t process_create(const String& command_line, uint32_t flags);

// Waits ms milliseconds.
void sleep_ms(uint32_t ms);

// "Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical" for the
// priority levels 0 to 6, "Unknown" otherwise.
const char* thread_priority_name(int level);

} // namespace kx
