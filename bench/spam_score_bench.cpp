// Spam scoring of the corpus that scripts/spam_corpus.py writes (spam-like
// and ordinary messages, plus spamassassin's two samples where installed),
// with the factory curses and clauses and no DNS: messages scored per
// second, parsing included, on one thread and on one thread per core,
// against `spamassassin -L` (local tests only) over the same messages as one
// mbox, in one process, so that Perl's start and the rules' compilation are
// spread over the whole corpus. Before timing, the split of each side's
// verdicts is printed.

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"
#include "message/kx_spam.h"
#include "ratio_reporter.h"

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

// Seconds per corpus of the last run of each, for the finer ratio below.
double g_ours_seconds[2] = {0, 0};
double g_spamassassin_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Ours(benchmark::State& state)
{
    const std::vector<Message>& messages = corpus();
    if (messages.empty()) {
        state.SkipWithError("the corpus could not be generated");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next++) < messages.size();)
                benchmark::DoNotOptimize(score_one(messages[i]));
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; t++)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
        g_ours_seconds[threads > 1 ? 1 : 0] = seconds_since(start);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
}

void BM_SpamAssassin(benchmark::State& state)
{
    if (std::system("command -v spamassassin >/dev/null 2>&1") != 0) {
        state.SkipWithError("spamassassin is not installed");
        return;
    }
    const std::string command = "spamassassin -L --mbox < '" + mbox_path() + "' > /dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("spamassassin failed");
        g_spamassassin_seconds = seconds_since(start);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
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
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Arg(1)->Arg(cores)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SpamAssassin", BM_SpamAssassin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    std::printf("corpus: %zu messages\n", corpus().size());
    print_split();
    print_spamassassin_split();
    static const std::string many = "BM_Ours/" + std::to_string(cores) + "/real_time";
    const int status = run_benchmarks_with_ratios(argc, argv, "spam scoring time / spamassassin -L on the same corpus (below 1: ours is faster)",
                                      {{"one thread", "BM_Ours/1/real_time", "BM_SpamAssassin/iterations:1/real_time"},
                                       {"one thread per core", many.c_str(), "BM_SpamAssassin/iterations:1/real_time"}});
    // The two-decimal ratios above round to 0; the same with all digits.
    if (g_spamassassin_seconds > 0) {
        const double n = static_cast<double>(corpus().size());
        std::printf("messages per second: ours %.0f (one thread), %.0f (%d threads); spamassassin -L %.2f\n",
                    n / g_ours_seconds[0], n / g_ours_seconds[1], cores, n / g_spamassassin_seconds);
        std::printf("time ratio ours / spamassassin -L: %.6f (one thread), %.6f (%d threads)\n",
                    g_ours_seconds[0] / g_spamassassin_seconds, g_ours_seconds[1] / g_spamassassin_seconds, cores);
    }
    return status;
}
