// HTML to text on the HTML mail corpus (tests/html/data/corpus), against
// Debian's html2text on the same bytes: the corpus parts in UTF-8, joined
// and repeated to about 8 MB. html2text runs as a process on a file, so its
// time holds its start and the file's reading too (a few milliseconds
// against hundreds).

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_text.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace kx;

namespace {

std::string corpus_dir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/') + 1) + "../tests/html/data/corpus/";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The corpus parts in UTF-8 without their heads (so that no meta charset
// of one part speaks for the others), in one body, about 8 MB.
String& document()
{
    static String doc = [] {
        std::string body;
        std::istringstream manifest(read_file(corpus_dir() + "manifest.txt"));
        std::string line;
        while (std::getline(manifest, line)) {
            const size_t space = line.find(' ');
            const std::string file = line.substr(0, space);
            const std::string charset = space == std::string::npos ? "" : line.substr(space + 1);
            // A part cut off mid-tag or mid-comment would swallow the next.
            if (file.find("-truncated-") != std::string::npos)
                continue;
            const std::string bytes = read_file(corpus_dir() + file);
            String wide;
            String utf8;
            text_to_wide_bom(bytes.data(), static_cast<int>(bytes.size()), wide,
                             charset.empty() ? -1 : charset_codepage(charset.c_str()));
            wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
            std::string part(utf8.data ? utf8.data : "", static_cast<size_t>(utf8.length));
            const size_t head = part.find("</head>");
            body += head == std::string::npos ? part : part.substr(head + 7);
        }
        std::string all = "<html><head><meta charset=utf-8></head><body>\n";
        while (all.size() < 8u << 20)
            all += body;
        String s;
        s.set(all.data(), static_cast<int>(all.size()));
        return s;
    }();
    return doc;
}

const char* input_path()
{
    static std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp ? tmp : "/tmp") + "/html_text_bench_input.html";
        std::ofstream(p, std::ios::binary).write(document().data, document().length);
        return p;
    }();
    return path.c_str();
}

void BM_Ours(benchmark::State& state)
{
    const String& doc = document();
    const int width = static_cast<int>(state.range(0));
    String out;
    for (auto _ : state) {
        html_to_text(doc, out, CP_UTF8_CODEPAGE, CP_UTF8_CODEPAGE, width, 0);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * doc.length);
}
BENCHMARK(BM_Ours)->Arg(HTML_TO_TEXT_NO_WRAP)->Arg(79)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Html2text(benchmark::State& state)
{
    const std::string command = std::string("html2text -utf8 -nometa -nobs -width ") +
                                std::to_string(state.range(0)) + " -o /dev/null '" + input_path() + "'";
    if (std::system("command -v html2text >/dev/null 2>&1") != 0) {
        state.SkipWithError("html2text is not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("html2text failed");
    state.SetBytesProcessed(state.iterations() * document().length);
}
BENCHMARK(BM_Html2text)->Arg(10000)->Arg(79)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(argc, argv, "html_to_text / html2text (below 1: ours is faster)",
                                      {{"8 MB of HTML mail, no wrapping", "BM_Ours/2147483647/real_time",
                                        "BM_Html2text/10000/real_time"},
                                       {"8 MB of HTML mail, 79 columns", "BM_Ours/79/real_time",
                                        "BM_Html2text/79/real_time"}});
}
