#pragma once
// Printing: the printers, their device modes, printer DCs and print jobs.
//
// The printers are CUPS's destinations, asked of its command-line tools
// (`lpstat`), and one printer of our own that writes the document as a PDF
// file to a path the caller gives (PF_PRINTER_FILE). A printer DC draws on a
// Cairo PDF surface at 600 dots per inch, one device pixel being 72/600 of a
// point, so the framework draws in device pixels as on any printer. The
// finished document goes to CUPS with `lp`, or to the file.
//
// Geometry, as GetDeviceCaps answers it: PHYSICALWIDTH/HEIGHT are the whole
// sheet in device pixels (the paper's size at 600 dpi, rounded to the
// nearest pixel); a CUPS printer keeps a border of 100 pixels (1/6 inch,
// what common laser printers cannot reach) on every side, so
// PHYSICALOFFSETX/Y are 100 and HORZRES/VERTRES the sheet less 200; the
// file printer has no border. HORZSIZE/VERTSIZE are the printable area in
// millimetres. Device coordinate (0, 0) is the printable area's corner, as
// on Windows.
//
// Jobs follow GDI: StartDoc, then StartPage ... EndPage for each page, then
// EndDoc, or AbortDoc to throw the document away. Each answers a value above
// 0 on success, and SP_ERROR (-1) with the thread's last error set on
// failure. A document with no page prints nothing. Drawing outside a page
// lands on the next page started.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi_types.h"

namespace kx {

// The printer of our own that writes a PDF file; its name cannot be a CUPS
// queue's, which never holds a blank.
constexpr const char* PF_PRINTER_FILE = "Print to PDF File";

struct PfPrinter {
    std::string name;  // UTF-8; CUPS's destination name (with "/instance")
    bool is_default = false;
    bool to_file = false;  // the PDF file printer
};
// CUPS's destinations (`lpstat -e`, the default from `lpstat -d`), then the
// file printer. Without CUPS or any printer only the file printer; it is the
// default when CUPS names none.
std::vector<PfPrinter> pf_printers_enum();
// The default printer's name: CUPS's default, else the file printer.
std::string pf_printer_default();

// DEVMODE's dmFields bits.
constexpr uint32_t PF_DM_ORIENTATION = 0x1;
constexpr uint32_t PF_DM_PAPERSIZE = 0x2;
constexpr uint32_t PF_DM_PAPERLENGTH = 0x4;
constexpr uint32_t PF_DM_PAPERWIDTH = 0x8;
constexpr uint32_t PF_DM_COPIES = 0x100;
constexpr int16_t PF_DMORIENT_PORTRAIT = 1;
constexpr int16_t PF_DMORIENT_LANDSCAPE = 2;
// Paper sizes (DMPAPER_*), with the sheets they stand for.
constexpr int16_t PF_DMPAPER_LETTER = 1;     // 8.5 x 11 in
constexpr int16_t PF_DMPAPER_LEGAL = 5;      // 8.5 x 14 in
constexpr int16_t PF_DMPAPER_EXECUTIVE = 7;  // 7.25 x 10.5 in
constexpr int16_t PF_DMPAPER_A3 = 8;         // 297 x 420 mm
constexpr int16_t PF_DMPAPER_A4 = 9;         // 210 x 297 mm
constexpr int16_t PF_DMPAPER_A5 = 11;        // 148 x 210 mm
// DEVMODEA's size with every field up to the panning sizes: what callers
// test dm_size against before they touch the orientation.
constexpr uint16_t PF_DEVMODE_SIZE = 156;

// A printer's settings, as DEVMODE carries them. A field counts only when
// its dm_fields bit is set; a custom sheet is paper_width by paper_length
// in tenths of a millimetre (both bits set), which wins over paper_size.
struct PfDevMode {
    std::string device_name;  // UTF-8, whole (CUPS names outgrow DEVMODE's 32 bytes)
    uint16_t dm_size = PF_DEVMODE_SIZE;
    uint32_t dm_fields = PF_DM_ORIENTATION | PF_DM_PAPERSIZE | PF_DM_COPIES;
    int16_t orientation = PF_DMORIENT_PORTRAIT;
    int16_t paper_size = PF_DMPAPER_A4;
    int16_t paper_length = 0;
    int16_t paper_width = 0;
    int16_t copies = 1;
};
// A printer's defaults: portrait, one copy, the sheet of the user's locale
// (LC_PAPER: Letter where it says so, else A4).
PfDevMode pf_printer_dev_mode(const char* printer);

// A printer DC (CreateDC) for a printer of pf_printers_enum (error 1801 for
// an unknown name) with `mode`, or the printer's defaults when null. A
// device mode with an orientation, sheet or copy count out of range is
// refused (87).
HDC pf_create_printer_dc(const char* printer, const PfDevMode* mode);
// ResetDC: the DC takes the device mode's orientation, sheet and copies;
// the next page has the new size. Refused inside a page (error 1, as
// Windows refuses it between StartPage and EndPage). Answers the DC, 0 on
// failure.
HDC pf_reset_dc(HDC dc, const PfDevMode& mode);
// The device mode a printer DC prints with; false for another DC.
bool pf_printer_dc_dev_mode(HDC dc, PfDevMode* out);

constexpr int32_t PF_SP_ERROR = -1;

struct PfDocInfoW {
    const char16_t* doc_name = nullptr;  // the title the spooler shows; may be null
    // A path: the PDF is written there instead of being printed (the file
    // printer needs one).
    const char16_t* output = nullptr;
};
// Starts a document: answers a job id above 0. Fails with 87 for the file
// printer without an output path, 170 while a document is open, or the
// file system's error when the output cannot be made (written beside its
// path, it takes the path's place at EndDoc).
int32_t pf_start_doc_w(HDC dc, const PfDocInfoW& info);
int32_t pf_start_page(HDC dc);
int32_t pf_end_page(HDC dc);
// Ends an open page first. The PDF then goes to its file, or to CUPS with
// `lp -d <printer> -t <title> -n <copies> -- <file>` (no shell reads the
// title) from a temporary file that is removed afterwards; lp missing or
// failing fails EndDoc (its start error, or 1117 when it refused the job).
int32_t pf_end_doc(HDC dc);
// Throws the document away: nothing is printed or written, and the
// temporary file goes.
int32_t pf_abort_doc(HDC dc);

}  // namespace kx
