#pragma once
// ProgressDialog: the window of one long operation. A status line, a bar,
// "Elapsed time: %s" and "Remaining: %s", a second text line and an Abort
// button (optionally extra buttons such as Pause). The operation calls it
// now and then; shown updates are throttled to one per 200 ms (the
// completion, 1.0, always gets through once), window messages are pumped
// so the program stays responsive, and the abort flag tells the operation
// whether the user asked to stop.
//
// Worker threads may report too: a progress update becomes a posted
// command (11427, the fraction scaled to an unsigned 32-bit number), a
// text is queued and announced by a posted command (11428 for 8-bit text,
// 11507 for UTF-16), and the posting operations queue jobs (1 status,
// 8 percent, 9 text) that the window's 100 ms timer applies. A worker
// never touches the window's controls.
//
// One dialog at a time is reachable through progress_dialog_current and
// the progress_dialog_* functions, which most callers use.

#include "controls/kx_button.h"
#include "controls/kx_progress.h"
#include "controls/kx_spacer.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

class Icon;

// --- Flags ---
constexpr uint32_t PROGRESS_HIDDEN = 0x1;
constexpr uint32_t PROGRESS_ABORTED = 0x2;        // state
constexpr uint32_t PROGRESS_NO_THROTTLE = 0x4;
constexpr uint32_t PROGRESS_ASK_ABORT = 0x10;
constexpr uint32_t PROGRESS_PAUSED = 0x20;        // state
constexpr uint32_t PROGRESS_NO_REMAINING = 0x40;
constexpr uint32_t PROGRESS_TITLE_LOOK = 0x80;
constexpr uint32_t PROGRESS_MINIMIZED = 0x100;
constexpr uint32_t PROGRESS_TASKBAR_LEFT = 0x200;
constexpr uint32_t PROGRESS_SHOW_NEXT = 0x400;
constexpr uint32_t PROGRESS_TOOL_STYLE = 0x800;

// --- Commands, timer and job kinds ---
constexpr int32_t PROGRESS_COMMAND_PAUSE = 11166;
constexpr int32_t PROGRESS_COMMAND_FRACTION = 11427;
constexpr int32_t PROGRESS_COMMAND_TEXT = 11428;
constexpr int32_t PROGRESS_COMMAND_TEXT_W = 11507;
constexpr int32_t PROGRESS_COMMAND_ABORT = 17000;
constexpr uint32_t PROGRESS_TIMER = 11304;
constexpr uint32_t PROGRESS_TIMER_PERIOD = 100;
constexpr uint32_t PROGRESS_THROTTLE_MS = 200;
constexpr int PROGRESS_JOB_STATUS = 1;
constexpr int PROGRESS_JOB_PERCENT = 8;
constexpr int PROGRESS_JOB_TEXT = 9;

// The remaining-time rules of the progress windows: nothing at a fraction
// of 0 or less; first shown from 0.05 and below 1.0; never under a second;
// a shown value gives way only to a smaller one or to one at least 10 s
// larger. True when remaining_ms is to be shown (shown and last_ms are
// then updated).
bool remaining_time_next(double fraction, uint32_t elapsed_ms, bool& shown, uint32_t& last_ms,
                         uint32_t& remaining_ms);

class ProgressDialog : public WindowBase {
public:
    ProgressDialog();
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // ===== Members =====
    uint32_t flags = 0;
    uint32_t start_ticks = 0;
    uint32_t last_update_ticks = 0;
    uint32_t last_remaining_ms = 0x7fffffff;
    bool update_guard = false;
    // Inside the update's own message pump: an update that pump dispatches
    // (a worker's posted fraction) leaves the pumping to it, so a full
    // queue of posts never nests one pump per post.
    bool pumping = false;
    bool remaining_shown = false;
    bool abort_on_shutdown = false;
    double button_zoom = 1.0;
    struct Range {
        double scale;
        double offset;
    };
    std::vector<Range> ranges;
    // (modifiers << 29 | key) -> the number of an extra button.
    std::map<uint32_t, int> shortcut_keys;
    ProgressBarControl bar;
    TextControl status_line;
    TextControl detail_line;
    TextControl fourth_line;
    TextControl elapsed_line;
    TextControl remaining_line;
    SpacerControl spacer;
    ButtonControl abort_button;
    std::vector<std::unique_ptr<ButtonControl>> extra_buttons;
    std::vector<uint8_t> extra_pressed;

    // ===== Opening =====
    // 8-bit title and text (code page 1252).
    bool open(WindowBase* parent, const char* title, const char* text, uint32_t open_flags);
    bool open_w(WindowBase* parent, const char16_t* title, const char16_t* text, uint32_t open_flags,
                const char16_t* detail);

    // ===== The operation's calls =====
    // Returns the abort flag. From a worker: posted as command 11427.
    bool progress_update(double fraction);
    bool progress_scaled_update(double fraction, double offset, double scale);
    // false for a total below 1; true at once when abort was asked.
    bool step(int64_t done, int64_t total);
    // The times refreshed without a new fraction; the abort flag.
    bool tick();
    // The second line; from a worker queued and announced by a post.
    void text_set(const char* text);
    void text_set_w(const char16_t* text);
    // The status line; from a worker queued and announced as the text is.
    void status_text_set(const char* text);
    bool aborted() const { return (flags & PROGRESS_ABORTED) != 0; }

    // ===== For worker threads: queued jobs =====
    void post_status(const char* text);
    void post_text_kind9(const char* text);
    void post_percent(double fraction);
    // One job applied (GUI thread); whether one was taken.
    bool jobs_apply_one();
    void jobs_apply();

    // ===== Buttons =====
    void abort_request();
    ButtonControl* pause_button_add();
    void pause_toggle();
    void taskbar_clear();

    // ===== Window operations =====
    bool may_close(uint32_t reason) override;
    void on_closing() override;
    void command(int32_t id) override;
    void command_dispatch(uint32_t id, LPARAM lparam) override;
    void layout() override;
    void on_create() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    bool query_suspend() override { return false; }
    bool query_end_session() override;
    void on_end_session() override;
    void on_timer(int32_t id) override;
    bool button_clicked(Control* c) override;

    // The remaining-time rules applied for elapsed_ms at the bar's fraction.
    void remaining_refresh(uint32_t elapsed_ms);

private:
    struct Job {
        int kind;
        bool wide;
        std::string text;
        std::u16string text_w;
        int value;
    };
    void job_push(Job job);
    void elapsed_refresh(uint32_t now);
    void arrange();
    std::mutex jobs_lock_;
    std::vector<Job> jobs_;
    // Where workers post: the native window while it lives.
    std::atomic<uintptr_t> post_target_{0};
    bool had_focus_ = false;
};

// --- The global dialog ---
extern ProgressDialog* progress_dialog_current;
extern double progress_range_scale;
extern double progress_range_offset;

ProgressDialog* progress_dialog_open(WindowBase* parent, const char* title, const char* text, Icon* icon,
                                     uint32_t open_flags);
uint32_t progress_dialog_close();
uint32_t progress_dialog_destroy(ProgressDialog* dialog);
ProgressDialog* progress_dialog_get();
bool progress_dialog_abort_requested();
void progress_dialog_abort_clear();
bool progress_dialog_step(int64_t done, int64_t total);
bool progress_dialog_update(double fraction);
bool progress_dialog_fraction_set(double fraction);
bool progress_dialog_ask_abort(double fraction);
void progress_dialog_text_set(const char* text);
void progress_dialog_status_set(const char* text);
void progress_dialog_text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kx
