// Table Properties and List Properties: the dialogs, the values they open
// with and OK's writing.

#include "client/browser/html_table_windows.h"

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "client/browser/html_dialog_fields.h"
#include "client/browser/html_view_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "core/values/kx_color.h"
#include "core/values/kx_serializer.h"
#include "dialogs/kx_prompt_windows.h"
#include "html/kx_html_color.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// Lets the user edit one table or list element of an HTML document through a modal dialog. A
// command picks the element, a read function turns its attributes and inline style into a plain
// values struct, and the window shows that struct and gives a second one back after OK. The apply
// function then takes both structs, and much of what it writes depends on how they differ, so the
// first must be exactly what was loaded into the window. The constant entry tables are shared by
// reading, filling and collecting, which ties list positions to array indexes.
const char* const TABLE_PROPERTIES_SECTION = "TablePropsWindow";
const char* const LIST_PROPERTIES_SECTION = "ListPropsWindow";

namespace {

// The layout flags of a label cell: it starts a new row, keeps its minimum width and belongs to
// width group 1. The colour checkboxes use the same flags because they stand in the label column.
constexpr uint32_t k_tp_label_row = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN | (1u << kx::FORM_WIDTH_GROUP_SHIFT);
constexpr uint32_t k_tp_check_advance = 0x100;
// The dependency of a control on the nearest checkbox before it.
constexpr uint32_t k_tp_depend_checkbox = 2;

// One row of a dropdown: text is what the user sees, value is what goes into the attribute or
// style. A row's array index is also its list position, so tp_selected_value can go from the
// selection straight back to the value.
struct TpEntry {
    const char* text;
    const char* value;
};

// Alignment lists: matched by text, written as text ("Default": nothing).
const char* const k_tp_aligns[] = {"Default", "Left", "Right", "Center"};
// "Default" has to stay the first row here and in the frame, rules and caption location tables.
// Filling the dialog turns a failed lookup of -1 into index 0, and the empty value there stands
// for an attribute that is not set.
const TpEntry k_tp_border_styles[] = {{"Default", ""},      {"None", "none"},    {"Dotted", "dotted"},
                                      {"Dashed", "dashed"}, {"Solid", "solid"},  {"Groove", "groove"},
                                      {"Ridge", "ridge"},   {"Inset", "inset"},  {"Outset", "outset"}};
const TpEntry k_tp_frames[] = {{"Default", ""},     {"None", "void"},    {"All", "box"},
                               {"Top", "above"},    {"Bottom", "below"}, {"Left", "lhs"},
                               {"Right", "rhs"},    {"Top & Bottom", "hsides"}, {"Left & Right", "vsides"}};
const TpEntry k_tp_rules[] = {{"Default", ""}, {"None", "none"}, {"Columns", "cols"},
                              {"Rows", "rows"}, {"All", "all"},  {"Groups", "groups"}};
const TpEntry k_tp_caption_locations[] = {{"Default", ""}, {"Top", "top"}, {"Bottom", "bottom"}};
// The first row stores "(default)" and not an empty value, because an empty type already has a
// meaning of its own: values_get returns it when nothing is selected, and apply then leaves the
// attribute alone. The values "a" and "A", or "i" and "I", differ only in case.
const TpEntry k_lp_types[] = {{"(default)", "(default)"}, {"Numeric", "1"},          {"Lowercase Letters", "a"},
                              {"Uppercase Letters", "A"}, {"Lowercase Roman", "i"},  {"Uppercase Roman", "I"},
                              {"Solid Disc", "disc"},     {"Hollow Circle", "circle"}, {"Solid Square", "square"}};
const char* const k_lp_positions[] = {"outside", "inside"};

// Changes only the ASCII letters A to Z. Bytes of multi-byte UTF-8 characters pass through
// unchanged, and the result does not depend on the locale.
std::string tp_lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool tp_same_nocase(const std::string& a, const std::string& b) { return tp_lower(a) == tp_lower(b); }

// The entry whose stored value (or text) equals the value without regard
// to case; -1 when none.
template <size_t N>
int tp_find_value(const TpEntry (&entries)[N], const std::string& value)
{
    // An empty value is found too: it equals the value of a "Default" row, so the result is 0 and
    // not -1. For example "HSIDES" in the frame table gives 7, and "dotted dashed" in the border
    // styles gives -1.
    for (size_t i = 0; i < N; ++i)
        if (tp_same_nocase(entries[i].value, value))
            return static_cast<int>(i);
    return -1;
}

template <size_t N>
int tp_find_text(const char* const (&texts)[N], const std::string& text)
{
    // No text in these arrays is empty, so an empty string gives -1 here, unlike in tp_find_value.
    // Callers that want "Default" for both cases test for a result above 0.
    for (size_t i = 0; i < N; ++i)
        if (tp_same_nocase(texts[i], text))
            return static_cast<int>(i);
    return -1;
}

// Tells whether the element is one of up to two tags. The comparison is exact, so callers pass
// upper-case names; a negative index is rejected before the tree is asked, which lets "no element
// found" be passed straight in.
bool tp_tag_is(BrowserHost& host, int32_t element, const char* a, const char* b = nullptr)
{
    std::string tag;
    if (element < 0 || !element_is(host.tree(), element) || element_tag_get(host.tree(), element, tag) != BH_S_OK)
        return false;
    return tag == a || (b && tag == b);
}

// A colour as a table attribute gives it: an HTML colour (#hex, rgb() or
// a name), else decimal red, green and blue; black when it is none.
uint32_t tp_colour_parse(const std::string& text)
{
    const std::string t = dialog_trim(text);
    uint32_t c = kx::html_color_parse_css(t.c_str()).value;
    // The HTML reading goes first and COLOR_NONE is its sign of failure; only then is the text
    // tried as decimal components. The mask keeps the 24 colour bits, so later comparisons are not
    // upset by anything in the top byte.
    if (c != kx::COLOR_NONE)
        return c & 0xFFFFFF;
    kx::Color parsed;
    kx::String s;
    s.set(t.data(), static_cast<int>(t.size()));
    return parsed.parse(s) ? (parsed.value & 0xFFFFFF) : 0;
}

std::string tp_colour_text(uint32_t colour)
{
    // The top byte is masked off before formatting. If the formatter yields no text the result is
    // an empty string, so no std::string is ever built from a null pointer.
    const kx::String html = kx::Color(colour & 0xFFFFFF).html_text();
    return html.data && html.length > 0 ? std::string(html.data, static_cast<size_t>(html.length)) : std::string();
}

// The table's CAPTION child; -1 when none.
int32_t tp_caption_of(const kx::HtmlDocTree& tree, int32_t table)
{
    // Only direct children are searched, so the caption of a table nested in a cell is not
    // mistaken for this one's. Negative child entries are skipped, and the first caption wins.
    // Node names are compared in lower case here, while tp_tag_is works with upper-case tags.
    for (int32_t child : tree.nodes[static_cast<size_t>(table)].children)
        if (child >= 0 && tree.nodes[static_cast<size_t>(child)].name == "caption")
            return child;
    return -1;
}

// A picture or address as the background's full path: a file name made
// absolute against the picker's base folder; an address with a scheme, or
// an empty text, as it is.
std::u16string tp_background_full(kx::FileEditControl& picker)
{
    const std::u16string typed = picker.units_get();
    // Leading spaces and tabs are dropped before the text is examined, so they neither hide an
    // empty entry nor shift the position of the colon tested below.
    size_t a = 0;
    while (a < typed.size() && (typed[a] == u' ' || typed[a] == u'\t'))
        ++a;
    const std::u16string t = typed.substr(a);
    const size_t colon = t.find(u"://");
    if (t.empty() || (colon != std::u16string::npos && colon > 1))
        return t;
    const kx::String full = picker.path_resolve();
    // The string's length is in bytes and a UTF-16 unit takes two, hence the division: a path of 8
    // units has length 16. A null buffer becomes an empty text.
    return full.data ? std::u16string(full.data_w(), static_cast<size_t>(full.length / 2)) : std::u16string();
}

// Adds a dropdown holding one entry per table row, with the row index as the entry's number and
// the row's value stored beside it. It starts on row 0, so the list has a selection even before
// any values are set.
kx::ComboboxControl* tp_list_of(kx::DialogForm& f, const TpEntry* entries, size_t n)
{
    kx::ComboboxControl* c = f.dropdown_list_add(0);
    for (size_t i = 0; i < n; ++i)
        (void)c->entry_add(entries[i].text, static_cast<int32_t>(i), entries[i].value, 0);
    (void)c->select(0);
    return c;
}

// Adds a complete row of label, edit box with spin buttons and the word "pixels". The limit counts
// characters, while the range of 0 to 999 is for the number itself.
kx::Editbox* tp_number_field(kx::DialogForm& f, const char* label, int32_t limit, bool digits_only,
                             const char* tip_title, const char* tip)
{
    f.right_text_add(k_tp_label_row, label);
    kx::Editbox* e = f.editbox_add(0);
    e->spin_buttons_add();
    // Left out for the cell padding, which may also be a percentage: the integer kind is meant for
    // fields that hold nothing but digits.
    if (digits_only)
        e->value_kind = kx::EDIT_VALUE_INTEGER;
    e->range_set(0, 999);
    e->limit_set(limit);
    e->tips_set(tip_title, tip, nullptr, 0);
    (void)f.text_add(kx::LAYOUT_KEEP_MIN, "pixels");
    return e;
}

// The checkbox stands in the label column, its text right-aligned, and
// moves the focus on to its colour picker when checked.
kx::CheckboxControl* tp_colour_check(kx::DialogForm& f, const char* label, const char* tip_title, const char* tip)
{
    kx::CheckboxControl* box = f.checkbox_add(k_tp_label_row, label);
    box->text_right_set();
    box->check_flags |= k_tp_check_advance;
    box->tips_set(tip_title, tip, nullptr, 0);
    return box;
}

std::string tp_selected_value(const kx::ComboboxControl* c, const TpEntry* entries, size_t n)
{
    const int i = c->selected_index();
    // No selection or an index beyond the table gives an empty string, the same as "Default", so
    // callers need no separate error case.
    return i >= 0 && static_cast<size_t>(i) < n ? entries[i].value : std::string();
}

// Loads or saves the window position and the control states in one section of the ini file. Both
// directions run through the same calls, and only the serializer's saving flag tells them apart,
// so what is saved and what is loaded cannot drift apart. With an empty file name nothing happens.
void tp_state_exchange(kx::DialogWindow& w, const kx::String& file, const char* section, bool load)
{
    if (file.length == 0)
        return;
    kx::IniSerializer ini;
    ini.file = file;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(section))
        return;
    (void)w.position_exchange(&ini, "WindowPosition");
    w.controls_exchange(ini);
}

