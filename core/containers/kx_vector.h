#pragma once
// Vector: the indexed sequence, in two storage forms behind one interface.
//
// The object form (class types such as String) keeps an array of pointers
// to separately allocated element objects; shifting, sorting, rotating and
// reversing move pointers, never objects, so an element's address stays
// valid until it is removed. The plain form (trivially copyable values:
// pointers, integers, small records, each of its real size) keeps the values
// themselves. Both keep free slots at both ends, so adding or removing at
// either end moves nothing in most cases and a middle edit moves the shorter
// or roomier side. A plain vector gives its block back only when at least
// 8192 bytes are spare; its new values read as zero.
//
// Vector<T> picks the form from the element type; Vector<T, false> forces
// the object form on a trivially copyable type.

#include "core/containers/kx_container.h"
#include "core/containers/kx_sort_compare.h"

#include <cstdlib>
#include <new>
#include <type_traits>

namespace kx {

class String;

// The plain form's next capacity for n values of elem_size bytes: 1.5 n
// (at least 6) while that stays within 8 KB, then n plus 8 KB's worth.
int vector_grow_capacity(int n, int elem_size);

// Slot arithmetic of the object form, compiled once for every element type.
class VectorSlots {
public:
    int front = 0;          // index in items of the first element
    int capacity = 0;       // slots in items
    void** items = nullptr; // element object pointers, owned

protected:
    // Room for n elements; a new block gets n + n/2 slots. A block is only
    // given back when more than 500 are wanted and under a quarter of it.
    void slots_reserve(int count, int n);
    // Makes sure one more pointer fits without a new block.
    void slots_room(int count);
    // Opens slot i (room must exist) and returns it; count + 1. Of the
    // sides with room, the one with fewer pointers moves.
    void** slots_insert(int& count, int i);
    // Closes the gap of n slots at a by moving the shorter side; count - n.
    void slots_close_gap(int& count, int a, int n);
    void slots_release(int& count);
    // A new block in which element `first` comes first.
    void slots_rebuild_rotated(int count, int first);
    void slots_reverse(int count);
    bool slots_swap(int count, int i, int j);
    bool slots_move(int count, int a, int b, bool later);
    void slots_sort(int count, int a, int b, SlotCompare compare);
    void* slots_take(int& count, bool first_one);
};

// Slot arithmetic of the plain form, for values of s bytes.
class VectorValues {
public:
    void* data = nullptr; // the values, owned
    int front = 0;        // index in data of the first value
    int capacity = 0;     // slots in data

protected:
    void* values_insert(int& count, int i, int s);
    bool values_remove_range(int& count, int a, int b, int s);
    bool values_resize(int& count, int n, int s, bool may_fail, bool zero = true);
    void values_reset(int& count, int n, int s);
    bool values_rotate(int count, int n, bool left, int s);
    bool values_move(int count, int a, int b, bool later, int s);
    void values_reverse(int count, int s);
    bool values_swap(int count, int i, int j, int s);
    void values_sort(int count, int a, int b, SlotCompare compare, int s);
    void values_copy(int& count, const VectorValues& src, int src_count, int s);
    void values_release(int& count);

private:
    void values_move_front(int count, int f, int s);
};

template <class T, bool Plain = std::is_trivially_copyable_v<T>>
class Vector;

// ---------------------------------------------------------------------------
// Object form

template <class T>
class Vector<T, false> : public IndexedContainer<T>, public VectorSlots {
public:
    Vector() = default;
    Vector(const Vector& other) : IndexedContainer<T>() { copy_from(other); }
    Vector(Vector&& other) noexcept : IndexedContainer<T>() { steal(other); }
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            steal(other);
        }
        return *this;
    }
    ~Vector() override { clear(); }

    // --- Container ---

    T* add(const T& x) override { return place(this->count, x); }
    T* add(const T* x) override { return x ? place(this->count, *x) : place(this->count); }
    T* add_owned(T* x) override { return x ? adopt(this->count, x) : nullptr; }
    void append(Container<T>& c) override
    {
        const int n = c.count;
        if (n < 1)
            return;
        const int base = this->count;
        resize(base + n);
        IterState s;
        c.iter_start(s);
        for (int k = 0; k < n; ++k)
            if (T* e = c.iter_next(s))
                *element(base + k) = *e;
    }
    void add(const T& x, int n) override
    {
        if (n < 1)
            return;
        const int base = this->count;
        resize(base + n);
        for (int k = base; k < this->count; ++k)
            *element(k) = x;
    }
    void clear() override
    {
        for (int i = 0; i < this->count; ++i)
            delete element(i);
        slots_release(this->count);
    }
    int truncate(int n) override
    {
        if (this->count <= n)
            return 0;
        const int removed = this->count - max_int(n, 0);
        resize(n);
        return removed;
    }
    T* add_front(const T* x) override { return x ? place(0, *x) : place(0); }
    T* add_front(const T& x) override { return place(0, x); }
    T* add_front_owned(T* x) override { return x ? adopt(0, x) : nullptr; }
    void prepend(Container<T>& c) override
    {
        const int n = c.count;
        append(c);
        rotate_right(n);
    }
    bool rotate_left(int n) override
    {
        if (this->count < 2 || n < 1)
            return false;
        slots_rebuild_rotated(this->count, n % this->count);
        return true;
    }
    bool rotate_right(int n) override
    {
        if (this->count < 2 || n < 1)
            return false;
        const int k = n % this->count;
        slots_rebuild_rotated(this->count, k == 0 ? 0 : this->count - k);
        return true;
    }

    // --- Index operations ---

    T* at(int i) const override
    {
        if (i < 0 || i >= this->count)
            container_index_fatal(type_name<T>(), i, this->count);
        return element(i);
    }
    void reset(int n) override
    {
        clear();
        resize(n);
    }
    bool remove_range(int a, int b) override
    {
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        const int n = b - a + 1;
        if (n < 1)
            return false;
        if (n == this->count) {
            clear();
            return true;
        }
        for (int k = a; k <= b; ++k)
            delete element(k);
        slots_close_gap(this->count, a, n);
        return true;
    }
    T* add_new() override { return place(this->count); }
    void init() override
    {
        this->count = 0;
        front = 0;
        capacity = 0;
        items = nullptr;
    }
    T* insert(int i, const T* x) override { return x ? place(clamp_index(i), *x) : place(clamp_index(i)); }
    T* insert(int i, const T& x) override { return place(clamp_index(i), x); }
    T* insert_new(int i) override { return place(clamp_index(i)); }
    // Detaches the first or last element and hands the object to the caller.
    T* take_first() override { return static_cast<T*>(slots_take(this->count, true)); }
    T* take_last() override { return static_cast<T*>(slots_take(this->count, false)); }
    T* get(int i) const override { return i >= 0 && i < this->count ? element(i) : nullptr; }
    void reverse() override { slots_reverse(this->count); }
    void resize(int n) override
    {
        if (n < 1) {
            clear();
            return;
        }
        if (n > this->count) {
            slots_reserve(this->count, n);
            while (this->count < n) {
                items[front + this->count] = new T();
                ++this->count;
            }
        } else {
            while (this->count > n) {
                delete element(this->count - 1);
                --this->count;
            }
        }
    }
    bool try_resize(int n) override
    {
        resize(n);
        return true;
    }
    bool move_to_later(int a, int b) override { return slots_move(this->count, a, b, true); }
    bool move_to_earlier(int a, int b) override { return slots_move(this->count, a, b, false); }
    void sort(SlotCompare compare) override { slots_sort(this->count, 0, this->count - 1, compare); }
    void sort_range(SlotCompare compare, int a, int b) override { slots_sort(this->count, a, b, compare); }
    bool swap(int i, int j) override { return slots_swap(this->count, i, j); }

    // Makes this vector a deep copy of other.
    void copy_from(const Vector& other)
    {
        if (&other == this)
            return;
        if (this->count > 0 || items)
            clear();
        const int n = other.count;
        if (n < 1)
            return;
        capacity = n + n / 2;
        front = (n / 2) / 2;
        items = static_cast<void**>(container_realloc(nullptr, static_cast<int64_t>(capacity) * sizeof(void*)));
        for (int i = 0; i < n; ++i) {
            items[front + i] = new T(*other.element(i));
            ++this->count;
        }
    }

    // --- Non-virtual ---

    void reserve(int n) { slots_reserve(this->count, n); }
    void shuffle()
    {
        if (this->count > 1)
            for (int i = 0; i < this->count; ++i)
                swap(i, random_int(this->count));
    }
    // Texts in byte order after ignoring case; equal texts keep their order.
    void sort_text(bool descending)
        requires std::is_same_v<T, String>
    {
        sort(descending ? compare_strings_sort_desc : compare_strings_sort_asc);
    }
    void sort_text_w(bool descending)
        requires std::is_same_v<T, String>
    {
        sort(descending ? compare_strings_sort_desc_w : compare_strings_sort_asc_w);
    }

