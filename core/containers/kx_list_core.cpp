// The linking of list nodes, independent of the payload type.

#include "core/containers/kx_list.h"

namespace kx {

ListNode* ListLinks::iter_first_node(IterState& s) const
{
    s = {as_word(head), head ? as_word(head->next) : 0, 0};
    return head;
}

ListNode* ListLinks::iter_last_node(IterState& s) const
{
    s = {as_word(tail), 0, tail ? as_word(tail->prev) : 0};
    return tail;
}

ListNode* ListLinks::iter_next_node(IterState& s)
{
    ListNode* node = as_node(s.next);
    if (!node)
        return nullptr;
    // Both neighbours are stored on arrival, so the walk can go on after the current node is
    // deleted, but not after the stored next one is.
    s = {s.next, as_word(node->next), as_word(node->prev)};
    return node;
}

ListNode* ListLinks::iter_prev_node(IterState& s)
{
    ListNode* node = as_node(s.previous);
    if (!node)
        return nullptr;
    s = {s.previous, as_word(node->next), as_word(node->prev)};
    return node;
}

void ListLinks::links_push_back(int& count, ListNode* node)
{
    node->next = nullptr;
    node->prev = tail;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
}

void ListLinks::links_push_front(int& count, ListNode* node)
{
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    else
        tail = node;
    head = node;
    ++count;
}

void ListLinks::links_unlink(int& count, ListNode* node)
{
    // A sole node takes both else branches, which leaves head and tail null.
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
    --count;
}

ListNode* ListLinks::links_at(int r) const
{
    ListNode* node = head;
    for (; r > 0 && node; --r)
        node = node->next;
    return node;
}

void ListLinks::links_rotate(int k)
{
    // The first k nodes move behind the last, in order.
    ListNode* new_tail = links_at(k - 1);
    // A node must follow here, hence k < count. It is read before the cut below: A B C D with k =
    // 1 becomes B C D A.
    ListNode* new_head = new_tail->next;
    tail->next = head;
    head->prev = tail;
    new_head->prev = nullptr;
    new_tail->next = nullptr;
    head = new_head;
    tail = new_tail;
}

int ListLinks::links_left_steps(int count, int64_t n)
{
    // The remainder takes the sign of n, so adding count and reducing again brings k into 0 to
    // count - 1. With count 5, n = -2 gives 3, since right by two is left by three, and n = 7
    // gives 2. count must not be zero.
    const int64_t k = ((n % count) + count) % count;
    return static_cast<int>(k);
}

} // namespace kx
