#pragma once
// The editor's file associations and its registrations with the shell:
// making Folvane the opener of a file type and undoing it again, the
// "Open with Folvane" entry of every file, and the View Source editor.
//
// Everything is written to the registry store (system/registry), as on
// Windows; the association and the "Open with Folvane" entry also reach
// the Linux desktop (platform/shell/pf_assoc.h): our desktop entry for the
// file type, the type's default opener in mimeapps.list, and an entry of
// its own that offers the editor for any file. No browser reads the View
// Source key here: it is kept in the registry store only.
//
// Decisions of this system:
// - the stored "Open with Folvane" command quotes the program's path
//   ("<program>" "%1"): an unquoted path holding a blank would start
//   another program; the desktop entry's Exec line quotes it too and passes
//   the file as %f;
// - nothing runs with raised rights: where the registry refuses access the
//   administrator offer explains it with its OK button only, never with
//   "Run As Admin", so no copy is ever started again with "/d",
//   "/openall" or "/rvse".
//
// The windows shown are the framework's: message boxes through
// message_box_show, the association dialog through system/assoc's
// windows, the search's progress dialog and the Disassociate check list
// (folvane_check_list_hook_set lets a caller without a screen answer it).
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class RegistryKey;
class WindowBase;

// What the editor hands the framework's association writer.
constexpr const char FOLVANE_ASSOC_RERUN[] = "/a\"%1\"";
constexpr const char FOLVANE_ASSOC_CLASS[] = "Quorvanta Folvane";
constexpr const char FOLVANE_ASSOC_BACKUP[] = "Folvane Backup";
constexpr const char FOLVANE_ASSOC_DESCRIPTION[] = "Text Document";
constexpr const char FOLVANE_HELP_FILE[] = "help37126.qdfc";
constexpr const char FOLVANE_HELP_ASSOCIATIONS[] = "associations";
// The key below HKEY_CLASSES_ROOT\*\shell of the all-files entry.
constexpr const char FOLVANE_OPEN_WITH_KEY[] = "Open with Folvane";
// HKEY_LOCAL_MACHINE's View Source editor key.
constexpr const char FOLVANE_VIEW_SOURCE_KEY[] = "Software\\Microsoft\\Internet Explorer\\View Source Editor\\Editor Name";

// Associate (command 11398): the framework's association dialog with the
// editor's class, backup value, type description, the extensions typed in
// earlier uses and the help topic. False when the program runs from a
// removable drive (the dialog refuses it), else true.
bool folvane_associate(WindowBase* owner);

// Disassociate (command 11399): the extensions whose class is the editor's,
// a check list of them, and each checked one given back to its previous
// class ("txtfile" when none was kept) and its previous desktop opener.
// True when every checked extension was disassociated; false when nothing
// was found, the search or the list was cancelled, or one failed.
bool folvane_disassociate(WindowBase* owner);

// "Open with Folvane" of every file on (command 16007 with the option set)
// or off (a missing entry counts as success). True when done; failures are
// shown in boxes owned by owner (the first form: boxes without an owner).
bool folvane_open_with_set(bool on);
bool folvane_open_with_set(bool on, WindowBase* owner);

// Register as View Source editor (command 16004): after the user agreed,
// the program's path becomes the editor, the one it replaces is kept in
// "<application name> Backup". True when the program is the registered
// editor afterwards (already or now).
bool folvane_view_source_register(WindowBase* owner);

// The editor's file-type commands (Associate, Disassociate, "Open with
// Folvane", View Source) run the functions above from here on.
void folvane_associations_install();

// The search of Disassociate: every extension below key's HKEY_CLASSES_ROOT
// whose class is exactly "Quorvanta Folvane" goes into found (8-bit, with
// the dot), under a progress dialog that may cancel it. True when the
// search ran to its end or was cancelled at its first step (found empty);
// false when it failed, was cancelled later, or the store refused access.
// cancelled (when given) tells whether the user cancelled it.
bool folvane_associations_find(RegistryKey& key, Vector<String>& found, WindowBase* owner,
                               bool* cancelled = nullptr);

// The extensions typed in earlier uses of the association dialog this run.
Vector<String>& folvane_associate_extensions();

// The Disassociate check list: shows the texts and keeps in checked the
// indexes the user left checked; false when cancelled. The default runs the
// framework's check-list window; a null hook restores it. Answers the
// previous hook.
using FolvaneCheckListHook = bool (*)(WindowBase* owner, const char* title, const char* prompt,
                                      const Vector<String>& texts, Vector<int>& checked);
FolvaneCheckListHook folvane_check_list_hook_set(FolvaneCheckListHook hook);

} // namespace kx
