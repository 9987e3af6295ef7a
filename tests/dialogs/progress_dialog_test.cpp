// The progress dialog headless on the test clock: its throttle, the
// remaining-time rules, workers' reports turned into posts and jobs, and
// the Abort question.

#include "dialogs/kx_progress_dialog.h"

#include "tests/dialogs/long_operation_world.h"

#include "system/process/kx_pump.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

using controls_world::g_clock;
using long_operation_test::answer_with;
using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;
using long_operation_test::text_of;

// Runs a ProgressDialog on g_clock, which the tests move by hand, so throttling and time estimates
// come out exact. The progress_dialog_* functions act on the one current dialog, while workers
// call the object itself. Reports travel by two routes: a worker's progress and text calls wait
// for messages_pump on the main thread, and post_status and post_percent wait for the timer or
// jobs_apply. TearDown closes the dialog before the base class goes down, so a test may leave it
// open.
class ProgressDialogTest : public LongOperationTest {
public:
    void TearDown() override
    {
        progress_dialog_close();
        LongOperationTest::TearDown();
    }
    ProgressDialog* open(uint32_t flags = 0)
    {
        ProgressDialog* d = progress_dialog_open(&w, "Copy Files", "Copying...", nullptr, flags);
        // An ASSERT cannot be used in a function that returns a value, so the callers assert on
        // the pointer themselves.
        EXPECT_NE(d, nullptr);
        EXPECT_NE(d ? d->hwnd : 0, HWND(0));
        return d;
    }
};

TEST_F(ProgressDialogTest, ThrottleShowsOneUpdatePer200MsAndTheCompletionOnce)
{
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    g_clock += 1000;
    // The return value reports an abort request, so false means go on.
    EXPECT_FALSE(progress_dialog_update(0.3));
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.3);
    // The tick of the last shown update tells a shown update from a dropped one.
    const uint32_t shown_at = d->last_update_ticks;
    g_clock += 50;
    progress_dialog_update(0.31);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.3) << "within 200 ms: dropped";
    g_clock += 50;
    // Only 100 ms after the shown 0.3, so it passes because it is the completion and not because
    // of its time.
    progress_dialog_update(1.0);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 1.0) << "the completion passes at once";
    const uint32_t done_at = d->last_update_ticks;
    EXPECT_NE(done_at, shown_at);
    g_clock += 50;
    progress_dialog_update(1.0);
    // The bar reads 1.0 whether the update was shown or dropped, so the tick is compared instead.
    EXPECT_EQ(d->last_update_ticks, done_at) << "a second completion is dropped";
    // Past the 200 ms the next update shows; flag 0x400 lets one through early.
    g_clock += 200;
    // 250 ms after the completion was shown: 50 and then 200.
    progress_dialog_update(0.5);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.5);
    g_clock += 10;
    // Only 10 ms have passed, so 0.6 would be dropped without the flag. It serves for one update.
    d->flags |= PROGRESS_SHOW_NEXT;
    progress_dialog_update(0.6);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.6);
    EXPECT_FALSE(d->flags & PROGRESS_SHOW_NEXT) << "cleared by the shown update";
    EXPECT_EQ(text_of(d->elapsed_line).rfind("Elapsed time: ", 0), 0u) << text_of(d->elapsed_line);
}

TEST_F(ProgressDialogTest, RemainingTimeRules)
{
    struct Step {
        double fraction;
        uint32_t elapsed;
        bool shown;      // changed the shown value
        uint32_t remaining;
    };
    // 60 s shown; 65 s kept; 71 s shown; a smaller one always shown.
    const Step steps[] = {
        {0.04, 1000, false, 0},      // below 0.05: not yet
        {0.5, 60000, true, 60000},   // 60 s
        {0.48, 60000, false, 60000}, // 65 s: within 10 s above: kept
        {0.458, 60000, true, 71004}, // 71 s: shown
        {0.9, 60000, true, 6667},    // smaller: shown
        {0.99999, 10, true, 1000},   // under a second: a second
    };
    // shown and last carry over from step to step, so the order of the rows matters: 65 s and 71 s
    // are both measured against the 60 s shown before them.
    bool shown = false;
    uint32_t last = 0x7fffffff;
    for (const Step& s : steps) {
        uint32_t r = 0;
        EXPECT_EQ(remaining_time_next(s.fraction, s.elapsed, shown, last, r), s.shown) << s.fraction;
        // The remaining value of a row that is not shown is not compared.
        if (s.shown) {
            // Two milliseconds of slack absorb the rounding.
            EXPECT_NEAR(double(r), double(s.remaining), 2.0) << s.fraction;
        }
    }
    // At completion before ever shown, and at 0: nothing.
    bool never = false;
    // At 1.0 no time is left, and at 0.0 the estimate would divide by zero.
    uint32_t l = 0x7fffffff, r = 0;
    EXPECT_FALSE(remaining_time_next(1.0, 5000, never, l, r));
    EXPECT_FALSE(remaining_time_next(0.0, 5000, never, l, r));
}

