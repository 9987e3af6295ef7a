// The windows of the HTML editor's tools.

#include "client/browser/html_tool_windows.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "client/browser/html_pie_chart.h"
#include "client/browser/html_text_tools.h"
#include "client/browser/html_print.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "draw/kx_interface_menu.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "dialogs/kx_html_validate_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_image.h"
#include "platform/win/pf_win_keystate.h"
#include "window/kx_icon.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_tables.h"
#include "html/kx_html_validate.h"
#include "net/kx_http_request.h"
#include "platform/text/pf_text_string.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>

namespace ostrel {

namespace {

// LABEL_ROW starts a new form row and puts its control in width group 1. FIELD has no new-row bit,
// so the control added next with it continues that row, in width group 2.
constexpr uint32_t LABEL_ROW = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN | (1u << kx::FORM_WIDTH_GROUP_SHIFT);
constexpr uint32_t FIELD = 2u << kx::FORM_WIDTH_GROUP_SHIFT;
// The command id both colour fields of Insert Button send when their colour changes;
// InsertButtonWindow::command answers it by redrawing the preview.
constexpr uint32_t COLOUR_CHANGED = 11383;

// Copies by length and not up to a zero byte, so a zero inside the text does not cut it short.
// Null data or a length of zero gives an empty string.
std::string std_of(const kx::String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// A null control reads as empty text, so callers need not test the pointer first.
std::string text_of(kx::Control* c)
{
    if (!c)
        return std::string();
    kx::String t;
    c->text_get(t);
    return std_of(t);
}

// The colour holds red in its lowest byte, so the bytes are written from the bottom up: 0x0000C0FF
// becomes "#FFC000". The top byte is ignored. Eight characters hold the "#", six digits and the
// ending zero exactly.
std::string hex_html(uint32_t c)
{
    char t[8];
    std::snprintf(t, sizeof t, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return t;
}

std::string upper(std::string s)
{
    // The cast to unsigned char is needed because std::toupper is undefined for a negative value,
    // which a UTF-8 byte above 0x7F would be where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void box(kx::WindowBase* owner, const char* title, const std::string& text, uint32_t flags)
{
    kx::message_box(title, text.c_str(), flags, owner, nullptr);
}

// Shared by the automatic replacement while typing and the Insert Smiley command, both of which
// load their picture list from it. Empty until smiley_folder_set is called.
std::string g_smiley_folder;

// A count with "," between each three digits.
std::string thousands(int32_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the digits still to write are a multiple of three:
        // for 1234567 that is at i = 1 (six left) and i = 4 (three left), giving "1,234,567". The
        // test for "-" keeps -123 from becoming "-,123".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            out += ',';
        out += digits[i];
    }
    return out;
}

// Null stands for the built-in answer window; css_validate makes that choice at the moment it
// shows an answer.
CssAnswerShow g_css_answer_show = nullptr;

// A dialog run modally over owner; true on OK.
bool dialog_ok(kx::DialogWindow& w, kx::WindowBase* owner, const char* title)
{
    // Escape leaves the tool as Cancel does, the document untouched.
    w.flags2 |= kx::WINDOW2_ESCAPE_CLOSES;
    if (!w.create(owner, title))
        return false;
    // The window can be destroyed while its loop handles messages, so the reference is tested
    // before the loop and again after it. The second test matters to the callers: on true they go
    // straight on to read the dialog's controls.
    const kx::WindowRef self(&w);
    w.show();
    return self.alive() && kx::prompt_window_loop(w) == kx::DIALOG_RESULT_OK && self.alive();
}

} // namespace

// ===== Edit Style =====

EditStyleWindow::EditStyleWindow(int32_t selection_kind) : kind(selection_kind)
{
    kx::DialogForm& f = form;
    f.bar_start();
    f.folder_start("Style");
    const char* group = nullptr;
    for (const StyleFieldSpec& s : style_field_specs()) {
        // The captions are compared as text, not as pointers. A box is opened whenever the caption
        // differs from the previous field's, so the fields of one group must stand next to each
        // other in the table; a group split in two would get two boxes with the same caption.
        if (!group || std::string(group) != s.group) {
            if (group)
                f.container_end();
            group = s.group;
            f.group_start(kx::FORM_NEW_ROW, group);
        }
        StyleField field;
        const std::string caption = style_property_caption(s.property);
        field.check = f.checkbox_add(LABEL_ROW | (s.sub ? kx::FORM_INDENT : 0), caption.c_str());
        field.check->text_right_set();
        field.check->tips_set(caption.c_str(), s.help, nullptr, 0);
        // A field gets either a colour edit or a combo box. style_text and settings_exchange tell
        // the two apart by which pointer is set, so a new kind of field has to fill one of them.
        if (s.kind == STYLE_COLOUR) {
            field.colour = f.color_edit_add(FIELD);
        } else {
            field.value = s.kind == STYLE_FONT_FAMILY ? f.font_combobox_add(FIELD) : f.combobox_add(FIELD);
            // Fonts are passed as an empty list, so of the values style_font_values returns only
            // the generic families are added here, on top of what the font combo box offers
            // itself.
            std::vector<std::string> values = s.kind == STYLE_FONT_FAMILY ? style_font_values({}) : style_field_values(s);
            for (const std::string& v : values)
                field.value->entries_add_array(std::vector<const char*>{v.c_str(), nullptr}.data());
        }
        // One entry is added for each spec, in the table's order, so fields[i] belongs to
        // style_field_specs()[i]. settings_exchange relies on that to find each field's key.
        fields.push_back(field);
    }
    if (group)
        f.container_end();
    f.folder_start("Scope");
    // Kind 1 gets the three radio buttons and no element list; other kinds get the list and no
    // radio buttons. The scope methods below test which of the two is there, so they can be called
    // for either kind.
    if (kind == 1) {
        f.text_add(kx::FORM_NEW_ROW, "Choose how the style changes are applied to document.");
        scope_radios[0] = f.radio_add(kx::FORM_NEW_ROW, "Insert <SPAN> tags");
        scope_radios[0]->tips_set("Insert <SPAN> Tags",
                                  "If checked, the new style will be applied by inserting <SPAN>...</SPAN> tags "
                                  "around the selection.",
                                  nullptr, 0);
        scope_radios[1] = f.radio_add(kx::FORM_NEW_ROW, "Insert <DIV> tags");
        scope_radios[1]->tips_set("Insert <DIV> Tags",
                                  "If checked, the new style will be applied by inserting <DIV>...</DIV> tags "
                                  "around the selection.",
                                  nullptr, 0);
        scope_radios[2] = f.radio_add(kx::FORM_NEW_ROW, "Apply to each element");
        scope_radios[2]->tips_set("Apply to Each Element",
                                  "If checked, the new style will be applied directly to each element in the "
                                  "selection.",
                                  nullptr, 0);
        // One button is checked from the start, so there is a choice even if the user never opens
        // the Scope folder. It is the same one scope_choice falls back to.
        scope_radios[0]->checked_set(true);
    } else {
        f.title_add("Parent Elements");
        f.text_add(kx::FORM_NEW_ROW, "Choose which element the style changes are applied to.");
        scope_table = f.check_list_add();
        scope_table->name_set("ScopeTable");
    }
    f.bar_end();
    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
    // settings_exchange does nothing while this path is empty.
    state_file = kx::rovevava_ini_path();
}

EditStyleWindow::~EditStyleWindow() = default;

// The property names are read back from the check boxes' captions, so they arrive title-cased,
// which CSS accepts because property names ignore case. A checked border-top-color set to 0x0000FF
// yields "Border-Top-Color:#FF0000;". Unchecked fields are handed over too, and style_declarations
// leaves them out.
void EditStyleWindow::style_text(std::string& css) const
{
    std::vector<StyleFieldValue> values;
    for (const StyleField& f : fields) {
        StyleFieldValue v;
        v.checked = f.check && f.check->is_checked();
        kx::String t;
        if (f.check)
            f.check->text_get(t);
        v.caption = std_of(t);
        v.value = f.colour ? hex_html(f.colour->color) : text_of(f.value);
        values.push_back(std::move(v));
    }
    css = style_declarations(values);
}

// The index of the checked radio button: 0 for SPAN, 1 for DIV, 2 for each element. It is also 0
// when the window has no radio buttons; style_edit uses the value only for kind 1.
int32_t EditStyleWindow::scope_choice() const
{
    for (int32_t i = 0; i < 3; ++i)
        if (scope_radios[i] && scope_radios[i]->is_checked())
            return i;
    return 0;
}

// Fills the list so that row i stands for elements[i]. The elements are indexes into the host's
// tree, so they must come from the tree as it is now. For a kind 1 window, which has no list,
// nothing happens.
void EditStyleWindow::scope_rows_fill(BrowserHost& host, const std::vector<int32_t>& elements)
{
    if (!scope_table)
        return;
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string name = host.tree().nodes[static_cast<size_t>(elements[i])].name;
        std::string attributes;
        (void)element_attributes_text(host.tree(), elements[i], attributes);
        // Null for a tag name the table does not know; the row then ends after the name and the
        // attributes.
        const kx::HTMLElementInfo* info = kx::html_element_info_find(name.c_str());
        std::string row = upper(name);
        if (!attributes.empty())
            row += "  " + attributes;
        if (info && info->description && *info->description)
            row += "  (" + std::string(info->description) + ")";
        (void)scope_table->entry_add(row.c_str(), static_cast<int32_t>(i), nullptr, 0);
    }
    // The first element starts out checked, so pressing OK without visiting the Scope folder
    // applies the style to elements[0].
    if (!elements.empty())
        (void)scope_table->entry_check_set(0, true);
}

std::vector<size_t> EditStyleWindow::scope_rows_checked() const
{
    std::vector<size_t> out;
    if (!scope_table)
        return out;
    // The row's position is returned, not its stored value. Both equal the index into the elements
    // given to scope_rows_fill as long as the rows stay in the order they were added.
    for (int i = 0; i < scope_table->count(); ++i)
        if (scope_table->entry_is_selected(i))
            out.push_back(static_cast<size_t>(i));
    return out;
}

// One routine both loads and saves, with the direction set in ini.saving, so the keys cannot drift
// apart between the two.
void EditStyleWindow::settings_exchange(bool load)
{
    if (state_file.length == 0)
        return;
    kx::IniSerializer ini;
    ini.file = state_file;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group("HTMLStyleEditor"))
        return;
    (void)position_exchange(&ini, "WindowPos");
    const std::vector<StyleFieldSpec>& specs = style_field_specs();
    for (size_t i = 0; i < fields.size() && i < specs.size(); ++i) {
        // The key keeps the property's colon: "border-top-color:" holds the value and
        // "border-top-color:Checked" the state of its check box. Renaming a property in the table
        // therefore loses what was stored under the old name.
        const std::string key = specs[i].property;
        (void)fields[i].check->value_exchange_keyed((key + "Checked").c_str(), ini);
        if (fields[i].colour)
            (void)fields[i].colour->value_exchange_keyed(key.c_str(), ini);
        if (fields[i].value)
            (void)fields[i].value->value_exchange_keyed(key.c_str(), ini);
    }
}

void style_edit(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    // The selection is examined before the dialog opens, and the same kind then decides the
    // dialog's Scope folder, the element list and the way the style is applied at the end.
    const int32_t kind = h.selection_kind();
    const std::vector<int32_t> elements = kind == 1 ? std::vector<int32_t>() : style_scope_elements(h);
    std::string css;
    int32_t scope = 0;
    std::vector<size_t> rows;
    {
        // The window lives only inside this block. The declarations and the scope are copied out
        // of its controls before it goes, and the document is changed only afterwards. Cancel
        // returns from within the block with the document untouched.
        EditStyleWindow w(kind);
        if (!control.style_editor_help_document.empty())
            w.help_set(control.style_editor_help_document.c_str(), control.style_editor_help_topic.c_str());
        w.scope_rows_fill(h, elements);
        if (!dialog_ok(w, control.window_nearest(), "Edit Style"))
            return;
        w.style_text(css);
        scope = w.scope_choice();
        rows = w.scope_rows_checked();
    }
    if (kind == 1) {
        (void)style_apply_selection(h, css, scope);
    } else {
        // The checked rows are turned back into tree indexes through the element list the rows
        // were made from. With no row checked the list stays empty and is passed on that way.
        std::vector<int32_t> chosen;
        for (const size_t r : rows)
            if (r < elements.size())
                chosen.push_back(elements[r]);
        (void)style_apply_elements(h, css, chosen);
    }
    (void)h.focus_restore(true, true);
}

// ===== Attribute Editor =====

AttributeEditorWindow::AttributeEditorWindow()
{
    // The controls form a chain: the tag list decides what the table shows, and the table decides
    // which attribute the value field edits. Edits travel back into tags through tag_store, so the
    // vector and not the controls holds the result.
    kx::DialogForm& f = form;
    f.text_add(kx::FORM_NEW_ROW, "Tags");
    tag_list = f.list_add(kx::FORM_NEW_ROW);
    f.text_add(kx::FORM_NEW_ROW, "Attribute = Value");
    table = f.list_add(kx::FORM_NEW_ROW);
    table->name_set("Table");
    f.text_add(kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN, "Value:");
    value = f.combobox_add(0);
    f.focus_control = value;
    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT | kx::FORM_BUTTONS_HELP);
    state_file = kx::rovevava_ini_path();
}

