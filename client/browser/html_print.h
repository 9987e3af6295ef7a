#pragma once
// Printing HTML: the browser host's print hook (its document laid out at
// the printer's width and printed page by page, the header and footer on
// every page; without the print window when flag bit 0 says so), and the
// printing of HTML files that the HTML toolkit's html_file_print asks for.
// Both print in this process (kx_html_print.h): no second program runs.
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "draw/kx_printing.h"

#include <cstdint>

namespace ostrel {

// The print hook's work on a job the caller prepared (its printer DC may
// already be attached): BH_S_OK when the document printed, BH_E_FAIL when
// the host has no document, BH_E_ABORT when the print window was cancelled
// or the printer failed.
int32_t html_host_print(BrowserHost& host, const BrowserHost::PrintRequest& request, kx::PrintJob& job);

// The HTML file (UTF-16 path) printed through the print window; false when
// it cannot be read, is empty, or nothing printed.
bool html_file_print_run(const kx::String& path_w);

// Installs both hooks (the program's start-up).
void html_printing_install();

} // namespace ostrel
