#pragma once
// ControlContainerWindow ("View Attachments"): a small modal window that
// lays out controls its caller hands it (the attachment viewer and the
// compose window fill it). Added controls go into a frameless group box,
// or, after list_direct is turned on, straight into the window's list.
// The controls stay the caller's.

#include "controls/kx_group_box.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

class ControlContainerWindow : public WindowBase {
public:
    ControlContainerWindow();
    ~ControlContainerWindow() override;

    ControlPositions list; // {control, layout flags}, not owned
    GroupboxControl group;
    bool list_direct = false;

    // A null control is ignored.
    void add(Control* control, uint32_t layout_flags);
    // Both lists emptied and list_direct off.
    void reset();
    void prepare(WindowBase* owner);
    // Shows the window (made when it is not open) and runs it: true when
    // it ended with OK.
    bool run_modal();

    using WindowBase::run;
    void layout() override;
    void command(int32_t id) override;
};

} // namespace kx
