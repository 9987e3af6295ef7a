// The list choice and the option choice windows.

#include "dialogs/kx_choice_windows.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_input_window.h"
#include "system/time/kx_ticks.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_input.h"

#include <string>

namespace kx {

namespace {

constexpr double k_button_zoom = 1.175;
constexpr int32_t k_list_state_flag = 0x4000; // the list's state flag of the stock choice
// The same number as k_list_state_flag but in another set of flags: this one goes with each added
// entry, the other to the list itself.
constexpr uint32_t k_entry_wide = 0x4000;
constexpr uint32_t k_entry_first_line = 0x2000;

void ok_cancel_setup(ButtonControl& ok, ButtonControl& cancel)
{
    ok.ok_setup();
    ok.default_set();
    ok.text_zoom_set(k_button_zoom);
    cancel.cancel_setup();
    cancel.text_zoom_set(k_button_zoom);
}

std::u16string units_of(const String& s)
{
    // The length is in bytes, so 6 gives 3 units. An odd last byte is dropped, and a null or empty
    // String gives empty text.
    if (s.length <= 0 || !s.data)
        return std::u16string();
    return std::u16string(s.data_w(), size_t(s.length / 2));
}

std::string bytes_of(const String& s)
{
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

WindowBase* owner_of(WindowBase* parent_in)
{
    // A null or invalid parent, or an owner without a native window, gives null. setup then makes
    // a window without a parent and picks its style to match.
    WindowBase* owner = parent_in && WindowBase::is_valid(parent_in) ? parent_in->modal_topmost_get() : nullptr;
    return owner && owner->hwnd ? owner : nullptr;
}

} // namespace

// --- ListChoiceWindow ---

ListChoiceWindow::ListChoiceWindow()
{
    size_request_set(85, 19);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    list.flags_set(k_list_state_flag);
    ok_cancel_setup(ok_button, cancel_button);
}

ListChoiceWindow::~ListChoiceWindow()
{
    // The native window is destroyed here, while the controls that are members of this class still
    // exist.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void ListChoiceWindow::construct_checklist() { list.check_mode_set(); }

// Turns the choice flags into the flags of an added entry. It reads the member flags, so run and
// run_checked set that before calling, well ahead of prepare.
uint32_t ListChoiceWindow::listbox_flags_get() const
{
    uint32_t f = 0;
    if (flags & CHOICE_UTF16)
        f |= k_entry_wide;
    if (flags & CHOICE_FIRST_LINE)
        f |= k_entry_first_line;
    return f;
}

// The entry's value is the number of entries before it, so the third one added gets 2. A null text
// becomes an empty entry.
void ListChoiceWindow::entry_add(const char* text) { list.entry_add(text ? text : "", list.count(), nullptr, 0); }

// A text that isn't in the list counts as not checked.
bool ListChoiceWindow::entry_checked_by_text(const char* text) const
{
    const int i = list.find_by_text(text ? text : "");
    return i >= 0 && list.entry_is_selected(i);
}

// The checkbox appears only if its text isn't empty. on_create gives it its parent by the same
// test, so it has to be set before the window is made.
CheckboxControl* ListChoiceWindow::checkbox_set(const char* text, const char* title_in, const char* tip)
{
    checkbox.text_set(text ? text : "");
    checkbox.title_set(title_in);
    checkbox.tip_text_set(tip);
    return &checkbox;
}

ButtonControl* ListChoiceWindow::delete_button_add()
{
    // The command set here is also the sign by which layout knows that the window has a Delete
    // button.
    delete_button.setup("Delete", message_stock_icon("Delete"), DIALOG_COMMAND_DELETE, "Delete the current selection.");
    delete_button.title_set("Delete");
    delete_button.shortcut_text_set("Del");
    delete_button.text_zoom_set(k_button_zoom);
    shortcut_add(shortcuts, KEY_DELETE, 0, DIALOG_COMMAND_DELETE);
    return &delete_button;
}

void ListChoiceWindow::help_set(const char* file, const char* topic)
{
    // layout adds the Help button only when this is set, so help has to be chosen before the
    // window is laid out.
    has_help = true;
    WindowBase::help_set(file, topic);
    help_button.setup("Help", stock_image(STOCK_IMAGE_HELP), DIALOG_COMMAND_HELP, nullptr);
    help_button.text_zoom_set(k_button_zoom);
}

void ListChoiceWindow::prepare(int32_t index, const char* prompt_text, uint32_t choice_flags)
{
    if (prompt_text)
        prompt.text_set(prompt_text);
    flags = choice_flags;
    // These flags only switch things on. A window set up a second time without them keeps its
    // sorted or multiple list.
    if (flags & CHOICE_SORTED)
        list.sorted_set(true);
    if (flags & CHOICE_MULTIPLE)
        list.list_flags |= LIST_MULTIPLE;
    if (flags & CHOICE_PROMPT_ZOOM)
        prompt.text_zoom_set(1.1);
    if (flags & CHOICE_PROMPT_CENTRED)
        prompt.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    if (flags & CHOICE_PROMPT_MARGINS)
        prompt.layout_text.margins = Margins{0.5, 0.5, 0.5, 0.5};
    // Comes last, when the list's mode is settled. An index outside the list, such as -1, leaves
    // the selection alone.
    if (list.valid_index(index))
        list.select(index, LIST_EVENT_PROGRAM);
}

// Prepares the controls, makes the window if there is none, and shows it, but doesn't wait for an
// answer; that is run_modal's part. A window that exists already keeps its parent and style.
void ListChoiceWindow::setup(WindowBase* parent_in, const char* title_in, const char* prompt_text, int32_t index,
                             uint32_t choice_flags)
{
    prepare(index, prompt_text, choice_flags);
    if (!hwnd)
        parent_set(owner_of(parent_in));
    if (title_in)
        title_set(title_in);
    // Has to follow prepare, which is where CHOICE_MULTIPLE reaches the list.
    if (flags & CHOICE_ALL_SELECTED)
        list.all_select(0x1);
    // Making, placing and raising the window can each run code that destroys it, so the reference
    // is asked after each of these steps before a member is touched.
    const WindowRef self(this);
    if (!hwnd) {
        if (!style_set(prompt_window_style(*this, parent != nullptr, (flags & CHOICE_FIXED_SIZE) != 0,
                                           (flags & CHOICE_CLOSE_ALWAYS) != 0)) ||
            !self.alive() || !hwnd)
            return;
    }
    prompt_window_main_unmark(*this);
    if (title.length > 0)
        caption_text_set(title.data);
    placement_apply(&placement, this);
    if (!self.alive() || !hwnd)
        return;
    layout();
    list.selection_show();
    // run_modal hands this time to the loop, and shown_ tells it that the time is valid.
    shown_tick_ = tick_count();
    shown_ = true;
    restore_to_front();
    if (!self.alive() || !hwnd)
        return;
    activate();
}

void ListChoiceWindow::activate()
{
    const WindowRef self(this);
    WindowBase::activate();
    if (!self.alive() || !hwnd)
        return;
    // The list gets the focus now and is also recorded as the initial focus, but only if the
    // object outlived the change of focus.
    control_focus(&list, true);
    if (self.alive())
        initial_focus_control = &list;
}

bool ListChoiceWindow::run_modal()
{
    if (!hwnd)
        return false;
    enable_states_update();
    if (!is_valid(this))
        return false;
    // Only a result of 1 counts as accepted; whatever else ends the loop is a cancel. A window
    // that was never made also answers false.
    return (shown_ ? prompt_window_loop(*this, shown_tick_) : prompt_window_loop(*this)) == 1;
}

// index goes in as the row to preselect and comes back as the current row, or -1 if there is none.
// On a cancel it isn't touched.
bool ListChoiceWindow::choose(WindowBase* parent_in, const char* title_in, const char* prompt_text, int32_t& index,
                              uint32_t choice_flags)
{
    const WindowRef self(this);
    setup(parent_in, title_in, prompt_text, index, choice_flags);
    // Checked again after the loop, because the list is a member and is read below.
    if (!self.alive() || !run_modal() || !self.alive())
        return false;
    index = list.valid_index(list.selected) ? list.selected : -1;
    return true;
}

// Returns the text's place in texts, not its row. With "b", "a", "c" in a sorted list, choosing
// the first row "a" gives row 0 from choose but a result of 1.
bool ListChoiceWindow::run(WindowBase* parent_in, const char* title_in, const char* prompt_text,
                           const Vector<String>& texts, int32_t& result_index, uint32_t choice_flags)
{
    // Needed this early because listbox_flags_get reads it; prepare stores it again later.
    flags = choice_flags;
    const uint32_t add = listbox_flags_get();
    // The count before each add serves as the entry's value. It equals i only if the list was
    // empty at the start, so no entries may be added before run.
    for (int i = 0; i < texts.count; ++i) {
        const String& s = *texts.get(i);
        if (add & k_entry_wide)
            list.entry_add_wide(units_of(s).c_str(), list.count(), nullptr, add);
        else
            list.entry_add(bytes_of(s).c_str(), list.count(), nullptr, add);
    }
    int32_t index = -1;
    if (!choose(parent_in, title_in, prompt_text, index, choice_flags))
        return false;
    // Each entry's value is its String's place in the caller's list, which
    // a sorted list no longer shares.
    result_index = list.valid_index(index) ? list.entry_value_get(index) : -1;
    return true;
}

// For callers that read the answer from the list itself. Nothing is preselected by index, though
// CHOICE_ALL_SELECTED still applies.
bool ListChoiceWindow::setup_and_run(WindowBase* parent_in, const char* title_in, const char* prompt_text,
                                     uint32_t choice_flags)
{
    const WindowRef self(this);
    setup(parent_in, title_in, prompt_text, -1, choice_flags);
    return self.alive() && run_modal();
}

bool ListChoiceWindow::run_checked(WindowBase* parent_in, const char* title_in, const char* prompt_text,
                                   Vector<String>& texts, uint32_t choice_flags)
{
    flags = choice_flags;
    const uint32_t add = listbox_flags_get();
    // The value is i whatever the list already holds, and the filtering below relies on that.
    for (int i = 0; i < texts.count; ++i) {
        const String& s = *texts.get(i);
        if (add & k_entry_wide)
            list.entry_add_wide(units_of(s).c_str(), i, nullptr, add);
        else
            list.entry_add(bytes_of(s).c_str(), i, nullptr, add);
    }
    const WindowRef self(this);
    if (!setup_and_run(parent_in, title_in, prompt_text, choice_flags) || !self.alive())
        return false;
    // Without this flag texts comes back unchanged and the answer is read from the list.
    if (flags & CHOICE_KEEP_CHECKED) {
        // By each entry's value, its String's place: right even when the
        // list sorted its entries.
        std::vector<bool> keep(size_t(texts.count), false);
        // Walks the entries still in the list, so the text of an entry deleted in the dialog is
        // never marked and is dropped as well. Values outside texts are passed over.
        for (int i = 0; i < list.count(); ++i) {
            const int32_t at = list.entry_value_get(i);
            if (at >= 0 && at < texts.count && list.entry_is_selected(i))
                keep[size_t(at)] = true;
        }
        // Runs backwards so that a removal doesn't shift the places still to be visited. Keeping 0
        // and 2 of four texts removes 3, then 1.
        for (int i = texts.count - 1; i >= 0; --i)
            if (!keep[size_t(i)])
                texts.remove_range(i, i);
    }
    return true;
}

bool ListChoiceWindow::selection_delete()
{
    const WindowRef self(this);
    if (list.multiple()) {
        bool any = false;
        // From the end, so that a deletion moves only rows already visited.
        for (int i = list.count() - 1; i >= 0; --i) {
            if (!list.entry_is_selected(i) || !delete_allowed(i) || !self.alive())
                continue;
            if (list.entry_delete(i, 0))
                any = true;
            if (!self.alive())
                return any;
        }
        // If none of the selected entries was deleted, the current entry is tried below, as in a
        // list with single selection.
        if (any)
            return true;
    }
    const int32_t s = list.selected;
    if (!list.valid_index(s) || !delete_allowed(s) || !self.alive())
        return false;
    return list.entry_delete(s, 0);
}

void ListChoiceWindow::help_show() { help_invoke(); }

// Answers true only for the help command, which tells the caller that the key is used up.
bool ListChoiceWindow::help_key(int32_t command_id)
{
    if (command_id != DIALOG_COMMAND_HELP)
        return false;
    help_show();
    return true;
}

void ListChoiceWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    const bool valid = list.valid_index(list.selected);
    delete_button.enabled_set(valid);
    bool ok = valid;
    // CHOICE_ANY_SELECTED comes before required_count, and both come before the plain rule of a
    // valid current entry. With a required_count of 2, three selected entries leave OK disabled.
    if (flags & CHOICE_ANY_SELECTED)
        ok = list.selected_count() > 0;
    else if (required_count > 0)
        ok = list.selected_count() == required_count;
    ok_button.enabled_set(ok);
}

void ListChoiceWindow::command(int32_t id)
{
    if (id == DIALOG_COMMAND_HELP) {
        help_show();
        return;
    }
    if (id == DIALOG_COMMAND_DELETE) {
        // Deleting can end the window through delete_allowed or the list's notices, so the buttons
        // are updated only if it is still there.
        const WindowRef self(this);
        selection_delete();
        if (self.alive())
            enable_states_update();
        return;
    }
    WindowBase::command(id);
}

void ListChoiceWindow::layout()
{
    if (!hwnd)
        return;
    // The rows are collected anew on each call, so a checkbox, Delete or Help control added since
    // the last layout is taken in. The rows_ calls let a derived class put its own rows at three
    // fixed places.
    ControlPositions rows;
    control_positions_new(rows);
    if (prompt.length() > 0)
        control_position_add(rows, &prompt, 0);
    rows_before_list(rows);
    control_position_add(rows, &list, LAYOUT_NEW_ROW);
    if (checkbox.text.length > 0)
        control_position_add(rows, &checkbox, LAYOUT_NEW_ROW);
    if (extra)
        control_position_add(rows, extra.get(), LAYOUT_NEW_ROW);
    rows_after_list(rows);
    control_position_add(rows, &divider, LAYOUT_NEW_ROW);
    // Starts the button row; Delete, Cancel and Help are added without LAYOUT_NEW_ROW and so share
    // it.
    control_position_add(rows, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    if (delete_button.command == DIALOG_COMMAND_DELETE)
        control_position_add(rows, &delete_button, 0);
    control_position_add(rows, &cancel_button, 0);
    if (has_help)
        control_position_add(rows, &help_button, 0);
    rows_after_buttons(rows);
    controls_arrange(LAYOUT_GROW, rows);
}

void ListChoiceWindow::on_create()
{
    WindowBase::on_create();
    // Cleared so that a window made again doesn't start with its earlier answer.
    result = 0;
    list.parent_set(this);
    // The wanted least number of rows sits in the flags from bit 21 up: 3 << 21 asks for 3 rows.
    // Zero or more than 7 leaves the list's own value, and flags must be set before the window is
    // made.
    const uint32_t lines = (flags & CHOICE_HEIGHT_MASK) >> 21;
    if (lines >= 1 && lines <= 7)
        list.min_rows = int32_t(lines);
    if (checkbox.text.length > 0)
        checkbox.parent_set(this);
    enable_states_update();
}

bool ListChoiceWindow::list_changed(Listbox* l, int32_t code)
{
    if (l != &list)
        return false;
    if (code == LIST_EVENT_DOUBLE_CLICK || code == LIST_EVENT_ENTER) {
        // The keyboard and the mouse answer as the OK button would: not
        // while it is disabled (a count not yet reached).
        enable_states_update();
        // Posted rather than carried out here, so the list finishes handling its own event before
        // the window acts on the answer.
        if (is_valid(this) && !ok_button.flag_test(CONTROL_DISABLED))
            command_post(COMMAND_OK);
        return true;
    }
    enable_states_update();
    return false;
}

void ListChoiceWindow::list_deleted(Listbox* l, int32_t)
{
    // A deletion can change the current entry and the selected count, on which OK and Delete
    // depend.
    if (l == &list && is_valid(this))
        enable_states_update();
}

void ListChoiceWindow::checkbox_changed(Control* c, bool on)
{
    WindowBase::checkbox_changed(c, on);
    if (is_valid(this))
        enable_states_update();
}

// --- OptionChoiceWindow ---

OptionChoiceWindow::OptionChoiceWindow()
{
    size_request_set(85, 19);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    control_positions_new(layout_list);
    ok_cancel_setup(ok_button, cancel_button);
}

OptionChoiceWindow::~OptionChoiceWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// Each text has the form label, then optionally "~!~" and a tip, then optionally "~~D" for a
// disabled option. Call help_setup before this if a Help button is wanted, since the layout list
// is built here once.
void OptionChoiceWindow::setup(WindowBase* parent_in, const char* title_in, const char* prompt_text,
                               const Vector<String>& texts)
{
    // 1. The flags and the prompt.
    flags = 0xF000000;
    if (prompt_text)
        prompt.text_set(prompt_text);
    // 2-3. One option per text.
    options.clear();
    // The list holds plain pointers to the options just destroyed, so it is emptied before
    // anything can arrange it.
    control_positions_reset(layout_list);
    control_position_add(layout_list, &prompt, 0);
    for (int i = 0; i < texts.count; ++i) {
        auto option = std::make_unique<RadioControl>();
        std::string label = bytes_of(*texts.get(i));
        bool disabled = false;
        // The ending comes off first, or it would stay in the tip. "Rows~!~Add below~~D" gives the
        // label "Rows", the tip "Add below" and a disabled option.
        if (label.size() >= 3 && label.compare(label.size() - 3, 3, "~~D") == 0) {
            label.resize(label.size() - 3);
            disabled = true;
        }
        // The first marker splits the text, and a second one would stay as part of the tip.
        const size_t marker = label.find("~!~");
        if (marker != std::string::npos) {
            option->tip_text_set(label.substr(marker + 3).c_str());
            label.resize(marker);
        }
        option->text_set(label.c_str());
        if (disabled)
            option->enabled_set(false);
        // The plain pointer stays good after the move below, which hands over ownership but
        // doesn't move the control.
        control_position_add(layout_list, option.get(), LAYOUT_NEW_ROW);
        options.push_back(std::move(option));
    }
    // 4. The button row.
    control_position_add(layout_list, &spacer, LAYOUT_NEW_ROW);
    control_position_add(layout_list, &divider, LAYOUT_NEW_ROW);
    control_position_add(layout_list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(layout_list, &cancel_button, 0);
    if (help_button)
        control_position_add(layout_list, help_button.get(), 0);
    // 5. The first option is where the keyboard starts.
    initial_focus_control = options.empty() ? nullptr : options.front().get();
    // The prompt's look.
    prompt.text_zoom_set(k_button_zoom);
    prompt.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    prompt.layout_text.margins.top = 0.5;
    prompt.layout_text.margins.bottom = 1.0;
    if (!hwnd)
        parent_set(owner_of(parent_in));
    if (title_in)
        title_set(title_in);
    const WindowRef self(this);
    // The options have to exist by now, because on_create gives them their parent while the window
    // is being made.
    if (!hwnd) {
        // The two styles differ only in bit 0x20, set when there is a parent.
        uint32_t s = parent ? 59u : 27u;
        if (!style_set(s) || !self.alive() || !hwnd)
            return;
    }
    prompt_window_main_unmark(*this);
    if (title.length > 0)
        caption_text_set(title.data);
    placement_apply(&placement, this);
    if (!self.alive() || !hwnd)
        return;
    layout();
    restore_to_front();
}

// An index outside the options, such as -1, checks nothing.
void OptionChoiceWindow::option_select(int32_t index)
{
    if (index >= 0 && size_t(index) < options.size())
        options[size_t(index)]->checked_set(true, 0);
}

// choice goes in as the option to preselect and comes back as the checked one, or -1 if OK was
// given with none checked. It keeps its value when the dialog is cancelled or has no window. setup
// must come first.
bool OptionChoiceWindow::run(int32_t& choice)
{
    option_select(choice);
    const WindowRef self(this);
    if (!hwnd)
        return false;
    activate();
    if (!self.alive() || prompt_window_loop(*this) != 1 || !self.alive())
        return false;
    choice = -1;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i]->is_checked()) {
            choice = int32_t(i);
            break;
        }
    }
    return true;
}

void OptionChoiceWindow::help_setup()
{
    help_button = std::make_unique<ButtonControl>();
    help_button->help_setup("import messages");
    help_button->command = DIALOG_COMMAND_HELP;
    help_button->text_zoom_set(k_button_zoom);
    help_set("help37129.qdfc", "import messages");
}

void OptionChoiceWindow::layout()
{
    // The rows were collected in setup and are only arranged again here, so a control created
    // after setup would not appear.
    if (hwnd)
        controls_arrange(LAYOUT_FIT, layout_list);
}

void OptionChoiceWindow::on_create()
{
    WindowBase::on_create();
    result = 0;
    prompt.parent_set(this);
    for (auto& o : options)
        o->parent_set(this);
    enable_states_update();
}

// choice preselects an option and receives the place in texts of the one picked. On false it is
// unchanged.
bool csv_import_mode_ask(WindowBase* parent_in, const Vector<String>& texts, int32_t& choice)
{
    OptionChoiceWindow w;
    w.setup(parent_in, "Import From CSV File", "Would you like to import the CSV file as new rows, or as new columns?",
            texts);
    return w.run(choice);
}

} // namespace kx
