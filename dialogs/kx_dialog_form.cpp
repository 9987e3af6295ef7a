/*
 * Builds a dialog's contents control by control, numbers the controls in the order they are added,
 * and turns their state into text results under the same numbers. The add functions create and set
 * up controls, and control_add puts each into the innermost open container, or into the form's own
 * layout when none is open. The order of calls is therefore the structure: what is added between a
 * start and its end lands inside that container. controls_attach gives the finished controls their
 * window, results_collect reads them, and clear deletes them and empties the form.
 */
#include "dialogs/kx_dialog_form.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_fancy_text.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pages/kx_item_bar.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_dialog_standins.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_texture_browser.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"

#include <cstring>

namespace kx {

namespace {

// A button of a form: a press goes to its window first, which may end the
// dialog by it. A Help button shows its help as every Help button does.
class FormButton : public ButtonControl {
public:
    bool click_hook() override
    {
        // False leaves the press to the button's own handling, so a Help button's press does not
        // reach the window's button_clicked. help_button_add sets this flag.
        if (button_flags & BUTTON_HELP)
            return false;
        // A button without a parent window answers false as well, so a form that is not attached
        // yet does not fail on a press.
        WindowBase* w = parent_get();
        return w && w->button_clicked(this);
    }
};

// The button's title: its text without the first backquote.
void button_title_set(ButtonControl* b, const char* text)
{
    // The text itself keeps its backquote; the title loses one. "Sa`ve" gives the title "Save",
    // and "a``b" gives "a`b", since one mark is erased. Null counts as empty text.
    std::string t = text ? text : "";
    const size_t mark = t.find('`');
    if (mark != std::string::npos)
        t.erase(mark, 1);
    b->title_set(t.c_str());
}

} // namespace

// Prepares the layout before the first control_position_add; clear later resets the same layout.
DialogForm::DialogForm() { control_positions_new(layout); }

// The form owns its controls, those inside containers included, and deletes them through clear.
DialogForm::~DialogForm() { clear(); }

Control* DialogForm::control_find(const char* name)
{
    // An empty name finds nothing, so unnamed controls cannot be matched by accident.
    if (!name || !*name)
        return nullptr;
    const size_t n = std::strlen(name);
    for (int i = 0; i < controls.count; ++i) {
        Control* c = *controls.get(i);
        if (!c)
            continue;
        const String& own = c->name_get();
        // The length is compared first, so memcmp reads no further than the stored name. The match
        // is exact, including case, and of two controls with the same name the one added earlier
        // is returned.
        if (own.length == int(n) && own.data && std::memcmp(own.data, name, n) == 0)
            return c;
    }
    return nullptr;
}

// Does nothing here. control_add calls it for a control that went into the form's own layout, not
// for one inside a container or one added with FORM_NOT_IN_LAYOUT.
void DialogForm::on_control_added(Control*, uint32_t) {}

Control* DialogForm::control_add(Control* control, uint32_t flags)
{
    // A null control still takes a slot, so the numbers of later controls count it. Code that
    // walks the list must expect null entries.
    controls.add(control);
    if (!control)
        return nullptr;
    // The innermost container takes the control and its flags, and the form's layout does not see
    // it. FORM_NOT_IN_LAYOUT is not looked at on this path. The control has its number in the form
    // either way.
    if (!containers.empty()) {
        const FormContainer& open = containers.back();
        switch (open.kind) {
        case FORM_CONTAINER_CHECKBOX:
            static_cast<CheckboxControl*>(open.container)->dependent_add(control, flags);
            break;
        case FORM_CONTAINER_DRAWER:
            // The index names the folder that folder_start opened last; it is 0 until the first
            // call.
            static_cast<DrawerControl*>(open.container)->folder_control_add(open.index, control, flags);
            break;
        case FORM_CONTAINER_GROUP: static_cast<GroupboxControl*>(open.container)->item_add(control, flags); break;
        case FORM_CONTAINER_ITEM_BAR:
            static_cast<ItemBarControl*>(open.container)->item_control_add(open.index, control, flags);
            break;
        default: break;
        }
        return control;
    }
    if (!(flags & FORM_NOT_IN_LAYOUT)) {
        control_position_add(layout, control, flags);
        on_control_added(control, flags);
    }
    return control;
}

void DialogForm::button_zoom_apply(ButtonControl* b)
{
    // button_row is set by button_divider_add, so buttons added before that divider keep their own
    // zoom.
    if (button_row)
        b->text_zoom_set(FORM_BUTTON_ZOOM);
}

// --- The add family ---

IconImageControl* DialogForm::icon_image_add()
{
    return control_new<IconImageControl>(FORM_ICON_IMAGE);
}

ImageControl* DialogForm::icon_add(uint32_t flags, Icon* icon)
{
    auto* c = control_new<ImageControl>(flags);
    c->icon_set(icon);
    c->transparent_set(false);
    return c;
}

ButtonControl* DialogForm::button_add(uint32_t flags, const char* text)
{
    // Creates a FormButton rather than a plain ButtonControl, so that a press reaches the window's
    // button_clicked.
    auto* b = control_new<FormButton>(flags);
    b->text_set(text ? text : "");
    button_title_set(b, text);
    button_zoom_apply(b);
    return b;
}

ButtonControl* DialogForm::button_icon_add(uint32_t flags, const char* text, Icon* icon)
{
    ButtonControl* b = button_add(flags, text);
    b->icon_borrow(icon);
    return b;
}

ButtonControl* DialogForm::ok_button_add(uint32_t flags)
{
    return button_icon_add(flags, "OK", stock_image(STOCK_IMAGE_OK));
}

ButtonControl* DialogForm::cancel_button_add(uint32_t flags)
{
    return button_icon_add(flags, "Cancel", stock_image(STOCK_IMAGE_CANCEL));
}

ButtonControl* DialogForm::help_button_add(uint32_t flags, const char* topic)
{
    ButtonControl* b = button_icon_add(flags, "Help", stock_image(STOCK_IMAGE_HELP));
    // With this flag FormButton's click_hook stands aside and the button shows its help instead of
    // reporting to the window.
    b->button_flags |= BUTTON_HELP;
    b->help_topic_set(topic);
    return b;
}

ButtonControl* DialogForm::exit_button_add()
{
    return button_icon_add(FORM_OK_ROW, "Exit", message_stock_icon("Cancel"));
}

ButtonControl* DialogForm::ok_default_add()
{
    ButtonControl* b = ok_button_add(FORM_OK_ROW);
    // The command is what sets this apart from ok_button_add, which leaves the command untouched.
    b->command = FORM_COMMAND_OK;
    return b;
}

ButtonControl* DialogForm::cancel_default_add()
{
    ButtonControl* b = cancel_button_add(0);
    b->command = FORM_COMMAND_CANCEL;
    return b;
}

ButtonControl* DialogForm::small_button_add(uint32_t flags, const char* text, Icon* icon)
{
    // Unlike button_add, this does not call button_zoom_apply, so a small button keeps its size
    // even in the button row.
    auto* b = control_new<FormButton>(flags);
    b->small_style_apply();
    b->text_set(text ? text : "");
    button_title_set(b, text);
    b->icon_borrow(icon);
    return b;
}

CheckboxControl* DialogForm::checkbox_add(uint32_t flags, const char* text)
{
    auto* c = control_new<CheckboxControl>(flags);
    c->text_set(text ? text : "");
    return c;
}

RadioControl* DialogForm::radio_add(uint32_t flags, const char* text)
{
    auto* c = control_new<RadioControl>(flags);
    c->text_set(text ? text : "");
    return c;
}

CheckListControl* DialogForm::check_list_add()
{
    return control_new<CheckListControl>(FORM_NEW_ROW);
}

Listbox* DialogForm::list_add(uint32_t flags)
{
    auto* c = control_new<Listbox>(flags);
    // The list's value is to be its text; results_collect stores that value as a string.
    c->value_mode = COMBO_STORE_TEXT;
    return c;
}

ComboboxControl* DialogForm::combobox_add(uint32_t flags)
{
    auto* c = control_new<ComboboxControl>(flags);
    c->combo_flags |= COMBO_FIXED_LIST;
    // Called after the flag is set, so that the update works from the fixed-list state.
    c->drop_button_update();
    return c;
}

ComboboxControl* DialogForm::dropdown_list_add(uint32_t flags)
{
    auto* c = control_new<ComboboxControl>(flags);
    c->construct_list();
    return c;
}

ComboboxControl* DialogForm::wide_dropdown_list_add()
{
    ComboboxControl* c = dropdown_list_add(0);
    c->wide_set(true);
    return c;
}

HistoryComboboxControl* DialogForm::history_combobox_add()
{
    return control_new<HistoryComboboxControl>(0);
}

FontComboboxControl* DialogForm::font_combobox_add(uint32_t flags, uint32_t filter)
{
    auto* c = control_new<FontComboboxControl>(flags);
    // The filter has to be in place before list_fill below, which fills the list.
    c->filter = filter;
    c->combo_flags |= COMBO_FIXED_LIST;
    c->list_fill();
    return c;
}

GlyphComboboxControl* DialogForm::glyph_combobox_add(uint32_t flags)
{
    return control_new<GlyphComboboxControl>(flags);
}

ColorEditControl* DialogForm::color_edit_add(uint32_t flags) { return control_new<ColorEditControl>(flags); }

Editbox* DialogForm::editbox_add(uint32_t flags) { return control_new<Editbox>(flags); }

Editbox* DialogForm::editbox_mode2_add(uint32_t flags)
{
    auto* c = control_new<Editbox>(flags);
    c->wide_set();
    return c;
}

FileEditControl* DialogForm::file_edit_add(uint32_t flags) { return control_new<FileEditControl>(flags); }

FileEditControl* DialogForm::file_edit_add_w()
{
    FileEditControl* c = file_edit_add(0);
    c->wide_set(true);
    return c;
}

Editbox* DialogForm::file_list_add(uint32_t flags)
{
    auto* c = control_new<Editbox>(flags);
    c->multiline_set(true);
    return c;
}

FolderEditControl* DialogForm::folder_edit_add(uint32_t flags) { return control_new<FolderEditControl>(flags); }

ScrollbarControl* DialogForm::scroll_add(uint32_t flags)
{
    auto* c = control_new<ScrollbarControl>(flags);
    c->vertical_set(false);
    return c;
}

TableControl* DialogForm::table_add()
{
    return control_new<TableControl>(FORM_NEW_ROW);
}

SpacerControl* DialogForm::spacer_add(double size)
{
    return control_new<SpacerControl>(FORM_NEW_ROW, size);
}

DividerControl* DialogForm::divider_add(uint32_t flags) { return control_new<DividerControl>(flags); }

DividerControl* DialogForm::button_divider_add()
{
    DividerControl* d = divider_add(FORM_NEW_ROW);
    // From here on button_add applies FORM_BUTTON_ZOOM to new buttons.
    button_row = true;
    return d;
}

TextControl* DialogForm::text_add(uint32_t flags, const char* text)
{
    auto* c = control_new<TextControl>(flags);
    c->text_set(text ? text : "");
    return c;
}

TextControl* DialogForm::text_add_w(const char16_t* text)
{
    auto* c = control_new<TextControl>(0);
    c->text_set_w(text ? text : u"");
    return c;
}

TextControl* DialogForm::right_text_add(uint32_t flags, const char* text)
{
    TextControl* c = text_add(flags, text);
    c->layout_text.format_code_set(TEXT_FORMAT_RIGHT);
    return c;
}

TextControl* DialogForm::title_add(const char* text)
{
    TextControl* c = text_add(FORM_NEW_ROW, text);
    c->title_style_set();
    return c;
}

FancyTextControl* DialogForm::fancy_text_add(uint32_t flags, const char* text)
{
    auto* c = control_new<FancyTextControl>(flags);
    c->text_set(text ? text : "");
    return c;
}

TextControl* DialogForm::column_overwrite_warning_add()
{
    TextControl* c = text_add(
        FORM_NEW_ROW, "Warning:  the contents of the column will be overwritten, and there is no undo feature.");
    c->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    return c;
}

TextControl* DialogForm::parent_elements_heading_add()
{
    TextControl* c = text_add(FORM_NEW_ROW, "Parent Elements");
    c->text_zoom_set(1.4);
    return c;
}

Control* DialogForm::texture_picker_add(uint32_t flags) { return control_new<StockTexturePickerControl>(flags); }

// Adds the closing row in a fixed order: spacer, divider, group, OK, Cancel, Help, each part
// governed by its flag. The numbers of the buttons therefore depend on the flags, since spacer,
// divider and group take numbers too. Returns the OK button, so that the caller can adjust it.
ButtonControl* DialogForm::standard_buttons_add(uint32_t flags)
{
    if (flags & FORM_BUTTONS_SPACER)
        spacer_add(0.7);
    // Without the divider button_row is not switched on here, so the buttons are zoomed only if an
    // earlier button_divider_add did it.
    if (!(flags & FORM_BUTTONS_NO_DIVIDER))
        button_divider_add();
    // The frameless group stays open while the buttons are added, so they become its items;
    // container_end below must close it under the same flag.
    if (flags & FORM_BUTTONS_GROUPED)
        group_start(FORM_NEW_ROW, nullptr)->frame_remove();
    ButtonControl* ok = ok_default_add();
    if (flags & FORM_BUTTONS_OK_DEFAULT)
        ok->default_set();
    if (flags & FORM_BUTTONS_BEGIN) {
        // Only the wording changes: the button keeps the OK icon and FORM_COMMAND_OK. Text and
        // title are separate, so both are replaced.
        ok->text_set("Begin");
        button_title_set(ok, "Begin");
    }
    if (!(flags & FORM_BUTTONS_NO_CANCEL))
        cancel_default_add();
    if (flags & FORM_BUTTONS_HELP)
        help_button_add(0, nullptr);
    if (flags & FORM_BUTTONS_GROUPED)
        container_end();
    return ok;
}

// --- Containers ---

GroupboxControl* DialogForm::group_start(uint32_t flags, const char* caption)
{
    auto* g = new GroupboxControl();
    if (caption)
        g->caption_set(caption);
    // A group that is not asked to stretch keeps its natural height.
    if (!(flags & FORM_GROUP_STRETCH))
        g->flags_clear(CONTROL_LAYOUT_FILL);
    // The group is added before it is pushed, so it goes into the container around it; pushed
    // first, it would be added to itself. This order is also what makes nested groups work.
    control_add(g, flags);
    containers.push_back({FORM_CONTAINER_GROUP, g, 0});
    return g;
}

GroupboxControl* DialogForm::plain_group_start()
{
    GroupboxControl* g = group_start(FORM_NEW_ROW, nullptr);
    // group_start clears the fill unless FORM_GROUP_STRETCH is given, so it is turned on again
    // afterwards.
    g->flags_set(CONTROL_LAYOUT_FILL);
    return g;
}

CheckboxControl* DialogForm::checkbox_group_start()
{
    // Opens the checkbox added just before as a container, whose dependents are the controls that
    // follow. If the last control is something else, the result is null and nothing is opened; a
    // container_end made regardless would then close the container outside.
    Control* last = control_last();
    if (!last || last->type_get() != CONTROL_TYPE_CHECKBOX)
        return nullptr;
    auto* box = static_cast<CheckboxControl*>(last);
    containers.push_back({FORM_CONTAINER_CHECKBOX, box, 0});
    return box;
}

DrawerControl* DialogForm::bar_start()
{
    auto* d = control_new<BarDrawer>(FORM_NEW_ROW);
    // Controls go into folders, so folder_start should follow before any control is added.
    containers.push_back({FORM_CONTAINER_DRAWER, d, 0});
    return d;
}

void DialogForm::folder_start(const char* caption)
{
    // Works only while the drawer is the innermost container. With a group still open inside a
    // folder the call does nothing, and later controls keep going into that group.
    if (containers.empty() || containers.back().kind != FORM_CONTAINER_DRAWER)
        return;
    FormContainer& open = containers.back();
    auto* d = static_cast<DrawerControl*>(open.container);
    d->folder_add(caption, nullptr);
    // The new folder is the last one: after the third folder_add the count is 3 and controls go to
    // index 2.
    open.index = d->folder_count_get() - 1;
}

void DialogForm::bar_end()
{
    // Closes the drawer only when it is innermost, whereas container_end closes whatever was
    // opened last.
    if (!containers.empty() && containers.back().kind == FORM_CONTAINER_DRAWER)
        containers.pop_back();
}

void DialogForm::container_end()
{
    if (!containers.empty())
        containers.pop_back();
}

// --- Access by number ---

Control* DialogForm::control_get(int n) const
{
    // Null means a number out of range or a slot that was filled with null.
    if (n < 0 || n >= controls.count)
        return nullptr;
    return *controls.get(n);
}

Control* DialogForm::control_first()
{
    // The position is kept in the form itself, so two walks cannot run at once: starting a second
    // one moves the first.
    cursor_ = -1;
    return control_next();
}

Control* DialogForm::control_next()
{
    // Steps over null slots, so a null answer means the end of the list and not a gap in it.
    while (++cursor_ < controls.count) {
        if (Control* c = *controls.get(cursor_))
            return c;
    }
    return nullptr;
}

Control* DialogForm::control_last() const { return controls.count > 0 ? *controls.get(controls.count - 1) : nullptr; }

int DialogForm::control_index_of(const Control* control) const
{
    if (!control)
        return -1;
    for (int i = 0; i < controls.count; ++i)
        if (*controls.get(i) == control)
            return i;
    return -1;
}

// False tells the caller that there is no control under that number.
bool DialogForm::control_enabled_set(int n, bool enabled)
{
    Control* c = control_get(n);
    if (!c)
        return false;
    c->enabled_set(enabled);
    return true;
}

void DialogForm::control_value_set(int n, const Var& value)
{
    if (Control* c = control_get(n))
        c->value_set(value);
}

int32_t DialogForm::control_int_get(int n) const
{
    Control* c = control_get(n);
    if (!c)
        return FORM_NO_CONTROL;
    // A combobox whose text cannot be typed answers with its value; any other control has its text
    // read as a number from the first character.
    if (c->type_get() == CONTROL_TYPE_COMBOBOX && !c->is_editable_combobox()) {
        Var v;
        c->value_get(v);
        return v.as_int();
    }
    String t;
    c->text_get(t);
    return t.number_at(0);
}

void DialogForm::control_text_set(int n, const char* text)
{
    if (Control* c = control_get(n))
        c->text_set(text ? text : "");
}

void DialogForm::controls_attach(WindowBase* window)
{
    if (!window)
        return;
    // The list holds the controls inside containers too, so they get the window as well.
    // control_add does not set a parent, so controls added to the form later need another call.
    for (int i = 0; i < controls.count; ++i)
        if (Control* c = *controls.get(i))
            c->parent_set(window);
}

void DialogForm::clear()
{
    // The focus pointer and the open containers refer to controls about to be deleted, so they are
    // dropped first.
    focus_control = nullptr;
    containers.clear();
    // The groups let go of their items first: they never own them.
    for (int i = 0; i < controls.count; ++i) {
        Control* c = *controls.get(i);
        if (c && c->type_get() == CONTROL_TYPE_GROUPBOX)
            static_cast<GroupboxControl*>(c)->items_forget();
    }
    // Goes backwards because a container is added before its contents: the contents are deleted
    // first, then the container.
    for (int i = controls.count - 1; i >= 0; --i)
        control_delete(*controls.get(i));
    controls.clear();
    control_positions_reset(layout);
    results.clear();
    // The emptied form numbers its controls from 0 again.
    cursor_ = -1;
}

// --- Results ---

void DialogForm::result_set(int n, const char* text)
{
    String s;
    if (text)
        s.set(text, int(std::strlen(text)));
    result_set_string(n, s);
}

void DialogForm::result_set_string(int n, const String& text)
{
    // Results exist only for numbers that have a control, so a result set before its control is
    // added is dropped.
    if (n < 0 || n >= controls.count)
        return;
    // Fills the gap with empty strings. With no results yet, setting number 3 adds four entries, 0
    // to 3, and then overwrites the last.
    while (results.count <= n)
        results.add(String());
    *results.get(n) = text;
}

String DialogForm::result_get(int n) const
{
    // A control without a stored result reads as empty text, just like an unchecked checkbox.
    if (n < 0 || n >= results.count)
        return String();
    return *results.get(n);
}

// Tests for any text in result 0, not for a true value: a checked box gives "X" and counts as
// true, but a scrollbar at 0 gives "0" and counts as true as well.
bool DialogForm::result_bool_get() const { return result_get(0).length > 0; }

void DialogForm::results_collect()
{
    for (int i = 0; i < controls.count; ++i) {
        Control* c = *controls.get(i);
        if (!c)
            continue;
        // Each result goes under its control's number. Types not listed here are passed over and
        // keep whatever result_set gave them earlier.
        switch (c->type_get()) {
        case CONTROL_TYPE_CHECKBOX:
        // The empty string is written on purpose: it replaces an "X" left by an earlier
        // collection.
        case CONTROL_TYPE_RADIO: result_set(i, c->checked_get() ? "X" : ""); break;
        case CONTROL_TYPE_EDITBOX: {
            auto* e = static_cast<Editbox*>(c);
            result_set_string(i, e->text_raw_get());
            break;
        }
        case CONTROL_TYPE_LISTBOX:
        case CONTROL_TYPE_COMBOBOX:
        case FORM_TYPE_COLOR_EDIT: {
            Var v;
            c->value_get(v);
            result_set_string(i, v.as_string());
            break;
        }
        case CONTROL_TYPE_SCROLLBAR:
            // The scrollbar's position is stored as decimal digits.
            result_set(i, std::to_string(static_cast<ScrollbarControl*>(c)->value).c_str());
            break;
        case CONTROL_TYPE_STOCK_TEXTURE_PICKER:
        case CONTROL_TYPE_GLYPH_COMBOBOX: {
            Var v;
            c->value_get(v);
            // These pickers are stored by the integer form of their value, not by its text.
            result_set(i, std::to_string(v.as_int()).c_str());
            break;
        }
        default: break;
        }
    }
}

} // namespace kx
