#pragma once
// The two homes of a toolbar.
//
// ToolbarWindow is a native child window of class "Korvex Toolbar" that
// docks across the top of its owner: the owner calls fit_to_owner on every
// resize and keeps the returned thickness free. The toolbar's commands are
// posted to the owner as WM_COMMAND, and the keys F1 to F12 (and the
// window keys the framework would otherwise take for the toolbar window)
// go to the owner's key handling.
//
// ToolbarHostControl (type 29) places a toolbar inside a window's control
// layout; its commands go out through the control's own command path.

#include "controls/bars/kx_toolbar.h"
#include "controls/base/kx_control.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

constexpr const char* TOOLBAR_WINDOW_CLASS = "Korvex Toolbar";
constexpr uint32_t CONTROL_TYPE_TOOLBAR_HOST = 29;

class ToolbarWindow;
class ToolbarHostControl;

// The toolbar of a ToolbarWindow.
class WindowToolbar final : public ToolbarControl {
public:
    explicit WindowToolbar(ToolbarWindow& owner) : window(owner) {}
    void hover_timer_start() override;
    void hover_timer_stop() override;
    void repaint_request() override;
    void command_issue(int32_t command) override;
    WindowBase* command_window() override;
    bool shown_get() override;

    ToolbarWindow& window;
};

class ToolbarWindow : public WindowBase {
public:
    ToolbarWindow();
    ~ToolbarWindow() override;

    // Makes the native child window of parent afresh (every item gone).
    bool create(WindowBase* parent);
    void open();
    void close_bar();
    // Places the toolbar across the top of the owner's content area: its
    // thickness, 0 when not open or the owner is minimised.
    int32_t fit_to_owner(int32_t width);
    bool opened_get() const { return opened; }

    // Window overrides.
    void client_paint(DeviceContext& dc, const Rect& r) override;
    bool on_left_down(int32_t x, int32_t y, uint32_t state) override;
    bool on_left_up(int32_t x, int32_t y, uint32_t state) override;
    void on_mouse_move(int32_t x, int32_t y, uint32_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override;
    bool on_wheel(int32_t x, int32_t y, double lines) override;
    bool on_right_click(int32_t x, int32_t y, uint32_t state) override;
    void context_menu_open(Point screen, bool keyboard) override;
    int32_t cursor_for_point(int32_t x, int32_t y) override;
    void on_timer(int32_t id) override;
    void command(int32_t id) override;
    bool on_key(uint32_t code, uint32_t modifiers) override;
    void on_size(int32_t width, int32_t height) override;
    void on_broadcast(WPARAM code, LPARAM value) override;
    void transient_state_cancel() override;

    WindowToolbar toolbar;
    bool opened = false;
    // The period the hover timer last ran at (tests read it).
    uint32_t timer_period = 0;
};

// The toolbar of a ToolbarHostControl.
class ControlToolbar final : public ToolbarControl {
public:
    explicit ControlToolbar(ToolbarHostControl& owner) : control(owner) {}
    void hover_timer_start() override;
    void hover_timer_stop() override;
    void changed() override;
    bool shown_get() override;
    void repaint_request() override;
    void command_issue(int32_t command) override;
    WindowBase* command_window() override;

    ToolbarHostControl& control;
};

class ToolbarHostControl : public Control {
public:
    ToolbarHostControl();
    ~ToolbarHostControl() override;
    ToolbarHostControl(const ToolbarHostControl& other);

    int min_height_get(int width) override;
    int max_width_get() override;
    int natural_width_get() override;
    void layout() override;
    void shown_changed(bool shown) override;
    void paint(DeviceContext& dc) override;
    void clip_exclude(HRGN region) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void mouse_enter(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool right_click_own(int x, int y, uint32_t flags) override;
    bool cursor_apply(Point p) override;
    void timer_tick() override;
    bool menu_command(int id) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    void window_attached() override;
    void diagnostic_text_append(String& out) override;
    void change_after(Control* changed) override;
    bool subcontrol_key(Control* c, uint32_t key, uint32_t modifiers) override;
    // A drop-down item whose combobox reports to this control.
    ToolItem* combobox_add(double width_chars, int32_t command, const char* tip, const char* name);

    ControlToolbar toolbar;
    uint8_t no_tips = 0;
};

} // namespace kx
