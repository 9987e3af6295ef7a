// Troubleshoot Curses over 5,000 curses (12.5 million pairs) against the
// same pair loop written in plain C++ over std::string: the lines split,
// each pair searched both ways, the report built. The curses are lower-case
// letters the scorer's folding keeps as they are, so both sides compare the
// same texts; about one in a few hundred pairs is reported. Goal: within
// 2x of the plain loop.

#include "client/spam_lists.h"
#include "bench/paired_rounds.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kx;

namespace {

const std::string& curses_text()
{
    static const std::string text = [] {
        // Letters the folding keeps unchanged (no 'l', which it folds).
        static const char letters[] = "abcdefghijkmnopqrstuvwxyz";
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::vector<std::string> words;
        for (int i = 0; i < 300; ++i) {
            std::string w;
            const int n = 3 + int(next() % 5);
            for (int k = 0; k < n; ++k)
                w += letters[next() % 25];
            words.push_back(w);
        }
        std::string out;
        for (int i = 0; i < 5000; ++i) {
            const int parts = 1 + int(next() % 3);
            for (int k = 0; k < parts; ++k)
                out += words[next() % words.size()];
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

size_t g_sink = 0;

void ours() { g_sink += ostrel::curses_troubleshoot_report(curses_text()).size(); }

void plain()
{
    const std::string& text = curses_text();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string report;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const std::string& a = lines[i];
            const std::string& b = lines[j];
            if (a.find(b) != std::string::npos)
                report += "\"" + b + "\" is a substring of \"" + a + "\"\r\n";
            else if (b.find(a) != std::string::npos)
                report += "\"" + a + "\" is a substring of \"" + b + "\"\r\n";
        }
    }
    g_sink += report.size();
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("Troubleshoot Curses (5,000 curses)", timed(ours), timed(plain), 7);
    const int rc = run_pairs(argc, argv, "Ours / plain std::string pair loop time ratio");
    return rc + (g_sink == 0 ? 1 : 0);
}
