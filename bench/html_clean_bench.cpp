// Active-content stripping of 1,000 generated HTML mails
// (bench/html_clean_bench.py generate) against lxml.html.clean's Cleaner on
// the same files (python3-lxml, in-process: its time counts only the
// cleaning, not the interpreter's start or the reading). Ours strips with
// the message viewer's options (0x073A), with them and remote content
// blocked (0x2073A) and with every option on; the
// Cleaner removes scripts, script addresses, comments, styles, style-sheet
// links, meta tags, embedded objects and event attributes (its own tree
// parse and serialisation included). The ratio is ours / lxml's.

#include "html/kx_html_format.h"
#include "html/kx_html_strip.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

std::string script_path()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/') + 1) + "html_clean_bench.py";
}

struct Corpus {
    std::string folder;
    std::vector<String> mails;
    int64_t bytes = 0;
};

const Corpus& corpus()
{
    static const Corpus c = [] {
        Corpus out;
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp ? tmp : "/tmp") + "/ostrel-html-clean-XXXXXX";
        if (!mkdtemp(folder.data()))
            return out;
        out.folder = folder;
        if (std::system(("/usr/bin/python3 " + script_path() + " generate " + folder).c_str()) != 0)
            return out;
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr)
            if (std::string(e->d_name).find(".html") != std::string::npos)
                names.push_back(e->d_name);
        if (dir)
            closedir(dir);
        for (const std::string& name : names) {
            std::ifstream in(folder + "/" + name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            String s;
            s.set(bytes.data(), static_cast<int>(bytes.size()));
            out.mails.push_back(s);
            out.bytes += static_cast<int64_t>(bytes.size());
        }
        return out;
    }();
    return c;
}

template <class State>
void BM_Ours(State& state)
{
    const Corpus& c = corpus();
    if (c.mails.size() != 1000) {
        state.SkipWithError("no corpus: python3 or bench/html_clean_bench.py failed");
        return;
    }
    const auto options = static_cast<uint32_t>(state.range(0));
    String work;
    for (auto _ : state)
        for (const String& mail : c.mails) {
            work = mail;
            html_active_content_strip(work, options);
            benchmark::DoNotOptimize(work.data);
        }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

// Stripping with every option, then formatting: lxml's Cleaner also writes
// its result out again from the tree it parsed.
template <class State>
void BM_OursFormatted(State& state)
{
    const Corpus& c = corpus();
    if (c.mails.size() != 1000) {
        state.SkipWithError("no corpus: python3 or bench/html_clean_bench.py failed");
        return;
    }
    String work;
    for (auto _ : state)
        for (const String& mail : c.mails) {
            work = mail;
            html_active_content_strip(work, 0x1FFFB);
            html_format(work);
            benchmark::DoNotOptimize(work.data);
        }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

template <class State>
void BM_LxmlCleaner(State& state)
{
    const Corpus& c = corpus();
    if (c.mails.size() != 1000 ||
        std::system("/usr/bin/python3 -c 'import lxml.html.clean' >/dev/null 2>&1") != 0) {
        state.SkipWithError("no corpus, or python3-lxml is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 " + script_path() + " clean " + c.folder;
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        double seconds = -1;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1)
            seconds = -1;
        if (p)
            pclose(p);
        if (seconds < 0) {
            state.SkipWithError("the lxml cleaner failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("1,000 mails, viewer options 0x073A", state_side(BM_Ours<RoundState>, {0x073A}),
                  state_side(BM_LxmlCleaner<RoundState>), 5);
    register_pair("1,000 mails, viewer options, remote content blocked 0x2073A",
                  state_side(BM_Ours<RoundState>, {0x2073A}), state_side(BM_LxmlCleaner<RoundState>), 5);
    register_pair("1,000 mails, every option 0x1FFFB", state_side(BM_Ours<RoundState>, {0x1FFFB}),
                  state_side(BM_LxmlCleaner<RoundState>), 5);
    register_pair("1,000 mails, every option, then formatted", state_side(BM_OursFormatted<RoundState>),
                  state_side(BM_LxmlCleaner<RoundState>), 5);
    const int result =
        run_pairs(argc, argv, "html_active_content_strip (and html_format) / lxml Cleaner (below 1: ours is faster)");
    const Corpus& c = corpus();
    if (!c.folder.empty())
        std::system(("rm -rf '" + c.folder + "'").c_str());
    return result;
}
