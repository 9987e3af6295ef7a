// List and TailList: node operations, rotation, truncation and copies.

#include "tests/core/support/container_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kx;

namespace {

using namespace container_test;
using Strs = std::vector<std::string>;

// Needs nothing from L but a default constructor and add(), so one helper fills both List and
// TailList; the first item ends up at the head.
template <class L>
L texts(std::initializer_list<const char*> items)
{
    L l;
    for (const char* s : items)
        l.add(text(s));
    return l;
}

// A positive count moves nodes from the head to the tail, a negative one the other way, and the
// count wraps at the list length. With three nodes, 5 acts as 2 and gives C, A, B. The result is
// false for a count of 0 but true for 3, although a full turn leaves the order as it was.
TEST(List, Rotations)
{
    struct Row {
        int left;
        bool result;
        Strs after;
    };
    // The smallest int has no positive counterpart in an int. Its distance is 2 modulo 3, so two
    // steps right equal one step left: B, C, A.
    static const Row rows[] = {
        {-1, true, {"C", "A", "B"}}, {3, true, {"A", "B", "C"}}, {0, false, {"A", "B", "C"}},
        {1, true, {"B", "C", "A"}},  {5, true, {"C", "A", "B"}}, {-2147483647 - 1, true, {"B", "C", "A"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.left);
        auto l = texts<List<String>>({"A", "B", "C"});
        EXPECT_EQ(l.rotate_left(row.left), row.result);
        EXPECT_EQ(strs(l), row.after);
        // The outer links must be null after a turn, or a walk would run past the end.
        EXPECT_EQ(l.head->prev, nullptr);
        EXPECT_EQ(l.tail->next, nullptr);
    }
    auto l = texts<List<String>>({"A", "B", "C"});
    EXPECT_TRUE(l.rotate_right(1));
    EXPECT_EQ(strs(l), Strs({"C", "A", "B"}));
    // With a single node there is nothing to turn, so even a nonzero count reports false.
    auto one = texts<List<String>>({"A"});
    EXPECT_FALSE(one.rotate_left(1));
}

// The result is the number of nodes removed. List drops from the tail, while TailList drops from
// the head.
TEST(List, TruncateKeepsTheFirstOrTheNewest)
{
    auto l = texts<List<String>>({"A", "B", "C"});
    auto t = texts<TailList<String>>({"A", "B", "C"});
    EXPECT_EQ(l.truncate(1), 2);
    EXPECT_EQ(t.truncate(1), 2);
    EXPECT_EQ(strs(l), Strs({"A"}));
    EXPECT_EQ(strs(t), Strs({"C"}));
    // keep_last keeps the newest on every list.
    auto k = texts<List<String>>({"A", "B", "C"});
    EXPECT_EQ(k.keep_last(1), 2);
    EXPECT_EQ(strs(k), Strs({"C"}));
    // Through the interface the tail list's own truncate answers.
    auto t2 = texts<TailList<String>>({"A", "B", "C"});
    Container<String>& c = t2;
    EXPECT_EQ(c.truncate(2), 1);
    EXPECT_EQ(strs(t2), Strs({"B", "C"}));
}

TEST(List, RemovingTheLastNodesOfAWalkLeavesAnEmptyList)
{
    auto l = texts<List<String>>({"A", "B", "C"});
    IterState s;
    EXPECT_FALSE(l.remove_at(s)); // nothing current
    l.iter_start(s);
    // Each pass removes the node the walk stands on, so the state must still lead to the next one
    // afterwards.
    while (l.iter_next(s))
        EXPECT_TRUE(l.remove_at(s));
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
}

TEST(List, AssignCopiesNodeByNode)
{
    auto source = texts<List<String>>({"A", "B", "C"});
    List<String> copy;
    copy.add(text("old"));
    copy.assign(source);
    EXPECT_EQ(strs(copy), Strs({"A", "B", "C"}));
    // Different addresses show that the payloads were duplicated; the edit below must therefore
    // not reach the source.
    EXPECT_NE(copy.first(), source.first());
    copy.first()->set("Z", 1);
    EXPECT_EQ(strs(source), Strs({"A", "B", "C"}));
    List<String> built(source);
    EXPECT_EQ(strs(built), Strs({"A", "B", "C"}));
    // Assigning a list to itself must not clear it before the nodes are read.
    copy.assign(copy);
    EXPECT_EQ(copy.count, 3);
}

TEST(List, NodesMoveBetweenListsWithoutCopying)
{
    auto a = texts<List<String>>({"A", "B"});
    List<String> b;
    String* payload = a.first();
    // node_of gets from the payload's address back to the node that holds it.
    ListNode* node = List<String>::node_of(payload);
    // Unlinking takes the node out without destroying it; b takes it over and later deletes it.
    a.unlink_node(node);
    b.link_tail(node);
    EXPECT_EQ(b.first(), payload);
    EXPECT_EQ(strs(a), Strs({"B"}));
    EXPECT_EQ(strs(b), Strs({"A"}));
    *b.prepend_slot() = text("front");
    *b.append_slot() = text("back");
    EXPECT_EQ(strs(b), Strs({"front", "A", "back"}));
    EXPECT_TRUE(b.delete_node(node));
    EXPECT_FALSE(b.delete_node(nullptr));
    EXPECT_EQ(strs(b), Strs({"front", "back"}));
}

TEST(List, NodeLevelIteration)
{
    auto l = texts<List<String>>({"A", "B"});
    IterState s;
    ListNode* n = l.iter_first_node(s);
    EXPECT_EQ(n, l.head);
    EXPECT_EQ(List<String>::iter_next_node(s), l.tail);
    EXPECT_EQ(List<String>::iter_next_node(s), nullptr);
    EXPECT_EQ(l.current(s), l.last()); // the state stays at the end
    EXPECT_EQ(l.iter_last_node(s), l.tail);
    EXPECT_EQ(List<String>::iter_prev_node(s), l.head);
    EXPECT_EQ(List<String>::iter_prev_node(s), nullptr);
}

TEST(List, HoldsEightByteValuesWhole)
{
    // The first value has bits set in both 32-bit halves, so storing only one half would show.
    TailList<int64_t> l;
    l.add(int64_t{0x123456789abcdef0});
    l.add_front(int64_t{-1});
    EXPECT_EQ(*l.last(), int64_t{0x123456789abcdef0});
    EXPECT_EQ(*l.first(), -1);
}

} // namespace
