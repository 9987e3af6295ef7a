// ProgressDialog and the global progress dialog.

#include "dialogs/kx_progress_dialog.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread.h"
#include "core/time/kx_date_text.h"
#include "dialogs/kx_file_prompts.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "system/gdi/kx_tray.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_duration.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace kx {

// Owned by the progress_dialog_* functions below. It is set before the window opens and cleared
// before the object is deleted, so code that pumps messages must read it again afterwards instead
// of trusting an earlier copy.
ProgressDialog* progress_dialog_current = nullptr;
// Applied by progress_dialog_fraction_set alone; progress_dialog_update and progress_dialog_step
// bypass both. With scale 0.5 and offset 0.25, a fraction of 0.4 becomes 0.45.
double progress_range_scale = 1.0;
double progress_range_offset = 0.0;

namespace {

// Stretches 0..1 over the whole unsigned 32-bit range for the trip through a message parameter.
// 1.0 comes back as exactly 1.0, which the completion test in progress_update depends on.
constexpr double k_full_scale = 4294967295.0;
// Only one application of the queued jobs runs at a time.
bool g_jobs_applying = false;

// The converted string's length counts bytes, so it is halved to get UTF-16 units. Null, empty and
// unconverted input all give an empty string.
std::u16string widened_1252(const char* s)
{
    String wide;
    if (s && *s)
        multibyte_to_wide(s, int(std::strlen(s)), wide, 1252);
    if (!wide.data || wide.length < 2)
        return std::u16string();
    return std::u16string(wide.data_w(), size_t(wide.length / 2));
}

std::u16string units_of(const String& s)
{
    if (!s.data || s.length < 2)
        return std::u16string();
    return std::u16string(s.data_w(), size_t(s.length / 2));
}

// A null text counts as empty. The lengths are compared first, so memcmp never reads past either
// text.
bool text_equal(TextControl& c, const char* text)
{
    const String now = c.text_get_narrow();
    const size_t n = text ? std::strlen(text) : 0;
    return size_t(now.length < 0 ? 0 : now.length) == n && (n == 0 || std::memcmp(now.data, text, n) == 0);
}

} // namespace

ProgressDialog::ProgressDialog()
{
    size_request_set(76.5, 19);
    abort_button.setup("Abort", message_stock_icon("Abort"), PROGRESS_COMMAND_ABORT, nullptr);
}

ProgressDialog::~ProgressDialog()
{
    // Cleared before the window goes, so that worker calls made from here on find no window to
    // post to.
    post_target_.store(0);
    if (hwnd)
        destroy(CLOSE_FINAL);
    taskbar_clear();
}

// --- Opening ---

bool ProgressDialog::open(WindowBase* parent_in, const char* title_in, const char* text, uint32_t open_flags)
{
    // Both strings must outlive the call below, which takes pointers into them. A null argument
    // stays null, because open_w leaves that text as it is for null but overwrites it for an empty
    // string.
    const std::u16string t = widened_1252(title_in);
    const std::u16string s = widened_1252(text);
    return open_w(parent_in, title_in ? t.c_str() : nullptr, text ? s.c_str() : nullptr, open_flags, nullptr);
}

