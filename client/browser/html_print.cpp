// Printing HTML in this process: the browser host's print hook and the
// printing of HTML files.

#include "client/browser/html_print.h"

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_print.h"
#include "files/ops/kx_file_ops.h"
#include "html/kx_html_file_print.h"
#include "window/kx_window_base.h"

#include <string>

namespace ostrel {

int32_t html_host_print(BrowserHost& host, const BrowserHost::PrintRequest& request, kx::PrintJob& job)
{
    if (host.is_empty())
        return BH_E_FAIL;
    kx::HtmlPrintRequest print;
    // Without a page setup the request keeps its defaults, and the flags are not looked at: bit 0
    // then has no effect on the print window.
    if (request.page_setup) {
        print.header = request.header;
        print.footer = request.footer;
        print.no_dialog = (request.flags & 1u) != 0;
    }
    return kx::html_view_print(host.view(), job, print) ? BH_S_OK : BH_E_ABORT;
}

bool html_file_print_run(const kx::String& path_w)
{
    kx::String bytes;
    // The read returns 0 on success. An empty path is caught before any file is touched, and a
    // file without bytes counts as a failure.
    if (path_w.length == 0 || kx::file_read_string_w(path_w.data_w(), bytes) != 0 || bytes.length == 0)
        return false;
    kx::HtmlDocTree tree;
    tree.parse(bytes.data, static_cast<size_t>(bytes.length));
    kx::PrintJob job;
    // The job carries the full path as its name, not just the file's own name.
    job.document_name = path_w;
    return kx::html_document_print(tree, job, kx::HtmlPrintRequest());
}

void html_printing_install()
{
    // Every request gets a fresh job, so nothing carries over from one print to the next.
    BrowserHost::print_hook_set([](BrowserHost& host, const BrowserHost::PrintRequest& request) {
        kx::PrintJob job;
        return html_host_print(host, request, job);
    });
    (void)kx::html_file_print_hook_set(html_file_print_run);
}

} // namespace ostrel
