#pragma once
// ToolbarCustomizeWindow: the modal "Customize Toolbar" window. One table
// row per toolbar item in the toolbar's order (the row id is the item's
// index), where the user moves rows, hides items and marks group ends;
// below the table the appearance, the size and the number of rows.
//
// Every change reaches the toolbar at once (apply), so the toolbar behind
// the window shows the result as it is made; OK keeps it, Cancel or closing
// the window puts back the order, the flags, the appearance, the size and
// the rows saved when the window opened.
//
// The window's position and the table's display settings are kept in the
// framework's globals.ini, section "CustomizeToolbar".
//
// GUI thread only.

#include "controls/bars/kx_toolbar.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/table/kx_table.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <vector>

namespace kx {

class Serializer;

// The Reset feature button's command.
constexpr int32_t TOOLBAR_CMD_RESET = 11075;
// The section of globals.ini that keeps the window's state.
constexpr const char* TOOLBAR_CUSTOMIZE_SECTION = "CustomizeToolbar";

// The table's columns.
constexpr int TOOLBAR_COLUMN_COMMAND = 0;
constexpr int TOOLBAR_COLUMN_VISIBLE = 1;
constexpr int TOOLBAR_COLUMN_LAST_IN_GROUP = 2;
constexpr int TOOLBAR_COLUMN_DESCRIPTION = 3;

class ToolbarCustomizeWindow : public WindowBase, public TableOwner, public ComboboxWindowHooks {
public:
    using WindowBase::run;
    ToolbarCustomizeWindow();
    ~ToolbarCustomizeWindow() override;
    ToolbarCustomizeWindow(const ToolbarCustomizeWindow&) = delete;
    ToolbarCustomizeWindow& operator=(const ToolbarCustomizeWindow&) = delete;

    // ===== Members =====
    ToolbarControl* toolbar = nullptr;
    std::vector<int32_t> saved_order;
    std::vector<uint32_t> saved_flags; // by item index
    int32_t saved_appearance = 1;
    int32_t saved_size = TOOLBAR_SIZE_NORMAL;
    int32_t saved_rows = 1;
    bool built = false;
    TableControl table;
    TextControl appearance_label;
    ComboboxControl appearance_list;
    TextControl size_label;
    ComboboxControl size_list;
    TextControl rows_label;
    Editbox rows_field;
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;

    // ===== Running =====
    // Builds the window over the host, runs it modally and keeps (OK) or
    // restores (Cancel, close) what the user changed: true for OK. A
    // notify of -1 notifies when the window has an owner.
    bool run(ToolbarControl& bar, WindowBase* host, int notify = -1);
    // Builds the controls from the toolbar, saves its state and shows the
    // window; false when the native window cannot be made.
    bool items_table_fill(ToolbarControl& bar, WindowBase* host);
    // One row per order entry (the order rebuilt as 0..n-1 when it does
    // not hold each item exactly once).
    void rows_fill();
    // The dialog's state into the toolbar; notify -1: when the window has
    // an owner.
    void apply(int notify = -1);
    // The toolbar's default visibility, group ends and rows.
    void reset();
    // Puts back everything saved when the window was built.
    void restore();
    // The state in globals.ini: the window's options, "WindowPosition" and
    // the table's settings under keys that begin with "Table".
    void state_exchange(Serializer& s);
    using WindowBase::state_exchange;

    // Called with every window once it is built and shown (programs that
    // drive the window from outside, and their tests, follow it); the
    // previous hook is answered.
    using BuiltHook = void (*)(ToolbarCustomizeWindow&);
    static BuiltHook built_hook_set(BuiltHook hook);

    // ===== Window operations =====
    void command(int32_t id) override;
    void on_closing() override;
    void layout() override;
    void control_change_after(Control* c) override;
    void combobox_changed(ComboboxControl* c, int32_t reason) override;
    bool table_cell_changed(TableControl* t, Control* control, int row, int column) override;
    void table_row_moved(TableControl* t, int from, int to) override;

private:
    // Changes made while filling reach no one.
    bool filling = false;
    // The window had an owner when it was built (the default for
    // notifying).
    bool owned = false;
    // How OK notifies (run's argument).
    int ok_notify = -1;
    void state_load();
    void state_save();
};

} // namespace kx
