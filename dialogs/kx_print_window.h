#pragma once
// The print options windows: PrintWindow (margins, font, line spacing, the
// page-number and title lines, the document parts and order, Print and
// Cancel; the path chooses which options show), and its two ready-made
// forms, TextPrintWindow and ImagePrintWindow, which keep their options in
// globals.ini under "PrintText" and "PrintImage" and fill a print job.
//
// Both forms offer "Print Preview" (kept as "Preview", on by default): the
// text window hands the choice to its caller in the job, the image window
// shows the picture's preview itself (kx_print_preview.h).
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "draw/kx_printing.h"

#include <string>

namespace kx {

class CheckboxControl;
class ComboboxControl;
struct DialogSlots;
class DIB;

// The title text with its variable chooser (feature button 11009).
class TitleTextEditbox : public Editbox {
public:
    TitleTextEditbox();
    bool menu_command(int id) override;
    // The chooser: the variable picked goes in at the caret.
    bool variable_choose();
};

class PrintWindow : public DialogWindow {
public:
    PrintWindow();

    // Option switches, set before build.
    bool show_font_face = false;
    bool show_font_size = false;
    bool show_line_spacing = false;
    bool show_number_format = false;
    bool show_number_position = false;
    bool show_title_position = false;
    bool show_title_text = false;
    bool show_toc = false;
    bool show_index = false;
    bool show_reverse = false;
    bool skip_printer_choice = false;
    bool show_preview = false;
    bool fixed_pitch_face = false;
    // The page range for the print dialog; 0 and 0: none.
    int32_t first_page = 0;
    int32_t last_page = 0;

    // The controls, null where the option is not shown.
    CheckboxControl* preview = nullptr;
    Editbox* margin_top = nullptr;
    Editbox* margin_bottom = nullptr;
    Editbox* margin_left = nullptr;
    Editbox* margin_right = nullptr;
    ComboboxControl* font_face = nullptr;
    Editbox* font_size = nullptr;
    Editbox* line_spacing = nullptr;
    ComboboxControl* number_position = nullptr;
    ComboboxControl* number_format = nullptr;
    ComboboxControl* title_position = nullptr;
    TitleTextEditbox* title_text = nullptr;
    CheckboxControl* print_toc = nullptr;
    CheckboxControl* print_index = nullptr;
    CheckboxControl* reverse = nullptr;

    // The printer chosen by Print, owned here until handed to a job.
    HDC printer_dc = 0;
    String printer_output; // UTF-16: the PDF printer's file
    bool ok = false;

    ~PrintWindow() override;

    // Builds the controls the switches ask for; a derived window's own
    // controls come in through layout_extra, above the buttons.
    void build();
    virtual void layout_extra() {}
    // The options' values from the section (each key's default when it
    // is missing or out of range), and back. The window keeps its position
    // in the section options_load read ("WindowPosition").
    void options_load(const char* section);
    void options_save(const char* section) const;
    // Runs the window modally over the owner (title "Print" when null);
    // the OK flag.
    bool run(WindowBase* owner, const char* title);

    int32_t number_position_get() const;
    int32_t title_position_get() const;
    // The margins in inches (a field out of 0 to 5 gives its default).
    double margin_get(const Editbox* field, double fallback) const;
    double font_size_get() const;
    double line_spacing_get() const;
    // The print dialog's flags from the derived window: -1 cannot print;
    // bit 0 takes the default printer.
    virtual int32_t print_flags() { return 0; }
    bool printer_choose();
    void enabled_states_update();

    // Print (11021): the printer choice, unless skipped; true keeps the
    // window open (no printer chosen).
    bool print_press();
    bool on_ok() override;
    bool list_changed(Listbox* list, int32_t code) override;
    void settings_exchange(bool load) override;

private:
    std::string position_section_;
};

// Text: margins, font face and size, line spacing.
class TextPrintWindow : public PrintWindow {
public:
    TextPrintWindow();
    PrintJob job;
    // The job's flags: bit 0 the default printer without the print
    // dialog; bit 1 no options, only the printer choice.
    uint32_t flags = 0;
    int32_t print_flags() override { return int32_t(flags & PRINT_DIALOG_DEFAULT); }
    // True when the job is ready to print.
    bool run_for(WindowBase* owner, const char16_t* title);
};

// A picture: the margins and the preview.
class ImagePrintWindow : public PrintWindow {
public:
    ImagePrintWindow();
    ImagePrintJob job;
    // One round: the options, the preview when checked, then the print.
    // False when the user cancelled the options, or left the preview
    // without printing (preview_left: image_print_window_run then opens
    // the options again).
    bool run_for(WindowBase* owner, const char* title);
    bool preview_left = false;
};

// The dialog-kit slots: the text-printing window over an editbox's text
// and the image print window over a captured picture.
bool text_print_window_run(WindowBase* parent, PrintJob& job, const char16_t* title);
bool image_print_window_run(WindowBase* parent, const DIB& image, const char* title);
void print_option_windows_install(DialogSlots& slots);
void print_option_windows_uninstall(DialogSlots& slots);

} // namespace kx
