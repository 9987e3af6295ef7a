// Model-based checks: long random sequences of operations, with a fixed
// seed and a bounded number of steps, run against a container and against a
// standard-library model of what it must hold.

#include "tests/core/support/container_test_support.h"

#include "core/numbers/kx_numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>
#include <random>
#include <string>
#include <unordered_map>

using namespace kx;

namespace {

using namespace container_test;
using Model = std::deque<int>;

// Each runner draws an operation from a seeded generator, applies it to the container and to a
// plain model, and asserts that the returned values and the resulting contents agree. Values come
// from a rising counter and pass through element on the way in and value_of on the way out, so one
// runner serves ints and texts. The expected_ functions change the model and also return what the
// container should have returned. Draws share one generator per run, so adding, removing or
// reordering a draw changes the rest of that run's sequence.
constexpr int k_steps = 6000;

// Elements are ints or texts of ints; a default element reads as its own
// value (0, or -1 for an empty text).
int value_of(int v) { return v; }
// The empty text needs its own answer because std::stoi throws when there is no number to read.
int value_of(const String& s) { return s.length ? std::stoi(str(s)) : -1; }
// Narrowing loses nothing here: the stored values come from an int counter or are the default 0.
int value_of(int64_t v) { return static_cast<int>(v); }
// Declared without a general body, so a new element type needs its own specialisation before a
// runner can use it.
template <class T>
T element(int v);
template <>
int element<int>(int v)
{
    return v;
}
template <>
int64_t element<int64_t>(int v)
{
    return v;
}
template <>
String element<String>(int v)
{
    return text(std::to_string(v).c_str());
}

// Reads through the common base class, so the same comparison works for vectors, deques and lists,
// and it exercises the forward walk at each step that calls it.
template <class T>
Model contents(Container<T>& c)
{
    Model out;
    for (const T& e : walk(c))
        out.push_back(value_of(e));
    return out;
}

// For containers whose sort hands the comparison pointers to the elements themselves.
template <class T>
int by_value(const void* a, const void* b)
{
    return int_compare(value_of(*static_cast<const T*>(a)), value_of(*static_cast<const T*>(b)));
}
// The object form sorts its slots, which hold pointers to elements, so the comparison receives a
// pointer to a pointer and must dereference twice. Using by_value there would read the pointer's
// bytes as an element.
template <class T>
int by_value_in_slot(const void* a, const void* b)
{
    return int_compare(value_of(**static_cast<T* const*>(a)), value_of(**static_cast<T* const*>(b)));
}

class Random {
public:
    explicit Random(uint32_t seed) : rng_(seed) {}
    // Both ends are included, so in(0, 1) is a coin. The standard leaves the distribution's
    // algorithm to the library, so one seed can give different sequences on different standard
    // libraries.
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

// Appends or prepends (by a coin) a few new elements held in another
// container (of type Other), in the container and in the model alike.
template <class Other, class T, class C>
void join_new_elements(C& c, Model& m, Random& rnd, int& next_value)
{
    Other other;
    // Zero is among the draws, so joining an empty container is covered as well.
    const int n = rnd.in(0, 3);
    Model added;
    for (int k = 0; k < n; ++k) {
        other.add(element<T>(next_value));
        added.push_back(next_value++);
    }
    if (rnd.in(0, 1)) {
        c.append(other);
        m.insert(m.end(), added.begin(), added.end());
    } else {
        c.prepend(other);
        m.insert(m.begin(), added.begin(), added.end());
    }
}

// Appends or prepends the container to itself while it is small.
template <class C>
void join_itself(C& c, Model& m, Random& rnd, int count, int limit)
{
    // Each join doubles the container. With a limit of 40, a container of 39 may still grow to 78,
    // while one of 40 is left as it is.
    if (count >= limit)
        return;
    if (rnd.in(0, 1)) {
        c.append(c);
        m.insert(m.end(), m.begin(), m.begin() + count);
    } else {
        c.prepend(c);
        m.insert(m.begin(), m.begin(), m.begin() + count);
    }
}

// ---------------------------------------------------------------------------
// Vectors and arrays

enum class Form { object, plain, array };

template <class C>
void check_layout(const C& c, Form form)
{
    // Only containers with a front field are checked; for the others this block is dropped at
    // compile time. The elements must occupy one unbroken run inside the storage: with front 3 and
    // count 5, the capacity must be at least 8.
    if constexpr (requires { c.front; }) {
        ASSERT_GE(c.front, 0);
        ASSERT_LE(c.front + c.count, c.capacity);
    }
    (void)form;
}

// Turns the model left by k, which must lie between 0 and the size. A right turn by r is passed in
// as size minus r.
void model_rotate(Model& m, int k) { std::rotate(m.begin(), m.begin() + k, m.end()); }

// What rotate_left (left) or rotate_right does in each form.
bool expected_rotation(Model& m, int n, bool left, Form form)
{
    const int count = static_cast<int>(m.size());
    // A plain vector takes a negative count as a turn the other way and refuses a multiple of the
    // size, though a single element reports success. For five elements, rotate_left(-7) becomes a
    // right turn by 7 % 5 = 2, which the model performs as a left turn by 3.
    if (form == Form::plain) {
        if (count < 1)
            return false;
        if (count == 1)
            return true;
        // Widened before the sign change, because negating the smallest int would overflow.
        int64_t k = n;
        if (k < 0) {
            k = -k;
            left = !left;
        }
        k %= count;
        if (k == 0)
            return false;
        model_rotate(m, static_cast<int>(left ? k : count - k));
        return true;
    }
    // The object form refuses counts below 1 but reports success for a multiple of the size,
    // although the order stays the same: 3 on three elements gives k = 0 and true.
    if (form == Form::object) {
        if (count < 2 || n < 1)
            return false;
        const int k = n % count;
        model_rotate(m, left ? k : (count - k) % count);
        return true;
    }
    if (count < 2)
        return false;
    // A negative count leaves a negative or zero remainder in C++, so the test below refuses it
    // together with multiples of the size. On four elements -1 gives -1 and 4 gives 0, both
    // refused, while 5 gives 1.
    const int k = n % count;
    if (k < 1)
        return false;
    model_rotate(m, left ? k : count - k);
    return true;
}

bool expected_move(Model& m, int a, int b, bool later, Form form)
{
    const int count = static_cast<int>(m.size());
    // The plain form refuses an index outside the vector, where the other two forms pull it to the
    // nearest end and go on.
    if (form == Form::plain) {
        if (a >= b || count < 2 || a < 0 || b >= count)
            return false;
    } else {
        a = std::max(a, 0);
        b = std::min(b, count - 1);
        if (a >= b)
            return false;
    }
    // Later takes the element at a to position b, earlier takes the one at b to position a, and
    // those between shift by one. From 1 2 3 4 with a = 0 and b = 2, later gives 2 3 1 4 and
    // earlier gives 3 1 2 4.
    if (later)
        std::rotate(m.begin() + a, m.begin() + a + 1, m.begin() + b + 1);
    else
        std::rotate(m.begin() + a, m.begin() + b, m.begin() + b + 1);
    return true;
}

// Runs the random sequence on any container with an indexed interface. The form passed must match
// C, since it selects both the expected refusals and the sort comparison. The function returns
// void because the ASSERT macros leave it with a plain return.
template <class C, class T>
void run_indexed_model(Form form, uint32_t seed)
{
    Random rnd(seed);
    C c;
    Model m;
    // What a default element reads as, 0 for ints and -1 for texts; the model needs it for
    // elements that resize creates and for a take outside the range.
    const int def = value_of(T());
    int next_value = 1;
    for (int step = 0; step < k_steps; ++step) {
        const int count = static_cast<int>(m.size());
        const int op = rnd.in(0, 19);
        // The trace prints the step, operation and size with a failure, enough to find the failing
        // step again under the same seed.
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " count " << count);
        switch (op) {
        case 0:
        case 1:
            c.add(element<T>(next_value));
            m.push_back(next_value++);
            break;
        case 2:
            c.add_front(element<T>(next_value));
            m.push_front(next_value++);
            break;
        case 3:
        case 4: {
            // The index is drawn up to three beyond either end: insert is expected to clamp it, so
            // -3 goes to the front and count + 3 to the end.
            const int i = rnd.in(-3, count + 3);
            c.insert(i, element<T>(next_value));
            m.insert(m.begin() + std::clamp(i, 0, count), next_value++);
            break;
        }
        case 5: {
            // Both ends of the range are included, and b may be a - 1, which is an empty range.
            // With five elements, -2 to 1 removes positions 0 and 1, while 4 to 3 removes nothing
            // and returns false.
            int a = rnd.in(-3, count + 2), b = a + rnd.in(-1, 6);
            const bool done = c.remove_range(a, b);
            a = std::max(a, 0);
            b = std::min(b, count - 1);
            ASSERT_EQ(done, a <= b);
            if (a <= b)
                m.erase(m.begin() + a, m.begin() + b + 1);
            break;
        }
        case 6: {
            const int n = rnd.in(-count - 2, 2 * count + 2);
            const bool left = rnd.in(0, 1) == 0;
            const bool result = left ? c.rotate_left(n) : c.rotate_right(n);
            ASSERT_EQ(result, expected_rotation(m, n, left, form));
            break;
        }
        case 7: {
            const int a = rnd.in(-2, count + 1), b = rnd.in(-2, count + 1);
            const bool later = rnd.in(0, 1) == 0;
            const bool result = later ? c.move_to_later(a, b) : c.move_to_earlier(a, b);
            ASSERT_EQ(result, expected_move(m, a, b, later, form));
            break;
        }
        case 8: {
            const int i = rnd.in(-1, count), j = rnd.in(-1, count);
            // Swapping an element with itself counts as a refusal, just as an index outside the
            // container does.
            const bool ok = i >= 0 && j >= 0 && i < count && j < count && i != j;
            ASSERT_EQ(c.swap(i, j), ok);
            if (ok)
                std::swap(m[i], m[j]);
            break;
        }
        case 9:
            c.reverse();
            std::reverse(m.begin(), m.end());
            break;
        case 10: {
            const int i = rnd.in(-1, count);
            // An index outside yields a default element and removes nothing, unlike at, which ends
            // the process for a bad index.
            const int v = value_of(c.take(i));
            if (i >= 0 && i < count) {
                ASSERT_EQ(v, m[i]);
                m.erase(m.begin() + i);
            } else {
                ASSERT_EQ(v, def);
            }
            break;
        }
        case 11: {
            // A negative size empties the container, and growing fills the new places with default
            // elements.
            const int n = rnd.in(-1, count + 6);
            c.resize(n);
            m.resize(std::max(n, 0), def);
            break;
        }
        case 12: {
            const int n = rnd.in(-1, count + 1);
            const int removed = c.truncate(n);
            // The result is the number removed. From five elements, truncate(3) gives 2,
            // truncate(-1) gives 5 and truncate(6) gives 0.
            ASSERT_EQ(removed, count > n ? count - std::max(n, 0) : 0);
            m.resize(std::min<size_t>(m.size(), std::max(n, 0)));
            break;
        }
        case 13: {
            const int n = rnd.in(-1, count + 1);
            // Removing the first n and keeping the last count - n are the same act, so either may
            // be drawn. For n = -1 the second asks to keep one more than there are and drops none;
            // for n = count + 1 it asks for -1 and drops all.
            const int removed = rnd.in(0, 1) ? c.remove_first(n) : c.keep_last(count - n);
            const int expected = std::clamp(n, 0, count);
            ASSERT_EQ(removed, expected);
            m.erase(m.begin(), m.begin() + expected);
            break;
        }
        case 14: {
            const int n = rnd.in(-1, count + 1);
            ASSERT_EQ(c.remove_last(n), std::clamp(n, 0, count));
            m.resize(count - std::clamp(n, 0, count));
            break;
        }
        case 15:
            // The two comparisons differ in what the sort passes them, a pointer to a slot or a
            // pointer to an element.
            if (form == Form::object)
                c.sort(by_value_in_slot<T>);
            else
                c.sort(by_value<T>);
            std::stable_sort(m.begin(), m.end());
            break;
        case 16:
            join_new_elements<List<T>, T>(c, m, rnd, next_value);
            break;
        case 17:
            join_itself(c, m, rnd, count, 40);
            break;
        case 18: {
            IterState s;
            c.iter_start(s);
            int i = 0;
            const int drop = rnd.in(2, 4);
            while (c.iter_next(s)) {
                // i counts elements visited, not positions left, so the test depends on a removal
                // neither skipping nor repeating a neighbour. With seven elements and drop at 3,
                // positions 0, 3 and 6 go.
                if (i % drop == 0)
                    c.remove_at(s);
                ++i;
            }
            Model kept;
            for (int k = 0; k < count; ++k)
                if (k % drop != 0)
                    kept.push_back(m[k]);
            m = kept;
            break;
        }
        case 19:
            if constexpr (requires { c.take_first(); }) {
                // The compile-time test is not enough: plain vectors and arrays have these
                // functions too, but a call on them ends the process, so the form is checked at
                // run time.
                if (form == Form::object && count > 0) {
                    T* taken = rnd.in(0, 1) ? c.take_first() : c.take_last();
                    const bool front = value_of(*taken) == m.front() && (count == 1 || c.count == 0 || value_of(*c.first()) == m[1]);
                    if (front)
                        m.pop_front();
                    else
                        m.pop_back();
                    // Taking from the object form hands over the element's object itself, so the
                    // caller has to delete it.
                    delete taken;
                }
            }
            break;
        }
        ASSERT_EQ(c.count, static_cast<int>(m.size()));
        ASSERT_EQ(contents(c), m);
        check_layout(c, form);
        // Large vectors are cut back now and then to keep the run quick.
        if (c.count > 300) {
            c.truncate(50);
            m.resize(50);
        }
    }
}

TEST(ContainerModel, ObjectVector) { run_indexed_model<Vector<String>, String>(Form::object, 11); }
// The false argument makes a vector of ints store separate objects as a vector of texts does,
// hence Form::object.
TEST(ContainerModel, ObjectVectorOfInts) { run_indexed_model<Vector<int, false>, int>(Form::object, 12); }
TEST(ContainerModel, PlainVector) { run_indexed_model<Vector<int>, int>(Form::plain, 13); }
TEST(ContainerModel, PlainVectorOf64BitValues) { run_indexed_model<Vector<int64_t>, int64_t>(Form::plain, 14); }
TEST(ContainerModel, ArrayOfTexts) { run_indexed_model<Array<String>, String>(Form::array, 15); }
TEST(ContainerModel, ArrayOfInts) { run_indexed_model<Array<int>, int>(Form::array, 16); }

// ---------------------------------------------------------------------------
// Deques

template <class T>
void run_deque_model(uint32_t seed)
{
    Random rnd(seed);
    Deque<T> d;
    Model m;
    int next_value = 1;
    for (int step = 0; step < k_steps; ++step) {
        const int count = static_cast<int>(m.size());
        const int op = rnd.in(0, 9);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        switch (op) {
        case 0:
        case 1:
        case 2:
            d.push_back(element<T>(next_value));
            m.push_back(next_value++);
            break;
        case 3:
            d.push_front(element<T>(next_value));
            m.push_front(next_value++);
            break;
        case 4:
        case 5: {
            // The counter starts at 1 and rises, so -7 can't be a stored value and shows whether a
            // failed pop wrote to its output.
            T out = element<T>(-7);
            ASSERT_EQ(d.pop_front(out), count > 0);
            if (count > 0) {
                ASSERT_EQ(value_of(out), m.front());
                m.pop_front();
            } else {
                ASSERT_EQ(value_of(out), -7);
            }
            break;
        }
        case 6: {
            int a = rnd.in(-2, count + 1), b = a + rnd.in(-1, 4);
            const bool done = d.remove_range(a, b);
            a = std::max(a, 0);
            b = std::min(b, count - 1);
            ASSERT_EQ(done, a <= b);
            if (a <= b)
                m.erase(m.begin() + a, m.begin() + b + 1);
            break;
        }
        case 7: {
            // The draw may equal count, and is 0 for an empty deque; such an index is skipped, so
            // take is called only with a valid one.
            const int i = rnd.in(0, count);
            if (i < count) {
                ASSERT_EQ(value_of(d.take(i)), m[i]);
                m.erase(m.begin() + i);
            }
            break;
        }
        case 8: {
            const int n = rnd.in(0, 2);
            ASSERT_EQ(d.remove_last(n), std::min(n, count));
            m.resize(count - std::min(n, count));
            break;
        }
        case 9: {
            IterState s;
            d.iter_start(s);
            int i = 0;
            while (d.iter_next(s))
                if (i++ % 3 == 1)
                    d.remove_at(s);
            Model kept;
            for (int k = 0; k < count; ++k)
                if (k % 3 != 1)
                    kept.push_back(m[k]);
            m = kept;
            break;
        }
        }
        ASSERT_EQ(d.count, static_cast<int>(m.size()));
        ASSERT_LE(d.count, d.items.count);
        // The ring's rules: the elements never outnumber the slots, an empty ring has its head at
        // 0, and otherwise the head is a valid slot.
        ASSERT_TRUE(d.count == 0 ? d.head == 0 : d.head < d.items.count);
        // Indexing and walking each have to find their way around the wrap, so the contents are
        // compared both ways.
        for (int i = 0; i < d.count; ++i)
            ASSERT_EQ(value_of(*d.at(i)), m[i]);
        ASSERT_EQ(contents(d), m);
    }
}

TEST(ContainerModel, DequeOfTexts) { run_deque_model<String>(21); }
TEST(ContainerModel, DequeOfInts) { run_deque_model<int>(22); }

// ---------------------------------------------------------------------------
// Lists

template <class L, class T>
void run_list_model(bool keeps_newest, uint32_t seed)
{
    // keeps_newest tells which end truncate spares: a TailList drops from the front, a List from
    // the back.
    Random rnd(seed);
    L l;
    Model m;
    int next_value = 1;
    for (int step = 0; step < k_steps; ++step) {
        const int count = static_cast<int>(m.size());
        const int op = rnd.in(0, 11);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        switch (op) {
        case 0:
        case 1:
            l.add(element<T>(next_value));
            m.push_back(next_value++);
            break;
        case 2:
            l.add_front(element<T>(next_value));
            m.push_front(next_value++);
            break;
        case 3: {
            const int n = rnd.in(-1, 3);
            const bool front = rnd.in(0, 1);
            const int k = std::clamp(n, 0, count);
            ASSERT_EQ(front ? l.remove_first(n) : l.remove_last(n), k);
            if (front)
                m.erase(m.begin(), m.begin() + k);
            else
                m.resize(count - k);
            break;
        }
        case 4: {
            const int n = rnd.in(-2 * count - 2, 2 * count + 2);
            const bool left = rnd.in(0, 1);
            const bool result = left ? l.rotate_left(n) : l.rotate_right(n);
            // Lists accept any nonzero count once they hold two elements, even a multiple of the
            // size that changes nothing.
            const bool expected = count >= 2 && n != 0;
            ASSERT_EQ(result, expected);
            if (expected) {
                // Turns any signed count into a left turn from 0 to count - 1. For five elements
                // turned right by 7: -7 % 5 is -2, adding 5 gives 3, and a left turn by 3 is the
                // same as a right turn by 2. The widening keeps the negation from overflowing.
                const int64_t k = ((static_cast<int64_t>(left ? n : -static_cast<int64_t>(n)) % count) + count) % count;
                model_rotate(m, static_cast<int>(k));
            }
            break;
        }
        case 5: {
            const int n = rnd.in(-1, count + 1);
            const int removed = l.truncate(n);
            const int k = count > n ? count - std::max(n, 0) : 0;
            ASSERT_EQ(removed, k);
            if (keeps_newest)
                m.erase(m.begin(), m.begin() + k);
            else
                m.resize(count - k);
            break;
        }
        case 6: {
            const int n = rnd.in(-1, count + 1);
            // keep_last returns how many it dropped. Asking for -1 makes count - n one too many,
            // which the clamp brings back to count.
            const int k = std::clamp(count - n, 0, count);
            ASSERT_EQ(l.keep_last(n), k);
            m.erase(m.begin(), m.begin() + k);
            break;
        }
        case 7: {
            // Remove the elements at random positions during one walk.
            IterState s;
            l.iter_start(s);
            Model kept;
            // k indexes the model as it stood before the walk, so the model must not change until
            // the walk is over.
            for (int k = 0; l.iter_next(s); ++k) {
                if (rnd.in(0, 3) == 0)
                    ASSERT_TRUE(l.remove_at(s));
                else
                    kept.push_back(m[k]);
            }
            m = kept;
            break;
        }
        case 8:
            if (count > 0) {
                // Draws the number take_random is about to draw, then puts the state back, so the
                // list repeats the same draw and the index is known beforehand.
                const uint64_t state = random_state_get();
                const int r = random_int(count);
                random_seed_set(state);
                ASSERT_EQ(value_of(l.take_random()), m[r]);
                m.erase(m.begin() + r);
            }
            break;
        case 9:
            join_new_elements<Vector<T>, T>(l, m, rnd, next_value);
            break;
        case 10:
            join_itself(l, m, rnd, count, 30);
            break;
        case 11: {
            // Copies and then assigns back, so the following steps work on a list whose nodes all
            // come from copying.
            L copy(l);
            ASSERT_EQ(contents(copy), m);
            l = copy;
            break;
        }
        }
        ASSERT_EQ(l.count, static_cast<int>(m.size()));
        ASSERT_EQ(contents(l), m);
        // The backward walk is checked separately, since a wrong backward link would not show in
        // the forward one. Pushing at the front turns the order round again for the comparison.
        Model back;
        for (const T& e : walk_back(l))
            back.push_front(value_of(e));
        ASSERT_EQ(back, m);
        if (l.count > 200) {
            l.keep_last(40);
            m.erase(m.begin(), m.end() - 40);
        }
    }
}

TEST(ContainerModel, ListOfTexts) { run_list_model<List<String>, String>(false, 31); }
TEST(ContainerModel, TailListOfInts) { run_list_model<TailList<int>, int>(true, 32); }

// ---------------------------------------------------------------------------
// Hash tables

// A key whose hash is always the same: every key lands in one chain.
struct CollidingKey {
    String text;
    CollidingKey() = default;
    explicit CollidingKey(const String& s) : text(s) {}
};

} // namespace

