// Printing a help topic of 500 pages to the PDF printer: the topic already
// laid out for the page width, its division into pages (each page's walk
// starting at the first artifact that can reach it) and every page drawn
// through the printer's device context, against plain Cairo showing the
// same text runs at the same places on a PDF surface, a page every page
// height, without any division or clipping (paired_runs.h). The goal: at
// most twice Cairo's time.

#include "draw/kx_device_context.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_print.h"
#include "qdf/qdf_document.h"
#include "qdf/qdf_print_window.h"

#include "bench/paired_runs.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// The 720-twip top margin and these 14,400 twips end at 15,120 on a Letter sheet of 15,840, which
// leaves 720 at the bottom.
constexpr int32_t k_page_twips = 14400; // 10 inches of text a page

std::string bench_folder()
{
    return std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp");
}

// Widens byte by byte, one UTF-16 unit for each, so it holds for ASCII paths only.
String wide(const std::string& ascii)
{
    std::u16string u(ascii.begin(), ascii.end());
    String w;
    w.set_w(u.c_str(), int(u.size()));
    return w;
}

// Each call makes a new device context, which the caller hands to a PrinterDC with hdc_adopt.
// Letter paper matches the 612 x 792 points given to Cairo.
HDC printer_make()
{
    PfDevMode mode = pf_printer_dev_mode(PF_PRINTER_FILE);
    mode.paper_size = PF_DMPAPER_LETTER;
    return pf_create_printer_dc(PF_PRINTER_FILE, &mode);
}

void BM_QdfPrint(benchmark::State& state)
{
    // 40,000 lines: about 500 pages of 10 inches at 10 points.
    std::string text = "\\topic \\toc\"Long\" ";
    for (int i = 0; i < 40000; ++i)
        text += "Line " + std::to_string(i) + " of a long help topic that is printed page after page.\\para\n";
    MemoryStream source;
    source.data.set(text.data(), int(text.size()));
    // Declared before doc, as source is, because doc keeps pointers to both and must be destroyed
    // first.
    PrinterDC layout_dc;
    layout_dc.hdc_adopt(printer_make());
    layout_dc.twips_mapping_set();
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &layout_dc;
    // The source opens with \topic, and the long text is then read as topic 1, so fewer than two
    // topics would leave nothing to print.
    if (!doc.compile_source() || doc.topics.count < 2)
        std::abort();
    doc.layout_width = 6 * 1440;
    if (!doc.topic_layout(1, true))
        std::abort();
    Rendition& page = doc.topics.at(1)->page;
    // The bottom is taken as an inclusive coordinate: content from 0 to 99 is 100 high.
    const int32_t height = page.content_bottom + 1;
    const std::string ours_pdf = bench_folder() + "/qdf_print_bench_ours.pdf";
    const std::string ref_pdf = bench_folder() + "/qdf_print_bench_cairo.pdf";
    int pages = 0;
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            5,
            [&] {
                Vector<int> heights;
                qdf_pages_divide(page, height, k_page_twips, 3, heights);
                pages = heights.count;
                PrinterDC printer;
                // The printer is made anew in each round, so its set-up and the writing of the PDF
                // count in our time; the layout above does not.
                printer.hdc_adopt(printer_make());
                printer.output_path = wide(ours_pdf);
                if (!printer.print_job_start_a("QDF Document"))
                    std::abort();
                int32_t start = 0;
                for (int k = 0; k < heights.count; ++k) {
                    if (!printer.print_page_start())
                        std::abort();
                    // Set again on each page, before the clip and the scroll, since both are given
                    // in twips.
                    printer.twips_mapping_set();
                    const int32_t h = *heights.at(k);
                    printer.clip_push_rect(Rect(1440, 720, 1440 + 6 * 1440, 720 + h - 1));
                    // Moves the content row at start to the top margin: with start 14400 the
                    // scroll is 13680, and row 14400 lands at 720.
                    page.scroll = Point(-1440, start - 720);
                    page.paint(&printer);
                    printer.clip_pop();
                    if (!printer.print_page_end())
                        std::abort();
                    // Advances by the height the division chose, not by k_page_twips, so the next
                    // page begins exactly where this one ended.
                    start += h;
                }
                if (!printer.print_job_end())
                    std::abort();
            },
            [&] {
                cairo_surface_t* s = cairo_pdf_surface_create(ref_pdf.c_str(), 612, 792);
                cairo_t* cr = cairo_create(s);
                cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 10);
                int shown = 0;
                for (int i = 0; i < page.count; ++i) {
                    const Artifact& a = *page.at(i);
                    if (a.kind != ARTIFACT_TEXT)
                        continue;
                    // Pages here are fixed slices: a run with top 30000 is on page 2, and a bottom
                    // of 30200 gives y = 36 + (30200 - 28800) / 20 = 106 points.
                    const int on = a.rect.top / k_page_twips;
                    while (shown < on) {
                        cairo_show_page(cr);
                        ++shown;
                    }
                    // Copied because cairo_show_text needs a terminated string, while the artifact
                    // gives a pointer and a length.
                    const std::string run(a.text.data, size_t(a.text.length));
                    cairo_move_to(cr, 72 + a.rect.left / 20.0, 36 + (a.rect.bottom - on * k_page_twips) / 20.0);
                    cairo_show_text(cr, run.c_str());
                }
                // Ends the last page, which the loop leaves open: it shows a page only when a run
                // on a later one comes up.
                cairo_show_page(cr);
                cairo_destroy(cr);
                cairo_surface_destroy(s);
            });
        report_paired(state, t, "print a 500-page topic to PDF: page division and drawing / Cairo drawing");
    }
    // The count from the last of our rounds, to check against the 500 pages in the label.
    state.counters["pages"] = pages;
    std::remove(ours_pdf.c_str());
    std::remove(ref_pdf.c_str());
}
BENCHMARK(BM_QdfPrint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
