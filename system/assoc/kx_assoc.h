#pragma once
// File-type associations: making the program the opener (or an additional
// editor) of a file extension, undoing it, and answering which program
// opens an extension now, what its type is called and which programs are
// offered to open it.
//
// The registry side is written as on Windows, to our registry store:
// HKEY_CLASSES_ROOT\<.ext> names the class, whose "shell\<verb>\command"
// starts the program; the class the extension named before is kept in a
// backup value under the extension's key. The same association reaches the
// Linux desktop through platform/shell/pf_assoc.h (a desktop entry of ours,
// the type's default opener in mimeapps.list, a MIME type of our own for an
// extension the desktop has none for), whose own record of the previous
// default opener lets an undo give the type back.
//
// Decisions of this system:
// - nothing is ever started with elevation: where Windows would run the
//   program again as administrator after the registry refused, the shell
//   refuses "runas" and the registry's refusal is reported;
// - Windows' UserChoice key is not reset and no access list is changed to
//   reach it: `xdg-mime default` sets the desktop's choice instead;
// - the extension's current opener falls back to the desktop's default when
//   the registry names none, so the question before replacing another
//   program's association is asked about the program the desktop uses.
//
// The windows (the Associate dialog, the question, the refusals and the
// success window with its "Another" button) come from the window system
// through association_windows_set; until it installs them the texts go to
// standard error, questions are answered Cancel and the dialog is
// cancelled.
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

class RegistryKey;

// Options of an association request.
constexpr uint32_t ASSOC_OPENER = 0x1;         // become the opener ("open"), else an editor ("edit")
constexpr uint32_t ASSOC_NO_SUCCESS = 0x2;     // no success message (clear: " /rs" on re-runs)
constexpr uint32_t ASSOC_NEW_MENU = 0x4;       // install the type on the shell's New menu
constexpr uint32_t ASSOC_NO_CONFIRM = 0x8;     // replace another program's association without asking
constexpr uint32_t ASSOC_HIDE_NEW_MENU = 0x10; // dialog: no "Install to 'New' menu" check box
// The default option word of the command line, before "rs", "ponm", "nc".
constexpr uint32_t ASSOC_DEFAULT_OPTIONS = 0x3;

// The framework's message-box flags of the association windows.
constexpr uint32_t ASSOC_BOX_REFUSAL = 0xA00000;
constexpr uint32_t ASSOC_BOX_QUESTION = 0x2201010;
constexpr uint32_t ASSOC_BOX_SUCCESS = 0x3A01014;
// Buttons a box answers with.
constexpr int ASSOC_ANSWER_OK = 1;
constexpr int ASSOC_ANSWER_CANCEL = 2;

// What the Associate dialog shows and what the user chose (8-bit texts).
struct AssociationDialogPage {
    String caption;            // "Associate"
    String title;              // the page title
    String text;               // the explanation under it
    String extension_label;    // "Extension:"
    String extension_tip_title;
    String extension_tip;
    Vector<String> extensions; // offered in the combo box
    int extension_limit = 32;  // characters the combo box takes
    bool show_new_menu = true; // the check box is shown
    String new_menu_label;
    String new_menu_tip_title;
    String new_menu_tip;
    String help_file; // may be empty
    String help_topic;
    // Chosen:
    String extension;
    bool new_menu = false;
};

// The windows the window system provides. message shows a box of the
// framework's flags and answers the button (ASSOC_ANSWER_OK or _CANCEL);
// success shows the success window and answers true when "Another" was
// pressed; dialog runs the Associate dialog and answers true for OK.
struct AssociationWindows {
    int (*message)(HWND owner, const String& text, const char* caption, uint32_t flags) = nullptr;
    bool (*success)(HWND owner, const String& text, const char* caption, const char* another,
                    const char* another_tip, uint32_t flags) = nullptr;
    bool (*dialog)(HWND owner, AssociationDialogPage& page) = nullptr;
};
// Installs the windows (a null member: that window's default); returns the
// previous set.
AssociationWindows association_windows_set(const AssociationWindows& windows);

// An entry of the Open-with list.
struct OpenWithEntry {
    String command; // UTF-16 command line
    String program; // UTF-16 program path
    String name;    // UTF-16 display name the desktop gives it; empty: none
};

// Makes the program the opener or an editor of the extension (8-bit texts;
// description is the class's type name). True means the caller should
// offer the dialog again: the extension was refused, the user declined the
// change, or pressed "Another" after success.
bool associate_extension(HWND owner, const char* rerun_arguments, const char* class_name,
                         const char* backup_value_name, const char* description, uint32_t options,
                         const String& extension);

// The Associate dialog: runs associate_extension until it answers false.
void association_dialog(HWND owner, const char* rerun_arguments, const char* class_name,
                        const char* backup_value_name, const char* description, uint32_t options,
                        const Vector<String>& extensions, const char* help_file, const char* help_topic);

// After a registry refusal (last error 5) of a user without administrator
// rights: the program again with the arguments (UTF-16) and " /nc" through
// the shell's "runas", which this system refuses, so the result is false and
// the last error stays 5 for the caller's report.
bool elevated_relaunch_on_access_denied(const String& arguments);

// The document editor's undo (key: the open key the extension's subkey is
// below, normally HKEY_CLASSES_ROOT): the backup value "Folvane Backup" (or
// "txtfile") becomes the extension's class again and the backup goes; the
// desktop gives the type back to its previous opener. True when the class
// was written.
bool restore_previous_association(RegistryKey& key, const String& extension);

// The command line (UTF-16) that opens the extension (8-bit, with or
// without its dot) now; empty when none.
String current_open_command(const String& extension);

// The registered type name of the extension (UTF-16, with its dot): the
// description of the class HKEY_CLASSES_ROOT\<.ext> names. True when not
// empty.
bool type_description(const String& extension, String& out);

// The type name to show for an extension (UTF-16): the description, else
// "<EXT> File"; remembered for the run. Empty for an empty extension.
String type_name(const String& extension);

// The programs offered to open the extension (8-bit, with or without its
// dot), each once: the registry's, then the desktop's programs for the
// extension's type.
void open_with_list(const String& extension, Vector<OpenWithEntry>& out);

// The friendly name (UTF-16) of a program (8-bit file name or path) through the
// association object, created on first use and kept until
// association_object_release. False when it is not known.
bool program_friendly_name(const String& program, String& out);
void association_object_release();

} // namespace kx
