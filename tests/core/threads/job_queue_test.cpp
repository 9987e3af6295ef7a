#include "core/threads/kx_job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

// Joins the threads, or ends the test program when they have not all
// finished within the limit: a lost wake-up shows as a failure, not a hang.
void join_within(std::vector<std::thread>& threads, std::atomic<int>& done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (done.load() < static_cast<int>(threads.size())) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "threads still blocked after %d s: a wake-up was lost\n", seconds);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& t : threads)
        t.join();
}

std::string text_of(const GenericCommand& job) { return std::string(job.text.data ? job.text.data : "", job.text.length); }

TEST(JobQueue, GetOnAnEmptyQueueFailsAndTheNextWaitBlocksUntilAPut)
{
    for (bool front : {false, true}) {
        SCOPED_TRACE(front ? "put_front" : "put");
        JobQueue q;
        GenericCommand job;
        EXPECT_FALSE(q.get(job)); // resets the signal
        std::atomic<bool> woke{false};
        std::thread consumer([&] {
            q.wait();
            woke = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(woke.load());
        if (front)
            q.put_front(GenericCommand(7));
        else
            q.put(GenericCommand(7));
        consumer.join();
        EXPECT_TRUE(woke.load());
        ASSERT_TRUE(q.get(job));
        EXPECT_EQ(job.command, 7u);
    }
}

TEST(JobQueue, WaitLeavesTheQueueSignalledUntilGetFindsItEmpty)
{
    JobQueue q;
    q.post_int(1, 10);
    q.post_int(2, 20);
    q.wait(); // returns at once, and does not use up the signal
    q.wait();
    GenericCommand job;
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 1u);
    EXPECT_EQ(job.a, 10);
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 2u);
    EXPECT_EQ(job.a, 20);
    q.wait(); // still signalled: no get has found the list empty yet
    EXPECT_FALSE(q.get(job));
}

TEST(JobQueue, PutFrontJobsComeFirst)
{
    JobQueue q;
    q.post(1);
    q.post(2);
    q.put_front(GenericCommand(3));
    q.put_front(GenericCommand(4));
    q.post(5);
    std::vector<uint32_t> order;
    GenericCommand job;
    while (q.get(job))
        order.push_back(job.command);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 3, 1, 2, 5}));
}

TEST(JobQueue, PostingOperationsBuildTheJob)
{
    JobQueue q;
    // A long text travels in its own buffer, from the poster to the taker.
    const std::string long_text(2000, 'x');
    String s;
    s.set(long_text.data(), 2000);
    const char* buffer = s.data;
    q.post_text(11, "text");
    q.post_int_text(12, -3, "int text");
    String copied;
    copied.set("copied", 6);
    q.post_string(13, copied);
    q.post_kind1(5, 6, s);
    q.post_text(14, nullptr);

    GenericCommand job;
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 11u);
    EXPECT_EQ(text_of(job), "text");
    EXPECT_EQ(job.a, 0);
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 12u);
    EXPECT_EQ(job.a, -3);
    EXPECT_EQ(text_of(job), "int text");
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 13u);
    EXPECT_EQ(text_of(job), "copied");
    EXPECT_EQ(copied.length, 6); // a copy: the source keeps its text
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 1u);
    EXPECT_EQ(job.a, 5);
    EXPECT_EQ(job.b, 6);
    EXPECT_EQ(job.c, 0);
    EXPECT_EQ(text_of(job), long_text);
    EXPECT_EQ(job.text.data, buffer);
    EXPECT_EQ(s.data, nullptr);
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(job.command, 14u);
    EXPECT_EQ(job.text.length, 0);
}

TEST(JobQueue, WordsCarryPointersWhole)
{
    JobQueue q;
    int object = 0;
    GenericCommand out(9, 0, 0, reinterpret_cast<intptr_t>(&object));
    out.a = INTPTR_MIN;
    out.b = INTPTR_MAX;
    q.put(out);
    GenericCommand job;
    ASSERT_TRUE(q.get(job));
    EXPECT_EQ(reinterpret_cast<int*>(job.c), &object);
    EXPECT_EQ(job.a, INTPTR_MIN);
    EXPECT_EQ(job.b, INTPTR_MAX);
}

