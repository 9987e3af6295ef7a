// Laying out a help topic: 10,000 paragraphs of plain words (about 1 MB)
// laid out at 600 pixels in Arial (Liberation Sans here) 10 points by
// QDFDocument::topic_layout, against pango-view laying out the same text
// at the same width and font, side by side (paired_runs.h). pango-view is a
// whole process that also renders its result (to a PDF: an image that tall
// is beyond the image surfaces); ours is the layout alone, in this process,
// the topic already compiled. The goal: at most 1.5 times pango-view's time.

#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "qdf/qdf_document.h"

#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

std::string qdf_layout_bench_text;
std::string qdf_layout_bench_path;

void qdf_layout_bench_make()
{
    static const char* const words[] = {"the",     "quick",  "brown",   "fox",    "jumps",  "over",
                                        "lazy",    "dog",    "mail",    "folder", "message", "account",
                                        "setting", "option", "window"};
    uint32_t seed = 1;
    std::string text;
    text.reserve(1100000);
    for (int p = 0; p < 10000; ++p) {
        for (int w = 0; w < 18; ++w) {
            seed = seed * 1103515245u + 12345u;
            if (w)
                text += ' ';
            text += words[(seed >> 16) % 15];
        }
        text += '\n';
    }
    qdf_layout_bench_text = text;
    qdf_layout_bench_path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                            "/qdf_layout_bench.txt";
    FILE* f = std::fopen(qdf_layout_bench_path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        std::abort();
}

void BM_QdfLayout(benchmark::State& state)
{
    HDC hdc = pf_create_compatible_dc(0);
    DeviceContext dc;
    dc.hdc_set(hdc);
    MemoryStream source;
    source.data.set(qdf_layout_bench_text.data(), static_cast<int>(qdf_layout_bench_text.size()));
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &dc;
    if (!doc.compile_source())
        std::abort();
    // No indents: pango-view's width is the text's.
    doc.default_indent_left = 0;
    doc.default_indent_right = 0;
    doc.layout_width = 600;
    const std::string pdf = qdf_layout_bench_path + ".pdf";
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            3,
            [&] {
                doc.variables.init(251);
                doc.default_indent_left = 0;
                doc.default_indent_right = 0;
                if (!doc.topic_layout(0, false) || doc.topics.at(0)->page.count < 10000)
                    std::abort();
            },
            [&] {
                if (!process_run({"pango-view", "-q", "--width=600", "--font=Liberation Sans 10",
                                  "--output=" + pdf, qdf_layout_bench_path})
                         .ok())
                    std::abort();
            });
        report_paired(state, t, "lay out 10,000 paragraphs at 600 px: QDFDocument / pango-view");
    }
    std::remove(pdf.c_str());
    dc.hdc_set(0);
    pf_delete_dc(hdc);
}
BENCHMARK(BM_QdfLayout)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qdf_layout_bench_make();
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(qdf_layout_bench_path.c_str());
    return 0;
}
