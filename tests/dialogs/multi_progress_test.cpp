// The multi-thread progress window headless on the test clock: its actions
// applied at the tick, the early drain, rows outside the window, the abort
// buttons, and ten workers posting while the GUI thread ticks.

#include "dialogs/kx_multi_progress.h"

#include "tests/dialogs/long_operation_world.h"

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

// Posts from the worker calls wait in the window's actions queue and reach the controls when
// on_timer drains it. The tests post, move g_clock by hand and call on_timer, so no real waiting
// is needed: tick steps 201 ms to make a drain due, while the early-drain test steps 10 ms to stay
// under it. thread_rows_build comes first, as the rows are what the posts change. Abort commands
// enter through command, show at once in the flags, and are checked on the buttons after the next
// tick.
class MultiProgressTest : public LongOperationTest {
public:
    // The clock moved past the tick's 200 ms, then the timer's tick.
    static void tick(MultiProgressWindow& m)
    {
        g_clock += 201;
        m.on_timer(int32_t(MULTI_TIMER));
    }
};

TEST_F(MultiProgressTest, OpensWithIdleRowsAndAppliesActionsAtTheTick)
{
    MultiProgressWindow m;
    ASSERT_TRUE(m.thread_rows_build(&w));
    ASSERT_EQ(m.threads.size(), 10u);
    EXPECT_EQ(text_of(m.threads[0]->label), "Thread 1:");
    EXPECT_EQ(text_of(m.threads[9]->label), "Thread 10:");
    EXPECT_EQ(text_of(m.threads[4]->state), "Idle");
    EXPECT_TRUE(m.threads[4]->abort_button.flag_test(CONTROL_DISABLED));
    m.thread_progress_verifying_status();
    m.thread_text_set(4, "http://example.com/a");
    m.thread_fraction_set(4, 0.5);
    // Nothing before the tick... the window's own thread drains at 950 only.
    EXPECT_EQ(text_of(m.threads[4]->state), "Idle");
    tick(m);
    EXPECT_EQ(text_of(m.status_line), "Verifying links...");
    EXPECT_EQ(text_of(m.threads[4]->state), "http://example.com/a");
    EXPECT_FALSE(m.threads[4]->abort_button.flag_test(CONTROL_DISABLED));
    EXPECT_DOUBLE_EQ(m.threads[4]->bar.fraction, 0.5);
    // Idle resets the whole row and not just its text: the bar falls from 0.5 to 0 and the abort
    // button is disabled again.
    m.thread_idle(4);
    tick(m);
    EXPECT_EQ(text_of(m.threads[4]->state), "Idle");
    EXPECT_DOUBLE_EQ(m.threads[4]->bar.fraction, 0.0);
    EXPECT_TRUE(m.threads[4]->abort_button.flag_test(CONTROL_DISABLED));
}

TEST_F(MultiProgressTest, RowsOutsideTheWindowAreIgnored)
{
    MultiProgressWindow m;
    ASSERT_TRUE(m.thread_rows_build(&w));
    // With ten rows, 10 is the first index past the end and -1 the one before the start.
    for (int row : {12, -1, 10, 1024, 5000}) {
        m.thread_state_set(row, "nowhere");
        m.thread_text_set(row, "nowhere");
        m.thread_fraction_set(row, 0.7);
        m.thread_abort_button_disable(row);
    }
    tick(m);
    EXPECT_EQ(m.actions.count(), 0u);
    for (auto& row : m.threads) {
        EXPECT_EQ(text_of(row->state), "Idle");
        EXPECT_DOUBLE_EQ(row->bar.fraction, 0.0);
    }
}

TEST_F(MultiProgressTest, A950thPostFromAWorkerDrainsAtTheNextTick)
{
    MultiProgressWindow m;
    ASSERT_TRUE(m.thread_rows_build(&w));
    // This drain sets the time from which the 200 ms count, so the timer call 10 ms later comes
    // too early.
    tick(m);
    std::thread first([&m] {
        for (int i = 0; i < 949; ++i)
            m.thread_state_set(i % 10, "busy");
    });
    first.join();
    g_clock += 10;
    m.on_timer(int32_t(MULTI_TIMER));
    EXPECT_EQ(m.actions.count(), 949u) << "within 200 ms of the last tick nothing drains";
    // Only 20 ms have passed since the last drain when the next timer call comes, so the count of
    // 950 and not the clock must be what empties the queue.
    std::thread second([&m] { m.thread_state_set(0, "the 950th"); });
    second.join();
    g_clock += 10;
    m.on_timer(int32_t(MULTI_TIMER));
    EXPECT_EQ(m.actions.count(), 0u) << "the 950th moved the tick back";
    EXPECT_EQ(text_of(m.threads[0]->state), "the 950th");
    // Past a full ring the 1001st is dropped.
    std::thread third([&m] {
        // i runs from 0 to 1000 and the ring holds 1000 actions, so "n1000" finds no room. The
        // newest post is lost, not the oldest, which is why the row ends at "n999".
        for (int i = 0; i < 1001; ++i)
            m.thread_state_set(1, ("n" + std::to_string(i)).c_str());
    });
    third.join();
    EXPECT_EQ(m.actions.count(), 1000u);
    tick(m);
    EXPECT_EQ(text_of(m.threads[1]->state), "n999");
}

