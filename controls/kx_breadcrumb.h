#pragma once
// BreadcrumbControl (type code 30): a path shown as a row of flat buttons,
// an arrow before each name. Pressing a name selects the path up to it in
// the associated tree; pressing an arrow drops down the names that may
// stand at that level (its layer), and choosing one selects the path that
// ends with it.
//
// The row keeps its end visible: a path wider than the bar loses its first
// buttons on the left. The drop-down list opens in a top-level popup of its
// own (the control's unclipped host), so it may reach beyond the window, at
// most ten rows high and kept inside the monitor's work area. A press
// anywhere outside it, Escape, hiding or disabling the bar closes it.
//
// The owner fills the layers and links the tree; the bar never fills
// itself. GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/list/kx_drop_down_list.h"
#include "controls/list/kx_listbox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class BreadcrumbControl;
class ButtonControl;
class TreeControl;

constexpr uint32_t CONTROL_TYPE_BREADCRUMB = 30;

// Glyphs of an arrow button: closed and with its list open.
constexpr int32_t BREADCRUMB_GLYPH_ARROW = 23;
constexpr int32_t BREADCRUMB_GLYPH_ARROW_OPEN = 25;
// The most rows the drop-down list shows at once.
constexpr int BREADCRUMB_LIST_ROWS = 10;
// Tree selection flags of a path chosen in the bar.
constexpr uint32_t BREADCRUMB_TREE_SELECT_FLAGS = 0x300000;
// The pause after a choice, with the list repainted, so the highlighted
// entry is seen before it acts.
constexpr uint32_t BREADCRUMB_CHOICE_PAUSE_MS = 100;

// The names an arrow offers: layer k belongs to the k-th arrow.
struct BreadcrumbLayer {
    std::vector<std::u16string> names;
};

// The drop-down list of an arrow's layer.
class BreadcrumbList : public DropDownList {
public:
    BreadcrumbList() = default;
    BreadcrumbList(const BreadcrumbList& other) = default;

    BreadcrumbControl* bar() const;

protected:
    bool dropped_by_owner() const override { return bar() != nullptr; }
    bool dropped_open() const override;
    // Closes the list; on another of the bar's buttons the press then acts
    // as that button's, so one press moves from one arrow's list to the
    // next. The open arrow only closes it.
    void pressed_outside(int x, int y) override;
};

class BreadcrumbControl : public Control, public ListboxOwnerHooks {
public:
    BreadcrumbControl();
    BreadcrumbControl(const BreadcrumbControl& other);
    BreadcrumbControl& operator=(const BreadcrumbControl&) = delete;
    ~BreadcrumbControl() override;

    // ===== Members =====
    TreeControl* tree = nullptr;  // the associated tree; null none
    int32_t open_arrow = -1;      // the button whose list is open
    int32_t open_layer = -1;      // its layer
    uint8_t busy = 0;             // opening or closing the list
    std::vector<BreadcrumbLayer> layers;
    // Arrows at even positions, names at odd ones.
    std::vector<std::unique_ptr<ButtonControl>> buttons;
    BreadcrumbList list;

    // ===== Building the row =====
    ButtonControl* arrow_add();
    ButtonControl* name_add(const char16_t* text);
    // Empties the layers and the buttons (and closes the list).
    void clear() override;

    // ===== Actions =====
    // The path up to and including the name buttons before position p (a
    // backslash before each name).
    std::u16string path_to(int position) const;
    // A press on the button at position p.
    void button_pressed(int position);
    // Opens the layer of the arrow at position p (closing an open list).
    void arrow_open(int position);
    // Selects the path in the tree: false without a tree or a branch.
    virtual bool path_select(const std::u16string& path);
    // The chosen entry of the open list completes the path.
    virtual void list_choose();
    bool list_show();
    void list_hide();
    bool list_is_open() const { return list.flag_test(CONTROL_ON_WINDOW); }
    int button_index(const Control* c) const;
    // The button under a point of the bar (window coordinates), -1 none.
    int button_at(int x, int y) const;

    // ===== Control overrides =====
    void shown_changing(bool showing) override;
    bool subcontrol_clicked(Control* c) override;
    void layout() override;
    bool hit_test(int x, int y) override;
    int natural_width_get() override;
    int min_height_get(int width) override;
    void paint(DeviceContext& dc) override;
    void enabled_changed(bool enabled) override;
    void window_attaching() override;
    void popups_close() override { list_hide(); }
    void window_closing() override { list_hide(); }
    bool child_changed(Listbox* from, int32_t code) override;

private:
    ButtonControl* button_add();
    // Where the list goes for the arrow at position p: under the arrow,
    // min(entries, 10) rows, moved into the work area.
    Rect list_rect_for(int position);
    void buttons_place();
};

} // namespace kx
