#pragma once
// The one interface every container answers, and what the container code
// shares.
//
// Container<T> is the table of 34 operations that Vector, List, TailList,
// Array, Deque and HashTable all answer, so that code which only walks,
// counts, fills or empties a collection can take any of them. Iterator<T>
// walks any container through that table. IndexedContainer<T> adds the 22
// index-based operations of the vectors, arrays and deques.
//
// Elements are handed out by address: a pointer to the element as it is
// stored, valid until the element is removed (for the plain vector form and
// for arrays, until the storage is rebuilt). A container kind asked for an
// operation it cannot perform ends the program through internal_fatal_error
// with the source name "kx_core" and the line that names the refusal; an
// index outside a vector, array or deque ends it with the bounds message.
//
// No container carries a lock: whoever owns one that threads share guards
// every call.

#include "core/numbers/kx_numeric.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// --- Small integer routines the container code is written with ---

inline int max_int(const int& a, const int& b) { return a > b ? a : b; }
inline int min_int(const int& a, const int& b) { return a < b ? a : b; }
inline void clamp_max_int(int& x, const int& limit)
{
    if (x > limit)
        x = limit;
}
inline void clamp_min_int(int& x, const int& limit)
{
    if (x < limit)
        x = limit;
}
inline void clamp_int_in_place(int& x, const int& lo, const int& hi)
{
    if (x < lo)
        x = lo;
    else if (x > hi)
        x = hi;
}
inline void swap_int(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}
inline void swap_double(double& a, double& b)
{
    const double t = a;
    a = b;
    b = t;
}

// --- Iteration state ---

// Three words owned by the caller and filled by one container's iteration
// operations: the element last returned (current), where the next forward
// step goes (next) and where the next backward step goes (previous).
// Index-based kinds keep indices in them (none = -1); lists and hash tables
// keep node or bucket pointers (none = 0). Only the container that filled a
// state may read it.
struct IterState {
    intptr_t current = 0;
    intptr_t next = 0;
    intptr_t previous = 0;
};

// --- Fatal paths ---

// The lines of "kx_core" that name each refused operation.
namespace kx_core_line {
constexpr int hash_add_pointer = 8796;
constexpr int hash_add = 8797;
constexpr int hash_append = 8798;
constexpr int hash_add_front_pointer = 8799;
constexpr int hash_add_front = 8800;
constexpr int hash_prepend = 8801;
constexpr int hash_rotate_left = 8802;
constexpr int hash_rotate_right = 8803;
constexpr int take_first = 4422;
constexpr int take_last = 4423;
constexpr int deque_insert = 4419;
constexpr int deque_reset = 4382;
constexpr int deque_resize = 4444;
constexpr int deque_rotate_left = 3982;
constexpr int deque_rotate_right = 3983;
constexpr int deque_sort = 4450;
constexpr int deque_sort_range = 4451;
constexpr int deque_swap = 4452;
} // namespace kx_core_line

// Ends the program: "Internal Fatal Error" of "kx_core" at line.
[[noreturn]] void container_refuse(int line);
// Ends the program with "Vector<%s>[%d]\r\nmax_index = %d": the element
// type's name, the index and count - 1.
[[noreturn]] void container_index_fatal(const char* type_name, int index, int count);

// Copies the type named in a compiler signature ("... [with T = String]")
// into out and returns out.
const char* type_name_from_signature(const char* signature, char* out, int size);

// The element type's name for the bounds message. By default the name the
// compiler spells; element types may specialise it.
template <class T>
const char* type_name()
{
    static char name[128];
    static const char* text = type_name_from_signature(__PRETTY_FUNCTION__, name, sizeof name);
    return text;
}
template <>
inline const char* type_name<int64_t>()
{
    return "__int64";
}
template <>
inline const char* type_name<uint64_t>()
{
    return "unsigned __int64";
}

// --- Storage ---

