/*
 * Starts, stops and finishes the mail jobs on the side of the client that owns the mailbox list.
 * For receiving and spam filtering, a mailbox is first taken by moving it from idle to busy, then
 * a job carrying its word goes to a worker queue, and the matching finish function makes it idle
 * again. The end of a receive leads straight into the spam filter. Sending goes through the
 * mailbox's pending_sends, whose entries are handed to the send queue one at a time. Waits pump
 * messages, so states, flags and the mailbox list can change during them.
 */
#include "client/mail_operations.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/main_timer.h"
#include "client/script/script_contacts.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "client/workers/mailbox_registry.h"
#include "files/io/kx_file_info.h"
#include "client/contact_reminders.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "window/kx_message_box.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

bool client_active(const EmailClient& c) { return c.running && !c.closing; }

bool setting_on(const char* key)
{
    const ClientSettings* s = email_client().settings;
    return s && s->checked(key);
}

// Without settings this gives 0, which the two defaults at the end of the file read as off.
int32_t setting_number(const char* key)
{
    const ClientSettings* s = email_client().settings;
    return s ? s->number(key) : 0;
}

// A store over a folder's directory with its list read.
void store_open(MessageStore& store, MailboxControl* folder)
{
    store.folder = folder_directory(folder);
    store.kind = folder->kind;
    store.mailbox = folder->mailbox;
    (void)store.folder_refresh(false);
}

} // namespace

MailboxControl* mailbox_folder_of_kind(Mailbox* mailbox, int32_t kind)
{
    if (!mailbox)
        return nullptr;
    for (int i = 0; i < mailbox->folders.count; ++i) {
        MailboxControl* f = mailbox->folders.at(i);
        if (f->kind == kind)
            return f;
    }
    return nullptr;
}

String folder_directory(const MailboxControl* folder)
{
    if (!folder)
        return String();
    // A folder entry without a directory name of its own uses its mailbox's directory; without a
    // mailbox either, its own folder_absolute answers.
    if (folder->folder.length == 0 && folder->mailbox)
        return folder->mailbox->folder_absolute();
    return folder->folder_absolute();
}

// The word is only compared with the list here, not followed as a pointer, so one whose mailbox is
// no longer listed gives null.
Mailbox* mailbox_listed(intptr_t word)
{
    const Mailbox* m = reinterpret_cast<const Mailbox*>(word);
    const EmailClient& c = email_client();
    const int i = c.mailbox_index(m);
    return i < 0 ? nullptr : c.mailbox_at(i);
}

// On true the mailbox is busy and belongs to the caller, who must see that it becomes idle again,
// directly or through a job's finish function. A locked mailbox is refused at once; a busy one is
// tried again until ACQUIRE_GIVE_UP_MS has passed or the client starts closing.
bool mailbox_acquire(Mailbox* mailbox, bool with_message)
{
    if (!mailbox || mailbox->mailbox_state() == MAILBOX_LOCKED)
        return false;
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    const uint32_t start = ui.now();
    while (client_active(c)) {
        if (mailbox->mailbox_state_set(MAILBOX_BUSY))
            return true;
        if (tick_elapsed(ui.now(), start, ACQUIRE_GIVE_UP_MS)) {
            if (with_message)
                ui.message_show("Error", "The mailbox is busy.  Please wait for it to complete the operation.");
            return false;
        }
        // Pumping rather than sleeping lets this thread handle the messages that can free the
        // mailbox.
        ui.pump(ACQUIRE_RETRY_MS);
    }
    return false;
}

// --- Receiving ---

void mailbox_receive_queue(Mailbox* mailbox)
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    // These refusals, and the one for a missing directory, come before the mailbox is taken, so
    // returning leaves no busy state behind.
    if (!mailbox || !client_active(c) || c.suspended || c.receive_error_windows > 0 || ui.settings_shown() ||
        mailbox->mailbox_state() == MAILBOX_LOCKED)
        return;
    if (!folder_exists(mailbox->folder_absolute().data))
        return;
    if (!mailbox_acquire(mailbox, false))
        return;
    // The script text is stored in the mailbox before the job is queued, so the worker finds it
    // there; it is empty when the setting is off.
    mailbox->incoming_script = setting_on("UseIncomingScript") && c.settings ? c.settings->text("IncomingScript") : String();
    // The script's group_check2 reads the address book as it is now: the
    // worker must not read the book while this thread changes it.
    if (mailbox->incoming_script.length > 0)
        script_contacts_take();
    ui.progress_set(ProgressBar::receive, 0.0, true);
    // The mailbox stays busy after this returns; mailbox_receive_finished makes it idle.
    receive_queue.put(GenericCommand(JOB_RECEIVE, 0, 0, mailbox_word(mailbox)));
}

