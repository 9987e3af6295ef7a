#include "client/ui_queue.h"
#include "client/worker_queues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace ostrel;
using kx::GenericCommand;
using kx::JobQueue;
using kx::String;

namespace {

std::string text_of(const GenericCommand& job) { return std::string(job.text.data ? job.text.data : "", job.text.length); }

// Empty and signalled: wait returns at once, and the first get finds nothing.
bool empty_and_signalled(JobQueue& queue)
{
    queue.wait();
    GenericCommand job;
    return !queue.get(job);
}

void start_values_child()
{
    const struct {
        const char* name;
        JobQueue& queue;
    } queues[] = {
        {"ui_queue", ui_queue},
        {"receive_queue", receive_queue},
        {"send_queue", send_queue},
        {"spam_filter_queue", spam_filter_queue},
    };
    int failures = 0;
    for (const auto& q : queues)
        if (!empty_and_signalled(q.queue)) {
            std::fprintf(stderr, "[failed] %s is not empty and signalled\n", q.name);
            ++failures;
        }
    std::exit(failures == 0 ? 0 : 1);
}

TEST(ClientQueuesDeathTest, EmptyAndSignalledBeforeAnyCodeRuns)
{
    // A fresh process: the queues as the program's start finds them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_values_child(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("[failed]")));
}

TEST(UiQueue, PostsBuildTheJobs)
{
    GenericCommand job;
    while (ui_queue.get(job)) {
    }
    ui_queue_post(100, 1, 2, "line");
    String progress;
    progress.set("50%", 3);
    ui_queue_post_16440(3, 4, progress);
    String report;
    report.set("report", 6);
    ui_queue_post_16532(report);

    ASSERT_TRUE(ui_queue.get(job));
    EXPECT_EQ(job.command, 100u);
    EXPECT_EQ(job.a, 1);
    EXPECT_EQ(job.b, 2);
    EXPECT_EQ(text_of(job), "line");
    ASSERT_TRUE(ui_queue.get(job));
    EXPECT_EQ(job.command, 16440u);
    EXPECT_EQ(job.a, 3);
    EXPECT_EQ(job.b, 4);
    EXPECT_EQ(text_of(job), "50%");
    EXPECT_EQ(progress.length, 3); // copied
    ASSERT_TRUE(ui_queue.get(job));
    EXPECT_EQ(job.command, 16532u);
    EXPECT_EQ(text_of(job), "report");
    EXPECT_EQ(report.length, 0); // taken over
    EXPECT_FALSE(ui_queue.get(job));
}

TEST(ClientQueuesDeathTest, AWorkerStillRunningAtExitKeepsItsQueues)
{
    // The process exits while a worker still posts to the queues: they must
    // not be torn down under it (the sanitizer tree reports any use of a
    // destroyed queue).
    EXPECT_EXIT(
        {
            static std::atomic<int> rounds{0};
            std::thread([] {
                GenericCommand job;
                for (;;) {
                    for (JobQueue* q : {&ui_queue, &receive_queue, &send_queue, &spam_filter_queue}) {
                        q->post_text(1, "progress");
                        q->get(job);
                    }
                    ++rounds;
                }
            }).detach();
            while (rounds.load() < 100)
                std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
