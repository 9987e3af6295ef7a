#include "client/main_timer.h"
#include "client/message_commands.h"
#include "client/client_dat.h"
#include "client/client_commands.h"
#include "client/client_jobs.h"
#include "client/compose/compose_command.h"
#include "client/data_folder.h"
#include "client/folder_stores.h"
#include "client/icon_animation.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/main_window.h"
#include "client/ui_queue.h"
#include "files/io/kx_file.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "controls/windows/kx_message_window.h"

#include <cstring>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

ClientUi default_ui;
ClientUi* current_ui = &default_ui;

bool setting_on(const char* key)
{
    const ClientSettings* s = email_client().settings;
    return s && s->checked(key);
}

void log_append(const char* key, const String& text)
{
    const ClientSettings* s = email_client().settings;
    if (!s)
        return;
    const String path = s->log_file_path(key);
    if (path.length == 0)
        return;
    String line = text;
    if (!line.ends_with_cstr("\r\n"))
        line.append_cstr("\r\n");
    // A log that cannot be written loses the line without a message.
    (void)file_append_text(path.data, line, 1);
}

String trailing_blanks_trimmed(const String& text)
{
    String t = text;
    t.trim_right();
    return t;
}

} // namespace

uint32_t ClientUi::now() { return tick_count(); }

uint32_t ClientUi::input_idle_ms() { return input_idle_time_get(); }

bool ClientUi::settings_save() { return client_settings_exchange(false, 0); }

void ClientUi::message_show(const char* title, const char* text)
{
    auto* window = static_cast<MainWindow*>(email_client().main_window);
    const bool error = std::strcmp(title, "Error") == 0;
    message_box(title, text, error ? MESSAGE_BOX_ERROR : 0, window, nullptr);
}

bool ClientUi::modal_open()
{
    for (int i = 0; i < top_level_windows().count; ++i) {
        WindowBase* w = *top_level_windows().at(i);
        if (!WindowBase::is_valid(w))
            continue;
        if (WindowBase::is_valid(w->modal_child) || dynamic_cast<MessageWindow*>(w))
            return true;
    }
    return false;
}

bool ClientUi::minimised()
{
    auto* window = static_cast<MainWindow*>(email_client().main_window);
    return window && window->minimized_get();
}

void ClientUi::close_again()
{
    if (auto* window = static_cast<MainWindow*>(email_client().main_window))
        (void)window->command_post(UI_JOB_CLOSE_AGAIN);
}

void ClientUi::message_forward(const String& message, const String& recipient, const String& sender)
{
    (void)compose_forward_text(message, recipient, sender);
}

void ClientUi::pump(uint32_t ms) { (void)messages_pump_for(ms); }

void ClientUi::icon_update() { client_icon_update(); }

void ClientUi::icon_step() { icon_animation_step(now()); }

Mailbox* ClientUi::selected_mailbox()
{
    CommandHost* host = command_host();
    return host ? host->mailbox_current() : nullptr;
}

void ClientUi::mailboxes_select()
{
    if (CommandHost* host = command_host())
        (void)host->branch_path_select("Mailboxes");
}

void ClientUi::folder_queues_process()
{
    if (folder_stores_drain())
        if (auto* window = static_cast<MainWindow*>(email_client().main_window))
            window->labels_update(false);
}

void ClientUi::folder_changed(MailboxControl* folder)
{
    folder_store_reload(folder);
    if (auto* window = static_cast<MainWindow*>(email_client().main_window))
        window->labels_update(false);
}

ClientUi& client_ui() { return *current_ui; }

ClientUi* client_ui_set(ClientUi* ui)
{
    ClientUi* old = current_ui;
    current_ui = ui ? ui : &default_ui;
    return old == &default_ui ? nullptr : old;
}

int window_icon_wanted()
{
    const EmailClient& c = email_client();
    if (c.receive_error_windows > 0)
        return RECEIVE_ERROR_ICON;
    return c.unread_total > 0 ? ANIMATION_FIRST_ICON : NO_UNREAD_ICON;
}

bool tick_elapsed(uint32_t now, uint32_t tick, uint32_t ms)
{
    // The u32 difference reads across the wrap; one above 2^31 means tick
    // lies ahead of now.
    const uint32_t d = now - tick;
    return d >= ms && d <= 0x7FFFFFFFu;
}

void client_idle_tick()
{
    EmailClient& c = email_client();
    if (c.timer_step_active)
        return;
    client_idle_work();
}

