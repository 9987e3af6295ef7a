#pragma once
// DropDownList: a list an owner drops down in a popup of its own (a
// combobox's list, a breadcrumb arrow's layer). While it is open it holds
// the window's mouse capture, so every press comes to it: one outside it
// goes to the owner, which closes the list; one on its scrollbar goes on to
// the scrollbar, which the capture would otherwise pass by. The release and
// click of a press outside it are swallowed. A list no owner drops down is
// a plain listbox. GUI thread only.

#include "controls/list/kx_listbox.h"

namespace kx {

class DropDownList : public Listbox {
public:
    DropDownList() = default;
    DropDownList(const DropDownList& other) = default;

    // Its height in pixels when it shows rows whole rows.
    virtual int height_for_rows(int rows);

    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;

protected:
    // Whether an owner drops this list down.
    virtual bool dropped_by_owner() const = 0;
    // Whether that owner has it open now.
    virtual bool dropped_open() const = 0;
    // A press outside the open list (window coordinates): the owner's turn.
    virtual void pressed_outside(int x, int y) = 0;

    // Inside the list's rectangle (its scrollbar included).
    bool inside(int x, int y) const { return outer_rect().contains(Point{x, y}); }

private:
    bool scrollbar_deliver(int x, int y, uint32_t flags);
};

} // namespace kx
