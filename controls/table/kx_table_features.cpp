// TableControl: the feature buttons under the grid, the corner menu
// button, the header buttons, and the division of the control between
// grid, scrollbars, corner and button strip.

#include "controls/table/kx_table.h"

#include "controls/windows/kx_message_window.h"

#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

namespace {

// Stock pictures of the standard buttons (the add and import buttons
// carry none).
constexpr int k_image_delete = 2072;
constexpr int k_image_up = 2174;
constexpr int k_image_down = 2176;

// Second-word flags of every button the table makes: the high word of the
// control's state.
constexpr uint64_t k_button_word2 = uint64_t(0xC0) << 32;
// One of the two bits in k_button_word2: 0xC0 is 0x80 | 0x40, so clearing this one on a button
// leaves 0x40 set.
constexpr uint64_t k_button_word2_unshaded = uint64_t(0x80) << 32;

// A held repeating button steps every 180 ms.
constexpr uint32_t k_repeat_ms = 180;

// Layout flags of the strip's entries and of the arrangement.
constexpr uint32_t k_strip_entry = LAYOUT_FIXED_WIDTH | LAYOUT_NO_WRAP | LAYOUT_NO_HGAP;
constexpr uint32_t k_strip_mode = LAYOUT_NO_ATTACH | LAYOUT_NO_VGAP;

// Base state flags of a header button and of the menu buttons.
constexpr uint64_t k_header_state = CONTROL_TIP_FLAG;

// A column's header button leaves the resize grips to its table.
class HeaderButton : public ButtonControl {
public:
    explicit HeaderButton(TableControl* t) : table(t) {}
    // A point within reach of a column edge is refused here, so the press is left to the table,
    // whose own hit_test accepts exactly those points of the header row.
    bool hit_test(int x, int y) override
    {
        return ButtonControl::hit_test(x, y) && table->column_edge_at_point(Point(x, y)) < 0;
    }

private:
    // Not owned. The table holds this button in header_buttons.
    TableControl* table;
};

} // namespace

// ===== Feature buttons =====

TableFeatureButton* TableControl::feature_button_add(const char* text, int32_t command, const char* tip,
                                                     const char* help_topic, uint32_t kind_flags, Icon* icon,
                                                     const char* tip_extra)
{
    // Slim implies keep-min. The flag has to be added before kind_flags is stored in the record,
    // because inner_rect_update reads it from there to pass LAYOUT_KEEP_MIN.
    if (kind_flags & TABLE_BUTTON_SLIM)
        kind_flags |= TABLE_BUTTON_KEEP_MIN;
    // The list holds pointers to separately allocated records, so the returned pointer and the
    // button address given to subcontrol_add stay valid when the list grows.
    auto owned = std::make_unique<TableFeatureButton>();
    TableFeatureButton* f = owned.get();
    feature_buttons.push_back(std::move(owned));
    f->kind_flags = kind_flags;
    ButtonControl& b = f->button;
    // A table that has no window yet leaves the button without a parent; window_attached hands the
    // window over later.
    if (parent_get())
        b.parent_set(parent_get());
    b.text_set(text ? text : "");
    b.command = command;
    if (help_topic)
        b.help_topic_set(help_topic);
    b.flags_set(k_button_word2);
    b.icon_borrow(icon);
    b.font_copy_from(this);
    b.font_update();
    if (kind_flags & TABLE_BUTTON_REPEATS)
        b.repeat_interval = k_repeat_ms;
    if (kind_flags & TABLE_BUTTON_NO_MARGINS)
        b.text_layout.margins.left = b.text_layout.margins.right = 0;
    // Tested after the no-margins flag, so a button with both flags ends up with 0.25, not 0.
    if (kind_flags & TABLE_BUTTON_SLIM)
        b.text_layout.margins.left = b.text_layout.margins.right = 0.25;
    if (tip && *tip) {
        // The tip's heading is the text without its accelerator marks.
        std::string heading = text ? text : "";
        heading.erase(std::remove(heading.begin(), heading.end(), '`'), heading.end());
        b.tips_set(heading.c_str(), tip, tip_extra, 0);
    }
    // A button added to a hidden table starts hidden. inner_rect_update shows it once the table is
    // visible and laid out.
    if (flag_test(CONTROL_HIDDEN) || !is_visible())
        b.hidden_set(true);
    // Has to come after the flags_set above, which would otherwise put the bit back.
    if (table_flags & TABLE_BUTTONS_UNSHADED)
        b.flags_clear(k_button_word2_unshaded);
    subcontrol_add(&b);
    layout_invalidate();
    return f;
}

