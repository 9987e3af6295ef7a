// Spam scoring of the corpus that scripts/spam_corpus.py writes (spam-like
// and ordinary messages, plus spamassassin's two samples where installed),
// with the factory curses and clauses and no DNS: messages scored per
// second, parsing included, on one thread and on one thread per core,
// against `spamassassin -L` (local tests only) over the same messages as one
// mbox, in one process. The pair compares the time per message, one thread
// each, in alternating rounds (bench/paired_rounds.h): spamassassin's start
// (Perl, the rules' compilation) is left out by timing it over the whole
// mbox and over an mbox of the first message alone and taking the
// difference, scaled to the whole corpus; ours scores the corpus on one
// thread in this process. Before timing, the split of each side's verdicts
// is printed.

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"
#include "message/kx_spam.h"
#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

std::string source_dir()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/') + 1) + "../";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Message {
    String text;
    bool spam_like;
};

std::string corpus_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/spam_score_bench_corpus";
}

std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(folder + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

const std::vector<Message>& corpus()
{
    static const std::vector<Message> messages = [] {
        std::vector<Message> out;
        const std::string folder = corpus_folder();
        const std::string command =
            "/usr/bin/python3 '" + source_dir() + "scripts/spam_corpus.py' generate '" + folder + "'";
        if (std::system(command.c_str()) != 0)
            return out;
        for (const char* kind : {"spam", "ham"})
            for (const std::string& path : files_in(folder + "/" + kind)) {
                const std::string bytes = read_file(path);
                Message m;
                m.text.set(bytes.data(), static_cast<int>(bytes.size()));
                m.spam_like = kind[0] == 's';
                out.push_back(std::move(m));
            }
        return out;
    }();
    return messages;
}

// One line per clause of the factory file: Where,How,What,Score,Case.
void clauses_load(SpamFilter& f)
{
    const std::string csv = read_file(source_dir() + "data/korvex/clauses.csv");
    size_t start = csv.find('\n') + 1; // the column names
    while (start < csv.size()) {
        size_t end = csv.find('\n', start);
        if (end == std::string::npos)
            end = csv.size();
        std::vector<std::string> cells;
        size_t cell = start;
        for (size_t comma; (comma = csv.find(',', cell)) < end; cell = comma + 1)
            cells.push_back(csv.substr(cell, comma - cell));
        cells.push_back(csv.substr(cell, end - cell));
        start = end + 1;
        if (cells.size() < 5)
            continue;
        SpamClause c;
        c.where = c.how = -1;
        for (int i = 0; i < 15; i++)
            if (const char* n = spam_clause_where_name(i); n && cells[0] == n)
                c.where = i;
        for (int i = 0; i < 6; i++)
            if (const char* n = spam_clause_how_name(i); n && cells[1] == n)
                c.how = i;
        c.text.set(cells[2].data(), static_cast<int>(cells[2].size()));
        c.score = std::atoi(cells[3].c_str());
        c.case_sensitive = cells[4] == "1";
        f.clause_add(c);
    }
}

SpamFilter& scorer()
{
    static SpamFilter* f = [] {
        auto* s = new SpamFilter;
        SpamSettings settings;
        // No DNS: spamassassin -L asks none either.
        settings.route_blacklist_penalty = 0;
        settings.link_blacklist_penalty = 0;
        settings.unresolvable_link_penalty = 0;
        settings.own_address.append_cstr("robin@example.com");
        settings.restricted_attachments.append_cstr("*.EXE;*.SCR;*.PIF;*.BAT;*.COM;*.VBS;*.JS");
        s->settings_set(settings);
        const std::string curses = read_file(source_dir() + "data/korvex/curses.txt");
        String text;
        text.set(curses.data(), static_cast<int>(curses.size()));
        s->curses_set(text);
        clauses_load(*s);
        return s;
    }();
    return *f;
}

int score_one(const Message& m)
{
    CrackedEmail parsed;
    parsed.crack(m.text);
    String headers;
    return spam_score(scorer(), m.text, parsed, headers, 0, 0);
}

void print_split()
{
    int counts[2][3] = {};
    for (const Message& m : corpus())
        counts[m.spam_like ? 0 : 1][score_one(m)]++;
    std::printf("ours: spam-like %d spam / %d quarantine / %d inbox; ordinary %d spam / %d quarantine / %d inbox\n",
                counts[0][1], counts[0][2], counts[0][0], counts[1][1], counts[1][2], counts[1][0]);
}

std::string mbox_path()
{
    static const std::string path = [] {
        const std::string p = corpus_folder() + ".mbox";
        std::ofstream out(p, std::ios::binary);
        for (const Message& m : corpus()) {
            std::string text(m.text.data, static_cast<size_t>(m.text.length));
            std::string lf;
            for (char c : text)
                if (c != '\r')
                    lf += c;
            out << "From bench@example.com Mon Dec 14 09:00:00 2026\n" << lf;
            if (lf.empty() || lf.back() != '\n')
                out << "\n";
            out << "\n";
        }
        return p;
    }();
    return path;
}

// The corpus scored on one thread.
double ours_one_thread()
{
    const std::vector<Message>& messages = corpus();
    if (messages.empty())
        throw PairSkipped("the corpus could not be generated");
    return time_of([&] {
        for (const Message& m : messages)
            benchmark::DoNotOptimize(score_one(m));
    });
}

// An mbox of the first message alone, for spamassassin's start.
std::string first_mbox_path()
{
    static const std::string path = [] {
        const std::string all = read_file(mbox_path());
        const size_t second = all.find("\nFrom bench@example.com ", 1);
        const std::string p = corpus_folder() + ".first.mbox";
        std::ofstream(p, std::ios::binary) << all.substr(0, second == std::string::npos ? all.size() : second + 1);
        return p;
    }();
    return path;
}

double spamassassin_run(const std::string& mbox)
{
    const ProcessRun r = process_run({"/bin/sh", "-c", "exec spamassassin -L --mbox < '" + mbox + "'"});
    if (!r.ok())
        throw PairSkipped("spamassassin failed");
    return r.seconds;
}

// spamassassin's time for the corpus without its start: the whole mbox less
// the mbox of one message, scaled from n - 1 messages to n.
double spamassassin_without_start()
{
    const double n = static_cast<double>(corpus().size());
    const double whole = spamassassin_run(mbox_path());
    const double one = spamassassin_run(first_mbox_path());
    return (whole - one) * n / (n - 1);
}

// spamassassin's own verdicts on the corpus, from one run over the mbox:
// the X-Spam-Flag of each message, in corpus order.
void print_spamassassin_split()
{
    if (std::system("command -v spamassassin >/dev/null 2>&1") != 0) {
        std::printf("spamassassin -L: not installed\n");
        return;
    }
    const std::string out_path = corpus_folder() + ".scored";
    if (std::system(("spamassassin -L --mbox < '" + mbox_path() + "' > '" + out_path + "' 2>/dev/null").c_str()) != 0)
        return;
    const std::string out = "\n" + read_file(out_path);
    std::vector<bool> flags;
    for (size_t at = out.find("\nFrom "); at != std::string::npos;) {
        const size_t next = out.find("\nFrom ", at + 1);
        const std::string one = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const size_t head_end = one.find("\n\n");
        flags.push_back(one.substr(0, head_end).find("X-Spam-Flag: YES") != std::string::npos);
        at = next;
    }
    if (flags.size() != corpus().size()) {
        std::printf("spamassassin -L: %zu messages came back for %zu\n", flags.size(), corpus().size());
        return;
    }
    int counts[2][2] = {};
    for (size_t i = 0; i < flags.size(); i++)
        counts[corpus()[i].spam_like ? 0 : 1][flags[i] ? 1 : 0]++;
    std::printf("spamassassin -L: spam-like %d spam / %d not; ordinary %d spam / %d not\n", counts[0][1],
                counts[0][0], counts[1][1], counts[1][0]);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    std::printf("corpus: %zu messages\n", corpus().size());
    if (corpus().size() < 2) {
        std::fprintf(stderr, "spam_score_bench: the corpus could not be generated\n");
        return 1;
    }
    print_split();
    print_spamassassin_split();
    if (std::system("command -v spamassassin >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "spam_score_bench: spamassassin is not installed\n");
        return 1;
    }
    register_pair("per message, one thread each (spamassassin's start left out)", ours_one_thread,
                  spamassassin_without_start, 3);
    pair_note([] {
        for (const PairResult& r : pair_results()) {
            const double n = static_cast<double>(corpus().size());
            char b[200];
            std::snprintf(b, sizeof b, "messages per second: ours %.0f, spamassassin -L %.1f (ratio %.6f)",
                          r.ours > 0 ? n / r.ours : 0, r.theirs > 0 ? n / r.theirs : 0, r.ratio);
            return std::string(b);
        }
        return std::string();
    });
    return run_pairs(argc, argv, "spam scoring time / spamassassin -L on the same corpus (below 1: ours is faster)");
}