TEST_F(ProgressDialogTest, TheRemainingLineFollowsTheBar)
{
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    g_clock += 1000;
    progress_dialog_update(0.04);
    EXPECT_EQ(text_of(d->remaining_line), "");
    // 1000 + 59000 gives 60 s elapsed, and at one half as much again remains.
    g_clock += 59000;
    progress_dialog_update(0.5);
    EXPECT_EQ(text_of(d->remaining_line).rfind("Remaining: ", 0), 0u);
    EXPECT_EQ(d->last_remaining_ms, 60000u);
    EXPECT_TRUE(d->remaining_shown);
}

TEST_F(ProgressDialogTest, StepAndTheGlobalsWithoutADialog)
{
    // With no dialog open the calls must do nothing and return zero or false.
    EXPECT_EQ(progress_dialog_close(), 0u);
    EXPECT_FALSE(progress_dialog_step(1, 2));
    EXPECT_FALSE(progress_dialog_abort_requested());
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    g_clock += 1000;
    EXPECT_FALSE(progress_dialog_step(5, 0));
    EXPECT_FALSE(progress_dialog_step(5, -3));
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.0) << "a total below 1 changes nothing";
    // The clock has not moved since the refused steps, so 0.25 gets past the throttle only if they
    // did not count as updates.
    progress_dialog_step(1, 4);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.25);
    g_clock += 1234;
    // The close returns the time since the opening: 1000 + 1234.
    EXPECT_EQ(progress_dialog_close(), 2234u);
    EXPECT_EQ(progress_dialog_get(), nullptr);
}

TEST_F(ProgressDialogTest, AbortWithTheQuestionAnsweredResumeLeavesTheFlagClear)
{
    struct Row {
        uint32_t flags;
        int answer;
        bool aborted;
        size_t boxes;
    };
    const Row rows[] = {
        {0, 0, true, 0},                 // no question
        {PROGRESS_ASK_ABORT, 0, false, 1}, // Resume
        {PROGRESS_ASK_ABORT, 1, true, 1},  // Abort
    };
    for (const Row& r : rows) {
        g_boxes.clear();
        // Set before the command, because the question is asked while the command runs.
        answer_with(r.answer);
        ProgressDialog* d = open(r.flags);
        ASSERT_TRUE(d);
        d->command(PROGRESS_COMMAND_ABORT);
        EXPECT_EQ(progress_dialog_abort_requested(), r.aborted) << r.flags << " " << r.answer;
        EXPECT_EQ(g_boxes.size(), r.boxes);
        // The Resume row expects a clear flag right after the first row set it, so an abort must
        // not outlive its dialog.
        progress_dialog_close();
    }
    // The caption's close box asks to abort and keeps the window.
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    // False means that the window refused to close.
    EXPECT_FALSE(d->destroy(CLOSE_ASK));
    EXPECT_NE(d->hwnd, HWND(0));
    EXPECT_TRUE(progress_dialog_abort_requested());
    // The clock has not moved since the opening, so the abort is reported even at a moment when
    // the throttle may drop the update.
    EXPECT_TRUE(progress_dialog_update(0.5)) << "the update reports the abort";
    progress_dialog_abort_clear();
    EXPECT_FALSE(progress_dialog_abort_requested());
}

