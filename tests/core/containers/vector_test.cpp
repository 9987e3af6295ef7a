// Vector in both storage forms: slot arithmetic, growth and the operations
// the common interface does not cover.

#include "tests/core/support/container_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kx;

namespace {

using namespace container_test;
using Ints = std::vector<int>;
using Strs = std::vector<std::string>;

// An element type that counts its live objects.
struct Tracked {
    // Shared by every Tracked in the process, so a test that uses it has to leave it at zero for
    // the next one.
    static inline int live = 0;
    int value = 0;
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    // A copy is a new object with its own destructor call, so it has to count. Without this, the
    // temporaries handed to add would pull live below the true number. Assignment creates no
    // object and leaves the count alone.
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

Vector<String> texts(std::initializer_list<const char*> items)
{
    Vector<String> v;
    for (const char* s : items)
        v.add(text(s));
    return v;
}

Vector<int> ints(std::initializer_list<int> items)
{
    Vector<int> v;
    for (int x : items)
        v.add(x);
    return v;
}

// The layout invariant of both forms.
template <class V>
void expect_layout(const V& v)
{
    // The values occupy slots front to front + count - 1, so the spare room is split between the
    // slots before front and those after the last value.
    EXPECT_GE(v.front, 0);
    EXPECT_LE(v.front + v.count, v.capacity);
}

TEST(Vector, InsertPositionsAreClamped)
{
    Vector<String> v = texts({"b", "c"});
    // -5 lands at position 0. insert_new returns the new, still empty String, which is filled in
    // place.
    v.insert_new(-5)->set("a", 1);
    v.insert_new(v.count + 10)->set("z", 1);
    // At this point the list is (a, b, c, z), so position 2 puts m before c.
    v.insert(2, text("m"));
    EXPECT_EQ(strs(v), Strs({"a", "b", "m", "c", "z"}));

    Vector<int> p = ints({2, 3});
    p.insert(-5, 1);
    p.insert(99, 9);
    // The list is (1, 2, 3, 9) here: -5 was taken as the start and 99 as the end. Position 2 then
    // puts 5 before 3.
    p.insert(2, 5);
    EXPECT_EQ(walk(p), Ints({1, 2, 5, 3, 9}));
    expect_layout(v);
    expect_layout(p);
}

TEST(Vector, RemoveRangeClampsAndRefusesAnEmptyRange)
{
    Vector<String> v = texts({"0", "1", "2", "3", "4"});
    Vector<int> p = ints({0, 1, 2, 3, 4});
    // The arguments are the first and last index, both inclusive. From 3 to 1 nothing is left to
    // remove, which is reported as false and changes neither list.
    EXPECT_FALSE(v.remove_range(3, 1));
    EXPECT_FALSE(p.remove_range(3, 1));
    // The first index is clamped to 0, so 0 and 1 go and three values remain.
    EXPECT_TRUE(v.remove_range(-3, 1));
    EXPECT_TRUE(p.remove_range(-3, 1));
    EXPECT_EQ(strs(v), Strs({"2", "3", "4"}));
    EXPECT_EQ(walk(p), Ints({2, 3, 4}));
    EXPECT_TRUE(p.remove_range(1, 1)); // a middle value
    EXPECT_EQ(walk(p), Ints({2, 4}));
    // Unlike the range form, a single index outside the list is refused, not clamped.
    EXPECT_FALSE(v.remove(7));
}

TEST(Vector, RemovingEverythingFreesTheBlockAndTheObjects)
{
    {
        Vector<Tracked> v;
        // Each temporary dies at the end of its statement, so after the loop only the five objects
        // owned by the vector are counted.
        for (int i = 0; i < 5; ++i)
            v.add(Tracked(i));
        EXPECT_EQ(Tracked::live, 5);
        EXPECT_TRUE(v.remove_range(0, v.count - 1));
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(v.items, nullptr);
        // The block is gone at this point, so this add has to start again from a null items
        // pointer.
        v.add(Tracked(1));
        v.remove_range(0, 0);
        EXPECT_EQ(Tracked::live, 0);
    }
    Vector<int> p = ints({1, 2, 3});
    EXPECT_TRUE(p.remove_range(0, 2));
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.capacity, 0);
}

TEST(Vector, ObjectsStayWhereTheyAreWhileTheirSlotsMove)
{
    // The object form keeps pointers in its slots. Growth, insertion, reversal and rotation may
    // move those pointers but not the Strings they point to, so a pointer returned by add stays
    // usable until its element is removed.
    Vector<String> v;
    std::vector<String*> addresses;
    for (int i = 0; i < 100; ++i)
        addresses.push_back(v.add(text(std::to_string(i).c_str())));
    // The even positions 0 to 98 put a new object before each of the first 50 old ones, which
    // shifts slots on each pass.
    for (int i = 0; i < 50; ++i)
        v.insert_new(i * 2);
    v.reverse();
    v.rotate_left(17);
    // Only presence is checked, by pointer and not by text, since the order has changed by now.
    for (String* a : addresses) {
        bool found = false;
        for (int i = 0; i < v.count && !found; ++i)
            found = v.at(i) == a;
        EXPECT_TRUE(found);
    }
    expect_layout(v);
}

TEST(Vector, ReserveShrinksOnlyABlockFourTimesTooBig)
{
    // A fresh block holds 1.5 times the first wish.
    struct Row {
        int first, capacity, wanted, after;
    };
    // 3000 slots are five times 600, so the block shrinks to 600 * 1.5 = 900. 2001 slots are only
    // about 3.3 times 600 and stay. In the last row 3000 is over seven times 400 and still stays,
    // so the ratio alone does not decide.
    static const Row rows[] = {{2000, 3000, 600, 900}, {1334, 2001, 600, 2001}, {2000, 3000, 400, 3000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wanted);
        Vector<String> v;
        v.reserve(row.first);
        ASSERT_EQ(v.capacity, row.capacity);
        // A value in the block shows that shrinking carries the content over.
        v.add(text("kept"));
        v.reserve(row.wanted);
        EXPECT_EQ(v.capacity, row.after);
        EXPECT_EQ(str(*v.at(0)), "kept");
        expect_layout(v);
    }
}

TEST(Vector, GrowCapacity)
{
    struct Row {
        int n, size, capacity;
    };
    // Fewer than four values count as four, hence 6. Half as much again is added while the result
    // fits in 8192 bytes: 1365 ints give 2047 slots, or 8188 bytes. Past that the spare room is a
    // flat 8192 bytes: 1366 + 2048 = 3414 ints, or 684 + 1024 = 1708 values of eight bytes. 683 *
    // 8 stays on the first rule because 1024 slots are exactly 8192 bytes.
    static const Row rows[] = {{0, 4, 6},       {4, 4, 6},       {5, 4, 7},       {1365, 4, 2047}, {1366, 4, 3414},
                               {2048, 4, 4096}, {682, 8, 1023}, {683, 8, 1024}, {684, 8, 1708}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(vector_grow_capacity(row.n, row.size), row.capacity);
    }
}

TEST(Vector, PlainValuesGrowAndLeaveRoomAtBothEnds)
{
    Vector<void*> v;
    v.add(&v);
    EXPECT_EQ(v.capacity, 6);
    EXPECT_EQ(v.front, 1);
    // Pointers keep all eight bytes.
    EXPECT_EQ(*v.at(0), static_cast<void*>(&v));
    // Adding at both ends in each round makes the block run out of room on either side. The shift
    // by 40 leaves the low 32 bits zero, so a value cut to four bytes would come back as null.
    for (int i = 0; i < 1000; ++i) {
        v.add_front(reinterpret_cast<void*>(static_cast<uintptr_t>(i) << 40));
        v.add(static_cast<void*>(nullptr));
        expect_layout(v);
    }
    EXPECT_EQ(*v.at(0), reinterpret_cast<void*>(uintptr_t{999} << 40));
    // A thousand values were put in front of it, so the first pointer added now sits at index
    // 1000.
    EXPECT_EQ(*v.at(1000), static_cast<void*>(&v));
}

// An appended value may be read from the vector itself, whether the
// block has room after the last value or has to grow first.
TEST(Vector, PlainAppendsReadTheirValueBeforeStoring)
{
    Vector<int> v;
    v.add(7);
    // Fills the block to its last slot so that the next add must grow. Each value added equals its
    // own index, which the loop at the end relies on.
    while (v.front + v.count < v.capacity)
        v.add(v.count);
    const int full = v.count;
    // The argument lives in the block that is about to be replaced, so it has to be read before
    // the old block is given up.
    v.add(*v.at(0)); // the block grows
    // The argument is the vector's own count, which add raises. The value expected is the count
    // before the call, full + 1.
    v.add(v.count);  // room after the last value
    ASSERT_EQ(v.count, full + 2);
    EXPECT_EQ(*v.at(full), 7);
    EXPECT_EQ(*v.at(full + 1), full + 1);
    for (int i = 1; i < full; ++i)
        EXPECT_EQ(*v.at(i), i);
    expect_layout(v);
}

// Taking values off either end moves only the front or the count; the
// last one frees the block.
TEST(Vector, PlainRemovalsAtTheEnds)
{
    Vector<int> v;
    for (int i = 0; i < 5; ++i)
        v.add(i);
    const int front = v.front;
    const void* block = v.data;
    // The first value is dropped by moving front up one slot; the others are not copied.
    EXPECT_TRUE(v.remove(0));
    EXPECT_EQ(v.front, front + 1);
    EXPECT_TRUE(v.remove(v.count - 1));
    // count is one past the last valid index.
    EXPECT_FALSE(v.remove(v.count));
    EXPECT_FALSE(v.remove(-1));
    ASSERT_EQ(v.count, 3);
    // The same address shows that neither removal moved the values to another block.
    EXPECT_EQ(v.data, block);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*v.at(i), i + 1);
    expect_layout(v);
    // Index 1 of (1, 2, 3) is in the middle, so the gap has to be closed, leaving (1, 3).
    EXPECT_TRUE(v.remove(1));
    EXPECT_TRUE(v.remove(0));
    EXPECT_EQ(*v.at(0), 3);
    EXPECT_TRUE(v.remove(0));
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.capacity, 0);
    EXPECT_FALSE(v.remove(0));
}