// Runs a dialog modally: true after OK.
bool tp_run(kx::DialogWindow& w, kx::WindowBase* owner, const char* title, const std::function<void()>& fill)
{
    // The fill callback runs only after the window has been created and shown, so the element's
    // values replace whatever the controls held until then. Filling before this call would lose
    // that order.
    if (!w.create(owner, title))
        return false;
    // The reference is taken before show, because the window can be destroyed while it is being
    // shown or while the modal loop runs. It is asked after both.
    const kx::WindowRef self(&w);
    w.show();
    if (!self.alive())
        return false;
    fill();
    // The loop runs first and the liveness test second, so true also promises that the window
    // still exists and the caller may read its controls.
    return kx::prompt_window_loop(w) == kx::DIALOG_RESULT_OK && self.alive();
}

} // namespace

// ===== Table Properties =====

TablePropertiesValues table_properties_read(BrowserHost& host, int32_t table)
{
    // Starts from the struct's defaults. An element that is no table returns them unchanged, and
    // so does each property that is missing or not recognised below.
    TablePropertiesValues v;
    if (!tp_tag_is(host, table, "TABLE"))
        return v;
    const kx::HtmlDocTree& tree = host.tree();
    std::vector<HTML_Attribute> attributes;
    (void)element_attributes_get(tree, table, attributes);
    for (const HTML_Attribute& a : attributes) {
        // Names are lowered and trimmed so that "ALIGN" is recognised. Values keep their case
        // here, and the list lookups ignore it themselves.
        const std::string name = tp_lower(dialog_trim(a.name));
        const std::string value = dialog_trim(a.value);
        int i = -1;
        if (name == "align") {
            // The table's own spelling is stored, so "LEFT" becomes "Left". An unknown word such
            // as "justify" leaves the field empty and the dialog shows "Default"; since apply
            // compares with this same struct, the word stays in the document unless the user picks
            // another entry.
            if ((i = tp_find_text(k_tp_aligns, value)) >= 0)
                v.align = i > 0 ? k_tp_aligns[i] : "";
        } else if (name == "width") {
            v.width = value;
        } else if (name == "height") {
            v.height = value;
        } else if (name == "border") {
            v.border = value;
        } else if (name == "cellpadding") {
            v.cellpadding = value;
        } else if (name == "cellspacing") {
            v.cellspacing = value;
        } else if (name == "rules") {
            if ((i = tp_find_value(k_tp_rules, value)) >= 0)
                v.rules = k_tp_rules[i].value;
        } else if (name == "frame") {
            // HTML gives frame="border" the same meaning as "box", and the list has only one entry
            // for it, so the first is mapped to the second before the lookup.
            if ((i = tp_find_value(k_tp_frames, tp_same_nocase(value, "border") ? "box" : value)) >= 0)
                v.frame = k_tp_frames[i].value;
        }
    }
    std::string text;
    (void)table_attribute_get(tree, table, "bordercolor", text);
    // The checkbox follows the presence of the attribute, not the validity of its colour: a text
    // that is no colour still turns it on, with black as the colour.
    if (!dialog_trim(text).empty()) {
        v.border_color_on = true;
        v.border_colour = tp_colour_parse(text);
    }
    // One string serves all the following queries and their return codes are ignored. Clearing it
    // each time keeps an earlier result from being taken for this attribute's value when the query
    // stores nothing.
    text.clear();
    (void)table_attribute_get(tree, table, "bgcolor", text);
    if (!dialog_trim(text).empty()) {
        v.background_color_on = true;
        v.background_colour = tp_colour_parse(text);
    }
    text.clear();
    (void)table_attribute_get(tree, table, "background", text);
    v.background = dialog_u16_of(text);
    text.clear();
    (void)element_style_property_get(tree, table, "border-style", text);
    // A missing style is an empty text and matches row 0. A list of several styles matches no row,
    // and the field keeps its empty default.
    const int style = tp_find_value(k_tp_border_styles, dialog_trim(text));
    if (style >= 0)
        v.border_style = k_tp_border_styles[style].value;
    // The two caption settings come from different places: the horizontal alignment from the
    // inline text-align style, the location from the align attribute. An align value other than
    // top or bottom, such as "left", matches no entry and is left out.
    const int32_t caption = tp_caption_of(tree, table);
    if (caption >= 0) {
        text.clear();
        (void)element_inner_text_get(tree, caption, text);
        v.caption = dialog_u16_of(text);
        text.clear();
        (void)element_style_property_get(tree, caption, "text-align", text);
        const int i = tp_find_text(k_tp_aligns, dialog_trim(text));
        // Above 0 rules out both "not found" (-1) and the word "Default" itself (0), which must
        // not be stored as an alignment.
        if (i > 0)
            v.caption_align = k_tp_aligns[i];
        text.clear();
        (void)element_attribute_get(tree, caption, "align", text);
        const int at = tp_find_value(k_tp_caption_locations, dialog_trim(text));
        if (at >= 0)
            v.caption_location = k_tp_caption_locations[at].value;
    }
    return v;
}

