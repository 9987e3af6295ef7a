// Messages at a control as message windows placed against the control.

#include "controls/windows/kx_control_message_window.h"

namespace kx {

bool ControlMessageWindow::on_show(bool shown, int32_t reason)
{
    if (shown && !anchored_ && hwnd && !anchor.is_empty()) {
        anchored_ = true;
        const Rect r = rect_get();
        if (r.left != WINDOW_RECT_UNSET && !r.is_empty()) {
            const Size size(r.right - r.left + 1, r.bottom - r.top + 1);
            Rect placed;
            popup_rect_place(placed, anchor_bounds(anchor), anchor, size, 0);
            rect_set(placed);
        }
    }
    return TextMessageWindow::on_show(shown, reason);
}

void control_message_window_run(const ControlMessageRequest& request)
{
    ControlMessageWindow w(request.anchor);
    w.icon_set(request.icon);
    w.ok_button_add();
    (void)w.run_w(request.parent, request.text, request.detail, request.flags); // OK is the only answer
}

} // namespace kx