TEST(Vector, PlainMovesReadValuesFromTheirFront)
{
    Vector<int> v = ints({9, 10, 11, 12});
    v.remove_first(); // the values now start past the block's first slot
    v.remove_first();
    v.add_front(1);
    v.add_front(0); // (0, 1, 11, 12) laid out at a moved front
    // The argument is a number of values, not an index: this takes off the 12.
    v.remove_last(1);
    v.remove_first();
    v.add(13); // (1, 11, 13)
    // Needed for the checks below to mean something: with front at 0, a move that counted from the
    // block's first slot would pass as well.
    ASSERT_GT(v.front, 0);
    EXPECT_TRUE(v.move_to_later(0, 2));
    EXPECT_EQ(walk(v), Ints({11, 13, 1}));
    // Both moves take the lower position first. Here the value at 2 goes to 0, which undoes the
    // move before it.
    EXPECT_TRUE(v.move_to_earlier(0, 2));
    EXPECT_EQ(walk(v), Ints({1, 11, 13}));
    // The plain form does not clamp.
    EXPECT_FALSE(v.move_to_later(-1, 2));
    EXPECT_FALSE(v.move_to_later(0, 3));
    EXPECT_FALSE(v.move_to_later(1, 1));
    // The object form does.
    Vector<String> o = texts({"a", "b", "c"});
    // -1 becomes 0 and 9 becomes the last index, so a goes to the end.
    EXPECT_TRUE(o.move_to_later(-1, 9));
    EXPECT_EQ(strs(o), Strs({"b", "c", "a"}));
    EXPECT_TRUE(o.move_to_earlier(-4, 2));
    EXPECT_EQ(strs(o), Strs({"a", "b", "c"}));
}

