// The input window, the number input window and the tab-conversion
// question.

#include "dialogs/kx_input_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "message/kx_email_address.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

// Asks the user for one value in a modal window and hands it back once OK has been accepted.
// Callers may first pick the kind of value control and add a note, picture, group or help button;
// run then calls setup, brings the window up and enters the prompt loop. OK passes through command
// to validate, which can refuse and keep the window open, and the caller reads the value after run
// returns true. The number and tab-conversion windows reuse this path and override the checks,
// button states or arrangement. Calls that may run handlers are followed by a test that the window
// still exists.
const char* const INPUT_TEXT_POSITIVE = "Please enter a positive value.";
const char* const INPUT_TEXT_EMAIL = "Please enter a valid email address.";

namespace {

constexpr double k_button_zoom = 1.175;
constexpr int k_picture_image = 2150;
// The numeric field's open range: a bound at either end is no bound.
constexpr double k_no_lower = -1.7e308;
// NumberInputWindow's constructor sets these two and its validate compares against them for
// equality, so both places must use the same constants.
constexpr double k_no_upper = 1.7e308;

// The length is in bytes and is halved for units; a null or empty string gives an empty result.
std::u16string units_of(const String& s)
{
    if (s.length <= 0 || !s.data)
        return std::u16string();
    return std::u16string(s.data_w(), size_t(s.length / 2));
}

String utf8_of(const std::u16string& u)
{
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra step below skips the low half. A half without its partner is
            // passed on as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
            ++i;
        }
        utf8_append(out, c);
    }
    String s;
    s.set(out.data(), int(out.size()));
    return s;
}

void button_setup(ButtonControl& b, bool ok)
{
    if (ok) {
        b.ok_setup();
        // Only OK becomes the default button; both get the same text zoom.
        b.default_set();
    } else {
        b.cancel_setup();
    }
    b.text_zoom_set(k_button_zoom);
}

// The bound as the messages write it.
std::string bound_text(double bound)
{
    // A double near 1.7e308 prints 309 digits, so 400 characters leave room for the sign and the
    // terminator.
    char buffer[400];
    // Adding 0.0 turns a negative zero into a plain one: -0.3 rounds to -0.0, which would
    // otherwise print as "-0".
    std::snprintf(buffer, sizeof buffer, "%.0f", input_bound_round(bound) + 0.0);
    return buffer;
}

} // namespace

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. The check and its message both
// use this, so the number shown is the number enforced.
double input_bound_round(double bound) { return std::round(bound); }

// --- InputWindow ---

InputWindow::InputWindow()
{
    size_request_set(85, 19);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    button_setup(ok_button, true);
    button_setup(cancel_button, false);
    // The window is a page, as the client's settings and properties pages
    // are: the field (the editbox's colour, the window's own in the skin)
    // stands out from it instead of vanishing into it.
    if (const Surface* page = skin_element_get(SKIN_DRAWER_BACKGROUND))
        background = *page;
}

InputWindow::~InputWindow()
{
    // The controls leave the window before they go.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// The value control is made on first request, and the getter called first decides its kind for
// good. setup calls this one, so a caller wanting a drop-down or history box must ask for it
// before run.
Editbox* InputWindow::editbox_get()
{
    if (!value_control)
        value_control = std::make_unique<Editbox>();
    return value_control.get();
}

ComboboxControl* InputWindow::dropdown_get()
{
    if (!value_control)
        value_control = std::make_unique<ComboboxControl>();
    // Null when the control already exists as a plain editbox; it is never replaced by another
    // kind.
    return dynamic_cast<ComboboxControl*>(value_control.get());
}

HistoryComboboxControl* InputWindow::history_combobox_get()
{
    if (!value_control)
        value_control = std::make_unique<HistoryComboboxControl>();
    // Null when an editbox or a plain drop-down was made first.
    return dynamic_cast<HistoryComboboxControl*>(value_control.get());
}

void InputWindow::history_entries_set(const Vector<String>& list, uint32_t entry_flags)
{
    // Unlike dropdown_entries_add, this creates nothing: without an earlier history_combobox_get
    // the list is silently ignored.
    auto* h = dynamic_cast<HistoryComboboxControl*>(value_control.get());
    if (!h)
        return;
    // The caller's order is the history's order: it stays unsorted.
    h->history_sorted = 0;
    h->sort_fixed = 1;
    h->list.sorted_set(false);
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i)
        if (const String* t = list.at(i))
            texts.push_back(t->length > 0 && t->data ? std::string(t->data, size_t(t->length)) : std::string());
    h->entries_add(texts, entry_flags);
}

