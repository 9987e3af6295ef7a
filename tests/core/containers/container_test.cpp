// The common container interface, the Iterator and the refusals, checked
// across every container kind.

#include "tests/core/support/container_test_support.h"

#include "core/numbers/kx_numeric.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace kx;

namespace {

using namespace container_test;
using testing::ElementsAre;
using testing::HasSubstr;

using Ints = std::vector<int>;

// Every kind, filled with the given values in order (a hash table keyed by
// the value itself).
struct Kind {
    // Tests pick kinds by this text through is and the row tables, so a renamed kind has to be
    // renamed there too.
    const char* name;
    // Builds a new container and returns it as the base class, so the tests reach each kind
    // through the common interface.
    std::function<std::unique_ptr<Container<int>>(const Ints&)> make;
};

// Fills through add, which deques and hash tables refuse; those two have builders of their own.
template <class C>
std::unique_ptr<Container<int>> filled(const Ints& values)
{
    auto c = std::make_unique<C>();
    for (int v : values)
        c->add(v);
    return c;
}

std::unique_ptr<Container<int>> deque_of(const Ints& values)
{
    auto d = std::make_unique<Deque<int>>();
    for (int v : values)
        d->push_back(v);
    return d;
}

std::unique_ptr<Container<int>> table_of(const Ints& values)
{
    auto t = std::make_unique<HashTable<int, int>>();
    t->init(63);
    for (int v : values)
        t->set(v, v);
    return t;
}

const Kind k_kinds[] = {
    {"object vector", filled<Vector<int, false>>},
    {"plain vector", filled<Vector<int>>},
    {"array", filled<Array<int>>},
    {"deque", deque_of},
    {"list", filled<List<int>>},
    {"tail list", filled<TailList<int>>},
    {"hash table", table_of},
};

bool is(const Kind& k, const char* name) { return std::string(k.name) == name; }

TEST(Container, AnEmptyContainerEndsTheWalkAtOnce)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({});
        Iterator<int> it;
        EXPECT_FALSE(it.begin(*c));
        EXPECT_FALSE(it.next());
        EXPECT_EQ(it.current, nullptr);
        // A backward walk starts past the end, so on an empty container the first prev fails just
        // as next does.
        it.begin_back(*c);
        EXPECT_FALSE(it.prev());
        EXPECT_EQ(c->first(), nullptr);
        EXPECT_EQ(c->last(), nullptr);
        EXPECT_EQ(c->random(), nullptr);
        EXPECT_FALSE(c->remove_first());
        EXPECT_FALSE(c->remove_last());
        // With nothing to pick, random returns null, but take_random returns by value and so gives
        // a default element.
        EXPECT_EQ(c->take_random(), 0);
    }
}

TEST(Container, AnUnboundIteratorDoesNothing)
{
    Iterator<int> it;
    EXPECT_FALSE(it.next());
    EXPECT_FALSE(it.prev());
    EXPECT_FALSE(it.remove());
}

TEST(Container, WalksBothWaysAndPeeks)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({1, 2, 3});
        EXPECT_EQ(walk(*c), Ints({1, 2, 3}));
        EXPECT_EQ(walk_back(*c), Ints({3, 2, 1}));
        IterState s;
        // iter_first positions the walk on the first element and returns it; the peeks that follow
        // look at its neighbours without moving the position, which is why iter_next then yields
        // 2.
        EXPECT_EQ(*c->iter_first(s), 1);
        EXPECT_EQ(*c->current(s), 1);
        EXPECT_EQ(*c->peek_next(s), 2);
        EXPECT_EQ(c->peek_prev(s), nullptr);
        EXPECT_EQ(*c->iter_next(s), 2);
        EXPECT_EQ(*c->peek_prev(s), 1);
        EXPECT_EQ(*c->iter_last(s), 3);
        EXPECT_EQ(*c->peek_prev(s), 2);
        // A forward step right after iter_last ends the walk.
        EXPECT_EQ(c->iter_next(s), nullptr);
        EXPECT_EQ(*c->first(), 1);
        EXPECT_EQ(*c->last(), 3);
        // to_array writes as many elements as the container holds and is given no size, so the
        // buffer must have room for all of them.
        int out[3] = {};
        c->to_array(out);
        EXPECT_THAT(out, ElementsAre(1, 2, 3));
    }
}