AttributeEditorWindow::~AttributeEditorWindow() = default;

// The window takes the tags over, and the lists refer to them by index from then on, so the vector
// must not be reordered or shortened while the window is in use.
void AttributeEditorWindow::tags_set(std::vector<HtmlAttributeEditorTag> t)
{
    tags = std::move(t);
    for (size_t i = 0; i < tags.size(); ++i)
        (void)tag_list->entry_add(upper(tags[i].name).c_str(), static_cast<int32_t>(i), nullptr, 0);
    // The selection has to come first, because tag_show takes the tag to show from
    // tag_list->selected. With no tags both lists stay empty.
    if (!tags.empty()) {
        (void)tag_list->select(0, 0);
        tag_show();
    }
}

// Call tag_store before this when a row may be under edit: shown_row is reset here, and a text
// still standing in the value field would then have no attribute to go to.
void AttributeEditorWindow::tag_show()
{
    shown_tag = tag_list->selected;
    // No attribute is under edit until row_show picks one, and tag_store does nothing while this
    // is -1.
    shown_row = -1;
    table->entries_clear();
    if (shown_tag < 0 || static_cast<size_t>(shown_tag) >= tags.size())
        return;
    // Sorted by the attribute's name; each row's value is its index.
    std::vector<size_t> order(tags[static_cast<size_t>(shown_tag)].attributes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto& attributes = tags[static_cast<size_t>(shown_tag)].attributes;
    // Only the order of the indexes is sorted; the attributes stay where they are. With width at 0
    // and align at 1 the order becomes 1, 0, so the top row carries the value 1. The stable sort
    // leaves equal names in their original order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return attributes[a].name < attributes[b].name; });
    for (const size_t i : order) {
        const std::string row = attributes[i].name + " = " + attributes[i].value;
        (void)table->entry_add(row.c_str(), static_cast<int32_t>(i), nullptr, 0);
    }
    table->relayout(0);
}

void AttributeEditorWindow::row_show(int32_t row)
{
    // When no row is selected shown_row is left alone, so it still matches the text in the value
    // field.
    if (shown_tag < 0 || row < 0 || row >= table->count())
        return;
    // The table is sorted by name, so the row's position is not the attribute's index; the index
    // comes from the entry's stored value.
    shown_row = table->entries[static_cast<size_t>(row)].value;
    const HtmlAttributeEditorAttrib& a = tags[static_cast<size_t>(shown_tag)].attributes[static_cast<size_t>(shown_row)];
    // The drop-down holds the attribute's value list, emptied first.
    value->list.entries_clear();
    // An attribute without suggestions leaves the drop-down empty, and its value can still be
    // typed.
    if (const char* const* suggestions = kx::html_attrib_suggestions(a.index))
        value->entries_add_array(suggestions);
    (void)value->text_set(a.value.c_str());
}

// Takes the value field's text into the attribute shown_tag and shown_row name. These must still
// point at the attribute the text was typed for, so it has to run before either of them moves on.
void AttributeEditorWindow::tag_store()
{
    if (shown_tag < 0 || shown_row < 0 || static_cast<size_t>(shown_tag) >= tags.size())
        return;
    HtmlAttributeEditorAttrib& a = tags[static_cast<size_t>(shown_tag)].attributes[static_cast<size_t>(shown_row)];
    const std::string typed = text_of(value);
    // Only a text that differs sets the changed mark, so selecting an attribute just to look at it
    // leaves it unmarked. Typing the old value back after the change was stored does not remove
    // the mark.
    if (typed != a.value) {
        a.value = typed;
        a.changed = 1;
        // The row is searched for by its stored index, since sorting has separated positions from
        // indexes. It keeps its place, because the sort goes by name and only the value has
        // changed.
        for (int i = 0; i < table->count(); ++i)
            if (table->entries[static_cast<size_t>(i)].value == shown_row) {
                const std::string row = a.name + " = " + a.value;
                (void)table->entry_text_set(i, row.c_str());
            }
    }
}

bool AttributeEditorWindow::list_changed(kx::Listbox* list, int32_t code)
{
    // By now the list already holds the new selection while shown_tag and shown_row still name the
    // old one. The typed value is therefore stored first and the new tag shown second; the other
    // way round the edit would be lost. A report for the tag already shown goes on to the base
    // class.
    if (list == tag_list && tag_list->selected != shown_tag) {
        tag_store();
        tag_show();
        return true;
    }
    if (list == table) {
        // The same order for rows: the value field still belongs to the previous row until
        // row_show refills it.
        tag_store();
        row_show(table->selected);
        return true;
    }
    return DialogWindow::list_changed(list, code);
}

// The value typed last has had no change of selection to store it, so it is stored here, before
// attributes_edit copies the tags out.
bool AttributeEditorWindow::on_ok()
{
    tag_store();
    return false;
}

// Only the window's position is kept between runs; the tags and values belong to the document they
// were read from.
void AttributeEditorWindow::settings_exchange(bool load)
{
    if (state_file.length == 0)
        return;
    kx::IniSerializer ini;
    ini.file = state_file;
    ini.saving = load ? 0 : 1;
    if (ini.begin_group("HTMLAttributeEditor"))
        (void)position_exchange(&ini, "WindowPos");
}

void attributes_edit(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    std::vector<HtmlAttributeEditorTag> tags = attribute_editor_tags_read(h);
    // Without tags there is nothing to edit, so the user gets a message and the window is never
    // built.
    if (tags.empty()) {
        box(control.window_nearest(), "Error", "No HTML tags at the caret were detected.", kx::MESSAGE_BOX_ERROR);
        return;
    }
    {
        AttributeEditorWindow w;
        if (!control.attribute_editor_help_document.empty())
            w.help_set(control.attribute_editor_help_document.c_str(), control.attribute_editor_help_topic.c_str());
        w.tags_set(std::move(tags));
        if (!dialog_ok(w, control.window_nearest(), "Attribute Editor"))
            return;
        // The local vector was moved into the window above, so it has to be refilled while the
        // window still exists. All the tags come back, edited or not, with the changed mark on the
        // attributes that were edited.
        tags = w.tags;
    }
    (void)attribute_editor_apply(h, tags);
    (void)h.focus_restore(true, true);
}

// ===== Insert Button =====

InsertButtonWindow::InsertButtonWindow()
{
    kx::DialogForm& f = form;
    f.title_add("This will insert a button that opens a web page.");
    f.right_text_add(LABEL_ROW, "Text:");
    text = f.editbox_add(FIELD);
    text->limit_set(256);
    f.focus_control = text;
    f.right_text_add(LABEL_ROW, "Link to:");
    link = f.editbox_add(FIELD);
    link->limit_set(16384);
    (void)link->text_set("http://");
    f.right_text_add(LABEL_ROW, "Text color:");
    text_colour = f.color_edit_add(FIELD);
    // The start colour is set quietly and before change_command is assigned, so filling in the
    // field does not pass for a choice by the user. The background below is treated the same way.
    text_colour->color_set(0x000000, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    text_colour->change_command = static_cast<int32_t>(COLOUR_CHANGED);
    f.right_text_add(LABEL_ROW, "Background:");
    background = f.color_edit_add(FIELD);
    background->color_set(0xC0C0C0, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    background->change_command = static_cast<int32_t>(COLOUR_CHANGED);
    f.right_text_add(LABEL_ROW, "Padding:");
    padding = f.editbox_add(FIELD);
    // Three characters at most, so the padding that values() reads from a typed text cannot exceed
    // 999.
    padding->limit_set(3);
    (void)padding->text_set("10");
    padding->tips_set("Padding", "The amount of horizontal margin around the text.", nullptr, 0);
    gradient = f.checkbox_add(kx::FORM_NEW_ROW, "Background is gradient");
    gradient->tips_set("Background Is Gradient",
                       "If checked, the button's background is a color gradient.  If unchecked, the background is a "
                       "solid color.",
                       nullptr, 0);
    shadow = f.checkbox_add(0, "Drop shadow");
    shadow->tips_set("Drop Shadow",
                     "If checked, there is a faint shadow behind the button that gives it a raised appearance.",
                     nullptr, 0);
    small_caps = f.checkbox_add(0, "Small-caps");
    small_caps->tips_set("Small-Caps", "If checked, lower case letters look like upper case letters, but shorter.",
                         nullptr, 0);
    // All three start checked, in line with the defaults in ButtonValues; a change to one place
    // should be made in the other too.
    for (kx::CheckboxControl* c : {gradient, shadow, small_caps})
        c->checked_set(true);
    preview = f.control_new<RoveVavaControl>(kx::FORM_NEW_ROW);
    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
}

InsertButtonWindow::~InsertButtonWindow() = default;

ButtonValues InsertButtonWindow::values() const
{
    ButtonValues v;
    // The mask leaves the plain 0x00BBGGRR value that ButtonValues describes, whatever the control
    // keeps in the top byte.
    v.text_colour = text_colour->color & 0xFFFFFF;
    v.background = background->color & 0xFFFFFF;
    // Taking the first whole number lets a typed unit pass: "10px" gives 10. An empty field gives
    // 0.
    v.padding = first_number(text_of(padding));
    v.gradient = gradient->is_checked();
    v.shadow = shadow->is_checked();
    v.small_caps = small_caps->is_checked();
    return v;
}

// The ostrel:: is needed: inside the class the bare name finds this member, which hides the free
// function and takes no values.
std::string InsertButtonWindow::button_style() const { return ostrel::button_style(values()); }
std::string InsertButtonWindow::link_text() const { return text_of(link); }
std::string InsertButtonWindow::button_text() const { return text_of(text); }

// Builds the page again from the current state of the controls, so it can be called any number of
// times and in any order. The style text is the one button_insert_command later puts into the
// document, so preview and result agree on it.
void InsertButtonWindow::preview_update()
{
    preview_html = button_preview_html(link_text(), button_text(), button_style());
    // The page can only be set once the preview's own window exists. If it cannot be created,
    // preview_html is still brought up to date.
    if (preview && preview->ensure_created())
        (void)preview->html_set(preview_html);
}

// The base class goes first, then the preview is attached to the window, and only then is it given
// its first page.
void InsertButtonWindow::on_create()
{
    DialogWindow::on_create();
    if (preview)
        (void)preview->attach(this);
    preview_update();
}

void InsertButtonWindow::command(int32_t id)
{
    if (id == static_cast<int32_t>(COLOUR_CHANGED)) {
        preview_update();
        return;
    }
    DialogWindow::command(id);
}

// Controls are told apart by pointer, so a new one that affects the button must be added to this
// test or its changes will not reach the preview. A check box is listed both here and in
// checkbox_changed; a second redraw does no harm, as the page is rebuilt from scratch.
void InsertButtonWindow::control_change_after(kx::Control* c)
{
    DialogWindow::control_change_after(c);
    if (c == gradient || c == shadow || c == small_caps || c == text || c == link || c == padding ||
        c == text_colour || c == background)
        preview_update();
}

void InsertButtonWindow::checkbox_changed(kx::Control* c, bool checked)
{
    DialogWindow::checkbox_changed(c, checked);
    if (c == gradient || c == shadow || c == small_caps)
        preview_update();
}

void button_insert_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    // Declared outside the block so that they outlive the window: the button is inserted only
    // after the dialog is gone.
    std::string link;
    std::string text;
    std::string style;
    {
        InsertButtonWindow w;
        if (!dialog_ok(w, control.window_nearest(), "Insert Button"))
            return;
        link = w.link_text();
        text = w.button_text();
        style = w.button_style();
    }
    (void)button_insert(h, link, text, style);
    (void)h.focus_restore(true, true);
}

// ===== Insert Groupbox =====

void groupbox_insert_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    GroupboxValues v;
    std::string title;
    {
        // The form is built here without a class of its own. The control pointers below are used
        // only within this block, so everything the user entered is read out before the block
        // ends.
        kx::DialogWindow w;
        kx::DialogForm& f = w.form;
        f.title_add("This inserts a box around the selected text.");
        f.right_text_add(LABEL_ROW, "Title:");
        kx::Editbox* t = f.editbox_add(FIELD);
        t->tips_set("Title", "This appears in the upper left corner of the groupbox.", nullptr, 0);
        f.focus_control = t;
        f.right_text_add(LABEL_ROW, "Title style:");
        kx::CheckboxControl* bold = f.checkbox_add(FIELD, "Bold");
        bold->tips_set("Bold", "If checked, the title font is thicker.", nullptr, 0);
        bold->checked_set(true);
        kx::CheckboxControl* italics = f.checkbox_add(0, "Italics");
        italics->tips_set("Italics", "If checked, the title font is italicized.", nullptr, 0);
        f.right_text_add(LABEL_ROW, "Padding:");
        kx::ComboboxControl* pad = f.combobox_add(FIELD);
        // The starting value ".5em" is not among these choices, so it is set as text and not
        // selected from the list. Like the other arrays given to entries_add_array, this one must
        // end with a null.
        const char* const pads[] = {"inherit", "0", "10px", "1.5em", nullptr};
        pad->entries_add_array(pads);
        (void)pad->text_set(".5em");
        pad->tips_set("Padding", "This determines the margin around the content of the groupbox.", nullptr, 0);
        f.right_text_add(LABEL_ROW, "Border thickness:");
        kx::Editbox* thick = f.editbox_add(FIELD);
        (void)thick->text_set("1");
        thick->tips_set("Border Thickness", "The width of the groupbox border, in pixels.", nullptr, 0);
        f.text_add(0, "pixels");
        w.standard_buttons_add(6);
        if (!dialog_ok(w, control.window_nearest(), "Insert Groupbox"))
            return;
        // Reached only on OK. The values are taken as typed; groupbox_attributes below turns them
        // into attribute text.
        title = text_of(t);
        v.bold = bold->is_checked();
        v.italics = italics->is_checked();
        v.padding = text_of(pad);
        v.thickness = text_of(thick);
    }
    std::string legend;
    std::string fieldset;
    groupbox_attributes(v, legend, fieldset);
    (void)h.groupbox_insert(title.c_str(), legend.c_str(), fieldset.c_str());
    (void)h.focus_restore(true, true);
}

// ===== Insert Smiley =====

void smiley_folder_set(const std::string& folder) { g_smiley_folder = folder; }
// The reference is to the shared string itself, so a later smiley_folder_set shows through it.
// Copy the text if it has to stay as it is.
const std::string& smiley_folder() { return g_smiley_folder; }

bool RoveVavaControl::auto_smiley_check()
{
    // The suppression holds for a single check. It is used up here, ahead of the other tests, so
    // it does not linger even when the feature is off or the document is not ready.
    if (auto_smiley_suppressed_) {
        auto_smiley_suppressed_ = false;
        return false;
    }
    // The flags are tested before the picture list is loaded, so typing costs little when the
    // feature is switched off.
    if (!auto_smiley_available_ || !auto_smiley_ || !host_.is_ready())
        return false;
    // Missing pictures are no error while typing.
    if (!smiley_list_load(g_smiley_folder))
        return false;
    return auto_smiley_replace(host_);
}

namespace {

class SmileyPicker : public kx::DialogWindow {
public:
    std::vector<kx::ButtonControl*> buttons;
    // Stays -1 until a smiley is clicked, so leaving the dialog in another way can be told apart
    // from choosing the first one, which is 0.
    int32_t chosen = -1;
    bool control_command(kx::Control* button) override
    {
        // buttons[i] belongs to the picture at i in smiley_list(), so the position found here is
        // also the picture's index. A button that is not in the vector, such as Cancel, goes to
        // the base class.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == button) {
                // The dialog's result is the entry's number plus one.
                chosen = static_cast<int32_t>(i);
                end(chosen);
                return true;
            }
        return DialogWindow::control_command(button);
    }
};

} // namespace

