/*
 * Runs a modal dialog that edits a live toolbar in place. run has items_table_fill load the
 * controls, take a snapshot into the saved_ members and make the native window; user edits then
 * arrive through the control hooks and lead to apply, which rewrites the toolbar from the table
 * and the fields. The toolbar is thus its own working copy, and unless OK was chosen, restore
 * writes the snapshot back. While the code itself refills controls, the filling flag keeps apply
 * from reading a half-filled table. Row ids carry item indexes, so moving a row changes the
 * toolbar's order list while its items stay where they are.
 */
#include "controls/bars/kx_toolbar_customize.h"

#include "core/values/kx_serializer.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_globals_ini.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr double k_zoom = 1.175;
constexpr uint32_t k_window_style = 63; // caption, menus, boxes, sizing border, modal
constexpr uint64_t k_window_flags = WINDOW_NO_EXIT | WINDOW_NO_CLOSE;
// The arrangement: a line of its own, a line that starts with a label (the
// labels share one width), left out, and the button row.
constexpr uint32_t k_line = LAYOUT_NEW_ROW;
constexpr uint32_t k_label_line = LAYOUT_NEW_ROW | (1u << LAYOUT_GROUP_SHIFT);
constexpr uint32_t k_omitted = LAYOUT_SKIP;
constexpr uint32_t k_button_line = LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW;

struct ColumnSpec {
    const char* title;
    bool check;
    const char* tip;
};
// The position here must match the TOOLBAR_COLUMN_ constants: the constructor adds the columns in
// this order, while rows_fill and apply address the cells by those constants.
const ColumnSpec k_columns[] = {
    {"Command", false, "The feature/tool that the toolbar icon will activate.  This can also be static text."},
    {"Visible", true, "If checked, the icon is visible"},
    {"Last in Group", true, "If checked, there is a gap following the icon."},
    {"Description", false, "An overview of what this tool does."},
};

// The order holds each item exactly once.
bool order_whole(const ToolbarControl& bar)
{
    // Equal sizes, valid indexes and no repeats together prove a permutation, so no second pass
    // for missing items is needed. With three items, the order 0, 2, 2 passes this test and fails
    // at the second 2.
    if (bar.order.size() != bar.items.size())
        return false;
    std::vector<bool> seen(bar.items.size(), false);
    for (int32_t i : bar.order) {
        // item_at is asked first, so seen is indexed just with a number that names an item.
        if (!bar.item_at(i) || seen[size_t(i)])
            return false;
        seen[size_t(i)] = true;
    }
    return true;
}

// One hook for the whole program, not one per window; null means nothing is called.
ToolbarCustomizeWindow::BuiltHook g_built_hook = nullptr;

// Leaves the other bits as they were, so apply can write two flags of an item without losing the
// rest.
uint32_t flag_put(uint32_t flags, uint32_t bit, bool on) { return on ? (flags | bit) : (flags & ~bit); }

} // namespace

// Sets up what does not depend on a toolbar. The values, the rows and the parents of the controls
// wait for items_table_fill.
ToolbarCustomizeWindow::ToolbarCustomizeWindow()
{
    title_set("Customize Toolbar");
    size_fraction_set(0.8);
    flags_set(k_window_flags);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    // The window keeps its position in globals.ini itself.
    style = k_window_style | WINDOW_STYLE_NO_POSITION_LOAD;

    table.text_zoom_set(k_zoom);
    // Its display settings are kept beside the window's as "TableWidths",
    // "TableSort" and so on.
    table.settings_key_set("Table");
    for (const ColumnSpec& c : k_columns) {
        // The command and description texts are the toolbar's own: shown,
        // not edited.
        if (c.check)
            table.check_column_add(c.title, 0, 0);
        else
            table.column_add(c.title, TABLE_COLUMN_READ_ONLY, 0, 4.0);
    }
    // The header's index doubles as the index into k_columns, so the table must hold no more
    // columns than the loop above added.
    for (int i = 0; i < table.column_count(); ++i)
        if (ButtonControl* header = table.header_button_get(i))
            header->tips_set(k_columns[i].title, k_columns[i].tip, nullptr, 0);
    table.move_buttons_add();
    // A click comes back as this command id, which command turns into reset.
    table.feature_button_add("Reset", TOOLBAR_CMD_RESET, "Reset the toolbar configuration to the default.", nullptr, 0,
                             nullptr, nullptr);
    table.menu_feature_button_add();

    appearance_label.right_text_set("Appearance: ");
    appearance_list.list_mode_set();
    // The number beside the text is the value apply reads back and stores as the toolbar's
    // appearance, so it must stay 0 for icons alone and 1 for icons with labels.
    appearance_list.entry_add("Icons Only", 0, nullptr, 0);
    appearance_list.entry_add("Icons & Label", 1, nullptr, 0);
    size_label.right_text_set("Size: ");
    size_list.list_mode_set();
    for (int32_t i = 0; i < TOOLBAR_SIZES; ++i)
        size_list.entry_add(toolbar_size_name(i), i, nullptr, 0);
    rows_label.right_text_set("Rows: ");
    rows_field.number_mode_set(EDIT_CLASS_DIGITS);

    ok_button.ok_setup();
    ok_button.default_set();
    ok_button.text_zoom_set(k_zoom);
    cancel_button.cancel_setup();
    cancel_button.text_zoom_set(k_zoom);
}

