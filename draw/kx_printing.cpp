// Printing: the printer DC, the print dialog's hook, and the text and
// picture page loops.

#include "draw/kx_printing.h"

#include "core/text/kx_codepage.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/errors/kx_errors.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kx {

namespace {

// Shared by all callers. While it is null, print_dialog_run can serve only requests with
// PRINT_DIALOG_DEFAULT.
PrintDialogHook g_print_dialog = nullptr;

// Rounding half away from zero.
int round_away(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// The longest page-number line drawn, in characters.
constexpr int k_number_line_max = 131;

// A String may hold null data; these two turn that into an empty text, so callers can search it or
// pass it on without a test.
const char* cs(const String& s) { return s.data ? s.data : ""; }
const char16_t* ws(const String& s) { return s.data ? s.data_w() : u""; }

} // namespace

PrintDialogHook print_dialog_hook_set(PrintDialogHook hook)
{
    PrintDialogHook old = g_print_dialog;
    g_print_dialog = hook;
    return old;
}

HDC print_default_dc(uint32_t options)
{
    const std::string name = pf_printer_default();
    PfDevMode mode = pf_printer_dev_mode(name.c_str());
    // The orientation is written only into a mode that reports at least the full structure size.
    // The driver heeds the member only with its bit in dm_fields set, so the two go together.
    if ((options & PRINT_DIALOG_LANDSCAPE) && mode.dm_size >= PF_DEVMODE_SIZE) {
        mode.dm_fields |= PF_DM_ORIENTATION;
        mode.orientation = PF_DMORIENT_LANDSCAPE;
    }
    return pf_create_printer_dc(name.c_str(), &mode);
}

bool print_dialog_run(HWND owner, HDC* dc, uint32_t options, int32_t* first_page, int32_t* last_page,
                      String* output_path)
{
    PrintDialogAnswer answer;
    // A range needs both pointers. With just one given, the dialog is told of no range and that
    // pointer is left unwritten.
    const bool range = first_page && last_page;
    if (options & PRINT_DIALOG_DEFAULT) {
        answer.dc = print_default_dc(options);
        if (!answer.dc)
            return false;
    } else {
        if (!g_print_dialog)
            return false;
        PrintDialogRequest request;
        request.owner = owner;
        request.options = options;
        request.has_range = range;
        request.min_page = range ? *first_page : 0;
        request.max_page = range ? *last_page : 0;
        // The answer starts out with the caller's bounds, so a hook that leaves the pages alone
        // has chosen them all.
        answer.first_page = request.min_page;
        answer.last_page = request.max_page;
        // A hook that answers true but sets no DC counts as cancelled.
        if (!g_print_dialog(request, answer) || !answer.dc)
            return false;
        if (options & PRINT_DIALOG_LANDSCAPE) {
            PfDevMode mode;
            // The dialog's DC is turned after the choice is made. If its mode can't be read or is
            // too short, the DC is used as it came; only a failed reset ends the call, and the DC
            // is deleted here because the caller never receives it.
            if (pf_printer_dc_dev_mode(answer.dc, &mode) && mode.dm_size >= PF_DEVMODE_SIZE) {
                mode.dm_fields |= PF_DM_ORIENTATION;
                mode.orientation = PF_DMORIENT_LANDSCAPE;
                if (!pf_reset_dc(answer.dc, mode)) {
                    pf_delete_dc(answer.dc);
                    return false;
                }
            }
        }
    }
    if (range) {
        // The default printer chooses no range.
        const bool chosen = !(options & PRINT_DIALOG_DEFAULT);
        *first_page = chosen ? answer.first_page : 0;
        *last_page = chosen ? answer.last_page : 0;
    }
    // Written for the default printer too, where it is empty, so a path from an earlier run does
    // not linger.
    if (output_path)
        *output_path = answer.output_path;
    if (dc)
        *dc = answer.dc;
    else
        pf_delete_dc(answer.dc);
    return true;
}

// --- PrinterDC ---

bool PrinterDC::is_printer() const { return true; }

void PrinterDC::on_hdc_set()
{
    if (hdc_get())
        window_origin_set(printable_offset_get());
}

bool PrinterDC::print_dialog_attach(HWND owner_window, uint32_t options, int32_t* first_page, int32_t* last_page)
{
    HDC dc = 0;
    String path;
    if (!print_dialog_run(owner_window, &dc, options, first_page, last_page, &path) || !dc)
        return false;
    // From here the context owns the DC. The path is taken along with it because print_job_start
    // needs both.
    hdc_adopt(dc);
    output_path = path;
    return true;
}

bool PrinterDC::print_job_start(const char16_t* name)
{
    if (!hdc_get())
        return false;
    // An abort left over from an earlier document would make print_job_end skip the end of this
    // one.
    aborted_ = false;
    PfDocInfoW info;
    info.doc_name = name;
    // A null output sends the document to the printer itself; a path sends it to that file.
    info.output = output_path.length > 0 ? ws(output_path) : nullptr;
    // Cleared so that the report below can't show an error left by some earlier call.
    pf_last_error_set(0);
    if (pf_start_doc_w(hdc_get(), info) > 0)
        return true;
    printer_error_report("Error starting printer job.\r\n\r\n");
    return false;
}

bool PrinterDC::print_job_start_a(const char* name)
{
    String wide;
    // A null or empty name leaves wide empty, and ws then still yields a valid empty string for
    // StartDoc.
    if (name && *name)
        multibyte_to_wide(name, int(std::char_traits<char>::length(name)), wide, 1252);
    return print_job_start(ws(wide));
}

bool PrinterDC::print_page_start()
{
    if (!hdc_get())
        return false;
    pf_last_error_set(0);
    if (pf_start_page(hdc_get()) <= 0) {
        printer_error_report("Error starting printer page.\r\n\r\n");
        // The abort sets aborted_, so the caller may still call print_job_end: it answers false
        // without a second box.
        print_job_abort();
        return false;
    }
    // Set on every page, so these settings do not depend on what the page before left behind.
    stretch_quality_set(false);
    text_color_set(0x000000);
    background_mode_set(true);
    window_origin_set(printable_offset_get());
    return true;
}

bool PrinterDC::print_page_end()
{
    if (!hdc_get())
        return false;
    pf_last_error_set(0);
    if (pf_end_page(hdc_get()) <= 0) {
        printer_error_report("Error ending printer page.\r\n\r\n");
        print_job_abort();
        return false;
    }
    return true;
}

bool PrinterDC::print_job_end()
{
    if (!hdc_get())
        return false;
    // AbortDoc already ended the document: a second report of the same
    // failure would only tell the user that nothing is left to end.
    if (aborted_) {
        // The flag is used up by this one call, which closes the aborted document's account.
        aborted_ = false;
        return false;
    }
    pf_last_error_set(0);
    if (pf_end_doc(hdc_get()) > 0)
        return true;
    printer_error_report("Error ending printer job.\r\n\r\n");
    return false;
}

bool PrinterDC::print_job_abort()
{
    if (!hdc_get())
        return false;
    // Keep the failure's error for the report that may follow.
    const uint32_t error = pf_last_error();
    const bool ok = pf_abort_doc(hdc_get()) > 0;
    pf_last_error_set(error);
    // Set even when AbortDoc itself fails, so print_job_end does not go on to EndDoc after an
    // abort was tried.
    aborted_ = true;
    return ok;
}

void PrinterDC::printer_error_report(const char* message)
{
    // Read first, before the string and window work below can change the last error.
    const String system_text = last_error_text();
    if (system_text.length == 0)
        return;
    String text = String::from_cstr(message);
    text.append(system_text);
    if (owner && !WindowBase::is_valid(owner))
        owner = nullptr;
    message_box("Printer Error", cs(text), MESSAGE_BOX_ERROR, owner, nullptr);
}

// --- PrintJob ---

PrintJob::PrintJob()
{
    // The control font is the starting value; a caller who wants the layout's own face must empty
    // font_face.
    font_face = setting_control_font_face();
    // Taken once, when the job is made, so the date and time fields read the same on every page
    // however long the printing lasts.
    printed_at.set_now();
}

// Each edge is the margin or the printable edge, whichever lies further in. At 600 dpi on a page
// 5100 pixels wide, margins of 0.25 inch give left 150 and right 4950; if the printable area
// starts at 180, left becomes 180.
Rect PrintJob::text_rect_get() const
{
    const Size dpi = printer.logical_dpi();
    const Rect p = printer.printable_rect_get();
    const Size page = printer.page_size_get();
    Rect r;
    r.left = std::max(p.left, round_away(dpi.width * left_margin));
    r.top = std::max(p.top, round_away(dpi.height * top_margin));
    r.right = std::min(p.right, page.width - round_away(dpi.width * right_margin));
    r.bottom = std::min(p.bottom, page.height - round_away(dpi.height * bottom_margin));
    return r;
}

String PrintJob::title_expand() const
{
    // Works on a copy: title_text keeps its fields, and each page expands them afresh with its own
    // page_number.
    String t = title_text;
    String page;
    page.set_widened(std::to_string(page_number).c_str());
    String date_time, date, time;
    const String date_pattern = locale_date_pattern();
    const String time_pattern = locale_time_pattern();
    const String both = locale_datetime_pattern();
    printed_at.format_w(date_time, cs(both));
    printed_at.format_w(date, cs(date_pattern));
    printed_at.format_w(time, cs(time_pattern));
    // The closing brace is part of each pattern, so {date} does not match inside {datetime}.
    t.replace_all_with_string_w(u"{filename}", file_name);
    t.replace_all_with_string_w(u"{filepath}", file_path);
    t.replace_all_with_string_w(u"{page}", page);
    t.replace_all_with_string_w(u"{datetime}", date_time);
    t.replace_all_with_string_w(u"{date}", date);
    t.replace_all_with_string_w(u"{time}", time);
    return t;
}

// Call with the full text area: both lines are placed against it, and only then is it reduced. The
// line drawing methods depend on the text, font, rectangles and flags stored here, so this must
// run before them.
void PrintJob::header_lines_layout(Rect& text_rect, const FontDescriptor& font, double dpi_y)
{
    // The format is kept as it is: the page number is put in by
    // number_line_text, so no character of a stored format is ever read
    // as a printf directive.
    number_text = number_format;
    // A format without a '?', an empty one included, turns the line off. The change is made in the
    // job itself and lasts beyond this run.
    if (std::char_traits<char>::find(cs(number_text), size_t(number_text.length), '?') == nullptr)
        number_position = PRINT_POSITION_NOWHERE;
    // A title that comes out empty, such as {filename} with no file name, takes no rows from the
    // text. The page number set at this point does not matter, as {page} never expands to nothing.
    if (title_expand().length == 0)
        title_position = PRINT_POSITION_NOWHERE;
    header_font = font;
    // Points are 1/72 inch, and a part pixel counts as a whole one: 10 points at 600 dpi are 83.3
    // pixels, so h is 84.
    const int h = int(std::ceil(font.size * 0.01388888888889 * dpi_y));
    int top_reserve = 0, bottom_reserve = 0;
    const auto place = [&](int32_t position, Rect& line, int32_t& flags) {
        // A position outside 1 to 6 keeps the whole rectangle and reserves nothing. The reserve is
        // assigned, not added, so a number and a title both at the top share one band. With h 84
        // and top 300 the line covers 300 to 383 and the text starts at 468, leaving one blank row
        // between.
        line = text_rect;
        if (position >= 1 && position <= 3) {
            line.bottom = line.top - 1 + h;
            top_reserve = 2 * h;
        } else if (position >= 4 && position <= 6) {
            line.top = line.bottom - h + 1;
            bottom_reserve = 2 * h;
        }
        flags = (position == 2 || position == 5) ? 8 : (position == 3 || position == 6) ? 16 : 0;
    };
    place(number_position, number_line_rect, number_line_flags);
    place(title_position, title_line_rect, title_line_flags);
    text_rect.top += top_reserve;
    text_rect.bottom -= bottom_reserve;
}

// Only the first '?' is replaced: on page 12, "Page ? (?)" becomes "Page 12 (?)". The cut comes
// after the number is in, so the limit covers the finished line.
String PrintJob::number_line_text() const
{
    String out = number_text;
    const char* q = std::char_traits<char>::find(cs(out), size_t(out.length), '?');
    if (q) {
        const std::string n = std::to_string(page_number);
        out.replace(int(q - cs(out)), 1, n.data(), int(n.size()));
    }
    if (out.length > k_number_line_max)
        out.set_length(k_number_line_max);
    return out;
}

void PrintJob::number_line_draw(DeviceContext& on)
{
    if (number_position == PRINT_POSITION_NOWHERE)
        return;
    const String text = number_line_text();
    // If the font can't be selected the line is left out, and nothing is popped because nothing
    // was pushed.
    if (on.font_push(header_font, false)) {
        on.text_draw_in_rect_a(number_line_rect, cs(text), uint32_t(number_line_flags) | 1, text.length, nullptr);
        on.font_pop();
    }
}

void PrintJob::title_line_draw(DeviceContext& on)
{
    if (title_position == PRINT_POSITION_NOWHERE)
        return;
    const String title = title_expand();
    if (on.font_push(header_font, false)) {
        // The length counts bytes, and each UTF-16 unit takes two, so it is halved for the text
        // call.
        on.text_draw_w(title_line_rect, ws(title), uint32_t(title_line_flags) | 1, title.length / 2);
        on.font_pop();
    }
}

// The preview context set up to show printer pixels at the zoom: one
// printed inch is one screen inch times the zoom. Answers the page size in
// the preview's own units.
Size print_preview_begin(DeviceContext& preview, const PrinterDC& printer, double zoom, Point origin)
{
    const Size dpi = printer.logical_dpi();
    // At least 1, because a very small zoom would round to 0 and the origin below is divided by
    // these values.
    const int hs = std::max(1, round_away(preview.dpi_x_scaled() * zoom));
    const int vs = std::max(1, round_away(preview.dpi_y_scaled() * zoom));
    const Size page = printer.page_size_get();
    // For example, a 96 dpi preview at zoom 0.5 has hs 48, so a 5100 pixel page at 600 dpi is
    // shown 5100 * 48 / 600 = 408 wide. The products are made in 64 bits because they can outgrow
    // an int.
    const Size shown(int(int64_t(page.width) * hs / std::max(1, dpi.width)),
                     int(int64_t(page.height) * vs / std::max(1, dpi.height)));
    preview.mapping_mode_push();
    preview.mapping_mode_anisotropic();
    // One inch is hs preview pixels and dpi.width printer pixels, so the page code draws in
    // printer pixels for both targets.
    preview.mapping_extents_set(Size(hs, vs), Size(dpi.width, dpi.height));
    preview.factor_set(printer.factor_get());
    // The origin comes in preview pixels and is turned into printer pixels to suit the mapping: 24
    // at hs 48 and 600 dpi becomes 300.
    preview.window_origin_push(Point(int(int64_t(origin.x) * dpi.width / hs), int(int64_t(origin.y) * dpi.height / vs)));
    preview.rect_fill(Rect(0, 0, page.width - 1, page.height - 1), 0xFFFFFF);
    preview.background_mode_set(true);
    return shown;
}

// Must follow each print_preview_begin, whose two pushes are undone here in reverse order.
void print_preview_end(DeviceContext& preview)
{
    preview.window_origin_pop();
    preview.mapping_mode_pop();
}

void print_margins_outline(DeviceContext& on, const Rect& text_rect, const Rect& printable)
{
    Pen dashed;
    dashed.create_logpen(PF_PS_DASH, 0x0000FF, 1);
    on.rect_outline(text_rect, dashed);
    // The areas coincide when clamping has moved all four text edges onto the printable area; a
    // second outline would then lie on the first.
    if (printable.left != text_rect.left || printable.top != text_rect.top || printable.right != text_rect.right ||
        printable.bottom != text_rect.bottom) {
        Pen dotted;
        dotted.create_logpen(PF_PS_DOT, 0xFF0000, 1);
        on.rect_outline(printable, dotted);
    }
}

// Lays the whole text out for the printer, cuts its lines into pages of equal line count, and
// draws those within first_page to last_page. Preview and print differ only in where the drawing
// goes and in the document and page calls. The layout's settings are borrowed for the run.
bool PrintJob::text_pages_print(TextLayout& layout)
{
    // A preview also needs the printer's DC, for its resolution and page size, but never opens the
    // dialog to get one.
    if (!printer.hdc_get()) {
        if (preview_dc)
            return false;
        if (!printer.print_dialog_attach(owner_window, dialog_options, nullptr, nullptr))
            return false;
    }
    const bool preview = preview_dc != nullptr;
    // Done before the layout is touched, so a document that can't start leaves it as it was.
    if (!preview && !printer.print_job_start(ws(document_name)))
        return false;

    const Size dpi = printer.logical_dpi();

    // The layout's own settings, put back afterwards.
    const FontDescriptor saved_font = layout.font;
    const double saved_spacing = layout.line_spacing;
    const uint8_t saved_wrap = layout.wrap;
    const int32_t saved_scroll = layout.h_scroll;
    DeviceContext* const saved_dc = layout.dc;
    const int32_t saved_width = layout.width_limit;

    if (font_face.length > 0)
        layout.font.face = font_face;
    if (font_size != 0.0)
        layout.font.size = font_size;
    layout.font.style = 0;
    layout.line_spacing = line_spacing;
    layout.wrap = 1;
    layout.h_scroll = 0;

    // The face and size must already be in the layout's font, since the height of the header rows
    // comes from it. The rectangle that returns has those rows taken off, and the lines per page
    // are counted from it.
    Rect text_rect = text_rect_get();
    header_lines_layout(text_rect, layout.font, dpi.height);

    // Text is measured on the printer even for a preview, so both break their lines at the same
    // places.
    layout.dc = &printer;
    // Rectangles here include their right and bottom edges, hence the 1.
    layout.width_limit = text_rect.right - text_rect.left + 1;
    // Any line breaks made for the former DC, font and width no longer hold.
    layout.layout_drop();

    DeviceContext& on = preview ? *preview_dc : static_cast<DeviceContext&>(printer);
    if (preview)
        preview_page_size = print_preview_begin(*preview_dc, printer, preview_zoom, preview_origin);

    layout.layout(TEXT_NO_LIMIT, TEXT_NO_LIMIT);
    const int32_t lh = layout.line_height();
    const int32_t lines = layout.line_count();
    // Only whole lines count: 6000 pixels at a line height of 83 hold 72 lines. At least one line
    // is taken, even if it is taller than the area, or the loop below would never advance.
    const int32_t per_page = std::max(1, (text_rect.bottom - text_rect.top + 1) / std::max(1, lh));
    // Rounded up: 150 lines at 72 a page give 221 / 72 = 3 pages. It counts the whole text,
    // whatever range is printed, and is 0 for no lines.
    page_count = (lines + per_page - 1) / per_page;
    page_number = 1;

    bool ok = true;
    // The page number moves in the loop header, so skipped pages are counted too.
    for (int32_t first_line = 0; first_line < lines; first_line += per_page, ++page_number) {
        if (page_number > last_page)
            break;
        if (page_number < first_page)
            continue;
        if (!preview) {
            // A failed start has already been reported and the document aborted. Leaving by break
            // rather than return lets the layout still be restored below.
            if (!printer.print_page_start()) {
                ok = false;
                break;
            }
            printer.window_origin_push(printer.printable_offset_get());
        } else {
            // Each page of the range is drawn on the same preview sheet, so to show a single page
            // set first_page and last_page both to it.
            on.text_color_set(0x000000);
            if (show_margins)
                print_margins_outline(on, text_rect, printer.printable_rect_get());
        }
        on.text_color_set(layout.text_colour);
        const bool was_transparent = on.background_mode_set(true);
        layout.text_runs_draw(&on, text_rect.right + 1, first_line, std::min(lines, first_line + per_page) - 1,
                              nullptr, nullptr, layout.text_colour, false, text_rect.left,
                              text_rect.top + layout.line_top);
        on.background_mode_set(was_transparent);
        number_line_draw(on);
        title_line_draw(on);
        if (!preview) {
            printer.window_origin_pop();
            if (!printer.print_page_end()) {
                ok = false;
                break;
            }
        }
    }

    if (preview)
        print_preview_end(*preview_dc);
    else if (!printer.print_job_end())
        ok = false;

    // Page failures reach this point as well. Without the restoring, the layout goes on pointing
    // at this job's printer, so it must not outlive the job in use.
    if (restore_layout) {
        layout.dc = saved_dc;
        layout.width_limit = saved_width;
        layout.font = saved_font;
        layout.line_spacing = saved_spacing;
        layout.wrap = saved_wrap;
        layout.h_scroll = saved_scroll;
        // The breaks and the cached heights were made for the printer, so they are dropped to be
        // worked out again for the restored DC and font.
        layout.layout_drop();
        layout.font_height_cache = -1;
        layout.line_height_cache = -1;
    }
    return ok;
}

void text_print_layout_prepare(TextLayout& layout, const String& text, const PrintJob& job)
{
    layout.char_size = job.char_size;
    layout.text_assign(text);
    layout.escape_char = int8_t(job.escape_char);
    layout.trim_right();
}

bool text_print(const String& text, PrintJob& job)
{
    TextLayout layout;
    text_print_layout_prepare(layout, text, job);
    // The layout ends with this function, so there is nothing to put back. The flag stays false in
    // the caller's job afterwards.
    job.restore_layout = false;
    return job.text_pages_print(layout);
}

// --- ImagePrintJob ---

ImagePrintJob::ImagePrintJob() = default;

// Tries the full width first and falls back to the full height if the result is too tall; small
// pictures are enlarged. Both image sides must be at least 1, as they are divisors. For an area of
// 1000 by 800, a 400 by 200 picture becomes 1000 by 500, and a 200 by 400 one 400 by 800.
Rect print_image_fit(const Rect& area, int image_width, int image_height)
{
    Rect r = area;
    const int64_t w = area.right - area.left + 1;
    const int64_t h = area.bottom - area.top + 1;
    const int64_t fitted_h = w * image_height / image_width;
    if (fitted_h <= h)
        r.bottom = r.top + int(fitted_h) - 1;
    else
        r.right = r.left + int(h * image_width / image_height) - 1;
    // Half the difference of the edge sums is the shift to the centre: an area of rows 0 to 799
    // and a picture of 0 to 499 give 150, so it lands on 150 to 649.
    const int dx = ((area.left + area.right) - (r.left + r.right)) / 2;
    const int dy = ((area.top + area.bottom) - (r.top + r.bottom)) / 2;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

bool ImagePrintJob::print()
{
    // Besides skipping an empty picture, this keeps zero sides away from the divisions in
    // print_image_fit.
    if (!image || image->picture.width() < 1 || image->picture.rows() < 1)
        return false;
    if (!printer.hdc_get()) {
        if (preview_dc)
            return false;
        if (!printer.print_dialog_attach(owner_window, dialog_options, nullptr, nullptr))
            return false;
    }
    const bool preview = preview_dc != nullptr;
    if (!preview && !printer.print_job_start_a(cs(document_name)))
        return false;

    // The same text area as a text job's.
    const Size dpi = printer.logical_dpi();
    const Rect p = printer.printable_rect_get();
    const Size page = printer.page_size_get();
    Rect area;
    area.left = std::max(p.left, round_away(dpi.width * left_margin));
    area.top = std::max(p.top, round_away(dpi.height * top_margin));
    area.right = std::min(p.right, page.width - round_away(dpi.width * right_margin));
    area.bottom = std::min(p.bottom, page.height - round_away(dpi.height * bottom_margin));

    bool ok = true;
    if (preview) {
        preview_page_size = print_preview_begin(*preview_dc, printer, preview_zoom, preview_origin);
        if (show_margins)
            print_margins_outline(*preview_dc, area, p);
    } else if (!printer.print_page_start()) {
        // The failed start has aborted the document, so this call only clears the flag and shows
        // no further box.
        printer.print_job_end();
        return false;
    }
    DeviceContext& on = preview ? *preview_dc : static_cast<DeviceContext&>(printer);
    drawn_rect = print_image_fit(area, image->picture.width(), image->picture.rows());
    on.icon_draw(*image, drawn_rect, 0, 0, 1.0);
    if (preview) {
        print_preview_end(*preview_dc);
    } else {
        ok = printer.print_page_end();
        // Called even after a failed page end; the abort made there keeps it from reporting the
        // same failure twice.
        if (!printer.print_job_end())
            ok = false;
    }
    return ok;
}

} // namespace kx