// Every container takes its blocks and nodes from mem_realloc, whose
// failures run the low-memory release pass. A container whose element type
// sets direct takes them straight from the C library instead (failure still
// ends in the out-of-memory path): the registry of low-memory releasers
// must not start a release pass while a releaser registers.
template <class T>
struct StorageRoute {
    static constexpr bool direct = false;
};
// A block of bytes (64-bit so that a size the fields cannot hold ends in the
// out-of-memory path instead of wrapping).
void* container_realloc(void* block, int64_t bytes);
void* container_realloc_direct(void* block, int64_t bytes);
template <class T>
inline void* storage_realloc(void* block, int64_t bytes)
{
    return StorageRoute<T>::direct ? container_realloc_direct(block, bytes) : container_realloc(block, bytes);
}
// The same for blocks a container can do without (a hash table's larger
// chain array): null when the memory cannot be had, never the out-of-memory
// path. The direct route makes one try and runs no release pass.
void* container_realloc_or_null(void* block, int64_t bytes);
void* container_realloc_direct_or_null(void* block, int64_t bytes);
template <class T>
inline void* storage_realloc_or_null(void* block, int64_t bytes)
{
    return StorageRoute<T>::direct ? container_realloc_direct_or_null(block, bytes)
                                   : container_realloc_or_null(block, bytes);
}

// --- Sorting ---

// A three-way comparison handed to sort: the addresses of two slots (object
// vectors: of two element pointers; other kinds: of two elements). Negative,
// zero or positive.
using SlotCompare = int (*)(const void* a, const void* b);

// Stable merge sort of n pointers. With pass_slots the comparison receives
// the addresses of the slots holding the pointers (object vectors), else the
// pointers themselves (the addresses of the elements). Any comparison, even
// an inconsistent one, leaves a permutation of the pointers.
void slots_stable_sort(void** items, int n, SlotCompare compare, bool pass_slots);

// --- The interface ---

template <class T>
class Container {
public:
    int count = 0; // elements held

    Container() = default;
    Container(const Container&) = default;
    Container& operator=(const Container&) = default;
    virtual ~Container() = default;

    virtual T* add(const T& x) = 0;
    virtual T* add(const T* x) = 0;
    virtual T* add_owned(T* x) = 0;
    virtual void append(Container& c) = 0;
    virtual void add(const T& x, int n) = 0;
    virtual void to_array(T* out) const = 0;
    virtual void clear() = 0;
    virtual bool remove_at(IterState& s) = 0;
    virtual int remove_first(int n) = 0;
    virtual bool remove_first() = 0;
    virtual int remove_last(int n) = 0;
    virtual bool remove_last() = 0;
    virtual T* first() const = 0;
    virtual T* last() const = 0;
    virtual T* random() const = 0;
    virtual T* current(const IterState& s) const = 0;
    virtual T* iter_first(IterState& s) const = 0;
    virtual T* iter_last(IterState& s) const = 0;
    virtual T* iter_next(IterState& s) const = 0;
    virtual T* peek_next(const IterState& s) const = 0;
    virtual bool iter_start(IterState& s) const = 0;
    virtual bool iter_start_back(IterState& s) const = 0;
    virtual T* iter_prev(IterState& s) const = 0;
    virtual T* peek_prev(const IterState& s) const = 0;
    virtual int truncate(int n) = 0;
    virtual int keep_last(int n) = 0;
    virtual T* add_front(const T* x) = 0;
    virtual T* add_front(const T& x) = 0;
    virtual T* add_front_owned(T* x) = 0;
    virtual void prepend(Container& c) = 0;
    virtual T take_at(IterState& s) = 0;
    virtual T take_random() = 0;
    virtual bool rotate_left(int n) = 0;
    virtual bool rotate_right(int n) = 0;
};

// A cursor over any container. It owns nothing. The usual walk:
//   Iterator<T> it; it.begin(c); while (it.next()) use(*it.current);
template <class T>
class Iterator {
public:
    Container<T>* container = nullptr;
    IterState state;
    T* current = nullptr;

    bool begin(Container<T>& c)
    {
        container = &c;
        current = nullptr;
        return c.iter_start(state);
    }
    void begin_back(Container<T>& c)
    {
        container = &c;
        current = nullptr;
        c.iter_start_back(state);
    }
    bool next()
    {
        if (!container)
            return false;
        current = container->iter_next(state);
        return current != nullptr;
    }
    bool prev()
    {
        if (!container)
            return false;
        current = container->iter_prev(state);
        return current != nullptr;
    }
    // Removes the element last returned; the walk goes on with the one that
    // followed it.
    bool remove()
    {
        if (!container)
            return false;
        current = nullptr;
        return container->remove_at(state);
    }
};

