#pragma once
// Small services over the running process, and starting other programs.

#include "core/runtime/kx_dynamic_library.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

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

// The times of this process: when it started (UTC, to the kernel's clock
// tick), when it ended (null: it is running), and the processor time it
// spent in the kernel and in the program, in milliseconds.
struct ProcessTimes {
    DateTime creation;
    DateTime exit;
    int64_t kernel_ms = 0;
    int64_t user_ms = 0;
};
// False, with last error 120, when the system does not say.
bool process_times(ProcessTimes& out);

// Ends this process at once with exit code 0: no exit handlers run and no
// buffers are flushed (the crash handler's last step).
[[noreturn]] void process_terminate_self();

// Asks the system to stay awake (level 1) or to keep the display on as well
// (level 2) while a long operation runs; any other level ends the request.
// Nothing here takes such a request from a program, so every call fails
// with last error 120, as on a Windows without the entry point.
bool keep_awake(int level);

// The login session this process belongs to; 0 when it has none.
uint32_t session_id();

// The name of the user the program runs as; empty on failure or for a name
// of 255 units or more.
String user_name_w();

// The file a module was loaded from (null: the program itself) as UTF-16;
// false (out empty) when there is none or it takes 1,024 units or more.
bool module_file_name_w(ModuleHandle module, String& out);

// The value of an environment variable (UTF-16 name and value); false, out
// empty, when it is not set, the name is empty or holds '=', or the value
// has 65,536 units or more.
bool environment_variable_w(const String& name, String& out);

// Waits ms milliseconds.
void sleep_ms(uint32_t ms);

// Makes the calling thread's message loop end with the exit code, once
// the messages posted before are taken (PostQuitMessage).
void post_quit(int32_t exit_code);

// "Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical" for the
// priority levels 0 to 6, "Unknown" otherwise.
const char* thread_priority_name(int level);

} // namespace kx
