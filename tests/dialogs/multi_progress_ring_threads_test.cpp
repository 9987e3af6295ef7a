// The multi-thread progress window's ring and its rows' fractions on many
// threads: ten workers post while one thread drains, as the GUI thread
// does. Built into the thread-sanitizer tree from the ring's own source.

#include "dialogs/kx_multi_progress_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

// Runs on one thread, so the fill level after each post can be checked exactly.
TEST(MultiProgressRing, AFullRingDropsTheActionAndTakesInOrder)
{
    MultiProgressRing ring;
    MultiProgressAction a;
    uint32_t queued = 0;
    for (uint32_t i = 0; i < MultiProgressRing::CAPACITY; ++i) {
        a.value = i;
        ASSERT_TRUE(ring.post(a, &queued));
        // The reported count includes the action just posted.
        ASSERT_EQ(queued, i + 1);
    }
    a.value = 1000;
    EXPECT_FALSE(ring.post(a, &queued)) << "the 1001st is dropped";
    // A refused post still reports the fill level, and the ring's contents stay as they were.
    EXPECT_EQ(queued, MultiProgressRing::CAPACITY);
    EXPECT_EQ(ring.count(), MultiProgressRing::CAPACITY);
    MultiProgressAction out;
    for (uint32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(ring.take(out));
        EXPECT_EQ(out.value, i);
    }
    // Room again, and the ring wraps.
    for (uint32_t i = 0; i < 10; ++i) {
        // Ten taken and ten added bring the ring back to full: 990 old actions, then 2000 to 2009,
        // so the last one out is 2009.
        a.value = 2000 + i;
        EXPECT_TRUE(ring.post(a));
    }
    uint32_t last = 0, n = 0;
    while (ring.take(out)) {
        last = out.value;
        ++n;
    }
    EXPECT_EQ(n, MultiProgressRing::CAPACITY);
    EXPECT_EQ(last, 2009u);
    EXPECT_FALSE(ring.take(out));
}

TEST(MultiProgressRing, ALongTextIsCutTo199Bytes)
{
    MultiProgressAction a;
    const std::string text(500, 'x');
    a.text_set(text.c_str());
    EXPECT_EQ(std::strlen(a.text), 199u);
    // A null text counts as empty and replaces the earlier one.
    a.text_set(nullptr);
    EXPECT_EQ(a.text[0], 0);
}

TEST(MultiProgressFractions, RowsOutsideAreIgnoredAndChangesMarked)
{
    MultiProgressFractions f;
    // The second argument is the number of rows, so with 10 the valid rows are 0 to 9, and -1 and
    // 10 fall just outside.
    EXPECT_FALSE(f.set(-1, 10, 0.5));
    EXPECT_FALSE(f.set(10, 10, 0.5));
    EXPECT_FALSE(f.set(3, 10, 0.0)) << "unchanged";
    EXPECT_TRUE(f.set(3, 10, 0.5));
    // There are two levels of marks. Taking the overall one clears it but leaves row 3's own mark,
    // which changed_take still finds below.
    EXPECT_TRUE(f.any_changed_take());
    EXPECT_FALSE(f.any_changed_take());
    double v = 0;
    EXPECT_FALSE(f.changed_take(2, v));
    EXPECT_TRUE(f.changed_take(3, v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(f.changed_take(3, v));
}

// Checks that actions are neither torn, reordered within a worker nor taken twice, while the ring
// may fill up and drop some.
TEST(MultiProgressRing, TenWorkersPostWhileOneThreadDrains)
{
    MultiProgressRing ring;
    MultiProgressFractions fractions;
    constexpr int k_workers = 10;
    constexpr int k_each = 5000;
    std::atomic<int> running{k_workers};
    // Counts only the posts the ring accepted, since a full ring drops the rest and those can
    // never be taken.
    std::atomic<uint64_t> posted{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < k_workers; ++t)
        workers.emplace_back([&, t] {
            MultiProgressAction a;
            a.kind = MULTI_ACTION_ROW_TEXT;
            a.thread = t;
            for (int i = 0; i < k_each; ++i) {
                a.value = uint32_t(i);
                a.text_set(("checking link " + std::to_string(i)).c_str());
                if (ring.post(a))
                    posted.fetch_add(1);
                // Set whether or not the post was kept, so a dropped action costs no progress. The
                // last pass sets 5000 / 5000 = 1.0.
                fractions.set(t, k_workers, double(i + 1) / k_each);
            }
            // The worker's last step, so once running reaches 0 no further post can come.
            running.fetch_sub(1);
        });
    // The drain: every action taken whole (its text matches its value) and,
    // per worker, in the order posted.
    std::vector<int> last(k_workers, -1);
    uint64_t taken = 0;
    bool whole = true, ordered = true;
    MultiProgressAction out;
    auto drain = [&] {
        while (ring.take(out)) {
            ++taken;
            const int t = out.thread;
            if (t < 0 || t >= k_workers)
                continue;
            // The text carries the same number as value, so an action mixed from two posts would
            // not match.
            whole = whole && std::string(out.text) == "checking link " + std::to_string(out.value);
            // Greater is enough, as drops leave gaps: 41 followed by 44 is in order, while 44
            // followed by 41 is not.
            ordered = ordered && int(out.value) > last[size_t(t)];
            last[size_t(t)] = int(out.value);
        }
        if (fractions.any_changed_take())
            for (int r = 0; r < k_workers; ++r) {
                double v;
                (void)fractions.changed_take(r, v);
            }
    };
    while (running.load() > 0)
        drain();
    for (auto& w : workers)
        w.join();
    // Picks up what was posted between the loop's last drain and the end of the workers. Without
    // it taken could fall short of posted.
    drain();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(taken, posted.load()) << "every action kept is taken once";
    for (int t = 0; t < k_workers; ++t)
        EXPECT_DOUBLE_EQ(fractions.get(t), 1.0);
}

} // namespace
} // namespace kx
