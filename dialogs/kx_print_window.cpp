// The print options windows.

#include "dialogs/kx_print_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "dialogs/kx_print_preview.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Builds the print options windows, keeps their values in globals.ini and hands the choices with a
// printer context to a print job. The order is build, options_load, run, options_save, then the
// getters that turn field text into checked numbers. The show_ flags decide which fields exist, so
// later steps test most field pointers for null. Print opens the printer dialog, and the context
// it yields belongs to the window until a job adopts it. The text form leaves preview and printing
// to its caller, while the picture form does both itself.
constexpr int32_t k_command_variable = 11009;

// The index in this list is used as the position value and written to the ini file, so the order
// must agree with the PRINT_POSITION constants. Index 0 means that nothing is printed.
const char* const k_positions[] = {"Nowhere",     "Top Left",      "Top Center",  "Top Right",
                                   "Bottom Left", "Bottom Center", "Bottom Right"};
const char16_t* const k_variables[] = {u"{date}", u"{datetime}", u"{filename}", u"{filepath}", u"{page}", u"{time}"};

void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    // The cached width belongs to the old label; -1 has it measured again.
    e->label_width_cache = -1;
}

void tip_set(Control* c, const char* title, const char* tip)
{
    c->title_set(title);
    c->tip_text_set(tip);
}

// Uses the stored length, and turns a String without data into an empty string instead of handing
// a null pointer to std::string.
std::string narrow_of(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// A number written in the field, or the fallback when it is not one or
// lies outside lo..hi.
double number_in(const String& text, double lo, double hi, double fallback)
{
    const std::string s = narrow_of(text);
    // Needed before strtod, which returns 0 for empty text; where lo is 0 that would pass as a
    // real value.
    if (s.empty())
        return fallback;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Blanks after the number are accepted, so "0.5 " reads as 0.5.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Anything else after the number rejects the whole text: "0.5in" gives the fallback, not 0.5.
    // The limits themselves are allowed, so with 0 to 5 a 5.0 passes and a 5.1 does not.
    if (!end || *end || !std::isfinite(v) || v < lo || v > hi)
        return fallback;
    return v;
}

ComboboxControl* position_add(DialogForm& form, uint32_t flags)
{
    ComboboxControl* c = form.dropdown_list_add(flags);
    for (int i = 0; i < 7; ++i)
        c->entry_add(k_positions[i], i, nullptr, 0);
    return c;
}

// A list without a selection counts as position 0, nowhere, and the result is within 0..6 in every
// case.
int32_t position_of(const ComboboxControl* c)
{
    const int i = c->selected_index();
    return i >= 0 && i < 7 ? i : 0;
}

} // namespace

// --- TitleTextEditbox ---

TitleTextEditbox::TitleTextEditbox()
{
    // The title is loaded, inserted and read back as wide text, so characters outside the narrow
    // code page are kept.
    wide_set();
    // A press on this button comes back through menu_command with the same id.
    feature_button_add("{}", k_command_variable, "Insert a variable.", 0, nullptr, nullptr);
}

bool TitleTextEditbox::menu_command(int id)
{
    if (id == k_command_variable) {
        variable_choose();
        return true;
    }
    return Editbox::menu_command(id);
}

// Shows the variables in the list window behind the dialog slot and inserts the chosen one
// literally, braces included. Returns false and leaves the text alone when the slot is empty, the
// user cancels or the field cannot be used.
bool TitleTextEditbox::variable_choose()
{
    if (!is_visible_enabled() || !dialog_slots().list_choice)
        return false;
    ListChoiceRequest rq;
    rq.parent = window_nearest();
    rq.title = "Insert Variable";
    rq.prompt = "Choose the variable that should be inserted.";
    for (const char16_t* v : k_variables)
        rq.entries.push_back(v);
    // The list window runs its own loop, in which this control can be destroyed, so self is
    // checked before any member is used.
    const ControlRef self(this);
    if (!dialog_slots().list_choice(rq) || !self.alive())
        return false;
    if (rq.chosen < 0 || size_t(rq.chosen) >= rq.entries.size())
        return false;
    const std::u16string& v = rq.entries[size_t(rq.chosen)];
    // The length counts UTF-16 units: u"{date}" passes 6.
    text_insert(v.data(), int32_t(v.size()), INSERT_WIDE, 0);
    // The list window took the focus; it is given back so that typing can go on in the title.
    if (WindowBase* w = window_nearest())
        w->control_focus(this, true);
    return true;
}

