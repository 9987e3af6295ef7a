#pragma once
// The "View Email" window: a message view in a standard window of its own,
// 0.8 of the screen, with the BCC row shown. It previews a generated test
// message. Its state (position, the window's options and the view's) is
// kept in the framework settings group "EmailViewer".
//
// GUI thread only.

#include "client/viewer/email_viewer_control.h"
#include "window/kx_window_base.h"

namespace kx {
class Serializer;
}

namespace ostrel {

extern const char* const VIEW_EMAIL_SETTINGS_GROUP;

class ViewEmailWindow : public kx::WindowBase {
public:
    ViewEmailWindow();
    ~ViewEmailWindow() override;

    EmailViewerControl view;

    // Owned by the topmost modal window of owner (may be null); the title
    // and caption become "Preview Test Email"; the view is put on the
    // window and both are shown.
    bool prepare(kx::WindowBase* owner);
    // Brings the window to the front and runs its loop until it closes.
    int run() override;
    // Saves or loads the window's state in the group "EmailViewer".
    bool state_exchange(kx::Serializer& s);
    using kx::WindowBase::state_exchange;

    void layout() override;
};

} // namespace ostrel