void client_idle_work()
{
    EmailClient& c = email_client();
    if (!c.running)
        return;
    ClientUi& ui = client_ui();
    c.timer_step_active = 1;

    // 1. The icon animates while unread mail waits and nothing is wrong.
    if (c.unread_total > 0 && !c.starting && !c.closing && !ui.minimised() && setting_on("AnimateIcon") &&
        c.receive_error_windows == 0)
        ui.icon_step();

    // 2. The folders store what the workers handed them, once a second.
    const uint32_t now = ui.now();
    if (!c.suspended &&
        (c.closing || c.folder_queues_tick == 0 || tick_elapsed(now, c.folder_queues_tick, FOLDER_QUEUE_PERIOD_MS))) {
        c.folder_queues_tick = now;
        ui.folder_queues_process();
    }

    // The previewed message is marked read once "MarkAsRead"'s time is up.
    message_commands_periodic();

    // 3. The UI jobs; the scheduler when there were none. The closing
    // drains the queue itself.
    if (c.running && !c.closing) {
        GenericCommand job;
        bool scheduled = false;
        for (int i = 0; i < UI_JOBS_PER_STEP; ++i) {
            if (!ui_queue.get(job)) {
                if (i == 0) {
                    idle_scheduler();
                    scheduled = true;
                }
                break;
            }
            ui_job_handle(job);
            if (!c.running || c.closing)
                break;
        }
        // A queue that is never found empty would hold back every send and
        // scheduled receive of the other mailboxes until the posting worker
        // is done: then the scheduler runs after the jobs, once a second.
        if (!scheduled && c.running && !c.closing && c.idle_scheduler_tick != 0 &&
            tick_elapsed(ui.now(), c.idle_scheduler_tick, IDLE_SCHEDULER_LONGEST_MS))
            idle_scheduler();
    }
    c.timer_step_active = 0;
    // 4. What changed a few seconds ago is saved. After the step's flag is
    // cleared: a failure's message pumps, and the timer goes on meanwhile.
    changes_save_step();
}

namespace {

bool scheduler_walk_stops(const EmailClient& c)
{
    return !c.running || c.closing || c.suspended || c.receive_error_windows > 0;
}

// Periodic sending of one idle mailbox: due when its tick says so.
bool send_due(const Mailbox& m, uint32_t now)
{
    if (m.last_send_tick == TICK_DUE_NOW)
        return true;
    return m.send_delay_mode == 2 && m.last_send_tick != 0 &&
           tick_elapsed(now, m.last_send_tick, uint32_t(m.period_out) * 60000u);
}

bool receive_due(const Mailbox& m, uint32_t now)
{
    if (m.last_receive_tick == TICK_DUE_NOW)
        return true;
    return m.use_periodic && m.last_receive_tick != 0 &&
           tick_elapsed(now, m.last_receive_tick, uint32_t(m.period_in) * 60000u);
}

} // namespace

void idle_scheduler()
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    if (c.idle_scheduler_depth > 0 || ui.shutdown_pending() || ui.settings_shown())
        return;
    c.idle_scheduler_tick = ui.now();
    if (c.idle_scheduler_tick == 0)
        c.idle_scheduler_tick = 1; // 0 says it never ran
    ++c.idle_scheduler_depth;
    // The operations below pump messages: the timer keeps draining the UI
    // queue meanwhile, and the depth keeps this from running twice.
    c.timer_step_active = 0;
    for (int i = 0; i < c.mailboxes.count; ++i) {
        if (scheduler_walk_stops(c))
            break;
        Mailbox* m = c.mailboxes.at(i);
        if (m->mailbox_state() != MAILBOX_IDLE)
            continue;
        // Pending sends first: one entry per step and mailbox.
        if (m->pending_sends.count > 0) {
            if (mailbox_acquire(m, false)) {
                mailbox_send_pending_start(m);
            }
            continue;
        }
        if (send_due(*m, ui.now())) {
            m->last_send_tick = 0;
            (void)mailbox_send_all(m);
            m->last_send_tick = ui.now();
            if (scheduler_walk_stops(c))
                break;
        }
        if (c.receive_not_before_tick != 0) {
            if (!tick_reached(ui.now(), c.receive_not_before_tick))
                continue;
            c.receive_not_before_tick = 0;
        }
        if (receive_due(*m, ui.now())) {
            m->last_receive_tick = 0;
            mailbox_receive_queue(m);
            m->last_receive_tick = ui.now();
        }
    }
    --c.idle_scheduler_depth;
}

void autosave_tick_post() { ui_queue_post(UI_JOB_AUTOSAVE, 0, 0, nullptr); }

