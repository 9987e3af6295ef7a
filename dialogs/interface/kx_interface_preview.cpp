// The preview panes of the interface editor: their samples, their layout
// and the click map from a sample, the frame or the background to the
// skin element that paints it.

#include "dialogs/interface/kx_interface_preview.h"

#include "dialogs/interface/kx_interface_editor.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_stock_images.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>

namespace kx {
namespace {

// The styles of the two embedded windows: a child with caption, system
// menu and sizing border; and a child with caption, system menu and a
// plain border.
constexpr uint32_t k_active_style = 0x113;
constexpr uint32_t k_inactive_style = 0x2103;

// The sample pictures: of the toolbar's buttons, the button samples and
// the balloon.
constexpr int k_toolbar_images[] = {2073, 2074, 2072, 2071, 2064, 2066, 2062};
constexpr int k_image_disabled_button = 2071;
constexpr int k_image_regular_button = 2060;
constexpr int k_image_default_button = 2069;
constexpr int k_image_balloon = 2064;

// The glyph of the breadcrumb's separators: the right-pointing triangle.
constexpr int32_t k_breadcrumb_separator_glyph = 23;

// The first field is the kind that select() switches on: it says how many of the element slots
// hold an element, the rest being -1. The last field, pass_on, starts false here and in either(),
// so a caller that wants the click to go on must set it afterwards.
PreviewSelection one(int a) { return PreviewSelection{1, a, -1, -1, false}; }
PreviewSelection either(int a, int b) { return PreviewSelection{2, a, b, -1, false}; }

// Copies the rows into a fresh list in the order given and has the window arrange them. The order
// matters: a row with LAYOUT_NEW_ROW starts a new line of controls, and one without it continues
// the line before.
void place_all(WindowBase& window, std::initializer_list<ControlPosition> rows)
{
    Vector<ControlPosition> list;
    control_positions_new(list);
    for (const ControlPosition& p : rows)
        control_position_add(list, p.control, p.flags);
    (void)window.controls_arrange(0, list);
}

} // namespace

// --- The base ---

InterfacePreviewControl::InterfacePreviewControl()
{
    embedded_get().frame_mode = 1;
    // What a click gets when it hits no sample. The second pane's constructor runs after this one
    // and narrows the choice to the window background alone.
    background = either(SKIN_WINDOW_BACKGROUND, SKIN_WINDOW_TEXT);
}

// Appends without looking for an earlier entry of the same control. The order of the calls is the
// order in which selection_at tries the samples, and the first visible hit wins, so a sample has
// to be added before the container it lies in. A kind of 0 makes a sample that takes the click but
// selects nothing.
void InterfacePreviewControl::map_add(Control* c, int kind, int a, int b, int c3)
{
    PreviewSelection s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    s.c = c3;
    map.emplace_back(c, s);
}

// Turns a point of the pane into the elements to select, trying four sources in order: whatever
// floats above the pane, a special part of the sample hit, the sample's own map entry, and last
// the background.
PreviewSelection InterfacePreviewControl::selection_at(WindowBase& window, int32_t x, int32_t y)
{
    PreviewSelection above;
    // Asked first because a window over the pane hides the samples below it. It gets the raw
    // coordinates, since it converts them to screen positions itself; the scaled point below is
    // for the controls.
    if (selection_above(window, x, y, above))
        return above;
    Point p(x, y);
    window.point_scale(p);
    for (const auto& [c, s] : map) {
        // Samples on different folders can share the same place, so the hidden ones must be passed
        // over or they would take clicks meant for the one on show.
        if (!c || !c->is_visible())
            continue;
        // A drawer's own point test holds only its tabs, a breadcrumb's its
        // buttons; their whole rectangle counts here, the samples on a
        // drawer's pages having been tried first.
        const bool whole = c->type_get() == CONTROL_TYPE_DRAWER || c->type_get() == CONTROL_TYPE_BREADCRUMB;
        const bool on = whole ? c->outer_rect().contains(p) : c->hit_test(p.x, p.y);
        if (!on)
            continue;
        PreviewSelection part;
        // A control with several differently painted parts, such as a listbox with a caption, may
        // give a finer answer than its map entry.
        if (selection_of_part(c, p, part))
            return part;
        // The search ends at the first hit even if the entry's kind is 0. A click on the meter's
        // label therefore selects nothing, instead of falling through to the drawer around it.
        return s;
    }
    return background;
}

// Maps a frame part to its elements. The caption pair and the border element are fields that the
// two panes' constructors fill, so the same switch serves the active and the inactive look. A part
// that is not listed leaves the selection as constructed, and embedded_nc_left_down takes a kind
// of 0 to mean that there is nothing to select.
PreviewSelection InterfacePreviewControl::selection_of_frame(int32_t part) const
{
    PreviewSelection s;
    switch (part) {
    case FRAME_PART_CAPTION:
        s = {2, caption_background, caption_text, -1};
        break;
    case FRAME_PART_CLOSE:
        s = {2, SKIN_EXIT_BACKGROUND, SKIN_EXIT_FOREGROUND, -1};
        break;
    case FRAME_PART_MAXIMIZE:
    case FRAME_PART_MINIMIZE:
        s = {2, SKIN_CAPTION_BUTTON_BACKGROUND, SKIN_CAPTION_BUTTON_TEXT, -1};
        break;
    case FRAME_PART_MENU_BAR:
        s = {2, SKIN_MENU_BAR_BACKGROUND, SKIN_MENU_BAR_TEXT, -1};
        break;
    case FRAME_PART_SCROLL_LEFT:
    case FRAME_PART_SCROLL_RIGHT:
        s = {2, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT, -1};
        break;
    case FRAME_PART_TOP:
    case FRAME_PART_TOP_LEFT:
    case FRAME_PART_TOP_RIGHT:
    case FRAME_PART_BOTTOM:
    case FRAME_PART_BOTTOM_LEFT:
    case FRAME_PART_BOTTOM_RIGHT:
    case FRAME_PART_LEFT:
    case FRAME_PART_RIGHT:
        s = {1, border_element, -1, -1};
        break;
    default:
        break;
    }
    return s;
}

// Hands the selection to the editor, the kind choosing the call: one element, a choice of two, or
// a cycle through three. The scrollbar, for instance, has kind 3 and passes its interior, arrow
// and button elements. Returns false without an editor and for any other kind, 0 included.
bool InterfacePreviewControl::select(const PreviewSelection& s)
{
    if (!editor)
        return false;
    switch (s.kind) {
    case 1:
        return editor->element_select(s.a);
    case 2:
        return editor->element_select_either(s.a, s.b);
    case 3:
        return editor->element_select_cycle(s.a, s.b, s.c);
    default:
        return false;
    }
}

// Returns true when the event is used up and false when it should go on to the controls.
bool InterfacePreviewControl::embedded_mouse_button(WindowBase& window, int32_t x, int32_t y, uint32_t state)
{
    // A press of the primary button selects; every other button and the
    // release are taken and dropped: the samples take no input of their
    // own. Only the folder drawer's primary button goes on, so that its
    // buttons open their folders.
    const PreviewSelection s = selection_at(window, x, y);
    // Primary is whatever is neither right nor middle. The release bit does not count here, so the
    // release of the primary button is primary as well.
    const bool primary = (state & (MOUSE_RIGHT | MOUSE_MIDDLE)) == 0;
    if (primary && (state & MOUSE_RELEASE) == 0)
        (void)select(s);
    // On the folder drawer a press selects its element and returns false, and the release there
    // selects nothing but returns false too, so the drawer gets both halves of the click. A right
    // click at the same spot returns true and stops here.
    return !(primary && s.pass_on);
}

// Shows the arrow over the whole pane, whatever sample lies under the pointer, and reports the
// cursor as set.
bool InterfacePreviewControl::embedded_cursor_set(WindowBase&, int32_t, int32_t)
{
    pf_set_cursor(framework_cursor(CURSOR_ARROW));
    return true;
}

// Reports the request as handled without opening anything, so that no sample brings up a menu of
// its own.
bool InterfacePreviewControl::embedded_context_menu(WindowBase&, Point) { return true; }

// --- The balloon and the toolbar of the second pane ---

int32_t PreviewBalloonWindow::frame_part_at(Point) { return FRAME_PART_TRANSPARENT; }

// The toolbar is a window of its own, so its presses do not go through the pane's map. A press
// anywhere on it picks the same pair, and the buttons never get to act on it.
bool PreviewToolbarWindow::on_left_down(int32_t, int32_t, uint32_t)
{
    (void)pane_.select(either(SKIN_TOOLBAR_BACKGROUND, SKIN_TOOLBAR_TEXT));
    return true;
}

// The release is taken like the press, so no button sees half a click.
bool PreviewToolbarWindow::on_left_up(int32_t, int32_t, uint32_t) { return true; }

bool PreviewToolbarWindow::on_right_click(int32_t, int32_t, uint32_t) { return true; }

void PreviewToolbarWindow::context_menu_open(Point, bool) {}

int32_t PreviewToolbarWindow::cursor_for_point(int32_t, int32_t)
{
    pf_set_cursor(framework_cursor(CURSOR_ARROW));
    return 0;
}

// A press on a known frame part selects its element and counts as handled, so that the caption and
// its buttons act as samples instead of moving or closing the window. For other parts it returns
// false and the press goes its normal way.
bool InterfacePreviewControl::embedded_nc_left_down(WindowBase& window, int32_t x, int32_t y)
{
    const PreviewSelection s = selection_of_frame(window.hit_test(x, y));
    if (s.kind == 0)
        return false;
    (void)select(s);
    return true;
}

// --- The first pane ---

bool FocusSampleCombobox::focus_shown()
{
    // Tells whether to draw the sample as focused, without asking where the keyboard focus really
    // is. It goes with focus_shade_get: enabled with separate focus on gives true and a shade of
    // 1.0; enabled with it off gives false and the shade from focus_brightness(); disabled gives
    // false and 1.0.
    return !flag_test(CONTROL_DISABLED) && setting_get_bool(SETTING_ID_SEPARATE_FOCUS);
}

double FocusSampleCombobox::focus_shade_get()
{
    if (flag_test(CONTROL_DISABLED) || setting_get_bool(SETTING_ID_SEPARATE_FOCUS))
        return 1.0;
    return focus_brightness();
}

// Does the work that is needed once: texts, states, entries and the click map. What depends on the
// window, such as parents and folder contents, is left to embedded_create, which can run many
// times over the life of these controls.
InterfacePreviewActive::InterfacePreviewActive()
{
    native_style = k_active_style;
    embedded_class_set("Korvex Interface Preview Window 1");
    // This element and the two caption elements below are what selection_of_frame returns for
    // clicks on the border and the caption.
    border_element = SKIN_WINDOW_BORDER_ACTIVE;
    caption_background = SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE;
    caption_text = SKIN_WINDOW_CAPTION_TEXT_ACTIVE;
    WindowBase& window = embedded_get();
    window.title_w.append_cstr_w(u"Active Window, Sizable");
    // Drawn as the active window whatever has the focus.
    window.always_active_look = true;
    dynamic_combo.entries_add({"Entry 1", "Entry 2", "Entry 3", "Entry 4", "Entry 5", "Entry 6", "Entry 7"}, 0);
    dynamic_combo.text_set("Dynamic combobox with focus");
    static_combo.construct_list();
    static_combo.entries_add({"Static combobox"}, 0);
    static_combo.value_select(0);
    // Keeps the sample from taking the keyboard focus; the scrollbar, tree and table below are
    // treated the same way.
    static_combo.focusable_set(false);
    highlight_simple.text_set("Highlight/simple");
    highlight_complex.text_set("Highlight/complex");
    highlight_simple.flags_set(CONTROL_HIGHLIGHTED);
    highlight_complex.flags_set(CONTROL_HIGHLIGHTED);
    // This pair shares group 1 and the radio buttons below share group 2, which keeps the two
    // pairs independent of each other.
    highlight_simple.group = highlight_complex.group = 1;
    scrollbar.focusable_set(false);
    scrollbar.vertical_set(false);
    scrollbar.range_set(0, 100);
    scrollbar.notches_set(7);
    hint.text_set("Click anywhere to select the corresponding skin element.");
    hint.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    checked_box.text_set("Checkbox (checked)");
    (void)checked_box.checked_set(true, 0);
    unchecked_box.text_set("Checkbox (unchecked)");
    checked_radio.text_set("Radio button (checked)");
    unchecked_radio.text_set("Radio button (unchecked)");
    checked_radio.group = unchecked_radio.group = 2;
    (void)checked_radio.checked_set(true, 0);
    meter_label.text_set("Meter:");
    meter.fraction_set(0.25);
    list.caption.text_set("Listbox");
    list.check_mode_set();
    (void)list.entry_add("Entry 1", 1, nullptr, 0);
    (void)list.entry_add("Entry 2", 2, nullptr, 0);
    (void)list.entry_add("Entry 3", 3, nullptr, 0);
    (void)list.entry_check_set(2, true);
    tree.title_set("Tree");
    // The caption is a base class of the tree, so it is named outright. selection_of_part asks
    // this same base for its height to tell the caption from the branches.
    tree.ControlCaption::text_set("Tree");
    tree.focusable_set(false);
    (void)tree.branch_add("Main branch 1", nullptr, 0);
    // branch_add returns the new branch, which then serves as the parent of the next ones; a null
    // parent makes a main branch. The second main branch gets three children, and the third of
    // those gets two more.
    TreeControlBranch* second = tree.branch_add("Main branch 2", nullptr, 0);
    (void)tree.branch_add("Sub branch 2-1", second, 0);
    (void)tree.branch_add("Sub branch 2-2", second, 0);
    TreeControlBranch* third = tree.branch_add("Sub branch 2-3", second, 0);
    (void)tree.branch_add("Sub branch 2-3-1", third, 0);
    (void)tree.branch_add("Sub branch 2-3-2", third, 0);
    TreeControlBranch* last = tree.branch_add("Main branch 3", nullptr, 0);
    (void)tree.branch_add("Sub branch 3-1", last, 0);
    (void)tree.branch_add("Sub branch 3-2", last, 0);
    (void)tree.branch_select(second, 0, 0);

    // The table: three text columns and a check column, four rows, the
    // check cells of rows 1 and 3 ticked, row 3's check cell current,
    // sorted by the first column.
    table.focusable_set(false);
    (void)table.column_add("Column 1", 0, 0, 1.0);
    (void)table.column_add("Column 2", 0, 0, 1.0);
    (void)table.check_column_add("Column 3", 0, 0);
    (void)table.column_add("Column 4", 0, 0, 1.0);
    // Columns count from 0 here and from 1 in the texts: row 1 with column 3 gives "column 4 row
    // 2". Column 2 is the check column, so the inner loop leaves it out and the tick is set
    // separately, for rows 0 and 2.
    for (int row = 0; row < 4; ++row) {
        const int r = table.row_add();
        for (int column : {0, 1, 3}) {
            const std::string text = "column " + std::to_string(column + 1) + " row " + std::to_string(row + 1);
            (void)table.cell_text_set(r, column, text.c_str());
        }
        (void)table.cell_checked_set(r, 2, row == 0 || row == 2);
    }

    group.caption_set("Groupbox");
    group.flags_clear(CONTROL_LAYOUT_FILL);
    drawer_text.text_set("Drawer Text");
    tab_text.text_set("Drawer Text");
    disabled_checkbox.text_set("Disabled checkbox");
    disabled_button.text_set("Disabled button");
    disabled_button.icon_borrow(stock_image(k_image_disabled_button));
    disabled_radio.text_set("Disabled radio");
    disabled_editbox.text_set("Disabled editbox");
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        c->enabled_set(false);
    // An arrow goes before each name, the first one included, so five levels make five arrows and
    // five names. If an arrow can't be added, the name still is.
    for (const char16_t* level : {u"This", u"Is", u"A", u"Breadcrumb", u"Bar"}) {
        if (ButtonControl* arrow = breadcrumb.arrow_add())
            arrow->glyph_set(k_breadcrumb_separator_glyph);
        (void)breadcrumb.name_add(level);
    }
    editbox.caption.text_set("Editbox");
    editbox.cue_text = String::from_cstr("This is an empty-text watermark.");

    // Both options carry the same command number, and the menus added after this one get no
    // options.
    Menu* first = bar.menu_append("&Menu1", nullptr);
    first->option_add("Option 1\tHotkey 1", 11000, nullptr, 0);
    first->option_add("Option 2\tHotkey 2", 11000, nullptr, 0);
    for (int n = 2; n <= 9; ++n) {
        const std::string title = "Menu" + std::to_string(n);
        (void)bar.menu_append(title.c_str(), nullptr);
    }

    // The samples before the drawers that hold them; the dynamic combobox's
    // selection follows SeparateFocus (focus_elements_update).
    map_add(&dynamic_combo, 0, -1);
    map_add(&static_combo, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    // Three elements paint this sample, so it uses kind 3.
    map_add(&scrollbar, 3, SKIN_SCROLLBAR_INTERIOR, SKIN_SCROLL_ARROW_X, SKIN_SCROLL_BUTTON_X);
    map_add(&hint, 1, SKIN_WINDOW_TEXT);
    map_add(&highlight_simple, 2, SKIN_HIGHLIGHT_BACKGROUND, SKIN_HIGHLIGHT_TEXT);
    map_add(&highlight_complex, 2, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    map_add(&meter, 2, SKIN_METER_BG, SKIN_METER_FG);
    // Kind 0 on purpose: without this entry a click on the label would reach the folder drawer's
    // entry below.
    map_add(&meter_label, 0, -1);
    for (Control* c : std::initializer_list<Control*>{&checked_radio, &unchecked_radio})
        map_add(c, 2, SKIN_RADIO_BACKGROUND, SKIN_RADIO_TEXT);
    for (Control* c : std::initializer_list<Control*>{&checked_box, &unchecked_box})
        map_add(c, 2, SKIN_CHECKBOX_BACKGROUND, SKIN_CHECKBOX_TEXT);
    map_add(&list, 2, SKIN_LISTBOX_BACKGROUND, SKIN_LISTBOX_TEXT);
    map_add(&tree, 2, SKIN_TREE_BACKGROUND, SKIN_TREE_TEXT);
    map_add(&table, 2, SKIN_TABLE_BACKGROUND, SKIN_TABLE_TEXT);
    map_add(&editbox, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    for (TextControl* t : {&drawer_text, &tab_text})
        map_add(t, 2, SKIN_WINDOW_TEXT, SKIN_DRAWER_BACKGROUND);
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        map_add(c, 2, SKIN_CONTROL_BACKGROUND_DISABLED, SKIN_CONTROL_TEXT_DISABLED);
    map_add(&breadcrumb, 2, SKIN_BREADCRUMB_BG, SKIN_BREADCRUMB_FG);
    // The containers come last, from the inside out: the group and the tabbed drawer both lie on
    // pages of the folder drawer. Put any earlier, a container would catch the clicks on the
    // samples within it.
    map_add(&group, 1, SKIN_CONTROL_BOX);
    map_add(&tabs, 2, SKIN_DRAWER_BACKGROUND, SKIN_DRAWER_TEXT);
    // The entry is needed for the hit itself. Its element is not what gets selected, because
    // selection_of_part answers for every click on this drawer; the table's entry works the same
    // way.
    map_add(&folders, 1, SKIN_DRAWER_BACKGROUND);
    // Has to follow the map_add of the dynamic combobox: it rewrites that entry, which was added
    // with kind 0, and adds none itself.
    focus_elements_update();
}

// Must be called again whenever the separate focus setting changes. It points the combobox at the
// elements that now paint it, then repaints it, since its look follows the same setting.
void InterfacePreviewActive::focus_elements_update()
{
    const bool separate = setting_get_bool(SETTING_ID_SEPARATE_FOCUS);
    const PreviewSelection s = separate ? either(SKIN_CONTROL_BACKGROUND_WITH_FOCUS, SKIN_CONTROL_TEXT_WITH_FOCUS)
                                        : either(SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    for (auto& entry : map)
        if (entry.first == &dynamic_combo)
            entry.second = s;
    dynamic_combo.invalidate();
}

// Sorts a point in the table into divider, current cell or plain ground, in that order, so a click
// close to a column's edge counts as the divider even inside the current cell.
PreviewSelection InterfacePreviewActive::table_selection_at(Point p)
{
    // A divider: the gap between two shown columns, give or take a few
    // pixels; the current column's are its left and right edges.
    const int slack = std::max(2, table.cell_padding_get() / 2 + 1);
    // The index of the last shown column passed, or -1 before the first. With a cell padding of 4
    // the slack is max(2, 4 / 2 + 1) = 3; with no padding it is 2.
    int previous = -1;
    for (int i = 0; i < table.column_count(); ++i) {
        if (!table.columns[size_t(i)].shown())
            continue;
        // Both edges are inclusive: a column at 10 that is 50 wide ends at 59.
        const int left = table.column_x(i);
        const int right = left + table.columns[size_t(i)].width - 1;
        // The left edge counts only when a shown column comes before it, so the first one has no
        // divider on its left. With slack 3 and padding 4, a column starting at 64 takes x from 57
        // to 66, which covers the gap before it.
        const bool near_left = previous >= 0 && p.x >= left - slack - table.cell_padding_get() && p.x < left + slack;
        // With slack 3 and a right edge at 59, this takes x from 57 to 61.
        const bool near_right = std::abs(p.x - right) < slack;
        if (near_left || near_right) {
            // Finds the dividers on either side of the current column from whichever neighbour is
            // being tested. With column 2 current, the right edge of column 1, both edges of
            // column 2 and the left edge of column 3 give the focus divider; the right edge of
            // column 0 gives the plain one.
            const bool of_current = i == table.current_column || (near_left && previous == table.current_column) ||
                                    (near_right && i + 1 == table.current_column);
            return one(of_current ? SKIN_TABLE_DIVIDER_FOCUS_Y : SKIN_TABLE_DIVIDER_Y);
        }
        previous = i;
    }
    // The current cell needs both its row and its column to match; embedded_create sets them to
    // the check cell in the third row.
    if (table.rows_area_contains(p) && table.display_row_at_point(p) == table.current_row &&
        table.shown_column_at(p.x) == table.current_column)
        return either(SKIN_CONTROL_BACKGROUND_WITH_FOCUS, SKIN_CONTROL_TEXT_WITH_FOCUS);
    return either(SKIN_TABLE_BACKGROUND, SKIN_TABLE_TEXT);
}

// Called by selection_at for a control that is visible and already hit. True means that out
// replaces the control's map entry; false leaves the entry in force.
bool InterfacePreviewActive::selection_of_part(Control* c, Point p, PreviewSelection& out)
{
    if (c == &list && list.caption_rect_get().contains(p)) {
        out = either(SKIN_LISTBOX_CAPTION_BACKGROUND, SKIN_LISTBOX_CAPTION_TEXT);
        return true;
    }
    if (c == &editbox && editbox.caption_contains(p)) {
        out = either(SKIN_EDITBOX_CAPTION_BG, SKIN_EDITBOX_CAPTION_FG);
        return true;
    }
    if (c == &tree) {
        Rect r;
        tree.rect_get(r);
        // Comparing y is enough, as the point is known to lie in the tree. With the top at 100 and
        // a caption 18 high, y from 100 to 117 is caption.
        if (p.y < r.top + tree.ControlCaption::height_get(tree)) {
            out = either(SKIN_TREE_CAPTION_BACKGROUND, SKIN_TREE_CAPTION_TEXT);
            return true;
        }
        bool on_furler = false;
        // A branch hit away from its furler, or no branch at all, falls through to false and so
        // gets the tree's ordinary pair.
        if (tree.branch_at(p, true, &on_furler) && on_furler) {
            out = one(SKIN_TREE_FURLER_BG);
            return true;
        }
    }
    if (c == &table) {
        out = table_selection_at(p);
        return true;
    }
    if (c == &folders) {
        // On a folder's button, or on the drawer's own ground; either way
        // the drawer has the click too.
        out = folders.folder_at_point(p) >= 0 ? either(SKIN_DRAWER_BAR_BG, SKIN_DRAWER_BAR_FG)
                                              : one(SKIN_DRAWER_BACKGROUND);
        // Set after the choice, because one() and either() both return it as false. It makes
        // embedded_mouse_button let the click through to the drawer.
        out.pass_on = true;
        return true;
    }
    return false;
}

void InterfacePreviewActive::embedded_create(WindowBase& window)
{
    // The menu bar belongs to the pane and was filled in the constructor; a new window has to be
    // given it again.
    window.menu_bar_set(&bar);
    // The window is made again each time the pane shows: the folders are
    // filled afresh, each holding its (control, layout flags) rows.
    tabs.folders_clear();
    folders.folders_clear();
    folders.parent_set(&window);
    const int folder1 = folders.folder_add("Folder 1", &dynamic_combo);
    const int folder2 = folders.folder_add("Folder 2", &checked_box);
    const int folder3 = folders.folder_add("Folder 3", &checked_radio);
    const int folder4 = folders.folder_add("Folder 4", nullptr);
    const int folder5 = folders.folder_add("Folder 5", nullptr);
    const int folder6 = folders.folder_add("Folder 6", nullptr);
    // Only the lists, the tree, the table and the tabbed drawer take the
    // spare height; the other rows keep theirs.
    (void)folders.folder_controls_add_va(folder1, {{&dynamic_combo, 0},
                                                   {&static_combo, LAYOUT_NEW_ROW},
                                                   {&highlight_simple, LAYOUT_NEW_ROW},
                                                   {&highlight_complex, 0},
                                                   {&scrollbar, LAYOUT_NEW_ROW},
                                                   {&hint, LAYOUT_NEW_ROW}});
    (void)folders.folder_controls_add_va(folder2, {{&checked_box, 0},
                                                   {&unchecked_box, 0},
                                                   {&list, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH}});
    (void)folders.folder_controls_add_va(folder3, {{&checked_radio, 0},
                                                   {&unchecked_radio, 0},
                                                   {&tree, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH}});
    (void)folders.folder_controls_add_va(folder4, {{&table, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH},
                                                   {&meter_label, LAYOUT_NEW_ROW},
                                                   {&meter, 0}});
    // Sorting wants the table in its window. Row 3's check cell is marked
    // current without starting an edit there.
    (void)table.sort_by(0, true);
    // Both count from 0: the third row and the check column. They are set after the table has
    // joined its folder and been sorted, and table_selection_at reads them to find the focused
    // cell and dividers.
    table.current_row = 2;
    table.current_column = 2;
    (void)folders.folder_control_add(folder5, &group, LAYOUT_NEW_ROW);
    // These controls go into the group rather than straight into a folder, so they are given their
    // window here.
    for (Control* c : std::initializer_list<Control*>{&drawer_text, &disabled_checkbox, &disabled_radio,
                                                      &disabled_button, &disabled_editbox})
        c->parent_set(&window);
    // The group outlives the window, so the rows of the previous run must go first or the calls
    // below would add to them.
    group.items_forget();
    group.item_add(&drawer_text, LAYOUT_NEW_ROW);
    group.item_add(&disabled_checkbox, LAYOUT_NEW_ROW);
    group.item_add(&disabled_radio, LAYOUT_NEW_ROW);
    group.item_add(&disabled_button, LAYOUT_NEW_ROW);
    group.item_add(&disabled_editbox, LAYOUT_NEW_ROW);
    (void)folders.folder_control_add(folder6, &tabs, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    // Just the first tab gets controls; its number is kept for that purpose.
    const int tab1 = tabs.folder_add("Tab 1", nullptr);
    (void)tabs.folder_add("Tab 2", nullptr);
    (void)tabs.folder_add("Tab 3", nullptr);
    (void)tabs.folder_controls_add_va(tab1, {{&tab_text, 0},
                                             {&breadcrumb, LAYOUT_NEW_ROW},
                                             {&editbox, LAYOUT_NEW_ROW}});
    (void)folders.folder_select(folder1, FOLDER_SELECT_KEEP_FOCUS | FOLDER_SELECT_NO_SLIDE);
}

void InterfacePreviewActive::embedded_layout(WindowBase& window)
{
    // The folder drawer is the one control placed directly, and it stretches over the whole pane.
    // The other samples are placed by the drawer, the group or the tabs that hold them.
    place_all(window, {{&folders, LAYOUT_STRETCH | LAYOUT_ROW_STRETCH}});
    // Comes after the arranging, once the tree has its new size.
    tree.scroll_reset();
}

// --- The second pane ---

InterfacePreviewInactive::InterfacePreviewInactive()
{
    native_style = k_inactive_style;
    embedded_class_set("Korvex Interface Preview Window 2");
    border_element = SKIN_WINDOW_BORDER_INACTIVE;
    caption_background = SKIN_WINDOW_CAPTION_BACKGROUND_INACTIVE;
    caption_text = SKIN_WINDOW_CAPTION_TEXT_INACTIVE;
    // Replaces the pair set by the base constructor. The text colour can still be reached here
    // through the window text sample.
    background = one(SKIN_WINDOW_BACKGROUND);
    embedded_get().title_w.append_cstr_w(u"Inactive Window, Unsizable");
    group.caption_set("Groupbox");
    // The group keeps the height of its rows rather than filling the pane.
    group.flags_clear(CONTROL_LAYOUT_FILL);
    window_text.text_set("Window Text");
    window_text_highlight.text_set("Window Text/Highlight");
    window_text.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    window_text_highlight.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    checkbox.text_set("Checkbox");
    (void)checkbox.checked_set(true, 0);
    disabled_checkbox.text_set("Disabled checkbox");
    disabled_button.text_set("Disabled button");
    disabled_button.icon_borrow(stock_image(k_image_disabled_button));
    radio.text_set("Radio");
    disabled_radio.text_set("Disabled radio");
    // One shared group for both radio buttons; the enabled one is the one checked.
    radio.group = disabled_radio.group = 1;
    (void)radio.checked_set(true, 0);
    disabled_editbox.text_set("Disabled editbox");
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        c->enabled_set(false);
    regular_button.text_set("Regular Button");
    regular_button.icon_borrow(stock_image(k_image_regular_button));
    default_button.text_set("Default Button");
    default_button.icon_borrow(stock_image(k_image_default_button));
    default_button.default_set();
    fixed_editbox.text_set("Fixed-Pitch Editbox");
    fixed_editbox.fixed_pitch_set(true);
    fixed_editbox.focusable_set(false);
    fixed_editbox.spin_buttons_add();

    map_add(&window_text, 2, SKIN_WINDOW_TEXT, SKIN_WINDOW_BACKGROUND);
    map_add(&window_text_highlight, 2, SKIN_WINDOW_FG_HL, SKIN_WINDOW_BACKGROUND);
    map_add(&fixed_editbox, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    map_add(&checkbox, 2, SKIN_CHECKBOX_BACKGROUND, SKIN_CHECKBOX_TEXT);
    map_add(&radio, 2, SKIN_RADIO_BACKGROUND, SKIN_RADIO_TEXT);
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_radio, &disabled_editbox,
                                                      &disabled_button})
        map_add(c, 2, SKIN_CONTROL_BACKGROUND_DISABLED, SKIN_CONTROL_TEXT_DISABLED);
    map_add(&divider, 1, SKIN_DIVIDER);
    for (Control* c : std::initializer_list<Control*>{&regular_button, &default_button})
        map_add(c, 2, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT);
    // Last, because the edit box, checkboxes, radio buttons and disabled samples lie inside the
    // group and must be tried before it.
    map_add(&group, 1, SKIN_CONTROL_BOX);
}

InterfacePreviewInactive::~InterfacePreviewInactive() = default;

// Finds clicks on the balloon. The balloon reports itself as transparent to the mouse, so a press
// on it arrives at the pane underneath, and its position has to be compared by hand.
bool InterfacePreviewInactive::selection_above(WindowBase& window, int32_t x, int32_t y, PreviewSelection& out)
{
    // Without a balloon, without either window, or with the balloon hidden, nothing floats above
    // and the samples are tried as usual.
    if (!balloon || !balloon->hwnd || !window.hwnd || !pf_is_window_visible(balloon->hwnd))
        return false;
    PfPoint at{x, y};
    PfRect r{};
    // The click is in the pane's client coordinates and the balloon's rectangle is in screen
    // coordinates, so the point is converted before the two are compared.
    if (!pf_client_to_screen(window.hwnd, &at) || !pf_get_window_rect(balloon->hwnd, &r))
        return false;
    // The right and bottom edges lie outside a window rectangle: one from 100 to 200 holds 100 to
    // 199.
    if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom)
        return false;
    out = PreviewSelection{3, SKIN_BALLOON_HELP_BACKGROUND, SKIN_BALLOON_HELP_TEXT, SKIN_BALLOON_HOTKEY, false};
    return true;
}

// Asks for the balloon to be placed by a posted command instead of doing it at once, so that the
// layout under way can finish. Several requests before the command runs share a single post:
// false, true, false leads to one placement, and it is forced.
void InterfacePreviewInactive::balloon_place_request(bool force)
{
    // Noted before the early returns, so a forced request is kept even while another is waiting or
    // while there is no window yet.
    if (force)
        placement_forced = true;
    if (placement_pending)
        return;
    WindowBase& window = embedded_get();
    // Leaves before the pending mark is set; otherwise a request made without a window would block
    // all later ones.
    if (!window.hwnd)
        return;
    placement_pending = true;
    (void)window.command_post(PREVIEW_BALLOON_PLACE);
}

// Carries out the posted request. The balloon is made and opened the first time; after that it is
// moved or reopened only if the placement is forced or its window is gone, so an ordinary layout
// leaves an open balloon where it is.
bool InterfacePreviewInactive::embedded_command(WindowBase& window, int32_t id)
{
    if (id != PREVIEW_BALLOON_PLACE)
        return false;
    // The command is this pane's own, so it counts as handled even when no request is waiting.
    if (!placement_pending)
        return true;
    // Cleared before the work, so that a request made from here on posts a new command.
    placement_pending = false;
    // Without a visible radio button there is nothing to point at. The forced mark stays set on
    // this way out, and the next request carries it on.
    if (!window.hwnd || !radio.is_visible())
        return true;
    Rect at;
    // The balloon is a separate window, so the radio button it points at is measured in screen
    // coordinates.
    radio.inner_rect_screen_get(at);
    constexpr uint32_t k_place_flags = 544;
    if (!balloon) {
        balloon = std::make_unique<PreviewBalloonWindow>();
        balloon->title_set("Title");
        (void)balloon->text_set("This is balloon help.");
        balloon->hotkey_set("Hotkey");
        balloon->icon = stock_image(k_image_balloon);
        (void)balloon->open(&window, at, k_place_flags);
    } else if (placement_forced || !balloon->hwnd) {
        // A live window just moves to the new spot; a lost one is opened again with the title,
        // text, hotkey and icon the balloon already has.
        if (balloon->hwnd)
            balloon->place(at, k_place_flags);
        else
            (void)balloon->open(&window, at, k_place_flags);
    }
    placement_forced = false;
    return true;
}

void InterfacePreviewInactive::embedded_create(WindowBase& window)
{
    // The toolbar: a text, three buttons (the third disabled) and four
    // more, none with a command.
    if (toolbar_window.create(&window)) {
        // Reached only if the toolbar's window was created; if not, the samples below are still
        // set up.
        ToolbarControl& bar = toolbar_window.toolbar;
        (void)bar.text_item_add("Toolbar", 0);
        bar.group_end();
        for (size_t i = 0; i < std::size(k_toolbar_images); ++i) {
            (void)bar.button_add(stock_image(k_toolbar_images[i]), TOOLBAR_NO_COMMAND, nullptr, nullptr,
                                 i == 2 ? TOOL_DISABLED : 0);
            // Index 2 is the disabled button and ends its group: indices 0 to 2 stand together,
            // and 3 to 6 form the last four.
            if (i == 2)
                bar.group_end();
        }
        // Opened once all the tools are in.
        toolbar_window.open();
    }
    for (Control* c : std::initializer_list<Control*>{&window_text, &window_text_highlight, &group, &divider,
                                                      &regular_button, &default_button, &fixed_editbox, &checkbox,
                                                      &disabled_checkbox, &disabled_button, &radio, &disabled_radio,
                                                      &disabled_editbox})
        c->parent_set(&window);
    // As in the first pane, the old rows go before the same ones are added. They make three lines:
    // the edit box; the two checkboxes with the disabled button; the two radio buttons with the
    // disabled edit box.
    group.items_forget();
    group.item_add(&fixed_editbox, LAYOUT_NEW_ROW);
    group.item_add(&checkbox, LAYOUT_NEW_ROW);
    group.item_add(&disabled_checkbox, 0);
    group.item_add(&disabled_button, 0);
    group.item_add(&radio, LAYOUT_NEW_ROW);
    group.item_add(&disabled_radio, 0);
    group.item_add(&disabled_editbox, 0);
}

void InterfacePreviewInactive::embedded_layout(WindowBase& window)
{
    // The right edge is inclusive, hence the added 1 in the width: a client area from 0 to 299
    // gives the toolbar 300.
    const Rect client = window.client_rect_get();
    (void)toolbar_window.fit_to_owner(client.right - client.left + 1);
    place_all(window, {{&window_text, LAYOUT_NEW_ROW},
                       {&window_text_highlight, 0},
                       {&group, LAYOUT_NEW_ROW},
                       {&divider, LAYOUT_NEW_ROW},
                       {&regular_button, LAYOUT_NEW_ROW | 0x80000000u},
                       {&default_button, 0}});
    // Follows the arranging because the balloon is placed by the radio button's rectangle.
    // Unforced, it opens the balloon if there is none and otherwise leaves an open one alone.
    balloon_place_request(false);
}

} // namespace kx
