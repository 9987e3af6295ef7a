#pragma once
// The standard prompts about files and folders that the whole program uses:
// the abort question of long operations, the folder checks and the offer to
// create a missing folder, opening a folder in the file manager or a file
// with its program, the reports after a file was created or exported, and
// the delete-file confirmation.
//
// Each is one free function that runs a message window modally over the
// given parent and returns a plain result. Paths are UTF-16 Strings, except
// for the 8-bit twins ending in _narrow (and folder_explore_of_file), which
// convert their path first (code page 0; a leading '|' marks UTF-8).
//
// Folders and files are opened through the shell's opener, which starts
// the desktop's opener with the path as one argument of its own: no shell
// ever reads a path.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class WindowBase;
class Icon;
class DateTime;
class DialogWindow;
class AboutWindow;

// folder_explore's flags.
constexpr uint32_t EXPLORE_NO_CREATE = 0x200000;  // a missing folder is an error, not an offer
constexpr uint32_t EXPLORE_NO_FAILURE_BOX = 0x400000;

// The percentage export_result_show takes for "no compression line".
constexpr double EXPORT_NO_COMPRESSION = -1.7e308;

// The message kinds (message window flag words) these prompts show.
constexpr uint32_t PROMPT_ERROR_BOX = 0x800000;
constexpr uint32_t PROMPT_ERROR_BOX_NARROW = 0xa00000;
constexpr uint32_t PROMPT_MISSING_FOLDER_BOX = 0x801010;
constexpr uint32_t PROMPT_DELETE_BOX = 0x3001010;
constexpr uint32_t PROMPT_FILE_CREATED_BOX = 0x3801410;
constexpr uint32_t PROMPT_EXPORT_BOX = 0x3a01010;
constexpr uint32_t PROMPT_ABORT_BOX = 0x2200000;

// The "Abort?" question: true to abort (also when the box is closed without
// an answer, and at once while the session is ending). An empty or null
// question asks "Abort the operation?".
bool abort_ask(WindowBase* parent, const char* question);

// A blank path and a path of illegal syntax are reported; true when usable.
bool folder_path_check(WindowBase* parent, const String& folder, Icon* icon);
// Creates the folder with its missing parents; true when it exists after.
bool folder_create(WindowBase* parent, const String& folder);
// True when the folder exists on return; a missing one is offered to be
// created.
bool folder_ensure(WindowBase* parent, const String& folder, Icon* icon);
bool folder_ensure_narrow(WindowBase* parent, const String& folder, Icon* icon);
// Opens the folder in the file manager; true when it was started.
bool folder_explore(WindowBase* parent, const String& folder, uint32_t flags);
bool folder_explore_of_file(WindowBase* parent, const String& folder, uint32_t flags);
// Opens the file with its program; true when the shell opened it.
bool file_open(WindowBase* parent, const String& file, Icon* icon);
bool file_open_narrow(WindowBase* parent, const String& file, Icon* icon);

// "The file was created successfully." (or message) with the file's name,
// folder and size, and the buttons OK, Open and Explore.
void file_created_message_show(WindowBase* parent, const String& file, const char16_t* title,
                               const char16_t* message);
// The same for an 8-bit path (the dialog kit's file_created slot).
void file_created_message_show_narrow(WindowBase* parent, const String& file, const char16_t* title,
                                      const char16_t* message);
// The export's report; false (after "The export failed.") when the file
// does not exist. title null: "Export"; icon null: the stock export icon.
bool export_result_show(WindowBase* parent, const String& file, const char16_t* message, const char16_t* title,
                        Icon* icon, double compression_percent);

// The Insert Date/Time patterns (DateTime::format letters); their
// positions are what globals.ini keeps ("Editbox", "InsertDT").
constexpr int DATETIME_PATTERN_COUNT = 26;
// The pattern at index; null outside the table.
const char* datetime_pattern(int index);
// The Insert Date/Time chooser: when is shown in every pattern. True with
// the chosen pattern in pattern; false when cancelled (nothing changes).
// Shows nothing and answers the remembered pattern when the framework's
// PromptDateFormat is off and a valid one is remembered.
bool datetime_format_choose(WindowBase* parent, String& pattern, const DateTime& when);

// The commands the About box's Update and Contact Us post to its parent
// (Contact Us: the menus' "Contact us", which opens the feedback form).
constexpr uint32_t ABOUT_COMMAND_UPDATE_CHECK = 11123;
constexpr uint32_t ABOUT_COMMAND_CONTACT = 11342;
// Adds the About box's button row to the caller's filled dialog (a
// divider, OK, then Update and Contact Us where the product names their
// addresses) and runs it titled "About" over parent. Update and Contact Us
// post their command to parent and answer whether it was posted (1 or 0);
// otherwise the dialog's result.
int32_t about_buttons_run(WindowBase* parent, AboutWindow& about);

// file_match_choose's flags.
constexpr uint32_t MATCH_TAKE_NEWEST = 1;    // do not ask: the newest match
constexpr uint32_t MATCH_QUESTION_STAR = 2;  // without a '*', the first '?' becomes '*'

// Resolves a path with wildcards to one file: true when the path names one
// file afterwards (or held no wildcard, when it is left alone); false with
// the path emptied when nothing matched or the choice was cancelled. Among
// several matches the user chooses (newest first) unless MATCH_TAKE_NEWEST.
bool file_match_choose(WindowBase* parent, String& path, uint32_t flags);

// Asks whether the file is to be deleted: true when it must NOT be deleted
// (Cancel, an illegal path, a missing file).
bool file_delete_confirm(WindowBase* parent, const String& file, const String& title);

} // namespace kx
