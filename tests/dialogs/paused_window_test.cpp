// Pausing a multi-thread operation headless on the test clock: the simple
// Pause/Unpause button, the paused window's Resume, Abort and closing, and
// the scheduled resume counted down in the window.

#include "dialogs/kx_paused_window.h"

#include "dialogs/kx_dialog_standins.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_multi_progress.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/time/pf_clock.h"
#include "tests/dialogs/long_operation_world.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using controls_world::g_clock;
using long_operation_test::answer_with;
using long_operation_test::LongOperationTest;
using long_operation_test::text_of;

// The schedule dialog's answer: the number typed and the unit (0 minutes,
// 1 hours); a null number cancels.
const char* g_number = nullptr;
int g_unit = 0;
// What the test does in the paused window once it shows.
std::function<void(PausedWindow&)> g_act;

// The wall clock, in milliseconds since 1970 (UTC): 16 December 2026,
// 09:00:00.250 when a case starts.
constexpr int64_t k_wall_start = 1797411600250;
int64_t g_wall = k_wall_start;
int64_t wall_clock() { return g_wall; }

DateTime utc_at(int year, int month, int day, int hour, int minute, int second)
{
    DateTime t;
    t.date.set_ymd(year, month, day);
    t.time.hour = hour;
    t.time.minute = minute;
    t.time.second = second;
    return t;
}

std::string text_of_time(const DateTime& t)
{
    if (t.is_invalid())
        return "(none)";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.date.year, t.date.month, t.date.day,
                  t.time.hour, t.time.minute, t.time.second);
    return text;
}

void window_shown(WindowBase& w)
{
    if (auto* d = dynamic_cast<DialogWindow*>(&w)) {
        if (!g_number) {
            d->command_post(FORM_COMMAND_CANCEL);
            return;
        }
        for (int i = 0; i < d->form.count(); ++i) {
            Control* c = d->form.control_get(i);
            if (auto* combo = dynamic_cast<ComboboxControl*>(c))
                combo->select(g_unit);
            else if (auto* e = dynamic_cast<Editbox*>(c); e && c->type_get() == CONTROL_TYPE_EDITBOX)
                e->text_set(g_number);
        }
        d->command_post(FORM_COMMAND_OK);
        return;
    }
    if (auto* p = dynamic_cast<PausedWindow*>(&w)) {
        if (g_act)
            g_act(*p);
    }
}

class PausedWindowTest : public LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        g_number = nullptr;
        g_unit = 0;
        g_act = nullptr;
        g_wall = k_wall_start;
        previous_wall = pf_clock_source_set(wall_clock);
        previous_shown = prompt_shown_hook_set(window_shown);
    }
    void TearDown() override
    {
        prompt_shown_hook_set(previous_shown);
        pf_clock_source_set(previous_wall);
        g_act = nullptr;
        LongOperationTest::TearDown();
    }
    // Time passes while the machine runs: both clocks move.
    static void tick(PausedWindow& p, uint32_t ms)
    {
        g_clock += ms;
        g_wall += ms;
        p.on_timer(PAUSED_TIMER);
    }
    // The machine slept (or the clock was set): only the wall clock moves,
    // as the tick count does not count a suspend.
    static void wall_jump(PausedWindow& p, int64_t ms)
    {
        g_wall += ms;
        p.on_timer(PAUSED_TIMER);
    }
    static void schedule(PausedWindow& p, const char* number, int unit)
    {
        g_number = number;
        g_unit = unit;
        p.command(PAUSED_COMMAND_SCHEDULE);
    }
    // A progress window with the Pause button; with_window adds the paused
    // window.
    bool open(MultiProgressWindow& m, bool with_window)
    {
        if (!m.thread_rows_build(&w, 2))
            return false;
        m.flags |= MULTI_PAUSE_BUTTON | (with_window ? MULTI_PAUSE_WINDOW : 0);
        return true;
    }
    static std::string button_text(ButtonControl& b) { return b.text.data ? std::string(b.text.data, size_t(b.text.length)) : ""; }
    PromptShownHook previous_shown = nullptr;
    pf_clock_source previous_wall = nullptr;
};

TEST_F(PausedWindowTest, WithoutThePausedWindowTheButtonOnlyToggles)
{
    MultiProgressWindow m;
    ASSERT_TRUE(open(m, false));
    m.command(MULTI_COMMAND_PAUSE);
    EXPECT_TRUE(m.flags & MULTI_PAUSED);
    EXPECT_EQ(button_text(m.pause_button), "Unpause");
    m.command(MULTI_COMMAND_PAUSE);
    EXPECT_FALSE(m.flags & MULTI_PAUSED);
    EXPECT_EQ(button_text(m.pause_button), "Pause");
}