private:
    T* element(int i) const { return static_cast<T*>(items[front + i]); }
    int clamp_index(int i) const
    {
        clamp_int_in_place(i, 0, this->count);
        return i;
    }
    // A new element at i, built from args. The block grows first, so the
    // source may be an element of this vector.
    template <class... A>
    T* place(int i, const A&... args)
    {
        slots_room(this->count);
        T* obj = new T(args...);
        if (i == this->count && front + this->count < capacity)
            items[front + this->count++] = obj; // room after the last: nothing moves
        else
            *slots_insert(this->count, i) = obj;
        return obj;
    }
    T* adopt(int i, T* obj)
    {
        slots_room(this->count);
        *slots_insert(this->count, i) = obj;
        return obj;
    }
    void steal(Vector& other)
    {
        this->count = other.count;
        front = other.front;
        capacity = other.capacity;
        items = other.items;
        other.init();
    }
};

// ---------------------------------------------------------------------------
// Plain form

template <class T>
// Nothing derives from the plain form: calls through a Vector of values need
// no table look-up.
class Vector<T, true> final : public IndexedContainer<T>, public VectorValues {
    static constexpr int S = static_cast<int>(sizeof(T));

public:
    Vector() = default;
    Vector(const Vector& other) : IndexedContainer<T>() { values_copy(this->count, other, other.count, S); }
    Vector(Vector&& other) noexcept : IndexedContainer<T>() { steal(other); }
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            values_release(this->count);
            values_copy(this->count, other, other.count, S);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            values_release(this->count);
            steal(other);
        }
        return *this;
    }
    ~Vector() override { values_release(this->count); }

    // --- Container ---

    T* add(const T& x) override { return put(this->count, x); }
    T* add(const T* x) override { return x ? put(this->count, *x) : put(this->count, T()); }
    T* add_owned(T* x) override
    {
        if (!x)
            return nullptr;
        T* p = put(this->count, *x);
        delete x;
        return p;
    }
    void append(Container<T>& c) override
    {
        const int n = c.count;
        IterState s;
        c.iter_start(s);
        for (int k = 0; k < n; ++k)
            if (T* e = c.iter_next(s))
                add(*e);
    }
    void add(const T& x, int n) override
    {
        if (n < 1)
            return;
        const T v = x;
        const int base = this->count;
        resize(base + n);
        for (int k = base; k < this->count; ++k)
            new (value(k)) T(v);
    }
    void clear() override { values_release(this->count); }
    int truncate(int n) override
    {
        if (this->count <= n)
            return 0;
        const int removed = this->count - max_int(n, 0);
        resize(n);
        return removed;
    }
    T* add_front(const T* x) override { return x ? put(0, *x) : put(0, T()); }
    T* add_front(const T& x) override { return put(0, x); }
    T* add_front_owned(T* x) override
    {
        if (!x)
            return nullptr;
        T* p = put(0, *x);
        delete x;
        return p;
    }
    void prepend(Container<T>& c) override
    {
        if (&c == this) {
            Vector copy(*this);
            prepend(copy);
            return;
        }
        IterState s;
        if (!c.iter_start_back(s))
            return;
        while (T* e = c.iter_prev(s))
            put(0, *e);
    }
    bool rotate_left(int n) override { return values_rotate(this->count, n, true, S); }
    bool rotate_right(int n) override { return values_rotate(this->count, n, false, S); }

    // --- Index operations ---

    T* at(int i) const override
    {
        if (i < 0 || i >= this->count)
            container_index_fatal(type_name<T>(), i, this->count);
        return value(i);
    }
    void reset(int n) override { values_reset(this->count, n, S); }
    bool remove_range(int a, int b) override
    {
        // One value off either end of a vector that keeps others: only the
        // front or the count moves (a queue taking its first value).
        const int n = this->count;
        if (a == b && n > 1) {
            if (a == 0) {
                ++front;
                this->count = n - 1;
                return true;
            }
            if (a == n - 1) {
                this->count = n - 1;
                return true;
            }
        }
        return values_remove_range(this->count, a, b, S);
    }
    bool remove(int i) override { return remove_range(i, i); }
    T* add_new() override { return put(this->count, T()); }
    void init() override
    {
        this->count = 0;
        data = nullptr;
        front = 0;
        capacity = 0;
    }
    T* insert(int i, const T* x) override { return x ? put(i, *x) : put(i, T()); }
    T* insert(int i, const T& x) override { return put(i, x); }
    T* insert_new(int i) override { return put(i, T()); }
    // A plain vector holds no objects to hand over.
    T* take_first() override { container_refuse(kx_core_line::take_first); }
    T* take_last() override { container_refuse(kx_core_line::take_last); }
    T* get(int i) const override { return i >= 0 && i < this->count ? value(i) : nullptr; }
    void reverse() override { values_reverse(this->count, S); }
    void resize(int n) override { values_resize(this->count, n, S, false); }
    // As resize, but a failed allocation empties the vector and gives false.
    bool try_resize(int n) override { return values_resize(this->count, n, S, true); }
    // As try_resize, but the values added are left as the allocator gave
    // them instead of zeroed: for a caller about to write every one of them
    // at once (records read straight from a file), which spares touching a
    // large block twice. Only for plain values.
    bool try_resize_for_overwrite(int n)
    {
        static_assert(std::is_trivially_copyable_v<T>, "left unset only where any bytes are a value");
        return values_resize(this->count, n, S, true, false);
    }
    bool move_to_later(int a, int b) override { return values_move(this->count, a, b, true, S); }
    bool move_to_earlier(int a, int b) override { return values_move(this->count, a, b, false, S); }
    void sort(SlotCompare compare) override { values_sort(this->count, 0, this->count - 1, compare, S); }
    void sort_range(SlotCompare compare, int a, int b) override { values_sort(this->count, a, b, compare, S); }
    bool swap(int i, int j) override { return values_swap(this->count, i, j, S); }

    // --- Non-virtual ---

    void shuffle()
    {
        if (this->count > 1)
            for (int i = 0; i < this->count; ++i)
                swap(i, random_int(this->count));
    }

private:
    T* value(int i) const { return static_cast<T*>(data) + front + i; }
    // The value is copied before the block may move: x may live in it.
    T* put(int i, const T& x)
    {
        const int n = this->count;
        const int end = front + n;
        if (i >= n && end < capacity) {
            // Room after the last value: the block stays where it is.
            T* p = new (static_cast<T*>(data) + end) T(x);
            this->count = n + 1;
            return p;
        }
        const T v = x;
        return new (values_insert(this->count, i, S)) T(v);
    }
    void steal(Vector& other)
    {
        this->count = other.count;
        data = other.data;
        front = other.front;
        capacity = other.capacity;
        other.init();
    }
};

} // namespace kx