int32_t table_properties_apply(BrowserHost& host, int32_t table, const TablePropertiesValues& before,
                               const TablePropertiesValues& after)
{
    if (!tp_tag_is(host, table, "TABLE"))
        return BH_E_FAIL;
    const TablePropertiesValues& v = after;
    // From here to undo_unit_end there is no early return, which keeps the pair balanced. An exit
    // added in between would have to close the unit as well.
    host.undo_unit_begin("Table Properties");
    // Compares the opening value with the new one and writes only on a difference, so values the
    // dialog could not represent survive an OK that did not touch them.
    auto write = [&](const char* name, const std::string& was, const std::string& now) {
        if (now != was)
            dialog_attribute_write(host, table, name, now);
    };
    write("align", before.align, v.align);
    write("width", before.width, v.width);
    write("height", before.height, v.height);
    write("border", before.border, v.border);
    write("rules", before.rules, v.rules);
    write("frame", before.frame, v.frame);
    // Written when the checkbox changed, or when it is on and the colour changed. A new colour
    // picked while the box stays off is ignored, and turning the box off passes an empty text.
    if (v.border_color_on != before.border_color_on || (v.border_color_on && v.border_colour != before.border_colour))
        dialog_attribute_write(host, table, "bordercolor", v.border_color_on ? tp_colour_text(v.border_colour) : "");
    if (v.border_style != before.border_style)
        dialog_style_write(host, table, "border-style", v.border_style);
    write("cellpadding", before.cellpadding, v.cellpadding);
    write("cellspacing", before.cellspacing, v.cellspacing);
    if (v.background_color_on != before.background_color_on ||
        (v.background_color_on && v.background_colour != before.background_colour))
        dialog_attribute_write(host, table, "bgcolor", v.background_color_on ? tp_colour_text(v.background_colour) : "");
    if (v.background != before.background)
        dialog_attribute_write(host, table, "background", kx::pf_utf8_string(v.background));
    kx::HtmlDocTree& tree = host.tree();
    // Looked up afresh in the tree and not taken from the opening values, because the struct
    // records the caption's text but not its node.
    int32_t caption = tp_caption_of(tree, table);
    // An empty text takes precedence over the alignment and location chosen with it: those are
    // written only to a caption that has text.
    if (v.caption.empty()) {
        if (caption >= 0)
            tree_node_detach(tree, caption);
    } else if (caption < 0 || v.caption != before.caption || v.caption_align != before.caption_align ||
               v.caption_location != before.caption_location) {
        // Inserted at position 0, as HTML expects the caption to be the table's first child.
        if (caption < 0)
            caption = tree_node_insert(tree, table, 0, "caption", std::string());
        // Insertion may fail and leave a negative index, in which case the caption is skipped. For
        // a new caption the opening fields were empty, so the three comparisons write the text and
        // only those settings that are not "Default".
        if (caption >= 0) {
            if (v.caption != before.caption)
                (void)element_inner_text_set(tree, caption, kx::pf_utf8_string(v.caption));
            if (v.caption_align != before.caption_align)
                dialog_style_write(host, caption, "text-align", v.caption_align);
            if (v.caption_location != before.caption_location)
                dialog_attribute_write(host, caption, "align", v.caption_location);
        }
    }
    // The host is told of the chosen file before tree_changed, so it already knows the picture
    // when it deals with the new tree. An emptied background has no file to announce.
    if (v.background != before.background && !v.background.empty())
        host.inserted_file_allow_w(v.background);
    // Reported while the undo unit is still open and after the last edit, so one notification
    // covers the whole set of changes.
    host.tree_changed();
    host.undo_unit_end();
    // A picture chosen here goes with the message like an inserted one.
    if (v.background != before.background && !v.background.empty())
        host.on_image_inserted_w(v.background);
    return BH_S_OK;
}