// --- PrintWindow ---

PrintWindow::PrintWindow() = default;

// Frees a context that no job took over. The run_for methods set printer_dc to 0 after handing it
// on, which prevents a second delete.
PrintWindow::~PrintWindow()
{
    if (printer_dc)
        pf_delete_dc(printer_dc);
}

// Creates the fields in the order they appear. The margins are made in every case, and a field
// whose show_ flag is off stays null, which the loading, saving and getter code relies on. The
// flags must therefore be set before this call.
void PrintWindow::build()
{
    // Fields that begin a labelled row share this width group, which lines them up below each
    // other.
    const uint32_t label_group = 1u << FORM_WIDTH_GROUP_SHIFT;
    const auto margin = [&](uint32_t flags, const char* label, const char* title, const char* tip) {
        Editbox* e = form.editbox_add(flags);
        label_set(e, label);
        tip_set(e, title, tip);
        // The same 0 to 5 inches are checked in options_load and margin_get; a new limit has to be
        // changed in all three places.
        e->incdec_set(0, 5.0);
        e->step = 0.25;
        return e;
    };
    if (show_preview) {
        preview = form.checkbox_add(FORM_NEW_ROW, "Print Preview");
        tip_set(preview, "Print Preview",
                "If checked, a preview of the printed document will first be displayed in a window.");
    }
    margin_top = margin(FORM_NEW_ROW | label_group, "Top margin:", "Top Margin",
                        "The distance, in inches, from the top paper edge to the printed text.");
    margin_bottom = margin(0, "Bottom margin:", "Bottom Margin",
                           "The distance, in inches, from the bottom paper edge to the printed text.");
    margin_left = margin(FORM_NEW_ROW | label_group, "Left margin:", "Left Margin",
                         "The distance, in inches, from the left paper edge to the printed text.");
    margin_right = margin(0, "Right margin:", "Right Margin",
                          "The distance, in inches, from the right paper edge to the printed text.");
    if (show_toc || show_index || show_reverse) {
        // The first box that exists opens the row and sets this to 0, so the others join it.
        // Without the table of contents, the index box starts the row instead.
        uint32_t row = FORM_NEW_ROW;
        if (show_toc) {
            print_toc = form.checkbox_add(row, "Print Table of Contents");
            tip_set(print_toc, "Print Table of Contents", "If checked, the Table of Contents will be printed.");
            row = 0;
        }
        if (show_index) {
            print_index = form.checkbox_add(row, "Print Index");
            tip_set(print_index, "Print Index", "If checked, the Index will be printed.");
            row = 0;
        }
        if (show_reverse) {
            reverse = form.checkbox_add(row, "Reverse order");
            tip_set(reverse, "Reverse Order", "If checked, the pages will be printed in reverse order.");
        }
    }
    if (show_font_face) {
        font_face = form.font_combobox_add(FORM_NEW_ROW | label_group);
        label_set(font_face, "Font face:");
        tip_set(font_face, "Font Face", "Choose the face for the default font.");
    }
    if (show_font_size) {
        font_size = form.editbox_add(FORM_NEW_ROW | label_group);
        label_set(font_size, show_font_face ? "Font size:" : "Base font size:");
        tip_set(font_size, "Font Size", "The base font size for the document, in points.  The default is 10.");
        // options_load and font_size_get check the same 2 to 200 points.
        font_size->incdec_set(2.0, 200.0);
    }
    if (show_line_spacing) {
        line_spacing = form.editbox_add(FORM_NEW_ROW | label_group);
        label_set(line_spacing, "Line spacing:");
        tip_set(line_spacing, "Line Spacing",
                "The distance between lines, expressed as a factor of the line height.  The default is 1.0");
        // options_load and line_spacing_get repeat these limits.
        line_spacing->incdec_set(0.1, 25.0);
        line_spacing->step = 0.1;
    }
    if (show_number_position) {
        number_position = position_add(form, FORM_NEW_ROW | label_group);
        label_set(number_position, "Page number position:");
        tip_set(number_position, "Page Number Position",
                "This determines where the page number is printed on each page.");
    }
    if (show_number_format) {
        // Takes free text, unlike the position lists. The entries are only suggestions, and
        // nullptr ends the argument list.
        number_format = form.control_new<ComboboxControl>(FORM_NEW_ROW | label_group);
        label_set(number_format, "Page number format:");
        tip_set(number_format, "Page Number Format",
                "Enter the format for the page number as it is printed on each page.  The '?' character will be "
                "replaced with the actual page number.");
        number_format->entries_add_va("?", "-?-", "- ? -", "Page ?", nullptr);
    }
    if (show_title_position) {
        title_position = position_add(form, FORM_NEW_ROW | label_group);
        label_set(title_position, "Title position:");
        tip_set(title_position, "Title Position", "This determines where the title is printed on each page.");
    }
    if (show_title_text) {
        title_text = form.control_new<TitleTextEditbox>(FORM_NEW_ROW | label_group);
        label_set(title_text, "Title text:");
        tip_set(title_text, "Title Text", "The document title that is printed on each page.");
    }
    // Called before the buttons are added, so rows that a derived window creates here come above
    // them.
    layout_extra();
    // The standard Cancel is left out because one with its own tip is added below.
    ButtonControl* print = standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT | FORM_BUTTONS_NO_CANCEL);
    if (print) {
        print->text_set("Print");
        tip_set(print, "Print", "Choose a printer and begin printing.");
    }
    if (ButtonControl* cancel = form.cancel_default_add())
        tip_set(cancel, "Cancel", "Cancel the printing operation.");
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    // The margin field is the fallback since it exists in every form.
    form.focus_control = font_size ? static_cast<Control*>(font_size) : margin_top;
}

