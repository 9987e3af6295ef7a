// Simulated sending: nothing is transmitted, and about half of the
// messages fail with code 4540 "Simulated".

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace massmail_test;

TEST(MassMailSimulation, AboutHalfFailWithTheSimulatedCode)
{
    CountingOperation op;
    op.simulation = true;
    constexpr int workers = 8, each = 3;
    std::vector<std::unique_ptr<EmailJob>> jobs;
    // The workers share the operation and its result queue, while each has its own job and its own
    // messages, made before the threads start.
    std::vector<std::vector<Email*>> messages(workers);
    for (int w = 0; w < workers; ++w) {
        jobs.push_back(std::make_unique<EmailJob>());
        jobs.back()->operation = &op;
        jobs.back()->index = w;
        for (int i = 0; i < each; ++i) {
            Email* m = op.email_new();
            m->recipients.add(mm_string("someone@example.test"));
            messages[size_t(w)].push_back(m);
        }
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            EmailJob& job = *jobs[size_t(w)];
            int number = 0;
            for (Email* m : messages[size_t(w)]) {
                // A failed ASSERT leaves just this worker's lambda, not the test. Each message
                // takes one round of assign, job_send and job_done before the same job gets the
                // next, numbered from 1.
                ASSERT_TRUE(job.assign(m, ++number));
                op.job_send(job);
                job.job_done();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    int failures = 0, successes = 0;
    kx::IterState walk;
    op.result_queue.iter_start(walk);
    // The walk reads the results without taking them out, and comes after the join so that no
    // worker adds to the queue meanwhile.
    while (const SendResult* r = op.result_queue.iter_next(walk)) {
        if (r->success) {
            ++successes;
            EXPECT_EQ(r->email->recipient_flag_get(0), 1);
        } else {
            ++failures;
            EXPECT_EQ(r->email->error_code, 4540u);
            EXPECT_EQ(mm_text(r->email->error_brief), "Simulated");
        }
    }
    // 8 × 3 = 24 results, one for each message: none may be lost when several workers queue at
    // once.
    EXPECT_EQ(successes + failures, workers * each);
    // 24 fair coins: fewer than 3 of either side has a chance below 1 in 40,000.
    EXPECT_GE(failures, 3);
    EXPECT_GE(successes, 3);
    // The drain comes after the walk because it releases the messages that the walk reads through
    // r->email.
    op.result_queue_drain();
    EXPECT_EQ(op.message_successes, successes);
    EXPECT_EQ(op.message_failures, failures);
    EXPECT_TRUE(op.messages.empty());
}
