#pragma once
// Shell verbs: opening files, folders and addresses with their programs,
// system commands, and the shell's notifications.
//
// Every verb goes through the platform's opener (pf_shell.h): a file or
// address is handed over as one argument, never through a shell. The verbs
// give false and leave the reason in the last error.
//
// Nothing is ever started with raised rights. Where Windows retries an
// open that was refused (access denied) with "runas" and so raises the
// elevation prompt by itself, the refusal is reported as it is (false, last
// error 5); an explicit "runas" is refused too (false, last error 740, the
// operation requires elevation).
//
// Everything here runs on the GUI thread.

#include "core/string/kx_string.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// file: an 8-bit path (ANSI, or '|' and UTF-8) or address; parameters and
// folder 8-bit; verb null or empty for the default. An empty file: false,
// last error 123. A marked path (file or folder) goes on as UTF-16. A
// "file://" address opens the file it names: its path unchanged when that
// exists, else URL-decoded when that exists, else the decoded text read as
// UTF-8.
bool shell_execute(const String& file, const String& parameters, const String& folder, const char* verb);
// The UTF-16 form with the caller's show mode.
bool shell_execute_w(const String& file, const String& parameters, const String& folder, const char16_t* verb,
                     int32_t show);

// The default verb without parameters (show mode 1 for the UTF-16 form).
bool shell_open(const String& file);
bool shell_open_w(const String& file);
// The default verb with a working folder.
bool shell_open_in(const String& file, const String& folder);
bool shell_open_in_w(const String& file, const String& folder, int32_t show);
// The verb "edit".
bool shell_edit(const String& file, const String& folder);
bool shell_edit_w(const String& file, const String& folder);

// Opens a folder in the file manager: a text that is not a valid path
// gives false with last error 267, a missing folder false with 3.
bool explore_folder_w(const String& folder);

// Runs a system tool: the command's text up to the first blank is the
// program, the rest its parameters, started in the system folder. Flag 1
// asks for administrator rights ("runas", refused: false, 740); flag 2
// turns off the 64-bit file-system redirection around the start, which
// nothing here redirects.
constexpr int SYSTEM_COMMAND_ELEVATED = 1;
constexpr int SYSTEM_COMMAND_NATIVE = 2;
bool run_system_command(const String& command, int flags);

// Minimises every window (the Shell.Application object's MinimizeAll).
void minimise_all_windows();

// Tells the desktop that file associations changed; false when the shell
// has no notification to call.
bool shell_notify_assoc_changed();

// Passes each top-level window titled "Korvex Attachment Viewer" to
// handler (with context); the enumeration stops when handler returns false.
using AttachmentViewerHandler = bool (*)(HWND window, void* context);
void attachment_viewers_enum(AttachmentViewerHandler handler, void* context);

// Where the verbs show a message box (title, text): the window system
// installs its box here; until then the text goes to standard error.
using ShellBoxFn = void (*)(const char* title, const char* text);
ShellBoxFn shell_box_hook_set(ShellBoxFn fn);

} // namespace kx