bool ProgressDialog::open_w(WindowBase* parent_in, const char16_t* title_in, const char16_t* text,
                            uint32_t open_flags, const char16_t* detail)
{
    // Added to what is already there, so flags set on the object before opening still count.
    flags |= open_flags;
    // A parent that is no longer valid is treated as none. Without an owner the dialog counts as
    // having had the focus, so it comes to the front when shown.
    WindowBase* owner = parent_in && is_valid(parent_in) ? parent_in->modal_topmost_get() : nullptr;
    had_focus_ = owner ? owner->has_focus() : true;
    if (title_in)
        title_set_w(title_in);
    if (text)
        status_line.text_set_w(text);
    if (detail)
        detail_line.text_set_w(detail);
    if (flags & PROGRESS_TITLE_LOOK)
        status_line.title_style_set();
    parent_set(owner);
    // In both looks the owned and unowned values differ by one bit, 0x20: 59 is 0x3B and 27 is
    // 0x1B.
    if (flags & PROGRESS_TOOL_STYLE)
        style = owner ? 59u : 27u;
    else
        style = owner ? 0x2003Bu : 0x2001Bu;
    // Creating, showing and pumping can all run other code that deletes this dialog, so members
    // are touched after such steps only once the reference says it is alive.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    // Published only once the native window exists. Until then a worker's text stays in the queue
    // with no announcement, and a worker's fraction is dropped.
    post_target_.store(uintptr_t(hwnd));
    // Showing: minimised with its owner, else shown (to the front when the
    // owner had the focus) unless asked to stay hidden.
    if ((flags & PROGRESS_MINIMIZED) || (owner && (owner->any_minimized() || !owner->hwnd))) {
        // Being minimised takes precedence over PROGRESS_HIDDEN.
        minimized_set(true, 0);
    } else if (!(flags & PROGRESS_HIDDEN)) {
        shown_set(true);
        if (had_focus_) {
            bring_to_front();
            activate();
        }
    }
    if (!self.alive())
        return false;
    // The timer picks up jobs that were queued without a posted command, including those pushed
    // before the window existed.
    timer_set(PROGRESS_TIMER_PERIOD, PROGRESS_TIMER);
    messages_pump_no_input();
    return self.alive();
}

void ProgressDialog::on_create()
{
    WindowBase::on_create();
    // A dialog opened again starts without the abort of its previous run.
    flags &= ~PROGRESS_ABORTED;
    // Zero means "no update yet" and lets the next update through the throttle.
    last_update_ticks = 0;
    start_ticks = pf_tick_count();
    spacer.spacer_size = 0.5;
    // The single space is a placeholder: progress_update and tick take it for "no time shown yet"
    // and mark a new layout when the first real text arrives.
    elapsed_line.text_set(" ");
    remaining_line.text_set("");
    abort_button.text_zoom_set(button_zoom);
    for (Control* c : {static_cast<Control*>(&status_line), static_cast<Control*>(&bar),
                       static_cast<Control*>(&elapsed_line), static_cast<Control*>(&remaining_line),
                       static_cast<Control*>(&detail_line), static_cast<Control*>(&fourth_line),
                       static_cast<Control*>(&spacer), static_cast<Control*>(&abort_button)})
        c->parent_set(this);
    // Buttons added before the window existed could not be given their parent then, so they get it
    // here.
    for (auto& b : extra_buttons)
        b->parent_set(this);
    arrange();
}

void ProgressDialog::arrange()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &status_line, 0);
    control_position_add(list, &bar, LAYOUT_NEW_ROW);
    control_position_add(list, &elapsed_line, LAYOUT_NEW_ROW);
    // Whoever changes remaining_shown must also mark a relayout, since the line's place is decided
    // only here.
    control_position_add(list, &remaining_line, remaining_shown ? 0u : LAYOUT_HIDE);
    control_position_add(list, &detail_line, LAYOUT_NEW_ROW);
    control_position_add(list, &fourth_line, LAYOUT_NEW_ROW);
    control_position_add(list, &spacer, LAYOUT_NEW_ROW);
    if (extra_buttons.empty()) {
        control_position_add(list, &abort_button, 0x1400080);
    } else {
        control_position_add(list, &abort_button, LAYOUT_NEW_ROW | LAYOUT_CENTRE_ROW);
        for (auto& b : extra_buttons)
            control_position_add(list, b.get(), 0);
    }
    controls_arrange(LAYOUT_FIT, list);
}

void ProgressDialog::layout() { arrange(); }

// --- Updates ---

