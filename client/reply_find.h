#pragma once
// The search for the reply to a message: the mailbox's Sent folder read
// from its newest message to its oldest (each file read ahead by a worker,
// decrypted when the folder keeps its messages encrypted), the first whose
// "In-Reply-To" header (its lines joined) is the Message-ID being the
// reply.
//
// GUI thread only.

#include "core/string/kx_string.h"

namespace ostrel {

class Mailbox;

// The summary index of the newest message of the Sent folder (folder 3)
// that answers message_id; -1 for a blank id, a mailbox without a Sent
// folder, or none found. The id is compared as it stands, blanks at its
// ends left out.
int reply_index_find(const Mailbox& mailbox, const kx::String& message_id);

// The same, and the reply shown: the Sent folder's branch selected and the
// message the only one selected in it. False when none was found.
bool reply_find(Mailbox& mailbox, const kx::String& message_id);

} // namespace ostrel
