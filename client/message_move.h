#pragma once
// Moving the selected messages of a folder into another folder picked in
// a tree of every mailbox and its folders ("Move To Folder"). Each message
// is added to the target as a new file and only then removed from its
// source for good; a message whose add failed stays where it was. A move
// out of the Inbox records the messages' ids for deletion on the server
// (when the mailbox's "DeleteFromServer" and "DFSOWDFM" are on).
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <string>

namespace kx {
class TreeChoiceWindow;
}

namespace ostrel {

class MailboxControl;
class MessageSelection;

// The window the folder is picked in, run with the current folder's path
// preselected: true for OK. The default runs it modally; tests pick a
// branch and answer.
using MoveChooseFn = bool (*)(kx::TreeChoiceWindow& window, const char* preselected);
MoveChooseFn move_choose_set(MoveChooseFn fn);

// "Go to destination folder", kept between moves (initially off).
bool move_go_to_destination();
void move_go_to_destination_set(bool on);

// A folder's path in the move tree: the mailbox's name, then the names of
// the folders below its Inbox, joined by "\\".
std::string move_tree_path(const MailboxControl& folder);
// The folder a move-tree path names; null for none.
MailboxControl* folder_by_move_tree_path(const std::string& path);

// The Move command. True when messages were moved.
bool move_command(MailboxControl& folder, MessageSelection& selection);
// Moves the selection into target (the command after its window). The
// number of messages moved; -1 when refused (no target, the same folder).
int messages_move(MailboxControl& folder, MessageSelection& selection, MailboxControl* target);

} // namespace ostrel