bool ProgressDialog::progress_update(double fraction)
{
    // 1. A worker's update travels as a posted command.
    if (!is_main_thread()) {
        // Loaded once, so the handle tested is the handle posted to.
        const uintptr_t target = post_target_.load();
        if (target) {
            // Clamped because converting a double outside the target's range to an unsigned
            // integer is undefined. The ranges are not applied here: the GUI thread applies them
            // when the command brings the fraction back into this method. 0.25 travels as
            // 1073741823.
            double f = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
            pf_post_message(HWND(target), PF_WM_COMMAND, WPARAM(PROGRESS_COMMAND_FRACTION),
                            LPARAM(uint32_t(f * k_full_scale)));
        }
        return aborted();
    }
    // 2. The sub-operation ranges.
    for (const Range& r : ranges)
        fraction = r.scale * fraction + r.offset;
    // 3. Without a window only the bar keeps it.
    if (!hwnd) {
        bar.fraction_set(fraction);
        return aborted();
    }
    // 4.
    if (aborted())
        return true;
    // Refuses an update that arrives while another is still changing the controls. The guard is
    // released before the pump below, so posted updates dispatched there are still handled.
    if (update_guard)
        return false;
    update_guard = true;
    const WindowRef self(this);
    // 5. The throttle: within 200 ms only the first completion passes.
    const uint32_t now = pf_tick_count();
    // The unsigned difference survives the tick counter's wrap: from 4294967200 to 50 is 146 ms,
    // still throttled. A held-back fraction is not stored in the bar. Completion needs exactly
    // 1.0, and passes early only while the bar is not yet there.
    if (!(flags & (PROGRESS_NO_THROTTLE | PROGRESS_SHOW_NEXT)) && last_update_ticks != 0 &&
        now - last_update_ticks < PROGRESS_THROTTLE_MS && !(fraction == 1.0 && bar.fraction != 1.0)) {
        update_guard = false;
        return aborted();
    }
    // 6.
    const bool had_elapsed = elapsed_line.length() > 0 && !text_equal(elapsed_line, " ");
    bar.fraction_update(fraction);
    // Stamped before the pump, so updates dispatched from inside it are measured against this one.
    last_update_ticks = now;
    if (!had_elapsed)
        relayout_mark();
    // 7-8.
    elapsed_refresh(now);
    // 9.
    if (flag_test(WINDOW_RELAYOUT_PENDING))
        relayout_now();
    if (!(flags & PROGRESS_TASKBAR_LEFT))
        taskbar_progress_fraction(bar.fraction);
    // 10.
    update_guard = false;
    // Good for one update only; the next is throttled again.
    flags &= ~PROGRESS_SHOW_NEXT;
    if (!pumping) {
        pumping = true;
        messages_pump();
        // The dialog was destroyed while pumping. True tells the operation to stop, and no member
        // may be touched any more, not even to reset pumping.
        if (!self.alive())
            return true;
        pumping = false;
    }
    return aborted();
}

void ProgressDialog::elapsed_refresh(uint32_t now)
{
    const uint32_t elapsed = now - start_ticks;
    String d;
    duration_text(d, int64_t(elapsed));
    const String line = String::from_format("Elapsed time: %s", d.data ? d.data : "");
    // The text is replaced only when it differs, so several updates within the same displayed time
    // leave the control alone.
    if (!text_equal(elapsed_line, line.data))
        elapsed_line.text_set(line.data);
    // A bar back at zero takes the remaining time away. With remaining_shown false, the line must
    // reach the 0.05 threshold again before it returns.
    if (bar.fraction > 0) {
        remaining_refresh(elapsed);
    } else if (remaining_line.length() > 0) {
        remaining_line.text_set("");
        if (remaining_shown) {
            remaining_shown = false;
            relayout_mark();
        }
    }
}

// Assumes the rest runs at the average speed so far. 30000 ms at 0.25 gives 120000 - 30000 = 90000
// ms. If 90000 is showing, a new estimate of 96000 is refused, while 100000 or 89999 is taken. On
// false, none of the three outputs is changed.
bool remaining_time_next(double fraction, uint32_t elapsed_ms, bool& shown, uint32_t& last_ms,
                         uint32_t& remaining_ms)
{
    if (fraction <= 0)
        return false;
    // 1. First shown from 0.05 and before completion.
    if (!shown && !(fraction >= 0.05 && fraction < 1.0))
        return false;
    // 2. Never under a second.
    double estimate = std::ceil(double(elapsed_ms) / fraction) - double(elapsed_ms);
    // Also catches fractions of 1.0 and above, where the estimate is zero or negative.
    if (estimate < 1000)
        estimate = 1000;
    // Keeps the conversion below within range when a tiny fraction makes the estimate enormous.
    if (estimate > double(UINT32_MAX))
        estimate = double(UINT32_MAX);
    const uint32_t remaining = uint32_t(estimate);
    // 3. Small upward jitter does not make the line flicker.
    if (shown && !(remaining < last_ms || uint64_t(remaining) >= uint64_t(last_ms) + 10000))
        return false;
    // last_ms moves only when a value is accepted, so a slow upward drift adds up against the
    // value on show: from 90000, 95000 is refused but a later 100000 passes.
    shown = true;
    last_ms = remaining;
    remaining_ms = remaining;
    return true;
}

