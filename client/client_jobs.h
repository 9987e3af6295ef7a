#pragma once
// The handlers of the UI jobs: what the GUI thread does with each job the
// workers, the spam-filter pass, the incoming script, the closing and
// timer 1001 post to ui_queue (the table in mail_workers.h and
// main_timer.h). A job that names a mailbox no longer in the client's list
// is ignored; an unknown id is dropped.
//
// Threads: GUI thread only (the main timer's step calls it).

#include "core/threads/kx_job_queue.h"

namespace ostrel {

void ui_job_handle(kx::GenericCommand& job);

// Job 16532: the text is a message to send. It is stored in the Outbox of
// the mailbox whose address is that of its "From" header, else of the
// default inbox, and queued at once when that mailbox sends at once; false
// when no mailbox takes it.
bool outbox_message_store(kx::String& text);

} // namespace ostrel