TableFeatureButton* TableControl::add_button_add()
{
    // The Add button also opens the other ways of gaining rows, pasting and importing.
    table_flags |= TABLE_ADD_ALLOWED | TABLE_PASTE_ROWS_ALLOWED | TABLE_IMPORT_ALLOWED;
    return feature_button_add("Add", TABLE_COMMAND_ADD, "Add a new row to the table.", nullptr, 0, nullptr, nullptr);
}

TableFeatureButton* TableControl::delete_button_add()
{
    // The permission is a flag of the table and separate from the button's enabled state, which
    // follows the current row or selection.
    table_flags |= TABLE_DELETE_ALLOWED;
    TableFeatureButton* f =
        feature_button_add("Delete", TABLE_COMMAND_DELETE, "Delete the row with input focus from the table.", nullptr,
                           TABLE_BUTTON_NEEDS_CURRENT, stock_image(k_image_delete), nullptr);
    // feature_button_add leaves the button enabled. This call greys it at once if there is no
    // current row or selection to delete.
    feature_buttons_update();
    return f;
}

void TableControl::add_delete_buttons_add()
{
    add_button_add();
    delete_button_add();
}

TableFeatureButton* TableControl::help_button_add(const char* topic)
{
    // The topic is set on the table itself as well as on the button, which gets it through
    // feature_button_add.
    help_topic_set(topic);
    return feature_button_add("Help", CONTROL_COMMAND_HELP, "Open the help file.", topic, 0,
                              stock_image(STOCK_IMAGE_HELP), nullptr);
}

TableFeatureButton* TableControl::import_csv_button_add()
{
    // Leaves table_flags alone. Among these helpers it is add_button_add that sets
    // TABLE_IMPORT_ALLOWED.
    return feature_button_add("Import CSV", TABLE_COMMAND_IMPORT_CSV, "Import data from a CSV file into the table.",
                              nullptr, 0, message_stock_icon("Import"), nullptr);
}

void TableControl::move_buttons_add()
{
    table_flags |= TABLE_MOVE_ALLOWED;
    // Both move buttons repeat while held, so one long press carries a row several places, one
    // step every k_repeat_ms.
    feature_button_add("Move Up", TABLE_COMMAND_MOVE_UP, "Move the current row up.", nullptr,
                       TABLE_BUTTON_REPEATS | TABLE_BUTTON_NEEDS_CURRENT, stock_image(k_image_up), nullptr);
    feature_button_add("Move Down", TABLE_COMMAND_MOVE_DOWN, "Move the current row down.", nullptr,
                       TABLE_BUTTON_REPEATS | TABLE_BUTTON_NEEDS_CURRENT, stock_image(k_image_down), nullptr);
    feature_buttons_update();
}

// Puts the menu in the strip with the other feature buttons instead of in the corner. It shares
// the glyph and the command with the corner button of menu_button_add, but it is an ordinary entry
// of feature_buttons and is placed by the strip's arrangement.
TableFeatureButton* TableControl::menu_feature_button_add()
{
    TableFeatureButton* f = feature_button_add("", TABLE_COMMAND_MENU, nullptr, nullptr, 0, nullptr, nullptr);
    f->button.glyph_set(TABLE_MENU_GLYPH);
    f->button.flags_set(CONTROL_WIDTH_IS_NATURAL);
    f->button.text_layout.margins.left = f->button.text_layout.margins.right = 0.2;
    return f;
}

