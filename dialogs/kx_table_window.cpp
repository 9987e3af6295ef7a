// The table window and the table report slot.

#include "dialogs/kx_table_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_stock_images.h"
#include "window/kx_menu.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kx {

namespace {

// Runs a table in a window of its own, with an optional caption, an extra control, a reset check
// box and a set of buttons. Controls may be added before the native window exists: they are held
// by the object and on_create gives them their parent. prepare makes the native window; run then
// loads the saved state, lays out, fits the columns and loops until the window closes. Whatever
// closes it with an answer stores that in result first, and on_closing saves the state.
// table_report_slot goes through the whole sequence for a caller that has only a request.
constexpr double k_size = 0.65;
constexpr double k_button_zoom = 1.175;
constexpr uint32_t k_style_owned = 0x2003F;
constexpr uint32_t k_style_chain = 0x3F;
// The table's own widths are kept: no fitting.
constexpr uint32_t k_fit_keep = TABLE_WIDTHS_RESTORED;
constexpr uint32_t k_layout_first_button = LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW;

// Null gives an empty string, so a caller that must tell null from empty has to test the pointer
// itself.
std::string utf8_of(const char16_t* text)
{
    if (!text)
        return std::string();
    String n;
    wide_to_multibyte(text, KX_ALL, n, CP_UTF8_CODEPAGE, "?", 0);
    return std::string(n.data ? n.data : "", size_t(n.length > 0 ? n.length : 0));
}

} // namespace

