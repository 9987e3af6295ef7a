#pragma once
// The client's start-up: the checks that must pass before the main window
// shows anything (one instance per user, a data folder the client can
// write to), the objects made once per process (the message clipboard
// format, the settings object, the sound device), the start-up branch of
// the navigation tree and the once-only sequence that ties them together.
//
// GUI thread only. The start-up runs once: the starting flag keeps nested
// message pumps out of it and the running flag refuses it afterwards.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class SoundOutput;
class WindowBase;
} // namespace kx

namespace ostrel {

// The per-user lock that keeps a second client from starting.
inline constexpr const char* CLIENT_INSTANCE_MUTEX_NAME = "Quorvanta Email Client";
// The clipboard format of whole messages that the message lists copy and
// paste.
inline constexpr const char* MESSAGE_CLIPBOARD_FORMAT_NAME = "Internet Message (rfc822/rfc1522)";
// The file the write test makes (one zero byte) and deletes in the data
// folder.
inline constexpr const char* DATA_FOLDER_TEST_FILE = "testfile.tmp";

// The registered id of the message clipboard format; 0 until the start-up
// registered it.
uint32_t message_clipboard_format();

// The client's sound device, opened at start-up on the main window at
// priority level; a system without sound leaves it silent, which is no
// error. Null before the start-up.
kx::SoundOutput* client_sound_output();

// Takes the single-instance lock for this process. False, after the box
// "Another instance of <application> is already running." titled "Error",
// when another process (or an earlier claim of this one) holds it.
bool client_instance_claim(kx::WindowBase* owner);

// The main window's class and the class every other window of the program
// is made with (the framework's default from here on).
inline constexpr const char* CLIENT_MAIN_WINDOW_CLASS = "Korvex Email Client Window Class/Main";
inline constexpr const char* CLIENT_SUB_WINDOW_CLASS = "Korvex Email Client Window Class/Sub";
// Builds the window icon's animation, registers both classes with its
// first frame as their icon, and gives the window the main class; the
// caller then makes the native window.
void main_window_classes_register(kx::WindowBase& window);
// Gives the lock up (the closing does, and tests).
void client_instance_release();

// The texts of the two data-folder failures.
kx::String data_folder_access_error_text(const kx::String& folder, const kx::String& system_text);
kx::String data_folder_write_error_text(int file_error_code);

// The write-test failure window: an "Error" window with OK and "Explore"
// (which opens the data folder in the file manager). The hook shows it and
// answers whether Explore was chosen; null puts back the message window.
// Answers the hook it replaces.
using WriteTestBoxFn = bool (*)(kx::WindowBase* owner, const char* text);
WriteTestBoxFn write_test_box_set(WriteTestBoxFn fn);
// Opens a folder in the file manager; null puts back the shell's opener.
using FolderOpenFn = bool (*)(const kx::String& folder);
FolderOpenFn folder_open_set(FolderOpenFn fn);

// Called once at the end of the start-up with the main window: the
// notices of work the last run left cut short (a mass mailing). Null: none.
// Answers the hook it replaces.
using StartupNoticeFn = void (*)(kx::WindowBase* window);
StartupNoticeFn startup_notice_set(StartupNoticeFn fn);

// Creates the data folder with its missing parents and proves that a file
// can be written in it; each failure shows its message. True when usable.
bool client_data_folder_prepare(kx::WindowBase* owner);

// The branch the navigation tree opens on, from the setting
// "InitialBranch": 1 "Mailboxes", 2 "Contacts", anything else the default
// inbox's branch, which falls back to "Mailboxes" when there is none.
enum class StartBranch : uint8_t { mailboxes, contacts, default_inbox };
StartBranch start_branch_choice(int32_t initial_branch, bool has_default_inbox);

// The checks and the objects that must exist before anything is shown;
// false (after its message, if any) stops the start-up.
bool client_startup_checks(kx::WindowBase* window);
// The once-only start-up of the client over its main window. False without
// doing anything while it runs already, after it has finished, or while
// the client closes; false after a failed check.
bool client_startup(kx::WindowBase* window);
// Once the folders' stores are open: queues a spam pass for each mailbox
// whose unchecked files the start-up's recovery found waiting (a crash
// stopped the last pass), so that they are filed without a new receive.
void client_startup_spam_passes_queue();
// The mailboxes' automatic-check ticks, and the receive, send and
// spam-filter worker threads through the thread starter.
void client_workers_start();
// Starts the three worker threads and keeps their handles for the closing.
// The program installs it as the thread starter; by default (tests) no
// thread starts and the queues are only filled.
void client_worker_threads_start();
using WorkerThreadsStartFn = void (*)();
WorkerThreadsStartFn worker_threads_start_set(WorkerThreadsStartFn fn);

// Tests: forgets the settings object, the format and the flags the
// start-up set.
void client_startup_forget();

} // namespace ostrel
