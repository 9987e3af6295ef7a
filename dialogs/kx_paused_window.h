#pragma once
// The window a paused multi-thread operation shows: "The operation is
// paused." with Resume, Resume/Schedule (resume by itself after a number
// of minutes or hours, counted down in the window) and Abort.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/time/kx_date.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

constexpr int32_t PAUSED_COMMAND_RESUME = 11166;
constexpr int32_t PAUSED_COMMAND_SCHEDULE = 11259;
constexpr int32_t PAUSED_COMMAND_ABORT = 17000;
// The countdown's timer and its period.
constexpr int32_t PAUSED_TIMER = 11259;
constexpr uint32_t PAUSED_TIMER_MS = 200;

class PausedWindow : public WindowBase {
public:
    PausedWindow();
    ~PausedWindow() override;
    PausedWindow(const PausedWindow&) = delete;
    PausedWindow& operator=(const PausedWindow&) = delete;

    TextControl message;
    TextControl countdown;
    SpacerControl spacer{0.7};
    DividerControl divider;
    ButtonControl resume_button;
    ButtonControl schedule_button;
    ButtonControl abort_button;
    // When the operation resumes by itself: a date and time (UTC), no
    // valid one while nothing is scheduled. A time of day rather than a
    // delay, so that a suspend of the machine does not put the resume off
    // by as long as it slept, and a wait of many days is kept whole.
    DateTime resume_at;
    bool resume_scheduled() const { return !resume_at.is_invalid(); }

    // Builds the window over owner and runs it until it closes: 11166
    // (resume, also when closed through its caption) or 17000 (abort).
    int32_t run_over(WindowBase* owner, Icon* icon);
    // Asks when to resume ("Scheduled Resume") and starts the countdown;
    // a cancelled dialog or a number not above 0 removes it.
    void resume_schedule();
    // Schedules a resume seconds from now (rounded to whole seconds, halves
    // away from zero; at most RESUME_MAX_SECONDS); 0 seconds resumes at the
    // first tick.
    void resume_in(double seconds);
    // Seconds from now until the scheduled resume (0 or less: due).
    int64_t resume_seconds_left() const;
    // The farthest a resume can be put off: the date arithmetic counts
    // seconds in an int (about 68 years).
    static constexpr double RESUME_MAX_SECONDS = 2147483647.0;
    // The text the countdown shows for seconds left: "Automatic resume in
    // h:mm:ss".
    static std::string countdown_text(int64_t seconds);

    void on_create() override;
    void layout() override;
    void command(int32_t id) override;
    void on_timer(int32_t id) override;
};

} // namespace kx
