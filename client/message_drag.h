#pragma once
// Dragging messages with the mouse: out of a folder's viewer (the list or
// the table) as message files (the shell's file list, text/uri-list on the
// display; an encrypted message as its decrypted copy, readable by the user
// alone), onto the folders of the navigation tree, and files dropped onto
// the folder's viewer itself.
//
// A drag out runs the framework's drag; where the messages land decides
// what happens to them here: dropped on another folder of the client they
// move (Ctrl, or "&Copy here" after a right-button drop, copies); dropped
// on another program they stay, unless that program took them away.
// Dropped on their own folder, nothing changes.
//
// GUI thread only.

#include <cstdint>

namespace kx {
class Control;
struct DropDescription;
struct DropDelivery;
class WindowBase;
} // namespace kx

namespace ostrel {

class MailboxControl;
class MailboxPane;

// The tag both viewers arm their window's drag detection with; the
// window that hosts the pane hands a drag with this tag to
// message_drag_start.
inline constexpr uint32_t MESSAGE_DRAG_TAG = 0x4D534744;

// The window's drag detection fired with MESSAGE_DRAG_TAG: the drag of the
// pane's messages from the press point (x, y, the window's logical
// coordinates). False when the pane has nothing to drag.
bool message_drag_start(MailboxPane& pane, int x, int y);

// Drags the selected messages of the pane's folder, in the active viewer's
// row order; the row at (x, y) in the active viewer is selected alone first
// when it is not selected. After
// the drop the messages that went elsewhere are removed here and the
// message next to the old current one is selected. The effect the drop
// took (DROP_EFFECT_*; a drop on another folder of the client that did not
// copy counts as a move); 0 when nothing was dragged or dropped.
uint32_t message_drag_run(MailboxPane& pane, int x, int y);

// The effect a drop of what is dragged onto a folder takes now: a drag of
// messages from a folder moves unless Ctrl is held; files from outside the
// client are copied (their own files stay where they are). Within the
// effects the drag allows; DROP_EFFECT_NONE when it allows neither.
uint32_t folder_drop_effect(uint32_t allowed, bool from_folder, bool ctrl);

// Whether what is dragged may be dropped on the folder: a file list or a
// message text ("Internet Message (rfc822/rfc1522)"); the drag's effect is
// set to the one the drop would take. False for no folder.
bool folder_drop_accepts(MailboxControl* folder, const kx::DropDescription& drop);
// A drop on the folder: files (the UTF-16 delivery) through files_drop, a
// message text through message_text_drop. The drop's effect is left as the
// effect taken (none when nothing was added, so that the source keeps its
// messages). True when the drop was handled.
bool folder_drop_deliver(MailboxControl* folder, const kx::DropDelivery& delivery);

// The folder that takes what is dropped on the control: the folder the
// pane shows when the control is its active viewer on show (files dropped
// on a message list go to the folder it lists); null otherwise.
MailboxControl* viewer_drop_folder(MailboxPane& pane, const kx::Control* c);
// A drop on the control: when it is the pane's active viewer, files go to
// the shown folder's files_drop and a message text to its
// message_text_drop (folder_drop_deliver). From the pane's own folder the
// system sound, nothing added. False when the control is not the viewer
// or the drop was not taken.
bool drop_files_notice(MailboxPane& pane, const kx::Control* c, const kx::DropDelivery& delivery);

} // namespace ostrel