namespace {

// Keeps apart an entry that could not be read and one that was read as empty text.
struct Stored {
    String text;
    bool present = false;
};
Stored stored(const char* section, const char* key)
{
    Stored s;
    s.present = globals_ini_read_string(section, key, s.text);
    return s;
}

} // namespace

// Fills the fields that build created, so it must run after it; the margin fields are used without
// a null test. The section name is kept for the window position, which settings_exchange reads and
// writes later.
void PrintWindow::options_load(const char* section)
{
    position_section_ = section ? section : "";
    const auto margin_text = [&](Editbox* e, const char* key, const char* fallback, double fallback_value) {
        const Stored s = stored(section, key);
        // A stored value out of the field's range is read as its default.
        const double v = number_in(s.text, 0.0, 5.0, -1.0);
        // A usable stored value is shown as it was written, so "0.5" is not turned into "0.50". A
        // stored "7" fails the range, comes back as -1 and gives the default text.
        e->text_set(s.present && v >= 0 ? narrow_of(s.text).c_str() : fallback);
        (void)fallback_value;
    };
    margin_text(margin_top, "MarginY1", "0.50", 0.5);
    margin_text(margin_bottom, "MarginY2", "0.50", 0.5);
    margin_text(margin_left, "MarginX1", "0.25", 0.25);
    margin_text(margin_right, "MarginX2", "0.25", 0.25);
    if (font_face) {
        // Fixed-pitch and other faces have separate entries, so a choice in one kind of window
        // does not change the other.
        const char* key = fixed_pitch_face ? "FontFaceFixed" : "FontFace";
        const Stored s = stored(section, key);
        const String face = s.present && s.text.length
                                ? s.text
                                : (fixed_pitch_face ? setting_fixed_font_face() : setting_control_font_face());
        // When the wanted face is not in the list and nothing else is selected, the first face is
        // taken, so the box does not stay without a choice.
        if (!font_face->text_select(narrow_of(face).c_str()) && font_face->count() > 0 && font_face->selected_index() < 0)
            font_face->select(0);
    }
    if (font_size) {
        const Stored s = stored(section, "FontSize");
        font_size->text_set(s.present && number_in(s.text, 2.0, 200.0, -1) > 0 ? narrow_of(s.text).c_str() : "10.0");
    }
    if (line_spacing) {
        const Stored s = stored(section, "LineSpacing");
        line_spacing->text_set(s.present && number_in(s.text, 0.1, 25.0, -1) > 0 ? narrow_of(s.text).c_str() : "1.0");
    }
    const auto position_load = [&](ComboboxControl* c, const char* key, int32_t fallback) {
        if (!c)
            return;
        const int32_t v = globals_ini_read_int(section, key, fallback);
        // A stored 9 falls back to the default, while 0 is valid and means nowhere.
        c->select(v >= 0 && v <= 6 ? v : fallback);
    };
    position_load(number_position, "NumberPos", PRINT_POSITION_TOP_RIGHT);
    position_load(title_position, "TitlePos", PRINT_POSITION_TOP_LEFT);
    if (number_format) {
        const Stored s = stored(section, "NumberFormat");
        // Only a missing entry gives the default; an empty format that was read stays empty.
        number_format->text_set(s.present ? narrow_of(s.text).c_str() : "-?-");
    }
    if (title_text) {
        String t;
        // The first read only tells whether the entry exists, and the second fetches the title as
        // wide text.
        if (stored(section, "TitleText").present && globals_ini_read_string_w(section, "TitleText", t))
            title_text->text_set_w(t.data ? t.data_w() : u"");
        else
            title_text->text_set_w(u"{filename}");
    }
    const auto check_load = [&](CheckboxControl* c, const char* key) {
        if (c)
            c->checked_set(globals_ini_read_int(section, key, 0) != 0, CHECKED_SET_QUIET);
    };
    check_load(print_toc, "PrintTOC");
    check_load(print_index, "PrintIndex");
    check_load(reverse, "Reverse");
    // Preview starts checked when nothing is stored, unlike the boxes above, which start
    // unchecked.
    if (preview)
        preview->checked_set(globals_ini_read_int(section, "Preview", 1) != 0, CHECKED_SET_QUIET);
}