void mailbox_receive_selected()
{
    Mailbox* m = client_ui().selected_mailbox();
    if (!m) {
        client_ui().message_show("Receive", "You must select a Mailbox first.");
        return;
    }
    mailbox_receive_queue(m);
}

void mailbox_receive_finished(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    ClientUi& ui = client_ui();
    // A mailbox that is already idle only has its receive time restarted: no reminders run and no
    // spam filter is queued.
    if (mailbox->mailbox_state() == MAILBOX_IDLE) {
        mailbox->last_receive_tick = ui.now();
        return;
    }
    ui.progress_set(ProgressBar::receive, 1.0, true);
    // The contact reminders of the default inbox, once a day.
    (void)contact_reminders_run(mailbox, Date::today());
    mailbox->last_receive_tick = ui.now();
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
    // This must follow the return to idle, because queueing the filter takes the mailbox again and
    // would otherwise wait for a state that this very function has to release.
    mailbox_spam_filter_queue(mailbox);
}

// Queues no job itself: it clears the stop flag and the earliest-start tick, then marks as due
// each mailbox that does not opt out through ignore_receive_all.
void receive_all()
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    c.receive_stop = 0;
    c.receive_not_before_tick = 0;
    if (ui.settings_shown())
        ui.mailboxes_select();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailboxes.at(i);
        if (!m->ignore_receive_all)
            m->last_receive_tick = TICK_DUE_NOW;
    }
}

void receive_stop()
{
    email_client().receive_stop = 1;
    // Put at the front so that the drop job is taken ahead of the receives already waiting.
    receive_queue.put_front(GenericCommand(JOB_RECEIVE_DROP));
    // Overwrites the due mark that receive_all may have set on periodic mailboxes, so their
    // interval counts from now.
    mailbox_receive_ticks_restart();
}

void mailbox_make_due(int index)
{
    EmailClient& c = email_client();
    if (index >= 0 && index < c.mailboxes.count)
        c.mailbox_at(index)->last_receive_tick = TICK_DUE_NOW;
}

void mailbox_receive_ticks_restart()
{
    EmailClient& c = email_client();
    const uint32_t now = client_ui().now();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailboxes.at(i);
        if (m->use_periodic)
            m->last_receive_tick = now;
    }
}

// --- Sending ---

namespace {

// An entry is one file name or several, a line each; the send reads a
// name's last component from the Outbox.
template <typename Fn> void entry_names(const String& entry, Fn&& each)
{
    // Offsets passed to the callback cover the whole line, while the name is only its last
    // component. For "out/a.eml\r\nb.eml" the calls are (0, 9, "a.eml") and (11, 16, "b.eml").
    int at = 0;
    while (at < entry.length) {
        int end = at;
        while (end < entry.length && entry.data[end] != '\r' && entry.data[end] != '\n')
            ++end;
        int base = end;
        while (base > at && entry.data[base - 1] != '/' && entry.data[base - 1] != '\\')
            --base;
        // Skips the empty piece between '\r' and '\n', as well as lines that end in a path
        // separator.
        if (end > base)
            each(at, end, std::string_view(entry.data + base, static_cast<size_t>(end - base)));
        at = end + 1;
    }
}

bool send_pending_holds(const Mailbox& mailbox, std::string_view name)
{
    bool held = false;
    // Names are compared exactly, including case. The result is accumulated with "or" because the
    // walk through one entry cannot be stopped early.
    for (int i = 0; i < mailbox.pending_sends.count && !held; ++i)
        entry_names(*mailbox.pending_sends.at(i), [&](int, int, std::string_view n) { held = held || n == name; });
    return held;
}

} // namespace

// True means that nothing is left for the caller to do, which includes an empty entry and one
// whose names are all pending already. False means the mailbox or client cannot take it now, and
// mailbox_send_all then stops.
bool mailbox_send_pending_add(Mailbox* mailbox, const String& entry)
{
    if (entry.length == 0)
        return true;
    const EmailClient& c = email_client();
    if (!mailbox || !client_active(c) || c.suspended)
        return false;
    // A message already waiting to go is not queued twice (Send All given
    // while a message sent at once still waits its turn): the second send
    // would find it moved into Sent and report a failure, or send it again.
    String fresh;
    // Decides which text is stored: the entry exactly as given, or the rebuilt one if a name was
    // left out. With "a.eml" pending, "a.eml\r\nb.eml" is stored as "b.eml\r\n".
    bool dropped = false;
    entry_names(entry, [&](int from, int to, std::string_view name) {
        if (send_pending_holds(*mailbox, name)) {
            dropped = true;
            return;
        }
        (void)fresh.append_bytes(entry.data + from, to - from);
        fresh.append_cstr("\r\n");
    });
    if (fresh.length == 0)
        return true;
    *mailbox->pending_sends.add_new() = dropped ? fresh : entry;
    return true;
}