TEST_F(MultiProgressTest, AbortOperationAsksAndThenOnlyOnce)
{
    MultiProgressWindow m;
    ASSERT_TRUE(m.thread_rows_build(&w));
    answer_with(0);
    m.command(MULTI_COMMAND_ABORT_ALL);
    EXPECT_FALSE(m.aborting.load()) << "Resume";
    answer_with(1);
    m.command(MULTI_COMMAND_ABORT_ALL);
    EXPECT_TRUE(m.aborting.load());
    tick(m);
    EXPECT_EQ(std::string(m.abort_all_button.text.data, size_t(m.abort_all_button.text.length)), "Aborting...");
    EXPECT_TRUE(m.abort_all_button.flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(m.pause_button.flag_test(CONTROL_DISABLED));
    // The earlier presses left their question boxes recorded; emptying the list lets a further
    // question show.
    g_boxes.clear();
    m.command(MULTI_COMMAND_ABORT_ALL);
    EXPECT_TRUE(g_boxes.empty()) << "a second press does nothing while aborting";
}

TEST_F(MultiProgressTest, ARowsAbortButtonSetsItsFlag)
{
    MultiProgressAbortWindow m;
    ASSERT_TRUE(m.thread_rows_build(&w));
    m.thread_text_set(3, "working");
    tick(m);
    EXPECT_FALSE(m.threads[3]->abort_button.flag_test(CONTROL_DISABLED));
    // A row's command is the base plus the row's index, so this must raise the flag of row 3 and
    // leave row 2 alone.
    m.command(MULTI_COMMAND_ABORT_ROW + 3);
    EXPECT_TRUE(m.thread_abort_requested(3));
    EXPECT_FALSE(m.thread_abort_requested(2));
    EXPECT_FALSE(m.thread_abort_requested(12));
    tick(m);
    EXPECT_TRUE(m.threads[3]->abort_button.flag_test(CONTROL_DISABLED));
    m.command(MULTI_COMMAND_ABORT_ROW + 10); // no such row
    EXPECT_FALSE(m.thread_abort_requested(10));
}

TEST_F(MultiProgressTest, TenWorkersPostWhileTheGuiThreadTicks)
{
    MultiProgressWindow m;
    m.overall_bar = std::make_unique<ProgressBarControl>();
    m.overall_label = std::make_unique<TextControl>();
    ASSERT_TRUE(m.thread_rows_build(&w));
    std::atomic<int> running{10};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 10; ++t)
        workers.emplace_back([&m, &running, &done, t] {
            // The workers keep the ring from filling, so that nothing they
            // post is dropped and the end state is known.
            auto room = [&m] {
                // Stopping at 900 leaves 100 of the ring's 1000 places for what ten workers may
                // post between one check and the next.
                while (m.actions.count() > 900)
                    std::this_thread::yield();
            };
            for (int i = 0; i < 300; ++i) {
                room();
                m.thread_text_set(t, ("link " + std::to_string(i)).c_str());
                m.thread_fraction_set(t, (i + 1) / 300.0);
                // fetch_add returns the count before the step, hence the + 1: the numbers run from
                // 1 to 3000, ten workers by 300 links.
                m.overall_step(uint64_t(done.fetch_add(1) + 1), 3000);
            }
            room();
            m.thread_state_set(t, "finished");
            // Counted down after the last post, so once running is 0 the workers have nothing more
            // to queue.
            running.fetch_sub(1);
        });
    // The ticks must go on while workers run, since a worker waiting in room is freed only by a
    // drain.
    while (running.load() > 0)
        tick(m);
    for (auto& t : workers)
        t.join();
    tick(m);
    tick(m);
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(text_of(m.threads[size_t(t)]->state), "finished") << t;
        EXPECT_DOUBLE_EQ(m.threads[size_t(t)]->bar.fraction, 1.0) << t;
    }
    // Two workers can take their step numbers in one order and post them in the other, so the last
    // step applied need not be 3000 and no exact value is checked.
    EXPECT_GT(m.overall_bar->fraction, 0.0);
}

} // namespace
} // namespace kx