// Writes the fields as they stand, without a range check; options_load rejects unusable numbers
// the next time. A field this window does not have writes nothing, so its entry in the section is
// left alone.
void PrintWindow::options_save(const char* section) const
{
    const auto text_save = [&](const Editbox* e, const char* key) {
        if (e)
            globals_ini_write_string(section, key, narrow_of(e->text_get_narrow()).c_str());
    };
    text_save(margin_top, "MarginY1");
    text_save(margin_bottom, "MarginY2");
    text_save(margin_left, "MarginX1");
    text_save(margin_right, "MarginX2");
    if (font_face)
        text_save(font_face, fixed_pitch_face ? "FontFaceFixed" : "FontFace");
    text_save(font_size, "FontSize");
    text_save(line_spacing, "LineSpacing");
    if (number_position)
        globals_ini_write_int(section, "NumberPos", position_of(number_position));
    if (title_position)
        globals_ini_write_int(section, "TitlePos", position_of(title_position));
    text_save(number_format, "NumberFormat");
    // Written through the wide call, matching the wide read in options_load.
    if (title_text)
        globals_ini_write_string_w(section, "TitleText", title_text->text_get_wide());
    const auto check_save = [&](const CheckboxControl* c, const char* key) {
        if (c)
            globals_ini_write_int(section, key, c->is_checked() ? 1 : 0);
    };
    check_save(print_toc, "PrintTOC");
    check_save(print_index, "PrintIndex");
    check_save(reverse, "Reverse");
    check_save(preview, "Preview");
}