void smiley_insert_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    // The command was asked for outright, so unlike the check while typing it reports missing
    // pictures and names the folder it looked in.
    if (!smiley_list_load(g_smiley_folder)) {
        box(control.window_nearest(), "Error", "The smilies are missing from this directory:  " + g_smiley_folder,
            kx::MESSAGE_BOX_ERROR);
        return;
    }
    const std::vector<std::string>& list = smiley_list();
    std::string path;
    {
        SmileyPicker w;
        // The form is handed bare pointers, so this vector owns the icons while the dialog runs.
        // Each icon is allocated on its own, which keeps its address the same when the vector
        // grows.
        std::vector<std::unique_ptr<kx::Icon>> icons;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string label = smiley_label(list[i]);
            auto icon = std::make_unique<kx::Icon>();
            kx::Image image;
            kx::DIB dib;
            // A picture that cannot be read leaves its icon unassigned, but its button is still
            // added. Skipping it would shift the later buttons against the list, and a click would
            // insert the wrong picture.
            if (kx::image_object_load_file(image, kx::String::from_cstr(list[i].c_str()), 0) &&
                kx::image_to_dib(image, dib, 32))
                icon->dib_assign(dib);
            // Every fifth button starts a new row: twelve pictures make rows of five, five and
            // two.
            w.buttons.push_back(w.form.small_button_add(i % 5 == 0 ? kx::FORM_NEW_ROW : 0, label.c_str(), icon.get()));
            icons.push_back(std::move(icon));
        }
        w.form.divider_add(kx::FORM_NEW_ROW);
        (void)w.form.cancel_button_add(kx::FORM_NEW_ROW);
        // The keys choose from the first smiley on, as a click would.
        if (!w.buttons.empty())
            w.form.focus_control = w.buttons.front();
        if (!w.create(control.window_nearest(), "Insert Smiley"))
            return;
        const kx::WindowRef self(&w);
        w.show();
        if (!self.alive() || kx::prompt_window_loop(w) < 1 || w.chosen < 0)
            return;
        path = list[static_cast<size_t>(w.chosen)];
    }
    (void)h.image_insert(path.c_str(), 0, "height: 1em; vertical-align: middle");
    (void)h.focus_restore(true, true);
}

