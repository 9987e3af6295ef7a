#pragma once
// What the message view's attachment commands do with one attachment,
// without a window: the name its file gets, where and how the file is
// written, whether it may be opened, the bytes a save writes, the save
// dialog's filter, the texts of the boxes, and the argument array an
// "Open with" program is started with.
//
// Files of attachments go to a folder of the user's own (mode 0700); each
// is created exclusively (never over an existing file or a link) with mode
// 0600, so nothing written from a message can be executed, under a bare
// name that cannot leave the folder (no separator, ".", ".." or leading
// dot), made unique in the folder.
//
// An "Open with" program is started from an argument array, never through
// a shell: the environment is expanded in the program's command text only,
// and the attachment's path is handed over as one argument whatever it
// holds (quotes, "$(...)", "%VAR%").
//
// GUI-thread code, but nothing here touches a window.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// The folder below the user's temporary folder that attachments go to.
extern const char* const ATTACHMENT_TEMP_FOLDER_NAME;

// The folder made (with its parents) and kept to its owner (mode 0700).
// False, with the system's error text, when it cannot be made.
bool attachment_folder_make(const std::string& folder, std::u16string& error);

// A row's file name made a bare file name: backslashes become blanks, then
// only the text after the last separator stays, reserved characters become
// '_', blanks and dots are trimmed at both ends; "Unnamed" when nothing is
// left.
std::u16string attachment_safe_name(const std::u16string& name);

// The extension (without its dot) of a name; empty when it has none.
std::u16string attachment_extension_of(const std::u16string& name);

// A name without extension gets the extension of its MIME type; false
// (name unchanged) when it has none and the type gives none.
bool attachment_extension_ensure(std::u16string& name, const std::string& mime_type);

// The refusal a name without a usable extension gets.
std::u16string attachment_no_extension_text(const std::u16string& name);

// Writes bytes to a new file named name (or name with a number before its
// extension) in the folder: created exclusively, mode 0600, links never
// followed. Its path (UTF-8), or empty with the system's error text.
std::string attachment_file_write_unique(const std::string& folder, const std::u16string& name,
                                         const kx::String& bytes, std::u16string& error);

// Whether an attachment may be opened under the open restriction mode (0
// ask, 1 refuse, 2 allow everything) and the blocked patterns (";"-
// separated, "*.EXE;*.DESKTOP;..."): what to do and the box's text.
enum class OpenDecision { allow, refuse, ask };
struct OpenCheck {
    OpenDecision decision = OpenDecision::allow;
    const char* title = nullptr; // the box's title
    std::u16string text;         // the box's text
};
OpenCheck attachment_open_check(const std::u16string& file_name, const kx::String& patterns_w, int32_t mode);

// The bytes a save writes for a section of the type ("text", ...) and
// charset: text gets the byte-order mark of its charset (UTF-8 EF BB BF,
// UTF-16 little-endian FF FE, big-endian FE FF) unless it has it; a UTF-8
// mark before nothing but ASCII is taken away again.
kx::String attachment_save_bytes(const std::string& type, const std::string& charset, const kx::String& bytes);

// The save dialog's filter for an extension (lower-case, with its dot):
// pairs of description and pattern, each ended by a zero.
std::u16string attachment_save_filter(const std::u16string& extension_dot);

// The success window's text of a save.
std::u16string attachment_saved_text(const std::u16string& file_name, const std::u16string& folder, int64_t size);

// The context menu's entries of the attachment table with n selected rows:
// "Copy attachment" (11502), "Open attachment" (16417), "Open with" (16559,
// a submenu), "Save attachment" (16418), "View attachment" (11213); the
// plural from two rows on.
struct AttachmentMenuEntry {
    std::string text;
    int32_t command = 0;
    bool submenu = false;
};
std::vector<AttachmentMenuEntry> attachment_menu_entries(int selected);

// The argument array of an "Open with" command text (Windows' command-line
// token rules: blanks outside double quotes separate, the quotes go, two
// quotes inside quotes are one). "%NAME%" is replaced by the environment
// variable's value in the command's own text (an unknown one stays); then
// "%1" in an argument is replaced by the path, or the path is added as the
// last argument when no argument holds "%1". The path is never expanded or
// split.
std::vector<std::string> open_with_arguments(const std::u16string& command, const std::string& path);

// Starts an "Open with" command on the path in the program's own folder
// (program: its path; empty: the current folder). False, with the system's
// error text, when it could not start.
bool open_with_start(const std::u16string& command, const std::u16string& program, const std::string& path,
                     std::u16string& error);

// The name an "Open with" entry shows: the program's display name, else
// the file name of its path.
std::u16string open_with_display_name(const kx::String& program_w);

} // namespace ostrel