// A specialisation has to stand in a namespace enclosing its template, so the unnamed namespace is
// closed around it. It must also come before the first use of a table with this key.
template <>
struct kx::HashKey<CollidingKey> {
    static uint32_t hash(const CollidingKey&) { return 7; }
    // With equal hashes, this comparison is the only thing that tells two keys apart.
    static bool equal(const CollidingKey& a, const CollidingKey& b) { return HashKey<String>::equal(a.text, b.text); }
};

namespace {

std::string key_name(int k)
{
    // Room for the longest int: the letter, eleven characters and the final zero make 13.
    char name[16];
    std::snprintf(name, sizeof name, "k%d", k);
    return name;
}
String key_text(int k) { return text(key_name(k).c_str()); }
template <class K>
K make_key(int k);
template <>
String make_key<String>(int k)
{
    return key_text(k);
}
template <>
CollidingKey make_key<CollidingKey>(int k)
{
    return CollidingKey(key_text(k));
}

std::string key_str(const String& k) { return str(k); }
std::string key_str(const CollidingKey& k) { return str(k.text); }

template <class K>
void run_table_model(uint32_t seed)
{
    Random rnd(seed);
    HashTable<int, K> t;
    // The table starts with a size between 1 and 8 against 121 possible keys, so long chains and
    // growth come up early.
    t.init(rnd.in(1, 8));
    // The model: values by key, and the keys in insertion order.
    std::unordered_map<int, int> values;
    std::list<int> order;
    // Keeps the two halves of the model in step. The key is passed by value because callers hand
    // in order.front(), which the removal destroys.
    auto erase_key = [&](int k) {
        values.erase(k);
        order.remove(k);
    };
    int next_value = 1;
    for (int step = 0; step < k_steps; ++step) {
        const int count = static_cast<int>(order.size());
        const int op = rnd.in(0, 12);
        const int k = rnd.in(0, 120);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " key " << k);
        switch (op) {
        case 0:
        case 1:
        case 2: {
            // set returns true only for a new key. Overwriting changes the value but leaves the
            // key at its old place in the order.
            const bool fresh = !values.count(k);
            ASSERT_EQ(t.set(make_key<K>(k), next_value), fresh);
            if (fresh)
                order.push_back(k);
            values[k] = next_value++;
            break;
        }
        case 3: {
            // A missing key is added at the end with the default value 0; one already there keeps
            // its value.
            auto* b = t.find_or_insert(make_key<K>(k));
            if (!values.count(k)) {
                order.push_back(k);
                values[k] = 0;
            }
            ASSERT_EQ(b->value, values[k]);
            break;
        }
        case 4:
            ASSERT_EQ(t.remove_key(make_key<K>(k)), values.count(k) == 1);
            erase_key(k);
            break;
        case 5: {
            // A failed find hands a null bucket to move_to_tail, which must return false, as it
            // must for the newest key. The expected value tests for presence first, so
            // order.back() isn't read on an empty list.
            const bool moved = t.move_to_tail(t.find(make_key<K>(k)));
            ASSERT_EQ(moved, values.count(k) == 1 && order.back() != k);
            if (moved) {
                order.remove(k);
                order.push_back(k);
            }
            break;
        }
        case 6: {
            const int n = rnd.in(0, 3);
            const bool oldest = rnd.in(0, 1);
            const int removed = oldest ? t.remove_first(n) : t.remove_last(n);
            ASSERT_EQ(removed, std::min(n, count));
            for (int i = 0; i < removed; ++i) {
                const int victim = oldest ? order.front() : order.back();
                erase_key(victim);
            }
            break;
        }
        case 7: {
            const int n = rnd.in(1, count + 1);
            // For a table both calls drop the oldest entries, so the model handles them alike.
            const int removed = rnd.in(0, 1) ? t.truncate(n) : t.keep_last(n);
            ASSERT_EQ(removed, std::max(count - n, 0));
            for (int i = 0; i < removed; ++i)
                erase_key(order.front());
            break;
        }
        case 8:
            // Changing the number of chains must leave the entries and their order alone; the
            // checks after the switch confirm it.
            t.rehash(rnd.in(0, 3) == 0 ? 0 : rnd.in(1, 200));
            break;
        case 9:
            t.grow_if_full();
            break;
        case 10: {
            IterState s;
            t.iter_start(s);
            std::vector<int> gone;
            for (auto it = order.begin(); t.iter_next(s); ++it)
                if (rnd.in(0, 4) == 0) {
                    ASSERT_EQ(t.take_at(s), values[*it]);
                    // Removed keys are collected and erased after the walk, because erasing one
                    // now would invalidate the list iterator that the loop still has to advance.
                    gone.push_back(*it);
                }
            for (int g : gone)
                erase_key(g);
            break;
        }
        case 11:
            // Emptying is made rare, one chance in 13 times 21 per step or about 22 times in a
            // run, so the table has time to fill up between.
            if (rnd.in(0, 20) == 0) {
                ASSERT_EQ(t.truncate(0), count);
                values.clear();
                order.clear();
            }
            break;
        case 12: {
            HashTable<int, K> copy(t);
            t = copy;
            break;
        }
        }
        ASSERT_EQ(t.count, static_cast<int>(order.size()));
        auto it = order.begin();
        // Follows the buckets in insertion order beside the model. Each must sit in the chain its
        // key hashes to, and a lookup must return that very bucket and not an equal one.
        for (auto* b = t.first_bucket(); b; b = b->next, ++it) {
            // Checked before the iterator is dereferenced, in case the table holds more entries
            // than the model.
            ASSERT_NE(it, order.end());
            ASSERT_EQ(key_str(b->key), key_name(*it)) << "insertion order";
            ASSERT_EQ(b->value, values[*it]);
            ASSERT_EQ(b->chain, t.chain_of(b->key));
            ASSERT_EQ(t.find(b->key), b);
        }
        ASSERT_EQ(it, order.end());
        // Random probes also ask for absent keys, which the loop over existing buckets can't
        // cover.
        for (int probe = 0; probe < 5; ++probe) {
            const int q = rnd.in(0, 120);
            int* v = t.find_value(make_key<K>(q));
            ASSERT_EQ(v != nullptr, values.count(q) == 1);
        }
    }
}

TEST(ContainerModel, HashTableOfTextKeys) { run_table_model<String>(41); }
TEST(ContainerModel, HashTableWhoseKeysAllCollide) { run_table_model<CollidingKey>(42); }

} // namespace
