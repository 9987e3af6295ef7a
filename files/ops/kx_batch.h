#pragma once
// Command scripts and command lines run for the user.
//
// A script given as text is written to a new temporary file with the
// extension "bat" (created exclusively, mode 0600, in the user's own
// temporary folder) and run by the system's command processor, /bin/sh, in a
// new process. The file's last line deletes it (rm -f "$0": the shell's own
// name for the script, so no path is ever spliced into the text). Lines end
// in LF, the only line end sh reads.
//
// A program with separate arguments is always started from an argument
// array (no shell reads the arguments); only command_run, whose callers
// hand over a whole command line on purpose, goes through "/bin/sh -c".

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Flags shared by every operation here. Bits not named are handed to the
// process starter unchanged.
constexpr uint32_t BATCH_WAIT = 1;             // wait for the script; remove its file at once
constexpr uint32_t BATCH_HIDDEN = 16;          // drop PAUSE lines; run hidden
constexpr uint32_t BATCH_SHOW_ERRORS = 0x80;   // report failures to the user
constexpr uint32_t BATCH_PUMP = 0x100;         // keep the user interface alive while waiting
constexpr uint32_t BATCH_ECHO_OFF = 0x400;     // begin with the echo-off line
constexpr uint32_t BATCH_OWN_FOLDER = 0x800;   // no folder given: the batch file's own

// Shows a failure to the user (text, caption "Error", error icon). The user
// interface installs it; until then failures are shown on standard error.
using BatchMessageFn = void (*)(const char* text, const char* caption);
BatchMessageFn batch_message_hook_set(BatchMessageFn fn);
// Shows text under caption through the hook (standard error until one is
// installed); the process starter reports through it too.
void batch_message_show(const char* text, const char* caption);

// The command interpreter's full path as UTF-16: "/bin/sh".
String command_interpreter_path();

// Removes the lines that are PAUSE (blanks, line breaks and one leading '@'
// aside; any letter case) in place; every kept line ends with CR LF.
void batch_strip_pause(String& script);
void batch_strip_pause_w(String& script);

// Converts a UTF-16 script to UTF-8 in place and puts the code-page line
// first.
void batch_code_page_header(String& script);

// Runs an existing batch file (the paths 8-bit / UTF-16; the folder may be
// empty): true when its process was started. A missing file: false, last
// error 2. `environment` (may be null): "NAME=value" entries (UTF-8), ending
// with a null pointer, that the script finds as variables beside this
// process's own. Values handed to a script this way are never part of its
// text, so no character in them can change its commands.
[[nodiscard]] bool batch_file_run(const char* path, const char* folder, uint32_t flags,
                                  const char* const* environment = nullptr);
[[nodiscard]] bool batch_file_run_w(const char16_t* path, const char16_t* folder, uint32_t flags,
                                    const char* const* environment = nullptr);

// Writes, runs and removes a temporary batch file holding script: true when
// it was started (an empty script: true, nothing written). `environment` as
// for batch_file_run.
[[nodiscard]] bool batch_run(const char* folder, uint32_t flags, const String& script,
                             const char* const* environment = nullptr);
[[nodiscard]] bool batch_run_w(uint32_t flags, const String& script, const char* const* environment = nullptr);

// Runs a whole command line through /bin/sh -c and waits: the shell's exit
// status, -1 when it could not be started.
[[nodiscard]] int command_run(const char* command_line);
// Runs argv[0] with the arguments argv (ending with null), no shell, and
// waits: its exit status, -1 when it could not be started.
[[nodiscard]] int command_run_argv(const char* const* argv);

} // namespace kx
