// The paused window of a multi-thread operation and its scheduled resume.

#include "dialogs/kx_paused_window.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_dialog_standins.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/process/kx_pump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace kx {

// The answer starts as Resume and is overwritten with Abort only after the question in command()
// is confirmed, so a close by other means lets the operation go on.
PausedWindow::PausedWindow()
{
    result = PAUSED_COMMAND_RESUME;
    size_request_set(85, 19);
}

PausedWindow::~PausedWindow() = default;

// Hours are not wrapped into days, while minutes and seconds are padded to two digits: 3725 gives
// 1:02:05 and 90000 gives 25:00:00. on_timer() passes values above 0.
std::string PausedWindow::countdown_text(int64_t seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "Automatic resume in %d:%02d:%02d", int(seconds / 3600), int((seconds / 60) % 60),
                  int(seconds % 60));
    return text;
}

void PausedWindow::on_create()
{
    WindowBase::on_create();
    message.text_set("The operation is paused.");
    message.title_style_set();
    message.text_zoom_set(1.175);
    countdown.text_set("");
    resume_button.setup("Resume", nullptr, PAUSED_COMMAND_RESUME, "Resume the operation immediately.");
    resume_button.glyph_set(23);
    schedule_button.setup("Resume/Schedule", message_stock_icon("Schedule"), PAUSED_COMMAND_SCHEDULE,
                          "Resume the operation after a specified time period.");
    abort_button.setup("Abort", message_stock_icon("Abort"), PAUSED_COMMAND_ABORT, "Abort the operation.");
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from the different control classes.
    for (Control* c : {static_cast<Control*>(&message), static_cast<Control*>(&countdown),
                       static_cast<Control*>(&spacer), static_cast<Control*>(&divider),
                       static_cast<Control*>(&resume_button), static_cast<Control*>(&schedule_button),
                       static_cast<Control*>(&abort_button)})
        c->parent_set(this);
    resume_button.shortcut_add(0x10000000u, 0, PAUSED_COMMAND_RESUME);
}

// The countdown gets its row only while resume_at holds a valid time. resume_in() and
// resume_schedule() therefore change resume_at first and call this afterwards. Before the native
// window exists there is nothing to arrange.
void PausedWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &message, 0);
    if (resume_scheduled())
        control_position_add(list, &countdown, LAYOUT_NEW_ROW);
    control_position_add(list, &spacer, LAYOUT_NEW_ROW);
    control_position_add(list, &divider, LAYOUT_NEW_ROW);
    control_position_add(list, &resume_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &schedule_button, 0);
    control_position_add(list, &abort_button, 0);
    controls_arrange(LAYOUT_GROW, list);
}

int32_t PausedWindow::run_over(WindowBase* owner, Icon* window_icon)
{
    if (window_icon)
        icon_set(window_icon);
    title_set_w(u"Pause");
    parent_set(owner);
    style = 63;
    prompt_window_main_unmark(*this);
    // Creating the native window can run code that destroys this object, so alive() is tested
    // before hwnd is read. A window that could not be made answers Resume, so the operation is not
    // left paused with nothing on screen to continue it.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return PAUSED_COMMAND_RESUME;
    shown_set(true);
    if (is_minimized())
        minimized_set(false, 0);
    bring_to_front();
    const int32_t r = prompt_window_loop(*this);
    // Only a confirmed Abort aborts: every other way out resumes.
    return r == PAUSED_COMMAND_ABORT ? PAUSED_COMMAND_ABORT : PAUSED_COMMAND_RESUME;
}

void PausedWindow::resume_in(double seconds)
{
    // The clamp comes before the cast to int below, which could not hold a larger value. 1.5
    // minutes arrive as 90.0 and stay 90; a product that overflowed to infinity becomes
    // RESUME_MAX_SECONDS.
    const double rounded = std::min(std::max(0.0, std::round(seconds)), RESUME_MAX_SECONDS);
    resume_at = DateTime(DateTime::now_utc);
    resume_at.add_seconds(int(rounded));
    countdown.shown_set(true);
    layout();
    // A blank stands in the new row until the first tick, one timer period later, writes the real
    // text.
    countdown.text_set(" ");
    timer_set(PAUSED_TIMER_MS, PAUSED_TIMER);
}

