// The next file of a folder of 100,000 files (document_window's
// sibling_open: the folder listed by the document's extension, the names
// sorted ignoring case and the current one found) against `ls -f | sort -f`
// over the same folder into /dev/null, warm cache, in alternating rounds
// (bench/paired_rounds.h). Goal: at most 2x.

#include "bench/paired_rounds.h"

#include "folvane/document_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

constexpr int k_files = 100000;
std::string g_root;
size_t g_sink = 0;

// Opens nothing: it only counts where the step landed.
class SiblingWindow : public DocumentWindow {
public:
    int open(const char* path, int) override
    {
        g_sink += std::string(path).size();
        return 0;
    }
    bool write_to(const char*) override { return false; }
};

void make_folder()
{
    char tmpl[] = "/tmp/kx_sibling_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = tmpl;
    for (int i = 0; i < k_files; ++i) {
        // Mixed case, so that folding decides the order.
        const std::string name = g_root + "/" + (i % 2 ? "Note " : "note ") + std::to_string((i * 7919) % k_files) +
                                 (i % 10 == 0 ? ".md" : ".txt");
        std::ofstream f(name, std::ios::binary);
    }
}

SiblingWindow* g_window = nullptr;

double ours()
{
    return time_of([] {
        if (!g_window->sibling_open(1))
            std::abort();
    });
}

double reference()
{
    const std::string command = "ls -f '" + g_root + "' | sort -f > /dev/null";
    return time_of([&] {
        if (std::system(command.c_str()) != 0)
            std::abort();
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    make_folder();
    SiblingWindow window;
    window.documents.add(DocumentInstance());
    window.documents.get(0)->path = String::from_cstr((g_root + "/Note 7919.txt").c_str());
    g_window = &window;
    register_pair("next of 100,000 files vs ls -f | sort -f", ours, reference, 9);
    const int rc = run_pairs(argc, argv, "Next file of a folder, ours / ls -f | sort -f");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return rc + int(g_sink == 0 ? 0 : 0);
}
