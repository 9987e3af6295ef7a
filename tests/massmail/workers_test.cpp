// The operation's worker slots: messages handed to at most `threads`
// workers, what the log says when threads cannot be made, and the run's end
// when not one can.

#include "massmail_test_support.h"

#include "platform/threads/pf_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using namespace massmail_test;
using kx::pf_thread_start_fn;
using kx::pf_thread_start_hook_set;

namespace {

class SendingOperation : public CountingOperation {
public:
    std::atomic<int> sent{0};
    std::atomic<int> configured{0};
    std::atomic<int> finished{0};
    std::atomic<bool> hold{false}; // workers stay on their message while set
    void job_send(EmailJob& job) override
    {
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (job.email)
            ++sent;
    }
    void job_smtp_configure(EmailJob&) override { ++configured; }
    void worker_finished(int) override { ++finished; }
};

std::atomic<int> g_starts{0};
std::atomic<int> g_fail_from{0};
int failing_start(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    if (++g_starts >= g_fail_from.load())
        return EAGAIN;
    return pthread_create(id, attr, start, arg);
}

template <class F>
bool eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for a free worker and gives it the message, as the hand-out does.
bool hand_out(SendingOperation& op, Email* message, int number)
{
    for (int tries = 0; tries < 20000; ++tries) {
        if (EmailJob* job = op.job_get_free()) {
            job->email = message;
            job->assign_held(number);
            job->lock.leave();
            return true;
        }
        if (op.threads == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(MassMailWorkers, FiveMessagesOnThreeWorkers)
{
    SendingOperation op;
    op.threads = 3;
    Email messages[5];
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(hand_out(op, &messages[i], i + 1));
    EXPECT_LE(op.jobs.size(), 3u);
    EXPECT_TRUE(eventually([&] { return op.sent.load() == 5; }));
    EXPECT_EQ(op.configured.load(), static_cast<int>(op.jobs.size())) << "each new slot configured once";
    for (size_t i = 0; i < op.jobs.size(); ++i) {
        EXPECT_EQ(op.jobs[i].operation, &op);
        EXPECT_EQ(op.jobs[i].index, static_cast<int32_t>(i));
    }
    // A narrowed slot is configured again before its next message.
    ASSERT_TRUE(eventually([&] { return op.jobs[0].state_get() == JOB_IDLE; }));
    op.jobs[0].reconfigure = true;
    const int before = op.configured.load();
    EmailJob* job = op.job_get_free();
    ASSERT_EQ(job, &op.jobs[0]);
    job->lock.leave();
    EXPECT_EQ(op.configured.load(), before + 1);
    EXPECT_FALSE(op.jobs[0].reconfigure);
    op.jobs.quit_all();
    for (size_t i = 0; i < op.jobs.size(); ++i)
        EXPECT_TRUE(op.jobs[i].wait_ended(20000));
    EXPECT_EQ(op.finished.load(), static_cast<int>(op.jobs.size()));
}

TEST(MassMailWorkers, AThreadThatCannotBeMadeLowersTheLimit)
{
    SendingOperation op;
    op.log.collect();
    op.threads = 3;
    Email messages[2];
    g_starts = 0;
    g_fail_from = 3;
    const pf_thread_start_fn saved = pf_thread_start_hook_set(failing_start);
    // The first two stay busy, so the third message asks for a third slot.
    op.hold = true;
    ASSERT_TRUE(hand_out(op, &messages[0], 1));
    ASSERT_TRUE(hand_out(op, &messages[1], 2));
    EXPECT_EQ(op.job_get_free(), nullptr);
    (void)pf_thread_start_hook_set(saved);
    EXPECT_EQ(op.job_get_free(), nullptr) << "later calls never try again";
    op.hold = false;
    EXPECT_EQ(op.threads, 2);
    EXPECT_EQ(op.jobs.size(), 2u);
    EXPECT_NE(mm_text(op.log.collected).find("The system could not create more than 2 threads.\r\n"), std::string::npos)
        << mm_text(op.log.collected);
    EXPECT_FALSE(op.fatal_error);
    EXPECT_TRUE(eventually([&] { return op.sent.load() == 2; }));
}

TEST(MassMailWorkers, NoThreadAtAllEndsTheRun)
{
    SendingOperation op;
    op.log.collect();
    op.threads = 4;
    g_starts = 0;
    g_fail_from = 1;
    const pf_thread_start_fn saved = pf_thread_start_hook_set(failing_start);
    EXPECT_EQ(op.job_get_free(), nullptr);
    (void)pf_thread_start_hook_set(saved);
    EXPECT_EQ(op.threads, 0);
    EXPECT_TRUE(op.jobs.empty());
    EXPECT_EQ(mm_text(op.log.error_text).rfind("The system could not create any thread.", 0), 0u)
        << mm_text(op.log.error_text);
    EXPECT_TRUE(op.fatal_error);
    EXPECT_EQ(op.terminal_status, TERMINAL_NO_THREAD) << "the hand-out stops instead of waiting for ever";
    EXPECT_EQ(mm_text(op.terminal_error_text), "The system could not create any thread.");
}

} // namespace

namespace {

// The banner through the merge language's log_banner(), in a collecting
// log: the rule, the operation header, the project and the rule.
TEST(MassMailBanner, TheBuiltInWritesTheFramedBanner)
{
    for (const bool project : {false, true}) {
        SCOPED_TRACE(project ? "a project" : "no project");
        CountingOperation op;
        op.host = &op;
        op.log.collect();
        if (project)
            op.project_name_text = mm_string("  Spring Sale");
        kx::String text = mm_string("[[log_banner()]]");
        EXPECT_EQ(op.text_run(text, false, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE), 0) << mm_text(op.log.error_text);
        const std::string log = mm_text(op.log.collected);
        const std::string rule = "=====================================\r\n";
        EXPECT_EQ(log.rfind(rule, 0), 0u) << log;
        EXPECT_EQ(log.substr(log.size() - rule.size() - 2), rule + "\r\n") << log;
        EXPECT_NE(log.find("Send Operation"), std::string::npos) << log;
        EXPECT_EQ(log.find("\r\n\r\n"), log.size() - 4) << "no empty line inside: " << log;
        EXPECT_EQ(log.find("Project:  ") != std::string::npos, project) << log;
        if (project) {
            EXPECT_NE(log.find("Project:    Spring Sale\r\n" + rule), std::string::npos) << log;
        }
    }
}

} // namespace
