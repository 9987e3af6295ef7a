/*
 * Holds count elements in one heap block and carries out the adding, removing and reordering
 * operations on it. Operations that leave a different number of elements mostly build a second
 * block with block_new, fill it by copy or move and pass it to replace, which frees the old one;
 * becoming empty goes through clear. Reversing, swapping, sorting and moving single elements keep
 * the block, so addresses stay valid but may then name other values. Iteration and removal at a
 * cursor are inherited and reach the elements through get and remove_range.
 */
#pragma once
// Array: elements stored inline in one block of exactly count elements.
//
// Every change of size builds a new block and moves the elements over, so
// an array spends no memory on slack and pays a full pass per resize: it
// serves where sizes seldom change (the chain array of every HashTable,
// flag arrays). It answers the vector table except take_first and
// take_last, which would hand out an object it cannot give away. New
// elements are default-constructed (plain values read as zero).

#include "core/containers/kx_container.h"

#include <cstdlib>
#include <new>

namespace kx {

template <class T>
class Array : public IndexedContainer<T> {
public:
    T* data = nullptr; // count elements, owned; null when empty

    Array() = default;
    Array(const Array& other) : IndexedContainer<T>() { copy(other); }
    Array(Array&& other) noexcept : IndexedContainer<T>()
    {
        this->count = other.count;
        data = other.data;
        // Ownership of the block has passed over, so other must forget it or its destructor would
        // free it a second time.
        other.init();
    }
    Array& operator=(const Array& other)
    {
        // Clearing first would destroy the very elements that are to be copied, so self-assignment
        // is skipped.
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            clear();
            this->count = other.count;
            data = other.data;
            other.init();
        }
        return *this;
    }
    ~Array() override { clear(); }

    // Assigns x to every element.
    void fill(const T& x)
    {
        // x may be an element of this array, so its value is taken before anything is overwritten.
        const T v = x;
        for (int i = 0; i < this->count; ++i)
            data[i] = v;
    }

    // --- Container ---

    T* add(const T& x) override { return insert(this->count, x); }
    T* add(const T* x) override { return x ? insert(this->count, *x) : add_new(); }
    T* add_owned(T* x) override
    {
        if (!x)
            return nullptr;
        // The array stores a copy, then deletes the caller's object; the pointer returned is to
        // the stored element, not to x.
        T* p = add(*x);
        delete x;
        return p;
    }
    void append(Container<T>& c) override
    {
        const int n = c.count;
        if (n < 1)
            return;
        const int base = this->count;
        // Growing comes before iter_start, so c may be this array: the walk then reads the new
        // block, and n, taken earlier, stops it after the original elements.
        resize(base + n);
        IterState s;
        c.iter_start(s);
        for (int k = 0; k < n; ++k)
            if (T* e = c.iter_next(s))
                data[base + k] = *e;
    }
    void add(const T& x, int n) override
    {
        if (n < 1)
            return;
        // resize frees the old block, and x may lie in it, so the value is copied out first.
        const T v = x;
        const int base = this->count;
        resize(base + n);
        for (int k = base; k < this->count; ++k)
            data[k] = v;
    }
    void clear() override
    {
        block_delete(data, this->count);
        init();
    }
    int truncate(int n) override
    {
        if (this->count <= n)
            return 0;
        // A negative n counts as 0: truncate(-3) on four elements removes and reports 4.
        const int removed = this->count - max_int(n, 0);
        resize(n);
        return removed;
    }
    T* add_front(const T* x) override { return x ? insert(0, *x) : insert_new(0); }
    T* add_front(const T& x) override { return insert(0, x); }
    T* add_front_owned(T* x) override
    {
        if (!x)
            return nullptr;
        T* p = add_front(*x);
        delete x;
        return p;
    }
    void prepend(Container<T>& c) override
    {
        const int n = c.count;
        if (n < 1)
            return;
        T* block = block_new(this->count + n);
        IterState s;
        c.iter_start(s);
        // c is copied before this array's own elements are moved out, so prepending an array to
        // itself still reads intact values.
        for (int k = 0; k < n; ++k)
            if (T* e = c.iter_next(s))
                block[k] = *e;
        for (int i = 0; i < this->count; ++i)
            block[n + i] = static_cast<T&&>(data[i]);
        replace(block, this->count + n);
    }
    bool rotate_left(int n) override { return rotate(n, true); }
    bool rotate_right(int n) override { return rotate(n, false); }