void InputWindow::dropdown_entries_add(const Vector<String>& list)
{
    ComboboxControl* d = dropdown_get();
    if (!d)
        return;
    // Empty strings are kept as empty entries, so the drop-down has one row for each string in the
    // list.
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i)
        if (const String* t = list.at(i))
            texts.push_back(t->length > 0 && t->data ? std::string(t->data, size_t(t->length)) : std::string());
    d->entries_add(texts, 0);
}

// Appends to the list without clearing it. Entries are brought to UTF-16 first, so narrow and wide
// ones take the same way into the code page, and one that cannot be converted is left out.
void InputWindow::dropdown_texts_get(Vector<String>& list, int32_t code_page)
{
    auto* d = dynamic_cast<ComboboxControl*>(value_control.get());
    if (!d)
        return;
    for (const ListboxEntry& e : d->list.entries) {
        const std::u16string wide = e.is_wide() ? e.text_wide : list_text_wide(e.text);
        String out;
        if (!wide_to_multibyte(wide.data(), int(wide.size()), out, code_page, nullptr, 0))
            continue;
        list.add(out);
    }
}

void InputWindow::history_save(Vector<String>& list, int32_t code_page)
{
    // Cleared first, so a window without a value control, or a history box told not to remember,
    // gives an empty list.
    list.clear();
    if (!value_control)
        return;
    if (auto* h = dynamic_cast<HistoryComboboxControl*>(value_control.get())) {
        if (h->remember_off)
            return;
        // The typed text goes first, once.
        h->text_entry_add(LIST_ADD_NEW_TEXT | LIST_ADD_FRONT);
    }
    dropdown_texts_get(list, code_page);
    // Cutting comes last and drops entries from the end, so the text just typed at the front is
    // kept.
    list.truncate(INPUT_HISTORY_MAX);
}

// The bytes are UTF-16 or 8-bit depending on the control's storage, and the string does not say
// which; the caller must know from the flags it passed.
String InputWindow::value_get()
{
    Editbox* e = editbox_get();
    return e->wide() ? e->text_get_wide() : e->text_raw_get();
}

