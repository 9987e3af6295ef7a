// The Text Format window and the editor's Text Format command.

#include "client/browser/text_format_window.h"

#include "client/browser/browser_document.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "dialogs/kx_prompt_windows.h"

namespace ostrel {

namespace {

using kx::CheckboxControl;
using kx::ComboboxControl;

// The new-row flag sits on the label alone, so a field added straight after its label stays on the
// label's row. Labels carry width group 1 and fields width group 2, the same two numbers in every
// group box of the form.
constexpr uint32_t LABEL_ROW = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN | (1u << kx::FORM_WIDTH_GROUP_SHIFT);
constexpr uint32_t FIELD = 2u << kx::FORM_WIDTH_GROUP_SHIFT;
constexpr int32_t FONT_FACE_MAX = 256;

// Copies by the stored length, not up to a terminator. Null data or a length of zero or less gives
// an empty string, so the pointer is not read in those cases.
std::string std_of(const kx::String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// A null control reads as empty text, the same result as a field with nothing in it.
std::string text_of(kx::Control* c)
{
    if (!c)
        return std::string();
    kx::String t;
    c->text_get(t);
    return std_of(t);
}

// No count goes along with these arrays to entries_add_array, so the closing nullptr is what marks
// the end and has to stay last.
const char* const k_size_entries[] = {"150%",   "1.5em",   "1.5ex",    "1.5px",   "1.5cm", "1.5mm",
                                      "1.5in",  "1.5pt",   "1.5pc",    "larger",  "smaller", "xx-small",
                                      "x-small", "small",  "medium",   "large",   "x-large", "xx-large", nullptr};
const char* const k_line_entries[] = {"normal", "inherit", "150%",  "1.5em", "1.5ex", "1.5px",
                                      "1.5cm",  "1.5mm",   "1.5in", "1.5pt", "1.5pc", nullptr};
// Shared by letter and word spacing. Unlike the line and indent lists it offers no percentage
// entry.
const char* const k_spacing_entries[] = {"normal", "inherit", "1.5em", "1.5ex", "1.5px",
                                         "1.5cm",  "1.5mm",   "1.5in", "1.5pt", "1.5pc", nullptr};
// Shared by the left and right indent, which are read from and written to the element's margins.
const char* const k_indent_entries[] = {"auto",  "inherit", "150%",  "1.5em", "1.5ex", "1.5px",
                                        "1.5cm", "1.5mm",   "1.5in", "1.5pt", "1.5pc", nullptr};

// A label right-aligned at the start of a row, the control beside it.
template <class T> T* labelled(kx::DialogForm& form, const char* label, T* control)
{
    // The label has to be added first: it opens the row that the control then joins.
    form.right_text_add(LABEL_ROW, label);
    form.control_add(control, FIELD);
    return control;
}

ComboboxControl* text_combo(kx::DialogForm& form, const char* label, const char* const* entries)
{
    auto* c = new ComboboxControl();
    labelled(form, label, c);
    c->entries_add_array(entries);
    return c;
}

CheckboxControl* style_box(kx::DialogForm& form, uint32_t flags, const char* text, const char* tip)
{
    // The caption doubles as the heading of the tip.
    CheckboxControl* c = form.checkbox_add(flags, text);
    c->tips_set(text, tip, nullptr, 0);
    return c;
}

} // namespace

// The result is used twice by text_format: it fills the window, and it is the baseline that
// text_format_apply compares the user's values with. A field left out here would keep its default
// in that baseline, and a difference would then be measured against the default instead of the
// document.
TextFormatValues text_format_read(BrowserHost& host)
{
    TextFormatValues v;
    v.font_family = host.font_family_get();
    v.font_size = host.font_size_get();
    v.color = host.color_get();
    v.background = host.background_get();
    v.bold = host.bold_get();
    v.underline = host.underline_get();
    v.italic = host.italic_get();
    v.strikeout = host.strikeout_get();
    v.subscript = host.command_state("Subscript");
    v.superscript = host.command_state("Superscript");
    v.small_caps = host.small_caps_get();
    v.word_spacing = host.word_spacing_get();
    v.letter_spacing = host.letter_spacing_get();
    v.line_height = host.line_height_get();
    v.alignment = host.alignment_get();
    v.margin_left = host.margin_left_get();
    v.margin_right = host.margin_right_get();
    return v;
}

// What gets written is decided by comparing the two snapshots, field by field. A failed write does
// not stop the ones after it, so an error code can come back although other changes have reached
// the document.
int32_t text_format_apply(BrowserHost& host, const TextFormatValues& before, const TextFormatValues& after)
{
    int32_t result = BH_S_OK;
    // Keeps only the first failure. If the colour fails with one code and the left margin later
    // fails with another, the colour's code is returned. Codes of zero and above, S_FALSE among
    // them, are not recorded.
    auto keep = [&result](int32_t hr) {
        if (hr < 0 && result == BH_S_OK)
            result = hr;
    };
    // There is no return between this and undo_unit_end, so the unit is closed after failed writes
    // too. An early exit added in between would leave it open.
    host.undo_unit_begin("Format Text");
    // The two are toggles: run only where the document does not already
    // stand as wished.
    if (after.subscript != before.subscript && host.command_state("Subscript") != after.subscript)
        keep(host.subscript());
    // The state is asked for again here, after the subscript toggle may have run. Say superscript
    // was on, and the user cleared it and ticked Subscript: if switching subscript on has already
    // taken superscript off, the state now equals the wish and no second toggle turns it back on.
    if (after.superscript != before.superscript && host.command_state("Superscript") != after.superscript)
        keep(host.superscript());
    // Alignment is not part of the styled test below, so changing it alone does not wrap the
    // selection in a span.
    if (after.alignment != before.alignment)
        keep(host.alignment_set(after.alignment));
    // The selection becomes one element only when a style is to go on it:
    // an unchanged form leaves the document as it was.
    const bool styled = after.font_family != before.font_family || after.font_size != before.font_size ||
                        after.color != before.color || after.background != before.background ||
                        after.bold != before.bold || after.underline != before.underline ||
                        after.italic != before.italic || after.strikeout != before.strikeout ||
                        after.line_height != before.line_height || after.letter_spacing != before.letter_spacing ||
                        after.word_spacing != before.word_spacing || after.small_caps != before.small_caps ||
                        after.margin_left != before.margin_left || after.margin_right != before.margin_right;
    // The span has to exist before the first setter runs, so that all the styles land on that one
    // element. With selection kind 0 this step is skipped and the setters still run. A style added
    // to the setters below must be added to the styled test too, or changing it alone would not
    // get the span.
    if (styled && host.selection_kind() != 0)
        host.selection_span_ensure();
    // An emptied field counts as a change: with "Arial" before and nothing after, the setter is
    // given an empty string.
    if (after.font_family != before.font_family)
        keep(host.font_family_set(after.font_family));
    // The size travels as the text in the field, so a keyword such as "larger" and a length such
    // as "1.5em" take the same path.
    if (after.font_size != before.font_size)
        keep(host.font_size_style_set_text(after.font_size));
    if (after.color != before.color)
        keep(host.color_set(after.color));
    if (after.background != before.background)
        keep(host.background_set(after.background));
    if (after.bold != before.bold)
        keep(host.bold_set(after.bold));
    if (after.underline != before.underline)
        keep(host.underline_set(after.underline));
    if (after.italic != before.italic)
        keep(host.italic_set(after.italic));
    if (after.strikeout != before.strikeout)
        keep(host.strikeout_set(after.strikeout));
    if (after.line_height != before.line_height)
        keep(host.line_height_set(after.line_height));
    if (after.letter_spacing != before.letter_spacing)
        keep(host.letter_spacing_set(after.letter_spacing));
    if (after.word_spacing != before.word_spacing)
        keep(host.word_spacing_set(after.word_spacing));
    if (after.small_caps != before.small_caps)
        keep(host.small_caps_set(after.small_caps));
    if (after.margin_left != before.margin_left)
        keep(host.margin_left_set(after.margin_left));
    if (after.margin_right != before.margin_right)
        keep(host.margin_right_set(after.margin_right));
    host.undo_unit_end();
    return result;
}

// Creates every control up front, which is why values_set can fill them before the window itself
// is created. Whatever is added between group_start and container_end belongs to that group box.
TextFormatWindow::TextFormatWindow()
{
    size_request_set(60, 44);
    kx::DialogForm& f = form;

    f.group_start(kx::FORM_NEW_ROW, "Font");
    f.right_text_add(LABEL_ROW, "Font face:");
    font_face = f.font_combobox_add(FIELD);
    font_face->limit_set(FONT_FACE_MAX);
    font_face->tips_set("Font Face", "The name of the font.", nullptr, 0);
    font_size = text_combo(f, "Font size:", k_size_entries);
    font_size->tips_set("Font Size", "The height of the font.", nullptr, 0);
    // The keys go to the first field as the window opens, as in Windows'
    // dialogs.
    f.focus_control = font_face;
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Color");
    f.right_text_add(LABEL_ROW, "Foreground:");
    foreground = f.color_edit_add(FIELD);
    foreground->tips_set("Foreground", "The foreground color of the text.", nullptr, 0);
    f.right_text_add(LABEL_ROW, "Background:");
    background = f.color_edit_add(FIELD);
    background->tips_set("Background", "The background color of the text.", nullptr, 0);
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Style");
    // The flag decides the pairing: a box with FORM_NEW_ROW starts a row and a box with 0 sits
    // beside it. That gives Bold and Underline, Italics and Strikeout, Subscript and Superscript,
    // then Small Caps by itself.
    bold = style_box(f, kx::FORM_NEW_ROW, "Bold", "If checked, the text is bold.");
    underline = style_box(f, 0, "Underline", "If checked, the text is underlined.");
    italic = style_box(f, kx::FORM_NEW_ROW, "Italics", "If checked, the text is italicized.");
    strikeout = style_box(f, 0, "Strikeout", "If checked, a line is drawn through the text.");
    subscript = style_box(f, kx::FORM_NEW_ROW, "Subscript", "If checked, the text is smaller and below the baseline.");
    superscript =
        style_box(f, 0, "Superscript", "If checked, the text is smaller and above the baseline.");
    small_caps = style_box(f, kx::FORM_NEW_ROW, "Small Caps",
                           "If checked, lower case letters are drawn as smaller upper case letters.");
    f.container_end();

    f.group_start(kx::FORM_NEW_ROW, "Positioning");
    justification = new ComboboxControl();
    labelled(f, "Justification:", justification);
    justification->construct_list();
    // Each entry carries its alignment code as its value, and both values_set and values_get go by
    // that value. The entries can therefore stand in an order other than the codes' own: here 96,
    // 98, 97, 100.
    justification->entry_add("Left", 96, nullptr, 0);
    justification->entry_add("Right", 98, nullptr, 0);
    justification->entry_add("Center", 97, nullptr, 0);
    justification->entry_add("Full", 100, nullptr, 0);
    justification->tips_set("Justification", "The horizontal alignment of the text.", nullptr, 0);
    line_spacing = text_combo(f, "Line spacing:", k_line_entries);
    line_spacing->tips_set("Line Spacing", "The vertical distance between each line of text.", nullptr, 0);
    letter_spacing = text_combo(f, "Letter spacing:", k_spacing_entries);
    letter_spacing->tips_set("Letter Spacing", "The distance that is added between each character.", nullptr, 0);
    word_spacing = text_combo(f, "Word spacing:", k_spacing_entries);
    word_spacing->tips_set("Word Spacing", "The distance that is added between each word.", nullptr, 0);
    left_indent = text_combo(f, "Left indent:", k_indent_entries);
    left_indent->tips_set("Left Indent", "The margin on the left side of the text.", nullptr, 0);
    right_indent = text_combo(f, "Right indent:", k_indent_entries);
    right_indent->tips_set("Right Indent", "The margin on the right side of the text.", nullptr, 0);
    f.container_end();

    standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
}

void TextFormatWindow::values_set(const TextFormatValues& v)
{
    // Kept whole as the starting point for values_get.
    shown_ = v;
    font_face->text_set(v.font_family.c_str());
    font_size->text_set(v.font_size.c_str());
    // The mask drops the top byte: 0xFF0000FF goes in as 0x000000FF, which is red in the
    // 0x00BBGGRR order.
    foreground->color_set(v.color & 0xFFFFFFu, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    background->color_set(v.background & 0xFFFFFFu, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    bold->checked_set(v.bold);
    underline->checked_set(v.underline);
    italic->checked_set(v.italic);
    strikeout->checked_set(v.strikeout);
    subscript->checked_set(v.subscript);
    superscript->checked_set(v.superscript);
    small_caps->checked_set(v.small_caps);
    // 99 is full as well.
    justification->value_select(v.alignment == 99 ? 100 : v.alignment);
    line_spacing->text_set(v.line_height.c_str());
    letter_spacing->text_set(v.letter_spacing.c_str());
    word_spacing->text_set(v.word_spacing.c_str());
    left_indent->text_set(v.margin_left.c_str());
    right_indent->text_set(v.margin_right.c_str());
}

// Starts from the values last set and overwrites them from the controls, so a field that is not
// overwritten keeps what the window was given.
TextFormatValues TextFormatWindow::values_get() const
{
    TextFormatValues v = shown_;
    v.font_family = text_of(font_face);
    v.font_size = text_of(font_size);
    v.color = foreground->color;
    v.background = background->color;
    v.bold = bold->is_checked();
    v.underline = underline->is_checked();
    v.italic = italic->is_checked();
    v.strikeout = strikeout->is_checked();
    v.subscript = subscript->is_checked();
    v.superscript = superscript->is_checked();
    v.small_caps = small_caps->is_checked();
    // A negative index means that no entry is chosen. The alignment then stays as it was passed to
    // values_set, and text_format_apply sees no difference in it.
    if (justification->selected_index() >= 0)
        v.alignment = justification->list.selected_value_get();
    v.line_height = text_of(line_spacing);
    v.letter_spacing = text_of(letter_spacing);
    v.word_spacing = text_of(word_spacing);
    v.margin_left = text_of(left_indent);
    v.margin_right = text_of(right_indent);
    return v;
}

int32_t text_format(BrowserHost& host, kx::WindowBase* parent)
{
    if (!host.created())
        return BH_E_FAIL;
    // Taken before the window opens and left untouched while it runs, so the comparison at the end
    // shows what the form changed.
    const TextFormatValues before = text_format_read(host);
    TextFormatWindow w;
    w.values_set(before);
    if (!w.create(parent, "Text Format"))
        return BH_E_FAIL;
    // The loop below handles messages, and the window may be gone when it returns. This reference
    // tells, and it is checked before values_get reads the controls.
    const kx::WindowRef self(&w);
    w.show();
    // S_FALSE is a success code, so a caller that tests for negative results does not take a
    // cancelled window for an error. Nothing has been written to the document at this point.
    if (kx::prompt_window_loop(w) != kx::DIALOG_RESULT_OK || !self.alive())
        return BH_S_FALSE;
    return text_format_apply(host, before, w.values_get());
}

} // namespace ostrel
