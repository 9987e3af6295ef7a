#pragma once
// MultiProgressWindow: the window of an operation that several worker
// threads carry out at once. A status line, the elapsed and remaining time,
// an optional overall bar, one row per worker ("Thread %d:", what it does
// or "Idle", its own bar and an " Abort " button), and Pause and "Abort
// Operation" below.
//
// Workers never touch the controls: they post actions into the window's
// ring (kx_multi_progress_ring.h) and store their rows' fractions; the GUI
// thread applies both on its timer, at most every 200 ms, in one batch.
// MultiProgressAbortWindow adds an abort flag per row that workers poll.

#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_progress.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_multi_progress_ring.h"
#include "window/kx_window_base.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// --- Flags ---
constexpr uint32_t MULTI_NO_ABORT_ALL = 0x1;
constexpr uint32_t MULTI_PAUSE_BUTTON = 0x2;
constexpr uint32_t MULTI_PAUSED = 0x4;          // state
constexpr uint32_t MULTI_MINIMIZED = 0x8;
constexpr uint32_t MULTI_NO_ROW_ABORT = 0x10;
constexpr uint32_t MULTI_PAUSE_WINDOW = 0x20;
constexpr uint32_t MULTI_NO_REMAINING = 0x40;
constexpr uint32_t MULTI_TASKBAR_LEFT = 0x80;

constexpr int32_t MULTI_COMMAND_PAUSE = 11166;
constexpr int32_t MULTI_COMMAND_ABORT_ALL = 17000;
constexpr int32_t MULTI_COMMAND_ABORT_ROW = 17001;
constexpr uint32_t MULTI_TIMER = 11304;
constexpr uint32_t MULTI_TIMER_PERIOD = 201;
constexpr uint32_t MULTI_TICK_MS = 200;
constexpr int MULTI_DEFAULT_ROWS = 10;

// One worker's row; every control is the row's own.
struct MultiProgressThread {
    TextControl state;
    TextControl label;
    ProgressBarControl bar;
    ButtonControl abort_button;
};

class MultiProgressWindow : public WindowBase {
public:
    MultiProgressWindow();
    ~MultiProgressWindow() override;
    MultiProgressWindow(const MultiProgressWindow&) = delete;
    MultiProgressWindow& operator=(const MultiProgressWindow&) = delete;

    uint32_t flags = 0;
    MultiProgressRing actions;
    uint32_t start_ticks = 0;
    std::atomic<uint32_t> last_tick{0};
    MultiProgressFractions thread_fractions;
    std::atomic<bool> aborting{false};
    bool remaining_shown = false;
    uint32_t last_remaining_ms = 0x7fffffff;
    TextControl status_line;
    TextControl elapsed_label;
    TextControl elapsed_value;
    TextControl remaining_line;
    GroupboxControl rows_group;
    DividerControl divider;
    std::vector<std::unique_ptr<MultiProgressThread>> threads;
    // Supplied by the caller before the window opens; none by default.
    std::unique_ptr<ProgressBarControl> overall_bar;
    std::unique_ptr<TextControl> overall_label;
    ButtonControl pause_button;
    ButtonControl abort_all_button;

    // ===== The GUI thread =====
    // Opens the window with rows rows (10 unless said, held to 0..1024).
    bool thread_rows_build(WindowBase* parent, int rows = MULTI_DEFAULT_ROWS);
    // The timer's work: times, the queued actions, the rows' fractions.
    void tick();
    void actions_apply();
    void fractions_apply(bool changed);
    void paused_set(bool paused);
    int row_count() const { return row_count_.load(std::memory_order_acquire); }

    // ===== Any thread =====
    void action_post(const MultiProgressAction& action);
    void thread_progress_verifying_status();
    void status_post(const char* text);
    void thread_state_set(int row, const char* text);
    void thread_text_set(int row, const char* text);
    void thread_idle(int row);
    void thread_abort_button_disable(int row);
    void thread_fraction_set(int row, double fraction);
    void overall_step(uint64_t done, uint64_t total);
    void overall_fraction_set(double fraction);
    void abort_all();

    // ===== Added operations =====
    virtual bool abort_all_allowed() { return true; }
    virtual void on_thread_abort(int row);
    virtual void button_rows_add(Vector<ControlPosition>& list);
    virtual void pause_button_pressed();

    // ===== Window operations =====
    void on_closing() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    bool query_suspend() override { return false; }
    // The rows' Abort buttons sit in the rows' group: their commands come
    // here before the group's own.
    bool control_command_hook(Control* c, int32_t id) override;
    bool on_show(bool shown, int32_t reason) override;
    void on_timer(int32_t id) override;

private:
    void action_apply(const MultiProgressAction& a);
    MultiProgressThread* row_get(int row);
    std::atomic<int> row_count_{0};
    std::atomic<bool> has_overall_{false};
};

class MultiProgressAbortWindow : public MultiProgressWindow {
public:
    static constexpr int ABORT_ROWS = 10;
    bool thread_abort_requested(int row) const;
    void thread_abort_set(int row, bool on);
    void on_thread_abort(int row) override;

private:
    std::atomic<uint8_t> thread_abort_[ABORT_ROWS] = {};
};

} // namespace kx