bool InputWindow::setup(WindowBase* parent_in, const char* title_in, const char* prompt_text, int32_t limit,
                        uint32_t input_flags, const String* initial)
{
    // 1. The owner: the top of the parent's modal chain.
    WindowBase* owner = parent_in && is_valid(parent_in) ? parent_in->modal_topmost_get() : nullptr;
    // An owner without a native window cannot own this one, so the question is then shown without
    // a parent.
    if (owner && !owner->hwnd)
        owner = nullptr;
    // The parent can be chosen only before the native window exists; a window already made keeps
    // the one it has.
    if (!hwnd)
        parent_set(owner);
    // 2. The prompt's look and text.
    if (input_flags & INPUT_PROMPT_ZOOM)
        prompt.text_zoom_set(1.1);
    if (input_flags & INPUT_PROMPT_CENTRED)
        prompt.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    if (input_flags & INPUT_PROMPT_MARGINS)
        prompt.layout_text.margins = Margins{0.5, 0.5, 0.5, 0.5};
    if (prompt_text)
        prompt.text_set(prompt_text);
    // 3. The value control and its limit, unless it has one.
    Editbox* e = editbox_get();
    if (limit > 0 && e->limit == 0x7FFFFFFF)
        e->limit_set(limit);
    // 4. The flags, lines and password.
    flags = input_flags;
    // The flags are stored before this point because value_set, enable_states_update and on_create
    // all consult them.
    e->multiline_set((flags & INPUT_MULTILINE) != 0);
    if (flags & INPUT_PASSWORD)
        e->password_set();
    // 5. A drop-down in the editbox's place.
    if (auto* d = dynamic_cast<ComboboxControl*>(e)) {
        // These options need a list, so they do nothing when the value control is a plain editbox.
        if (flags & INPUT_DROPDOWN_CLEARABLE) {
            d->list.list_flags |= LIST_DELETING;
            d->combo_flags |= COMBO_CLEAR_LIST_MENU;
        }
        if (flags & INPUT_AUTO_COMPLETE)
            d->auto_complete = 1;
        if (flags & INPUT_UTF16)
            d->wide_set(true);
    }
    // 6. The storage and the initial value.
    if (flags & INPUT_UTF16) {
        // The storage is switched before the text goes in. With INPUT_UTF16 the initial string
        // must hold UTF-16 bytes, otherwise 8-bit text.
        if (!e->wide())
            e->wide_set();
        if (initial)
            value_set_w(units_of(*initial).c_str());
    } else if (initial) {
        const std::string narrow = initial->length > 0 && initial->data ? std::string(initial->data, size_t(initial->length)) : "";
        value_set(narrow.c_str());
    }
    // 7. The selection and the title.
    if (flags & INPUT_SELECT_ALL)
        e->select_all(false);
    if (title_in)
        title_set(title_in);
    // 8. The native window.
    const WindowRef self(this);
    // By now the value, flags and prompt are in place, which on_create relies on when it selects
    // the text and sets the OK button's state. A window that already exists is reused.
    if (!hwnd) {
        if (!style_set(prompt_window_style(*this, parent != nullptr, (flags & INPUT_FIXED_SIZE) != 0,
                                           (flags & INPUT_CLOSE_ALWAYS) != 0)) ||
            !self.alive() || !hwnd)
            return false;
    }
    prompt_window_main_unmark(*this);
    if (title.length > 0)
        caption_text_set(title.data);
    placement_apply(&placement, this);
    // Applying the placement can run handlers too, so the window is tested again before it is
    // arranged.
    if (!self.alive() || !hwnd)
        return false;
    layout();
    return self.alive() && hwnd != 0;
}

void InputWindow::activate()
{
    // Activation can end the window or take its controls away, so both are tested before the focus
    // goes to the value control.
    const WindowRef self(this);
    WindowBase::activate();
    if (!self.alive() || !hwnd || !value_control)
        return;
    control_focus(value_control.get(), true);
    // Remembered so that the value control, not a button, is where the focus starts.
    if (self.alive())
        initial_focus_control = value_control.get();
}

void InputWindow::bring_up()
{
    if (!hwnd)
        return;
    // Raising activates the window itself.
    if (flags & INPUT_RAISE) {
        raise();
        return;
    }
    // The other way needs two steps, and restoring may already end the window before it can be
    // activated.
    const WindowRef self(this);
    restore_to_front();
    if (self.alive() && hwnd)
        activate();
}

bool InputWindow::run(WindowBase* parent_in, const char* title_in, const char* prompt_text, int32_t limit,
                      uint32_t input_flags, const String* initial)
{
    const WindowRef self(this);
    if (!setup(parent_in, title_in, prompt_text, limit, input_flags, initial) || !self.alive())
        return false;
    // What is typed once the window is up is the user's answer.
    const uint32_t shown_tick = tick_count();
    // The tick is taken before this call, so input arriving while the window comes up already
    // counts as later than it.
    bring_up();
    if (!self.alive())
        return false;
    // Only a loop result of 1 means accepted; Cancel, Escape and closing all come back as false.
    return prompt_window_loop(*this, shown_tick) == 1;
}

bool InputWindow::value_set(const char* text)
{
    std::string s = text ? text : "";
    if (!(flags & INPUT_MULTILINE)) {
        // A single-line field keeps only the first line: "one\r\ntwo" becomes "one". A null text
        // empties the field.
        const size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos)
            s.resize(cut);
    }
    editbox_get()->text_set(s.c_str());
    // OK depends on whether the field is empty, so its state is worked out again after the text is
    // set.
    enable_states_update();
    return true;
}

