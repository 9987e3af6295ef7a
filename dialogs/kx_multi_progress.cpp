// MultiProgressWindow and MultiProgressAbortWindow.

#include "dialogs/kx_multi_progress.h"
#include "dialogs/kx_paused_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/threads/kx_thread.h"
#include "core/time/kx_date_text.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_progress_dialog.h"
#include "platform/time/pf_time.h"
#include "system/gdi/kx_tray.h"
#include "system/time/kx_duration.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Only one application of the queued actions runs at a time.
bool g_actions_applying = false;

// A control whose text is null or empty gives an empty string, so the result can be compared
// without further tests.
std::string narrow_of(TextControl& c)
{
    const String s = c.text_get_narrow();
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

// Leaves the control alone when it already shows the text, which spares repeated texts a new
// text_set. The text must not be null, since it is compared with a std::string.
void text_if_changed(TextControl& c, const char* text)
{
    if (narrow_of(c) != text)
        c.text_set(text);
}

} // namespace

MultiProgressWindow::MultiProgressWindow()
{
    status_line.text_zoom_set(1.05);
    status_line.layout_text.format_code_set(97);
    status_line.text_set(" ");
    pause_button.setup("Pause", nullptr, MULTI_COMMAND_PAUSE, "Pause/unpause the operation.");
    pause_button.glyph_set(16);
    pause_button.text_zoom_set(1.175);
    abort_all_button.setup("Abort Operation", message_stock_icon("Abort"), MULTI_COMMAND_ABORT_ALL,
                           "Abort the entire operation.");
    abort_all_button.text_zoom_set(1.175);
}

MultiProgressWindow::~MultiProgressWindow()
{
    // The controls are members and still exist here. Any part added by a derived class is already
    // gone, so virtual calls made during destroy() reach this class's versions, not a derived
    // one's.
    if (hwnd)
        destroy(CLOSE_FINAL);
    if (!(flags & MULTI_TASKBAR_LEFT))
        taskbar_progress_clear();
}

// Resets the state, builds the rows, publishes their number to the workers, then creates and shows
// the native window and starts the timer. The flags start afresh at 0x102, which includes
// MULTI_PAUSE_BUTTON (0x2). False means that the window could not be created or was destroyed
// while opening.
bool MultiProgressWindow::thread_rows_build(WindowBase* parent_in, int rows)
{
    // 1.
    flags = 0x102;
    aborting.store(false);
    WindowBase* owner = parent_in && is_valid(parent_in) ? parent_in : nullptr;
    // Read before the new window opens, as opening it can move the focus. Only if the owner had
    // the focus, or there is no owner, does the new window come to the front.
    const bool had_focus = owner ? owner->has_focus() : true;
    // 2-3. The rows.
    rows = std::clamp(rows, 0, MultiProgressFractions::ROWS);
    threads.clear();
    for (int i = 0; i < rows; ++i) {
        auto row = std::make_unique<MultiProgressThread>();
        row->label.text_set_format("Thread %d:", i + 1);
        row->label.word_wrap_set(false);
        // The row number is carried in the command id: row 3 gets 17004, and command() subtracts
        // 17001 to find the row again.
        row->abort_button.setup(" Abort ", nullptr, MULTI_COMMAND_ABORT_ROW + i, "Terminate this thread.");
        row->abort_button.title_set("Abort");
        // Stays disabled until a MULTI_ACTION_ROW_TEXT action arrives for the row.
        row->abort_button.enabled_set(false);
        row->bar.enabled_set(false);
        row->state.text_set("Idle");
        row->state.word_wrap_set(false);
        threads.push_back(std::move(row));
    }
    pause_button.enabled_set(true);
    abort_all_button.enabled_set(true);
    // 4.
    thread_fractions.clear();
    // Workers read this copy instead of threads.size(), because the vector belongs to the GUI
    // thread. Until it is stored, fractions for new rows may be refused as out of range.
    row_count_.store(rows, std::memory_order_release);
    // Tells the workers whether an overall bar exists without touching the pointer. A bar supplied
    // after this point would get no fractions from overall_fraction_set.
    has_overall_.store(overall_bar != nullptr, std::memory_order_release);
    // 5.
    title_set_w(u"Verify Links");
    parent_set(owner);
    style = 0x2003F;
    // Creating and showing the window can run handlers that destroy it. The reference is asked
    // before members are used again.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    // 6.
    if ((flags & MULTI_MINIMIZED) || (owner && owner->any_minimized())) {
        minimized_set(true, 0);
    } else {
        shown_set(true);
        if (had_focus) {
            bring_to_front();
            activate();
        }
    }
    if (!self.alive())
        return false;
    // 7.
    timer_set(MULTI_TIMER_PERIOD, MULTI_TIMER);
    start_ticks = pf_tick_count();
    // Set one full interval back, so the first timer message passes the test in tick() instead of
    // being skipped.
    last_tick.store(start_ticks - MULTI_TICK_MS);
    return true;
}