TEST_F(ProgressDialogTest, AWorkersReportsArriveAsPostsAndJobs)
{
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    g_clock += 1000;
    std::thread worker([d] {
        d->progress_update(0.75);
        d->text_set("file 3 of 4");
        d->status_text_set("Starting carol@example.org");
    });
    // Joined before the first pump, so the checks below see the dialog with the reports made but
    // not yet delivered.
    worker.join();
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.0) << "nothing touched from the worker";
    EXPECT_EQ(text_of(d->status_line), "Copying...") << "nothing touched from the worker";
    // Pumps until a round handles nothing.
    while (messages_pump() > 0) {
    }
    EXPECT_NEAR(d->bar.fraction, 0.75, 1e-9) << "the 32-bit parameter read as unsigned";
    EXPECT_EQ(text_of(d->detail_line), "file 3 of 4");
    EXPECT_EQ(text_of(d->status_line), "Starting carol@example.org");
    // The posted jobs wait for the timer.
    std::thread poster([d] {
        d->post_status("Copying again...");
        d->post_percent(0.125);
    });
    poster.join();
    // Draining the messages must not apply the posted jobs, as the unchanged status line shows.
    while (messages_pump() > 0) {
    }
    EXPECT_EQ(text_of(d->status_line), "Starting carol@example.org");
    g_clock += 300;
    // The timer is called by hand, 300 ms on and so past the 200 ms throttle.
    d->on_timer(int32_t(PROGRESS_TIMER));
    EXPECT_EQ(text_of(d->status_line), "Copying again...");
    // 0.125 is 12.5 percent, rounded to 13.
    EXPECT_NEAR(d->bar.fraction, 0.13, 1e-9) << "the percentage rounded";
}

TEST_F(ProgressDialogTest, TenWorkersReportWhileTheGuiThreadDrains)
{
    // Without the throttle the reports are not dropped for coming too close together.
    ProgressDialog* d = open(PROGRESS_NO_THROTTLE);
    ASSERT_TRUE(d);
    std::atomic<int> running{10};
    std::vector<std::thread> workers;
    // t is captured by value because the loop changes it. running can be a reference because the
    // threads are joined before it goes out of scope.
    for (int t = 0; t < 10; ++t)
        workers.emplace_back([d, t, &running] {
            for (int i = 1; i <= 200; ++i) {
                d->progress_update(i / 200.0);
                if (i % 10 == 0) {
                    d->text_set(("worker " + std::to_string(t)).c_str());
                    d->text_set_w(u"wide text");
                    d->post_status("status");
                    d->post_percent(i / 200.0);
                }
            }
            running.fetch_sub(1);
        });
    // Pumping and applying while the workers still report makes both routes run against concurrent
    // writers.
    while (running.load() > 0) {
        messages_pump();
        d->jobs_apply();
    }
    for (auto& t : workers)
        t.join();
    // Reports made after the last round of the loop above may still be waiting, so both routes are
    // drained again after the joins.
    while (messages_pump() > 0) {
    }
    d->jobs_apply();
    EXPECT_EQ(text_of(d->status_line), "status");
    // Which worker reports last is not fixed, so only the lower bound is checked; the smallest
    // report is 1 / 200.
    EXPECT_GT(d->bar.fraction, 0.0);
}

TEST_F(ProgressDialogTest, PauseButtonTogglesItsText)
{
    ProgressDialog* d = open();
    ASSERT_TRUE(d);
    ButtonControl* b = d->pause_button_add();
    ASSERT_TRUE(b);
    // Built from the length, so it does not rely on a terminating zero.
    auto text = [b] { return std::string(b->text.data ? b->text.data : "", size_t(b->text.length)); };
    EXPECT_EQ(text(), "Pause");
    d->command(PROGRESS_COMMAND_PAUSE);
    EXPECT_TRUE(d->flags & PROGRESS_PAUSED);
    EXPECT_EQ(text(), "Unpause");
    // The shortcut must take the same path as the command and switch the pause back off.
    EXPECT_TRUE(d->key_hook(0x10000000, 0)) << "its shortcut key";
    EXPECT_FALSE(d->flags & PROGRESS_PAUSED);
    EXPECT_EQ(text(), "Pause");
    EXPECT_EQ(d->extra_pressed[0], 1);
}

} // namespace
} // namespace kx
