// The settings wizard: its pages, their validation and the run over them.

#include "dialogs/kx_wizard.h"

#include "controls/kx_radio_button.h"
#include "controls/list/kx_listbox.h"
#include "controls/table/kx_table.h"
#include "core/runtime/kx_fatal.h"
#include "dialogs/kx_prompt_windows.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"
#include "net/kx_domain_syntax.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_input.h"

#include <string>
#include <tuple>

namespace kx {

// Runs a sequence of pages that fill in settings. Pages are set up first: page_add makes one,
// field_add and control_add record its fields, and controls_build turns them into a form ending in
// Previous, Next, Finish and Cancel. Wizard::run then copies values in from source controls, and
// run_pages shows one page at a time; the page's button handler validates, asks the hooks and ends
// the page with the button's form index. From that index run_pages works out the next page,
// passing over pages whose conditions on other pages' controls fail. WIZARD_CANCELLED tells run
// that the user gave up.
const char* const WIZARD_NO_MORE_PAGES =
    "There are no more applicable wizard windows.  Click the Finish button to complete your configuration.";

namespace {

// The buttons' places after Previous.
constexpr int32_t k_next = 1;
constexpr int32_t k_finish = 2;
// Control events that activate a field.
constexpr int32_t k_event_activate = 4;
constexpr int32_t k_event_choose = 7;
// The message box of "no more pages".
constexpr uint32_t k_no_more_flags = 0x1A00000;

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The field's text: UTF-8 for a UTF-16 editbox.
std::string field_text(Control* c, String* wide_out)
{
    // The wide_out string is set for a wide editbox and for nothing else, which is how
    // field_message tells the two kinds apart.
    if (auto* e = dynamic_cast<Editbox*>(c); e && e->wide()) {
        const std::u16string u = e->units_get();
        if (wide_out)
            wide_out->set_w(u.data(), int(u.size()));
        std::string out;
        for (size_t i = 0; i < u.size(); ++i) {
            uint32_t ch = u[i];
            // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, written below as the bytes F0 9F 98 80.
            if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
                ch = 0x10000 + ((ch - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
                ++i;
            }
            if (ch < 0x80) {
                out += char(ch);
            } else if (ch < 0x800) {
                out += char(0xC0 | (ch >> 6));
                out += char(0x80 | (ch & 0x3F));
            } else if (ch < 0x10000) {
                out += char(0xE0 | (ch >> 12));
                out += char(0x80 | ((ch >> 6) & 0x3F));
                out += char(0x80 | (ch & 0x3F));
            } else {
                out += char(0xF0 | (ch >> 18));
                out += char(0x80 | ((ch >> 12) & 0x3F));
                out += char(0x80 | ((ch >> 6) & 0x3F));
                out += char(0x80 | (ch & 0x3F));
            }
        }
        return out;
    }
    String t;
    c->text_get(t);
    return text_of(t);
}

bool list_has_selection(Control* c)
{
    if (auto* l = dynamic_cast<Listbox*>(c))
        return l->has_selection() != 0;
    return false;
}

String string_of(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// The message for the first validation bit the text fails; null when it
// passes them all.
const char* field_message(Control* c, uint32_t flags)
{
    String wide;
    const std::string text = field_text(c, &wide);
    const bool is_wide = wide.length > 0;
    // Empty and blank differ for a text of spaces alone: the path and filename syntax tests still
    // look at it, while the tests that a file or folder exists pass it over.
    const bool empty = text.empty();
    const bool is_blank = blank(text);
    if (flags & WIZARD_REQUIRED) {
        if (c->type_get() == CONTROL_TYPE_LISTBOX) {
            if (!list_has_selection(c))
                return "A selection must be made.";
        } else if (is_blank) {
            return "This field cannot be left blank.";
        }
    }
    if ((flags & WIZARD_NO_SPACES) && text.find_first_of(" \r\n\t") != std::string::npos)
        return "This field cannot contain spaces.";
    // An empty address fails even when WIZARD_REQUIRED is not set, unlike an empty domain or path
    // below.
    if (flags & WIZARD_EMAIL) {
        bool good = !empty;
        if (good) {
            if (auto* e = dynamic_cast<Editbox*>(c); e && e->wide())
            {
                String encoded;
                rfc2047_encode(wide, encoded);
                good = email_address_is_valid(encoded);
            }
            else
                good = email_address_is_valid(string_of(text));
        }
        if (!good)
            return "This field must contain a valid email address.";
    }
    if ((flags & WIZARD_DOMAIN) && !is_blank && !domain_name_is_valid(text.c_str(), DOMAIN_NO_IPV4))
        return "This field must contain a valid domain name.";
    if ((flags & WIZARD_DOMAIN_LIST) && !domain_list_is_valid(text.c_str()))
        return "This field must contain a valid domain name.";
    if ((flags & WIZARD_DOMAIN_OR_IP) && !is_blank && !domain_name_is_valid(text.c_str(), 0))
        return "This field must contain a valid domain name or IP address.";
    if ((flags & (WIZARD_FILE_PATH | WIZARD_FILE_EXISTS)) && !empty &&
        !(is_wide ? path_is_valid_w(0, wide) : path_is_valid(0, string_of(text))))
        return "This filepath is not legal syntax.";
    if ((flags & WIZARD_FILE_NAME) && !empty &&
        !(is_wide ? file_name_is_valid_w(wide) : file_name_is_valid(string_of(text))))
        return "This filename is not legal syntax.";
    if ((flags & WIZARD_PATH) && !empty && !(is_wide ? path_is_valid_w(0x80, wide) : path_is_valid(0x80, string_of(text))))
        return "This path is not legal syntax.";
    if ((flags & WIZARD_FILE_EXISTS) && !is_blank && !path_exists(text.c_str()))
        return "This file does not exist.";
    if ((flags & WIZARD_FOLDER_EXISTS) && !is_blank && !folder_exists(text.c_str()))
        return "This folder does not exist.";
    // Digits alone are accepted, with at least one that is not 0: "007" passes, while "000", "-5"
    // and "5 " do not. There is no upper limit, so a caller that converts the text must handle
    // large numbers.
    if ((flags & WIZARD_POSITIVE) && !is_blank) {
        for (char ch : text)
            if (ch < '0' || ch > '9')
                return "This field can only contain digits.";
        const size_t first = text.find_first_not_of('0');
        if (first == std::string::npos)
            return "This field must contain a positive integer.";
    }
    return nullptr;
}

} // namespace

// --- WizardWindow ---

WizardWindow::WizardWindow()
{
    // No Exit in its window menu: the page ends through its buttons.
    flags_set(WINDOW_NO_EXIT | WINDOW_NO_CLOSE);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

// Records the description without parsing it: the control does not exist until controls_build.
WizardControl* WizardWindow::field_add(const char* description, uint32_t flags, uint32_t form_flags)
{
    WizardControl f;
    f.description = String::from_cstr(description ? description : "");
    f.flags = flags;
    f.form_flags = form_flags;
    controls.push_back(f);
    return &controls.back();
}

WizardControl* WizardWindow::control_add(Control* control, uint32_t form_flags, uint32_t flags)
{
    WizardControl f;
    f.control = control;
    f.flags = flags;
    f.form_flags = form_flags;
    controls.push_back(f);
    return &controls.back();
}

CheckboxControl* WizardWindow::checkbox_add(const char* text)
{
    auto* c = new CheckboxControl();
    c->text_set(text ? text : "");
    control_add(c, FORM_NEW_ROW, 0);
    return c;
}

ComboboxControl* WizardWindow::combobox_add()
{
    auto* c = new ComboboxControl();
    control_add(c, 0, WIZARD_REQUIRED | WIZARD_POSITIVE);
    return c;
}

Editbox* WizardWindow::editbox_add(uint32_t flags)
{
    auto* c = new Editbox();
    control_add(c, 0, flags);
    return c;
}

TextControl* WizardWindow::text_add(const char* text, uint32_t form_flags)
{
    auto* c = new TextControl();
    c->text_set(text ? text : "");
    control_add(c, form_flags, 0);
    return c;
}

TextControl* WizardWindow::title_add(const char* text)
{
    TextControl* c = text_add(text, FORM_NEW_ROW);
    c->title_style_set();
    return c;
}

// Call it after the last field is added. Each field gets the index it has in the form, which is
// the number that the page conditions, check_set and end() work with.
void WizardWindow::controls_build()
{
    form.clear();
    for (WizardControl& f : controls) {
        if (f.control) {
            form.control_add(f.control, f.form_flags);
            f.form_index = form.count() - 1;
            continue;
        }
        int32_t at = 0;
        String message;
        const std::string text = text_of(f.description);
        // A description that does not parse ends in fatal_error. A good one has put its control at
        // the end of the form, where the next lines fetch it.
        if (!description_parse(text.c_str(), &at, &message))
            fatal_error("Error in wizard control specification:\r\n\r\n%s", text_of(message).c_str());
        f.form_index = form.count() - 1;
        f.control = form.control_get(f.form_index);
    }
    bool stretches = false;
    for (int i = 0; i < form.count(); ++i) {
        Control* c = form.control_get(i);
        stretches |= c && c->flag_test(CONTROL_LAYOUT_FILL);
    }
    if (!stretches)
        form.spacer_add(0.7);
    // The four buttons must stay last and in this order. With Previous at index 5, Next is 6,
    // Finish 7 and Cancel 8 of a count of 9: k_next and k_finish count from Previous,
    // button_pressed takes count - 1 for Cancel and control_event takes count - 3 for Next.
    form.button_divider_add();
    ButtonControl* previous = form.button_add(FORM_OK_ROW, "Previous");
    previous_button = form.count() - 1;
    previous->tips_set(nullptr, "Go back to the previous window.", "Alt+Left", 0);
    previous->glyph_set(27);
    ButtonControl* next = form.button_add(0, "Next");
    next->tips_set(nullptr, "Continue to the next window.", "Alt+Right", 0);
    next->default_set();
    next->glyph_set(23);
    ButtonControl* finish = form.button_add(0, "Finish");
    finish->tips_set(nullptr, "Save all settings and exit the wizard.", nullptr, 0);
    finish->icon_borrow(stock_image(STOCK_IMAGE_OK));
    ButtonControl* cancel = form.button_add(0, "Cancel");
    cancel->tips_set(nullptr, "Discard any changes and exit the wizard.", nullptr, 0);
    cancel->icon_borrow(stock_image(STOCK_IMAGE_CANCEL));
}

// Makes this page depend on the control at form index 2 of the given page being checked;
// page_skipped does the test. Replaces any earlier list of controls.
void WizardWindow::depends_on_checkbox_page(int32_t page)
{
    if_any_page = page;
    if_any_controls = {2};
}

bool WizardWindow::checkbox_checked(int32_t i) const
{
    Control* c = form.control_get(i);
    return c && c->checked_get();
}

void WizardWindow::check_set(int32_t i, bool on)
{
    Control* c = form.control_get(i);
    if (!c)
        return;
    auto* box = dynamic_cast<CheckboxControl*>(c);
    if (!box)
        return;
    auto* radio = dynamic_cast<RadioControl*>(c);
    if (!hwnd && radio) {
        // Before the page has a window the radio group is kept by hand.
        for (int k = 0; k < form.count(); ++k) {
            auto* other = dynamic_cast<RadioControl*>(form.control_get(k));
            if (other && other != radio && other->group == radio->group)
                other->checked_set(false, CHECKED_SET_QUIET);
        }
        radio->checked_set(true, CHECKED_SET_QUIET);
        return;
    }
    box->checked_set(on, 0);
}

ButtonControl* WizardWindow::button_at(int32_t n) const
{
    Control* c = form.control_get(n);
    return c && c->type_get() == CONTROL_TYPE_BUTTON ? static_cast<ButtonControl*>(c) : nullptr;
}

ButtonControl* WizardWindow::next_button() const { return button_at(previous_button + k_next); }

ButtonControl* WizardWindow::previous_button_get() const { return button_at(previous_button); }

// Goes through the fields in the order they were added and stops at the first that fails; bad is
// left alone when all pass. Disabled fields are not tested, so a field that does not apply cannot
// hold up the page.
const char* WizardWindow::validate(Control** bad) const
{
    for (const WizardControl& f : controls) {
        Control* c = f.control;
        if (!c || c->flag_test(CONTROL_DISABLED))
            continue;
        if (const char* m = field_message(c, f.flags)) {
            if (bad)
                *bad = c;
            return m;
        }
    }
    return nullptr;
}

void WizardWindow::on_create()
{
    DialogWindow::on_create();
    if (create_callback.function && is_valid(this))
        create_callback.function(wizard, this, create_callback.argument);
}

bool WizardWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Alt must be held without Shift or Ctrl, and the page must have been built. Alt+Enter or
    // Alt+Right stands for Next, Alt+Left for Previous; other keys go to the base class.
    if ((modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT)) == KEY_MOD_ALT && previous_button >= 0) {
        int32_t n = -1;
        if (key == int32_t(KEY_ENTER) || key == int32_t(KEY_RIGHT))
            n = previous_button + k_next;
        else if (key == int32_t(KEY_LEFT))
            n = previous_button;
        if (n >= 0) {
            ButtonControl* b = button_at(n);
            if (b && !b->flag_test(CONTROL_DISABLED)) {
                const WindowRef self(this);
                b->flash_press();
                if (self.alive())
                    button_pressed(n);
            }
            return true;
        }
    }
    return DialogWindow::key_hook(key, modifiers);
}

void WizardWindow::control_event(Control* control, int32_t event)
{
    if (event == k_event_activate || event == k_event_choose) {
        for (const WizardControl& f : controls)
            if (f.control == control && (f.flags & WIZARD_AUTO_NEXT)) {
                // This is the index of Next, but end() is called directly: validate, on_ok,
                // on_next and the callbacks are not run for this step.
                end(form.count() - 3);
                return;
            }
    }
    DialogWindow::control_event(control, event);
}

void WizardWindow::radio_changed(Control* c, bool on)
{
    DialogWindow::radio_changed(c, on);
    if (is_valid(this))
        enable_states_update();
}

void WizardWindow::checkbox_changed(Control* c, bool on)
{
    DialogWindow::checkbox_changed(c, on);
    if (!is_valid(this))
        return;
    enable_states_update();
    if (wizard && is_valid(this))
        wizard->check_changed(c, on);
}

bool WizardWindow::control_command(Control* button)
{
    const int n = form.control_index_of(button);
    if (n < 0 || !button || button->type_get() != CONTROL_TYPE_BUTTON)
        return DialogWindow::control_command(button);
    button_pressed(n);
    return true;
}

// Decides whether a pressed button may end the page. Cancel ends it at once; a registered callback
// replaces the usual handling; Next and Finish pass validate, on_ok and on_next, then on_finish
// for Finish, and each of these can keep the page open; Previous and other buttons end it
// untested.
void WizardWindow::button_pressed(int32_t n)
{
    if (n < 0 || n == form.count() - 1) {
        end(n);
        return;
    }
    if (auto hit = callbacks.find(n); hit != callbacks.end()) {
        if (hit->second.function)
            hit->second.function(wizard, this, hit->second.argument);
        return;
    }
    if (n == previous_button + k_next || n == previous_button + k_finish) {
        Control* bad = nullptr;
        if (const char* message = validate(&bad)) {
            control_message_at_a(bad, message, nullptr, nullptr);
            return;
        }
        // The hooks may close the page, so it is tested again after them before its members are
        // used.
        const WindowRef self(this);
        if (on_ok() || !self.alive())
            return;
        if (wizard && wizard->on_next(this))
            return;
        if (!self.alive())
            return;
        if (n == previous_button + k_finish && wizard && wizard->on_finish())
            return;
        if (!self.alive())
            return;
    }
    end(n);
}

// --- Wizard ---

void Wizard::init(WindowBase* parent_window, const char* title_text)
{
    flags = 0;
    parent = parent_window;
    title = String::from_cstr(title_text ? title_text : "");
    icon = nullptr;
    width_units = 104.0;
    current = -1;
}

// The page takes over name, icon, width and help as they are at this moment, so set them first;
// later changes do not reach pages already made. Its index is its place in pages, by which
// conditions on other pages refer to it.
WizardWindow* Wizard::page_add()
{
    pages.push_back(std::make_unique<WizardWindow>());
    WizardWindow* p = pages.back().get();
    p->wizard = this;
    p->index = int32_t(pages.size()) - 1;
    if (name.length > 0)
        p->title_set(text_of(name).c_str());
    if (icon)
        p->icon_set(icon);
    p->size_request_set(width_units, 19);
    if (help_document.length > 0 || help_topic.length > 0)
        p->help_set(text_of(help_document).c_str(), text_of(help_topic).c_str());
    return p;
}

WizardWindow* Wizard::page_add_fields(const std::vector<std::tuple<const char*, uint32_t, uint32_t>>& fields)
{
    WizardWindow* p = page_add();
    for (const auto& [description, field_flags, form_flags] : fields) {
        if (!description)
            break;
        p->field_add(description, field_flags, form_flags);
    }
    p->controls_build();
    return p;
}

// Answers true when the user cancelled, when there is no parent and when before_run stops the run;
// false after Finish.
bool Wizard::run()
{
    if (!parent)
        return true;
    if (before_run())
        return true;
    values_copy();
    flags &= ~WIZARD_CANCELLED;
    run_pages();
    return (flags & WIZARD_CANCELLED) != 0;
}

// Fills page controls from the controls named as their sources, before the first page is shown.
// How a value is taken depends on the source's type; a source that is missing or no longer valid
// leaves the page's control as it is.
void Wizard::values_copy()
{
    for (auto& page : pages) {
        for (WizardControl& f : page->controls) {
            Control* s = f.source;
            Control* c = f.control;
            if (!s || !c || !Control::is_valid(s))
                continue;
            const uint32_t type = s->type_get();
            // This number in the flags is the value to compare with for a combobox and the column
            // for a table.
            const int32_t value = int32_t(f.flags & WIZARD_SOURCE_VALUE_MASK);
            if ((f.flags & WIZARD_SOURCE_COMPARE) && type == CONTROL_TYPE_COMBOBOX) {
                if (auto* box = dynamic_cast<CheckboxControl*>(c)) {
                    auto* combo = dynamic_cast<ComboboxControl*>(s);
                    // Turns a choice into a check mark: with 3 in the flags the box is checked
                    // when the combobox's selected value is 3, and cleared otherwise.
                    box->checked_set(combo && combo->list.selected_value_get() == value, CHECKED_SET_QUIET);
                }
                continue;
            }
            if (type == CONTROL_TYPE_CHECKBOX || type == CONTROL_TYPE_RADIO) {
                if (s->flag_test(CONTROL_DISABLED) && !(f.flags & WIZARD_SOURCE_EVEN_DISABLED))
                    continue;
                // The comparison acts as an exclusive or: with WIZARD_SOURCE_INVERT a checked
                // source clears the box and an unchecked one checks it.
                if (auto* box = dynamic_cast<CheckboxControl*>(c))
                    box->checked_set(s->checked_get() != ((f.flags & WIZARD_SOURCE_INVERT) != 0), CHECKED_SET_QUIET);
                continue;
            }
            if (type == CONTROL_TYPE_EDITBOX || type == CONTROL_TYPE_LISTBOX || type == CONTROL_TYPE_COMBOBOX) {
                Var v;
                s->value_get(v);
                (void)c->value_set(v);
                continue;
            }
            if (type == CONTROL_TYPE_TABLE) {
                auto* table = dynamic_cast<TableControl*>(s);
                if (!table)
                    continue;
                int32_t row = -1;
                // Takes the current row, or else the first row whose cell in column 0 is not
                // checked. When there is none, row stays -1 and the text is left alone below.
                if (f.flags & WIZARD_SOURCE_CURRENT_ROW) {
                    row = table->current_row;
                } else {
                    for (int r = 0; r < table->row_count() && row < 0; ++r)
                        if (!table->cell_checked_get(r, 0))
                            row = r;
                }
                if (row < 0 || row >= table->row_count())
                    continue;
                std::string text;
                table->cell_text_get(text, row, value);
                c->text_set(text.c_str());
            }
        }
    }
}

// A page is shown when each condition it has holds; a page index out of range switches a condition
// off. A condition on a page that is itself skipped fails, even if its control is still checked,
// so skipping carries on down a chain. Pages must not depend on each other in a ring, since the
// calls might not end.
bool Wizard::page_skipped(int32_t i) const
{
    if (i < 0 || i >= int32_t(pages.size()) || !pages[size_t(i)])
        return true;
    const WizardWindow& p = *pages[size_t(i)];
    const auto in_range = [this](int32_t k) { return k >= 0 && k < int32_t(pages.size()) && pages[size_t(k)]; };
    if (in_range(p.if_checked_page)) {
        if (!pages[size_t(p.if_checked_page)]->checkbox_checked(p.if_checked_control))
            return true;
        // A page may depend on a control of its own; the test against i keeps that from calling
        // itself without end.
        if (p.if_checked_page != i && page_skipped(p.if_checked_page))
            return true;
    }
    if (in_range(p.if_selected_page)) {
        Control* c = pages[size_t(p.if_selected_page)]->form.control_get(p.if_selected_control);
        if (c && c->type_get() == CONTROL_TYPE_LISTBOX && !list_has_selection(c))
            return true;
        if (p.if_selected_page != i && page_skipped(p.if_selected_page))
            return true;
    }
    if (!in_range(p.if_any_page))
        return false;
    if (p.if_any_page != i && page_skipped(p.if_any_page))
        return true;
    // One checked control is enough. With an empty list nothing can match and the page is skipped.
    for (int32_t k : p.if_any_controls)
        if (pages[size_t(p.if_any_page)]->checkbox_checked(k))
            return false;
    return true;
}

// Works from the position alone, so Next stays enabled on a page that has nothing but skipped
// pages after it; run_pages then shows its message.
void Wizard::buttons_enable(WizardWindow& page)
{
    const int32_t last = int32_t(pages.size()) - 1;
    if (ButtonControl* b = page.button_at(page.previous_button))
        b->enabled_set(current > 0);
    if (ButtonControl* b = page.button_at(page.previous_button + k_next))
        b->enabled_set(current < last);
    if (ButtonControl* b = page.button_at(page.previous_button + k_finish))
        b->enabled_set(!(flags & WIZARD_FINISH_ON_LAST_ONLY) || current == last);
}

// Runs until a page is cancelled or finished, a hook stops it or a window is gone. on_page is
// called on arrival: 1 ends the run, 2 goes back to the page just left, other answers show the
// page.
void Wizard::run_pages()
{
    int32_t previous = -1;
    current = 0;
    int32_t r = on_page(0);
    if (r == 1)
        return;
    for (;;) {
        if (r == 2 && previous >= 0)
            current = previous;
        if (current < 0 || current >= int32_t(pages.size()) || !pages[size_t(current)])
            return;
        WizardWindow& page = *pages[size_t(current)];
        buttons_enable(page);
        const std::string caption =
            text_of(title) + " #" + std::to_string(current + 1) + " of " + std::to_string(pages.size());
        if (!page.hwnd && !page.create(parent, caption.c_str()))
            return;
        const WindowRef self(&page);
        page.show();
        const int32_t result = prompt_window_loop(page);
        if (!self.alive())
            return;
        if (result <= 0) {
            flags |= WIZARD_CANCELLED;
            return;
        }
        // The result is the button's form index plus 1, which leaves 0 and below for a page that
        // ended without a button. With Previous at 5, Next ends with 6 and gives 7 - 1 - 5 = 1;
        // Cancel gives 3 and falls to the last branch.
        const int32_t button = result - 1 - page.previous_button;
        int32_t step = 0;
        if (button == 0) {
            step = -1;
        } else if (button == k_next) {
            step = 1;
        } else if (button == k_finish) {
            flags &= ~WIZARD_CANCELLED;
            return;
        } else {
            flags |= WIZARD_CANCELLED;
            return;
        }
        const int32_t left = current;
        int32_t at = current + step;
        // Goes on in the direction of travel: from page 1 with page 2 skipped, Next leads to 3,
        // and Previous from 3 leads back to 1.
        while (at >= 0 && at < int32_t(pages.size()) && page_skipped(at))
            at += step;
        if (at >= int32_t(pages.size())) {
            current = left;
            message_box("Error", WIZARD_NO_MORE_PAGES, k_no_more_flags, parent, icon);
        } else if (at < 0) {
            // No earlier page applies: the user stays where they are.
            current = left;
        } else {
            current = at;
        }
        // Kept for the answer 2 from on_page: after Next from 1 to 3, a 2 for page 3 shows 1
        // again, without another on_page for it.
        previous = left;
        r = on_page(current);
        if (r == 1)
            return;
    }
}

} // namespace kx
