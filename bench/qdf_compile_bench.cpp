// Compiling a help document: a 1 MB source of 1,000 topics (text runs,
// formatting commands with parameters, keywords, links and line breaks)
// read from its file and compiled by QDFDocument::compile_source into a new
// document, against awk splitting the same file at its backslashes, a
// lexical pass over the same bytes, alternating round after round
// (paired_runs.h). The viewer compiles in its own process, so ours runs in
// this one; awk is a whole process, its start included (about a
// millisecond: a small program). The goal: at most three times awk's time.
// The tool mode (the compile as a process of its own) is kept for a look at
// the cost of starting the framework's libraries, which is not the
// compiler's.

#include "draw/kx_device_context.h"
#include "files/io/kx_file.h"
#include "qdf/qdf_document.h"

#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

std::string qdf_bench_path;

void qdf_bench_make_source()
{
    qdf_bench_path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/qdf_compile_bench.qdf";
    std::string text;
    text.reserve(1100000);
    for (int topic = 1; topic <= 1000; ++topic) {
        const std::string n = std::to_string(topic);
        text += "\\toc\"Chapter " + n + "\" \\index\"keyword " + n + "\" \\fs" + std::to_string(200 + topic % 80) +
                "\\b+ Heading of topic " + n + "\\b-\n";
        while (text.size() < static_cast<size_t>(topic) * 1048 - 120) {
            text += "Plain words of a help page that explain a setting, with \\it+ some \\it- styling and a "
                    "\\link\"topic:" + n + "\" link\\link then\ta tab and the end of a line.\n";
        }
        text += "\\topic\"jy=1;bgcolor=16777215\"\n";
    }
    FILE* f = std::fopen(qdf_bench_path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        std::abort();
}

// Reads and compiles the file; false unless it compiles to 1,000 topics.
bool qdf_bench_compile(const char* path)
{
    File file;
    MemoryStream source;
    if (file.open(path, FILE_OPEN_EXISTING | FILE_NO_WRITE) != 0 || !file.read_all(source.data))
        return false;
    (void)file.close();
    DeviceContext dc;
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &dc;
    return doc.compile_source() && doc.topics.count == 1000;
}

// The tool of ours: compile FILE.
int qdf_bench_tool(int argc, char** argv)
{
    return argc == 1 && qdf_bench_compile(argv[0]) ? 0 : 1;
}

void qdf_bench_run(const std::vector<std::string>& args)
{
    if (!process_run(args).ok()) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::abort();
    }
}

void BM_QdfCompile(benchmark::State& state)
{
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            9,
            [&] {
                if (!qdf_bench_compile(qdf_bench_path.c_str()))
                    std::abort();
            },
            [&] { qdf_bench_run({"awk", "-F\\\\", "{ n += NF } END { print n }", qdf_bench_path}); });
        report_paired(state, t, "compile 1 MB, 1,000 topics: QDFDocument / awk -F'\\\\'");
    }
}
BENCHMARK(BM_QdfCompile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return qdf_bench_tool(argc, argv);
    qdf_bench_make_source();
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(qdf_bench_path.c_str());
    return 0;
}