TEST(Container, RemovingDuringAWalkVisitsEveryElementOnce)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({1, 2, 3, 4, 5});
        Ints seen;
        Iterator<int> it;
        it.begin(*c);
        // Removing the current element must leave the walk so that next gives the one that
        // followed it; otherwise the loop would miss elements or stop early.
        while (it.next()) {
            seen.push_back(*it.current);
            EXPECT_TRUE(it.remove());
        }
        EXPECT_EQ(seen, Ints({1, 2, 3, 4, 5}));
        EXPECT_EQ(c->count, 0);
        EXPECT_EQ(c->first(), nullptr);

        // Every second one: the rest stays in order.
        c = kind.make({1, 2, 3, 4, 5});
        it.begin(*c);
        // The flag flips on each step, so 1, 3 and 5 are removed, the last of them at the very end
        // of the walk.
        for (bool drop = true; it.next(); drop = !drop)
            if (drop)
                it.remove();
        EXPECT_EQ(walk(*c), Ints({2, 4}));
        // Nothing is current after a removal.
        EXPECT_FALSE(c->remove_at(it.state));
    }
}

TEST(Container, TakeAtLeavesTheWalkAsRemoveAtDoes)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({1, 2, 3, 4});
        Ints taken;
        IterState s;
        c->iter_start(s);
        // The value is tested before take_at, which removes the element v points to.
        while (int* v = c->iter_next(s))
            if (*v % 2 == 0)
                taken.push_back(c->take_at(s));
        EXPECT_EQ(taken, Ints({2, 4}));
        EXPECT_EQ(walk(*c), Ints({1, 3}));
        // The walk has run out, so there is no element to take and a default comes back.
        EXPECT_EQ(c->take_at(s), 0); // nothing current
    }
}

TEST(Container, CountedRemovalsAndTruncation)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({1, 2, 3});
        // These calls return how many elements were removed, not how many are left: keep_last(5)
        // on three removes none, and keep_last(2) further down removes one.
        EXPECT_EQ(c->keep_last(5), 0);
        EXPECT_EQ(c->count, 3);
        EXPECT_EQ(c->remove_first(0), 0);
        EXPECT_EQ(c->remove_last(-2), 0);
        EXPECT_EQ(c->keep_last(2), 1);
        EXPECT_EQ(walk(*c), Ints({2, 3}));

        c = kind.make({1, 2, 3, 4, 5});
        EXPECT_EQ(c->remove_first(2), 2);
        EXPECT_EQ(c->remove_last(1), 1);
        EXPECT_EQ(walk(*c), Ints({3, 4}));
        // A count above the size removes what is there, here the two elements 3 and 4.
        EXPECT_EQ(c->remove_last(10), 2);
        EXPECT_EQ(c->count, 0);

        if (is(kind, "deque"))
            continue; // a deque refuses to truncate (see the refusals)
        c = kind.make({1, 2, 3});
        EXPECT_EQ(c->truncate(5), 0);
        EXPECT_EQ(c->truncate(2), 1);
        // Lists and arrays keep the first; a tail list and a table the newest.
        EXPECT_EQ(walk(*c), is(kind, "tail list") || is(kind, "hash table") ? Ints({2, 3}) : Ints({1, 2}));
        c = kind.make({1, 2, 3});
        EXPECT_EQ(c->truncate(0), 3);
        EXPECT_EQ(c->count, 0);
    }
}

