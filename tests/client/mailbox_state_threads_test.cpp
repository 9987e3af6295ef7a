// The mailbox's state word between threads: the GUI thread and the workers
// take a mailbox busy before they work on it and set it idle after, and the
// lock command locks it; at most one side holds it at a time, and what the
// holder wrote is seen by the next one (ThreadSanitizer checks that the
// state word's lock orders the plain fields the holders share).

#include "client/mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

TEST(MailboxStateThreads, OneHolderAtATime)
{
    Mailbox m;
    ASSERT_TRUE(m.mailbox_state_set(MAILBOX_IDLE));
    constexpr int k_threads = 4;
    constexpr int k_rounds = 2000;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> taken{0};
    std::atomic<bool> go{false};
    // A working field of the kind the holder uses without a lock.
    int64_t work = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        // The last thread is the lock command: it locks instead of taking
        // the mailbox busy, and a locked mailbox refuses the others.
        const int32_t state = t == k_threads - 1 ? MAILBOX_LOCKED : MAILBOX_BUSY;
        threads.emplace_back([&, state] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < k_rounds; ++i) {
                if (!m.mailbox_state_set(state)) {
                    std::this_thread::yield();
                    continue;
                }
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                ++work;
                m.receive_results[0] = static_cast<int32_t>(work);
                inside.fetch_sub(1);
                taken.fetch_add(1);
                // Setting 0 always succeeds.
                EXPECT_TRUE(m.mailbox_state_set(MAILBOX_IDLE));
            }
        });
    }
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(work, taken.load());
    EXPECT_EQ(m.receive_results[0], static_cast<int32_t>(work));
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(m.mailbox_state(), MAILBOX_IDLE);
}

// A worker that sets the mailbox idle while the GUI thread tries to take it
// busy again and again: every try either succeeds from idle or is refused,
// and the state read is always one of the three words.
TEST(MailboxStateThreads, ReadersSeeWholeStates)
{
    Mailbox m;
    EXPECT_EQ(m.mailbox_state(), MAILBOX_BUSY); // until its interface is built
    ASSERT_TRUE(m.mailbox_state_set(MAILBOX_IDLE));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const int32_t s = m.mailbox_state();
            EXPECT_TRUE(s == MAILBOX_IDLE || s == MAILBOX_BUSY || s == MAILBOX_LOCKED) << s;
        }
    });
    int acquired = 0;
    for (int i = 0; i < 5000; ++i) {
        if (m.mailbox_state_set(MAILBOX_BUSY))
            ++acquired;
        EXPECT_TRUE(m.mailbox_state_set(MAILBOX_IDLE));
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(acquired, 5000);
}

} // namespace