TEST(Vector, Rotations)
{
    Vector<int> p = ints({1, 2, 3, 4, 5});
    // A whole turn changes nothing, and the plain form reports that as false.
    EXPECT_FALSE(p.rotate_left(5));
    EXPECT_FALSE(p.rotate_right(0));
    EXPECT_TRUE(p.rotate_left(-1)); // the other way
    EXPECT_EQ(walk(p), Ints({5, 1, 2, 3, 4}));
    EXPECT_TRUE(p.rotate_right(-1));
    // 7 is reduced by the length 5, so this turns the list by two.
    EXPECT_TRUE(p.rotate_left(7));
    EXPECT_EQ(walk(p), Ints({3, 4, 5, 1, 2}));
    EXPECT_TRUE(p.rotate_right(2));
    EXPECT_EQ(walk(p), Ints({1, 2, 3, 4, 5}));
    Vector<int> one = ints({1});
    // A single value reports true here, although a whole turn of five values reported false.
    EXPECT_TRUE(one.rotate_left(3));
    EXPECT_FALSE(Vector<int>().rotate_left(1));
    expect_layout(p);

    Vector<String> o = texts({"a", "b", "c", "d", "e"});
    // The object form differs: a whole turn counts as done, and a negative number is refused
    // instead of turning the other way.
    EXPECT_TRUE(o.rotate_left(5));
    EXPECT_EQ(strs(o), Strs({"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(o.rotate_left(-1));
    EXPECT_TRUE(o.rotate_right(2));
    EXPECT_EQ(strs(o), Strs({"d", "e", "a", "b", "c"}));
}

TEST(Vector, TakeAndDetach)
{
    Vector<String> v = texts({"a", "b", "c"});
    // An index outside the list gives an empty String and removes nothing.
    EXPECT_EQ(str(v.take(9)), "");
    EXPECT_EQ(str(v.take(1)), "b");
    // take_first and take_last hand the object itself to the caller, who must delete it; the
    // vector no longer knows it.
    String* first = v.take_first();
    String* last = v.take_last();
    EXPECT_EQ(str(*first), "a");
    EXPECT_EQ(str(*last), "c");
    delete first;
    delete last;
    EXPECT_EQ(v.count, 0);
    EXPECT_EQ(v.take_first(), nullptr);

    Vector<int> p = ints({4, 5});
    // The plain form answers 0 for a bad index, which cannot be told from a stored 0.
    EXPECT_EQ(p.take(-1), 0);
    EXPECT_EQ(p.take(0), 4);
    EXPECT_EQ(Vector<int>().take_random(), 0);
}

TEST(Vector, PlainResizeKeepsTheValuesInsideTheBlock)
{
    // The values start far into the block; growing past its end must not
    // write beyond it.
    Vector<int> v;
    for (int i = 0; i < 100; ++i)
        v.add(i);
    // Drops 90 values by moving front only, so the remaining ten sit near the end of the block.
    v.remove_first(90);
    const int front = v.front;
    ASSERT_GT(front, 80);
    // One more than the whole block holds, so no shift inside it could make room.
    const int n = v.capacity + 1;
    EXPECT_TRUE(v.try_resize(n));
    expect_layout(v);
    EXPECT_EQ(v.count, n);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*v.at(i), 90 + i);
    for (int i = 10; i < n; ++i)
        ASSERT_EQ(*v.at(i), 0);
}

TEST(Vector, PlainResizeGivesBackOnlyBigSpareBlocks)
{
    Vector<int> v;
    v.resize(5000);
    const int big = v.capacity;
    v.resize(4000); // (big - 6000) * 4 bytes spare: under 8 KB
    EXPECT_EQ(v.capacity, big);
    // 100 values need 150 slots, which leaves far more than 8 KB spare, so the block is replaced
    // by a small one.
    v.resize(100);
    EXPECT_EQ(v.capacity, vector_grow_capacity(100, 4));
    expect_layout(v);
    v.resize(0);
    EXPECT_EQ(v.data, nullptr);

    v.reset(3);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.capacity, 6);
    // Matches half of the spare slots: (6 - 3) / 2 = 1, and for two values (6 - 2) / 2 = 2.
    EXPECT_EQ(v.front, 1);
    v.reset(2);
    EXPECT_EQ(v.front, 2);
    expect_layout(v);
}

TEST(Vector, ResizeForOverwriteKeepsTheOldValuesAndLargeBlocksStillZero)
{
    // Small and large blocks (over 4 MB, which ask for huge pages): the
    // values kept stay, those a plain resize adds are zero, and a resize
    // for overwrite gives a list of the new length whose values can all be
    // written, with the old ones in front.
    struct Row {
        const char* note;
        int small, large;
    } rows[] = {
        {"a few ints", 10, 1000},
        {"a block of 8 MB", 1000, 2 << 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Vector<int> v;
        ASSERT_TRUE(v.try_resize_for_overwrite(r.large));
        ASSERT_EQ(v.count, r.large);
        // ~i is not zero for any index here, so a value left over from this loop cannot pass for
        // one that was zeroed.
        for (int i = 0; i < r.large; ++i)
            *v.at(i) = ~i;
        v.resize(r.small);
        v.resize(r.large); // back over the written values (the same block for the few)
        expect_layout(v);
        for (int i = 0; i < r.small; ++i)
            ASSERT_EQ(*v.at(i), ~i);
        // These positions held ~i before the list was shortened, so growing again has to clear
        // them even if the block was kept.
        for (int i = r.small; i < r.large; ++i)
            ASSERT_EQ(*v.at(i), 0) << i;
        v.resize(r.small);
        ASSERT_TRUE(v.try_resize_for_overwrite(r.large + 100)); // grows the block
        expect_layout(v);
        ASSERT_EQ(v.count, r.large + 100);
        for (int i = 0; i < r.small; ++i)
            ASSERT_EQ(*v.at(i), ~i);
        // Writes the very last value to show that the full new length can be used.
        v.at(r.large + 99)[0] = 7;
        EXPECT_EQ(*v.at(r.large + 99), 7);
        ASSERT_TRUE(v.try_resize_for_overwrite(0));
        EXPECT_EQ(v.count, 0);
        EXPECT_EQ(v.data, nullptr);
    }
}

TEST(Vector, CopiesAreDeep)
{
    Vector<String> a = texts({"x", "y"});
    Vector<String> b(a);
    b.at(0)->set("changed", 7);
    EXPECT_EQ(strs(a), Strs({"x", "y"}));
    // Room for 2 * 1.5 = 3 objects, starting at the first slot. The plain copy below gets 6 for
    // its three values, the smallest block that form makes.
    EXPECT_EQ(b.capacity, 3);
    EXPECT_EQ(b.front, 0);
    a = b;
    EXPECT_EQ(strs(a), Strs({"changed", "y"}));
    a.copy_from(b); // an existing content is replaced, not leaked
    EXPECT_EQ(a.count, 2);

    Vector<int> p = ints({1, 2, 3});
    Vector<int> q(p);
    *q.at(0) = 7;
    EXPECT_EQ(walk(p), Ints({1, 2, 3}));
    EXPECT_EQ(q.capacity, 6);
    EXPECT_EQ(q.front, 0);
}

TEST(Vector, ShuffleGivesAPermutation)
{
    Vector<int> v;
    for (int i = 0; i < 200; ++i)
        v.add(i);
    // A fixed seed makes the order repeatable, so the last check cannot fail by chance on some
    // runs.
    random_seed_set(99);
    v.shuffle();
    Ints shuffled = walk(v);
    // Sorting a copy and comparing it with 0 to 199 finds lost as well as doubled values.
    std::sort(shuffled.begin(), shuffled.end());
    Ints ordered(200);
    for (int i = 0; i < 200; ++i)
        ordered[i] = i;
    EXPECT_EQ(shuffled, ordered);
    EXPECT_NE(walk(v), ordered);
}

// The sort passes addresses of slots, and in the plain form a slot is the int itself.
int int_slots(const void* a, const void* b) { return int_compare(*static_cast<const int*>(a), *static_cast<const int*>(b)); }

TEST(Vector, SortRangeClampsAndSortsOnlyTheRange)
{
    Vector<int> p = ints({5, 4, 3, 2, 1});
    // Both ends are inclusive and 99 is cut to 4, so the 5 in front keeps its place.
    p.sort_range(int_slots, 1, 99);
    EXPECT_EQ(walk(p), Ints({5, 1, 2, 3, 4}));
    p.sort_range(int_slots, 3, 3);
    p.sort(int_slots);
    EXPECT_EQ(walk(p), Ints({1, 2, 3, 4, 5}));

    Vector<String> o = texts({"d", "c", "b", "a"});
    // Sorts positions 0 to 2. The a stays last although it is the smallest, because it lies
    // outside the range.
    o.sort_range(compare_strings_sort_asc, -2, 2);
    EXPECT_EQ(strs(o), Strs({"b", "c", "d", "a"}));
}

} // namespace