// The whole list becomes one pending entry, a name per line, and so later travels in a single send
// job.
bool mailbox_send_pending_add_list(Mailbox* mailbox, const Vector<String, false>& list)
{
    String joined;
    for (int i = 0; i < list.count; ++i) {
        joined.append(*list.at(i));
        joined.append_cstr("\r\n");
    }
    return mailbox_send_pending_add(mailbox, joined);
}

// Hands over only the first pending entry per call and does not change the mailbox's state.
void mailbox_send_pending_start(Mailbox* mailbox)
{
    if (!mailbox || mailbox->pending_sends.count == 0)
        return;
    GenericCommand job(JOB_SEND, 0, 0, mailbox_word(mailbox));
    // The text has to be taken before the entry is removed from the list.
    job.text = *mailbox->pending_sends.at(0);
    (void)mailbox->pending_sends.remove(0);
    send_queue.put(job);
    ClientUi& ui = client_ui();
    mailbox->last_send_tick = ui.now();
    ui.progress_set(ProgressBar::send, 0.0, true);
}

// Holds the mailbox only while reading the Outbox list, then releases it and adds the messages as
// separate entries. The result says whether an Outbox was found, so it is also true when a stop
// ended the loop early.
bool mailbox_send_all(Mailbox* mailbox)
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    if (!mailbox || !client_active(c) || mailbox->mailbox_state() == MAILBOX_LOCKED || ui.settings_shown())
        return false;
    if (!mailbox_acquire(mailbox, false))
        return false;
    MailboxControl* outbox = mailbox_folder_of_kind(mailbox, FOLDER_KIND_OUTBOX);
    // The names are copied out so that the store is gone before the loop below starts pumping
    // messages.
    Vector<String, false> names;
    if (outbox) {
        MessageStore store;
        store_open(store, outbox);
        for (int i = 0; i < store.summaries.count; ++i)
            *names.add_new() = store.summaries.at(i)->file_name_text();
    }
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
    for (int i = 0; i < names.count; ++i) {
        if (c.send_stop || c.closing)
            break;
        // Each name waits for the mailbox to be idle, so a send or receive started during the
        // pumping finishes first; closing ends the wait.
        while (mailbox->mailbox_state() != MAILBOX_IDLE && !c.closing)
            ui.pump(ACQUIRE_RETRY_MS);
        if (!mailbox_send_pending_add(mailbox, *names.at(i)))
            break;
        // Gives messages a turn between names, so a stop request is noticed before the next one.
        ui.pump(0);
    }
    return outbox != nullptr;
}

bool mailbox_send_all_selected()
{
    Mailbox* m = client_ui().selected_mailbox();
    if (!m) {
        client_ui().message_show("Send All", "You must select a Mailbox first.");
        return false;
    }
    return mailbox_send_all(m);
}

void send_all()
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    c.send_stop = 0;
    if (ui.settings_shown())
        ui.mailboxes_select();
    ui.pump(0);
    // In list order; a mailbox busy receiving is waited for only after the
    // idle ones have listed their Outboxes: their workers are free, and a
    // large receive must not hold back another mailbox's mail.
    std::vector<Mailbox*> waiting;
    // A copy of the list, since mailboxes may be removed from the client's own list while messages
    // are pumped.
    for (int i = 0; i < c.mailboxes.count; ++i)
        waiting.push_back(c.mailboxes.at(i));
    while (!waiting.empty()) {
        bool listed_one = false;
        // The index advances only past busy mailboxes, because an erase moves the next one into
        // the same place. With A busy, B idle and C locked, the first pass sends B, drops C and
        // leaves A for the next pass.
        for (size_t i = 0; i < waiting.size();) {
            if (c.send_stop || c.closing)
                return;
            Mailbox* m = waiting[i];
            // Removed meanwhile (the waits pump messages).
            if (c.mailbox_index(m) < 0) {
                waiting.erase(waiting.begin() + std::ptrdiff_t(i));
                continue;
            }
            const int32_t state = m->mailbox_state();
            if (state == MAILBOX_BUSY) {
                ++i;
                continue;
            }
            waiting.erase(waiting.begin() + std::ptrdiff_t(i));
            // A locked mailbox stays so until it is unlocked.
            if (state == MAILBOX_IDLE) {
                // A refusal ends the whole run, not just this mailbox's turn, for example when the
                // settings have been opened meanwhile.
                if (!mailbox_send_all(m))
                    return;
                listed_one = true;
            }
            ui.pump(0);
        }
        // Waits only after a pass in which no mailbox was sent; otherwise the busy ones are looked
        // at again at once.
        if (!waiting.empty() && !listed_one)
            ui.pump(ACQUIRE_RETRY_MS);
    }
}

