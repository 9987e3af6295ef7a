// The word censor (str_censor) with a list of 1,000 words over 100 KB of
// text, against grep -F -i -o -f over the same two files, which finds every
// listed word ignoring case. Both run as processes on the files (ours is
// this program started again as a tool: start, read the list and the text,
// blot out, write the text), so that both times hold a start and the
// reading; the pairs run in alternating rounds (bench/paired_rounds.h).

#include "qmerge/qmerge_handlers.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

// 1,000 words of 4 to 9 letters, and 100 KB of text of such words, about
// one in twenty of them listed (in any letter case).
void make_inputs(const std::string& words_path, const std::string& text_path)
{
    std::mt19937 random(38);
    auto word = [&](int n) {
        std::string w;
        for (int i = 0; i < n; ++i)
            w.push_back(static_cast<char>('a' + random() % 26));
        return w;
    };
    std::vector<std::string> words;
    std::string list;
    for (int i = 0; i < 1000; ++i) {
        words.push_back(word(4 + static_cast<int>(random() % 6)));
        list += words.back() + "\n";
    }
    std::string text;
    while (text.size() < 100 * 1024) {
        std::string w = random() % 20 == 0 ? words[random() % words.size()] : word(2 + static_cast<int>(random() % 8));
        if (random() % 3 == 0)
            w[0] = static_cast<char>(w[0] - 32);
        text += w;
        text += random() % 12 == 0 ? ".\n" : " ";
    }
    std::ofstream(words_path, std::ios::binary) << list;
    std::ofstream(text_path, std::ios::binary) << text;
}

// The tool of ours: censor WORDS TEXT, the censored text on standard output.
int censor_tool(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[0]) != "censor")
        return 2;
    ostrel::QMerge::censor_words_load(argv[1]);
    const std::string bytes = read_file(argv[2]);
    String text;
    text.set(bytes.data(), static_cast<int>(bytes.size()));
    ostrel::QMerge::censor_text(text);
    return std::fwrite(text.data, 1, static_cast<size_t>(text.length), stdout) == static_cast<size_t>(text.length) ? 0
                                                                                                                    : 1;
}

double run_or_skip(const std::vector<std::string>& args, const char* what)
{
    const ProcessRun r = process_run(args);
    // grep ends with 1 when nothing matched, which the input rules out.
    if (!r.ok())
        throw PairSkipped(std::string(what) + " failed");
    return r.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return censor_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    const std::string words = temp_path("str_censor_bench_words.txt");
    const std::string text = temp_path("str_censor_bench_text.txt");
    make_inputs(words, text);
    const std::vector<std::string> ours = tool_args({"censor", words, text});
    const std::vector<std::string> theirs = {"grep", "-F", "-i", "-o", "-f", words, text};
    register_pair(
        "1,000 words over 100 KB (processes)", [ours] { return run_or_skip(ours, "ours"); },
        [theirs] { return run_or_skip(theirs, "grep"); }, 21, 100 * 1024);
    const int rc = run_pairs(argc, argv, "str_censor / grep -F -i -o -f (below 1: ours is faster)");
    std::remove(words.c_str());
    std::remove(text.c_str());
    return rc;
}