ToolbarCustomizeWindow::~ToolbarCustomizeWindow()
{
    // The controls leave the window before they go.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

bool ToolbarCustomizeWindow::items_table_fill(ToolbarControl& bar, WindowBase* host)
{
    // The pointer is borrowed: apply, reset and restore write through it, so the toolbar has to
    // outlive the run of the dialog.
    toolbar = &bar;
    // 1. Over the topmost window shown modally over the host's own window
    // (a docked toolbar's window is a child: its owner is the one).
    WindowBase* owner = host && is_valid(host) ? host : nullptr;
    while (owner && owner->flag_test(WINDOW_CHILD) && owner->parent)
        owner = owner->parent;
    if (owner)
        owner = owner->modal_topmost_get();
    // An owner without a native window counts as none. The dialog then has no parent, owned
    // becomes false, and a notify of -1 announces nothing.
    if (owner && !owner->hwnd_get())
        owner = nullptr;
    if (!hwnd)
        parent_set(owner);
    owned = parent != nullptr;
    // run takes a result of 1 for OK, so a value left from an earlier run must not survive into
    // this one.
    result = 0;

    // 2. The table and its rows.
    rows_fill();

    // 3-5. Appearance, size and rows as the toolbar has them.
    appearance_list.value_select(bar.appearance == 1 ? 1 : 0);
    size_list.value_select(bar.size);
    // The upper bound cannot fall below the lower one: a maximum_rows of 0 gives 1 to 1, and 4
    // gives 1 to 4.
    rows_field.incdec_set(1, std::max(1, bar.maximum_rows));
    rows_field.value_kind = EDIT_VALUE_INTEGER;
    rows_field.text_set(std::to_string(bar.rows).c_str());

    // 7. What Cancel puts back.
    saved_order = bar.order;
    // Flags are saved by item index, not by row, so restore can put them back whatever the order
    // is by then. rows_fill has already run, so the order saved above is the repaired one if it
    // needed repair.
    saved_flags.clear();
    for (const auto& item : bar.items)
        saved_flags.push_back(item->flags);
    saved_appearance = bar.appearance;
    saved_size = bar.size;
    saved_rows = bar.rows;

    const WindowRef self(this);
    // alive is asked before hwnd is read again, because making the window runs handlers that may
    // destroy this object, and its members could not be read after that.
    if (!hwnd && (!native_apply() || !self.alive() || !hwnd))
        return false;
    caption_text_set(title.data);
    state_load();
    if (!self.alive() || !hwnd)
        return false;
    Control* const controls[] = {&table,     &appearance_label, &appearance_list, &size_label, &size_list, &rows_label,
                                 &rows_field, &divider,          &ok_button,       &cancel_button};
    for (Control* c : controls)
        c->parent_set(this);
    // Widths from the texts, unless the saved state gave them.
    if (!(table.table_flags & TABLE_WIDTHS_RESTORED))
        table.column_widths_default(0x2);
    // Until this is set, layout returns at once and on_closing saves nothing, so a window that
    // failed halfway cannot overwrite the stored settings. That is also why layout is called by
    // hand right after.
    built = true;
    layout();
    pf_show_window(hwnd, PF_SW_SHOW);
    table.feature_buttons_update();
    if (g_built_hook && self.alive())
        g_built_hook(*this);
    // Asked again because the hook may have closed and destroyed the window.
    return self.alive();
}

ToolbarCustomizeWindow::BuiltHook ToolbarCustomizeWindow::built_hook_set(BuiltHook hook)
{
    BuiltHook previous = g_built_hook;
    g_built_hook = hook;
    return previous;
}

void ToolbarCustomizeWindow::rows_fill()
{
    if (!toolbar)
        return;
    ToolbarControl& bar = *toolbar;
    // The repair is made in the toolbar itself, not in a copy. Three items with the order 2, 2 end
    // up as 0, 1, 2.
    if (!order_whole(bar)) {
        bar.order.clear();
        for (int32_t i = 0; i < bar.item_count(); ++i)
            bar.order.push_back(i);
    }
    filling = true;
    // The former value is kept and put back, so a table that was already silent stays silent.
    const uint8_t notify = table.notify_enabled;
    table.notify_enabled = 0;
    table.rows_delete_all(TABLE_DELETE_NO_WINDOW | TABLE_DELETE_NO_OWNERS);
    table.row_count_set(int(bar.order.size()), 0, TABLE_DELETE_NO_WINDOW | TABLE_DELETE_NO_OWNERS, 0);
    for (int row = 0; row < table.row_count(); ++row) {
        // The check above guarantees a valid index, which is why items is read here without a
        // test.
        const int32_t index = bar.order[size_t(row)];
        const ToolItem& item = *bar.items[size_t(index)];
        // The id is the link from a row back to its item: it travels with the row when the row
        // moves, and apply reads the new order from it.
        table.row_id_set(row, uint32_t(index));
        table.cell_text_set(row, TOOLBAR_COLUMN_COMMAND, item.description().c_str());
        if (item.glyph)
            if (TableCell* cell = table.cell_get(row, TOOLBAR_COLUMN_COMMAND))
                cell->glyph_set(uint32_t(item.glyph));
        // The box shows the opposite of the flag: TOOL_HIDDEN set means unchecked. apply turns it
        // round again when it writes the flag.
        table.cell_checked_set(row, TOOLBAR_COLUMN_VISIBLE, !(item.flags & TOOL_HIDDEN));
        table.cell_checked_set(row, TOOLBAR_COLUMN_LAST_IN_GROUP, (item.flags & TOOL_LAST_IN_GROUP) != 0);
        table.cell_text_set(row, TOOLBAR_COLUMN_DESCRIPTION, item.tip.c_str());
    }
    table.notify_enabled = notify;
    filling = false;
    table.invalidate();
}

// Reads the whole state of the controls rather than a single change, so the same path serves the
// table, both lists, the rows field, Reset and OK.
void ToolbarCustomizeWindow::apply(int notify)
{
    if (!toolbar || filling)
        return;
    ToolbarControl& bar = *toolbar;
    // 1. The rows in the table's order: moving a row moves its record, so
    // moved rows reorder the toolbar, while sorting by a column only
    // changes the view and leaves the toolbar alone.
    const int n = table.row_count();
    bar.order.resize(size_t(n));
    for (int row = 0; row < n; ++row) {
        const uint32_t id = table.row_id_get(row);
        bar.order[size_t(row)] = int32_t(id);
        // The id is unsigned; 0xFFFFFFFF would turn into -1 in the cast, so anything above
        // INT32_MAX is treated as having no item.
        ToolItem* item = id <= uint32_t(INT32_MAX) ? bar.item_at(int32_t(id)) : nullptr;
        if (!item)
            continue;
        item->flags = flag_put(item->flags, TOOL_HIDDEN, !table.cell_checked_get(row, TOOLBAR_COLUMN_VISIBLE));
        item->flags =
            flag_put(item->flags, TOOL_LAST_IN_GROUP, table.cell_checked_get(row, TOOLBAR_COLUMN_LAST_IN_GROUP));
    }
    // 2-4. Appearance, size and rows.
    if (bar.appearance_persisted) {
        // Any value other than 0 or 1 leaves the present appearance as it is.
        const int32_t a = appearance_list.list_value_get();
        if (a == 0 || a == 1)
            bar.appearance = a;
    }
    const int32_t s = size_list.list_value_get();
    if (s >= 0 && s < TOOLBAR_SIZES)
        bar.size_set(s, false);
    // A field without a number gives 0, which the layout raises to 1.
    if (bar.maximum_rows > 1)
        bar.rows = rows_field.int_get();
    // 5. Laid out, shown and, when asked, announced.
    bar.buttons_layout();
    bar.repaint_request();
    // With notify -1 the owner decides, 0 stays silent and 1 announces even without an owner.
    if (notify < 0 ? owned : notify != 0)
        bar.changed();
}

void ToolbarCustomizeWindow::reset()
{
    if (!toolbar)
        return;
    // Writing the text can call control_change_after and so apply, which would push the old table
    // into the toolbar before the defaults are in. The field has to be written, though, because
    // apply takes the number of rows from it.
    filling = true;
    rows_field.text_set(std::to_string(toolbar->default_rows).c_str());
    filling = false;
    toolbar->defaults_restore();
    rows_fill();
    // apply reads the size from its list, which Reset does not touch, so the chosen size stays.
    // The saved_ members are untouched too, so Cancel still undoes a Reset.
    apply();
}

void ToolbarCustomizeWindow::restore()
{
    if (!toolbar)
        return;
    ToolbarControl& bar = *toolbar;
    bar.order = saved_order;
    // The second bound covers a toolbar that lost items while the dialog was open.
    for (size_t i = 0; i < saved_flags.size() && i < bar.items.size(); ++i)
        bar.items[i]->flags = saved_flags[i];
    if (bar.appearance_persisted)
        bar.appearance = saved_appearance;
    bar.size_set(saved_size, false);
    bar.rows = saved_rows;
    bar.buttons_layout();
    // Announced without asking notify: apply may already have announced the edits that are undone
    // here.
    bar.changed();
}

bool ToolbarCustomizeWindow::run(ToolbarControl& bar, WindowBase* host, int notify)
{
    const WindowRef self(this);
    ok_notify = notify;
    bool confirmed = false;
    if (items_table_fill(bar, host) && self.alive()) {
        modal_run(parent);
        // With the object gone, neither the saved values nor the toolbar pointer can be read, so
        // this path leaves without restore.
        if (!self.alive())
            return false;
        // OK applied the dialog's state before the window went (its
        // table goes with it).
        confirmed = result == 1;
    }
    // Reached with a window when the modal run left one standing or when building it stopped
    // halfway.
    if (hwnd) {
        destroy(CLOSE_FINAL);
        if (!self.alive())
            return false;
    }
    // What Cancel put back is shown as well.
    if (!confirmed)
        restore();
    bar.repaint_request();
    return confirmed;
}

void ToolbarCustomizeWindow::state_exchange(Serializer& s)
{
    WindowBase::options_exchange(s);
    position_exchange(&s, "WindowPosition");
    table.options_exchange(s);
}

void ToolbarCustomizeWindow::state_load()
{
    IniSerializer ini;
    ini.saving = 0;
    bool placed = false;
    if (ini.begin_group(TOOLBAR_CUSTOMIZE_SECTION)) {
        WindowBase::options_exchange(ini);
        placed = position_load(&ini, "WindowPosition");
        table.options_exchange(ini);
    }
    // placed stays false both when the section is absent and when it holds no position; the
    // window's own placement is used then.
    if (!placed)
        placement_apply(&placement, this);
}

void ToolbarCustomizeWindow::state_save()
{
    IniSerializer ini;
    ini.saving = 1;
    if (ini.begin_group(TOOLBAR_CUSTOMIZE_SECTION))
        state_exchange(ini);
}

// --- Window operations ---

void ToolbarCustomizeWindow::command(int32_t id)
{
    if (id == TOOLBAR_CMD_RESET) {
        reset();
        return;
    }
    if (id == COMMAND_OK) {
        const WindowRef self(this);
        apply(ok_notify);
        // Announcing the change can run handlers that destroy this window, so the base class is
        // called only on a live object.
        if (!self.alive())
            return;
    }
    WindowBase::command(id);
}

void ToolbarCustomizeWindow::on_closing()
{
    // The result is not asked: position and display settings belong to the window and are kept
    // after Cancel too.
    if (built)
        state_save();
    WindowBase::on_closing();
}

void ToolbarCustomizeWindow::layout()
{
    if (!built || !hwnd || !toolbar)
        return;
    // These two conditions match the ones in apply, so a control that is left out is also one
    // whose value is not read.
    const bool appearance = toolbar->appearance_persisted;
    const bool rows = toolbar->maximum_rows > 1;
    ControlPositions list;
    control_positions_new(list);
    control_positions_add(list, {{&table, k_line},
                                 {&appearance_label, appearance ? k_label_line : k_omitted},
                                 {&appearance_list, appearance ? 0u : k_omitted},
                                 {&size_label, k_label_line},
                                 {&size_list, 0},
                                 {&rows_label, rows ? k_label_line : k_omitted},
                                 {&rows_field, rows ? 0u : k_omitted},
                                 {&divider, k_line},
                                 {&ok_button, k_button_line},
                                 {&cancel_button, 0},
                                 {nullptr, 0}});
    controls_arrange(0, list);
}

// This hook and the three below bring user edits to apply. The sender is compared first, because
// changes in other controls say nothing about the toolbar.
void ToolbarCustomizeWindow::control_change_after(Control* c)
{
    if (c == &rows_field)
        apply();
}

void ToolbarCustomizeWindow::combobox_changed(ComboboxControl* c, int32_t)
{
    if (c == &appearance_list || c == &size_list)
        apply();
}

bool ToolbarCustomizeWindow::table_cell_changed(TableControl* t, Control*, int, int)
{
    if (t == &table)
        apply();
    return false;
}

void ToolbarCustomizeWindow::table_row_moved(TableControl* t, int, int)
{
    if (t == &table)
        apply();
}

} // namespace kx
