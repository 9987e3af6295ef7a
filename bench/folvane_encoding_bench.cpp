// Opening and saving a 100 MB document in the text editor, per encoding
// (FolvaneWindow::open or open_nonstandard, then write_to to another file,
// then the document closed), against iconv converting the same file to
// UTF-16 and back into a file, warm cache, in alternating rounds
// (bench/paired_rounds.h). Goal: at most 2x.

#include "bench/paired_rounds.h"

#include "folvane/folvane_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr size_t k_bytes = 100u << 20;
std::string g_root;
FolvaneWindow* g_window = nullptr;

struct Encoding {
    const char* label;
    const char* iconv_name;
    std::string mark;
    int code_page; // -1: by the mark
};

std::string file_of(const Encoding& e)
{
    return g_root + "/" + e.iconv_name + ".txt";
}

void make_file(const Encoding& e)
{
    // Mixed text: ASCII lines with Latin, Cyrillic and CJK words.
    const std::string line = "The quick brown fox \xC3\xA9t\xC3\xA9 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                             "\xE4\xB8\xAD\xE6\x96\x87 jumps over the lazy dog 0123456789\r\n";
    const std::string utf8 = g_root + "/source.utf8";
    {
        std::ofstream f(utf8, std::ios::binary);
        for (size_t n = 0; n < k_bytes; n += line.size())
            f << line;
    }
    const std::string path = file_of(e);
    {
        std::ofstream f(path, std::ios::binary);
        f << e.mark;
    }
    const std::string command = "iconv -c -f UTF-8 -t " + std::string(e.iconv_name) + " '" + utf8 + "' >> '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::exit(1);
}

double ours(const Encoding& e)
{
    const std::string in = file_of(e);
    const std::string out = g_root + "/ours.out";
    return time_of([&] {
        const bool opened = e.code_page < 0 ? g_window->open(in.c_str(), DOCUMENT_OPEN_RECENT | DOCUMENT_OPEN_MESSAGE) == 0
                                            : g_window->open_nonstandard(String::from_cstr(in.c_str()), 4, e.code_page);
        if (!opened || !g_window->write_to(out.c_str()))
            std::abort();
        g_window->document_close_current();
    });
}

double reference(const Encoding& e)
{
    const std::string in = file_of(e);
    const std::string command = "iconv -f " + std::string(e.iconv_name) + " -t UTF-16LE '" + in + "' > '" + g_root +
                                "/ref.u16' && iconv -f UTF-16LE -t " + e.iconv_name + " '" + g_root + "/ref.u16' > '" +
                                g_root + "/ref.out'";
    return time_of([&] {
        if (std::system(command.c_str()) != 0)
            std::abort();
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    char tmpl[] = "/tmp/kx_folvane_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_root = tmpl;
    static const Encoding encodings[] = {
        {"UTF-8 with mark", "UTF-8", "\xEF\xBB\xBF", -1},
        {"UTF-16LE with mark", "UTF-16LE", "\xFF\xFE", -1},
        {"UTF-16BE with mark", "UTF-16BE", "\xFE\xFF", -1},
        {"Windows-1251", "CP1251", "", 1251},
        {"UTF-8 without mark (nonstandard)", "UTF-8", "", 65001},
    };
    FolvaneWindow window;
    window.backups_enabled = 0;
    window.lock_file = 0;
    g_window = &window;
    static std::vector<std::string> labels;
    labels.reserve(sizeof encodings / sizeof encodings[0]);
    for (const Encoding& e : encodings) {
        make_file(e);
        labels.push_back(std::string("open and save 100 MB ") + e.label + " vs iconv there and back");
        register_pair(labels.back().c_str(), [&e] { return ours(e); }, [&e] { return reference(e); }, 3);
    }
    const int rc = run_pairs(argc, argv, "Folvane open and save, ours / iconv");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return rc;
}
