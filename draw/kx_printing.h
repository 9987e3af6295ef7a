#pragma once
// Printing: the printer's device context, the print dialog, and the two
// kinds of print job, laid-out text page by page and one picture on one
// page. The same page loops draw into a preview context instead of the
// printer when the job has one.
//
// The print dialog is a window of the dialog kit above this library; it
// reaches us through print_dialog_hook_set. Without a dialog installed a
// request that shows the dialog is answered cancelled, and one that asks
// only for the default printer (PRINT_DIALOG_DEFAULT) still gets it.
//
// Every failure of the document and page calls is shown in a "Printer
// Error" box with the system's text for the error (kx_message_box.h).
//
// GUI thread only; a document blocks the thread while it prints.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "platform/gdi/pf_gdi_print.h"

#include <cstdint>

namespace kx {

class Icon;
class TextLayout;
class WindowBase;

// Dialog options.
constexpr uint32_t PRINT_DIALOG_DEFAULT = 0x1;   // the default printer, no dialog shown
constexpr uint32_t PRINT_DIALOG_LANDSCAPE = 0x4; // the printer turned to landscape

// Where a page-number or title line goes.
enum : int32_t {
    PRINT_POSITION_NOWHERE = 0,
    PRINT_POSITION_TOP_LEFT = 1,
    PRINT_POSITION_TOP_CENTER = 2,
    PRINT_POSITION_TOP_RIGHT = 3,
    PRINT_POSITION_BOTTOM_LEFT = 4,
    PRINT_POSITION_BOTTOM_CENTER = 5,
    PRINT_POSITION_BOTTOM_RIGHT = 6,
};

// What the print dialog is asked.
struct PrintDialogRequest {
    HWND owner = 0;
    uint32_t options = 0;
    // The caller's page bounds; has_range false: the dialog offers no range.
    bool has_range = false;
    int32_t min_page = 0;
    int32_t max_page = 0;
};
// What it answers when the user chose a printer.
struct PrintDialogAnswer {
    HDC dc = 0;            // the printer's DC with the chosen device mode; owned by the receiver
    int32_t first_page = 0; // the range chosen; the caller's bounds for all pages
    int32_t last_page = 0;
    String output_path;     // UTF-16: the file the PDF printer writes; empty for a queue
};
// True with a printer chosen, false when cancelled.
using PrintDialogHook = bool (*)(const PrintDialogRequest& request, PrintDialogAnswer& answer);
// Installs the dialog (null: none) and answers the one it replaces.
PrintDialogHook print_dialog_hook_set(PrintDialogHook hook);

// The default printer's DC with its defaults, turned to landscape when
// the options say so; 0 when the printer cannot be made.
HDC print_default_dc(uint32_t options);

// Runs the print dialog. With PRINT_DIALOG_DEFAULT the default printer is
// taken without a dialog and the page pointers get 0 and 0. Otherwise the
// dialog is shown, with the range when both page pointers are given, and
// they receive the range the user chose. dc (may be null: the DC is
// deleted) receives the printer's DC, output_path (may be null) the PDF
// printer's file. False when cancelled or when no DC could be made.
bool print_dialog_run(HWND owner, HDC* dc, uint32_t options, int32_t* first_page, int32_t* last_page,
                      String* output_path = nullptr);

// A printer's device context: its window origin sits at the printable
// offset, so that logical coordinates are measured from the paper's corner.
class PrinterDC : public DeviceContext {
public:
    using DeviceContext::DeviceContext;
    // The owner of the error boxes; forgotten once it is no longer a window.
    WindowBase* owner = nullptr;
    // UTF-16: the file the PDF printer writes the document to.
    String output_path;

    bool is_printer() const override;
    void on_hdc_set() override;

    // print_dialog_run asking for a DC, which the context then owns; false
    // when the dialog gave none.
    bool print_dialog_attach(HWND owner_window, uint32_t options, int32_t* first_page, int32_t* last_page);

