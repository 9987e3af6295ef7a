// The View Email window.

#include "client/viewer/view_email_window.h"

#include "core/values/kx_serializer.h"

namespace ostrel {

// Hosts one message view that fills the client area of its own window. The constructor sets the
// defaults, prepare picks the parent, style and rectangle and shows both window and view, and run
// then activates the window and enters the base class's loop, so prepare has to come first. layout
// hands the view the full client rectangle whenever the window exists.
const char* const VIEW_EMAIL_SETTINGS_GROUP = "EmailViewer";

namespace {

// Caption, system menu, minimise and maximise boxes, sizing border, modal
// over its owner, overlapped.
constexpr uint32_t VIEW_EMAIL_STYLE = 2111;

} // namespace

ViewEmailWindow::ViewEmailWindow()
{
    title_w.clear();
    title_w.append_cstr_w(u"View Email");
    size_fraction_set(0.8);
    view.show_bcc = true;
}

ViewEmailWindow::~ViewEmailWindow() { view.window_detach(); }

bool ViewEmailWindow::prepare(kx::WindowBase* owner)
{
    kx::WindowBase* top = owner ? owner->modal_topmost_get() : nullptr;
    parent = top ? top : owner;
    title_w.clear();
    title_w.append_cstr_w(u"Preview Test Email");
    if (!style_set(VIEW_EMAIL_STYLE))
        return false;
    if (!hwnd) {
        // The window takes 0.8 of the screen's work area, centred.
        const kx::Size area = work_area_size_get();
        if (area.width > 0 && area.height > 0) {
            const int w = area.width * 8 / 10, h = area.height * 8 / 10;
            const int x = (area.width - w) / 2, y = (area.height - h) / 2;
            // The right and bottom edges are inclusive, hence the - 1. A work area of 1000 by 800
            // gives w 800, h 640, x 100 and y 80, so the rectangle is (100, 80, 899, 719).
            rect_set(kx::Rect(x, y, x + w - 1, y + h - 1));
        }
    }
    view.parent_set(this);
    view.shown_set(true);
    shown_set(true);
    layout();
    return hwnd != 0;
}

int ViewEmailWindow::run()
{
    activate();
    return kx::WindowBase::run();
}

bool ViewEmailWindow::state_exchange(kx::Serializer& s)
{
    if (!s.begin_group(VIEW_EMAIL_SETTINGS_GROUP))
        return false;
    const bool placed = position_exchange(&s, "WindowPosition");
    (void)options_exchange(s);
    view.settings_exchange(s);
    // end_group stands first so that the group is closed even when the position could not be
    // exchanged.
    return s.end_group() && placed;
}

void ViewEmailWindow::layout()
{
    kx::WindowBase::layout();
    if (!hwnd)
        return;
    const kx::Rect c = client_rect_logical_get();
    view.rect_set(c);
    view.layout_invalidate();
    view.layout();
}

} // namespace ostrel
