// Printing a 500 KB message to the PDF printer (laid out again at the
// printer's DPI and width, broken into pages, each page drawn) against the
// view's own load and layout of the same message (read, clean, lay out at
// the window's width). The goal is to stay within 2 x of the load.

#include "bench/paired_rounds.h"

#include "client/browser/html_print.h"
#include "client/browser/html_view_control.h"
#include "platform/gdi/pf_gdi_print.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

std::string print_bench_html()
{
    std::string html = "<html><head><title>Long letter</title></head><body>";
    char line[256];
    for (int i = 0; html.size() < 500 * 1024; ++i) {
        std::snprintf(line, sizeof line,
                      "<p>Paragraph %d: the quick brown fox jumps over the lazy dog, <b>bold</b> and "
                      "<i>italic</i> words wrapping over the line as a letter does.</p>",
                      i);
        html += line;
    }
    return html + "</body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static const std::string html = print_bench_html();
    static const std::string pdf = "/tmp/html_print_bench_" + std::to_string(::getpid()) + ".pdf";
    register_pair("printing 500 KB of HTML to PDF vs loading and laying it out",
                  [] {
                      ostrel::BrowserHost host;
                      host.create(nullptr);
                      host.rect_set(0, 0, 799, 599);
                      host.html_set(html);
                      kx::PrintJob job;
                      job.printer.hdc_adopt(kx::pf_create_printer_dc(kx::PF_PRINTER_FILE, nullptr));
                      job.printer.output_path.set_widened(pdf.c_str());
                      ostrel::BrowserHost::PrintRequest request;
                      request.page_setup = true;
                      request.header = u"&w";
                      request.footer = u"&p / &P";
                      request.flags = 1;
                      const double t = time_of([&] { (void)ostrel::html_host_print(host, request, job); });
                      // HTML_PRINT_BENCH_PDF keeps the last round's output there, to
                      // compare a change's output with the one before it.
                      if (const char* keep = std::getenv("HTML_PRINT_BENCH_PDF"))
                          std::rename(pdf.c_str(), keep);
                      std::remove(pdf.c_str());
                      return t;
                  },
                  [] {
                      ostrel::BrowserHost host;
                      host.create(nullptr);
                      host.rect_set(0, 0, 799, 599);
                      return time_of([&] { (void)host.html_set(html); });
                  },
                  5, static_cast<double>(html.size()));
    return run_pairs(argc, argv, "HTML printing time ratio");
}
