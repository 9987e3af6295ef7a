// Printing 1 MB of plain text to a PDF file (the text job on the PDF
// printer) against Debian's paps laying out and rendering the same text
// (Debian's paps 0.6 writes PostScript, not PDF). Both run as processes, so
// each side pays its own start-up and font set-up.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace kx;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string temp_path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

// About 1 MB of numbered prose lines (72 columns).
const std::string& input_path()
{
    static const std::string path = [] {
        const std::string p = temp_path("print_bench_input.txt");
        std::string text;
        const std::string prose = "the quick brown fox jumps over the lazy dog while the printer waits ";
        for (int n = 1; text.size() < (1u << 20); ++n) {
            char head[16];
            std::snprintf(head, sizeof head, "%06d ", n);
            text += head + prose.substr(0, 64) + "\n";
        }
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }();
    return path;
}

// The tool of ours: print-pdf IN OUT.
int print_pdf_tool(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[0]) != "print-pdf")
        return 2;
    const std::string bytes = read_file(argv[1]);
    String text;
    text.set(bytes.data(), static_cast<int>(bytes.size()));
    PrintJob job;
    job.font_face = String::from_cstr("DejaVu Sans Mono");
    job.printer.hdc_adopt(pf_create_printer_dc(PF_PRINTER_FILE, nullptr));
    const std::string out = argv[2];
    job.printer.output_path.set_widened(out.c_str());
    return text_print(text, job) ? 0 : 1;
}

double run_or_skip(const std::vector<std::string>& args, const char* what)
{
    const ProcessRun r = process_run(args);
    if (!r.ok())
        throw PairSkipped(std::string(what) + " failed");
    return r.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return print_pdf_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    if (std::system("command -v paps >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "print_bench: paps is not installed\n");
        return 1;
    }
    const std::string input = input_path();
    const std::string ours_out = temp_path("print_bench_ours.pdf");
    const double bytes = static_cast<double>(read_file(input).size());
    const std::vector<std::string> ours = tool_args({"print-pdf", input, ours_out});
    const std::vector<std::string> theirs = {"paps", "--font=Monospace 10", input};
    register_pair(
        "1 MB of plain text, ours to PDF, paps to PostScript (processes)", [ours] { return run_or_skip(ours, "ours"); },
        [theirs] { return run_or_skip(theirs, "paps"); }, 5, bytes);
    const int rc = run_pairs(argc, argv, "text_print / paps (below 1: ours is faster)");
    std::remove(input.c_str());
    std::remove(ours_out.c_str());
    return rc;
}
