// Closing the client.

#include "client/client_close.h"

#include "client/client_dat.h"
#include "client/client_jobs.h"
#include "client/client_startup.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/icon_animation.h"
#include "client/main_timer.h"
#include "client/message_delete.h"
#include "client/product_info.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "controls/tree/kx_tree.h"
#include "dialogs/kx_busy_window.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_folder_tree.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_session.h"
#include "system/gdi/kx_tray.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

namespace ostrel {

using namespace kx;

namespace {

ClientWorker g_workers[CLIENT_WORKER_COUNT];
CloseReport g_report;
// The closing's steps are under way (from the workers' stop to the
// temporary files): a closing asked for meanwhile, whichever way, is that
// one.
bool g_steps_running = false;
int g_closings_done = 0;

int no_compose_window() { return 0; }
ComposeCloseFn g_compose_close = no_compose_window;

uint32_t clock_ticks() { return tick_count(); }
void wait_pumping(uint32_t ms) { (void)messages_pump_for(ms); }
CloseClockFn g_clock = clock_ticks;
CloseWaitFn g_wait = wait_pumping;

WindowBase* main_window() { return static_cast<WindowBase*>(email_client().main_window); }

void main_timer_step()
{
    if (WindowBase* w = main_window())
        w->on_timer(1000);
    // While the client closes, the timer's step dispatches nothing: the
    // closing drains the UI queue itself, so that the workers' last reports
    // are handled and the wait for them ends once they have.
    if (email_client().closing) {
        GenericCommand job;
        for (int i = 0; i < UI_JOBS_PER_STEP && ui_queue.get(job); ++i)
            ui_job_handle(job);
    }
}
CloseTimerStepFn g_timer_step = main_timer_step;

void pump() { (void)messages_pump_no_input(); }

// Pumps without input for what is left of the step's minimum time.
void pad(uint32_t began, uint32_t minimum)
{
    const uint32_t spent = g_clock() - began;
    if (spent < minimum)
        g_wait(minimum - spent);
    pump();
}

bool worker_running(const ClientWorker& w)
{
    if (w.abandoned)
        return false;
    if (w.thread && !thread_is_running(w.thread))
        return false;
    return w.running && w.running->load();
}

bool close_steps(EmailClient& c);

// Puts the close off: the main timer hands job 11140 to the window as its
// close command, which asks again.
bool put_off(EmailClient& c)
{
    ui_queue.post(JOB_CLOSE_AGAIN);
    c.closing = 0;
    return false;
}

} // namespace

ClientWorker* client_workers()
{
    static bool bound = false;
    if (!bound) {
        g_workers[0].running = &receive_worker_running;
        g_workers[0].queue = &receive_queue;
        g_workers[1].running = &send_worker_running;
        g_workers[1].queue = &send_queue;
        g_workers[2].running = &spam_worker_running;
        g_workers[2].queue = &spam_filter_queue;
        bound = true;
    }
    return g_workers;
}

ComposeCloseFn compose_newest_close_set(ComposeCloseFn fn)
{
    ComposeCloseFn old = g_compose_close;
    g_compose_close = fn ? fn : no_compose_window;
    return old;
}

void close_clock_set(CloseClockFn clock, CloseWaitFn wait)
{
    g_clock = clock ? clock : clock_ticks;
    g_wait = wait ? wait : wait_pumping;
}

CloseTimerStepFn close_timer_step_set(CloseTimerStepFn fn)
{
    CloseTimerStepFn old = g_timer_step;
    g_timer_step = fn ? fn : main_timer_step;
    return old;
}

const CloseReport& close_report() { return g_report; }

void workers_stop()
{
    EmailClient& c = email_client();
    ClientWorker* workers = client_workers();
    // The queued receives and sends go first, ahead of anything else.
    c.receive_stop = 1;
    c.send_stop = 1;
    c.spam_stop = 1;
    receive_queue.put_front(GenericCommand(JOB_RECEIVE_DROP));
    send_queue.put_front(GenericCommand(JOB_SEND_DROP));
    for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
        if (workers[i].queue)
            workers[i].queue->post(JOB_QUIT);
    const uint32_t posted = g_clock();
    for (;;) {
        bool any = false;
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            any = worker_running(workers[i]) || any;
        if (!any && ui_queue.empty())
            break;
        if (g_clock() - posted > WORKER_STOP_LIMIT_MS) {
            // No thread is killed: one that is still running is left to end
            // on its own, and nothing it can reach is freed under it.
            for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
                if (worker_running(workers[i])) {
                    (void)thread_terminate(workers[i].thread);
                    workers[i].abandoned = true;
                    ++g_report.abandoned;
                }
            break;
        }
        g_wait(100);
        g_timer_step();
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            if (workers[i].thread && !thread_is_running(workers[i].thread) && workers[i].running)
                workers[i].running->store(false);
    }
    g_timer_step();
    for (int i = 0; i < c.mailboxes.count; ++i)
        (void)c.mailbox_at(i)->mailbox_state_set(MAILBOX_IDLE);
}

bool client_close()
{
    EmailClient& c = email_client();
    if (!c.running)
        return true;
    // Refused while a long command of the main window runs.
    if (c.closing || (main_window() && main_window()->busy_command_get() != BUSY_NONE))
        return false;
    g_report = CloseReport();
    c.closing = 1;
    const int compose = g_compose_close();
    // The session ended while the question was up: its closing, which asks
    // nothing, has run meanwhile.
    if (!c.running)
        return true;
    switch (compose) {
    case 0:
        break;
    case 1:
        // The next request meets the next compose window.
        return put_off(c);
    default:
        c.closing = 0;
        return false;
    }
    WindowBase* main = main_window();
    bool asked = false;
    const Vector<WindowBase*>& tops = top_level_windows();
    for (int i = 0; i < tops.count; ++i) {
        WindowBase* w = *tops.get(i);
        // A hidden window (a menu or balloon kept for reuse) is no
        // window the user has open.
        if (w && w != main && w->hwnd_get() && pf_is_window_visible(w->hwnd_get())) {
            (void)w->command_post(11140);
            asked = true;
        }
    }
    if (asked || c.receive_error_windows > 0)
        return put_off(c);
    return close_steps(c);
}

bool client_close_unasked()
{
    EmailClient& c = email_client();
    if (!c.running)
        return true;
    // Already under way: that closing finishes, and holds the session's
    // end back until it has.
    if (g_steps_running)
        return false;
    // Nothing waits for the user: no compose window and no other window
    // is asked (they go without their questions after the closing), and a
    // box the steps would show (a save that failed) is written to standard
    // error instead of waiting for an OK that no one will give.
    g_report = CloseReport();
    c.closing = 1;
    const MessageBoxHook boxes = message_box_hook_set(message_box_default);
    const bool closed = close_steps(c);
    (void)message_box_hook_set(boxes);
    return closed;
}

bool client_closing_steps_running() { return g_steps_running; }

int client_closings_done() { return g_closings_done; }

namespace {

bool close_steps(EmailClient& c)
{
    g_steps_running = true;
    // The end of the session waits until the settings are saved.
    pf_session_end_hold();
    WindowBase* main = main_window();
    if (auto* tree = static_cast<TreeControl*>(c.navigation_tree))
        (void)tree->path_select("Mailboxes", 0);
    BusyWindow busy;
    const String text = String::from_format("Closing %s...", program_product_info.product_name);
    busy.open(main, "Closing", text.data, 0);
    (void)taskbar_progress_busy();

    uint32_t began = g_clock();
    g_report.steps = 1;
    pump();
    g_timer_step();
    workers_stop();
    while (c.idle_scheduler_depth > 0 && g_clock() - began < WORKER_STOP_LIMIT_MS)
        g_wait(250);
    pad(began, CLOSE_STEP_MS[0]);

    began = g_clock();
    g_report.steps = 2;
    busy.text_set("Saving settings...");
    pump();
    g_timer_step();
    // A failed save has said so; the close goes on.
    (void)client_settings_exchange(false, 0);
    pad(began, CLOSE_STEP_MS[1]);

    began = g_clock();
    g_report.steps = 3;
    busy.text_set("Cleaning up...");
    pump();
    g_timer_step();
    // The mailbox list stays until the process ends: an abandoned worker
    // may still hold one of them.
    client_icon_animation().paused = true;
    // Every folder's age and count limits, shredding with "ShredOld" 1 or
    // 2; not while an abandoned worker may still write into the folders.
    if (g_report.abandoned == 0) {
        const int32_t shred_old = delete_settings_get().shred_old;
        const bool shred = shred_old == SHRED_OLD_OLD || shred_old == SHRED_OLD_ALL;
        for (int i = 0; i < c.mailboxes.count; ++i)
            (void)mailbox_folder_limits_enforce(c.mailboxes.at(i), shred);
    }
    pad(began, CLOSE_STEP_MS[2]);

    began = g_clock();
    g_report.steps = 4;
    busy.text_set("Deleting temporary files...");
    pump();
    g_timer_step();
    const String temp = client_temp_folder();
    if (temp.length > 0 && folder_exists(temp.data))
        (void)folder_delete_tree(temp.data, 0);
    (void)files_delete_at_exit_now();
    client_instance_release();
    pad(began, CLOSE_STEP_MS[3]);

    (void)taskbar_progress_clear();
    c.main_window = nullptr;
    c.running = 0;
    c.closing = 0;
    busy.close();
    g_steps_running = false;
    ++g_closings_done;
    pf_session_end_release();
    return true;
}

} // namespace

} // namespace ostrel