// Works out the three table conditions once and then applies them to each button. The needs add
// up: one unmet need disables the button, and a button without needs is always enabled. refresh
// calls this every time, so it runs on each scroll and layout and should stay cheap.
void TableControl::feature_buttons_update()
{
    // While the table is disabled its buttons keep their state; enabled_changed calls this again
    // when the table is enabled.
    if (flag_test(CONTROL_DISABLED))
        return;
    const bool has_rows = row_count() > 0;
    const bool has_current = has_current_or_selection();
    const bool cell_inside = current_cell_valid();
    for (auto& f : feature_buttons) {
        bool on = true;
        if ((f->kind_flags & TABLE_BUTTON_NEEDS_CURRENT) && !has_current)
            on = false;
        if ((f->kind_flags & TABLE_BUTTON_NEEDS_ROWS) && !has_rows)
            on = false;
        if ((f->kind_flags & TABLE_BUTTON_NEEDS_CELL) && !cell_inside)
            on = false;
        f->button.enabled_set(on);
    }
}

// Ignores the buttons' needs. The effect lasts until the next feature_buttons_update, which any
// refresh of an enabled table brings about.
void TableControl::feature_buttons_enable_all()
{
    for (auto& f : feature_buttons)
        f->button.enabled_set(true);
}

// ===== The corner menu button =====

ButtonControl* TableControl::menu_button_create()
{
    // Built on the first call only; later calls return the same control, so glyph, command or
    // flags set on it by a caller are kept.
    if (!menu_button_control) {
        menu_button_control = std::make_unique<ButtonControl>();
        ButtonControl& b = *menu_button_control;
        if (parent_get())
            b.parent_set(parent_get());
        b.focusable_set(false);
        subcontrol_add(&b);
        b.hidden_set(!is_visible());
    }
    menu_button_set(true);
    return menu_button_control.get();
}

// Gives the corner button the table's own menu glyph and command. A caller wanting another use of
// the corner can take the bare button from menu_button_create. inner_rect_update calls this by
// itself when menu_button is set and no control exists.
ButtonControl* TableControl::menu_button_add()
{
    ButtonControl* b = menu_button_create();
    b->glyph_set(TABLE_MENU_GLYPH);
    b->command = TABLE_COMMAND_MENU;
    b->flags_set(k_button_word2);
    b->text_layout.margins.clear();
    layout_invalidate();
    return b;
}

void TableControl::menu_button_remove()
{
    // Control and setting go together: if only the control were dropped, the next
    // inner_rect_update would build it again. Pointers returned earlier by menu_button_create or
    // menu_button_add are dead after this.
    menu_button_control.reset();
    menu_button_set(false);
    layout_invalidate();
}

// Returns true when the click is dealt with here. Clicks on feature buttons return false, so their
// commands are left to the caller, while header clicks are turned into a sort.
bool TableControl::subcontrol_clicked(Control* subcontrol)
{
    if (!parent_get())
        return false;
    // The menu buttons' command reached menu_command already.
    if (subcontrol == menu_button_control.get())
        return true;
    for (auto& f : feature_buttons)
        if (subcontrol == &f->button)
            return false;
    for (size_t i = 0; i < header_buttons.size(); ++i)
        if (subcontrol == header_buttons[i].get()) {
            // The index in header_buttons is the column index, because header_button_get keeps one
            // button per column in column order.
            header_clicked(int(i));
            return true;
        }
    return false;
}

// ===== Header buttons =====

