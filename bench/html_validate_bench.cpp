// The HTML validator on a 1 MB document (the received-mail corpus of
// tests/html/data/corpus repeated) against python3's html.parser feeding
// the same text. python3 times only its feed and close (the interpreter's
// start and the reading are left out). The ratio is ours / html.parser's.

#include "html/kx_html_validate.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

struct Document {
    std::string path; // a temporary copy for python3
    String text;
};

const Document& document()
{
    static const Document d = [] {
        Document out;
        const std::string dir = std::string(OSTREL_SOURCE_DIR) + "/tests/html/data/corpus/";
        std::string all;
        DIR* folder = opendir(dir.c_str());
        std::string one;
        while (dirent* e = folder ? readdir(folder) : nullptr) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".html") {
                std::ifstream in(dir + name, std::ios::binary);
                one.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        if (folder)
            closedir(folder);
        if (one.empty())
            return out;
        while (all.size() < 1024 * 1024)
            all += one;
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp ? tmp : "/tmp") + "/ostrel-validate-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0)
            return out;
        close(fd);
        std::ofstream(path, std::ios::binary) << all;
        out.path = path;
        out.text.set(all.data(), int(all.size()));
        return out;
    }();
    return d;
}

double ours()
{
    const Document& d = document();
    const auto start = std::chrono::steady_clock::now();
    Vector<HTML_SyntaxProblem> problems;
    html_validate(d.text, problems);
    benchmark::DoNotOptimize(problems.count);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double html_parser()
{
    const Document& d = document();
    const std::string command = "/usr/bin/python3 -c '"
                                "import sys, time, html.parser\n"
                                "t = open(sys.argv[1], encoding=\"latin-1\").read()\n"
                                "p = html.parser.HTMLParser()\n"
                                "s = time.perf_counter()\n"
                                "p.feed(t)\n"
                                "p.close()\n"
                                "print(time.perf_counter() - s)' " +
                                d.path;
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    if (!p || std::fscanf(p, "%lf", &seconds) != 1)
        seconds = -1;
    if (p)
        pclose(p);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    if (document().text.length == 0) {
        std::fprintf(stderr, "no corpus under tests/html/data/corpus\n");
        return 1;
    }
    register_pair("1 MB of mail HTML", ours, html_parser, 7, double(document().text.length));
    const int result = run_pairs(argc, argv, "html_validate / python3 html.parser (below 1: ours is faster)");
    std::remove(document().path.c_str());
    return result;
}
