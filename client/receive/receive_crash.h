#pragma once
// The steps a received message takes from the server to its folder, and
// the seam through which tests stop a receive at each of them as if the
// process died there.
//
// A message leaves one durable place only once it is durable in the next:
// on the server until its unchecked file ("*.EML.UNC") is written and
// synced in the Inbox's directory and its server id saved in the
// downloaded-keys table of mailbox.dat (the receive syncs its files and
// saves the table a batch at a time, and only then tells the server to
// delete the batch's messages; the file carries the id too, from which the
// start-up records it when a stop came before the table was saved, so the
// next receive never stores it again); in that file until the spam pass has
// written and synced its stored file in the folder of its verdict and
// appended its summary; the pass notes each batch of filings beside the
// unchecked files first ("batch.filing": each one's target folder's kind
// and new file's name), so that the start-up after a crash knows which
// files were already filed (received_mail_recover, spam_pass.h); a message
// filed on its own (a Quarantine re-check's) is noted as "<name>.filing",
// its target folder's kind and new file's name. The pass's
// steps are taken for every message of a batch in turn: all noted, each
// stored file written (then all synced), all listed, each unchecked file
// removed.
//
// The seam is compiled in always and costs one atomic load per step while
// unarmed. Armed, the receive engine drops its connection without logging
// out (a killed process says no QUIT or LOGOUT) and ends the run; the spam
// pass ends at once, leaving its files as they are.

namespace ostrel {

enum class ReceiveStep : int {
    downloaded,        // the message is in memory only; nothing written
    unchecked_written, // its unchecked file is written (synced with its batch); the server copy is untouched
    keys_saved,        // the batch's files are synced and the downloaded-keys table saved; no server deletion yet
    server_deleted,    // the server was told to delete it
    filing_noted,      // the pass noted the filing; the stored file is not written
    filed,             // the stored file is written (synced with its batch); its summary is not written
    listed,            // its summary is written; the unchecked file is still there
    unchecked_removed, // the unchecked file is gone; the note is still there
};

// Answers whether the run stops at step (true: as if killed there).
using ReceiveCrashFn = bool (*)(ReceiveStep step);
// Arms the seam (null disarms it) and returns the previous hook.
ReceiveCrashFn receive_crash_set(ReceiveCrashFn fn);
// Whether the run stops at step; false while the seam is unarmed.
bool receive_crash_at(ReceiveStep step);

} // namespace ostrel