TEST(Container, RotatingByTheCountKeepsTheOrder)
{
    struct Row {
        const char* kind;
        // What a turn by exactly the size returns. The order is unchanged either way, but the
        // kinds disagree on whether that is success.
        bool result;
    };
    static const Row rows[] = {
        {"object vector", true}, {"list", true}, {"tail list", true}, {"plain vector", false}, {"array", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // The result is dereferenced without a check for the end, so each row's name must occur in
        // k_kinds.
        const Kind& kind = *std::find_if(std::begin(k_kinds), std::end(k_kinds), [&](const Kind& k) { return is(k, row.kind); });
        auto c = kind.make({1, 2, 3});
        EXPECT_EQ(c->rotate_left(3), row.result);
        EXPECT_EQ(walk(*c), Ints({1, 2, 3}));
        EXPECT_TRUE(c->rotate_left(1));
        EXPECT_EQ(walk(*c), Ints({2, 3, 1}));
        // On three elements a right turn by 4 is a turn by 1, which undoes the left turn above.
        EXPECT_TRUE(c->rotate_right(4));
        EXPECT_EQ(walk(*c), Ints({1, 2, 3}));
    }
}

TEST(Container, RandomOnOneElementDrawsNothing)
{
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({7});
        // With a single element there is no choice to make, so the shared random state must stay
        // as it was, or later draws would shift.
        const uint64_t state = random_state_get();
        EXPECT_EQ(*c->random(), 7);
        EXPECT_EQ(random_state_get(), state);
        EXPECT_EQ(c->take_random(), 7);
        EXPECT_EQ(c->count, 0);
    }
}

TEST(Container, RandomPicksFollowTheForwardOrder)
{
    // With one seed, every kind picks the same index of the same sequence.
    Ints picks;
    for (const Kind& kind : k_kinds) {
        SCOPED_TRACE(kind.name);
        auto c = kind.make({10, 11, 12, 13, 14, 15, 16, 17});
        // Seeded again for each kind, so all of them start from the same state.
        random_seed_set(42);
        const int a = *c->random();
        const int b = c->take_random();
        // The first kind sets the reference that the rest are compared with. For equal picks, a
        // kind must draw the same number of times and count its index from the front.
        if (picks.empty())
            picks = {a, b};
        EXPECT_EQ(Ints({a, b}), picks);
        EXPECT_EQ(c->count, 7);
    }
}

TEST(Container, AppendAndPrependAcrossKinds)
{
    // Deques and hash tables refuse added elements, so they appear only as sources in the inner
    // loop.
    static const char* const accepting[] = {"object vector", "plain vector", "array", "list", "tail list"};
    for (const char* name : accepting) {
        SCOPED_TRACE(name);
        const Kind& kind = *std::find_if(std::begin(k_kinds), std::end(k_kinds), [&](const Kind& k) { return is(k, name); });
        for (const Kind& source : k_kinds) {
            SCOPED_TRACE(source.name);
            auto c = kind.make({1, 2});
            auto other = source.make({3, 4});
            c->append(*other);
            EXPECT_EQ(walk(*c), Ints({1, 2, 3, 4}));
            c->prepend(*other);
            EXPECT_EQ(walk(*c), Ints({3, 4, 1, 2, 3, 4}));
            // The source is unchanged after both joins, so its elements are copied and not moved.
            EXPECT_EQ(walk(*other), Ints({3, 4}));
        }
        // A container appended or prepended to itself.
        auto c = kind.make({1, 2});
        // Here the source grows while it is being read, so the join has to stop after the elements
        // that were there at the start, or it would not end.
        c->append(*c);
        EXPECT_EQ(walk(*c), Ints({1, 2, 1, 2}));
        c = kind.make({1, 2});
        c->prepend(*c);
        EXPECT_EQ(walk(*c), Ints({1, 2, 1, 2}));

        c = kind.make({1});
        // The second argument is a repeat count: three nines are added, and the zero count below
        // adds nothing.
        c->add(9, 3);
        c->add(8, 0);
        c->add_front(0);
        const int five = 5;
        c->add(&five);
        c->add(static_cast<const int*>(nullptr)); // a default element
        EXPECT_EQ(walk(*c), Ints({0, 1, 9, 9, 9, 5, 0}));
        // A null object is accepted and ignored: null comes back and the count stays the same.
        EXPECT_EQ(c->add_owned(nullptr), nullptr);
        EXPECT_EQ(c->add_front_owned(nullptr), nullptr);
        EXPECT_EQ(*c->add_owned(new int(6)), 6);
        EXPECT_EQ(*c->add_front_owned(new int(-1)), -1);
        // Seven elements from the list above plus the two owned ones; the null calls added none.
        EXPECT_EQ(c->count, 9);
    }
}

