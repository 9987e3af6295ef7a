#pragma once
// MassMailOperation: the client's mass mailing over the engine. It fixes
// the engine options the client uses (preview on with a limit of 100, one
// thread, "massmail.log" in the user's data folder), gives the templates
// the client's compose functions less those that reach outside a mailing,
// keeps only the contacts of the chosen address-book groups, turns the
// engine's callbacks into a progress dialog that pauses and aborts,
// answers the preview question with the send preview window, and shows the
// report at the end with access to the log.
//
// The engine's callbacks are named by what the engine does; each override
// here forwards to the operation of the mailing's own name:
//   functions_register          -> interpreter_functions_adjust
//   abort_poll, abort_requested -> pump_abort_test
//   recipient_filter            -> recipient_prepare
//   fetch_abort_poll, retry_progress, repeat_wait_progress
//                               -> pump_abort_test_busy
//   on_message_built            -> building_status
//   on_sending_begins           -> progress_reset
//   parameters_log              -> parameters_log
//   preview_show                -> preview_decide
//   on_operation_complete       -> single_send_finished
//   pump                        -> wait
//   progress                    -> progress
//   on_finished                 -> finished
//   worker_starting             -> starting_status
//   on_send_start               -> sending_begin
//   worker_throttle_progress    -> throttling_status
//   status_text, worker_status  -> status_line
//   waiting_for_completion      -> waiting_status
//   waiting_for_worker          -> ready_status
//
// GUI thread only: every callback runs inside the engine's run and keeps
// the windows alive by pumping, never by a second thread.

#include "client/send_preview_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "massmail/massmail_send_operation.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class MassMailOperation;

inline constexpr int MASS_MAIL_PREVIEW_LIMIT = 100;
inline constexpr uint32_t MASS_MAIL_STATUS_INTERVAL_MS = 250;
inline constexpr const char* MASS_MAIL_LOG_NAME = "massmail.log";
inline constexpr int32_t MASS_MAIL_COMMAND_ABORT = 17000;
inline constexpr int32_t MASS_MAIL_COMMAND_VIEW_LOG = 1007;

class MassMailProgressDialog : public kx::ProgressDialog {
public:
    MassMailProgressDialog();
    MassMailOperation* operation = nullptr;
    bool pause_tip_set = false;

    // Titled "Sending" with an empty text, at the place it last had.
    bool open(kx::WindowBase* parent, MassMailOperation* op);
    using kx::ProgressDialog::open;
    bool is_open() const { return hwnd != 0; }
    bool paused() const { return (flags & kx::PROGRESS_PAUSED) != 0; }
    void close();

    // Abort asks the engine to stop every worker as well.
    void command(int32_t id) override;
    void window_menu_extend(kx::Menu* menu) override;
    void on_closing() override;
};

// The report with OK and "View Log" (F6).
class OperationCompleteWindow : public kx::MessageWindow {
public:
    OperationCompleteWindow();
    std::string log_path;
    kx::ButtonControl* view_log = nullptr;
    bool button_pressed(kx::ButtonControl* button) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    // Opens the log's copy; false when it failed (already reported).
    virtual bool log_open();
};

// The per-message progress record the engine hands back to
// email_progress_forward: kind 1 names an operation whose progress hook
// gets the values.
struct MassMailProgressRecord {
    int32_t kind = 0;
    MassMailOperation* operation = nullptr;
};
void email_progress_forward(int64_t done, int64_t total, void* record);

// The previewed messages of an operation as the send preview window sees
// them. A message sent alone stays in the list, shown as sent, and is taken
// out before the mailing sends the rest, so it never goes twice.
class MailingPreview : public PreviewMessages {
public:
    explicit MailingPreview(MassMailOperation& op);
    int count() const override;
    kx::Email* at(int index) override;
    void remove(int index) override;
    int send_one(int index) override;
    void test_send_all(const std::vector<std::string>& addresses) override;
    bool test_mode() const override;
    void test_mode_set(bool on) override;
    std::vector<std::string>& test_addresses() override;
    void sent_alone_mark(int index) override;
    void log_write(const char* text) override;
    std::string log_path() const override;
    // The messages marked sent leave the operation's list.
    void sent_alone_drop();

private:
    MassMailOperation& op_;
    std::vector<std::string> tests_;
    std::set<kx::Email*> sent_;
};

