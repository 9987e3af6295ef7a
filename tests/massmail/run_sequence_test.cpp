// The run sequence around a scripted main loop: the throttle step by
// threads, start's refusals, the repetitions and what ends them, the
// restart after a discarded preview, "Wait Until" (past, in preview mode,
// aborted while it waits) and the Post-Send Script after an abort.

#include "massmail_test_support.h"

#include "core/threads/kx_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

class ScriptedRun : public SendOperation {
public:
    std::vector<int> results; // what the main loop answers, in turn (then the last)
    std::vector<bool> preview_seen;
    std::function<void(ScriptedRun&)> during; // runs inside each main loop
    std::function<bool()> abort_asked;
    int loops = 0, finished = 0, pumps = 0;
    bool wait_abort = false; // the wait between repetitions is aborted
    ScriptedRun()
    {
        log.collect();
        rejection_reasons.init(8);
        failure_reasons.init(8);
        validated = true;
    }
    std::string log_text() const { return mm_text(log.collected); }

protected:
    int main_loop() override
    {
        preview_seen.push_back(preview_mode);
        if (during)
            during(*this);
        const int r = results.empty() ? 0 : results[std::min<size_t>(loops, results.size() - 1)];
        ++loops;
        return r;
    }
    void on_finished() override { ++finished; }
    void pump(int) override { ++pumps; }
    bool repeat_wait_progress(uint32_t, uint32_t) override { return wait_abort; }
    bool abort_requested() override { return abort_asked && abort_asked(); }
};

} // namespace

TEST(RunSequence, TheThrottleStepFollowsTheThreads)
{
    const std::pair<int, int> rows[] = {{1, 133}, {9, 133}, {10, 175}, {49, 175}, {50, 250}, {124, 250}, {125, 333}};
    for (const auto& [threads, step] : rows)
        EXPECT_EQ(throttle_wait_step_for(threads), step) << threads;
    ScriptedRun op;
    op.threads = 60;
    EXPECT_EQ(op.start(), 0);
    EXPECT_EQ(op.throttle_wait_step, 250);
    EXPECT_FALSE(op.running);
    EXPECT_EQ(op.finished, 1);
    op.running = true;
    EXPECT_EQ(op.start(), SEND_ALREADY_RUNNING);
    op.running = false;
    op.validated = false;
    EXPECT_EQ(op.start(), SEND_NOT_VALIDATED);
    EXPECT_EQ(op.finished, 1);
}

