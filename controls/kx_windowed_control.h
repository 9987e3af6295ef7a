#pragma once
// WindowedControl (type 14): a control that carries a whole framework
// window inside it. The embedded window gets a native child window of the
// class "Korvex Windowed Control" over the control's area in the parent
// window, so that a complete sample window (caption, frame, menu bar, its
// own controls) shows inside a dialog. The native child exists only while
// the control is shown: hiding destroys it and showing makes it again, so
// whatever the embedded window does not keep in its object is rebuilt each
// time (a derived control builds the window's contents in
// embedded_create).
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

class WindowedControl;

// The class of the embedded native windows.
extern const char WINDOWED_CONTROL_CLASS[];
// A fixed height that is not set.
constexpr int32_t WINDOWED_NO_FIXED_HEIGHT = INT32_MIN;
// The window flags the embedded window takes when it is made: no Exit, no
// Close, no maximise box, no Enlarge, no Shrink.
constexpr uint64_t WINDOWED_WINDOW_FLAGS = 0x1D80;

// The window inside the control.
class WindowedControlWindow : public WindowBase {
public:
    explicit WindowedControlWindow(WindowedControl& owner) : owner_(owner) {}
    ~WindowedControlWindow() override;
    // Sets WINDOWED_WINDOW_FLAGS, then the control builds the contents.
    void on_create() override;
    // The control may take a click, a frame press or a command first.
    bool on_mouse_button(int32_t x, int32_t y, uint32_t state) override;
    bool on_nc_left_down(int32_t x, int32_t y) override;
    void command(int32_t id) override;
    // The control may set the pointer, or refuse the context menu.
    int32_t cursor_for_point(int32_t x, int32_t y) override;
    void context_menu_open(Point screen, bool keyboard) override;
    // The control lays the contents out.
    void layout() override;

private:
    WindowedControl& owner_;
};

class WindowedControl : public Control {
public:
    WindowedControl();
    // Not made or copied by the control factory: a window is not copied.
    WindowedControl(const WindowedControl&) = delete;
    WindowedControl& operator=(const WindowedControl&) = delete;
    ~WindowedControl() override;

    // Makes the embedded window's native window when it has none (the
    // class registered first, the control's window as its parent, the
    // stored style applied): whether it has one now.
    bool native_create();
    WindowBase& embedded_get() { return embedded; }
    // The style word the embedded window is made with (a native child).
    uint32_t native_style = WINDOW_STYLE_CHILD;
    // The height the layout gives the control; WINDOWED_NO_FIXED_HEIGHT:
    // the embedded window's frame height.
    int32_t fixed_height = WINDOWED_NO_FIXED_HEIGHT;

    // What the embedded window holds, made each time its native window is
    // (nothing in the base).
    virtual void embedded_create(WindowBase& /*window*/) {}
    // The embedded window's client mouse buttons (its coordinates and
    // input state), presses on its frame and its commands, offered to the
    // control first: true when the control took them (nothing in the base).
    virtual bool embedded_mouse_button(WindowBase& /*window*/, int32_t /*x*/, int32_t /*y*/, uint32_t /*state*/)
    {
        return false;
    }
    virtual bool embedded_nc_left_down(WindowBase& /*window*/, int32_t /*x*/, int32_t /*y*/) { return false; }
    virtual bool embedded_command(WindowBase& /*window*/, int32_t /*id*/) { return false; }
    // The pointer over a screen point of the embedded window: true when the
    // control set it (nothing in the base).
    virtual bool embedded_cursor_set(WindowBase& /*window*/, int32_t /*x*/, int32_t /*y*/) { return false; }
    // A context menu asked of the embedded window: true when the control
    // answered it, with no menu or one of its own (nothing in the base).
    virtual bool embedded_context_menu(WindowBase& /*window*/, Point /*screen*/) { return false; }
    // The class the embedded native window is registered and made with
    // (WINDOWED_CONTROL_CLASS unless set before it is first made).
    void embedded_class_set(const char* name);
    // Places what embedded_create made (nothing in the base).
    virtual void embedded_layout(WindowBase& /*window*/) {}

    int min_height_get(int width) override;
    // Showing makes, places, shows and sizes the native window; hiding
    // destroys it.
    void shown_changing(bool showing) override;
    // The inner rectangle is the whole control; the embedded window is
    // fixed there, cut to the control's paint rectangle.
    void layout() override;
    // Hidden subcontrols hide the embedded window with them.
    void subcontrols_hidden_set(bool hide) override;
    // The parent never paints where the embedded window shows.
    void clip_exclude(HRGN region) override;

private:
    void embedded_place();
    void embedded_destroy();

    WindowedControlWindow embedded;
    std::string class_name_ = WINDOWED_CONTROL_CLASS;
};

} // namespace kx