bool InputWindow::value_set_w(const char16_t* text)
{
    std::u16string s = text ? text : u"";
    // The same cut as in value_set, on UTF-16 units.
    if (!(flags & INPUT_MULTILINE)) {
        const size_t cut = s.find_first_of(u"\r\n");
        if (cut != std::u16string::npos)
            s.resize(cut);
    }
    editbox_get()->text_set_w(s.c_str());
    enable_states_update();
    return true;
}

void InputWindow::error_show(const char* text) { kx::message_box("Error", text, 0, this, nullptr); }

// True means refused: a message has been shown and the window stays open. False lets OK go
// through. With none of the checking flags set, nothing is refused.
bool InputWindow::validate()
{
    Editbox* e = editbox_get();
    // 1. A positive integer.
    if ((flags & INPUT_POSITIVE) && e->int_get() < 1) {
        error_show(INPUT_TEXT_POSITIVE);
        return true;
    }
    if (!(flags & (INPUT_BARE_ADDRESS | INPUT_ADDRESS)))
        return false;
    // 2. A bare address; 3. an address, a display name allowed.
    bool good = true;
    // The bare-address test takes 8-bit text, so a wide field is converted to UTF-8 for it.
    if (flags & INPUT_BARE_ADDRESS)
        good = e->wide() ? is_bare_email_address(utf8_of(e->units_get())) : is_bare_email_address(e->text_raw_get());
    // With both address flags set the text must pass both tests; the second is skipped once the
    // first has failed.
    if (good && (flags & INPUT_ADDRESS))
        good = e->wide() ? email_address_is_valid_w(e->text_get_wide()) : email_address_is_valid(e->text_raw_get());
    if (good)
        return false;
    // 4.
    error_show(INPUT_TEXT_EMAIL);
    return true;
}

TextControl* InputWindow::note_control_get()
{
    // Made on first use; from then on arrangement_build finds it and lays it out.
    if (!note) {
        note = std::make_unique<TextControl>();
        note->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    }
    return note.get();
}

void InputWindow::note_text_set(const char16_t* text) { note_control_get()->text_set_w(text ? text : u""); }

ButtonControl* InputWindow::help_button_create()
{
    // The old button must leave the window before the assignment below destroys it, or the window
    // would keep a pointer to it.
    if (help_button)
        help_button->window_detach();
    help_button = std::make_unique<ButtonControl>();
    help_button->setup("Help", stock_image(STOCK_IMAGE_HELP), DIALOG_COMMAND_HELP, "Open the help file.");
    help_button->title_set("Help");
    help_button->text_zoom_set(k_button_zoom);
    return help_button.get();
}

void InputWindow::help_add(const char* file, const char* topic)
{
    help_button_create();
    help_set(file, topic);
}

GroupboxControl* InputWindow::group_add()
{
    if (group) {
        // The group lets go of its items before it is destroyed, because controls such as the
        // prompt and the label belong to the window and outlive it. The new group starts empty,
        // and arrangement_build fills it.
        group->items_forget();
        group->window_detach();
    }
    group = std::make_unique<GroupboxControl>();
    group->borderless_set(true);
    return group.get();
}

ImageControl* InputWindow::picture_add()
{
    if (!picture) {
        picture = std::make_unique<ImageControl>();
        picture->icon_set(stock_image(k_picture_image));
    }
    // Worked out on each call, even for an existing picture, because the pixel size depends on the
    // window.
    picture->square_size_set(points_to_pixels(this, 4.0));
    return picture.get();
}

void InputWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    // With INPUT_EMPTY_ALLOWED the button is left as it is; otherwise OK is available only while
    // the field holds text.
    if (!(flags & INPUT_EMPTY_ALLOWED))
        ok_button.enabled_set(value_control && !value_control->text_is_empty());
}