void MultiProgressWindow::on_create()
{
    WindowBase::on_create();
    elapsed_label.text_set("Elapsed time:");
    elapsed_value.text_set(" ");
    for (Control* c : {static_cast<Control*>(&status_line), static_cast<Control*>(&elapsed_label),
                       static_cast<Control*>(&elapsed_value), static_cast<Control*>(&remaining_line),
                       static_cast<Control*>(&rows_group), static_cast<Control*>(&divider),
                       static_cast<Control*>(&pause_button), static_cast<Control*>(&abort_all_button)})
        c->parent_set(this);
    if (overall_bar)
        overall_bar->parent_set(this);
    if (overall_label)
        overall_label->parent_set(this);
    // With a single row the "Thread 1:" label tells nothing, so it is skipped and the state text
    // begins the line in its place.
    const bool one = threads.size() == 1;
    for (auto& row : threads) {
        rows_group.item_add(&row->label, one ? LAYOUT_SKIP : LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        rows_group.item_add(&row->state, one ? LAYOUT_NEW_ROW : LAYOUT_NO_WRAP);
        rows_group.item_add(&row->bar, LAYOUT_NEW_ROW);
        rows_group.item_add(&row->abort_button, (flags & MULTI_NO_ROW_ABORT) ? LAYOUT_SKIP : LAYOUT_FIXED_WIDTH);
    }
    pause_button.shortcut_add(0x10000000u, 0, MULTI_COMMAND_PAUSE);
    remaining_line.text_set("");
    remaining_shown = false;
}

// Lists the controls in display order and arranges them. Optional parts are listed only when
// present, so a change in remaining_shown needs a new layout to become visible.
void MultiProgressWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &status_line, 0);
    control_position_add(list, &elapsed_label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
    control_position_add(list, &elapsed_value, 0);
    if (remaining_shown)
        control_position_add(list, &remaining_line, 0);
    // The overall line needs both parts; a bar supplied without a label is not placed.
    if (overall_label && overall_bar) {
        control_position_add(list, overall_label.get(), LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        control_position_add(list, overall_bar.get(), 0);
    }
    control_position_add(list, &rows_group, LAYOUT_NEW_ROW);
    control_position_add(list, &divider, LAYOUT_NEW_ROW);
    button_rows_add(list);
    controls_arrange(LAYOUT_GROW, list);
    // Placed at its first size, the window grows with its rows: its foot
    // (the buttons) must not end below the work area.
    if (!fitting)
        keep_on_screen();
}

void MultiProgressWindow::button_rows_add(Vector<ControlPosition>& list)
{
    if (flags & MULTI_PAUSE_BUTTON)
        control_position_add(list, &pause_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    // After a Pause button this one continues the same row with flags 0; alone it has to begin the
    // button row itself.
    if (!(flags & MULTI_NO_ABORT_ALL))
        control_position_add(list, &abort_all_button,
                             (flags & MULTI_PAUSE_BUTTON) ? 0u : LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
}

// --- Posting (any thread) ---

void MultiProgressWindow::action_post(const MultiProgressAction& action)
{
    uint32_t queued = 0;
    actions.post(action, &queued);
    // The ring is filling faster than the timer empties it. The GUI thread can apply the actions
    // at once, but a worker may not touch controls, so it sets last_tick back by 200 ms and the
    // next timer message is not held off.
    if (queued >= MultiProgressRing::DRAIN_AT) {
        if (is_main_thread())
            actions_apply();
        else
            last_tick.store(pf_tick_count() - MULTI_TICK_MS);
    }
}

void MultiProgressWindow::status_post(const char* text)
{
    MultiProgressAction a;
    a.kind = MULTI_ACTION_STATUS;
    a.text_set(text);
    action_post(a);
}

void MultiProgressWindow::thread_progress_verifying_status() { status_post("Verifying links..."); }

// The value 2 enables the row's bar when the action is applied. Unlike thread_text_set, this
// leaves the fraction and the Abort button as they are.
void MultiProgressWindow::thread_state_set(int row, const char* text)
{
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_STATE;
    a.thread = row;
    a.text_set(text);
    a.value = 2;
    action_post(a);
}

void MultiProgressWindow::thread_text_set(int row, const char* text)
{
    // The bar starts from zero for the new item. Fractions travel outside the ring, and
    // actions_apply handles them after the queued actions.
    thread_fraction_set(row, 0.0);
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_TEXT;
    a.thread = row;
    a.text_set(text);
    action_post(a);
}

void MultiProgressWindow::thread_idle(int row)
{
    thread_fraction_set(row, 0.0);
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_IDLE;
    a.thread = row;
    action_post(a);
}

void MultiProgressWindow::thread_abort_button_disable(int row)
{
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_ABORT_BUTTON;
    a.thread = row;
    a.value = 0;
    action_post(a);
}

// Goes past the ring: only the row's latest value is kept, so frequent updates cannot fill the
// queue.
void MultiProgressWindow::thread_fraction_set(int row, double fraction)
{
    thread_fractions.set(row, row_count(), fraction);
}

void MultiProgressWindow::overall_step(uint64_t done, uint64_t total)
{
    // A total of zero counts as no progress, which avoids a division by zero; 25 of 200 gives
    // 0.125.
    overall_fraction_set(total == 0 ? 0.0 : double(done) / double(total));
}

void MultiProgressWindow::overall_fraction_set(double fraction)
{
    if (!has_overall_.load(std::memory_order_acquire))
        return;
    MultiProgressAction a;
    a.kind = MULTI_ACTION_OVERALL;
    a.fraction = fraction;
    action_post(a);
}

void MultiProgressWindow::abort_all()
{
    if (!abort_all_allowed())
        return;
    // Set directly, so workers that poll it see the abort at once. The queued action only changes
    // the buttons.
    aborting.store(true);
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ABORTING;
    action_post(a);
}

// --- The GUI thread ---

MultiProgressThread* MultiProgressWindow::row_get(int row)
{
    if (row < 0 || size_t(row) >= threads.size())
        return nullptr;
    return threads[size_t(row)].get();
}

// Actions for the whole window are handled first and return. The rest fall through to the row
// lookup, so their thread number must name an existing row.
void MultiProgressWindow::action_apply(const MultiProgressAction& a)
{
    switch (a.kind) {
    case MULTI_ACTION_STATUS:
        if (narrow_of(status_line) != a.text) {
            status_line.text_set(a.text);
            status_line.invalidate();
        }
        return;
    case MULTI_ACTION_OVERALL:
        if (overall_bar) {
            overall_bar->fraction_update(a.fraction);
            if (!(flags & MULTI_TASKBAR_LEFT))
                taskbar_progress_fraction(a.fraction);
        }
        return;
    case MULTI_ACTION_ABORTING:
        abort_all_button.text_set("Aborting...");
        abort_all_button.enabled_set(false);
        pause_button.enabled_set(false);
        return;
    default: break;
    }
    // The row actions: a row outside the window is ignored.
    MultiProgressThread* row = row_get(a.thread);
    if (!row)
        return;
    switch (a.kind) {
    case MULTI_ACTION_ROW_STATE:
        text_if_changed(row->state, a.text);
        // Only 0 and 2 change the bar; with another value just the text is updated.
        if (a.value == 0)
            row->bar.enabled_set(false);
        else if (a.value == 2)
            row->bar.enabled_set(true);
        break;
    case MULTI_ACTION_ROW_TEXT:
        text_if_changed(row->state, a.text);
        row->bar.enabled_set(true);
        row->abort_button.enabled_set(true);
        break;
    case MULTI_ACTION_ROW_IDLE:
        text_if_changed(row->state, "Idle");
        row->bar.enabled_set(false);
        row->abort_button.enabled_set(false);
        break;
    case MULTI_ACTION_ROW_ABORT_BUTTON: row->abort_button.enabled_set(a.value == 2); break;
    default: break;
    }
}

void MultiProgressWindow::actions_apply()
{
    // The guard is shared by all these windows. A call made while actions are being applied
    // returns at once and leaves its actions queued for a later pass.
    if (g_actions_applying)
        return;
    g_actions_applying = true;
    const WindowRef self(this);
    bool any = false;
    MultiProgressAction a;
    // Applying an action may destroy the window, and the ring with it, so the window is tested
    // before each take.
    while (self.alive() && actions.take(a)) {
        action_apply(a);
        any = true;
    }
    // Cleared even when the window is gone, since otherwise no other window could apply its
    // actions again.
    g_actions_applying = false;
    if (self.alive())
        fractions_apply(any);
}

void MultiProgressWindow::fractions_apply(bool changed)
{
    // Returns before any mark is taken, so changes made while minimized stay marked until on_show
    // or a later tick applies them.
    if (!hwnd || is_minimized())
        return;
    // The common flag is taken before the rows' marks. A worker that stores a fraction during the
    // loop raises it again, and the next pass picks it up.
    if (thread_fractions.any_changed_take()) {
        for (size_t i = 0; i < threads.size(); ++i) {
            double f = 0;
            if (thread_fractions.changed_take(int(i), f)) {
                threads[i]->bar.fraction_update(f);
                changed = true;
            }
        }
    }
    if (changed)
        update();
}

// The timer's path: the elapsed time, the remaining time, then the queued actions and fractions.
// The unsigned subtraction stays right when the tick counter wraps: from 4294967196 to 50 is 150
// ms, still under 200.
void MultiProgressWindow::tick()
{
    const uint32_t now = pf_tick_count();
    // 1.
    if (now - last_tick.load() < MULTI_TICK_MS)
        return;
    // 2.
    String d;
    duration_text(d, int64_t(now - start_ticks));
    text_if_changed(elapsed_value, d.data ? d.data : "");
    // 3.
    if (!(flags & MULTI_NO_REMAINING) && overall_bar && overall_bar->fraction > 0) {
        // The call below may turn remaining_shown on. Comparing with the earlier value asks for a
        // new layout only when the line first appears, not at each new estimate.
        const bool was = remaining_shown;
        uint32_t remaining = 0;
        if (remaining_time_next(overall_bar->fraction, now - start_ticks, remaining_shown, last_remaining_ms,
                                remaining)) {
            String t;
            elapsed_time_text(t, int64_t(remaining / 1000));
            const String line = String::from_format("Remaining: %s", t.data ? t.data : "");
            remaining_line.text_set(line.data);
            if (!was)
                relayout_post();
        }
    }
    // 4-5.
    const WindowRef self(this);
    actions_apply();
    if (self.alive())
        last_tick.store(now);
}

// Records the state and shows it on the taskbar; it does not itself stop a worker.
void MultiProgressWindow::paused_set(bool paused)
{
    if (paused)
        flags |= MULTI_PAUSED;
    else
        flags &= ~MULTI_PAUSED;
    if (!(flags & MULTI_TASKBAR_LEFT))
        taskbar_progress_state(paused ? 8u : 2u);
}

// In the simple form each press switches between paused and running. With MULTI_PAUSE_WINDOW, one
// press pauses, waits in the paused window for an answer, and then ends the pause, aborting the
// operation if that was chosen.
void MultiProgressWindow::pause_button_pressed()
{
    if (flags & MULTI_PAUSED) {
        paused_set(false);
        pause_button.text_set("Pause");
        return;
    }
    paused_set(true);
    // The simple form: the button's text follows the state.
    if (!(flags & MULTI_PAUSE_WINDOW)) {
        pause_button.text_set("Unpause");
        return;
    }
    const WindowRef self(this);
    int32_t r = PAUSED_COMMAND_RESUME;
    {
        PausedWindow paused;
        r = paused.run_over(this, icon);
    }
    // This window may have been destroyed while the paused window ran, so no member is used before
    // the test.
    if (!self.alive())
        return;
    paused_set(false);
    if (r == PAUSED_COMMAND_ABORT)
        abort_all();
}

void MultiProgressWindow::on_thread_abort(int) {}

void MultiProgressWindow::on_closing()
{
    // The timer stops first, so no further tick starts while the window closes.
    timer_kill(MULTI_TIMER);
    if (!(flags & MULTI_TASKBAR_LEFT))
        taskbar_progress_clear();
    WindowBase::on_closing();
}

void MultiProgressWindow::command(int32_t id)
{
    if (id == MULTI_COMMAND_PAUSE && (flags & MULTI_PAUSE_BUTTON)) {
        pause_button_pressed();
        return;
    }
    if (id == MULTI_COMMAND_ABORT_ALL) {
        // An abort under way is not asked about twice.
        if (aborting.load())
            return;
        if (is_minimized())
            minimized_set(false, 0);
        const WindowRef self(this);
        // The question can outlast the window, hence the second test before abort_all().
        if (abort_ask(this, nullptr) && self.alive())
            abort_all();
        return;
    }
    // Only ids of existing rows match: with 10 rows, 17001 to 17010, where 17003 is row 2.
    if (id >= MULTI_COMMAND_ABORT_ROW && id < MULTI_COMMAND_ABORT_ROW + int32_t(threads.size())) {
        on_thread_abort(id - MULTI_COMMAND_ABORT_ROW);
        return;
    }
    WindowBase::command(id);
}

// Sends the rows' Abort commands to command() and reports them as handled; the rest go to the base
// class.
bool MultiProgressWindow::control_command_hook(Control* c, int32_t id)
{
    if (id >= MULTI_COMMAND_ABORT_ROW && id < MULTI_COMMAND_ABORT_ROW + int32_t(threads.size())) {
        command(id);
        return true;
    }
    return WindowBase::control_command_hook(c, id);
}

bool MultiProgressWindow::on_show(bool shown, int32_t reason)
{
    // Shown again: the fractions stored meanwhile first.
    if (shown)
        fractions_apply(false);
    return WindowBase::on_show(shown, reason);
}

void MultiProgressWindow::on_timer(int32_t id)
{
    if (uint32_t(id) == MULTI_TIMER) {
        tick();
        return;
    }
    WindowBase::on_timer(id);
}

// --- MultiProgressAbortWindow ---

bool MultiProgressAbortWindow::thread_abort_requested(int row) const
{
    // Rows outside 0 to 9 have no flag and read as not requested.
    return row >= 0 && row < ABORT_ROWS && thread_abort_[row].load(std::memory_order_acquire) != 0;
}

// The flag holds until this is called with false; thread_rows_build does not reset it.
void MultiProgressAbortWindow::thread_abort_set(int row, bool on)
{
    if (row >= 0 && row < ABORT_ROWS)
        thread_abort_[row].store(on ? 1 : 0, std::memory_order_release);
}

// Raises the flag at once for the polling worker, but disables the button through the ring. That
// keeps the order: a row text queued earlier would enable the button again if it were applied
// afterwards.
void MultiProgressAbortWindow::on_thread_abort(int row)
{
    thread_abort_set(row, true);
    MultiProgressAction a;
    a.kind = MULTI_ACTION_ROW_ABORT_BUTTON;
    a.thread = row;
    a.value = 0;
    action_post(a);
}

} // namespace kx