// ===== Spell check =====

int32_t spell_check_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    // This edit box takes no text; it is here only to open the spell checker. If that fails the
    // walk does not start.
    kx::Editbox opener;
    if (!h.is_ready() || !opener.spell_check_open(control.window_nearest()))
        return 12915;
    // The walk hands over a word and waits for the answer, so a new window is made for each call.
    // The selection is scrolled into view and messages are pumped first, because the window's
    // place is worked out from where the word then stands.
    const SpellRun run = spell_check_walk(h, [&](const std::u16string& word) {
        (void)h.selection_scroll_into_view();
        (void)kx::messages_pump_no_input();
        kx::SpellCheckWindow w;
        // The window asks to stand beside the word, not over it.
        kx::WindowBase* owner = control.window_nearest();
        kx::Rect at;
        if (owner && control.selection_rect_window_get(at)) {
            // The word's rectangle is widened on all four sides by the shadow size and converted
            // to screen coordinates after that, so the widening is converted along with it. A
            // shadow of 8 turns 100, 50, 160, 70 into 92, 42, 168, 78.
            const int32_t grow = owner->shadow_size_get();
            at = kx::Rect(at.left - grow, at.top - grow, at.right + grow, at.bottom + grow);
            owner->rect_to_screen_scaled(at);
            w.rect_request_set(at);
        }
        kx::String wide;
        // The length is given in UTF-16 units, not in bytes.
        wide.set_w(word.data(), static_cast<int>(word.size()));
        w.word_set_w(wide);
        // The list belongs to this code and must go back through speller_free, which happens once
        // the window has been given it. Null means there is nothing to suggest, and the window
        // opens without a list.
        if (char* similar = kx::speller_find_similar_w(wide)) {
            w.suggestions_set(similar);
            kx::speller_free(similar);
        }
        SpellAnswer a;
        a.result = w.run(control.window_nearest());
        a.edited = w.word_field.units_get();
        // When the window answers 12910 for a word the speller accepts, the user gets a message
        // and the answer becomes 12912, so the walk does not receive 12910 for such a word.
        if (a.result == 12910 && !kx::speller_is_misspelled_w(wide)) {
            box(control.window_nearest(), "Error", "The word \"" + kx::pf_utf8_string(word) + "\" is already in the dictionary.",
                0x800000);
            a.result = 12912;
        }
        return a;
    });
    (void)h.focus_restore(true, false);
    // The closing message appears only when the walk ran to its end and found nothing. A walk that
    // was stopped, or one that showed words along the way, ends without it.
    if (run.misspelled == 0 && !run.stopped) {
        box(control.window_nearest(), "Spell Check",
            "Spell check completed on " + thousands(run.words) + " words.  No misspelled words found.", 0x1000000);
    }
    return run.result;
}

