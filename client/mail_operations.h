#pragma once
// Receive, send and spam filtering as the GUI thread drives them: the busy
// protocol on each Mailbox (0 idle -> 2 busy when a job is queued, back to
// 0 when its finished job arrives), the jobs put on the worker queues, the
// mailbox's list of Outbox files waiting to be sent, and the handlers of
// the finished jobs. The commands "Receive", "Receive all", "Send",
// "Send all" and the stop buttons end here; the idle scheduler
// (main_timer.h) calls the same operations when a mailbox is due.
//
// Threads: GUI thread only. The waits pump window messages (ClientUi::pump)
// so that the main timer keeps draining the UI queue.

#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace ostrel {

class Mailbox;
class MailboxControl;

inline constexpr uint32_t ACQUIRE_GIVE_UP_MS = 3000;
inline constexpr uint32_t ACQUIRE_RETRY_MS = 500;

// The folder of a kind (FOLDER_KIND_*) among the mailbox's top-level
// folders; null when it has none.
MailboxControl* mailbox_folder_of_kind(Mailbox* mailbox, int32_t kind);
// The directory of a folder's files: the Inbox without a directory of its
// own keeps them in the mailbox's folder.
kx::String folder_directory(const MailboxControl* folder);
// The mailbox a job word names when it is still in the client's list;
// null otherwise.
Mailbox* mailbox_listed(intptr_t word);

// Makes the mailbox busy (state 2): false at once for none or a locked
// one; retries every 500 ms for 3,000 ms while the client is active; with
// with_message a mailbox that stays busy gets the busy box once.
bool mailbox_acquire(Mailbox* mailbox, bool with_message);

// --- Receiving ---
void mailbox_receive_queue(Mailbox* mailbox);
// The mailbox selected in the navigation tree, or the box "You must select
// a Mailbox first." titled "Receive".
void mailbox_receive_selected();
void mailbox_receive_finished(Mailbox* mailbox);
// "Receive all": every mailbox without IgnoreReceiveAll becomes due now;
// the idle scheduler queues them.
void receive_all();
void receive_stop();
void mailbox_make_due(int index);
void mailbox_receive_ticks_restart();

// --- Sending ---
bool mailbox_send_pending_add(Mailbox* mailbox, const kx::String& entry);
bool mailbox_send_pending_add_list(Mailbox* mailbox, const kx::Vector<kx::String, false>& list);
// The scheduler's step for a mailbox it has just acquired: the first
// pending entry goes to the send worker (job 16549).
void mailbox_send_pending_start(Mailbox* mailbox);
bool mailbox_send_all(Mailbox* mailbox);
bool mailbox_send_all_selected();
// "Send all".
void send_all();
void send_stop();
void mailbox_message_sent(Mailbox* mailbox, const kx::String& name);
void mailbox_send_finished(Mailbox* mailbox);

// --- Spam filtering ---
// Configures the scorer from the settings (on this thread) and queues job
// 16428 for the mailbox.
void mailbox_spam_filter_queue(Mailbox* mailbox);
void mailbox_spam_filter_finished(Mailbox* mailbox);
// Command 16424 "Abort Spam-Checking".
void spam_check_abort_request();

// "DSN" and "RCR": 0 never, 1 as last chosen, 2 always.
bool dsn_request_default();
bool reading_confirmation_default();

} // namespace ostrel
