// Searching a help document: "mail or post" over 1,000 topics holding
// 5 MB of text, read from the topics' compiled command streams by
// QDFDocument::search (nothing laid out), against grep -i -c over the same
// topic texts written to a file, alternating round after round
// (paired_runs.h). grep is a whole process, its start included. The goal:
// at most three times grep's time.

#include "draw/kx_device_context.h"
#include "qdf/qdf_document.h"

#include "bench/paired_runs.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

std::string qdf_search_texts_path;
// Built once by qdf_search_make and searched in each round. It points at the source and device
// context below, so these must live as long as it is used.
QDFDocument* qdf_search_doc = nullptr;
MemoryStream qdf_search_source;
DeviceContext qdf_search_dc;

void qdf_search_make()
{
    std::string text;
    text.reserve(6300000);
    const char* const words[] = {"mail", "folder", "setting", "account", "message", "filter", "post", "reply"};
    for (int topic = 1; topic <= 1000; ++topic) {
        const std::string n = std::to_string(topic);
        text += "\\toc\"Chapter " + n + "\" \\b+ Heading of topic " + n + "\\b-\n";
        // Starting at the topic's number shifts the word order from topic to topic: topic 1 begins
        // with "folder", topic 6 with "post".
        int k = topic;
        // The limit is on the whole text so far, so a long topic does not add up over the rest.
        // Topic 1 stops at 5,880 bytes or just above, leaving room for its \topic line.
        while (text.size() < static_cast<size_t>(topic) * 6000 - 120) {
            text += "Plain words of a help page that explain a ";
            text += words[k++ % 8];
            text += " with \\it+ some \\it- styling and the end of a line.\n";
        }
        text += "\\topic\n";
    }
    qdf_search_source.data.set(text.data(), int(text.size()));
    qdf_search_doc = new QDFDocument;
    qdf_search_doc->source = &qdf_search_source;
    qdf_search_doc->layout_device = &qdf_search_dc;
    if (!qdf_search_doc->compile_source() || qdf_search_doc->topics.count < 1000)
        std::abort();
    qdf_search_texts_path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                            "/qdf_search_bench.txt";
    FILE* f = std::fopen(qdf_search_texts_path.c_str(), "wb");
    if (!f)
        std::abort();
    size_t total = 0;
    for (int i = 0; i < qdf_search_doc->topics.count; ++i) {
        String t;
        // The file gets the text without the formatting commands, so grep does not read markup
        // that the search passes over.
        QDFDocument::topic_search_text(*qdf_search_doc->topics.at(i), t);
        total += size_t(t.length);
        if (t.length > 0 && std::fwrite(t.data, 1, size_t(t.length), f) != size_t(t.length))
            std::abort();
    }
    // fclose is checked because buffered bytes may fail only when flushed. The total keeps the 5
    // MB in the label true.
    if (std::fclose(f) != 0 || total < 5000000)
        std::abort();
}

void BM_QdfSearch(benchmark::State& state)
{
    String expression;
    expression.append_cstr("mail or post");
    for (auto _ : state) {
        const PairedTimes t = run_paired(
            9,
            [&] {
                // A new list for each round, so the check below counts only this round's links.
                Vector<String> links;
                if (!qdf_search_doc->search(expression, links) || links.count < 100)
                    std::abort();
            },
            [&] {
                // Two -e patterns match a line holding either word, as the "or" does. grep exits
                // with 1 when nothing matches, so an empty result aborts too.
                if (!process_run({"grep", "-i", "-c", "-e", "mail", "-e", "post", qdf_search_texts_path}).ok())
                    std::abort();
            });
        report_paired(state, t, "search 5 MB, 1,000 topics: QDFDocument::search / grep -i -c");
    }
}
BENCHMARK(BM_QdfSearch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The document is compiled and the text file written before any timing starts.
    qdf_search_make();
    benchmark::Initialize(&argc, argv);
    PairedReporter reporter("Medians of alternating runs, ours / reference (below 1: ours faster)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(qdf_search_texts_path.c_str());
    return 0;
}