void ProgressDialog::remaining_refresh(uint32_t elapsed_ms)
{
    if (flags & PROGRESS_NO_REMAINING)
        return;
    // Must be read before the call below, which sets remaining_shown itself; the change from
    // hidden to shown is what calls for a relayout.
    const bool was_shown = remaining_shown;
    uint32_t remaining = 0;
    if (!remaining_time_next(bar.fraction, elapsed_ms, remaining_shown, last_remaining_ms, remaining))
        return;
    // 4.
    String t;
    // Whole seconds, rounded down: 90999 ms counts as 90. The one-second floor keeps this from
    // being 0.
    elapsed_time_text(t, int64_t(remaining / 1000));
    const String line = String::from_format("Remaining: %s", t.data ? t.data : "");
    remaining_line.text_set(line.data);
    if (!was_shown)
        relayout_mark();
}

// Places a part of the work inside the whole: fraction 0.5 with offset 0.4 and scale 0.2 reports
// 0.5. The dialog's own ranges are applied after this.
bool ProgressDialog::progress_scaled_update(double fraction, double offset, double scale)
{
    return progress_update(fraction * scale + offset);
}

bool ProgressDialog::step(int64_t done, int64_t total)
{
    // Tested before the total, so an operation with nothing to count still learns of an abort.
    if (aborted())
        return true;
    if (total < 1)
        return false;
    return progress_update(double(done) / double(total));
}

bool ProgressDialog::tick()
{
    const uint32_t now = pf_tick_count();
    // Shares its time stamp with progress_update, so a tick that passes also holds back an
    // ordinary fraction for the next 200 ms.
    if (!(flags & PROGRESS_NO_THROTTLE) && last_update_ticks != 0 && now - last_update_ticks < PROGRESS_THROTTLE_MS)
        return aborted();
    if (!hwnd)
        return aborted();
    const WindowRef self(this);
    last_update_ticks = now;
    // Looked at before the refresh overwrites the placeholder.
    if (elapsed_line.length() == 0 || text_equal(elapsed_line, " "))
        relayout_mark();
    elapsed_refresh(now);
    if (flag_test(WINDOW_RELAYOUT_PENDING))
        relayout_now();
    messages_pump();
    if (!self.alive())
        return true;
    return aborted();
}

void ProgressDialog::text_set(const char* text)
{
    if (!is_main_thread()) {
        // Queued before the post, so the job is already there when the command is handled. Without
        // a window to post to, it waits in the queue.
        job_push(Job{PROGRESS_JOB_TEXT, false, text ? text : "", {}, 0});
        if (const uintptr_t target = post_target_.load())
            pf_post_message(HWND(target), PF_WM_COMMAND, WPARAM(PROGRESS_COMMAND_TEXT), 0);
        return;
    }
    if (text_equal(detail_line, text ? text : ""))
        return;
    detail_line.text_set(text ? text : "");
    invalidate();
    relayout_post();
    // Opens the throttle, so the next progress update is shown at once along with the new text.
    last_update_ticks = 0;
}

void ProgressDialog::text_set_w(const char16_t* text)
{
    if (!is_main_thread()) {
        job_push(Job{PROGRESS_JOB_TEXT, true, {}, text ? text : u"", 0});
        if (const uintptr_t target = post_target_.load())
            pf_post_message(HWND(target), PF_WM_COMMAND, WPARAM(PROGRESS_COMMAND_TEXT_W), 0);
        return;
    }
    // The line may hold 8-bit or UTF-16 text; both are brought to UTF-16 units so that an
    // unchanged text is recognised either way.
    const std::u16string now = detail_line.wide() ? detail_line.units_get() : units_of(detail_line.text_get_wide());
    if (now == (text ? text : u""))
        return;
    detail_line.text_set_w(text ? text : u"");
    invalidate();
    relayout_post();
    last_update_ticks = 0;
}

