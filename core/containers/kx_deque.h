#pragma once
// Deque: a ring laid over a vector, for queues.
//
// Elements are added at either end and taken from the front without moving
// the others. The storage vector only grows, by one element per push into a
// full ring; storage elements outside the ring stay constructed and are
// reused by later pushes, until clear or the destructor frees them. Through
// the common table a deque can be read, walked and emptied; every table
// operation that would add or rearrange elements is refused.

#include "core/containers/kx_vector.h"

namespace kx {

// Storage index of element i of a ring of the given capacity whose first
// element sits at head.
inline int deque_ring_index(int head, int i, int capacity)
{
    const int64_t k = static_cast<int64_t>(head) + i;
    return static_cast<int>(k >= capacity ? k - capacity : k);
}

template <class T>
class Deque : public IndexedContainer<T> {
public:
    int head = 0;     // storage index of the first element
    Vector<T> items;  // the ring's storage; its count is the ring's capacity

    // --- Queue operations ---

    void push_back(const T& x)
    {
        ++this->count;
        const int capacity = items.count;
        if (this->count <= capacity) {
            *slot(this->count - 1) = x;
        } else if (head == 0) {
            items.add(x);
        } else if (head >= this->count / 2) {
            items.add(x);
            items.move_to_earlier(head, items.count - 1);
            ++head;
        } else {
            items.insert(0, x);
            items.move_to_later(0, head);
            ++head;
        }
    }
    void push_front(const T& x)
    {
        ++this->count;
        const int capacity = items.count;
        if (this->count > capacity) {
            items.insert(head, x);
        } else {
            head = (head == 0 ? capacity : head) - 1;
            *items.at(head) = x;
        }
    }
    // Copies the first element into out and removes it; false when empty.
    bool pop_front(T& out)
    {
        if (this->count == 0)
            return false;
        out = *items.at(head);
        --this->count;
        ++head;
        if (head == items.count)
            head = 0;
        if (this->count == 0)
            head = 0;
        return true;
    }

    // --- Container ---

    T* add(const T&) override { container_refuse(kx_core_line::deque_insert); }
    T* add(const T*) override { container_refuse(kx_core_line::deque_insert); }
    T* add_owned(T* x) override
    {
        if (x)
            container_refuse(kx_core_line::deque_insert);
        return nullptr;
    }
    void append(Container<T>& c) override
    {
        if (c.count > 0)
            container_refuse(kx_core_line::deque_insert);
    }
    void add(const T&, int n) override
    {
        if (n > 0)
            container_refuse(kx_core_line::deque_resize);
    }
    void clear() override
    {
        items.clear();
        this->count = 0;
        head = 0;
    }
    int truncate(int n) override
    {
        if (this->count > n)
            container_refuse(kx_core_line::deque_resize);
        return 0;
    }
    T* add_front(const T*) override { container_refuse(kx_core_line::deque_insert); }
    T* add_front(const T&) override { container_refuse(kx_core_line::deque_insert); }
    T* add_front_owned(T* x) override
    {
        if (x)
            container_refuse(kx_core_line::deque_insert);
        return nullptr;
    }
    void prepend(Container<T>& c) override
    {
        if (c.count > 0)
            container_refuse(kx_core_line::deque_insert);
    }
    bool rotate_left(int) override { container_refuse(kx_core_line::deque_rotate_left); }
    bool rotate_right(int) override { container_refuse(kx_core_line::deque_rotate_right); }

    // --- Index operations ---

    T* at(int i) const override
    {
        if (i < 0 || i >= this->count)
            container_index_fatal(type_name<T>(), i, this->count);
        return slot(i);
    }
    void reset(int) override { container_refuse(kx_core_line::deque_reset); }
    bool remove_range(int a, int b) override
    {
        clamp_min_int(a, 0);
        clamp_max_int(b, this->count - 1);
        const int n = b - a + 1;
        if (n < 1)
            return false;
        if (a == 0) {
            head = deque_ring_index(head, n, items.count);
        } else if (b == this->count - 1) {
            // only the count drops
        } else if (a >= this->count - b - 1) {
            for (int k = b + 1; k < this->count; ++k)
                *slot(k - n) = *slot(k);
        } else {
            for (int k = a - 1; k >= 0; --k)
                *slot(k + n) = *slot(k);
            head = deque_ring_index(head, n, items.count);
        }
        this->count -= n;
        if (this->count == 0)
            head = 0;
        return true;
    }
    T* add_new() override { container_refuse(kx_core_line::deque_insert); }
    void init() override
    {
        this->count = 0;
        head = 0;
        items.init();
    }
    T* insert(int, const T*) override { container_refuse(kx_core_line::deque_insert); }
    T* insert(int, const T&) override { container_refuse(kx_core_line::deque_insert); }
    T* insert_new(int) override { container_refuse(kx_core_line::deque_insert); }
    T* take_first() override { container_refuse(kx_core_line::take_first); }
    T* take_last() override { container_refuse(kx_core_line::take_last); }
    T* get(int i) const override { return i >= 0 && i < this->count ? slot(i) : nullptr; }
    void reverse() override
    {
        if (this->count >= 2)
            container_refuse(kx_core_line::deque_swap);
    }
    void resize(int) override { container_refuse(kx_core_line::deque_resize); }
    bool try_resize(int) override { container_refuse(kx_core_line::deque_resize); }
    bool move_to_later(int, int) override { return false; }
    bool move_to_earlier(int, int) override { return false; }
    void sort(SlotCompare) override { container_refuse(kx_core_line::deque_sort); }
    void sort_range(SlotCompare, int, int) override { container_refuse(kx_core_line::deque_sort_range); }
    bool swap(int, int) override { container_refuse(kx_core_line::deque_swap); }

private:
    T* slot(int i) const { return items.get(deque_ring_index(head, i, items.count)); }
};

} // namespace kx