ButtonControl* TableControl::header_button_get(int column)
{
    // Brings header_buttons to the column count before returning one, so it can create or destroy
    // buttons. Surplus buttons go from the end, and a pointer kept from before columns were
    // removed may no longer be valid. Returns null only for a column out of range.
    if (column < 0 || column >= column_count())
        return nullptr;
    if (int(header_buttons.size()) > column_count())
        header_buttons.resize(size_t(column_count()));
    while (int(header_buttons.size()) < column_count()) {
        std::unique_ptr<ButtonControl> b = std::make_unique<HeaderButton>(this);
        if (parent_get())
            b->parent_set(parent_get());
        b->focusable_set(false);
        b->flags_set(k_header_state);
        b->button_flags |= BUTTON_NO_MENU_GLYPH;
        b->font_copy_from(this);
        subcontrol_add(b.get());
        // Stays hidden until subcontrols_layout has given it a rectangle and knows whether its
        // column is shown.
        b->hidden_set(true);
        header_buttons.push_back(std::move(b));
    }
    ButtonControl& b = *header_buttons[size_t(column)];
    const TableColumn& c = columns[size_t(column)];
    // Columns move when one is inserted: the title follows its column.
    if (c.title_is_wide) {
        // The text is set only when it differs, since this runs for every column on each layout.
        // For wide text the length counts bytes, so it is halved: a title of four UTF-16 units has
        // length 8.
        if (!b.text_wide || std::u16string(b.text.data_w() ? b.text.data_w() : u"", size_t(b.text.length / 2)) !=
                                c.title_w)
            b.text_set_w(c.title_w.c_str());
    } else if (b.text_wide || std::string(control_cstr(b.text), size_t(b.text.length)) != c.title) {
        b.text_set(c.title.c_str());
    }
    // Command and glyph are renewed on every call, so a button picks up a changed header id or
    // sort order at the next layout.
    b.command = c.header_id;
    b.glyph_set(header_sort_glyph(column));
    return &b;
}

// The first column's button sets the height for the whole header row. Without columns or without a
// window the table's line height is used instead.
void TableControl::header_height_update()
{
    if (columns.empty()) {
        header_height = line_height_get();
        return;
    }
    ButtonControl* b = header_button_get(0);
    header_height = b && parent_get() ? b->min_height_get(1000) : line_height_get();
}

void TableControl::header_clicked(int column)
{
    // Ascending, descending, then the data order again; the window hears
    // of it from the sort.
    if (header_click_sort(column))
        feature_buttons_update();
}

// ===== The frame =====

int TableControl::scrollbar_size_get()
{
    // Both scrollbars are created together on the first call, so testing scrollbar_v is enough for
    // the pair. Code that uses them calls this first, sometimes for that effect alone. The
    // vertical bar's thickness also serves as the height of the horizontal one.
    if (!scrollbar_v) {
        scrollbar_v = std::make_unique<ScrollbarControl>();
        scrollbar_h = std::make_unique<ScrollbarControl>();
        scrollbar_v->vertical_set(true);
        scrollbar_h->vertical_set(false);
        for (ScrollbarControl* s : {scrollbar_v.get(), scrollbar_h.get()}) {
            s->flags_set(CONTROL_MANUAL_SHOW);
            s->focusable_set(false);
            if (parent_get())
                s->parent_set(parent_get());
            subcontrol_add(s);
            s->hidden_set(!is_visible());
        }
    }
    return scrollbar_v->thickness_get();
}

// Adds up header, the minimum of rows, the horizontal scrollbar, both borders and the button
// strip. For example, 3 rows of 20, a header of 24, a bar of 17 and a border of 1 give 60 + 24 +
// 17 + 2 = 103. The bar is counted even if the table would show it only when needed.
int TableControl::min_height_get(int)
{
    if (!parent_get())
        return 80;
    // Both heights are refreshed first because the sum below reads the stored values.
    row_height_update();
    header_height_update();
    int h = min_visible_rows * row_height + header_height + scrollbar_size_get() + 2 * border_width_get();
    if (!feature_buttons.empty() && !feature_buttons_hidden)
        h += line_height_get() * feature_button_rows;
    return h;
}