// ===== Date and time =====

void date_time_insert_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    // The chooser is a slot that may be empty; the command then does nothing.
    const auto chooser = kx::dialog_slots().datetime_format_choose;
    if (!h.is_ready() || !chooser)
        return;
    // The clock is read once, before the chooser opens, and the same object is formatted
    // afterwards. The clock is not read again when the text is inserted.
    kx::DateTime now;
    now.set_now();
    kx::String pattern;
    if (!chooser(control.window_nearest(), pattern, now) || pattern.length == 0)
        return;
    kx::String text;
    now.format(text, pattern.data);
    // The begin and the end must stay paired around the insertion, with no return between them;
    // the insertion is then undone as one step under this name.
    h.undo_unit_begin("Insert Date/Time");
    (void)h.text_insert(std_of(text));
    h.undo_unit_end();
    (void)h.focus_restore(true, true);
}

// ===== View Source, View in Browser =====

ViewSourceWindow::ViewSourceWindow() = default;

// on_create gave the window the address of menus, so the bar is taken off before the members are
// destroyed.
ViewSourceWindow::~ViewSourceWindow() { menu_bar_set(nullptr); }

void ViewSourceWindow::on_create()
{
    TextWindow::on_create();
    // The bar is filled completely before menu_bar_set hands it to the window at the end. The ids
    // 16317 and 16343 are answered by command() below; the others are passed on to TextWindow.
    kx::MenuBar* bar = &menus;
    kx::Menu* file = bar->menu_add("&File", nullptr);
    (void)file->option_add("Save &as\tCtrl+Shift+S", 11394, nullptr, 0);
    (void)file->option_add("&Print\tCtrl+P", 11467, nullptr, 0);
    (void)file->option_add("E&xit\tEsc", 11140, nullptr, 0);
    kx::Menu* edit = bar->menu_add("&Edit", nullptr);
    (void)edit->option_add("Search\tCtrl+F", 11182, nullptr, 0);
    (void)edit->option_add("Continue search\tF3", 11173, nullptr, 0);
    edit->separator_add();
    (void)edit->option_add("Copy\tCtrl+C", 11219, nullptr, 0);
    (void)edit->option_add("Deselect\tCtrl+D", 11006, nullptr, 0);
    (void)edit->option_add("Select all\tCtrl+A", 11184, nullptr, 0);
    kx::Menu* tools = bar->menu_add("&Tools", nullptr);
    (void)tools->option_add("S&peak\tAlt+Shift+S", 11407, nullptr, 0);
    (void)tools->option_add("&Statistics\tCtrl+S", 11380, nullptr, 0);
    (void)tools->option_add("Validate &HTML", 16317, nullptr, 0);
    (void)tools->option_add("Validate &CSS", 16343, nullptr, 0);
    (void)kx::interface_menu_add(bar);
    (void)WindowBase::window_menu_add(bar);
    menu_bar_set(bar);
}