class MassMailOperation : public SendOperation {
public:
    MassMailOperation();
    ~MassMailOperation() override;

    // ===== Members =====
    MassMailProgressDialog progress_dialog;
    kx::Vector<kx::String> chosen_groups;  // UTF-16; empty: every contact
    kx::String chosen_groups_text;          // UTF-16, as typed
    uint32_t status_timer = 0;              // tick of the last "Building" status; 0 none
    MassMailProgressRecord progress_record;
    // Sending began in this run: the mailing's record names it.
    bool record_begun = false;

    // The groups as typed (UTF-16): kept as the text and split at commas.
    void groups_choose(const kx::String& text_w);

    // ===== The mailing's operations =====
    void interpreter_functions_adjust();
    bool pump_abort_test();
    bool recipient_prepare(const String& recipient);
    // The recipient's merge field of that name in UTF-16; false when the
    // recipient has no such field.
    bool recipient_field_w(const char* name, kx::String& out_w);
    bool pump_abort_test_busy();
    bool building_status();
    void progress_reset();
    int preview_decide();
    void single_send_finished();
    void wait(int ms);
    bool progress_show(int64_t done, int64_t total, const char* text);
    void finished();
    bool starting_status(const char* text);
    bool sending_begin(int value);
    bool throttling_status(double fraction);
    bool status_line(const char* text);
    bool waiting_status();
    bool ready_status();
    void progress_open();
    void progress_close();
    void report_show();
    // "Messages sent: %d   Failures: %d".
    std::string counts_text() const;
    // The report's text: the summary, the timing, the statistics.
    std::string report_text();
    // The dialog's abort flag.
    bool abort_flag() const;

    // ===== The engine's callbacks =====
    void functions_register() override { interpreter_functions_adjust(); }
    bool abort_requested() override { return pump_abort_test(); }
    bool abort_poll() override { return pump_abort_test(); }
    bool recipient_filter(const String& recipient) override { return recipient_prepare(recipient); }
    bool fetch_abort_poll() override { return pump_abort_test_busy(); }
    bool retry_progress(int, int, int) override { return pump_abort_test_busy(); }
    bool repeat_wait_progress(uint32_t, uint32_t) override { return pump_abort_test_busy(); }
    bool on_message_built() override { return building_status(); }
    void on_sending_begins() override { progress_reset(); }
    void parameters_log() override;
    int preview_show() override { return preview_decide(); }
    void on_operation_complete(int) override { single_send_finished(); }
    void pump(int ms) override { wait(ms); }
    bool progress(int64_t done, int64_t total, const char* text, int) override
    {
        return progress_show(done, total, text);
    }
    void on_finished() override { finished(); }
    bool worker_starting(int, int, int, const char* text) override { return starting_status(text); }
    bool on_send_start(int value) override { return sending_begin(value); }
    bool worker_throttle_progress(int, double fraction) override { return throttling_status(fraction); }
    bool status_text(const char* text) override { return status_line(text); }
    void worker_status(int, const char* text) override { (void)status_line(text); }
    bool waiting_for_completion() override { return waiting_status(); }
    bool waiting_for_worker() override { return ready_status(); }

    // ===== What touches the screen and the clock (tests replace them) =====
    virtual uint32_t ticks();
    // The dialog's main text and its status line.
    virtual void main_text_set(const char* text);
    virtual void status_set(const char* text);
    // Dispatches the pending window messages, for up to ms.
    virtual void messages_dispatch(uint32_t ms);
    virtual void sleep_step(uint32_t ms);
    // The global busy window was cancelled.
    virtual bool busy_cancelled();
    // Runs the send preview over the messages: 0 stop, 2 send.
    virtual int preview_window_run(MailingPreview& preview);
    virtual void limit_box_show();
    // The report: in an OperationCompleteWindow when there is a log.
    virtual void report_window_show(const std::string& text);
};

} // namespace ostrel