void ProgressDialog::status_text_set(const char* text)
{
    // A worker's status waits for the GUI thread, which alone lays the
    // dialog out (a worker writing the line raced the layout reading it).
    if (!is_main_thread()) {
        // Announced by the same command as the 8-bit text: the handler empties the whole queue,
        // and the job's kind decides which line changes.
        job_push(Job{PROGRESS_JOB_STATUS, false, text ? text : "", {}, 0});
        if (const uintptr_t target = post_target_.load())
            pf_post_message(HWND(target), PF_WM_COMMAND, WPARAM(PROGRESS_COMMAND_TEXT), 0);
        return;
    }
    if (text_equal(status_line, text ? text : ""))
        return;
    status_line.text_set(text ? text : "");
    invalidate();
    relayout_post();
    last_update_ticks = 0;
}

// --- Jobs ---

void ProgressDialog::job_push(Job job)
{
    std::lock_guard<std::mutex> g(jobs_lock_);
    jobs_.push_back(std::move(job));
}

// Only queues, on whichever thread it is called; with no post to announce it, the job waits for
// the timer or for another text's command.
void ProgressDialog::post_status(const char* text) { job_push(Job{PROGRESS_JOB_STATUS, false, text ? text : "", {}, 0}); }

void ProgressDialog::post_text_kind9(const char* text) { job_push(Job{PROGRESS_JOB_TEXT, false, text ? text : "", {}, 0}); }

void ProgressDialog::post_percent(double fraction)
{
    // Rounded to whole percents: 0.256 is queued as 26 and applied as 0.26.
    job_push(Job{PROGRESS_JOB_PERCENT, false, {}, {}, int(std::lround(fraction * 100.0))});
}

// Takes the oldest job and applies it through the same methods the GUI thread calls directly.
// After a job the result is true only while the dialog still exists, which is what lets jobs_apply
// loop without touching a deleted object.
bool ProgressDialog::jobs_apply_one()
{
    // Applying a percent pumps messages, and a timer or command dispatched there would otherwise
    // start on later jobs before this one is done.
    if (g_jobs_applying)
        return false;
    Job job;
    {
        // Held only while the job is taken out. Applying it under the lock would block workers,
        // and could deadlock if the pump led back to the queue.
        std::lock_guard<std::mutex> g(jobs_lock_);
        if (jobs_.empty())
            return false;
        job = std::move(jobs_.front());
        jobs_.erase(jobs_.begin());
    }
    g_jobs_applying = true;
    const WindowRef self(this);
    switch (job.kind) {
    case PROGRESS_JOB_STATUS: status_text_set(job.text.c_str()); break;
    // Goes through the throttle like a direct update, so a percent that comes too soon is dropped.
    case PROGRESS_JOB_PERCENT: progress_update(job.value * 0.01); break;
    case PROGRESS_JOB_TEXT:
        if (job.wide)
            text_set_w(job.text_w.c_str());
        else
            text_set(job.text.c_str());
        break;
    default: break;
    }
    // Reset even if the dialog is gone: the flag belongs to the file, not to the object, and left
    // set it would stop the jobs of every later dialog.
    g_jobs_applying = false;
    return self.alive();
}

void ProgressDialog::jobs_apply()
{
    if (!is_main_thread())
        return;
    while (jobs_apply_one()) {
    }
}

// --- Buttons and commands ---

void ProgressDialog::abort_request()
{
    if (flags & PROGRESS_ASK_ABORT) {
        if (!abort_ask(parent && is_valid(parent) ? parent : this, nullptr))
            return;
    }
    // Nothing is interrupted here; the operation learns of it from the return value of its next
    // call.
    flags |= PROGRESS_ABORTED;
}

