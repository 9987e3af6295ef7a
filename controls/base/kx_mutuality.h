#pragma once
// Mutuality<T>: one side of a link between two objects that must both
// forget the link as soon as either drops it or dies.
//
// Both sides point at one shared payload record that names the two
// objects. The side that made the link (the holder's list element) owns
// the payload; the member's side borrows it. Dropping either side empties
// both at once, so neither object keeps a pointer to a partner that has
// gone. A holder keeps its sides in a Vector<Mutuality<T>> (the element
// form: every element separately allocated and owned by the list): an
// element emptied from the member's side stays in the list until a later
// link reuses it or a walk over the list removes it.
//
// Copying a side never copies a link: a copy is an empty side, and
// assigning one side to another leaves the target as it was. That rule is
// also what makes the list's own copy, add-by-value and take-by-value give
// empty sides, and its removals unlink (the element's destructor does).

#include "core/containers/kx_vector.h"

namespace kx {

class Control;
class WindowBase;

template <class T>
class Mutuality {
public:
    Mutuality() = default;
    Mutuality(const Mutuality&) {}
    Mutuality& operator=(const Mutuality&) { return *this; }
    ~Mutuality() { unlink(); }

    T* payload_get() const { return payload; }
    Mutuality* partner_get() const { return partner; }
    bool owns_get() const { return owns; }
    bool linked() const { return payload != nullptr; }

    // Frees the payload when this side owns one; this side only.
    void reset()
    {
        if (owns && payload)
            delete payload;
        payload = nullptr;
        partner = nullptr;
        owns = false;
    }

    // Empties both sides of the link.
    void unlink()
    {
        if (partner) {
            Mutuality* other = partner;
            // The partner no longer points back: its reset must not reach us.
            other->partner = nullptr;
            other->reset();
        }
        reset();
    }

    // Links a (the holder's element) with b (the member's side); each is
    // unlinked from anything else first. Answers the shared payload, whose
    // fields the caller fills.
    static T* link(Mutuality& a, Mutuality& b)
    {
        if (a.partner == &b)
            return a.payload;
        a.unlink();
        b.unlink();
        T* p = new T();
        a.payload = p;
        b.payload = p;
        a.owns = true;
        b.owns = false;
        a.partner = &b;
        b.partner = &a;
        return p;
    }

private:
    T* payload = nullptr;
    bool owns = false;
    Mutuality* partner = nullptr;
};

// The payload of a control and one of its subcontrols.
struct SubcontrolMutuality {
    Control* owner = nullptr;
    Control* subcontrol = nullptr;
};

// The payload of a window and one of its hovered controls.
struct ControlMutuality {
    WindowBase* window = nullptr;
    Control* control = nullptr;
};

template <class T>
using MutualityList = Vector<Mutuality<T>, false>;

// Adds the member's side to the holder's list: the element already linked
// with it is answered unchanged; otherwise the last empty element met is
// linked with it, or a new element at the end when none is empty.
template <class T>
Mutuality<T>* mutuality_link_into(MutualityList<T>& list, Mutuality<T>& member)
{
    Mutuality<T>* empty = nullptr;
    for (int i = 0; i < list.count; ++i) {
        Mutuality<T>* e = list.get(i);
        if (e->partner_get() == &member)
            return e;
        if (!e->linked())
            empty = e;
    }
    if (!empty)
        empty = list.add_new();
    Mutuality<T>::link(*empty, member);
    return empty;
}

// A walk over the holder's list that removes the emptied elements it
// meets: the payload of the next linked element, null at the end. pos is
// the walk's state (the index of the next element to look at).
template <class T>
T* mutuality_next_linked(MutualityList<T>& list, int& pos)
{
    while (pos < list.count) {
        Mutuality<T>* e = list.get(pos);
        if (e->linked()) {
            ++pos;
            return e->payload_get();
        }
        list.remove(pos);
    }
    return nullptr;
}

template <class T>
T* mutuality_first_linked(MutualityList<T>& list, int& pos)
{
    pos = 0;
    return mutuality_next_linked(list, pos);
}

} // namespace kx