TableWindow::TableWindow()
{
    size_fraction_set(k_size);
    // -1 stands for closed without an answer; prepare sets it again for each use.
    result = -1;
    table.settings_key_set("Table");
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

TableWindow::~TableWindow()
{
    // The native window goes while the table and buttons still exist; as members they are
    // destroyed only after this body.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// The window owns the button through buttons. The returned pointer stays good when that vector
// grows, because the control itself is on the heap.
ButtonControl* TableWindow::button_add(const char* text, int32_t command_id, const char* tip, Icon* icon)
{
    auto b = std::make_unique<ButtonControl>();
    b->setup(text, icon, command_id, tip);
    if (text) {
        std::string title(text);
        // The title is the text without its backticks: "Sa`ve" gives "Save".
        title.erase(std::remove(title.begin(), title.end(), '`'), title.end());
        b->title_set(title.c_str());
    }
    b->text_zoom_set(k_button_zoom);
    ButtonControl* raw = b.get();
    buttons.push_back(std::move(b));
    // Without a native window the parent is left to on_create.
    if (hwnd)
        raw->parent_set(this);
    if (button_group) {
        button_group->item_add(raw, 0);
        relayout_post();
    }
    return raw;
}

ButtonControl* TableWindow::button_add_w(const char16_t* text, int32_t command_id, const char16_t* tip, Icon* icon)
{
    const std::string t = utf8_of(text), p = utf8_of(tip);
    // The 8-bit call sets up the button and its title; the UTF-16 text then replaces the shown
    // text. A null tip is passed on as null, not as an empty tip.
    ButtonControl* b = button_add(t.c_str(), command_id, tip ? p.c_str() : nullptr, icon);
    if (text)
        b->text_set_w(text);
    return b;
}

ButtonControl* TableWindow::help_button_add()
{
    ButtonControl* b = button_add("Help", COMMAND_HELP, nullptr, nullptr);
    b->help_setup(nullptr);
    b->text_zoom_set(k_button_zoom);
    return b;
}

ButtonControl* TableWindow::ok_button_add()
{
    ButtonControl* b = button_add("OK", COMMAND_OK, nullptr, stock_image(STOCK_IMAGE_OK));
    return b;
}

ButtonControl* TableWindow::cancel_button_add()
{
    return button_add("Cancel", COMMAND_CANCEL, nullptr, stock_image(STOCK_IMAGE_CANCEL));
}

void TableWindow::mode_set(uint32_t new_mode)
{
    // Setting the current mode again changes nothing and posts no layout.
    if (new_mode == mode)
        return;
    mode = new_mode;
    if (mode == TABLE_WINDOW_PLAIN)
        flags_set(WINDOW_OWN_BACKGROUND);
    else
        flags_clear(WINDOW_OWN_BACKGROUND);
    if (mode != TABLE_WINDOW_GROUP) {
        // The group is taken off the live window before it is destroyed. The buttons are owned by
        // the buttons vector, not by the group.
        if (button_group && hwnd)
            button_group->parent_set(nullptr);
        button_group.reset();
        buttons_grouped_ = false;
    } else if (!button_group) {
        button_group = std::make_unique<GroupboxControl>();
        button_group->frame_remove();
        button_group->flags_clear(CONTROL_LAYOUT_FILL);
        if (hwnd)
            button_group->parent_set(this);
    }
    relayout_post();
}

void TableWindow::caption_text_set(const char* text)
{
    // Made on first use. Before the native window exists, on_create sets the parent; afterwards it
    // has to be done here. The UTF-16 variant and the reset check box follow the same pattern.
    if (!caption) {
        caption = std::make_unique<TextControl>();
        if (hwnd)
            caption->parent_set(this);
    }
    caption->text_set(text);
    relayout_post();
}

void TableWindow::caption_text_set_w(const char16_t* text)
{
    if (!caption) {
        caption = std::make_unique<TextControl>();
        if (hwnd)
            caption->parent_set(this);
    }
    caption->text_set_w(text);
    relayout_post();
}

void TableWindow::caption_set(const char* text)
{
    // Must come first: it creates the caption that the next step uses.
    caption_text_set(text);
    caption->title_style_set();
    mode_set(TABLE_WINDOW_DIVIDER);
}

CheckboxControl* TableWindow::reset_checkbox_add()
{
    if (!reset_checkbox) {
        reset_checkbox = std::make_unique<CheckboxControl>();
        reset_checkbox->text_set("Reset table contents");
        if (hwnd)
            reset_checkbox->parent_set(this);
    }
    return reset_checkbox.get();
}

void TableWindow::on_create()
{
    // The base goes first; then every control made so far gets this window as its parent.
    WindowBase::on_create();
    table.parent_set(this);
    if (caption)
        caption->parent_set(this);
    if (extra)
        extra->parent_set(this);
    if (reset_checkbox)
        reset_checkbox->parent_set(this);
    divider.parent_set(this);
    if (button_group)
        button_group->parent_set(this);
    for (auto& b : buttons)
        b->parent_set(this);
}

bool TableWindow::prepare(WindowBase* owner, const char* title_text, uint32_t style_word)
{
    // Creating the native window runs handlers that may destroy this object, so members are read
    // afterwards only if the reference is alive.
    const WindowRef self(this);
    // A modal window already open over the owner becomes the parent in its place. A null or
    // invalid owner gives no parent.
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    if (title_text)
        title_set(title_text);
    // An existing native window is reused with its parent and style as they are.
    if (!hwnd) {
        parent_set(top && top->hwnd ? top : nullptr);
        if (!style_set(style_word) || !self.alive() || !hwnd)
            return false;
    }
    // The native window of a UTF-16 class takes its name from the UTF-16
    // title only: an 8-bit title is given to it now, so that the desktop
    // and its tools know the window by its title.
    if (hwnd && title.length > 0 && title_w.length == 0)
        pf_set_window_text_a(hwnd, title.data);
    prompt_window_main_unmark(*this);
    table.shown_set(true);
    // Clears the answer of an earlier run, which a plain close would otherwise return again.
    result = -1;
    return true;
}

bool TableWindow::prepare_w(WindowBase* owner, const char16_t* title_text, uint32_t style_word)
{
    if (title_text)
        title_set_w(title_text);
    // The null title keeps prepare from replacing the UTF-16 title just set.
    return prepare(owner, nullptr, style_word);
}

bool TableWindow::show(WindowBase* owner, const char* title_text)
{
    // Only creates the window; the caller goes on to run when this is true.
    return prepare(owner, title_text, (flags2 & 0x2) ? k_style_chain : k_style_owned);
}

void TableWindow::feature_buttons_refresh()
{
    table.feature_buttons_update();
    raise();
}

int32_t TableWindow::run(int fit_mode)
{
    if (!hwnd)
        return -1;
    const WindowRef self(this);
    // Loaded before the layout and the fit, so the width flag tested below is that of the table
    // after its saved options were read.
    state_exchange(true);
    if (!self.alive())
        return -1;
    feature_buttons_refresh();
    layout();
    if (!(table.table_flags & k_fit_keep)) {
        table.columns_fit(fit_mode, 2);
        // The fit leaves the table's own layout to its caller: the headers
        // follow the fitted widths now.
        table.relayout(0);
    }
    control_focus(&table, true);
    initial_focus_control = &table;
    activate();
    // If the object is gone, result can no longer be read and -1 is returned. If only the native
    // window is gone, result still holds the answer.
    if (!self.alive() || !hwnd)
        return self.alive() ? result : -1;
    window_run_ok(*this);
    return self.alive() ? result : -1;
}

void TableWindow::on_closing()
{
    // Saves before the base handles the closing, the counterpart of the load in run.
    state_exchange(false);
    WindowBase::on_closing();
}

// Arranges all the controls, not just the buttons: caption, table, extra control, check box, then
// buttons, with a hook for subclasses between the steps. laid_out is rebuilt each time.
void TableWindow::buttons_arrange()
{
    if (!hwnd)
        return;
    ControlPositions rows;
    control_positions_new(rows);
    laid_out.clear();
    auto add = [&](Control* c, uint32_t f) {
        control_position_add(rows, c, f);
        // A skipped control is still handed to the positions but is left out of laid_out.
        if (!(f & LAYOUT_SKIP))
            laid_out.push_back(c);
    };
    layout_hook_top(rows);
    if (caption)
        add(caption.get(), LAYOUT_NEW_ROW);
    layout_hook_caption(rows);
    add(&table, LAYOUT_NEW_ROW);
    layout_hook_table(rows);
    if (extra)
        add(extra.get(), LAYOUT_NEW_ROW);
    if (reset_checkbox)
        add(reset_checkbox.get(), reset_checkbox_hidden ? LAYOUT_SKIP : LAYOUT_NEW_ROW);
    layout_hook_reset(rows);
    if (!buttons.empty()) {
        // The divider shows only in its own mode and only when there are buttons to set apart.
        if (mode == TABLE_WINDOW_DIVIDER) {
            divider.shown_set(true);
            add(&divider, LAYOUT_NEW_ROW);
        } else {
            divider.shown_set(false);
        }
        if (mode == TABLE_WINDOW_GROUP && button_group) {
            // The group keeps its items between layouts, so it is filled only while empty;
            // otherwise each layout would add the buttons again.
            if (button_group->items.count == 0) {
                for (size_t i = 0; i < buttons.size(); ++i)
                    button_group->item_add(buttons[i].get(), i == 0 ? k_layout_first_button : 0);
            }
            add(button_group.get(), LAYOUT_NEW_ROW);
        } else {
            // Only the first button starts a row; the others have no flags and follow it. Three
            // buttons in the plain mode get LAYOUT_NEW_ROW, 0, 0.
            for (size_t i = 0; i < buttons.size(); ++i)
                add(buttons[i].get(),
                    i == 0 ? (mode == TABLE_WINDOW_PLAIN ? LAYOUT_NEW_ROW : k_layout_first_button) : 0u);
        }
    } else {
        divider.shown_set(false);
    }
    layout_hook_buttons(rows);
    controls_arrange(mode != TABLE_WINDOW_DIVIDER ? 524 : 512, rows);
}

bool TableWindow::row_activated(TableControl* from, int, int)
{
    // False leaves the activation unhandled: it came from another table, or the window is set not
    // to close on it.
    if (from != &table || activation_result == TABLE_WINDOW_NO_ACTIVATION)
        return false;
    // Stored before the destroy, since run returns it once the loop has ended.
    result = activation_result;
    destroy(CLOSE_ASK);
    return true;
}

bool TableWindow::table_cell_double_clicked(TableControl* t, int row, int column)
{
    // Goes through the virtual row_activated, so a subclass that overrides only that one gets
    // double clicks too.
    return row_activated(t, row, column);
}

void TableWindow::state_exchange(bool load)
{
    // Without a state file nothing is loaded or saved.
    if (state_file.length <= 0)
        return;
    IniSerializer ini;
    ini.file = state_file;
    ini.saving = load ? 0 : 1;
    // When the group cannot be opened, the settings keep their current values.
    if (state_group.length > 0 && !ini.begin_group(state_group.data))
        return;
    position_exchange_all(ini);
}

// The same calls read or write depending on the serializer, so a setting added here is both loaded
// and saved.
void TableWindow::position_exchange_all(Serializer& s)
{
    WindowBase::options_exchange(s);
    table.options_exchange(s);
    position_exchange(&s, "WindowPosition");
}

void TableWindow::command(int32_t id)
{
    for (auto& b : buttons) {
        // Any other button closes the window with its command id as the result. OK, Cancel and
        // Help go to the base, as does an id that belongs to no button.
        if (b->command == id && id != COMMAND_OK && id != COMMAND_CANCEL && id != COMMAND_HELP) {
            result = id;
            destroy(CLOSE_ASK);
            // Leaves at once: after the destroy neither the loop nor the base may rely on this
            // window.
            return;
        }
    }
    WindowBase::command(id);
}

// Returns 1 only when the window ended with the first button's command. Another button, a plain
// close or a window that could not be created gives 0.
int table_report_slot(const TableReportRequest& rq)
{
    TableWindow w;
    w.flags2 |= rq.window_flags & 0x2;
    if (rq.width > 0 && rq.height > 0)
        w.placement.text_units_set(rq.width, rq.height);
    w.state_file = rq.state_file;
    if (rq.state_key)
        w.state_group = String::from_cstr(rq.state_key);
    TableControl& t = w.table;
    // A width factor of zero or less counts as 1.0.
    for (const TableColumnSpec& c : rq.columns)
        t.column_add(utf8_of(c.heading).c_str(), c.flags, 0, c.width_factor > 0 ? c.width_factor : 1.0);
    if (rq.menu_button)
        t.menu_button_set(true);
    const int columns = int(rq.columns.size());
    if (columns > 0 && rq.row_count > 0) {
        t.row_count_set(rq.row_count, 0, 0, 0);
        for (int r = 0; r < rq.row_count; ++r)
            for (int c = 0; c < columns; ++c) {
                // The cells come row by row: with 3 columns, row 2 and column 1 is cell 2 * 3 + 1
                // = 7. Cells beyond the end of a short list are not set.
                const size_t i = size_t(r) * size_t(columns) + size_t(c);
                if (i < rq.cells.size())
                    t.cell_text_set_w(r, c, rq.cells[i].c_str());
            }
        // Sorted once all the cells are in, as the order depends on their texts.
        t.sort_by(rq.sort_column, rq.sort_direction >= 0);
    }
    for (const TableButtonSpec& b : rq.buttons) {
        Icon* icon = nullptr;
        if (b.icon) {
            // Icon names are looked up with a capital first letter, and "Close" uses the Cancel
            // icon: "close" becomes "Close", then "Cancel".
            std::string name(b.icon);
            if (!name.empty())
                name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
            icon = message_stock_icon(name == "Close" ? "Cancel" : name.c_str());
        }
        w.button_add_w(b.text, b.command, b.tip, icon);
    }
    if (!w.show(rq.owner, nullptr))
        return 0;
    if (rq.title)
        w.title_set_w(rq.title);
    const int32_t r = w.run(rq.run_argument);
    // With buttons of commands 5 and 6, a result of 5 gives 1 and 6 gives 0. The empty test comes
    // first because front needs an element.
    return !rq.buttons.empty() && r == rq.buttons.front().command ? 1 : 0;
}

} // namespace kx