// A window with a number format but no position list prints the number at the top right. With
// neither there is no page number.
int32_t PrintWindow::number_position_get() const
{
    if (number_position)
        return position_of(number_position);
    return number_format ? PRINT_POSITION_TOP_RIGHT : PRINT_POSITION_NOWHERE;
}

// Without a position list the title is placed from the page number's position: a number at the top
// right puts the title at the top left, and one at the bottom center puts it at the top center.
int32_t PrintWindow::title_position_get() const
{
    if (title_position)
        return position_of(title_position);
    if (!title_text)
        return PRINT_POSITION_NOWHERE;
    // Placed where the page number never is.
    switch (number_position_get()) {
    case PRINT_POSITION_TOP_LEFT: return PRINT_POSITION_TOP_RIGHT;
    case PRINT_POSITION_TOP_RIGHT: return PRINT_POSITION_TOP_LEFT;
    case PRINT_POSITION_BOTTOM_LEFT: return PRINT_POSITION_BOTTOM_RIGHT;
    case PRINT_POSITION_BOTTOM_CENTER: return PRINT_POSITION_TOP_CENTER;
    case PRINT_POSITION_BOTTOM_RIGHT: return PRINT_POSITION_BOTTOM_LEFT;
    // Reached for a number at the top center and for no number at all.
    default: return PRINT_POSITION_BOTTOM_CENTER;
    }
}

// Gives the fallback for a missing field and for text that is not a number from 0 to 5, so the job
// gets a usable margin whatever was typed.
double PrintWindow::margin_get(const Editbox* field, double fallback) const
{
    return field ? number_in(field->text_get_narrow(), 0.0, 5.0, fallback) : fallback;
}

double PrintWindow::font_size_get() const
{
    return font_size ? number_in(font_size->text_get_narrow(), 2.0, 200.0, 10.0) : 10.0;
}

double PrintWindow::line_spacing_get() const
{
    return line_spacing ? number_in(line_spacing->text_get_narrow(), 0.1, 25.0, 1.0) : 1.0;
}

// A text field is switched off while its position list says nowhere. In a window without that list
// the field stays enabled.
void PrintWindow::enabled_states_update()
{
    if (number_format)
        number_format->enabled_set(!number_position || number_position_get() != 0);
    if (title_text)
        title_text->enabled_set(!title_position || title_position_get() != 0);
}

bool PrintWindow::list_changed(Listbox* list, int32_t code)
{
    const bool handled = DialogWindow::list_changed(list, code);
    // Refreshed for a change in any list of the window, after the base class has dealt with it.
    enabled_states_update();
    return handled;
}

// Runs the system's printer dialog and takes its result over only when it succeeds. After a cancel
// the earlier context, output path and page range are all still in place.
bool PrintWindow::printer_choose()
{
    const int32_t flags = print_flags();
    // A print_flags value of -1 refuses before any dialog is shown.
    if (flags == -1)
        return false;
    HDC dc = 0;
    String output;
    // The dialog gets copies, so a cancelled one cannot change the stored range. A range such as 0
    // to 0 is not offered, and the dialog then gets null pointers.
    int32_t first = first_page, last = last_page;
    const bool range = first >= 1 && first <= last;
    if (!print_dialog_run(hwnd, &dc, uint32_t(flags) & PRINT_DIALOG_DEFAULT, range ? &first : nullptr,
                          range ? &last : nullptr, &output))
        return false;
    // The old context is deleted only now that a new one is in hand.
    if (printer_dc)
        pf_delete_dc(printer_dc);
    printer_dc = dc;
    printer_output = output;
    if (range) {
        first_page = first;
        last_page = last;
    }
    return true;
}

bool PrintWindow::print_press()
{
    // The window stays while no printer was chosen.
    if (!skip_printer_choice && !printer_choose())
        return true;
    ok = true;
    return false;
}

bool PrintWindow::on_ok() { return print_press(); }