TEST(Container, AnObjectVectorKeepsTheOwnedObjectItself)
{
    Vector<String> v;
    auto* s = new String(text("mine"));
    // The vector stores the pointer it is given, so the address stays the same and the vector now
    // owns the object.
    EXPECT_EQ(v.add_owned(s), s);
    EXPECT_EQ(v.at(0), s);
    List<String> l;
    auto* t = new String(text("copied"));
    String* stored = l.add_owned(t); // copied in, t deleted
    // Only the returned pointer may be read here, as t no longer points to a living object.
    EXPECT_EQ(str(*stored), "copied");
}

// --- Refusals and bounds ---

struct Refusal {
    const char* what;
    // A plain function pointer, so each refused call below is wrapped in a small named function.
    void (*call)();
    // The number expected in the fatal report's Line field. It is part of the compared text, so it
    // must match the report exactly.
    int line;
};

void hash_add() { HashTable<int, int>().add(1); }
void hash_add_pointer()
{
    const int v = 1;
    HashTable<int, int>().add(&v);
}
void hash_add_owned() { HashTable<int, int>().add_owned(new int(1)); }
void hash_append()
{
    // A table refuses append even when there is nothing to add, whereas a deque accepts an empty
    // source.
    List<int> empty;
    HashTable<int, int>().append(empty);
}
// A repeat count of 1 is refused, while a count of 0 passes, as the test of accepted calls shows.
void hash_add_repeated() { HashTable<int, int>().add(1, 1); }
// The null pointer would mean a default element here, and it is refused like any other. The cast
// selects the pointer overload.
void hash_add_front_pointer() { HashTable<int, int>().add_front(static_cast<const int*>(nullptr)); }
void hash_add_front() { HashTable<int, int>().add_front(1); }
void hash_add_front_owned() { HashTable<int, int>().add_front_owned(new int(1)); }
void hash_prepend()
{
    List<int> empty;
    HashTable<int, int>().prepend(empty);
}
void hash_rotate_left() { HashTable<int, int>().rotate_left(1); }
void hash_rotate_right() { HashTable<int, int>().rotate_right(1); }
void plain_take_first() { Vector<int>().take_first(); }
void plain_take_last() { Vector<int>().take_last(); }
void array_take_first() { Array<String>().take_first(); }
void array_take_last() { Array<String>().take_last(); }

// Two elements are the fewest for which swap, reverse and truncate(1) have something to do; with a
// single one, a deque accepts both reverse and truncate(1).
Deque<String> two_texts()
{
    Deque<String> d;
    d.push_back(text("a"));
    d.push_back(text("b"));
    return d;
}
void deque_add() { two_texts().add(text("x")); }
void deque_add_new() { two_texts().add_new(); }
void deque_insert() { two_texts().insert(1, text("x")); }
void deque_add_front() { two_texts().add_front(text("x")); }
void deque_add_owned() { two_texts().add_owned(new String); }
void deque_append()
{
    List<String> one;
    one.add(text("x"));
    two_texts().append(one);
}
void deque_reset() { two_texts().reset(0); }
void deque_resize() { two_texts().resize(5); }
void deque_try_resize() { two_texts().try_resize(5); }
void deque_add_repeated() { two_texts().add(text("x"), 2); }
void deque_truncate() { two_texts().truncate(1); }
void deque_rotate_left() { two_texts().rotate_left(1); }
void deque_rotate_right() { two_texts().rotate_right(1); }
void deque_sort() { two_texts().sort(compare_strings_sort_asc); }
void deque_sort_range() { two_texts().sort_range(compare_strings_sort_asc, 0, 1); }
void deque_swap() { two_texts().swap(0, 1); }
void deque_reverse() { two_texts().reverse(); }
void deque_take_first() { two_texts().take_first(); }
void deque_take_last() { two_texts().take_last(); }

