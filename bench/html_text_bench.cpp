// HTML to text on the HTML mail corpus (tests/html/data/corpus), against
// Debian's html2text on the same bytes: the corpus parts in UTF-8, joined
// and repeated to about 8 MB. html2text runs as a process on a file, and so
// does ours (this program started again as a tool: start, read the file,
// convert, write the text), so that both times hold a start and the file's
// reading; the pairs run in alternating rounds (bench/paired_rounds.h).

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_text.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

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

// The tool of ours: html-to-text WIDTH IN, the text on standard output.
int html_to_text_tool(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[0]) != "html-to-text")
        return 2;
    const std::string bytes = read_file(argv[2]);
    String doc;
    doc.set(bytes.data(), static_cast<int>(bytes.size()));
    String out;
    html_to_text(doc, out, CP_UTF8_CODEPAGE, CP_UTF8_CODEPAGE, std::atoi(argv[1]), 0);
    return out.length > 0 && std::fwrite(out.data, 1, static_cast<size_t>(out.length), stdout) ==
                                 static_cast<size_t>(out.length)
               ? 0
               : 1;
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
        return html_to_text_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    if (std::system("command -v html2text >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "html_text_bench: html2text is not installed\n");
        return 1;
    }
    const std::string input = input_path();
    const double bytes = document().length;
    // html2text's widest setting stands for no wrapping.
    static const struct {
        const char* label;
        int ours_width;
        int theirs_width;
    } pairs[] = {
        {"8 MB of HTML mail, no wrapping (processes)", HTML_TO_TEXT_NO_WRAP, 10000},
        {"8 MB of HTML mail, 79 columns (processes)", 79, 79},
    };
    for (const auto& p : pairs) {
        const std::vector<std::string> ours = tool_args({"html-to-text", std::to_string(p.ours_width), input});
        const std::vector<std::string> theirs = {"html2text", "-utf8", "-nometa", "-nobs", "-width",
                                                 std::to_string(p.theirs_width), "-o", "/dev/null", input};
        register_pair(
            p.label, [ours] { return run_or_skip(ours, "ours"); }, [theirs] { return run_or_skip(theirs, "html2text"); },
            7, bytes);
    }
    const int rc = run_pairs(argc, argv, "html_to_text / html2text (below 1: ours is faster)");
    std::remove(input.c_str());
    return rc;
}
