// Array (elements inline, exactly sized) and Deque (a ring over a vector).

#include "tests/core/support/container_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kx;

namespace {

using namespace container_test;
using Ints = std::vector<int>;
using Strs = std::vector<std::string>;

// Drives Array and Deque through short hand-worked sequences and compares the result with literal
// lists, read back through the walk and strs helpers. The Deque cases also look at the storage
// size and the head index, since two rings can read the same in order yet lie differently in
// storage. Within a test the calls build on each other, so adding or moving one shifts the values
// expected further down.
TEST(Array, GrowsAndShrinksToTheExactSize)
{
    Array<bool> flags;
    EXPECT_EQ(*flags.insert_new(0), false);
    EXPECT_EQ(flags.count, 1);
    EXPECT_TRUE(flags.remove_range(0, 0));
    EXPECT_EQ(flags.data, nullptr);
    flags.resize(4);
    flags.fill(true);
    *flags.at(2) = false;
    EXPECT_EQ(walk(flags), std::vector<bool>({true, true, false, true}));
    flags.resize(2);
    EXPECT_EQ(walk(flags), std::vector<bool>({true, true}));
}

TEST(Array, RotationAndRangesDifferFromThePlainVector)
{
    Array<int> a;
    for (int i = 1; i <= 4; ++i)
        a.add(i);
    EXPECT_FALSE(a.rotate_left(-1));
    EXPECT_FALSE(a.rotate_left(4));
    // The count is reduced modulo the size: 5 % 4 leaves one step, while 4 % 4 leaves none and is
    // refused just above.
    EXPECT_TRUE(a.rotate_left(5));
    EXPECT_EQ(walk(a), Ints({2, 3, 4, 1}));
    EXPECT_TRUE(a.rotate_right(1));
    EXPECT_EQ(walk(a), Ints({1, 2, 3, 4}));
    EXPECT_FALSE(a.remove_range(2, 1));
    EXPECT_TRUE(a.remove_range(1, 2));
    EXPECT_EQ(walk(a), Ints({1, 4}));
    // Out-of-range ends are clamped, not refused: -5 and 7 become 0 and 1, so 1 moves behind 4.
    EXPECT_TRUE(a.move_to_later(-5, 7));
    EXPECT_EQ(walk(a), Ints({4, 1}));
    EXPECT_TRUE(a.swap(0, 1));
    EXPECT_FALSE(a.swap(0, 0));
    a.reverse();
    EXPECT_EQ(walk(a), Ints({4, 1}));
}

TEST(Array, AddingAnElementOfItselfCopiesItFirst)
{
    Array<String> a;
    a.add(text("one"));
    a.add(text("two"));
    // The argument refers into the array's own storage, which growing may replace, so the value
    // must be secured before the old elements go.
    a.add(*a.at(1));
    a.insert(0, *a.at(1));
    a.add_front(*a.at(1));
    a.add(*a.at(0), 2);
    a.fill(*a.at(1));
    EXPECT_EQ(strs(a), Strs({"two", "two", "two", "two", "two", "two", "two"}));
    a.resize(2);
    *a.at(0) = text("one");
    a.add(*a.at(0), 2);
    EXPECT_EQ(strs(a), Strs({"one", "two", "one", "one"}));
    Array<String> copy(a);
    EXPECT_EQ(strs(copy), strs(a));
}

Deque<String> deque_of(std::initializer_list<const char*> items)
{
    Deque<String> d;
    for (const char* s : items)
        d.push_back(text(s));
    return d;
}

TEST(Deque, PushAndPopKeepTheOrderAndGrowByOne)
{
    Deque<String> d = deque_of({"A", "B", "C"});
    String out;
    EXPECT_TRUE(d.pop_front(out));
    EXPECT_EQ(str(out), "A");
    d.push_back(text("D"));
    // D fits in the slot A left; E finds the ring of three full and grows it by exactly one, to
    // four.
    d.push_back(text("E"));
    EXPECT_EQ(strs(d), Strs({"B", "C", "D", "E"}));
    EXPECT_EQ(d.items.count, 4);
}

TEST(Deque, PushFrontIntoAFullRingInsertsAtTheHead)
{
    Deque<String> d = deque_of({"B", "C"});
    ASSERT_EQ(d.head, 0);
    ASSERT_EQ(d.items.count, 2);
    d.push_front(text("X"));
    EXPECT_EQ(d.head, 0);
    EXPECT_EQ(str(*d.items.at(0)), "X");
    EXPECT_EQ(strs(d), Strs({"X", "B", "C"}));
    // With room, push_front steps the head back around the ring.
    String out;
    d.pop_front(out);
    d.pop_front(out);
    // Only C is left, in slot 2, so Y goes to slot 1 and Z to slot 0 without growing the storage.
    d.push_front(text("Y"));
    d.push_front(text("Z"));
    EXPECT_EQ(strs(d), Strs({"Z", "Y", "C"}));
    EXPECT_EQ(d.items.count, 3);
}

TEST(Deque, PopFromAnEmptyDequeLeavesTheOutputAlone)
{
    Deque<String> d;
    String out = text("untouched");
    EXPECT_FALSE(d.pop_front(out));
    EXPECT_EQ(str(out), "untouched");
}

TEST(Deque, RemoveRangeAcrossTheWrap)
{
    // A ring of six whose elements wrap past the end of the storage.
    Deque<int> d;
    for (int i = 0; i < 6; ++i)
        d.push_back(i);
    int out;
    for (int i = 0; i < 4; ++i)
        d.pop_front(out);
    for (int i = 6; i < 10; ++i)
        d.push_back(i); // 4 5 6 7 8 9, head at 4
    ASSERT_EQ(d.items.count, 6);
    ASSERT_EQ(d.head, 4);
    // One element lies before the hole and three after it, so moving the front side is shorter.
    EXPECT_TRUE(d.remove_range(1, 2)); // closes from the front
    EXPECT_EQ(walk(d), Ints({4, 7, 8, 9}));
    EXPECT_TRUE(d.remove_range(2, 2)); // closes from the back
    EXPECT_EQ(walk(d), Ints({4, 7, 9}));
    EXPECT_EQ(d.take(0), 4);
    EXPECT_FALSE(d.remove_range(5, 9));
    EXPECT_EQ(d.remove_last(5), 2);
    // Emptying the ring puts the head back to 0, wherever it stood before.
    EXPECT_EQ(d.head, 0);
    d.push_back(1);
    EXPECT_EQ(walk(d), Ints({1}));
    d.clear();
    EXPECT_EQ(d.items.count, 0);
}

} // namespace