TEST(ContainerDeathTest, RefusedOperationsEndWithTheirLine)
{
    static const Refusal rows[] = {
        {"hash add", hash_add, 8797},
        {"hash add pointer", hash_add_pointer, 8796},
        {"hash add_owned", hash_add_owned, 8797},
        {"hash append", hash_append, 8798},
        {"hash add repeated", hash_add_repeated, 8797},
        {"hash add_front pointer", hash_add_front_pointer, 8799},
        {"hash add_front", hash_add_front, 8800},
        {"hash add_front_owned", hash_add_front_owned, 8800},
        {"hash prepend", hash_prepend, 8801},
        {"hash rotate_left", hash_rotate_left, 8802},
        {"hash rotate_right", hash_rotate_right, 8803},
        {"plain take_first", plain_take_first, 4422},
        {"plain take_last", plain_take_last, 4423},
        {"array take_first", array_take_first, 4422},
        {"array take_last", array_take_last, 4423},
        {"deque add", deque_add, 4419},
        {"deque add_new", deque_add_new, 4419},
        {"deque insert", deque_insert, 4419},
        {"deque add_front", deque_add_front, 4419},
        {"deque add_owned", deque_add_owned, 4419},
        {"deque append", deque_append, 4419},
        {"deque reset", deque_reset, 4382},
        {"deque resize", deque_resize, 4444},
        {"deque try_resize", deque_try_resize, 4444},
        {"deque add repeated", deque_add_repeated, 4444},
        {"deque truncate", deque_truncate, 4444},
        {"deque rotate_left", deque_rotate_left, 3982},
        {"deque rotate_right", deque_rotate_right, 3983},
        {"deque sort", deque_sort, 4450},
        {"deque sort_range", deque_sort_range, 4451},
        {"deque swap", deque_swap, 4452},
        {"deque reverse", deque_reverse, 4452},
        {"deque take_first", deque_take_first, 4422},
        {"deque take_last", deque_take_last, 4423},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.what);
        // The statement runs in a child process, so its exit doesn't stop the test run and the
        // handler it installs doesn't reach the other tests. Both the exit code and the printed
        // report have to match.
        EXPECT_EXIT(
            {
                pf_fatal_handler_set(print_report);
                row.call();
            },
            testing::ExitedWithCode(1),
            HasSubstr("[report]Internal Fatal Error\r\nModule: kx_core\r\nLine: " + std::to_string(row.line) + "[/report]"));
    }
}

TEST(Container, RefusingKindsAcceptWhatAddsNothing)
{
    HashTable<int, int> t;
    t.init(5);
    List<int> empty;
    EXPECT_EQ(t.add_owned(nullptr), nullptr);
    EXPECT_EQ(t.add_front_owned(nullptr), nullptr);
    // A zero or negative repeat count adds nothing, so neither the table here nor the deque below
    // refuses it.
    t.add(1, 0);
    Deque<int> d;
    d.push_back(1);
    d.append(empty);
    d.prepend(empty);
    d.add(1, -1);
    // One element is already within the limit, so nothing has to be cut and 0 is returned.
    EXPECT_EQ(d.truncate(1), 0);
    d.reverse(); // one element: no swap needed
    d.push_back(2);
    // Moves on a deque are declined with false instead of ending the process, and the order stays
    // as it was.
    EXPECT_FALSE(d.move_to_later(0, 1));
    EXPECT_FALSE(d.move_to_earlier(0, 1));
    EXPECT_EQ(walk(d), Ints({1, 2}));
    EXPECT_EQ(t.count, 0);
}

struct Bounds {
    const char* what;
    void (*call)();
    // The whole text between the report markers: the type name with the index asked for, then the
    // highest valid index, which is -1 for an empty container.
    const char* message;
};

void vector_string_bounds()
{
    Vector<String> v;
    v.add_new();
    v.add_new();
    v.add_new();
    // Three elements make 2 the highest index, so 3 is the first one outside.
    v.at(3);
}
void vector_int_bounds()
{
    Vector<int> v;
    v.add(1);
    v.add(2);
    v.at(-1);
}
void vector_pointer_bounds() { Vector<void*>().at(0); }
void array_bounds() { Array<bool>().at(0); }
// Deques and arrays report themselves as Vector in the message, which the expected rows reflect.
void deque_bounds() { two_texts().at(2); }
void int64_bounds() { Vector<int64_t>().at(1); }