// The old schedule is dropped before the dialog opens, so its deadline cannot pass while the user
// is still typing. This is also why cancelling leaves nothing scheduled.
void PausedWindow::resume_schedule()
{
    timer_kill(PAUSED_TIMER);
    resume_at = DateTime();

    DialogWindow d;
    d.size_request_set(85, 19);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.form.title_add("When should the operation resume?");
    Editbox* number = d.form.editbox_add(FORM_NEW_ROW);
    number->number_mode_set(5);
    number->tip_text_set("Enter the number of minutes/hours.  Rational values such as 1.5 are permitted.");
    ComboboxControl* unit = d.form.dropdown_list_add(0x1000000);
    unit->list.entry_add("Minutes", 0, nullptr, 0);
    unit->list.entry_add("Hours", 1, nullptr, 0);
    unit->select(0);
    d.standard_buttons_add(FORM_BUTTONS_KEEP_WINDOW_FLAGS | FORM_BUTTONS_SPACER);

    // The dialog runs its own message loop, during which the paused window can be destroyed. After
    // the loop no member may be touched until alive() has confirmed that this object still exists.
    const WindowRef self(this);
    bool scheduled = false;
    if (d.create(this, "Scheduled Resume")) {
        // Up before its loop, which waits for the user's answer.
        d.show();
        number->focus_set(true);
        const int32_t r = prompt_window_loop(d);
        if (!self.alive())
            return;
        if (r == DIALOG_RESULT_OK) {
            const String text = number->text_get_narrow();
            // strtod reads the leading number and ignores what follows it; text without a number
            // gives 0, which the next test refuses. It also accepts "inf", hence the test for a
            // finite value.
            const double n = text.data ? std::strtod(text.data, nullptr) : 0.0;
            if (n > 0 && std::isfinite(n)) {
                // Index 1 is Hours, from the order in which the entries were added: 1.5 becomes
                // 5400 seconds with Hours and 90 with Minutes.
                resume_in(n * (unit->list.selected_index_get() == 1 ? 3600.0 : 60.0));
                scheduled = true;
            }
        }
    }
    if (!self.alive() || scheduled)
        return;
    // Reached when the dialog failed, was cancelled or held no usable number. resume_at is invalid
    // by now, so the layout leaves out the countdown row.
    layout();
    countdown.text_set("");
    countdown.shown_set(false);
}

void PausedWindow::command(int32_t id)
{
    switch (id) {
    case PAUSED_COMMAND_RESUME:
        result = PAUSED_COMMAND_RESUME;
        destroy(CLOSE_NO_ASK);
        return;
    case PAUSED_COMMAND_SCHEDULE:
        resume_schedule();
        return;
    case PAUSED_COMMAND_ABORT: {
        // The window can disappear while the abort question is open, so result is written only if
        // it still exists. A declined question leaves the window paused as it was.
        const WindowRef self(this);
        if (abort_ask(this, nullptr) && self.alive()) {
            result = PAUSED_COMMAND_ABORT;
            destroy(CLOSE_NO_ASK);
        }
        return;
    }
    default:
        WindowBase::command(id);
    }
}

// The time left is worked out afresh from resume_at on each tick, so late or lost ticks do not add
// up to an error. The period is well below a second to keep the display close to the clock.
void PausedWindow::on_timer(int32_t id)
{
    if (id != PAUSED_TIMER) {
        WindowBase::on_timer(id);
        return;
    }
    if (!resume_scheduled()) {
        timer_kill(PAUSED_TIMER);
        return;
    }
    const int64_t left = resume_seconds_left();
    if (left <= 0) {
        // The timer stops before the command is posted, so that later ticks do not post Resume
        // again. Posting keeps the destroy() in command() out of this handler.
        timer_kill(PAUSED_TIMER);
        command_post(PAUSED_COMMAND_RESUME);
        return;
    }
    countdown.text_set(countdown_text(left).c_str());
}

int64_t PausedWindow::resume_seconds_left() const { return resume_at.seconds_until_utc(); }

} // namespace kx