TEST_F(PausedWindowTest, EveryWayOutOfThePausedWindowButAConfirmedAbortResumes)
{
    struct Row {
        const char* note;
        std::function<void(PausedWindow&)> act;
        bool aborted;
    };
    const std::vector<Row> rows = {
        {"Resume", [](PausedWindow& p) { p.command(PAUSED_COMMAND_RESUME); }, false},
        {"closed through the caption", [](PausedWindow& p) { p.destroy(CLOSE_ASK); }, false},
        {"Abort answered Resume, then Resume",
         [](PausedWindow& p) {
             answer_with(0);
             p.command(PAUSED_COMMAND_ABORT);
             EXPECT_NE(p.hwnd, 0u) << "still open";
             p.command(PAUSED_COMMAND_RESUME);
         },
         false},
        {"Abort confirmed",
         [](PausedWindow& p) {
             answer_with(1);
             p.command(PAUSED_COMMAND_ABORT);
         },
         true},
        {"Resume during a countdown",
         [](PausedWindow& p) {
             schedule(p, "10", 0);
             EXPECT_TRUE(p.resume_scheduled());
             p.command(PAUSED_COMMAND_RESUME);
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        MultiProgressWindow m;
        ASSERT_TRUE(open(m, true));
        bool paused_inside = false;
        g_act = [&](PausedWindow& p) {
            paused_inside = (m.flags & MULTI_PAUSED) != 0;
            r.act(p);
        };
        m.command(MULTI_COMMAND_PAUSE);
        EXPECT_TRUE(paused_inside);
        EXPECT_FALSE(m.flags & MULTI_PAUSED);
        EXPECT_EQ(m.aborting.load(), r.aborted);
    }
}

TEST_F(PausedWindowTest, OneAndAHalfHoursCountDownFromOneThirtyAndResumeByThemselves)
{
    MultiProgressWindow m;
    ASSERT_TRUE(open(m, true));
    std::vector<std::string> shown;
    g_act = [&](PausedWindow& p) {
        schedule(p, "1.5", 1);
        ASSERT_TRUE(p.resume_scheduled());
        tick(p, 0);
        shown.push_back(text_of(p.countdown));
        tick(p, 1000);
        shown.push_back(text_of(p.countdown));
        tick(p, 60u * 60u * 1000u);
        shown.push_back(text_of(p.countdown));
        tick(p, 30u * 60u * 1000u);  // due: the window resumes at its loop
    };
    m.command(MULTI_COMMAND_PAUSE);
    EXPECT_EQ(shown, (std::vector<std::string>{"Automatic resume in 1:30:00", "Automatic resume in 1:29:59",
                                               "Automatic resume in 0:29:59"}));
    EXPECT_FALSE(m.flags & MULTI_PAUSED);
    EXPECT_FALSE(m.aborting.load());
}

TEST_F(PausedWindowTest, TheScheduleDialogsAnswerReplacesOrRemovesTheCountdown)
{
    struct Row {
        const char* number;  // null: cancelled
        int unit;
        bool scheduled;
        int64_t seconds;  // until the resume
    };
    const Row rows[] = {
        {"2", 0, true, 120},
        {"0.5", 1, true, 1800},
        {"0.001", 0, true, 0},  // 0.06 s rounds to 0: the first tick resumes
        {"0", 0, false, 0},
        {"", 0, false, 0},
        {nullptr, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number ? r.number : "(cancelled)");
        PausedWindow p;
        g_act = [&](PausedWindow& shown) {
            schedule(shown, "5", 0);  // an earlier schedule the answer replaces or removes
            schedule(shown, r.number, r.unit);
            EXPECT_EQ(shown.resume_scheduled(), r.scheduled);
            if (r.scheduled)
                EXPECT_EQ(shown.resume_seconds_left(), r.seconds);
            else
                EXPECT_EQ(text_of(shown.countdown), "");
            if (r.scheduled && r.seconds == 0) {
                tick(shown, 0);  // resumes through the posted command
                return;
            }
            shown.command(PAUSED_COMMAND_RESUME);
        };
        EXPECT_EQ(p.run_over(&w, nullptr), PAUSED_COMMAND_RESUME);
    }
}

TEST_F(PausedWindowTest, AResumeDaysAheadIsKeptAsItsDateAndTime)
{
    // 30 days: past the 2^31 milliseconds that a tick-count delay could
    // hold. The resume is a moment of the calendar: a suspend (the wall
    // clock moves, the tick count does not) does not put it off, a clock
    // set back does not move it, and it comes when the clock reaches it.
    MultiProgressWindow m;
    ASSERT_TRUE(open(m, true));
    std::vector<std::string> seen;
    g_act = [&](PausedWindow& p) {
        schedule(p, "720", 1);
        ASSERT_TRUE(p.resume_scheduled());
        const std::string at = text_of_time(p.resume_at);
        EXPECT_EQ(at, text_of_time(utc_at(2027, 1, 15, 9, 0, 0)));
        tick(p, 200);
        seen.push_back(text_of(p.countdown));
        wall_jump(p, 10LL * 86400 * 1000);  // ten days asleep
        seen.push_back(text_of(p.countdown));
        wall_jump(p, -3600 * 1000);  // the clock set back an hour
        seen.push_back(text_of(p.countdown));
        EXPECT_EQ(text_of_time(p.resume_at), at) << "the resume stays at its time";
        wall_jump(p, 20LL * 86400 * 1000 + 3600 * 1000 - 1000);  // one second before it
        seen.push_back(text_of(p.countdown));
        EXPECT_NE(p.hwnd, 0u) << "not yet";
        tick(p, 1000);  // due: the window resumes at its loop
    };
    m.command(MULTI_COMMAND_PAUSE);
    EXPECT_EQ(seen, (std::vector<std::string>{"Automatic resume in 720:00:00", "Automatic resume in 480:00:00",
                                              "Automatic resume in 481:00:00", "Automatic resume in 0:00:01"}));
    EXPECT_FALSE(m.flags & MULTI_PAUSED);
    EXPECT_FALSE(m.aborting.load());
}

TEST_F(PausedWindowTest, AnAbsurdWaitIsHeldAtTheFarthestResume)
{
    PausedWindow p;
    g_act = [&](PausedWindow& shown) {
        schedule(shown, "99999999999", 1);  // some eleven million years
        ASSERT_TRUE(shown.resume_scheduled());
        EXPECT_EQ(shown.resume_seconds_left(), int64_t(PausedWindow::RESUME_MAX_SECONDS));
        shown.command(PAUSED_COMMAND_RESUME);
    };
    EXPECT_EQ(p.run_over(&w, nullptr), PAUSED_COMMAND_RESUME);
}

} // namespace
} // namespace kx