TEST(RunSequence, RepetitionsAndWhatEndsThem)
{
    const struct {
        const char* note;
        std::vector<int> results;
        int limit;
        bool test_mode;
        int loops;
        int result;
    } rows[] = {
        {"3 keeps repeating to the limit", {3}, 3, false, 3, 3},
        {"5 stops after its run", {0, 5}, 4, false, 2, 5},
        {"a limit of 1 runs once", {0}, 1, false, 1, 0},
        {"test mode runs once", {0}, 5, true, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        ScriptedRun op;
        op.results = r.results;
        op.repeat_interval = 0.0005; // 30 ms
        op.repeat_limit = r.limit;
        op.test_mode = r.test_mode;
        EXPECT_EQ(op.start(), r.result);
        EXPECT_EQ(op.loops, r.loops);
        EXPECT_EQ(op.finished, 1);
    }
    // An abort while waiting between repetitions answers 1.
    ScriptedRun op;
    op.repeat_interval = 0.05; // 3 s
    op.repeat_limit = 5;
    op.wait_abort = true;
    EXPECT_EQ(op.start(), 1);
    EXPECT_EQ(op.loops, 1);
    EXPECT_TRUE(op.aborted_between_repetitions);
}

TEST(RunSequence, ADiscardedPreviewRunsAgainWithoutItsOwnExclusions)
{
    ScriptedRun op;
    op.results = {13, 0};
    op.preview_mode = true;
    op.exclusions.init(8);
    (void)op.exclusions.set(mm_string("loaded@example.test"), true);
    op.during = [](ScriptedRun& self) {
        if (self.loops == 0)
            (void)self.exclusions.set(mm_string("added@example.test"), false);
    };
    EXPECT_EQ(op.start(), 0);
    EXPECT_EQ(op.preview_seen, (std::vector<bool>{true, false}));
    EXPECT_NE(op.exclusions.find_value(mm_string("loaded@example.test")), nullptr);
    EXPECT_EQ(op.exclusions.find_value(mm_string("added@example.test")), nullptr);
}

TEST(RunSequence, WaitUntilAndItsAbort)
{
    // In the past: no wait, and the setting is emptied.
    ScriptedRun past;
    past.wait_until.set_now();
    past.wait_until.add_seconds(-60);
    EXPECT_EQ(past.start(), 0);
    EXPECT_EQ(past.loops, 1);
    EXPECT_TRUE(past.wait_until.date.is_invalid());
    // In preview mode it is ignored and kept.
    ScriptedRun preview;
    preview.preview_mode = true;
    preview.wait_until.set_now();
    preview.wait_until.add_seconds(3600);
    EXPECT_EQ(preview.start(), 0);
    EXPECT_FALSE(preview.wait_until.date.is_invalid());
    // An hour ahead, aborted while it waits: the front end was pumped, the
    // abort seen within a second, and the main loop never ran.
    ScriptedRun waiting;
    waiting.wait_until.set_now();
    waiting.wait_until.add_seconds(3600);
    const auto started = std::chrono::steady_clock::now();
    waiting.abort_asked = [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300); };
    EXPECT_EQ(waiting.start(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(waiting.loops, 0);
    EXPECT_GT(waiting.pumps, 0);
}

TEST(RunSequence, ThePostSendScriptAfterAnAbortNeedsASentMessage)
{
    for (int sent : {0, 1}) {
        SCOPED_TRACE(sent);
        ScriptedRun op;
        op.post_send_script = mm_string("[[log(\"POST:\" + -MessageSuccesses- + \"\\r\\n\")]]");
        op.results = {1};
        op.during = [sent](ScriptedRun& self) {
            self.aborted_flag = true;
            self.message_successes = sent;
        };
        EXPECT_EQ(op.start(), 1);
        const std::string log = op.log_text();
        EXPECT_EQ(log.find("POST:") != std::string::npos, sent == 1) << log;
        EXPECT_EQ(log.find("Running Post-Send Script...\r\n") != std::string::npos, sent == 1) << log;
    }
    // A run that ends with 5 runs no Post-Send Script.
    ScriptedRun stopped;
    stopped.post_send_script = mm_string("[[log(\"POST\")]]");
    stopped.results = {5};
    stopped.message_successes = 3;
    EXPECT_EQ(stopped.start(), 5);
    EXPECT_EQ(stopped.log_text().find("POST"), std::string::npos);
}

// The run's priorities: the thread is lowered while the main loop runs and
// put back to normal afterwards; the level 3 asks for no change at all.
TEST(RunSequence, PrioritiesHoldForTheMainLoopOnly)
{
    int during = -1;
    ScriptedRun op;
    op.thread_priority = 2;
    op.during = [&during](ScriptedRun&) { during = kx::thread_priority_get(); };
    const int before = kx::thread_priority_get();
    EXPECT_EQ(op.start(), 0);
    EXPECT_EQ(during, 2) << "below normal while the loop runs";
    // Raising a thread's priority again needs the right to; where the
    // process has it the thread is back at normal.
    if (geteuid() == 0) {
        EXPECT_EQ(kx::thread_priority_get(), 3);
    }
    ScriptedRun unchanged;
    unchanged.during = [&during](ScriptedRun&) { during = kx::thread_priority_get(); };
    (void)kx::thread_priority_set(before);
    EXPECT_EQ(unchanged.start(), 0);
    EXPECT_EQ(during, kx::thread_priority_get()) << "level 3 leaves the priority alone";
}
