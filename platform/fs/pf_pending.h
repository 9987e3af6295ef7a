#pragma once
// Moves and deletions that cannot be done now, done at the next start.
//
// Stands in for MoveFileEx with the delay-until-reboot option: Linux has no
// such list, so the program keeps its own. Each operation is one line of
// the file "pending-operations" in the user's data folder
// ($XDG_DATA_HOME/korvex, default ~/.local/share/korvex); paths are UTF-8
// with every byte below 0x21, '%' and DEL written as %XX. This file is the
// one writer of the list: each line is appended and synced in one write
// under an exclusive lock on the list's folder, which the replay takes too,
// so that lines of two processes never mix and none is written to a list
// that a replay is removing. The start-up of the program calls
// pf_pending_replay, which carries the operations out in the order they
// were recorded and forgets them.

#include <cstddef>

namespace kx {

// Records a move of source onto target (an existing target is replaced),
// or the deletion of source when target is null or empty. UTF-8 paths,
// made absolute against the current folder. False with the last error set
// when the record cannot be written.
[[nodiscard]] bool pf_pending_add(const char* source, const char* target);

// Carries out every recorded operation, oldest first, and empties the
// list. An operation that fails is dropped (as Windows drops a delayed
// rename it cannot do). Returns the number of operations that succeeded;
// -1 when the list could not be read.
[[nodiscard]] int pf_pending_replay();

// The list's file into buf (always terminated when size > 0); false when
// it does not fit or no home is known.
[[nodiscard]] bool pf_pending_file(char* buf, size_t size);

} // namespace kx