// Refreshes the heights, corrects the scroll position and then divides the control again. A hidden
// table stops after the header height; shown_changed catches up with the rest.
void TableControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    header_height_update();
    if (!is_visible())
        return;
    // After width changes: the current column into view (8), and the
    // horizontal offset no further than the columns reach (unless 16).
    constexpr uint32_t quiet = TABLE_REFRESH_NO_REPAINT | TABLE_REFRESH_NO_SCROLLBARS |
                               TABLE_REFRESH_NO_SUBCONTROLS | TABLE_REFRESH_NO_HOVER;
    // The quiet flags keep this step and the next from placing subcontrols and updating
    // scrollbars; inner_rect_update below does both once, with the final offset.
    if (flags & 0x8)
        column_show(current_column, quiet);
    if (!(flags & 0x10)) {
        const int reach = std::max(0, columns_total_width() - cell_padding_get());
        if (scroll_x > reach)
            scroll_x_set(reach, quiet);
    }
    inner_rect_update();
}

void TableControl::layout() { inner_rect_update(); }

void TableControl::window_attached()
{
    Control::window_attached();
    WindowBase* w = parent_get();
    header_height_update();
    for (int i = 0; i < column_count(); ++i) {
        // header_button_get sets the parent only on buttons it creates while a window is present,
        // so buttons made earlier get theirs here.
        if (ButtonControl* b = header_button_get(i))
            b->parent_set(w);
        // A width below 1 means the column has not been given one yet.
        if (columns[size_t(i)].width < 1)
            column_width_minimize(i, 0);
    }
    // Called to make sure the scrollbars exist before they are used on the next lines.
    scrollbar_size_get();
    scrollbar_v->parent_set(w);
    scrollbar_h->parent_set(w);
    if (menu_button_control)
        menu_button_control->parent_set(w);
    // The first button stands for all of them: if it already has this window, the others are taken
    // to have it too.
    if (!feature_buttons.empty() && feature_buttons.front()->button.parent_get() != w)
        for (auto& f : feature_buttons)
            f->button.parent_set(w);
    // A line height of 0 marks buttons that have not been measured yet. The first one is again the
    // sample for the rest.
    if (!feature_buttons.empty() && feature_buttons.front()->button.line_height_get() == 0)
        for (auto& f : feature_buttons)
            f->button.relayout(0);
}

void TableControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (menu_button_control)
        menu_button_control->hidden_set(!shown);
    // Showing shows every subcontrol: the layout hides again what stays
    // hidden (never-shown buttons, hidden columns' headers).
    if (shown)
        inner_rect_update();
}

void TableControl::enabled_changed(bool enabled)
{
    // Has to run before feature_buttons_update, which would otherwise be undone by the enabling of
    // all subcontrols.
    Control::enabled_changed(enabled);
    header_emphasis_update();
    // Enabling the table enabled every button: their conditions hold again.
    if (enabled)
        feature_buttons_update();
    invalidate();
}