    // --- Index operations ---

    T* at(int i) const override
    {
        // Ends the program on a bad index, where get answers null.
        if (i < 0 || i >= this->count)
            container_index_fatal(type_name<T>(), i, this->count);
        return data + i;
    }
    void reset(int n) override
    {
        // The old elements go before the new block is requested, so nothing is carried over, even
        // when n equals the present count.
        clear();
        if (n >= 1)
            replace(block_new(n), n);
    }
    // reset for a block the owner can do without: when the memory cannot
    // be had, false and the array as it was.
    bool try_reset(int n)
    {
        if (n < 1) {
            clear();
            return true;
        }
        // The new block is obtained before the old one is touched; that is what leaves the array
        // unchanged on failure.
        void* block = storage_realloc_or_null<T>(nullptr, static_cast<int64_t>(n) * sizeof(T));
        if (!block)
            return false;
        T* elements = static_cast<T*>(block);
        for (int i = 0; i < n; ++i)
            new (elements + i) T();
        replace(elements, n);
        return true;
    }
    bool remove_range(int a, int b) override
    {
        // The range is clipped to the array, so a partly outside range removes the part that
        // exists. On an empty array b becomes -1 and the answer is false.
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        if (a > b)
            return false;
        const int left = this->count - (b - a + 1);
        if (left < 1) {
            clear();
            return true;
        }
        T* block = block_new(left);
        for (int i = 0; i < a; ++i)
            block[i] = static_cast<T&&>(data[i]);
        // Elements behind the gap slide down by its width: removing 1 to 2 from five elements puts
        // 3 at 1 and 4 at 2.
        for (int i = b + 1; i < this->count; ++i)
            block[i - (b - a + 1)] = static_cast<T&&>(data[i]);
        replace(block, left);
        return true;
    }
    T* add_new() override
    {
        resize(this->count + 1);
        return data + this->count - 1;
    }
    void init() override
    {
        // Drops the block without freeing it. It is for use after the block has been freed or
        // handed over; on an array that still owns elements it would leak them.
        this->count = 0;
        data = nullptr;
    }
    T* insert(int i, const T* x) override { return x ? insert(i, *x) : insert_new(i); }
    // The old block lives until the new one is filled, so x may be one of
    // its elements.
    T* insert(int i, const T& x) override
    {
        // An index outside the array is pulled to the nearest end: with three elements, -1 inserts
        // at the front and 9 appends.
        clamp_int_in_place(i, 0, this->count);
        T* block = block_new(this->count + 1);
        // x is copied before the loop moves the old elements, since a moved-from element would no
        // longer hold its value.
        block[i] = x;
        for (int k = 0; k < this->count; ++k)
            block[k < i ? k : k + 1] = static_cast<T&&>(data[k]);
        replace(block, this->count + 1);
        return data + i;
    }
    T* insert_new(int i) override
    {
        clamp_int_in_place(i, 0, this->count);
        T* block = block_new(this->count + 1);
        // Slot i is skipped and keeps the default-constructed element from block_new. With i = 1
        // and three elements, 0 stays at 0 while 1 and 2 go to 2 and 3.
        for (int k = 0; k < this->count; ++k)
            block[k < i ? k : k + 1] = static_cast<T&&>(data[k]);
        replace(block, this->count + 1);
        return data + i;
    }
    // container_refuse does not return, so no result is needed here.
    T* take_first() override { container_refuse(kx_core_line::take_first); }
    T* take_last() override { container_refuse(kx_core_line::take_last); }
    T* get(int i) const override { return i >= 0 && i < this->count ? data + i : nullptr; }
    void reverse() override
    {
        for (int i = 0, j = this->count - 1; i < j; ++i, --j)
            exchange(data[i], data[j]);
    }
    void resize(int n) override
    {
        // An unchanged size builds no block, so element addresses stay valid.
        if (n == this->count)
            return;
        if (n < 1) {
            clear();
            return;
        }
        T* block = block_new(n);
        const int keep = min_int(n, this->count);
        for (int i = 0; i < keep; ++i)
            block[i] = static_cast<T&&>(data[i]);
        replace(block, n);
    }
    bool try_resize(int n) override
    {
        // block_new takes the out-of-memory path when storage cannot be had, so a call that
        // returns has succeeded.
        resize(n);
        return true;
    }
    bool move_to_later(int a, int b) override
    {
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        if (a >= b)
            return false;
        // Lifts element a out, shifts a+1 to b down by one and puts it at b: moving 0 to 2 turns A
        // B C D into B C A D.
        T moved(static_cast<T&&>(data[a]));
        for (int i = a; i < b; ++i)
            data[i] = static_cast<T&&>(data[i + 1]);
        data[b] = static_cast<T&&>(moved);
        return true;
    }
    bool move_to_earlier(int a, int b) override
    {
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        if (a >= b)
            return false;
        T moved(static_cast<T&&>(data[b]));
        // Runs from the high end down so that each element is read before it is overwritten:
        // moving 3 to 1 turns A B C D into A D B C.
        for (int i = b; i > a; --i)
            data[i] = static_cast<T&&>(data[i - 1]);
        data[a] = static_cast<T&&>(moved);
        return true;
    }
    void sort(SlotCompare compare) override { sort_range(compare, 0, this->count - 1); }
    void sort_range(SlotCompare compare, int a, int b) override
    {
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        if (a >= b)
            return;
        const int n = b - a + 1;
        // The comparison sees the elements in place; they move once, at the end.
        void** order = static_cast<void**>(container_realloc(nullptr, static_cast<int64_t>(n) * sizeof(void*)));
        // Only these addresses are sorted, so compare receives pointers to elements. A null
        // compare leaves them in their original order.
        for (int i = 0; i < n; ++i)
            order[i] = data + a + i;
        slots_stable_sort(order, n, compare, false);
        // The sorted elements pass through a second block, because writing straight into data
        // would overwrite some not yet read.
        T* sorted = block_new(n);
        for (int i = 0; i < n; ++i)
            sorted[i] = static_cast<T&&>(*static_cast<T*>(order[i]));
        for (int i = 0; i < n; ++i)
            data[a + i] = static_cast<T&&>(sorted[i]);
        block_delete(sorted, n);
        std::free(order);
    }
    bool swap(int i, int j) override
    {
        if (i < 0 || j < 0 || i >= this->count || j >= this->count || i == j)
            return false;
        exchange(data[i], data[j]);
        return true;
    }

private:
    static T* block_new(int n)
    {
        T* block = static_cast<T*>(storage_realloc<T>(nullptr, static_cast<int64_t>(n) * sizeof(T)));
        // The storage is raw memory, so every slot is constructed here; callers then assign into
        // live objects. T therefore needs a default constructor.
        for (int i = 0; i < n; ++i)
            new (block + i) T();
        return block;
    }
    static void block_delete(T* block, int n)
    {
        if (!block)
            return;
        for (int i = n - 1; i >= 0; --i)
            block[i].~T();
        // Destructors are run by hand and the memory freed separately, matching block_new's
        // placement construction in allocated storage.
        std::free(block);
    }
    // Takes over a new block of n elements; the old one goes last.
    void replace(T* block, int n)
    {
        T* old = data;
        const int old_count = this->count;
        // The fields are switched before the old elements are destroyed, so the array already
        // describes the new block when their destructors run.
        data = block;
        this->count = n;
        block_delete(old, old_count);
    }
    void copy(const Array& other)
    {
        // Returns without touching this array, so callers must have emptied it first; both
        // constructor and assignment do.
        if (other.count < 1)
            return;
        T* block = block_new(other.count);
        for (int i = 0; i < other.count; ++i)
            block[i] = other.data[i];
        replace(block, other.count);
    }
    static void exchange(T& a, T& b)
    {
        T t(static_cast<T&&>(a));
        a = static_cast<T&&>(b);
        b = static_cast<T&&>(t);
    }
    // k = n mod count; nothing for k < 1 (so for every negative n).
    bool rotate(int n, bool left)
    {
        if (this->count < 2)
            return false;
        const int k = n % this->count;
        if (k < 1)
            return false;
        T* block = block_new(this->count);
        for (int i = 0; i < this->count; ++i) {
            // With five elements and n = 7, k is 2: slot 0 takes element 2 when rotating left and
            // element 3 when rotating right. Adding count before subtracting k keeps the index
            // from going negative.
            const int from = left ? (i + k) % this->count : (i + this->count - k) % this->count;
            block[i] = static_cast<T&&>(data[from]);
        }
        replace(block, this->count);
        return true;
    }
};

} // namespace kx
