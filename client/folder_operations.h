#pragma once
// Look-ups and moves over a mailbox's folder tree that the folder commands
// and the message import use: a folder found by its directory or by its
// "Mailbox\Folder\Sub" path, two subfolders swapped with their kinds
// staying at their positions, a top-level folder moved among its kind, a
// path re-pointed into a mailbox's new folder, and an unsigned value
// exchanged with a settings store.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class Serializer;
}

namespace ostrel {

class Mailbox;
class MailboxControl;

struct FolderMoved;

// Saving: the value as an unsigned Var; loading: only a stored value is
// taken. The store's answer.
bool serializer_exchange_unsigned(kx::Serializer& s, const char* name, uint32_t& value);
// The folder is this one or one of its descendants.
bool folder_contains(const MailboxControl& folder, const MailboxControl* other);
// Swaps the subfolders at i and i + delta and exchanges their kinds, so
// that the kinds stay with the positions; false when either is absent.
bool children_swap(MailboxControl& folder, int i, int delta);
// The first folder, depth first (this one first), whose directory equals
// the path by the path comparison, skipping except.
MailboxControl* folder_find_by_path(MailboxControl& folder, const kx::String& path, const MailboxControl* except);
MailboxControl* folder_find_by_path(Mailbox& mailbox, const kx::String& path, const MailboxControl* except);
// "Mailbox\Folder\Sub": the mailbox by its exact name, then the first
// top-level folder whose name (ignoring case) is the first component and
// whose subfolders hold the rest; a path without a backslash names the
// mailbox's "Inbox". Null when a part is missing.
MailboxControl* folder_pane_by_path(const kx::String& path);
// Moves the top-level folder at index by delta (-1 up, +1 down): a user
// folder (position 6 and up) changes places, and kinds, with the folder
// there when that is a user folder too; a stock folder (1 to 5) moves
// within the mailbox's stock folder order; the Inbox never moves. Whether
// anything moved.
bool folder_move(Mailbox& owner, int index, int delta);
// The path at the same place inside moved.to as it lies inside moved.from
// (moved.to itself for moved.from); empty when it lies elsewhere.
kx::String folder_path_moved(const kx::String& path, const FolderMoved& moved);

} // namespace ostrel