    // StartDoc with the document name (UTF-16; the 8-bit form is read in
    // the ANSI code page). False without a DC; a failure is reported with
    // "Error starting printer job.".
    bool print_job_start(const char16_t* name);
    bool print_job_start_a(const char* name);
    // StartPage, then smooth stretching, black text, a transparent
    // background and the origin at the printable offset. A failure is
    // reported and the document aborted.
    bool print_page_start();
    // EndPage; a failure is reported and the document aborted.
    bool print_page_end();
    // EndDoc; a failure is reported. After an abort there is no document
    // left to end: nothing is done or reported, and the answer is false.
    bool print_job_end();
    // AbortDoc.
    bool print_job_abort();
    // The message followed by the system's text for the last error, in a
    // "Printer Error" box; nothing when the system has no text.
    void printer_error_report(const char* message);

private:
    bool aborted_ = false;
};

// One run of laid-out text.
class PrintJob {
public:
    PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    double left_margin = 0.25; // inches from the paper's edges
    double top_margin = 0.5;
    double right_margin = 0.25;
    double bottom_margin = 0.5;
    uint32_t dialog_options = 0;
    double font_size = 10.0;   // points; 0 keeps the layout's
    int32_t first_page = INT32_MIN; // pages before it are laid out, not printed
    int32_t last_page = INT32_MAX;  // printing stops after it
    int32_t page_count = INT32_MAX; // set by the page loop
    int32_t number_position = PRINT_POSITION_NOWHERE;
    int32_t title_position = PRINT_POSITION_NOWHERE;
    String number_format;      // 8-bit; the first '?' becomes the page number
    String font_face;          // 8-bit; empty keeps the layout's
    String document_name;      // UTF-16: the name the spooler shows
    String title_text;         // UTF-16, with the title fields
    HWND owner_window = 0;
    PrinterDC printer;
    bool show_margins = false; // preview: outline the text and printable areas
    // The user asked for the print preview (the print window's "Print
    // Preview"): the caller shows it before printing.
    bool preview_chosen = false;
    int32_t char_size = 1;     // text_print: 1 8-bit, 2 UTF-16
    DateTime printed_at;
    double line_spacing = 1.0;
    bool restore_layout = true;
    Size preview_page_size;    // in the preview context's own units
    int32_t escape_char = 0;
    DeviceContext* preview_dc = nullptr;
    double preview_zoom = 1.0;
    Point preview_origin;
    String file_name;          // UTF-16: {filename}
    String file_path;          // UTF-16: {filepath}
    int32_t page_number = 0;
    String number_text;        // the page-number format ready for printing
    FontDescriptor header_font;
    Rect number_line_rect;
    int32_t number_line_flags = 0;
    Rect title_line_rect;
    int32_t title_line_flags = 0;

    // The page loop over the layout; false when nothing was printed
    // (cancelled, or the document could not start).
    bool text_pages_print(TextLayout& layout);
    // Prepares the page-number and title lines and takes their rows off
    // the text rectangle.
    void header_lines_layout(Rect& text_rect, const FontDescriptor& font, double dpi_y);
    // The page-number line of the current page (never more than 131
    // characters: a longer one is cut).
    String number_line_text() const;
    void number_line_draw(DeviceContext& on);
    void title_line_draw(DeviceContext& on);
    // The title with its fields replaced (UTF-16).
    String title_expand() const;
    // The text area in printer pixels from the paper's corner, from the
    // margins, never outside the printable area.
    Rect text_rect_get() const;
};

// The text printed (or previewed) through a temporary layout.
bool text_print(const String& text, PrintJob& job);
// The layout text_print makes of the text: the job's character size and
// escape character, trailing blanks removed.
void text_print_layout_prepare(TextLayout& layout, const String& text, const PrintJob& job);

// What prints pages of its own through a text job's page settings (the
// tree): the job's range of pages to its printer, or, with the job's
// preview context set, drawn into that instead; it sets the job's page
// count and, in preview, its preview page size.
class PagePrinter {
public:
    virtual ~PagePrinter() = default;
    virtual bool pages_print(PrintJob& job) = 0;
};

// The preview context made to show the printer's pixels at the zoom (one
// printed inch is one screen inch times the zoom), the page's corner at
// -origin, the page filled white. Answers the page's size in preview
// pixels; print_preview_end puts the context's mapping back.
Size print_preview_begin(DeviceContext& preview, const PrinterDC& printer, double zoom, Point origin);
void print_preview_end(DeviceContext& preview);
// The preview's outlines: the text area dashed blue, the printable area
// dotted red when it differs (printer pixels).
void print_margins_outline(DeviceContext& on, const Rect& text_rect, const Rect& printable);

// One picture fitted on one page.
class ImagePrintJob {
public:
    ImagePrintJob();
    ImagePrintJob(const ImagePrintJob&) = delete;
    ImagePrintJob& operator=(const ImagePrintJob&) = delete;

    double left_margin = 0.25;
    double top_margin = 0.5;
    double right_margin = 0.25;
    double bottom_margin = 0.5;
    uint32_t dialog_options = 0;
    String document_name; // 8-bit
    HWND owner_window = 0;
    Icon* image = nullptr; // not owned
    PrinterDC printer;
    bool show_margins = false;
    Size preview_page_size;
    DeviceContext* preview_dc = nullptr;
    double preview_zoom = 1.0;
    Point preview_origin;
    // Where the picture went on the last run, in printer pixels.
    Rect drawn_rect;

    bool print();
};

// The picture's rectangle inside area, keeping its aspect ratio, centred.
Rect print_image_fit(const Rect& area, int image_width, int image_height);

} // namespace kx
