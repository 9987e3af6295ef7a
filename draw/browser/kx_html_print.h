#pragma once
// Printing a laid-out HTML document: the HTML view lays the document out
// at the width of the printer's text area, at the printer's own DPI, and
// draws it page by page. A page ends between two lines, never through
// one: the break goes at the bottom of the last line that fits whole (a
// line taller than a page is the only thing ever cut). A header line
// prints at the top and a footer line at the bottom of every page.
//
// In the header and the footer "&p" is the page number, "&P" the number of
// pages, "&w" the document's title and "&&" one "&", as Windows' HTML
// printing reads them.
//
// GUI thread only.

#include "draw/browser/kx_html_load_policy.h"
#include "draw/kx_printing.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class HtmlDocTree;
class HtmlView;

// The tops of the pages of a document (document units) whose lines stand
// from top to bottom (each {top, bottom}), printed on pages page_height
// high: the first page starts at 0; each next one at the bottom of the
// last line that ends within the page, or, when a line is taller than the
// page, one page height on. A document of height 0 has no page.
std::vector<int32_t> html_page_tops(const std::vector<std::pair<int32_t, int32_t>>& lines, int32_t height,
                                    int32_t page_height);

// A header or footer text with its fields put in.
std::u16string html_print_line_expand(const std::u16string& text, int32_t page, int32_t pages,
                                      const std::u16string& title);

struct HtmlPrintRequest {
    std::u16string header;
    std::u16string footer;
    // Print on the job's printer when it has one, else the default printer
    // without the print dialog (Windows' "do not prompt").
    bool no_dialog = false;
    // What html_document_print's document may load (its pictures' folder,
    // the message's parts, trust), as the view that shows it was given;
    // null: nothing outside the document.
    const HtmlLoadPolicy* policy = nullptr;
};

// Prints the document through the job (its printer DC, margins, document
// name and owner): the print dialog first unless the job has a DC or the
// request says not to ask. False when nothing printed: cancelled, an
// empty document, or a failure of the printer (which the printer's own
// error box reports). page_count receives the pages printed.
bool html_document_print(const HtmlDocTree& tree, PrintJob& job, const HtmlPrintRequest& request);

// The same for the document a view has loaded: the view's own engine
// document is laid out for the printer (what the screen shows: its
// pictures, its host's style sheet), not loaded a second time, and is
// shown as before afterwards (device_layout_begin).
bool html_view_print(HtmlView& view, PrintJob& job, const HtmlPrintRequest& request);

} // namespace kx
