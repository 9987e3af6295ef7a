#pragma once
// The interface editor's two preview panes: real framework windows inside
// windowed controls, filled with samples of the controls and drawn with
// the current skin and settings, so every change shows at once. They are a
// map of the skin too: a click on a sample, on the window's frame or on
// its background selects, in the editor's element list, the element that
// paints that part. The panes take no other input.
//
// GUI thread only.

#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_breadcrumb.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_progress.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/kx_windowed_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_balloon.h"
#include "controls/tree/kx_tree.h"
#include "window/kx_menu.h"

#include <memory>

#include <cstdint>
#include <vector>

namespace kx {

class InterfaceEditorWindow;
class InterfacePreviewControl;

// The second pane's deferred placement of its balloon sample.
constexpr int32_t PREVIEW_BALLOON_PLACE = 1936;

// How a click on an area selects: one element, either of two (alternating
// on repeated clicks) or a cycle of three.
// pass_on: the click also goes on to the control under it (the folder
// drawer's buttons still open their folders).
struct PreviewSelection {
    int kind = 0; // 0 none, 1 one, 2 either, 3 cycle
    int a = -1, b = -1, c = -1;
    bool pass_on = false;
};

// The second pane's balloon sample: the pointer goes through it to the
// pane beneath, whose click map knows the balloon's three elements.
class PreviewBalloonWindow : public BalloonHelpWindow {
public:
    int32_t frame_part_at(Point screen) override;
};

// The second pane's toolbar: a click selects the toolbar's elements and
// does nothing else; the pointer stays the arrow and no menu opens.
class PreviewToolbarWindow : public ToolbarWindow {
public:
    explicit PreviewToolbarWindow(InterfacePreviewControl& pane) : pane_(pane) {}
    bool on_left_down(int32_t x, int32_t y, uint32_t state) override;
    bool on_left_up(int32_t x, int32_t y, uint32_t state) override;
    bool on_right_click(int32_t x, int32_t y, uint32_t state) override;
    void context_menu_open(Point screen, bool keyboard) override;
    int32_t cursor_for_point(int32_t x, int32_t y) override;

private:
    InterfacePreviewControl& pane_;
};

class InterfacePreviewControl : public WindowedControl {
public:
    InterfacePreviewControl();
    InterfaceEditorWindow* editor = nullptr;
    // The elements of the window's border, caption and background.
    int border_element = -1;
    int caption_background = -1, caption_text = -1;
    // The selection of each mapped sample, in the order they were mapped
    // (a sample that selects nothing is mapped with kind 0); the first
    // that holds the point decides.
    std::vector<std::pair<Control*, PreviewSelection>> map;
    // What the window's background selects.
    PreviewSelection background;

    void map_add(Control* c, int kind, int a, int b = -1, int c3 = -1);
    // What a point of the embedded window's client area selects (the
    // window's own coordinates).
    PreviewSelection selection_at(WindowBase& window, int32_t x, int32_t y);
    // What a frame part of the embedded window selects.
    PreviewSelection selection_of_frame(int32_t part) const;
    // A sample whose parts select differently (a caption band, an expand
    // box): true with the selection.
    virtual bool selection_of_part(Control* /*c*/, Point /*p*/, PreviewSelection& /*out*/) { return false; }
    // What lies over the samples (the balloon): true with the selection.
    virtual bool selection_above(WindowBase& /*window*/, int32_t /*x*/, int32_t /*y*/, PreviewSelection& /*out*/)
    {
        return false;
    }
    // Handed to the editor: true when it took the click.
    bool select(const PreviewSelection& s);

    bool embedded_mouse_button(WindowBase& window, int32_t x, int32_t y, uint32_t state) override;
    bool embedded_nc_left_down(WindowBase& window, int32_t x, int32_t y) override;
    // The pointer is always the standard arrow; no context menu opens.
    bool embedded_cursor_set(WindowBase& window, int32_t x, int32_t y) override;
    bool embedded_context_menu(WindowBase& window, Point screen) override;
};

// The first pane: an active, sizable window.
// The sample of a combobox with the keyboard focus: drawn as focused
// whether or not it has the focus (the editor keeps the keys), in the
// focus colours with separate focus colours, else in its own colours
// scaled by the focus brightness.
class FocusSampleCombobox : public ComboboxControl {
public:
    bool focus_shown() override;
    double focus_shade_get() override;
};

class InterfacePreviewActive : public InterfacePreviewControl {
public:
    InterfacePreviewActive();
    MenuBar bar;
    // Six folders, filled when the window is made; a click on its buttons
    // also opens the folder.
    BarDrawer folders;
    FocusSampleCombobox dynamic_combo;
    ComboboxControl static_combo;
    RadioControl highlight_simple, highlight_complex;
    ScrollbarControl scrollbar;
    TextControl hint;
    CheckboxControl checked_box, unchecked_box;
    RadioControl checked_radio, unchecked_radio;
    TextControl meter_label;
    ProgressBarControl meter;
    TreeControl tree;
    Listbox list;
    TableControl table;
    GroupboxControl group;
    TextControl drawer_text, tab_text;
    CheckboxControl disabled_checkbox;
    ButtonControl disabled_button;
    RadioControl disabled_radio;
    Editbox disabled_editbox;
    DrawerControl tabs;
    BreadcrumbControl breadcrumb;
    Editbox editbox;

    // The focus elements of the dynamic combobox follow SeparateFocus.
    void focus_elements_update();
    bool selection_of_part(Control* c, Point p, PreviewSelection& out) override;
    void embedded_create(WindowBase& window) override;
    void embedded_layout(WindowBase& window) override;

private:
    // What a point of the table selects: the current cell, a column
    // divider (the current column's or another), or the rest.
    PreviewSelection table_selection_at(Point p);
};

// The second pane: an inactive window of fixed size.
class InterfacePreviewInactive : public InterfacePreviewControl {
public:
    InterfacePreviewInactive();
    PreviewToolbarWindow toolbar_window{*this};
    GroupboxControl group;
    TextControl window_text, window_text_highlight;
    CheckboxControl checkbox, disabled_checkbox;
    ButtonControl disabled_button;
    RadioControl radio, disabled_radio;
    Editbox disabled_editbox;
    DividerControl divider;
    ButtonControl regular_button, default_button;
    Editbox fixed_editbox;
    // The balloon-help sample, pointing at "Radio"; made on its first
    // placement.
    std::unique_ptr<PreviewBalloonWindow> balloon;
    bool placement_pending = false;
    bool placement_forced = false;

    ~InterfacePreviewInactive() override;
    // Asks for the balloon to be placed again once the pane has its final
    // position (posted command 1936); force places it even when shown.
    void balloon_place_request(bool force);
    void embedded_create(WindowBase& window) override;
    void embedded_layout(WindowBase& window) override;
    bool embedded_command(WindowBase& window, int32_t id) override;
    // The balloon's elements when the point (the pane window's client
    // coordinates) lies on the balloon sample.
    bool selection_above(WindowBase& window, int32_t x, int32_t y, PreviewSelection& out) override;
};

} // namespace kx
