// Control position lists, and lists of owned controls.

#include "controls/base/kx_control.h"

namespace kx {

namespace {

// Builds position lists that end in a default entry, and runs deletion and window assignment over
// plain lists of controls. The adding functions create that closing entry when the list is empty
// and insert ahead of it, so it stays last. Code that counts entries or indexes from the end must
// allow for it.
ControlPosition terminator() { return ControlPosition{}; }

} // namespace

void control_positions_new(ControlPositions& list) { control_positions_reset(list); }

void control_positions_reset(ControlPositions& list)
{
    list.clear();
    list.add(terminator());
}

void control_position_add(ControlPositions& list, Control* c, uint32_t flags)
{
    if (list.count == 0)
        list.add(terminator());
    list.insert(list.count - 1, ControlPosition{c, flags});
}

void control_positions_add(ControlPositions& list, std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& e : entries) {
        if (!e.control)
            break;
        control_position_add(list, e.control, e.flags);
    }
}

void control_position_add_front(ControlPositions& list, Control* c)
{
    if (list.count == 0)
        list.add(terminator());
    list.insert(0, ControlPosition{c, CONTROL_POSITION_FRONT});
}

void control_positions_last_mark(ControlPositions& list)
{
    // The closing entry sits at count - 1, so with three controls count is 4 and index 2 gets the
    // mark. A control added afterwards does not move the mark.
    if (list.count >= 2)
        list.get(list.count - 2)->flags |= CONTROL_POSITION_LAST;
}

void control_positions_drop_first(ControlPositions& list)
{
    if (list.count > 1)
        list.remove(0);
}

ControlPosition* control_position_at(ControlPositions& list, int i) { return list.get(i); }

ControlPosition* control_positions_front(ControlPositions& list) { return list.count > 0 ? list.get(0) : nullptr; }

void controls_delete_all(Vector<Control*>& list)
{
    for (int i = 0; i < list.count; ++i)
        control_delete(*list.get(i));
    list.clear();
}

void controls_parent_set(Vector<Control*>& list, WindowBase* window)
{
    for (int i = 0; i < list.count; ++i) {
        if (Control* c = *list.get(i))
            c->parent_set(window);
    }
}

} // namespace kx
