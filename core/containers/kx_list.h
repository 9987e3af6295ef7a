#pragma once
// List: the doubly linked list, and TailList, whose truncation keeps the
// newest elements.
//
// Each element lives in its own node, so its address stays valid until it
// is removed, and adding or removing at either end or at an iteration state
// costs constant time. Rotation relinks nodes without copying payloads;
// random and take_random walk from the head. The chains of every HashTable
// are lists of buckets; the node operations below serve them and the copy
// operations.

#include "core/containers/kx_container.h"

#include <cstdlib>
#include <new>

namespace kx {

// The links at the start of every node; the payload follows them.
struct ListNode {
    ListNode* prev; // null for the head
    ListNode* next; // null for the tail
};

// The linking of nodes, compiled once for every payload type.
class ListLinks {
public:
    ListNode* head = nullptr;
    ListNode* tail = nullptr;

    // The node-level forms of iter_first, iter_last, iter_next and
    // iter_prev: they return the node, or null at the end (the state then
    // stays as it was).
    ListNode* iter_first_node(IterState& s) const;
    ListNode* iter_last_node(IterState& s) const;
    static ListNode* iter_next_node(IterState& s);
    static ListNode* iter_prev_node(IterState& s);

    static ListNode* as_node(intptr_t word) { return reinterpret_cast<ListNode*>(word); }
    static intptr_t as_word(const ListNode* node) { return reinterpret_cast<intptr_t>(node); }

protected:
    void links_push_back(int& count, ListNode* node);
    void links_push_front(int& count, ListNode* node);
    void links_unlink(int& count, ListNode* node);
    // The node r steps from the head (r < count).
    ListNode* links_at(int r) const;
    // Moves the first k nodes (0 < k < count) behind the last.
    void links_rotate(int k);
    // k for a left rotation by n of count nodes (n negative rotates right).
    static int links_left_steps(int count, int64_t n);
};

template <class T>
class List : public Container<T>, public ListLinks {
public:
    // Where the payload sits in its node.
    static constexpr size_t payload_offset = (sizeof(ListNode) + alignof(T) - 1) / alignof(T) * alignof(T);
    static_assert(alignof(T) <= alignof(std::max_align_t), "list payloads take the allocator's alignment");

    static T* payload_of(ListNode* node)
    {
        return node ? reinterpret_cast<T*>(reinterpret_cast<char*>(node) + payload_offset) : nullptr;
    }
    static ListNode* node_of(const T* payload)
    {
        return reinterpret_cast<ListNode*>(reinterpret_cast<char*>(const_cast<T*>(payload)) - payload_offset);
    }

    List() = default;
    List(const List& other) : Container<T>(), ListLinks() { assign(other); }
    List(List&& other) noexcept : Container<T>(), ListLinks() { steal(other); }
    List& operator=(const List& other)
    {
        assign(other);
        return *this;
    }
    List& operator=(List&& other) noexcept
    {
        if (this != &other) {
            clear();
            steal(other);
        }
        return *this;
    }
    ~List() override { clear(); }

    // --- Node operations ---

    // A new node at the tail (head) whose payload is default-constructed;
    // returns the payload.
    T* append_slot()
    {
        ListNode* n = node_new();
        links_push_back(this->count, n);
        return payload_of(n);
    }
    T* prepend_slot()
    {
        ListNode* n = node_new();
        links_push_front(this->count, n);
        return payload_of(n);
    }
    // Links a node that belongs to no list at the tail.
    void link_tail(ListNode* node) { links_push_back(this->count, node); }
    // Takes a node out of the list without freeing it.
    void unlink_node(ListNode* node) { links_unlink(this->count, node); }
    bool delete_node(ListNode* node)
    {
        if (!node)
            return false;
        links_unlink(this->count, node);
        node_free(node);
        return true;
    }
    // Makes this list a copy of other, node by node in order.
    void assign(const List& other)
    {
        if (&other == this)
            return;
        clear();
        for (ListNode* n = other.head; n; n = n->next)
            links_push_back(this->count, node_new(*payload_of(n)));
    }

    // --- Container ---