ButtonControl* ProgressDialog::pause_button_add()
{
    auto b = std::make_unique<ButtonControl>();
    b->text_set("Pause");
    b->title_set("Pause");
    b->text_zoom_set(button_zoom);
    b->glyph_set(16);
    b->command = PROGRESS_COMMAND_PAUSE;
    if (hwnd)
        b->parent_set(this);
    // The dialog keeps ownership; the returned pointer is for adjusting the button and must not be
    // deleted.
    ButtonControl* raw = b.get();
    extra_buttons.push_back(std::move(b));
    // Kept in step with extra_buttons, since both are read with the same index.
    extra_pressed.push_back(0);
    // The bits from 29 up are zero, so this entry matches the key without modifiers. A further
    // call redirects it to the newest button.
    shortcut_keys[0x10000000u] = int(extra_buttons.size()) - 1;
    relayout_post();
    return raw;
}

void ProgressDialog::pause_toggle()
{
    flags ^= PROGRESS_PAUSED;
    if (extra_buttons.empty())
        return;
    // The first extra button is taken for the pause button, and its caption changes only if it
    // reads exactly "Pause" or "Unpause"; any other caption stays.
    ButtonControl* b = extra_buttons.front().get();
    const String t = b->text;
    const std::string now = t.data && t.length > 0 ? std::string(t.data, size_t(t.length)) : "";
    if ((flags & PROGRESS_PAUSED) && now == "Pause")
        b->text_set("Unpause");
    else if (!(flags & PROGRESS_PAUSED) && now == "Unpause")
        b->text_set("Pause");
}

void ProgressDialog::taskbar_clear()
{
    if (!(flags & PROGRESS_TASKBAR_LEFT))
        taskbar_progress_clear();
}

bool ProgressDialog::may_close(uint32_t reason)
{
    // The caption's close box asks to abort; the operation closes the
    // window itself when it sees the flag.
    (void)reason;
    abort_request();
    return false;
}

void ProgressDialog::on_closing()
{
    // The target goes first, so workers stop posting before the window is torn down.
    post_target_.store(0);
    timer_kill(PROGRESS_TIMER);
    taskbar_clear();
    WindowBase::on_closing();
}

void ProgressDialog::command_dispatch(uint32_t id, LPARAM lparam)
{
    // Handled here because command receives only the number, while the fraction travels in lparam.
    if (id == uint32_t(PROGRESS_COMMAND_FRACTION)) {
        progress_update(double(uint32_t(lparam)) / k_full_scale);
        return;
    }
    WindowBase::command_dispatch(id, lparam);
}

void ProgressDialog::command(int32_t id)
{
    switch (id) {
    case PROGRESS_COMMAND_PAUSE: pause_toggle(); return;
    case PROGRESS_COMMAND_TEXT:
    // One command empties the whole queue, so a later announcement may find nothing left, which
    // ends the loop at once.
    case PROGRESS_COMMAND_TEXT_W: jobs_apply(); return;
    case PROGRESS_COMMAND_ABORT: abort_request(); return;
    default: WindowBase::command(id); return;
    }
}

bool ProgressDialog::button_clicked(Control* c)
{
    // Records the press for an operation that looks at extra_pressed; the click still goes on to
    // the base class.
    for (size_t i = 0; i < extra_buttons.size(); ++i)
        if (extra_buttons[i].get() == c)
            extra_pressed[i] = 1;
    return WindowBase::button_clicked(c);
}

