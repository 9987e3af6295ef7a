#pragma once
// The message window that points out a wrong entry: a text message window
// (an OK button, the error picture, an optional detail) placed against the
// control it is about, below it or, without room there, above it. The
// window system's messages at a control come here once
// message_windows_install has run.
//
// GUI thread only.

#include "controls/windows/kx_message_window.h"
#include "window/kx_control_message.h"

namespace kx {

class ControlMessageWindow : public TextMessageWindow {
public:
    // The control on the screen; an empty rectangle leaves the window
    // where a message window goes by itself.
    explicit ControlMessageWindow(const Rect& anchor_rect) : anchor(anchor_rect) {}

    // As the window first shows, laid out to its size: its place against
    // the anchor.
    bool on_show(bool shown, int32_t reason) override;

    Rect anchor;

private:
    bool anchored_ = false;
};

// Runs the message of the request in a ControlMessageWindow.
void control_message_window_run(const ControlMessageRequest& request);

} // namespace kx