void ViewSourceWindow::command(int32_t id)
{
    if (id == 16317) {
        kx::html_validate_show(text_part());
        return;
    }
    if (id == 16343) {
        // The text is read from the window at the time of the command, and null data is sent as an
        // empty sheet.
        kx::String t;
        text_part().text_get(t);
        css_validate(this, t.data ? t.data : "");
        return;
    }
    TextWindow::command(id);
}

void view_source_command(RoveVavaControl& control, bool shift_held)
{
    std::string text;
    if (!source_text_get(control, text, shift_held) || text.empty())
        return;
    ViewSourceWindow w;
    (void)w.run(control.window_nearest(), "View Source", text.c_str(), 0x40);
}

void view_in_browser_command(RoveVavaControl& control)
{
    std::string text;
    if (!source_text_get(control, text, false) || text.empty())
        return;
    // A 0600 file in the user's own temporary folder, gone at exit.
    kx::String path = kx::temp_file_name_ext_w(u"htm");
    kx::String data;
    data.set(text.data(), static_cast<int>(text.size()));
    // The write is tried only when a file name was obtained, and file_write_string_w reports
    // success as 0.
    bool ok = path.length > 0 && kx::file_write_string_w(path.data_w(), data) == 0;
    // The file is put down for deletion even if the write failed, so a partly written one goes
    // too. It cannot be deleted right here, because the browser opens it on its own time after
    // this function has returned.
    if (path.length > 0)
        kx::file_delete_at_exit_w(path.data_w());
    if (ok)
        ok = kx::shell_open_in_w(path, kx::String(), 1);
    if (!ok) {
        // The length of a wide string counts bytes, so it is halved to get UTF-16 units: a path of
        // 20 units has a length of 40.
        const std::string shown = path.length > 0 ? kx::pf_utf8_string(path.data_w(), static_cast<size_t>(path.length / 2)) : "";
        box(control.window_nearest(), "Error", "Failed to open temporary file:\r\n" + shown, 0xA00000);
    }
}

