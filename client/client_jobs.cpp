/*
 * Carries out on the GUI thread the work that other parts of the client queue as jobs.
 * ui_job_handle picks the action by the job's command number; the job's a and b carry progress
 * counts, its text a status, log line or message, and its c a mailbox or folder pointer. Such a
 * pointer may be out of date by the time the job runs, so it is looked up in the client's current
 * lists before it is used. Two jobs are worked out here: forwarding a message to the recipient on
 * its last line, and storing a message in the Outbox of the mailbox that matches its sender.
 */
#include "client/client_jobs.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "client/workers/mail_workers.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"

namespace ostrel {

using namespace kx;

namespace {

// The share a / b held within 0 to 1: 3 of 4 gives 0.75 and 5 of 4 gives 1. With at_least_one a
// total below 1 counts as 1; without it the caller must keep b from being zero, as the receive job
// does.
double fraction(intptr_t a, intptr_t b, bool at_least_one)
{
    const double d = double(at_least_one && b < 1 ? 1 : b);
    double f = double(a) / d;
    return f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
}

// Clearing the stop flag ends a stop request once the worker is idle, so that it does not carry
// over to the worker's next run.
void worker_idle(ProgressBar bar, uint8_t& stop_flag)
{
    ClientUi& ui = client_ui();
    stop_flag = 0;
    ui.progress_set(bar, 0.0, false);
    ui.status_set(bar, String::from_cstr("Idle"));
}

// The mailbox whose address equals that of the message's "From" header,
// else the one "DefaultInbox" names; null when none.
Mailbox* sender_mailbox(const String& text)
{
    EmailClient& c = email_client();
    EmailAddress from;
    // Addresses are compared without regard to case. The first mailbox in list order wins when two
    // share an address.
    if (from.parse(raw_header_value(text, "From")) && from.address.length > 0) {
        for (int i = 0; i < c.mailboxes.count; ++i) {
            Mailbox* m = c.mailboxes.at(i);
            EmailAddress own;
            if (own.parse(m->email) && own.address.equals_i(from.address))
                return m;
        }
    }
    const String name = c.settings ? c.settings->text("DefaultInbox") : String();
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailboxes.at(i)->name.equals(name))
            return c.mailboxes.at(i);
    return nullptr;
}

// Job 16502: the last line is the recipient, the rest the message.
void forward_job(GenericCommand& job)
{
    EmailClient& c = email_client();
    if (c.closing)
        return;
    // The compose work pumps messages: the main timer keeps running.
    c.timer_step_active = 0;
    String text = job.text;
    // Line ends at the end of the text go first; otherwise the last line would be empty and no
    // recipient found.
    while (text.length > 0 && (text.data[text.length - 1] == '\n' || text.data[text.length - 1] == '\r'))
        (void)text.set_length(text.length - 1);
    // Walks back to just after the last line feed. For "Body\nann\r\n" the trimmed length is 8 and
    // cut stops at 5, so the recipient is "ann" and the message "Body\n". Text without a line feed
    // is taken wholly as the recipient and leaves an empty message.
    int cut = text.length;
    while (cut > 0 && text.data[cut - 1] != '\n')
        --cut;
    String recipient = text.mid(cut, text.length - cut);
    recipient.trim_left();
    recipient.trim_right();
    (void)text.set_length(cut);
    String sender;
    // The folder pointer is only compared with the folders that exist now, not followed. If its
    // folder is gone by now, the sender simply stays empty.
    if (const MailboxControl* folder = reinterpret_cast<const MailboxControl*>(job.c)) {
        for (int i = 0; i < c.mailboxes.count; ++i) {
            Mailbox* m = c.mailboxes.at(i);
            for (int k = 0; k < m->folders.count; ++k)
                if (m->folders.at(k) == folder)
                    sender = m->email;
        }
    }
    client_ui().message_forward(text, recipient, sender);
}

} // namespace

bool outbox_message_store(String& text)
{
    Mailbox* m = sender_mailbox(text);
    return m && mailbox_outbox_add(m, text, nullptr, 1);
}

// Jobs that name a mailbox pass through mailbox_listed first, because the mailbox can be removed
// between the posting and the handling of the job.
void ui_job_handle(GenericCommand& job)
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    switch (job.command) {
    case UI_JOB_CLOSE_AGAIN:
        ui.close_again();
        break;
    case UI_RECEIVE_PROGRESS:
        // A zero total means the job brings no progress: the bar stays as it is, and the text, if
        // there is one, is still shown.
        if (job.b != 0) {
            const double f = fraction(job.a, job.b, false);
            ui.progress_set(ProgressBar::receive, f, true);
            ui.button_progress_set(ProgressBar::receive, f);
        }
        if (job.text.length > 0)
            ui.status_set(ProgressBar::receive, job.text);
        break;
    case UI_RECEIVE_ERROR:
        receive_error_show(job.text);
        break;
    case UI_SEND_ERROR:
        send_error_show(job.text);
        break;
    case UI_RECEIVE_FINISHED:
        mailbox_receive_finished(mailbox_listed(job.c));
        // This lies outside the 0 to 1 that fraction returns, so no progress job can send the same
        // value.
        ui.button_progress_set(ProgressBar::receive, -1.0);
        break;
    case UI_FILE_SENT:
        mailbox_message_sent(mailbox_listed(job.c), job.text);
        break;
    case UI_SPAM_FINISHED:
        mailbox_spam_filter_finished(mailbox_listed(job.c));
        break;
    case UI_SEND_IDLE:
        worker_idle(ProgressBar::send, c.send_stop);
        break;
    case UI_RECEIVE_IDLE:
        worker_idle(ProgressBar::receive, c.receive_stop);
        break;
    case UI_SPAM_IDLE:
        worker_idle(ProgressBar::spam, c.spam_stop);
        break;
    case UI_JOB_SPAM_PROGRESS:
        if (job.b != 0)
            ui.progress_set(ProgressBar::spam, fraction(job.a, job.b, true), true);
        if (job.text.length > 0)
            ui.status_set(ProgressBar::spam, job.text);
        break;
    case UI_SEND_PROGRESS:
        if (job.b != 0) {
            const double f = fraction(job.a, job.b, true);
            ui.progress_set(ProgressBar::send, f, true);
            ui.button_progress_set(ProgressBar::send, f);
        }
        if (job.text.length > 0)
            ui.status_set(ProgressBar::send, job.text);
        break;
    case UI_JOB_SPAM_START:
        ui.progress_set(ProgressBar::spam, 0.0, true);
        break;
    case UI_SENT_LINE:
        send_log_line(job.text);
        break;
    case UI_SEND_FINISHED:
        mailbox_send_finished(mailbox_listed(job.c));
        ui.button_progress_set(ProgressBar::send, -1.0);
        break;
    case UI_RECV_LINE:
        receive_log_line(job.text);
        break;
    case UI_JOB_FORWARD:
        forward_job(job);
        break;
    case UI_JOB_AUTOSAVE:
        (void)autosave_if_due();
        break;
    case UI_JOB_OUTBOX_STORE:
        (void)outbox_message_store(job.text);
        break;
    default:
        break; // any other id is dropped
    }
}

} // namespace ostrel