TEST(JobQueue, ManyJobsWrapTheRingInOrder)
{
    JobQueue q;
    GenericCommand job;
    int next_in = 0;
    int next_out = 0;
    // Interleaved bursts so that the ring's head walks around its storage.
    for (int round = 0; round < 200; ++round) {
        for (int k = 0; k < round % 7 + 1; ++k)
            q.post_int(1, next_in++);
        for (int k = 0; k < round % 5 + 1 && q.get(job); ++k)
            ASSERT_EQ(job.a, next_out++);
    }
    while (q.get(job))
        ASSERT_EQ(job.a, next_out++);
    EXPECT_EQ(next_out, next_in);
}

// One job object taken out again and again: each text comes out whole,
// short or long, empty after a long one, and the queue reuses its slots.
TEST(JobQueue, TextsOfEveryLengthComeOutWholeThroughOneJob)
{
    JobQueue q;
    const int lengths[] = {12, 0, 1, 1023, 1024, 1500, 5000, 0, 3, 12, 70000, 12};
    std::vector<std::string> texts;
    for (int n : lengths) {
        std::string t;
        for (int i = 0; i < n; ++i)
            t += static_cast<char>('a' + (i * 7 + n) % 26);
        texts.push_back(t);
    }
    GenericCommand job;
    for (int round = 0; round < 3; ++round) {
        for (size_t k = 0; k < texts.size(); ++k) {
            GenericCommand in(5, static_cast<intptr_t>(k));
            in.text.set(texts[k].data(), static_cast<int>(texts[k].size()));
            q.put(in);
            // Every other job waits a turn, so gets meet a backlog too.
            if (k % 2 == 1)
                continue;
            ASSERT_TRUE(q.get(job));
            ASSERT_EQ(text_of(job), texts[static_cast<size_t>(job.a)]);
        }
        while (q.get(job))
            ASSERT_EQ(text_of(job), texts[static_cast<size_t>(job.a)]);
    }
}

TEST(JobQueue, TheElementTypeIsNamedInBoundsMessages)
{
    EXPECT_STREQ(type_name<GenericCommand>(), "GenericCommand");
}

// Several producers and consumers; every job carries (producer, sequence).
// Each consumer follows the documented loop: get until false, then wait.
// Afterwards every job must have been seen exactly once, and each
// consumer must have seen each producer's jobs in the order they were put.
TEST(JobQueue, StressNoJobIsLostOrSeenTwice)
{
    constexpr int k_producers = 4;
    constexpr int k_consumers = 4;
    constexpr int k_per_producer = 50000;
    constexpr uint32_t k_job = 1;
    constexpr uint32_t k_quit = 11140;

    JobQueue q;
    std::vector<std::vector<unsigned char>> seen(k_producers, std::vector<unsigned char>(k_per_producer, 0));
    std::atomic<bool> order_ok{true};
    std::atomic<long> total{0};
    std::atomic<int> consumers_done{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < k_consumers; ++c)
        consumers.emplace_back([&] {
            std::vector<intptr_t> last(k_producers, -1);
            GenericCommand job;
            for (;;) {
                while (q.get(job)) {
                    if (job.command == k_quit) {
                        ++consumers_done;
                        return;
                    }
                    const auto p = static_cast<size_t>(job.a);
                    if (job.b <= last[p])
                        order_ok = false;
                    last[p] = job.b;
                    // Each slot is written by the one consumer that took the job.
                    ++seen[p][static_cast<size_t>(job.b)];
                    if (job.text.length != 4 || std::memcmp(job.text.data, "job!", 4) != 0)
                        order_ok = false;
                    ++total;
                }
                q.wait();
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < k_producers; ++p)
        producers.emplace_back([&q, p] {
            GenericCommand job(k_job, p);
            job.text.set("job!", 4);
            for (int i = 0; i < k_per_producer; ++i) {
                job.b = i;
                if (i % 1000 == 999)
                    std::this_thread::yield();
                q.put(job);
            }
        });
    for (auto& t : producers)
        t.join();
    // One quit per consumer, after every job: each consumer takes one and stops.
    for (int c = 0; c < k_consumers; ++c)
        q.post(k_quit);
    join_within(consumers, consumers_done, 120);

    EXPECT_TRUE(order_ok.load());
    EXPECT_EQ(total.load(), static_cast<long>(k_producers) * k_per_producer);
    for (int p = 0; p < k_producers; ++p)
        for (int i = 0; i < k_per_producer; ++i)
            ASSERT_EQ(seen[p][i], 1) << "producer " << p << " job " << i;
    GenericCommand job;
    EXPECT_FALSE(q.get(job));
}

} // namespace