bool ProgressDialog::key_hook(int32_t key, uint32_t modifiers)
{
    // The modifiers fill the top three bits: modifier value 1 with key 0x70 looks up 0x20000070.
    const auto it = shortcut_keys.find((modifiers << 29) | uint32_t(key));
    if (it != shortcut_keys.end() && it->second >= 0 && size_t(it->second) < extra_pressed.size()) {
        extra_pressed[size_t(it->second)] = 1;
        // A button without a command is only marked as pressed, yet the key still counts as
        // handled.
        if (extra_buttons[size_t(it->second)]->command != COMMAND_NONE)
            command(extra_buttons[size_t(it->second)]->command);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

bool ProgressDialog::query_end_session()
{
    if (abort_on_shutdown)
        flags |= PROGRESS_ABORTED;
    return WindowBase::query_end_session();
}

void ProgressDialog::on_end_session()
{
    // Unlike the query, this does not depend on abort_on_shutdown: the session is ending, so the
    // operation is told to stop.
    flags |= PROGRESS_ABORTED;
    WindowBase::on_end_session();
}

void ProgressDialog::on_timer(int32_t id)
{
    if (uint32_t(id) == PROGRESS_TIMER) {
        jobs_apply();
        return;
    }
    WindowBase::on_timer(id);
}

// --- The global dialog ---

ProgressDialog* progress_dialog_open(WindowBase* parent, const char* title, const char* text, Icon* icon,
                                     uint32_t open_flags)
{
    progress_dialog_close();
    auto* d = new ProgressDialog();
    if (icon)
        d->icon_set(icon);
    // Set before opening, because open pumps messages and code run from there may already look for
    // the dialog.
    progress_dialog_current = d;
    d->open(parent, title, text, open_flags);
    // Returns the global, not d: if the dialog was closed or replaced while opening, d may already
    // be deleted.
    return progress_dialog_current;
}

uint32_t progress_dialog_destroy(ProgressDialog* dialog)
{
    if (!dialog)
        return 0;
    // Read before the delete. The result is the time since the window was created, in
    // milliseconds, or 0 for null.
    const uint32_t ms = pf_tick_count() - dialog->start_ticks;
    // Cleared first, so code that runs during the destruction does not find a dying dialog.
    if (progress_dialog_current == dialog)
        progress_dialog_current = nullptr;
    delete dialog;
    return ms;
}

uint32_t progress_dialog_close()
{
    ProgressDialog* d = progress_dialog_current;
    progress_dialog_current = nullptr;
    return progress_dialog_destroy(d);
}

ProgressDialog* progress_dialog_get() { return progress_dialog_current; }

bool progress_dialog_abort_requested()
{
    ProgressDialog* d = progress_dialog_current;
    return d && d->hwnd && d->aborted();
}

void progress_dialog_abort_clear()
{
    if (progress_dialog_current)
        progress_dialog_current->flags &= ~PROGRESS_ABORTED;
}

bool progress_dialog_step(int64_t done, int64_t total)
{
    if (!progress_dialog_current)
        return false;
    if (progress_dialog_current->aborted())
        return true;
    if (total < 1)
        return false;
    return progress_dialog_update(double(done) / double(total));
}

bool progress_dialog_update(double fraction)
{
    // Without a dialog the answer is false, so an operation runs on unhindered when none is open.
    return progress_dialog_current && progress_dialog_current->progress_update(fraction);
}

bool progress_dialog_fraction_set(double fraction)
{
    return progress_dialog_update(fraction * progress_range_scale + progress_range_offset);
}

bool progress_dialog_ask_abort(double fraction)
{
    ProgressDialog* d = progress_dialog_current;
    if (!d)
        return false;
    // An abort already recorded is reported without asking again.
    if (d->aborted()) {
        d->progress_update(fraction);
        return true;
    }
    if (!d->progress_update(fraction))
        return false;
    // True from the update can also mean that the pump destroyed the dialog; then there is nothing
    // left to ask about, and d must not be used.
    if (progress_dialog_current != d)
        return true;
    if (abort_ask(d, "Abort the operation?"))
        return true;
    // The question may run messages too, so the dialog is checked again before its flag is
    // cleared. Clearing it lets the operation continue after a "no".
    if (progress_dialog_current == d)
        d->flags &= ~PROGRESS_ABORTED;
    return false;
}

void progress_dialog_text_set(const char* text)
{
    if (progress_dialog_current)
        progress_dialog_current->text_set(text);
}

void progress_dialog_status_set(const char* text)
{
    if (progress_dialog_current)
        progress_dialog_current->status_text_set(text);
}

void progress_dialog_text_printf(const char* format, ...)
{
    if (!progress_dialog_current || !format)
        return;
    va_list args;
    va_start(args, format);
    const String s = String::from_vformat(format, args);
    va_end(args);
    progress_dialog_current->text_set(s.data ? s.data : "");
}

} // namespace kx
