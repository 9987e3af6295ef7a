#pragma once
// The client's data folder and its fixed file and folder names.
//
// Every file of the e-mail client that is not a framework setting lives
// under one data folder, chosen once per process: "Main" in the program's
// folder when the program runs from a removable drive (portable mode, so
// that the client's mail travels with the stick), else the client's folder
// in the user's data folder ($XDG_DATA_HOME/Quorvanta/Email Client). The
// choice is made on first use under a lock and kept; paths are 8-bit paths
// (kx_narrow_path.h) or UTF-16 (the _w forms).

#include "core/string/kx_string.h"

namespace ostrel {

class Mailbox;
class MailboxControl;

// Fixed names.
inline constexpr const char* CLIENT_SETTINGS_FILE = "client.dat";
inline constexpr const char* CLIENT_TEMP_FOLDER = "Temporary Files";
inline constexpr const char* CLIENT_PORTABLE_FOLDER = "Main";
inline constexpr const char* APP_AUDIO_FOLDER = "Audio";
inline constexpr const char* APP_SMILIES_FOLDER = "Smilies";
inline constexpr const char* COMPOSE_TEST_FILE = "test_email_compose.xml";
inline constexpr const char* SUMMARIES_FILE = "email summaries.dat";
inline constexpr const char* MESSAGE_FILE_PATTERNS = "*.eml;*.msg";
inline constexpr const char* MAILBOX_SETTINGS_FILE = "mailbox.dat";
inline constexpr const char* PROPERTIES_STATE_FILE = "propdlg.dat";

// Sets the portable flag (product_info.portable) from the removable-drive
// probe of the program's folder; the program's main calls it before
// anything asks for a folder. The flag's value.
bool client_portable_mode_detect();

// The data folder, without a trailing separator; empty when the user's data
// folder cannot be told.
kx::String client_data_folder();
kx::String client_data_folder_w();
// For the length of one task of this process (the screenshot tool), every
// path of the data folder answers another folder (8-bit path); null or
// empty puts the chosen folder back. Kept in memory only: the next start
// uses the user's own folder whatever happened. False when the path cannot
// be had as UTF-16 (nothing changed).
bool client_data_folder_redirect(const char* folder);
bool client_data_folder_redirected();
// The data folder joined with a name (one separator).
kx::String client_data_path(const char* name);
// "Temporary Files" in the data folder.
kx::String client_temp_folder();
kx::String client_temp_folder_w();
// "Audio" and "Smilies" in the program's folder.
kx::String app_audio_folder();
kx::String app_smilies_folder();
// A file of the program's folder ("curses.txt", the factory lists).
kx::String app_program_path(const char* name);
// The data folder's "client.dat".
kx::String client_settings_path();
// "test_email_compose.xml" in the program's temporary work folder.
kx::String compose_test_path();

// False for a null name, for one made only of spaces, tabs, CR and LF (the
// empty name too), and for one that holds any of \ / " : ; < > ? *.
bool folder_name_is_valid(const char* name);

// Deletes a folder's own files: "email summaries.dat"; with with_messages
// its message files; with with_settings "propdlg.dat" and, in the mailbox's
// root folder (kind 0), "mailbox.dat" with its numbered backups. Then the
// same for each sub-folder in order, and the folder's directory is removed
// (it stays while files of other kinds remain in it).
void mailbox_folder_files_delete(MailboxControl* folder, bool with_messages, bool with_settings);
// The same for every top-level folder from the second on, and the root
// folder (which holds the others) last.
void mailbox_files_delete(Mailbox* mailbox, bool with_messages, bool with_settings);

// Tests: the program folder that the portable rules read (null or empty:
// the running program's own), and forgetting the folders chosen so far.
void client_program_folder_set(const char* folder);
void client_data_folder_forget();

} // namespace ostrel