// Cuts the outer rectangle from the bottom and the right: button strip, horizontal bar, vertical
// bar, then the border. What is left is the inner rectangle, which still contains the header. Row
// counts and the horizontal offset follow from it, and the closing refresh places headers, cell
// controls and editor. scrollbars_update can call back into this function, guarded by
// scrollbars_relayout_.
void TableControl::inner_rect_update()
{
    const Rect o = outer_rect();
    if (!is_visible() || o.right < o.left || o.bottom < o.top) {
        Control::layout();
        return;
    }
    if (menu_button && !menu_button_control)
        menu_button_add();
    // Both heights are needed below to count the rows that fit.
    header_height_update();
    row_height_update();
    const int bar = scrollbar_size_get();
    const int v = bar;
    int strip = 0;
    // The first button's height is used for every row of the strip.
    if (!feature_buttons.empty() && !feature_buttons_hidden)
        strip = feature_buttons.front()->button.min_height_get(1000) * feature_button_rows;
    const int border = border_width_get();
    // The horizontal scrollbar, where the table asks for it only while the
    // columns are wider than the rows (the vertical one and the corner's
    // menu button stay).
    const int rows_width = (o.right - v) - o.left + 1 - 2 * border;
    // rows_width is the width the inner rectangle will have, so scrollbars_update, which asks the
    // same question with that rectangle, reaches the same answer. With left 0, right 299, a bar of
    // 17 and a border of 1 it is 281.
    const int h = horizontal_scroll_needed(rows_width) ? bar : 0;
    const int grid_bottom = o.bottom - strip;
    // The corner is a square as wide as the bar, and it keeps its place even when the horizontal
    // bar is absent.
    const Rect corner(o.right - v + 1, grid_bottom - bar + 1, o.right, grid_bottom);

    Rect in(o.left, o.top, o.right - v, grid_bottom - h);
    in.deflate(border);
    inner_rect_set(in);
    if (row_height > 0) {
        // Rectangle edges are inclusive, hence the + 1. With room for 105 pixels and rows of 20,
        // five rows are fully visible and rows_visible is 6, counting the one cut off.
        const int room = in.bottom - header_height - in.top + 1;
        full_rows_visible = std::max(0, room / row_height);
        rows_visible = full_rows_visible + (room > 0 && room % row_height ? 1 : 0);
    }
    const int width = in.right - in.left + 1;
    // Pulls the offset back when the view has widened or columns have shrunk: with 500 of columns
    // and a width of 300 it is at most 200, and 0 when everything fits.
    scroll_x = std::max(0, std::min(scroll_x, columns_total_width_all() - width));

    if (v > 0) {
        // With a menu button the bar ends just above the corner; without one it runs down to the
        // bottom of the grid.
        scrollbar_v->rect_set(Rect(o.right - v + 1, o.top, o.right, (menu_button_control ? corner.top - 1 : grid_bottom)));
        scrollbar_v->hidden_set(false);
        scrollbar_v->shown_set(true);
    }
    if (h > 0) {
        scrollbar_h->rect_set(Rect(o.left, grid_bottom - h + 1, corner.left - 1, grid_bottom));
        scrollbar_h->hidden_set(false);
        scrollbar_h->shown_set(true);
    } else {
        // scrollbars_update reads this hidden flag to tell whether the bar's presence still fits
        // the column widths.
        scrollbar_h->hidden_set(true);
    }
    if (menu_button_control) {
        menu_button_control->rect_set(corner);
        menu_button_control->hidden_set(false);
        menu_button_control->shown_set(true);
    }

    // The button strip.
    WindowBase* w = parent_get();
    if (feature_buttons_hidden) {
        for (auto& f : feature_buttons)
            f->button.hidden_set(true);
    } else if (!feature_buttons.empty() && w) {
        ControlPositions entries;
        control_positions_new(entries);
        for (auto& f : feature_buttons) {
            // Never-shown buttons stay out of the arrangement, so they take no room in the strip.
            if (f->kind_flags & TABLE_BUTTON_NEVER_SHOWN) {
                f->button.hidden_set(true);
                continue;
            }
            uint32_t flags = k_strip_entry;
            if (f->kind_flags & TABLE_BUTTON_KEEP_MIN)
                flags |= LAYOUT_KEEP_MIN;
            if (f->kind_flags & TABLE_BUTTON_NEW_ROW)
                flags |= LAYOUT_NEW_ROW;
            control_position_add(entries, &f->button, flags);
        }
        const uint32_t mode = k_strip_mode | (flag_test(CONTROL_HIDDEN) ? LAYOUT_HIDE : 0);
        // The strip is the band directly under the grid, over the full width including the part
        // below the vertical bar.
        w->controls_arrange_in(mode, entries, Rect(o.left, grid_bottom + 1, o.right, o.bottom));
        for (auto& f : feature_buttons) {
            if (f->kind_flags & TABLE_BUTTON_NEVER_SHOWN)
                continue;
            f->button.hidden_set(flag_test(CONTROL_HIDDEN));
            f->button.shown_set(true);
        }
    }
    // Places the subcontrols and updates the scrollbars for the new rectangles; repainting is left
    // to the caller.
    refresh(TABLE_REFRESH_NO_REPAINT);
}

} // namespace kx