// Builds the form in reading order: each label or checkbox comes directly before the control it
// belongs to. The controls hold no element data until values_set is called.
TablePropertiesWindow::TablePropertiesWindow()
{
    size_request_set(93.6, 38);
    kx::DialogForm& f = form;
    // An outer group without a frame that encloses the five titled ones. It is closed by the last
    // of the two container_end calls in a row at the end, so each group added needs its own
    // closing call before that.
    f.plain_group_start()->frame_remove();

    f.group_start(kx::FORM_NEW_ROW, "Size/Position");
    f.right_text_add(k_tp_label_row, "Alignment:");
    align = f.dropdown_list_add(0);
    for (size_t i = 0; i < sizeof k_tp_aligns / sizeof k_tp_aligns[0]; ++i)
        (void)align->entry_add(k_tp_aligns[i], static_cast<int32_t>(i), nullptr, 0);
    (void)align->select(0);
    align->tips_set("Alignment", "The table's horizontal alignment.", nullptr, 0);
    f.focus_control = align;
    f.right_text_add(k_tp_label_row, "Width:");
    // An editable box and not a fixed list: the entries are only suggestions, since the width may
    // be a percentage or a pixel count.
    width = f.combobox_add(0);
    (void)width->entry_add("100%", 0, nullptr, 0);
    (void)width->entry_add("100px", 1, nullptr, 0);
    width->limit_set(4);
    width->tips_set("Width",
                    "The width of the table.  This can be expressed as a percentage (\"50%\") or in pixels (\"50px\").",
                    nullptr, 0);
    height = tp_number_field(f, "Minimum height:", 3, true, "Minimum Height",
                             "The minimum height (in pixels) of the table.");
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Border/Dividers");
    border = tp_number_field(f, "Border width:", 3, true, "Border Width",
                             "The width of the table's outer border (in pixels).");
    border_color_on = tp_colour_check(f, "Border color:", "Border Color",
                                      "If checked, the table's outer border will appear in the specified color.");
    border_color = f.color_edit_add(0);
    // Ties the picker to the nearest checkbox added before it. Another checkbox placed between the
    // two would take over the dependency.
    border_color->dependency_code_set(k_tp_depend_checkbox);
    border_color->tips_set("Border Color", "The color of the table's outer border.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Border style:");
    border_style = tp_list_of(f, k_tp_border_styles, sizeof k_tp_border_styles / sizeof k_tp_border_styles[0]);
    border_style->tips_set("Border Style", "Determines the visual style of the table's outer border.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Border presence:");
    frame = tp_list_of(f, k_tp_frames, sizeof k_tp_frames / sizeof k_tp_frames[0]);
    frame->tips_set("Border Presence", "Determines which sides of the table's outer border are visible.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Dividers:");
    rules = tp_list_of(f, k_tp_rules, sizeof k_tp_rules / sizeof k_tp_rules[0]);
    rules->tips_set("Dividers", "Determines if there is a visible divider between rows and columns.", nullptr, 0);
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Cells");
    // Four characters and no integer restriction, so that "100%" fits as well as a pixel count.
    cellpadding = tp_number_field(
        f, "Cell padding:", 4, false, "Cell Padding",
        "The margin (in pixels) around the contents of each cell.  This can also be a percentage of the remaining space.");
    cellspacing = tp_number_field(f, "Cell spacing:", 3, true, "Cell Spacing",
                                  "The separation (in pixels) between each cell.");
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Background");
    background_color_on = tp_colour_check(
        f, "Background color:", "Background Color",
        "If checked, the background color of the table can be specified.  If unchecked, the table is transparent.");
    background_color = f.color_edit_add(0);
    background_color->dependency_code_set(k_tp_depend_checkbox);
    background_color->tips_set("Background Color", "The background color of the table.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Background image:");
    background = f.file_edit_add_w();
    background->filter_set("Image Files (*.jpg;*.gif;*.png)", nullptr);
    background->default_ext_clear();
    background->tips_set("Background Image", "The filepath of an image that will be tiled across the table's background.",
                         nullptr, 0);
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Caption");
    f.right_text_add(k_tp_label_row, "Caption text:");
    caption = f.editbox_add(0);
    caption->limit_set(256);
    caption->tips_set("Caption Text", "The text of the table caption.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Caption alignment:");
    caption_align = f.dropdown_list_add(0);
    for (size_t i = 0; i < sizeof k_tp_aligns / sizeof k_tp_aligns[0]; ++i)
        (void)caption_align->entry_add(k_tp_aligns[i], static_cast<int32_t>(i), nullptr, 0);
    (void)caption_align->select(0);
    caption_align->tips_set("Caption Alignment", "The horizontal alignment of the table caption.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Caption location:");
    caption_location =
        tp_list_of(f, k_tp_caption_locations, sizeof k_tp_caption_locations / sizeof k_tp_caption_locations[0]);
    caption_location->tips_set("Caption Location",
                               "Determines if the caption is above or below the table.  Unfortunately, the appearance "
                               "does not change immediately - the editor must be reloaded.",
                               nullptr, 0);
    f.container_end();
    // Closes the outer frameless group; the call before it closed the caption group.
    f.container_end();

    (void)standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
    state_file = kx::rovevava_ini_path();
}