    T* add(const T& x) override { return push(node_new(x), false); }
    T* add(const T* x) override { return push(x ? node_new(*x) : node_new(), false); }
    T* add_owned(T* x) override
    {
        if (!x)
            return nullptr;
        T* p = add(*x);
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
                add(e);
    }
    void add(const T& x, int n) override
    {
        for (int k = 0; k < n; ++k)
            add(x);
    }
    void to_array(T* out) const override
    {
        for (ListNode* n = head; n; n = n->next)
            *out++ = *payload_of(n);
    }
    void clear() override
    {
        ListNode* n = head;
        head = nullptr;
        tail = nullptr;
        this->count = 0;
        while (n) {
            ListNode* next = n->next;
            node_free(n);
            n = next;
        }
    }
    bool remove_at(IterState& s) override
    {
        if (!s.current)
            return false;
        delete_node(as_node(s.current));
        s.current = 0;
        return true;
    }
    int remove_first(int n) override
    {
        int k = 0;
        while (k < n && head) {
            delete_node(head);
            ++k;
        }
        return k;
    }
    bool remove_first() override { return delete_node(head); }
    int remove_last(int n) override
    {
        int k = 0;
        while (k < n && tail) {
            delete_node(tail);
            ++k;
        }
        return k;
    }
    bool remove_last() override { return delete_node(tail); }
    T* first() const override { return payload_of(head); }
    T* last() const override { return payload_of(tail); }
    T* random() const override { return this->count < 2 ? first() : payload_of(links_at(random_int(this->count))); }
    T* current(const IterState& s) const override { return payload_of(as_node(s.current)); }
    T* iter_first(IterState& s) const override { return payload_of(iter_first_node(s)); }
    T* iter_last(IterState& s) const override { return payload_of(iter_last_node(s)); }
    T* iter_next(IterState& s) const override { return payload_of(iter_next_node(s)); }
    T* peek_next(const IterState& s) const override { return payload_of(as_node(s.next)); }
    bool iter_start(IterState& s) const override
    {
        s = {0, as_word(head), 0};
        return this->count != 0;
    }
    bool iter_start_back(IterState& s) const override
    {
        s = {0, 0, as_word(tail)};
        return this->count != 0;
    }
    T* iter_prev(IterState& s) const override { return payload_of(iter_prev_node(s)); }
    T* peek_prev(const IterState& s) const override { return payload_of(as_node(s.previous)); }
    // Keeps the first n elements.
    int truncate(int n) override
    {
        if (this->count <= n)
            return 0;
        return remove_last(this->count - max_int(n, 0));
    }
    int keep_last(int n) override
    {
        const int64_t k = static_cast<int64_t>(this->count) - n;
        return remove_first(k > this->count ? this->count : static_cast<int>(k));
    }
    T* add_front(const T* x) override { return push(x ? node_new(*x) : node_new(), true); }
    T* add_front(const T& x) override { return push(node_new(x), true); }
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
        IterState s;
        T* e = c.iter_last(s);
        for (int k = 0; k < n && e; ++k) {
            add_front(e);
            e = c.iter_prev(s);
        }
    }
    T take_at(IterState& s) override
    {
        ListNode* node = as_node(s.current);
        if (!node)
            return T();
        T v(static_cast<T&&>(*payload_of(node)));
        delete_node(node);
        s.current = 0;
        return v;
    }
    T take_random() override
    {
        if (this->count < 1)
            return T();
        ListNode* node = links_at(random_int(this->count));
        T v(static_cast<T&&>(*payload_of(node)));
        delete_node(node);
        return v;
    }
    bool rotate_left(int n) override { return rotate_by(static_cast<int64_t>(n)); }
    bool rotate_right(int n) override { return rotate_by(-static_cast<int64_t>(n)); }

private:
    template <class... A>
    static ListNode* node_new(const A&... args)
    {
        auto* node = static_cast<ListNode*>(storage_realloc<T>(nullptr, static_cast<int64_t>(payload_offset + sizeof(T))));
        node->prev = nullptr;
        node->next = nullptr;
        try {
            new (payload_of(node)) T(args...);
        } catch (...) {
            std::free(node);
            throw;
        }
        return node;
    }
    static void node_free(ListNode* node)
    {
        payload_of(node)->~T();
        std::free(node);
    }
    T* push(ListNode* node, bool at_front)
    {
        if (at_front)
            links_push_front(this->count, node);
        else
            links_push_back(this->count, node);
        return payload_of(node);
    }
    // Left by n (right when negative): false for fewer than two nodes or
    // n = 0; a multiple of count moves nothing and gives true.
    bool rotate_by(int64_t n)
    {
        if (this->count < 2 || n == 0)
            return false;
        const int k = links_left_steps(this->count, n);
        if (k != 0)
            links_rotate(k);
        return true;
    }
    void steal(List& other)
    {
        this->count = other.count;
        head = other.head;
        tail = other.tail;
        other.count = 0;
        other.head = nullptr;
        other.tail = nullptr;
    }
};

// A list whose truncation keeps the last (newest) n elements.
template <class T>
class TailList : public List<T> {
public:
    using List<T>::List;
    int truncate(int n) override
    {
        if (this->count <= n)
            return 0;
        return this->remove_first(this->count - max_int(n, 0));
    }
};

} // namespace kx