// ===== The Browser window =====

BrowserWindow::BrowserWindow() { size_fraction_set(0.8); }

BrowserWindow::~BrowserWindow() = default;

bool BrowserWindow::open(kx::WindowBase* parent, const char* title, const std::string& html, uint32_t flags)
{
    // Parent, title and style are set before native_apply, which puts them into effect, and the
    // control can be attached only after that. A false return can come from any of these steps or
    // from loading the page.
    parent_set(parent);
    text_store(this->title, title ? title : "");
    style = kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SYSTEM_MENU | kx::WINDOW_STYLE_MAXIMIZE_BOX |
            kx::WINDOW_STYLE_MINIMIZE_BOX | kx::WINDOW_STYLE_SIZING_BORDER;
    if (!native_apply())
        return false;
    if (title)
        caption_text_set(title);
    if (!control.attach(this))
        return false;
    // The flags are bits: 1 skips the stored position, 2 leaves the window unshown, and 4 clears
    // the download flag 0x10 that is set otherwise. html_print passes 7, which is all three.
    if (!(flags & 1u))
        (void)settings_exchange(true);
    // The page shows what the view's cleaner lets through; scripts never run.
    if (!(flags & 4u))
        control.host().download_flags_set(control.host().download_flags() | 0x10u);
    else
        control.host().download_flags_set(control.host().download_flags() & ~0x10u);
    // Both the flags and the layout are settled before html_set below, so the page loads with the
    // right flags and into a control that already has its size.
    control.host().download_flags_refresh();
    if (!(flags & 2u)) {
        shown_set(true);
        (void)bring_to_front();
    }
    relayout_now();
    return control.html_set(html) >= 0;
}

void BrowserWindow::layout()
{
    const kx::Rect r = client_rect_get();
    control.rect_set(r);
    control.layout();
}

bool BrowserWindow::settings_exchange(bool load)
{
    kx::IniSerializer ini;
    ini.file = kx::globals_ini_path();
    ini.saving = load ? 0 : 1;
    // The group does not depend on the window's title, so every window of this class shares one
    // stored position.
    if (!ini.begin_group("Browser"))
        return false;
    return position_exchange(&ini, "WindowPosition");
}

