// The container operations the engine adds to core's: presizing,
// rebalancing, growing to an index, the round robin of addresses and
// taking first elements.

#include "massmail_test_support.h"

#include "massmail/massmail_containers.h"

#include "core/containers/kx_list.h"
#include "core/numbers/kx_numeric.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// Checks the container helpers on small inputs whose results can be worked out by hand: table
// sizing, growth to an index, the address cursor and removal from the front. For rebalancing,
// mm_table builds a table with a chosen number of entries and chains, and mm_keys_in_order lists
// its keys along the bucket links, so the order before and after can be compared.
std::vector<std::string> mm_keys_in_order(const HashTable<bool, kx::String>& t)
{
    std::vector<std::string> keys;
    for (auto* b = t.first_bucket(); b; b = b->next)
        keys.push_back(mm_text(b->key));
    return keys;
}

HashTable<bool, kx::String> mm_table(int chains, int entries)
{
    HashTable<bool, kx::String> t;
    // Must be off before the entries go in; otherwise the table could add chains by itself and the
    // load under test would be lost.
    t.grows_by_load = false;
    t.init(chains);
    for (int i = 0; i < entries; ++i)
        (void)t.set(mm_string("k" + std::to_string(i)), true);
    return t;
}

TEST(MassMailContainers, Presize)
{
    // The rows fit the expected count plus a quarter, rounded, plus one: 15 gives 18.75, then 19,
    // then 20 chains.
    const struct {
        int expected;
        int chains;
    } rows[] = {{0, 1}, {15, 20}, {32, 41}, {100, 126}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        HashTable<int, kx::String> t;
        EXPECT_TRUE(presize(t, r.expected));
        EXPECT_EQ(t.buckets.count, r.chains);
        EXPECT_FALSE(presize(t, 1000)) << "a sized table is left alone, even empty";
        EXPECT_EQ(t.buckets.count, r.chains);
    }
}

TEST(MassMailContainers, Rebalance)
{
    // 100 entries in 20 chains are five per chain, above the limit of four. A factor of 1.0 then
    // asks for one chain per entry.
    HashTable<bool, kx::String> crowded = mm_table(20, 100);
    const auto order = mm_keys_in_order(crowded);
    EXPECT_TRUE(rebalance(crowded, 1.0));
    EXPECT_EQ(crowded.buckets.count, 100);
    EXPECT_EQ(crowded.count, 100);
    EXPECT_EQ(mm_keys_in_order(crowded), order) << "insertion order kept";
    // A key's chain depends on the number of chains, so a lookup fails for an entry left in its
    // old place.
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(crowded.find_value(mm_string("k" + std::to_string(i))), nullptr) << i;

    HashTable<bool, kx::String> full = mm_table(20, 80);
    EXPECT_FALSE(rebalance(full, 1.0)) << "four per chain is not crowded";
    EXPECT_EQ(full.buckets.count, 20);

    // 165 entries in 41 chains are just over four per chain, while the 164 below are exactly four,
    // so a whole-number division would miss the difference. The new size is 165 * 2.5 = 412.5,
    // rounded up to 413.
    HashTable<bool, kx::String> grown = mm_table(41, 165);
    EXPECT_TRUE(rebalance(grown, 2.5));
    EXPECT_EQ(grown.buckets.count, 413);
    HashTable<bool, kx::String> kept = mm_table(41, 164);
    EXPECT_FALSE(rebalance(kept, 2.5));
}

TEST(MassMailContainers, AtGrow)
{
    Vector<kx::String> v;
    v.add(mm_string("a"));
    v.add(mm_string("b"));
    // Index 4 in a vector of two adds three elements.
    kx::String* fifth = at_grow(v, 4);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(v.count, 5);
    EXPECT_EQ(fifth, v.at(4));
    EXPECT_EQ(fifth->length, 0) << "default-made";
    EXPECT_EQ(mm_text(*v.at(1)), "b");
    EXPECT_EQ(at_grow(v, 1), v.at(1)) << "no growth below the count";
    EXPECT_EQ(at_grow(v, -1), nullptr);
    EXPECT_EQ(v.count, 5);
}

TEST(MassMailContainers, ShuffleOfOneDrawsNothing)
{
    // Core's shuffle: with one element the random sequence is not touched.
    Vector<kx::Var> one;
    one.add(kx::Var(7));
    // Taken after the vector is filled, so that the shuffle is the only step between the two
    // readings.
    const uint64_t before = kx::random_state_get();
    one.shuffle();
    EXPECT_EQ(kx::random_state_get(), before);
    EXPECT_EQ(one.at(0)->as_int(), 7);
}

TEST(MassMailContainers, RoundRobin)
{
    Vector<kx::IP_Address> none;
    int cursor = 5;
    EXPECT_TRUE(next_round_robin(none, cursor).is_null());
    EXPECT_EQ(cursor, 5);
    Vector<kx::IP_Address> three;
    for (int i = 1; i <= 3; ++i)
        three.add(kx::IP_Address(10, 0, 0, i));
    cursor = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(next_round_robin(three, cursor).octets[3]);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1}));
    // The call gives element 0 and leaves the cursor at 1, the element due next.
    cursor = 7;
    EXPECT_EQ(next_round_robin(three, cursor).octets[3], 1) << "a cursor past the end starts again";
    EXPECT_EQ(cursor, 1);
    cursor = -2;
    EXPECT_EQ(next_round_robin(three, cursor).octets[3], 1);
}

TEST(MassMailContainers, TakingTheFirst)
{
    kx::List<kx::String> empty;
    // Filled beforehand to show that a failed pop leaves its target alone. The take form has no
    // result flag and answers an empty string instead.
    kx::String target = mm_string("kept");
    EXPECT_FALSE(pop_first_string(empty, target));
    EXPECT_EQ(mm_text(target), "kept");
    EXPECT_EQ(take_first_string(empty).length, 0);

    kx::List<kx::String> list;
    list.add(mm_string("one"));
    list.add(mm_string("two"));
    EXPECT_TRUE(pop_first_string(list, target));
    EXPECT_EQ(mm_text(target), "one");
    EXPECT_EQ(mm_text(take_first_string(list)), "two");
    EXPECT_EQ(list.count, 0);

    Vector<kx::Var> values;
    kx::Var out(3);
    EXPECT_FALSE(pop_first_var(values, out));
    EXPECT_EQ(out.as_int(), 3);
    // The take form answers a null Var for an empty vector, which the caller can tell from a
    // stored number or text.
    EXPECT_EQ(take_first_var(values).tag, kx::VAR_NULL);
    values.add(kx::Var(8));
    values.add(kx::Var("x"));
    EXPECT_TRUE(pop_first_var(values, out));
    EXPECT_EQ(out.as_int(), 8);
    EXPECT_EQ(mm_text(take_first_var(values).as_string()), "x");
    EXPECT_EQ(values.count, 0);
}

} // namespace