void InputWindow::command(int32_t id)
{
    if (id == COMMAND_OK) {
        const WindowRef self(this);
        // validate may show a message box, and the window can go while that is up. Only OK is
        // checked, so Cancel and the other commands are never held back by a bad value.
        if (validate() || !self.alive())
            return;
    }
    WindowBase::command(id);
}

void InputWindow::arrangement_build(ControlPositions& list)
{
    ControlPositions inner;
    control_positions_new(inner);
    // With a group, the prompt, extra control, label and value control are placed inside it, while
    // the picture, checkbox and buttons stay directly in the window.
    ControlPositions& target = group ? inner : list;
    // 1-5. The picture, the prompt, the extra control, the label and the
    // value control.
    if (picture)
        control_position_add(list, picture.get(), LAYOUT_FIXED_WIDTH);
    control_position_add(target, &prompt, 0);
    if (extra)
        control_position_add(target, extra.get(), LAYOUT_NEW_ROW);
    const bool labelled = label.length() > 0;
    if (labelled)
        control_position_add(target, &label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
    // Shares the label's row when there is one, and otherwise starts its own.
    if (value_control)
        control_position_add(target, value_control.get(), labelled ? 0 : LAYOUT_NEW_ROW);
    // 6. The group with its items.
    if (group) {
        control_position_add(list, group.get(), 0);
        // Filled only while empty: this method runs at each layout, and a second pass would add
        // the same controls again.
        if (group->items.count == 0) {
            // The list's last entry ends it: it is not an item.
            for (int i = 0; i + 1 < inner.count; ++i) {
                const ControlPosition* p = control_position_at(inner, i);
                if (p && p->control)
                    group->item_add(p->control, p->flags);
            }
        }
    }
    // 7-8. The note and the checkbox.
    if (note)
        control_position_add(target, note.get(), LAYOUT_NEW_ROW);
    // A checkbox without text is not wanted and takes no row.
    if (checkbox.text.length > 0)
        control_position_add(list, &checkbox, LAYOUT_NEW_ROW);
    // 9. The button row.
    control_position_add(list, &spacer, LAYOUT_NEW_ROW | LAYOUT_NO_VGAP);
    control_position_add(list, &divider, LAYOUT_NEW_ROW | LAYOUT_VGAP);
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
    if (help_button)
        control_position_add(list, help_button.get(), 0);
}

void InputWindow::layout()
{
    if (!hwnd)
        return;
    // The list is rebuilt each time, so controls added since the last layout are included.
    ControlPositions list;
    control_positions_new(list);
    arrangement_build(list);
    controls_arrange(LAYOUT_FIT, list);
}

void InputWindow::on_create()
{
    WindowBase::on_create();
    // Reset so that an earlier answer cannot be taken for this one.
    result = 0;
    Editbox* e = editbox_get();
    // Inside a group the control gets its place through the group instead.
    if (!group)
        e->parent_set(this);
    // Typing then replaces the initial value. Multi-line text is selected only when
    // INPUT_SELECT_ALL asks for it.
    if (!(flags & INPUT_MULTILINE))
        e->select_all(false);
    enable_states_update();
}

void InputWindow::control_change_after(Control* c)
{
    WindowBase::control_change_after(c);
    // The base's handler may have ended the window, so it is tested before the buttons are
    // touched.
    if (is_valid(this))
        enable_states_update();
}

void InputWindow::checkbox_changed(Control* c, bool on)
{
    WindowBase::checkbox_changed(c, on);
    // Matters most to TabConversionWindow, whose field and OK button both depend on the checkbox.
    if (is_valid(this))
        enable_states_update();
}

void InputWindow::combobox_changed(ComboboxControl* c, int32_t reason)
{
    ComboboxWindowHooks::combobox_changed(c, reason);
    if (is_valid(this))
        enable_states_update();
}

// --- NumberInputWindow ---

NumberInputWindow::NumberInputWindow() { editbox_get()->incdec_set(k_no_lower, k_no_upper); }

bool NumberInputWindow::run(WindowBase* parent_in, const char* title_in, const char* prompt_text, int32_t& value,
                            int32_t limit, uint32_t input_flags)
{
    const String initial = String::from_int(value);
    // The UTF-16 flag is removed because the initial number is 8-bit text and the answer is read
    // back from 8-bit storage. On a false return the caller's value is unchanged.
    if (!InputWindow::run(parent_in, title_in, prompt_text, limit, input_flags & ~INPUT_UTF16, &initial))
        return false;
    value = editbox_get()->text_raw_get().number_at(0);
    return true;
}

// Replaces the base's checks, so only the bounds decide here. Both ends are inclusive after
// rounding: a minimum of 2.5 becomes 3, so 2 is refused with "at least 3" and 3 is accepted.
bool NumberInputWindow::validate()
{
    Editbox* e = editbox_get();
    const double v = e->wide() ? double(e->text_get_wide().number_at_w()) : double(e->text_raw_get().number_at(0));
    if (e->minimum != k_no_lower && v < input_bound_round(e->minimum)) {
        error_show(("The value must be at least " + bound_text(e->minimum) + ".").c_str());
        return true;
    }
    if (e->maximum != k_no_upper && v > input_bound_round(e->maximum)) {
        error_show(("The value must be no greater than " + bound_text(e->maximum) + ".").c_str());
        return true;
    }
    return false;
}

// --- TabConversionWindow ---

TabConversionWindow::TabConversionWindow() { checkbox.text_set("Convert tabs to spaces"); }

bool TabConversionWindow::run(WindowBase* parent_in, bool convert, int32_t spaces)
{
    checkbox.text_set("Convert tabs to spaces");
    checkbox.checked_set(convert, CHECKED_SET_QUIET);
    const String initial = String::from_int(spaces);
    return InputWindow::run(parent_in, "Convert tabs to spaces?",
                            "The text you are about to paste contains tabs, which are usually consolidated into a "
                            "single space.  Would you like to convert the tabs into the appropriate number of spaces?",
                            12, INPUT_POSITIVE, &initial);
}

void TabConversionWindow::enable_states_update()
{
    // Calls WindowBase directly, passing over InputWindow's version, which would disable OK for an
    // empty field even with the conversion switched off.
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    const bool on = checkbox.is_checked();
    Editbox* e = editbox_get();
    e->enabled_set(on);
    // OK is refused only when conversion is on and the field is empty; with the box unticked the
    // field is disabled and OK stays available.
    ok_button.enabled_set(!(on && e->text_is_empty()));
}

bool TabConversionWindow::validate()
{
    // Without conversion the number is not used: nothing to refuse.
    if (!checkbox.is_checked())
        return false;
    // run passes INPUT_POSITIVE, so the base refuses a count below 1.
    return InputWindow::validate();
}

// A fixed arrangement with the checkbox and the number on one row. The base's optional parts, such
// as the picture, note and help button, are not placed here.
void TabConversionWindow::arrangement_build(ControlPositions& list)
{
    control_position_add(list, &prompt, 0);
    control_position_add(list, &checkbox, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
    control_position_add(list, editbox_get(), 0);
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
}

// --- The ready-made questions ---

bool input_ask(WindowBase* parent_in, const char* title_in, const char* prompt_text, String& value, int32_t limit,
               uint32_t input_flags, Icon* icon_in)
{
    InputWindow w;
    if (icon_in)
        w.icon_set(icon_in);
    if (!w.run(parent_in, title_in, prompt_text, limit, input_flags, &value))
        return false;
    // The string is both the initial text and the answer, in the same encoding, and it is left
    // alone when the question is cancelled.
    value = w.value_get();
    return true;
}

bool tab_conversion_ask(WindowBase* parent_in, bool& convert, int32_t& spaces)
{
    TabConversionWindow w;
    w.icon_set(message_stock_icon("Question"));
    if (!w.run(parent_in, convert, spaces))
        return false;
    convert = w.checkbox.is_checked();
    // With the box unticked this number has passed no check, so the caller should look at convert
    // first.
    spaces = w.editbox_get()->int_get();
    return true;
}

} // namespace kx