TEST(ContainerDeathTest, AnIndexOutsideEndsWithTheBoundsMessage)
{
    static const Bounds rows[] = {
        {"object vector", vector_string_bounds, "Vector<String>[3]\r\nmax_index = 2"},
        {"plain vector", vector_int_bounds, "Vector<int>[-1]\r\nmax_index = 1"},
        {"pointer vector", vector_pointer_bounds, "Vector<void*>[0]\r\nmax_index = -1"},
        {"array", array_bounds, "Vector<bool>[0]\r\nmax_index = -1"},
        {"deque", deque_bounds, "Vector<String>[2]\r\nmax_index = 1"},
        {"64-bit values", int64_bounds, "Vector<__int64>[1]\r\nmax_index = -1"},
    };
    for (const Bounds& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EXIT(
            {
                pf_fatal_handler_set(print_report);
                row.call();
            },
            testing::ExitedWithCode(1), HasSubstr(std::string("[report]") + row.message + "[/report]"));
    }
}

namespace named {
// A type with no name of its own registered, so type_name has to fall back on what the compiler
// supplies.
struct Record {};
} // namespace named

TEST(Container, TypeNamesComeFromTheCompilerUnlessSpecialised)
{
    EXPECT_STREQ(type_name<String>(), "String");
    EXPECT_STREQ(type_name<int>(), "int");
    EXPECT_STREQ(type_name<unsigned int>(), "unsigned int");
    EXPECT_STREQ(type_name<String*>(), "String*");
    EXPECT_STREQ(type_name<int64_t>(), "__int64");
    // Only a substring is asked for, because compilers differ in what they put around a type's
    // name.
    EXPECT_THAT(type_name<named::Record>(), HasSubstr("named::Record"));
    using Chain = List<Bucket<bool, void*>>;
    // The space between the closing brackets is part of the expected name.
    EXPECT_THAT(type_name<Chain>(), HasSubstr("List<Bucket<bool, void*> >"));
}

// --- Small routines ---

TEST(Container, IntegerRoutines)
{
    struct Row {
        int x, lo, hi, clamped;
    };
    static const Row rows[] = {{7, 0, 5, 5}, {-2, 0, 5, 0}, {3, 0, 5, 3}, {5, 0, 5, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        int x = row.x;
        clamp_int_in_place(x, row.lo, row.hi);
        EXPECT_EQ(x, row.clamped);
    }
    int a = 3, b = 9;
    EXPECT_EQ(max_int(a, b), 9);
    EXPECT_EQ(min_int(a, b), 3);
    // Despite the similar names, the two work in opposite directions: clamp_max_int brings 9 down
    // to 4, and clamp_min_int lifts 3 up to 4.
    clamp_max_int(b, 4);
    clamp_min_int(a, 4);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);
    int c = 1, d = 2;
    swap_int(c, d);
    double e = 1.5, f = -2.5;
    swap_double(e, f);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(e, -2.5);
    EXPECT_EQ(f, 1.5);
}

int by_tens(const void* a, const void* b)
{
    // Integer division drops the ones digit, so 374 and 379 compare as equal.
    return int_compare(*static_cast<const int*>(a) / 10, *static_cast<const int*>(b) / 10);
}

int by_coin(const void*, const void*)
{
    // The generator is static, so the answers go on changing from call to call, and the same pair
    // may be ordered differently each time.
    static std::mt19937 coin(7);
    // The cast comes before the subtraction; in unsigned arithmetic, 0 - 1 would wrap to a huge
    // number.
    return static_cast<int>(coin() % 3) - 1;
}

TEST(Container, TheSortIsStableAndSurvivesAnInconsistentComparison)
{
    // The tens are the key; the ones digit tells equal keys apart.
    std::mt19937 rng(1);
    Vector<int> v;
    for (int i = 0; i < 1000; ++i)
        v.add(static_cast<int>(rng() % 100) * 10 + i % 10);
    // Copied before the sort, so the standard stable sort starts from the same order as the
    // container's own.
    std::vector<int> expected = walk(v);
    std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return a / 10 < b / 10; });
    v.sort(by_tens);
    EXPECT_EQ(walk(v), expected);

    std::vector<int> before = walk(v);
    v.sort(by_coin);
    std::vector<int> after = walk(v);
    // No particular order can be expected after a random comparison. Sorting both copies checks
    // only that no element was lost, doubled or changed.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

} // namespace