// The same call handles both directions. Until options_load has named a section there is nothing
// to exchange, and the window's place is neither read nor stored.
void PrintWindow::settings_exchange(bool load)
{
    if (position_section_.empty())
        return;
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    // The parameter means loading, so saving is its opposite.
    ini.saving = load ? 0 : 1;
    if (ini.begin_group(position_section_.c_str()))
        position_exchange(&ini, "WindowPosition");
}

// Expects build and options_load to have run. Returns true only when the user pressed Print and
// the printer step succeeded.
bool PrintWindow::run(WindowBase* owner, const char* title)
{
    if (!create(owner, title && *title ? title : "Print"))
        return false;
    const WindowRef self(this);
    // Follows the loading of the values, since a stored position of nowhere has to disable its
    // text field before the window is seen.
    enabled_states_update();
    show();
    const int32_t result = prompt_window_loop(*this);
    // The window can be destroyed inside the loop, and then even the member ok may not be read.
    if (!self.alive())
        return false;
    return result == DIALOG_RESULT_OK && ok;
}

// --- TextPrintWindow ---

TextPrintWindow::TextPrintWindow()
{
    // Set in the constructor because build reads them.
    show_font_face = true;
    show_font_size = true;
    show_line_spacing = true;
    show_preview = true;
}

// Fills this window's own job and returns true once it is ready; nothing is printed here. The
// caller copies the options and takes over the printer context.
bool TextPrintWindow::run_for(WindowBase* owner, const char16_t* title)
{
    job.owner_window = owner ? owner->hwnd : HWND(0);
    job.printer.owner = owner;
    if (flags & 0x2) {
        // Only the printer: a failure the system can name is shown.
        pf_last_error_set(0);
        // The last error was reset just before, so the box can only name one that arose during
        // this choice.
        if (!printer_choose()) {
            (void)print_error_box(owner);
            return false;
        }
    } else {
        build();
        options_load("PrintText");
        std::string narrow_title;
        for (const char16_t* p = title; p && *p; ++p)
            narrow_title.push_back(*p < 0x80 ? char(*p) : '?');
        const bool chosen = run(owner, narrow_title.empty() ? nullptr : narrow_title.c_str());
        // Saved before the result is looked at, so values typed before a cancel come back the next
        // time.
        options_save("PrintText");
        if (!chosen)
            return false;
        job.left_margin = margin_get(margin_left, 0.25);
        job.top_margin = margin_get(margin_top, 0.5);
        job.right_margin = margin_get(margin_right, 0.25);
        job.bottom_margin = margin_get(margin_bottom, 0.5);
        if (font_face)
            job.font_face = font_face->text_get_narrow();
        job.font_size = font_size_get();
        job.line_spacing = line_spacing_get();
        // With neither field present the job keeps the number position it already had.
        if (number_position || number_format) {
            job.number_position = number_position_get();
            if (number_format)
                job.number_format = number_format->text_get_narrow();
        }
        job.title_position = title_position_get();
        if (title_text)
            job.title_text = title_text->text_get_wide();
        job.preview_chosen = preview && preview->is_checked();
    }
    if (printer_dc) {
        // The job's printer owns the context from here on. Setting printer_dc to 0 below keeps the
        // destructor from deleting it as well.
        job.printer.hdc_adopt(printer_dc);
        job.printer.output_path = printer_output;
        printer_dc = 0;
    }
    return true;
}

// --- ImagePrintWindow ---

ImagePrintWindow::ImagePrintWindow() { show_preview = true; }