bool autosave_if_due()
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    if (!c.running || c.starting || c.closing || ui.report_in_progress() || ui.shutdown_pending() ||
        ui.settings_shown() || ui.owned_window_open())
        return false;
    if (ui.input_idle_ms() < AUTOSAVE_INPUT_IDLE_MS)
        return false;
    const uint32_t now = ui.now();
    if (c.workers_started_tick == 0 || !tick_elapsed(now, c.workers_started_tick, AUTOSAVE_PERIOD_MS))
        return false;
    c.workers_started_tick = now;
    (void)ui.settings_save();
    return true;
}

namespace {

bool g_changes_saving = false;

// After a save of changes: a failure is told once, and the change waits
// for the next one (the file keeps what it held; memory keeps the change).
void changes_saved(ChangeWatch& watch, bool ok, const String& failure)
{
    if (ok)
        return;
    watch.pending = false;
    if (watch.failure_told)
        return;
    watch.failure_told = true;
    client_ui().message_show("Error", failure.data ? failure.data : "");
}

} // namespace

void changes_save_step()
{
    EmailClient& c = email_client();
    // While the data folder points elsewhere (the screenshots' demo world)
    // what memory holds is not the user's.
    if (!c.running || c.starting || c.closing || g_changes_saving || client_data_folder_redirected())
        return;
    ClientUi& ui = client_ui();
    ClientDat& st = client_dat();
    const uint32_t now = ui.now();
    if (st.looked && !tick_elapsed(now, st.last_look, CHANGES_LOOK_PERIOD_MS))
        return;
    st.looked = true;
    st.last_look = now;
    st.settings_watch.look(client_settings_digest(), now);
    st.book_watch.look(address_book_digest(), now);
    const bool settings_due = st.settings_watch.due(now);
    const bool book_due = st.book_watch.due(now);
    const bool mailboxes_due = st.mailboxes_watch.due(now);
    if (!settings_due && !book_due && !mailboxes_due)
        return;
    // Never in the middle of something: a question being asked, a report,
    // a settings import or a refresh (which hold the scheduler).
    if (c.suspended || c.idle_scheduler_depth > 0 || ui.report_in_progress() || ui.shutdown_pending() ||
        ui.modal_open())
        return;
    g_changes_saving = true;
    String failure;
    if (settings_due)
        changes_saved(st.settings_watch, client_settings_changes_save(failure), failure);
    if (book_due)
        changes_saved(st.book_watch, address_book_changes_save(failure), failure);
    if (mailboxes_due) {
        // A busy mailbox's settings belong to its worker: it waits.
        bool ok = true;
        String first_failure;
        std::vector<Mailbox*> waiting;
        for (Mailbox* m : std::vector<Mailbox*>(st.mailboxes_changed)) {
            if (c.mailbox_index(m) < 0)
                continue;
            if (m->mailbox_state() != MAILBOX_IDLE) {
                waiting.push_back(m);
                continue;
            }
            if (!mailbox_changes_save(m, failure) && ok) {
                ok = false;
                first_failure = failure;
            }
        }
        st.mailboxes_changed = waiting;
        st.mailboxes_watch.pending = !waiting.empty();
        if (ok)
            st.mailboxes_watch.failure_told = false;
        changes_saved(st.mailboxes_watch, ok, first_failure);
        st.mailboxes_watch.pending = !st.mailboxes_changed.empty();
    }
    g_changes_saving = false;
}

void receive_error_show(const String& text)
{
    EmailClient& c = email_client();
    ClientUi& ui = client_ui();
    receive_stop();
    if (setting_on("UseInboxLog"))
        log_append("InboxLog", text);
    if (setting_on("ReportReceiveFailures") && c.receive_error_windows == 0) {
        const String shown = trailing_blanks_trimmed(text);
        ++c.receive_error_windows;
        ui.icon_update();
        ui.message_show("Receive Error", shown.data ? shown.data : "");
        --c.receive_error_windows;
        ui.icon_update();
    }
}

void send_error_show(const String& text)
{
    ClientUi& ui = client_ui();
    send_stop();
    if (setting_on("UseOutboxLog"))
        log_append("OutboxLog", text);
    if (setting_on("ReportSendFailures")) {
        const String shown = trailing_blanks_trimmed(text);
        ui.message_show("Send Error", shown.data ? shown.data : "");
    }
}

void receive_log_line(const String& text)
{
    if (setting_on("UseInboxLog") && setting_on("LogAllReceive"))
        log_append("InboxLog", text);
}

void send_log_line(const String& text)
{
    if (setting_on("UseOutboxLog") && setting_on("LogAllSend"))
        log_append("OutboxLog", text);
}

void auto_check_after_resume()
{
    EmailClient& c = email_client();
    const uint32_t now = client_ui().now();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailboxes.at(i);
        if (m->use_periodic)
            m->last_receive_tick = now + 15000u - uint32_t(m->period_in) * 60000u;
    }
}

} // namespace ostrel
