// ControlContainerWindow: collecting the caller's controls, laying them out
// and running the window.

#include "dialogs/kx_control_container.h"

#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {
// Shows a caller's controls in a small modal window and answers whether it ended with OK. Controls
// come in through add, which puts them into the group or the list; run_modal makes this window the
// parent of both sets and runs the loop, and layout arranges them. prepare stores the style that
// run_modal opens the window with, so it belongs before it.
constexpr const char* CONTAINER_TITLE = "View Attachments";
constexpr uint32_t CONTAINER_STYLE = 63;
} // namespace

ControlContainerWindow::ControlContainerWindow()
{
    group.frame_remove();
    control_positions_new(list);
}

ControlContainerWindow::~ControlContainerWindow()
{
    // The group lets go of the caller's controls before the window is destroyed, so the teardown
    // does not take them along.
    group.items_forget();
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void ControlContainerWindow::add(Control* control, uint32_t layout_flags)
{
    if (!control)
        return;
    if (list_direct)
        control_position_add(list, control, layout_flags);
    else
        group.item_add(control, layout_flags);
}

void ControlContainerWindow::reset()
{
    group.items_forget();
    control_positions_reset(list);
    list_direct = false;
}

void ControlContainerWindow::prepare(WindowBase* owner)
{
    parent_set(owner);
    title_set(CONTAINER_TITLE);
    style = CONTAINER_STYLE;
}

void ControlContainerWindow::layout()
{
    if (!hwnd)
        return;
    ControlPositions entries;
    control_positions_new(entries);
    // The group counts as one entry, placed ahead of the list's own, and is left out when it holds
    // nothing.
    int cursor = 0;
    if (group.item_first(cursor))
        control_position_add(entries, &group, 0);
    for (int i = 0; i < list.count; ++i)
        if (const ControlPosition* p = list.get(i); p && p->control)
            control_position_add(entries, p->control, p->flags);
    controls_arrange(0, entries);
}

void ControlContainerWindow::command(int32_t id)
{
    if (id == FORM_COMMAND_OK || id == FORM_COMMAND_CANCEL) {
        result = id == FORM_COMMAND_OK ? DIALOG_RESULT_OK : DIALOG_RESULT_CANCEL;
        destroy(CLOSE_NO_ASK);
        return;
    }
    WindowBase::command(id);
}

bool ControlContainerWindow::run_modal()
{
    // Making, showing or running the window can end in its destruction, so self is asked before
    // members are read again.
    const WindowRef self(this);
    group.parent_set(this);
    int cursor = 0;
    for (Control* c = group.item_first(cursor); c; c = group.item_next(cursor))
        c->parent_set(this);
    for (int i = 0; i < list.count; ++i)
        if (const ControlPosition* p = list.get(i); p && p->control)
            p->control->parent_set(this);
    if (!hwnd || !pf_is_window_visible(hwnd)) {
        if (!hwnd && (!style_set(style) || !self.alive() || !hwnd))
            return false;
        shown_set(true);
    }
    if (!self.alive() || !hwnd)
        return false;
    relayout_post();
    return prompt_window_loop(*this) == DIALOG_RESULT_OK && self.alive();
}

} // namespace kx
