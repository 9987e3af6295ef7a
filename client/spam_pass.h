#pragma once
// The spam-filter pass: on the spam-filter worker, the unchecked messages
// that the receive worker left in a mailbox's folder ("*.EML.UNC") are
// scored and filed into the Inbox, Spam or Quarantine; every four hours the
// Quarantine is checked again and what is no longer doubtful is released to
// the Inbox.
//
// The scorer is configured on the GUI thread (spam_scorer_configure, when
// the job is queued) from the settings, and the pass options are taken
// there too as one snapshot: the worker never reads a settings control.
//
// A leading "X-Spam-Start: ", "X-Message-Read: 1" or "X-Color: " line is
// the receive worker's own (it removes a sender's copies before writing
// its lines on top), so the pass trusts them and removes them.
//
// A message that cannot be filed (its target folder is missing, or the
// store fails) keeps its file for the next pass: nothing is deleted before
// it is stored elsewhere. The unchecked files are filed a batch at a time:
// one note beside them names every filing of the batch (source, target
// folder, new name), and the batch's new files are synced before any of
// its sources goes (receive_crash.h), so that a crash at any point loses
// nothing and files nothing twice, with the syncs paid once per batch.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace kx {
class SpamFilter;
}

namespace ostrel {

class ClientSettings;
class Mailbox;
class MailboxControl;
class MessageStore;

inline constexpr int QUARANTINE_RECHECK_HOURS = 4;

// The options of a pass, read from the settings on the GUI thread.
struct SpamPassOptions {
    bool check_spam = true;     // "CheckSpam"
    int32_t quarantine_hours = 1; // "QuarantinePeriod", at least 1
    uint8_t released_colour = 0;  // "DequarantinedColor" when "ColorizeDequarantined", else 0
};

// The client's scorer (thread-safe; see message/kx_spam.h).
kx::SpamFilter& spam_scorer();
// GUI thread: loads the scorer's weights and rule sets and the pass
// options from the settings (null: the defaults), and the clause table's
// rows when the table changed since the scorer took them.
void spam_scorer_configure(const ClientSettings* settings);
// The options the next pass uses.
SpamPassOptions spam_pass_options();
// GUI thread, after a pass: takes the clause hits the scorer collected and
// counts each on its row of the clause table, with the day's date.
void spam_hits_hand_over(ClientSettings* settings);

// The spam-filter worker's job (job 16428): the pass, the Quarantine
// re-check when due, then job 16429.
void mailbox_spam_filter_job(Mailbox* mailbox);
// One pass over the unchecked files, or (recheck) over the Quarantine.
void mailbox_spam_filter(Mailbox* mailbox, bool recheck);
// Start-up, before the workers run: finishes or undoes what a stop left
// half done in the mailbox's folders. A filing whose new file is there
// removes its source (an unchecked file, or a released Quarantine message
// with its summary); one whose new file is not there leaves the source for
// the next pass; message files without a summary are listed again (unread);
// replacements a stop left beside their files are removed. Answers how
// many unchecked files wait for a pass.
int received_mail_recover(Mailbox* mailbox);
// Installs mailbox_spam_filter_job as the spam-filter worker's job.
void spam_pass_install();

// --- Seams ---
// Files a message into a folder with its read mark and colour: STORE_OK or
// a store error; the text is consumed. Default: stored at once into the
// folder's directory and list. batched: fn files as the pass's own batches
// do (the file written and synced at once; its summary through the
// folder's open list when it has one, else after the last record of its
// summaries file), so that the pass files the unchecked files a batch at a
// time itself and calls fn only for a Quarantine re-check. A post installed
// without it (a test's) is called for every message.
using SpamFolderPostFn = int (*)(MailboxControl* folder, kx::String& text, bool read, uint8_t colour);
SpamFolderPostFn spam_folder_post_set(SpamFolderPostFn fn, bool batched = false);
// For a folder post that writes a message file on the spam-filter worker:
// makes the store's files durable and, while the pass files a message,
// notes the filing beside its source just before the new file is written.
void spam_filing_prepare(MessageStore& store);
// The local clock of the re-check times. Default: the system clock.
using SpamClockFn = kx::DateTime (*)();
SpamClockFn spam_clock_set(SpamClockFn fn);

} // namespace ostrel