// The flag ends the loops in send_all and mailbox_send_all, and the job at the front of the queue
// goes ahead of the sends waiting there. The flag stays set until send_all clears it.
void send_stop()
{
    email_client().send_stop = 1;
    send_queue.put_front(GenericCommand(JOB_SEND_DROP));
}

// Files the sent message in Sent, if the mailbox has such a folder, and then takes it out of the
// Outbox. The order matters because message_add_file is given the file's Outbox path.
void mailbox_message_sent(Mailbox* mailbox, const String& name)
{
    if (!mailbox)
        return;
    ClientUi& ui = client_ui();
    ui.progress_set(ProgressBar::send, 1.0, true);
    MailboxControl* outbox = mailbox_folder_of_kind(mailbox, FOLDER_KIND_OUTBOX);
    if (!outbox)
        return;
    const String path = path_is_absolute(name) ? name : path_join(folder_directory(outbox), name);
    if (MailboxControl* sent = mailbox_folder_of_kind(mailbox, FOLDER_KIND_SENT)) {
        MessageStore store;
        store_open(store, sent);
        (void)store.message_add_file(path, SUMMARY_READ, 0, nullptr);
        ui.folder_changed(sent);
    }
    // The Outbox's own list drops the file with it.
    MessageStore out;
    store_open(out, outbox);
    const int i = out.summary_find(path_filename(path));
    bool removed = false;
    if (i >= 0) {
        removed = out.message_remove_at(i, false);
    } else {
        // Reached when the Outbox list does not know the file. A file that is already gone counts
        // as removed, so no error is shown for it.
        removed = file_remove(path.data, 0) || !path_exists(path.data);
    }
    if (!removed) {
        String text = String::from_cstr("Failed to delete message in outbox after successful sending.\r\n\r\n");
        text.append(out.error_text.length > 0 ? out.error_text : String::from_cstr(path.data));
        ui.message_show("Error", text.data);
    }
    ui.folder_changed(outbox);
}

// Setting the state to idle is what lets the wait in mailbox_send_all go on to its next message.
void mailbox_send_finished(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    ClientUi& ui = client_ui();
    mailbox->last_send_tick = ui.now();
    ui.progress_set(ProgressBar::send, 1.0, true);
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
}

// --- Spam filtering ---

void mailbox_spam_filter_queue(Mailbox* mailbox)
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    // The list lookup stands before the state check, so a mailbox no longer listed is turned away
    // without its state being read.
    if (!mailbox || !client_active(c) || c.suspended || c.mailbox_index(mailbox) < 0 ||
        mailbox->mailbox_state() == MAILBOX_LOCKED || ui.settings_shown())
        return;
    if (!mailbox_acquire(mailbox, false))
        return;
    // The worker scores with what the settings say now: read here, on the
    // thread that owns them, and handed over whole.
    spam_scorer_configure(c.settings);
    // The mailbox remains busy until mailbox_spam_filter_finished.
    spam_filter_queue.put(GenericCommand(JOB_SPAM_FILTER, 0, 0, mailbox_word(mailbox)));
}

void mailbox_spam_filter_finished(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
    client_ui().progress_set(ProgressBar::spam, 0.0, false);
    spam_hits_hand_over(email_client().settings);
}

// Only sets the flag; unlike the receive and send stops, it puts no drop job in the queue.
void spam_check_abort_request() { email_client().spam_stop = 1; }

bool dsn_request_default()
{
    const int32_t mode = setting_number("DSN");
    // Mode 2 is on, mode 1 repeats the last choice, and any other value is off. With mode 1 and
    // dsn_last true, the answer is true.
    return mode == 2 || (mode == 1 && email_client().dsn_last);
}

// Follows the same three modes as dsn_request_default, with its own setting and its own last
// choice.
bool reading_confirmation_default()
{
    const int32_t mode = setting_number("RCR");
    return mode == 2 || (mode == 1 && email_client().rcr_last);
}

} // namespace ostrel