TablePropertiesWindow::~TablePropertiesWindow() = default;

void TablePropertiesWindow::values_set(const TablePropertiesValues& v)
{
    // The lookup gives -1 for an empty alignment, which must become row 0, "Default".
    const int a = tp_find_text(k_tp_aligns, v.align);
    (void)align->select(a > 0 ? a : 0);
    width->text_set(v.width.c_str());
    height->text_set(v.height.c_str());
    border->text_set(v.border.c_str());
    border_color_on->checked_set(v.border_color_on, 0);
    // The quiet and no-undo flags mark this as loading and not as a choice by the user. The colour
    // is set even when its checkbox is off, so the picker has a defined value if the box is
    // checked later.
    border_color->color_set(v.border_colour & 0xFFFFFF, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    (void)border_style->select(std::max(0, tp_find_value(k_tp_border_styles, v.border_style)));
    (void)frame->select(std::max(0, tp_find_value(k_tp_frames, v.frame)));
    (void)rules->select(std::max(0, tp_find_value(k_tp_rules, v.rules)));
    cellpadding->text_set(v.cellpadding.c_str());
    cellspacing->text_set(v.cellspacing.c_str());
    background_color_on->checked_set(v.background_color_on, 0);
    background_color->color_set(v.background_colour & 0xFFFFFF, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    (void)background->text_set_w(v.background.c_str());
    // Remembers the text as the picker reports it, not as it was passed in. values_get compares
    // against this to tell whether the user edited the field.
    background_shown_ = background->units_get();
    (void)caption->text_set_w(v.caption.c_str());
    const int ca = tp_find_text(k_tp_aligns, v.caption_align);
    (void)caption_align->select(ca > 0 ? ca : 0);
    (void)caption_location->select(std::max(0, tp_find_value(k_tp_caption_locations, v.caption_location)));
    // Comes last because the colour pickers depend on the checkboxes set above, and their enabled
    // state has to match the final values.
    enable_states_update();
}

TablePropertiesValues TablePropertiesWindow::values_get() const
{
    TablePropertiesValues v;
    // Row 0 is returned as an empty string and not as the word "Default", matching what
    // table_properties_read stores. Otherwise an untouched list would look changed.
    v.align = align->selected_index() > 0 ? dialog_text_of(align) : std::string();
    v.width = dialog_text_of(width);
    v.height = dialog_text_of(height);
    v.border = dialog_text_of(border);
    v.border_color_on = border_color_on->checked_get();
    // Collected whether or not the checkbox is on; apply ignores the colour while it is off.
    v.border_colour = border_color->color & 0xFFFFFF;
    v.border_style = tp_selected_value(border_style, k_tp_border_styles, sizeof k_tp_border_styles / sizeof k_tp_border_styles[0]);
    v.frame = tp_selected_value(frame, k_tp_frames, sizeof k_tp_frames / sizeof k_tp_frames[0]);
    v.rules = tp_selected_value(rules, k_tp_rules, sizeof k_tp_rules / sizeof k_tp_rules[0]);
    v.cellpadding = dialog_text_of(cellpadding);
    v.cellspacing = dialog_text_of(cellspacing);
    v.background_color_on = background_color_on->checked_get();
    v.background_colour = background_color->color & 0xFFFFFF;
    // An untouched field returns the remembered text, so a relative address such as "img/a.png" is
    // not turned into an absolute path just by pressing OK. Only an edited text is resolved.
    v.background = background->units_get() == background_shown_ ? background_shown_ : tp_background_full(*background);
    v.caption = caption->units_get();
    v.caption_align = caption_align->selected_index() > 0 ? dialog_text_of(caption_align) : std::string();
    v.caption_location = tp_selected_value(caption_location, k_tp_caption_locations,
                                           sizeof k_tp_caption_locations / sizeof k_tp_caption_locations[0]);
    return v;
}

void TablePropertiesWindow::settings_exchange(bool load)
{
    tp_state_exchange(*this, state_file, TABLE_PROPERTIES_SECTION, load);
}

int32_t table_properties_dialog(BrowserHost& host, kx::WindowBase* owner, int32_t table)
{
    if (!host.is_ready() || !tp_tag_is(host, table, "TABLE"))
        return BH_E_FAIL;
    const TablePropertiesValues before = table_properties_read(host, table);
    TablePropertiesValues after;
    {
        // The inner scope destroys the window before the document is changed; only the copied
        // values outlive it.
        TablePropertiesWindow w;
        // False covers more than Cancel: a window that could not be created or was destroyed along
        // the way also ends here, with nothing written.
        if (!tp_run(w, owner, "Table Properties", [&] { w.values_set(before); }))
            return BH_E_ABORT;
        after = w.values_get();
    }
    // Uses the same before struct that filled the window. The result is kept while the focus goes
    // back to the document, so the caller gets the outcome of the writing even when it failed.
    const int32_t hr = table_properties_apply(host, table, before, after);
    (void)host.focus_restore(true, true);
    return hr;
}

// ===== List Properties =====

ListPropertiesValues list_properties_read(BrowserHost& host, int32_t list)
{
    ListPropertiesValues v;
    if (!tp_tag_is(host, list, "OL", "UL"))
        return v;
    const kx::HtmlDocTree& tree = host.tree();
    std::string text;
    (void)element_attribute_get(tree, list, "type", text);
    // The type keeps its case, since "a" and "A" are different numberings. A missing or blank one
    // becomes the "(default)" entry's value.
    v.type = dialog_trim(text).empty() ? "(default)" : dialog_trim(text);
    text.clear();
    // When the attribute is missing the field keeps the struct's "1", the number at which a list
    // begins anyway.
    if (element_attribute_get(tree, list, "start", text) == BH_S_OK && !text.empty())
        v.start = dialog_trim(text);
    text.clear();
    (void)element_style_property_get(tree, list, "list-style-position", text);
    v.position = dialog_trim(text).empty() ? "outside" : dialog_trim(text);
    text.clear();
    (void)element_style_property_get(tree, list, "list-style-image", text);
    std::string image = dialog_trim(text);
    // Unwraps the address step by step: url("a.png") loses its first four characters, then the
    // closing parenthesis, then the quotes, leaving a.png. The prefix is matched without regard to
    // case.
    if (image.size() >= 4 && tp_same_nocase(image.substr(0, 4), "url("))
        image.erase(0, 4);
    if (!image.empty() && image.back() == ')')
        image.pop_back();
    for (char q : {'\'', '"'})
        if (image.size() >= 2 && image.front() == q && image.back() == q)
            image = image.substr(1, image.size() - 2);
    v.image = dialog_u16_of(image);
    return v;
}

int32_t list_properties_apply(BrowserHost& host, int32_t list, const ListPropertiesValues& before,
                              const ListPropertiesValues& after)
{
    if (!tp_tag_is(host, list, "OL", "UL"))
        return BH_E_FAIL;
    host.undo_unit_begin("List Properties");
    // An empty type means that no entry was selected, so the attribute is left alone. The
    // "(default)" entry is different: it passes an empty text.
    if (!after.type.empty())
        dialog_attribute_write(host, list, "type", after.type == "(default)" ? std::string() : after.type);
    // Passed on at every OK, with no comparison to the opening value. "1" is the normal first
    // number and is turned into an empty text, so no needless start attribute is set.
    dialog_attribute_write(host, list, "start", after.start == "1" ? std::string() : after.start);
    // "outside" is the CSS initial value, so choosing it passes an empty text and not an explicit
    // style.
    if (after.position != before.position)
        dialog_style_write(host, list, "list-style-position", after.position == "outside" ? std::string() : after.position);
    if (after.image != before.image) {
        // A closing parenthesis would end the address early.
        std::string image;
        // Working byte by byte on UTF-8 is sound because bytes of multi-byte characters are 0x80
        // or higher and cannot equal a parenthesis. A picture "a).png" becomes url(a%29.png), and
        // an emptied field gives an empty style value without the url wrapper.
        for (char c : kx::pf_utf8_string(after.image)) {
            if (c == ')')
                image += "%29";
            else
                image += c;
        }
        dialog_style_write(host, list, "list-style-image", image.empty() ? std::string() : "url(" + image + ")");
    }
    host.tree_changed();
    host.undo_unit_end();
    return BH_S_OK;
}

ListPropertiesWindow::ListPropertiesWindow()
{
    size_request_set(85, 19);
    kx::DialogForm& f = form;
    f.right_text_add(k_tp_label_row, "Type:");
    type = f.dropdown_list_add(0);
    for (size_t i = 0; i < sizeof k_lp_types / sizeof k_lp_types[0]; ++i)
        (void)type->entry_add(k_lp_types[i].text, static_cast<int32_t>(i), k_lp_types[i].value, 0);
    f.focus_control = type;
    f.right_text_add(k_tp_label_row, "Start value:");
    start = f.editbox_add(0);
    start->spin_buttons_add();
    start->value_kind = kx::EDIT_VALUE_INTEGER;
    start->range_set(-9999999, 9999999);
    // Eight characters fit the longest value of the range, "-9999999": a sign and seven digits.
    start->limit_set(8);
    start->text_set("1");
    start->tips_set("Start Value", "The numeric value of the first list item.", nullptr, 0);
    f.right_text_add(k_tp_label_row, "Position:");
    position = f.dropdown_list_add(0);
    for (size_t i = 0; i < sizeof k_lp_positions / sizeof k_lp_positions[0]; ++i)
        (void)position->entry_add(k_lp_positions[i], static_cast<int32_t>(i), nullptr, 0);
    position->tips_set("Position", "Determines if the marker box is inside or outside the principal block box.",
                       nullptr, 0);
    f.right_text_add(k_tp_label_row, "Image:");
    image = f.editbox_add(0);
    image->tips_set("Image", "URL of a graphical image that will be used in place of the list item marker.", nullptr,
                    0);
    (void)standard_buttons_add(kx::FORM_BUTTONS_KEEP_WINDOW_FLAGS | kx::FORM_BUTTONS_SPACER);
    state_file = kx::rovevava_ini_path();
}

ListPropertiesWindow::~ListPropertiesWindow() = default;

void ListPropertiesWindow::values_set(const ListPropertiesValues& v)
{
    // The type is matched with regard to case: "A" is not "a".
    for (size_t i = 0; i < sizeof k_lp_types / sizeof k_lp_types[0]; ++i)
        if (v.type == k_lp_types[i].value)
            (void)type->select(static_cast<int>(i));
    start->text_set(v.start.c_str());
    // An unknown position gives -1 and the list's selection stays as it was; the type loop above
    // likewise selects nothing when no value matches.
    const int p = tp_find_text(k_lp_positions, v.position);
    if (p >= 0)
        (void)position->select(p);
    (void)image->text_set_w(v.image.c_str());
}

ListPropertiesValues ListPropertiesWindow::values_get() const
{
    ListPropertiesValues v;
    const int t = type->selected_index();
    // The bounds test turns "nothing selected" into an empty type, which list_properties_apply
    // takes as the order not to touch the attribute.
    v.type = t >= 0 && static_cast<size_t>(t) < sizeof k_lp_types / sizeof k_lp_types[0] ? k_lp_types[t].value : "";
    v.start = dialog_text_of(start);
    v.position = dialog_text_of(position);
    v.image = image->units_get();
    return v;
}

void ListPropertiesWindow::settings_exchange(bool load)
{
    tp_state_exchange(*this, state_file, LIST_PROPERTIES_SECTION, load);
}

int32_t list_properties_dialog(BrowserHost& host, kx::WindowBase* owner, int32_t list)
{
    if (!host.is_ready() || !tp_tag_is(host, list, "OL", "UL"))
        return BH_E_FAIL;
    ListPropertiesValues before = list_properties_read(host, list);
    ListPropertiesValues after;
    {
        ListPropertiesWindow w;
        // The callback reads before by reference, which is fine as the struct outlives the modal
        // run. Any result other than OK leaves here before the document is touched.
        if (!tp_run(w, owner, "List Properties", [&] { w.values_set(before); }))
            return BH_E_ABORT;
        after = w.values_get();
    }
    const int32_t hr = list_properties_apply(host, list, before, after);
    (void)host.focus_restore(true, true);
    return hr;
}

// ===== The editor's commands =====

int32_t RoveVavaControl::context_table_take()
{
    // Hands the held element over once: the field goes back to -1, so a later command does not act
    // on the table of an earlier context menu.
    const int32_t t = context_table_;
    context_table_ = -1;
    return t;
}

int32_t RoveVavaControl::context_list_take()
{
    const int32_t l = context_list_;
    context_list_ = -1;
    return l;
}

bool RoveVavaControl::table_hold_enclosing()
{
    // Holds the enclosing table for the next context_table_take. When there is none it returns
    // false and leaves the held value as it was.
    const int32_t t = host().table_enclosing();
    if (t < 0)
        return false;
    context_table_ = t;
    return true;
}

void table_properties_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    // The held element is taken even if the dialog then fails, so it is used up in every case. If
    // neither source finds a table, the negative index is refused by the dialog function and
    // nothing opens.
    int32_t table = control.context_table_take();
    if (table < 0)
        table = h.table_enclosing_by_name();
    (void)table_properties_dialog(h, control.window_nearest(), table);
}

void list_properties_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    // Works like the table command: the list held from the context menu comes first, and the
    // enclosing one is looked up only when none was held.
    int32_t list = control.context_list_take();
    if (list < 0)
        list = h.list_enclosing();
    (void)list_properties_dialog(h, control.window_nearest(), list);
}

} // namespace ostrel