void browser_window_show(kx::WindowBase* parent, const std::string& html)
{
    BrowserWindow w;
    if (!w.open(parent, "Unsubscribe And Delete", html, 0))
        return;
    (void)w.run();
}

bool html_print(const std::string& html, const char16_t* header)
{
    if (html.empty())
        return false;
    BrowserWindow w;
    // The window exists only to give the page a view to be laid out in; with flags 7 it is not
    // shown and does not take the stored position.
    if (!w.open(nullptr, "Print HTML", html, 7))
        return false;
    // The view lays the document out as it loads: no wait for a second
    // process to read it.
    const int32_t hr = w.control.host().print_with(header ? header : u"", std::u16string(), 1);
    return hr >= 0;
}

// ===== CSS validation =====

namespace {

// The service's whole address; its path is the one the service answers.
constexpr const char* k_validator_default = "https://jigsaw.w3.org/css-validator/validator";

// The default way to show an answer. It must keep the same signature as CssAnswerShow, because
// css_validate picks between the two in one expression.
void answer_in_browser(kx::WindowBase* parent, const std::string& html)
{
    BrowserWindow w;
    if (!w.open(parent, "Validate CSS", html, 0))
        return;
    (void)w.run();
}

} // namespace

std::string css_validator_address()
{
    const kx::String ini = kx::rovevava_ini_path();
    // The address is read from the ini file on each call, so a change takes effect with the next
    // validation. Without an entry the built-in address is used.
    const kx::String a = kx::ini_read_string("CSSValidator", "Address", k_validator_default, ini.data);
    return std_of(a);
}

void css_validator_address_set(const std::string& address)
{
    const kx::String ini = kx::rovevava_ini_path();
    (void)kx::ini_write_string("CSSValidator", "Address", address.c_str(), ini.data);
}

// Returns the previous function so that a caller can put it back later. Passing null brings back
// the built-in window.
CssAnswerShow css_answer_show_set(CssAnswerShow show)
{
    const CssAnswerShow old = g_css_answer_show;
    g_css_answer_show = show;
    return old;
}

std::string css_answer_with_base(const std::string& html, const std::string& address)
{
    kx::String doc;
    doc.set(html.data(), static_cast<int>(html.size()));
    const std::string base = "<BASE href=\"" + attribute_value_escape(address) + "\">\r\n";
    kx::String b;
    b.set(base.data(), static_cast<int>(base.size()));
    kx::html_head_insert_at_start(doc, b);
    return std_of(doc);
}

void css_validate(kx::WindowBase* parent, const char* css)
{
    if (!parent)
        return;
    // CR LF line ends; the text is UTF-8 already.
    std::string sheet;
    for (const char* p = css ? css : ""; *p; ++p) {
        // The pair is taken as one line end and its second character skipped; otherwise the "\n"
        // would be met again and the line end doubled. Reading p[1] stays within the string, since
        // *p is not the ending zero. "a\nb\rc" becomes "a\r\nb\r\nc".
        if (*p == '\r' && p[1] == '\n') {
            sheet += "\r\n";
            ++p;
        } else if (*p == '\n' || *p == '\r') {
            sheet += "\r\n";
        } else {
            sheet += *p;
        }
    }
    kx::String form;
    kx::http_form_data(&form, "text", sheet.c_str(), nullptr, nullptr);
    const std::string agent = kx::pf_utf8_string(BrowserHost::browser_user_agent_get());
    // The agent's header line ends with its own CR LF and goes in front, so what http_form_data
    // built follows it unbroken.
    std::string extra = "User-Agent: " + agent + "\r\n" + std_of(form);
    const std::string address = css_validator_address();
    kx::String answer;
    kx::HttpDialogRequest details;
    // An https address: the service's certificate is verified.
    const int code = kx::http_request_with_dialog(parent, address.c_str(), &answer, kx::HTTP_POST, "Validate CSS",
                                                  "Validating...", nullptr, extra.c_str(), nullptr, nullptr, &details);
    // Anything but 200 ends here with a message, so an error page from the service is never shown
    // as a result.
    if (code != 200) {
        char text[512];
        std::snprintf(text, sizeof text, "Unable to perform validation.\r\n\r\nError code %d: %s", code,
                      kx::http_status_text(code));
        box(parent, "Validate CSS", text, kx::MESSAGE_BOX_ERROR);
        return;
    }
    const std::string page = css_answer_with_base(std_of(answer), address);
    (g_css_answer_show ? g_css_answer_show : answer_in_browser)(parent, page);
}

// ===== The commands =====

bool html_tool_window_run(RoveVavaControl& control, int32_t id, int32_t& result)
{
    // Set first, so that the commands without a result of their own report success. Only spell
    // check, image copy and image save overwrite it.
    result = BH_S_OK;
    // True means the id belongs to one of these tools, not that anything was changed: a cancelled
    // dialog or a document that is not ready also gives true.
    switch (id) {
    case 11468: style_edit(control); return true;
    case 11469: attributes_edit(control); return true;
    case 16344: button_insert_command(control); return true;
    case 16330: groupbox_insert_command(control); return true;
    case 16320: smiley_insert_command(control); return true;
    case 11257: result = spell_check_command(control); return true;
    case 11448: date_time_insert_command(control); return true;
    // The key state is negative while the key is held down. It is read here, as the command is
    // dispatched, and passed on as a plain bool.
    case 16329: view_source_command(control, kx::pf_get_key_state(0x10) < 0); return true;
    case 11278: view_in_browser_command(control); return true;
    case 16354: pie_chart_insert(control); return true;
    case 11407: speak_command(control); return true;
    case 11359: symbol_insert_command(control); return true;
    case 16351: result = image_copy_command(control); return true;
    case 16307: result = image_save_command(control); return true;
    // The id is left for the caller to handle; result has been set to BH_S_OK even so.
    default: return false;
    }
}

} // namespace ostrel
