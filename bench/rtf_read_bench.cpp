// The RTF reader over a 5 MB text-heavy RTF (paragraphs of words with some
// bold, italic and coloured runs, code-paged \'hh bytes, \u characters and
// a HYPERLINK field now and then) against `unrtf --text` on the same file,
// both as whole processes (ours is this program started again as a tool:
// start-up, read the file, read the RTF, write the text as UTF-8). The run
// ends with the ratio ours / unrtf (below 1 means ours is faster) and the
// reader's own speed in this process.

#include "core/text/kx_utf8.h"
#include "controls/windows/kx_rtf_reader.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

constexpr size_t k_rtf_size = 5u << 20;

std::string& work_folder()
{
    static std::string folder = [] {
        char tmpl[] = "/tmp/ostrel-rtfbench-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl);
    }();
    return folder;
}

std::string make_rtf()
{
    static const char* const k_words[] = {"the",     "message", "arrived", "with",   "an",      "attachment",
                                          "please",  "review",  "before",  "Monday", "meeting", "notes",
                                          "quarter", "figures", "and",     "our",    "plans",   "for"};
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                      "{\\f1\\fnil\\fcharset204 Arial Cyr;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n"
                      "{\\*\\generator Bench;}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    int word = 0;
    while (rtf.size() < k_rtf_size) {
        uint64_t r = next();
        switch (r % 40) {
        case 0: rtf += "{\\b bold words} "; break;
        case 1: rtf += "{\\i in italics} "; break;
        case 2: rtf += "{\\cf1 red text} "; break;
        case 3: rtf += "caf\\'e9 "; break;
        case 4: rtf += "{\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2} "; break;
        case 5: rtf += "\\u1046?\\u1047? "; break;
        case 6:
            rtf += "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/p?id=" + std::to_string(r % 1000) +
                   "\"}}{\\fldrslt{\\ul\\cf2 a link}}} ";
            break;
        case 7: rtf += "\\par\n"; break;
        default:
            rtf += k_words[r % (sizeof k_words / sizeof k_words[0])];
            rtf += (++word % 12 == 0) ? ".\n" : " ";
            break;
        }
    }
    rtf += "\\par\n}\n";
    return rtf;
}

const std::string& rtf_file()
{
    static const std::string path = [] {
        std::string p = work_folder() + "/text.rtf";
        std::string rtf = make_rtf();
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(rtf.data(), 1, rtf.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tool: the text of the RTF at path, as UTF-8 on the standard output.
int tool_read(const char* path)
{
    std::string rtf = read_file(path);
    RtfReadResult r = rtf_read(rtf);
    if (!r.ok)
        return 1;
    std::string out;
    out.reserve(r.text.size() + r.text.size() / 4);
    for (size_t i = 0; i < r.text.size(); ++i) {
        char32_t c = r.text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < r.text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (r.text[++i] - 0xDC00);
        utf8_append(out, uint32_t(c));
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

double process_or_abort(const std::vector<std::string>& args)
{
    const ProcessRun r = process_run(args, "/dev/null", work_folder().c_str());
    if (!r.ok())
        std::abort();
    return r.seconds;
}

std::string speed_note()
{
    std::string rtf = read_file(rtf_file().c_str());
    double best = 1e9;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, time_of([&] { benchmark::DoNotOptimize(rtf_read(rtf).html.size()); }));
    char b[160];
    std::snprintf(b, sizeof b, "rtf_read in process: %.1f ms for %.1f MB (%.0f MB/s)", best * 1e3,
                  rtf.size() / 1048576.0, rtf.size() / 1048576.0 / best);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv)) {
        // read PATH: the text of the RTF, as UTF-8.
        if (argc != 2 || std::strcmp(argv[0], "read") != 0)
            return 2;
        return tool_read(argv[1]);
    }
    pair_rounds_parse(argc, argv);
    rtf_file();
    const double bytes = static_cast<double>(std::filesystem::file_size(rtf_file()));
    register_pair(
        "rtf_read / unrtf --text (processes)", [] { return process_or_abort(tool_args({"read", rtf_file()})); },
        [] { return process_or_abort({"unrtf", "--nopict", "--text", rtf_file()}); }, 9, bytes);
    pair_note(speed_note);
    const int rc = run_pairs(argc, argv, "ours / reference");
    std::filesystem::remove_all(work_folder());
    return rc;
}