// The index of an iteration state word when it names an element of a
// container of count elements, else -1.
inline int state_index(intptr_t word, int count) { return word >= 0 && word < count ? static_cast<int>(word) : -1; }

// Vectors, arrays and deques: the interface plus the index operations.
// Everything the index kinds share is answered here in terms of get,
// remove_range and count.
template <class T>
class IndexedContainer : public Container<T> {
public:
    virtual T* at(int i) const = 0;
    virtual void reset(int n) = 0;
    virtual bool remove_range(int a, int b) = 0;
    virtual bool remove(int i) { return remove_range(i, i); }
    virtual T* add_new() = 0;
    virtual void init() = 0;
    virtual T* insert(int i, const T* x) = 0;
    virtual T* insert(int i, const T& x) = 0;
    virtual T* insert_new(int i) = 0;
    virtual T* take_first() = 0;
    virtual T* take_last() = 0;
    virtual T* get(int i) const = 0;
    virtual T take(int i)
    {
        T* p = get(i);
        if (!p)
            return T();
        T v(static_cast<T&&>(*p));
        remove(i);
        return v;
    }
    virtual void reverse() = 0;
    virtual void resize(int n) = 0;
    virtual bool try_resize(int n) = 0;
    virtual bool move_to_later(int a, int b) = 0;
    virtual bool move_to_earlier(int a, int b) = 0;
    virtual void sort(SlotCompare compare) = 0;
    virtual void sort_range(SlotCompare compare, int a, int b) = 0;
    virtual bool swap(int i, int j) = 0;

    // --- Container operations common to the index kinds ---

    void to_array(T* out) const override
    {
        for (int i = 0; i < this->count; ++i)
            out[i] = *get(i);
    }
    bool remove_at(IterState& s) override
    {
        const int i = state_index(s.current, this->count);
        if (i < 0 || !remove(i))
            return false;
        --s.next;
        s.current = -1;
        return true;
    }
    int remove_first(int n) override
    {
        const int k = n < this->count ? n : this->count;
        return k > 0 && remove_range(0, k - 1) ? k : 0;
    }
    bool remove_first() override { return remove_range(0, 0); }
    int remove_last(int n) override
    {
        const int k = n < this->count ? n : this->count;
        return k > 0 && remove_range(this->count - k, this->count - 1) ? k : 0;
    }
    bool remove_last() override { return this->count > 0 && remove_range(this->count - 1, this->count - 1); }
    T* first() const override { return get(0); }
    T* last() const override { return get(this->count - 1); }
    T* random() const override { return get(random_int(this->count)); }
    T* current(const IterState& s) const override { return get(state_index(s.current, this->count)); }
    T* iter_first(IterState& s) const override
    {
        s = {0, 1, -1};
        return get(0);
    }
    T* iter_last(IterState& s) const override
    {
        s = {this->count - 1, 0x7fffffff, this->count - 2};
        return get(this->count - 1);
    }
    T* iter_next(IterState& s) const override
    {
        s.current = s.next;
        s.next = s.current + 1;
        s.previous = s.current - 1;
        return get(state_index(s.current, this->count));
    }
    T* peek_next(const IterState& s) const override { return get(state_index(s.next, this->count)); }
    bool iter_start(IterState& s) const override
    {
        s = {-1, 0, -1};
        return this->count > 0;
    }
    bool iter_start_back(IterState& s) const override
    {
        s = {-1, this->count, this->count - 1};
        return this->count > 0;
    }
    T* iter_prev(IterState& s) const override
    {
        s.current = s.previous;
        s.next = s.current + 1;
        s.previous = s.current - 1;
        return get(state_index(s.current, this->count));
    }
    T* peek_prev(const IterState& s) const override { return get(state_index(s.previous, this->count)); }
    int keep_last(int n) override
    {
        const int64_t k = static_cast<int64_t>(this->count) - n;
        return remove_first(k > this->count ? this->count : static_cast<int>(k));
    }
    T take_at(IterState& s) override
    {
        T* p = current(s);
        if (!p)
            return T();
        T v(static_cast<T&&>(*p));
        remove_at(s);
        return v;
    }
    T take_random() override { return this->count > 0 ? take(random_int(this->count)) : T(); }
};

} // namespace kx
