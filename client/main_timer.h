#pragma once
// The client's main timer: timer 1000 (every 50 ms, 2,500 ms while the main
// window is minimised) steps the window icon, lets the folders store what
// the workers handed them (at most once a second), dispatches up to 100 UI
// jobs and, when the UI queue was empty, runs the idle scheduler, which
// queues the receives and sends that are due; then the saves of what
// changed a few seconds before (changes_save_step). Timer 1001 (every
// 120,000 ms) posts job 16526, the automatic save of the global settings.
//
// Ticks are the u32 millisecond counter: every comparison goes through the
// wrap-safe helpers, a mailbox tick of all bits set means "due now" and 0
// means "not scheduled".
//
// Everything the step does to windows goes through ClientUi, so that the
// whole step runs headless under a fake clock; the main window installs
// the host that draws.
//
// Threads: GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class Mailbox;
class MailboxControl;

inline constexpr uint32_t TICK_DUE_NOW = 0xFFFFFFFFu;
inline constexpr int UI_JOBS_PER_STEP = 100;
inline constexpr uint32_t FOLDER_QUEUE_PERIOD_MS = 1000;
// While a worker keeps the UI queue from ever being found empty (a large
// receive posts its progress all the time), the scheduler still runs once
// this long after its last run.
inline constexpr uint32_t IDLE_SCHEDULER_LONGEST_MS = 1000;
inline constexpr uint32_t AUTOSAVE_PERIOD_MS = 1800000;
inline constexpr uint32_t AUTOSAVE_INPUT_IDLE_MS = 60000;
inline constexpr uint32_t UI_JOB_AUTOSAVE = 16526;
inline constexpr uint32_t UI_JOB_CLOSE_AGAIN = 11140;
inline constexpr uint32_t UI_JOB_SPAM_PROGRESS = 16440;
inline constexpr uint32_t UI_JOB_SPAM_START = 16442;
inline constexpr uint32_t UI_JOB_FORWARD = 16502;
inline constexpr uint32_t UI_JOB_OUTBOX_STORE = 16532;
// The window icons: the animation's first frame, no unread mail, and while
// a "Receive Error" window is open.
inline constexpr int ANIMATION_FIRST_ICON = 3200;
inline constexpr int NO_UNREAD_ICON = 3204;
inline constexpr int RECEIVE_ERROR_ICON = 3210;

// The progress bars of the status pane.
enum class ProgressBar { receive = 0, send = 1, spam = 2 };

// What the timer and the mail operations ask of the windows. The default
// host keeps the real clock and input time and shows nothing; the main
// window installs one that draws.
class ClientUi {
public:
    virtual ~ClientUi() = default;
    // The u32 millisecond tick.
    virtual uint32_t now();
    // Milliseconds since the user's last input.
    virtual uint32_t input_idle_ms();
    virtual bool minimised();
    // A branch under "Settings" is on show.
    virtual bool settings_shown() { return false; }
    // The mailbox selected in the navigation tree; null when none.
    virtual Mailbox* selected_mailbox();
    // Selects the "Mailboxes" branch.
    virtual void mailboxes_select();
    // The main window has an owned window open.
    virtual bool owned_window_open() { return false; }
    // A modal window is up: one shown over another window, or a message
    // window of its own.
    virtual bool modal_open();
    virtual bool shutdown_pending() { return false; }
    // A crash or fatal-error report is being made.
    virtual bool report_in_progress() { return false; }
    // Draws the window icon again (3210 while a receive error window is open).
    virtual void icon_update();
    // One step of the icon animation when it is due.
    virtual void icon_step();
    // Every folder control of every mailbox drains its queue.
    virtual void folder_queues_process();
    // A modal message window over the main window: it returns when the
    // user closes it.
    virtual void message_show(const char* title, const char* text);
    // Pumps window messages for about ms milliseconds.
    virtual void pump(uint32_t ms);
    // A progress bar: fraction in [0, 1]; enabled or not.
    virtual void progress_set(ProgressBar bar, double fraction, bool enabled) { (void)bar, (void)fraction, (void)enabled; }
    virtual void status_set(ProgressBar bar, const kx::String& text) { (void)bar, (void)text; }
    // The "Receive all" (receive) or "Send all" (send) toolbar button's
    // fraction; a negative one clears it.
    virtual void button_progress_set(ProgressBar bar, double fraction) { (void)bar, (void)fraction; }
    // Saves the global settings; false when the save failed.
    virtual bool settings_save();
    // Command 11140 posted to the main window: the close is tried again.
    virtual void close_again();
    // Forwards a message to a recipient with the sender address (16502).
    // Default: the compose command's forward (compose_forward_text).
    virtual void message_forward(const kx::String& message, const kx::String& recipient, const kx::String& sender);
    // A folder's list changed on disk: reload it (re-sorted when on show)
    // and update its branch label.
    virtual void folder_changed(MailboxControl* folder);
};

// The host in use; never null.
ClientUi& client_ui();
// Installs a host (null: the default) and returns the previous one.
ClientUi* client_ui_set(ClientUi* ui);

// Timer 1000: client_idle_work unless the step is already running.
void client_idle_tick();
void client_idle_work();
void idle_scheduler();
// Timer 1001: posts job 16526.
void autosave_tick_post();
// Job 16526: saves the global settings when everything allows it; true
// when it saved.
bool autosave_if_due();
// The saves of changes (client/client_dat.h), from the end of each timer
// step: the digests taken every CHANGES_LOOK_PERIOD_MS, and each file
// whose wait is over saved, while the client runs (neither starting nor
// closing), no modal window is up, no report is being made, no shutdown is
// pending and no long operation holds the scheduler. A failed save is
// reported once (until one succeeds again) and waits for the next change;
// nothing in memory is lost, and the autosave and the closing save it too.
void changes_save_step();

// The UI jobs of the error reports and log lines.
void receive_error_show(const kx::String& text);
void send_error_show(const kx::String& text);
void receive_log_line(const kx::String& text);
void send_log_line(const kx::String& text);

// After a resume from suspension: each periodic mailbox checks again 15
// seconds later.
void auto_check_after_resume();

// The icon the window should show now (the animation moves on from its
// first frame while unread mail waits).
int window_icon_wanted();

// Whether at least ms milliseconds have passed from tick to now (wrap-safe).
bool tick_elapsed(uint32_t now, uint32_t tick, uint32_t ms);

} // namespace ostrel