// Goes all the way from the options to the printed picture. A false result means a cancel, or,
// when preview_left is set, a preview that was left without Print All.
bool ImagePrintWindow::run_for(WindowBase* owner, const char* title)
{
    // Reset first, because the caller tells the two kinds of false apart by it.
    preview_left = false;
    job.document_name = String::from_cstr(title ? title : "");
    job.owner_window = owner ? owner->hwnd : HWND(0);
    job.printer.owner = owner;
    job.dialog_options &= ~0x3u;
    show_preview = true;
    build();
    options_load("PrintImage");
    const bool chosen = run(owner, title);
    // The values must be stored before the preview opens: when it is left, a new options window
    // reads them back.
    options_save("PrintImage");
    if (!chosen)
        return false;
    job.left_margin = margin_get(margin_left, 0.25);
    job.top_margin = margin_get(margin_top, 0.5);
    job.right_margin = margin_get(margin_right, 0.25);
    job.bottom_margin = margin_get(margin_bottom, 0.5);
    if (printer_dc) {
        job.printer.hdc_adopt(printer_dc);
        job.printer.output_path = printer_output;
        printer_dc = 0;
    }
    if (preview && preview->is_checked()) {
        ImagePrintPreviewWindow p;
        // The preview uses the job with the printer it just adopted and clears its preview context
        // afterwards, so the print call below reaches the printer.
        if (!p.run(owner, job)) {
            preview_left = true;
            return false;
        }
    }
    job.print();
    return true;
}

// --- The slots ---

bool text_print_window_run(WindowBase* parent, PrintJob& job, const char16_t* title)
{
    // The window works on a job of its own, so the caller's stays untouched when the user cancels.
    TextPrintWindow w;
    w.flags = job.dialog_options;
    if (!w.run_for(parent, title))
        return false;
    // The options are carried over one by one; an option added to the window must be added here
    // too, or the choice is lost.
    job.left_margin = w.job.left_margin;
    job.top_margin = w.job.top_margin;
    job.right_margin = w.job.right_margin;
    job.bottom_margin = w.job.bottom_margin;
    job.font_face = w.job.font_face;
    job.font_size = w.job.font_size;
    job.line_spacing = w.job.line_spacing;
    job.number_position = w.job.number_position;
    job.number_format = w.job.number_format;
    job.title_position = w.job.title_position;
    job.title_text = w.job.title_text;
    job.preview_chosen = w.job.preview_chosen;
    // Detached before w goes out of scope, so the context has one owner at a time and outlives the
    // window.
    const HDC dc = w.job.printer.hdc_detach();
    if (dc) {
        job.printer.hdc_adopt(dc);
        job.printer.output_path = w.job.printer.output_path;
    }
    return true;
}

bool image_print_window_run(WindowBase* parent, const DIB& image, const char* title)
{
    // Lives outside the loop because the job of each round points to it.
    Icon icon;
    icon.dib_assign(image);
    // The preview left without printing brings the options back, with
    // the values just chosen (saved by the round before).
    const WindowRef owner(parent);
    // Each round needs a new window, since build adds its fields to an empty form.
    for (;;) {
        ImagePrintWindow w;
        w.job.image = &icon;
        // The parent may have been closed during an earlier round, in which case the next window
        // opens without one.
        if (w.run_for(parent && owner.alive() ? parent : nullptr, title))
            return true;
        // A cancel in the options window ends the loop; only a preview that was left starts
        // another round.
        if (!w.preview_left)
            return false;
    }
}

namespace {
bool g_slots_installed = false;
}

// Also installs the preview windows, so one call sets up all four print slots. Slots that are
// already filled are kept.
void print_option_windows_install(DialogSlots& slots)
{
    print_preview_install(slots);
    if (!slots.text_print_window)
        slots.text_print_window = text_print_window_run;
    if (!slots.image_print)
        slots.image_print = image_print_window_run;
    g_slots_installed = true;
}

void print_option_windows_uninstall(DialogSlots& slots)
{
    // Without an earlier install, or on a second call, nothing is touched.
    if (!g_slots_installed)
        return;
    g_slots_installed = false;
    print_preview_uninstall(slots);
    // A slot that has since been given another function keeps it.
    if (slots.text_print_window == text_print_window_run)
        slots.text_print_window = nullptr;
    if (slots.image_print == image_print_window_run)
        slots.image_print = nullptr;
}

} // namespace kx
