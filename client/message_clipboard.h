#pragma once
// Messages between folders and the rest of the desktop as message files:
// copying the selected messages to the clipboard as a file list, pasting
// message files from the clipboard, dropping files or dragged messages on
// a folder, dropping a message text in the client's own format
// ("Internet Message (rfc822/rfc1522)"), removing dragged-away messages
// from their source, moving one sender's messages to the Inbox and
// emptying a folder.
//
// Files from outside can be anything: only regular files are read, each
// must start with a header line or it is refused, and a file that fails
// leaves the ones added before it in place. Every new message file is
// named by the folder's store; a dropped or pasted name never becomes a
// path.
//
// An encrypted message is put on the clipboard as a decrypted copy (0600)
// in a folder of the user's own temporary folder; the copies stay while
// the clipboard may still name them and are swept at the next start
// (message_clipboard_sweep).
//
// Boxes, the system sound, the folder's changed list and the navigation
// tree go through DeleteUi. GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class PfDataObject;
}

namespace ostrel {

class MailboxControl;
class MessageSelection;
struct EmailSummary;

// Drop effects.
inline constexpr uint32_t DROP_EFFECT_NONE = 0;
inline constexpr uint32_t DROP_EFFECT_COPY = 1;
inline constexpr uint32_t DROP_EFFECT_MOVE = 2;
inline constexpr uint32_t DROP_EFFECT_LINK = 4;

// What a drop brings besides its files.
struct DropInfo {
    uint32_t effect = DROP_EFFECT_COPY;
    bool right_button = false; // the drop choice menu decides the effect
};

// The drop choice menu ("&Copy here", "&Move here", "Cancel\tEsc") after a
// right-button drop: the effect chosen, DROP_EFFECT_NONE for Cancel. The
// default opens it at the pointer over the main window.
using DropChoiceFn = uint32_t (*)();
DropChoiceFn drop_choice_set(DropChoiceFn fn);

// The folder a drag of messages started from (none: null). A folder that
// goes away must clear it when it is the source.
void drag_source_set(MailboxControl* folder);
MailboxControl* drag_source();
// Set when a drag from a folder was moved into another folder without the
// right-button choice; the drag's end reads and clears it.
bool drag_dropped_take();

// The folder the clipboard copies of encrypted messages go to: a folder
// of the user's own temporary folder (made 0700 on first need).
kx::String message_clipboard_folder();
// Start-up: removes the copies an earlier run left there.
void message_clipboard_sweep();

// Puts the selected messages' files on the clipboard as a file list (an
// encrypted one as its decrypted copy). The number of files listed; -1
// with nothing selected ("Please select an email first.") or when the
// list could not be made or placed.
int copy_to_clipboard(MailboxControl& folder, const MessageSelection& selection);

// Adds every file of the clipboard's file list that passes the MIME check,
// read and marked selected. The number added; -1 when the clipboard holds
// no files ("There are no files copied to the clipboard."). When none was
// added: "The file is not valid MIME format." for one file, else "None of
// the files are in valid MIME format.".
int paste_from_clipboard(MailboxControl& folder);
// The same for a given list (what the clipboard answered).
int files_paste(MailboxControl& folder, const kx::Vector<kx::String>& files);

// Adds dropped files to the folder; true when the drop was handled. From
// the drag's own source folder: the system sound, nothing added. After a
// move-drop from outside the client, each file added is deleted. taken
// (may be null) gets the effect the drop took: none from the source folder
// itself, after a cancelled choice or when no file was added, so that the
// drag's source keeps what it has.
bool files_drop(MailboxControl& folder, const kx::Vector<kx::String>& files, const DropInfo& drop,
                uint32_t* taken = nullptr);
// A message text offered in "Internet Message (rfc822/rfc1522)" added to
// the folder, read; true when the object carried one and it was added.
bool message_text_drop(MailboxControl& folder, kx::PfDataObject& data);
// The same for the text itself.
bool message_text_add(MailboxControl& folder, const kx::String& text);
// After a drag from this folder ended: the message at index is removed for
// good when it was moved away or its file no longer exists. True when it
// was removed. selection (may be null) follows the removal.
bool drag_finished(MailboxControl& folder, int index, uint32_t effect, MessageSelection* selection = nullptr);
// The summary of the drag source whose folder holds path and whose file
// name is path's (ignoring case); null for none.
const EmailSummary* summary_by_path(const kx::String& path);

// Moves the message at index into target (added there, then removed here
// for good); true when it moved.
bool message_move_to(MailboxControl& folder, int index, MailboxControl& target);
// Moves every message of the folder from the sender ("*@domain": the whole
// domain) to the mailbox's Inbox. The number moved.
int sender_to_inbox(MailboxControl& folder, const kx::String& address);

// Selects every message and removes them (mode as selected_delete's); the
// folder tools "Empty Folder" and "Trash Day". False when nothing was done.
bool all_delete(MailboxControl& folder, int mode);

} // namespace ostrel
