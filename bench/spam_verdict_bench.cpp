// The spam verdicts of a small ordinary corpus (newsletters, a list digest,
// mail in Greek, Russian, Hebrew, Arabic, Chinese and Japanese, a reply,
// photos from friends, notifications, machine-made HTML, a sign-in code, a
// note to oneself, mail to an alias, a NAS's report with its picture) and
// a spam corpus (tests/message/spam_corpus), scored as a new user's client
// scores them: the settings page's defaults, the factory clauses of
// data/clauses.csv, no curses, the mailbox robin@example.test; against
// `spamassassin -L -t` on the same messages (local tests only, as ours asks
// no DNS here either: the block-list and link-resolution penalties are off).
// Each message is dated now, as mail is when it arrives.
//
// Prints one row per message: our verdict, score and the clauses that
// fired, beside spamassassin's score, verdict and tests; then the false
// positives (ordinary mail to Spam or Quarantine) and false negatives (spam
// to the Inbox) of each side. Then times the scoring of the whole corpus
// against spamassassin's (its start left out, as in spam_score_bench).

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "tests/support/file_text.h"

#include "client/client_settings.h"
#include "client/spam_clauses.h"
#include "client/spam_pass.h"
#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"
#include "message/kx_spam.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

std::string source_dir() { return std::string(OSTREL_SOURCE_DIR) + "/"; }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Message {
    std::string name;
    bool spam;
    std::string text;
    // Ours.
    int verdict = 0, score = 0;
    std::string clauses;
    // spamassassin's.
    double sa_score = 0;
    bool sa_spam = false;
    bool sa_known = false;
    std::string sa_tests;
};

// The fixtures' date (of their Date and Received headers) made the
// current time, as a message has when it arrives.
std::string dated_now(std::string text)
{
    static const std::string fixture_date = "Thu, 24 Dec 2026 09:14:00 +0000";
    char now[64];
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(now, sizeof now, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    for (size_t at = 0; (at = text.find(fixture_date, at)) != std::string::npos; at += std::strlen(now))
        text.replace(at, fixture_date.size(), now);
    return text;
}

// The message's Message-ID header value (each fixture has its own).
std::string message_id(const std::string& head)
{
    for (const char* name : {"\nMessage-ID: ", "\nMessage-Id: "}) {
        const size_t at = head.find(name);
        if (at != std::string::npos) {
            const size_t start = at + std::strlen(name);
            const size_t end = head.find_first_of("\r\n", start);
            return head.substr(start, end - start);
        }
    }
    return std::string();
}

std::vector<Message>& corpus()
{
    static std::vector<Message> messages = [] {
        std::vector<Message> out;
        for (const char* kind : {"ham", "spam"}) {
            const std::string folder = source_dir() + "tests/message/spam_corpus/" + kind;
            std::vector<std::string> names;
            if (DIR* d = opendir(folder.c_str())) {
                while (dirent* e = readdir(d))
                    if (e->d_name[0] != '.')
                        names.push_back(e->d_name);
                closedir(d);
            }
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                Message m;
                m.name = n.substr(0, n.rfind('.'));
                m.spam = kind[0] == 's';
                m.text = dated_now(read_file(folder + "/" + n));
                out.push_back(std::move(m));
            }
        }
        return out;
    }();
    return messages;
}

// The scorer as a new user's client configures it, without DNS.
SpamFilter& configured()
{
    static SpamFilter* scorer = [] {
        static ClientSettings settings;
        settings.controls_build(nullptr);
        std::string error;
        if (!spam_clause_table().csv_load((source_dir() + "data/clauses.csv").c_str(), &error))
            std::fprintf(stderr, "spam_verdict_bench: clauses.csv: %s\n", error.c_str());
        spam_scorer_configure(&settings);
        SpamFilter& s = spam_scorer();
        SpamSettings w = s.settings_get();
        w.route_blacklist_penalty = w.link_blacklist_penalty = w.unresolvable_link_penalty = 0;
        w.own_address = String::from_cstr("robin@example.test");
        s.settings_set(w);
        return &s;
    }();
    return *scorer;
}

int score_one(Message& m, bool keep)
{
    String text;
    text.set(m.text.data(), static_cast<int>(m.text.size()));
    CrackedEmail parsed;
    parsed.crack(text);
    String headers;
    int score = 0;
    const int verdict = spam_score(configured(), text, parsed, headers, 0, 0, &score);
    if (keep) {
        m.verdict = verdict;
        m.score = score;
        const std::string lines(headers.data ? headers.data : "", static_cast<size_t>(headers.length));
        for (size_t at = 0; (at = lines.find("X-Spam-Clause: ", at)) != std::string::npos;) {
            at += 15;
            const size_t end = lines.find("\r\n", at);
            if (!m.clauses.empty())
                m.clauses += " | ";
            m.clauses += lines.substr(at, end - at);
        }
    }
    return verdict;
}

std::string mbox_path()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/spam_verdict_bench.mbox";
}

void mbox_write(const std::string& path, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < corpus().size(); ++i) {
        std::string lf;
        for (char c : corpus()[i].text)
            if (c != '\r')
                lf += c;
        out += "From bench@example.test Mon Dec 14 09:00:00 2026\n" + lf;
        if (lf.empty() || lf.back() != '\n')
            out += "\n";
        out += "\n";
    }
    // Beside and renamed over: spamassassin never reads half a corpus.
    test_world::write_file(path, out, 0644);
}

bool spamassassin_present() { return std::system("command -v spamassassin >/dev/null 2>&1") == 0; }

// spamassassin -L -t over the corpus as one mbox: each message's
// X-Spam-Status score and verdict, found by its Message-ID (the messages
// come back in an order of spamassassin's own). The fixtures' relays have
// documentation addresses (RFC 5737), which its RCVD_ILLEGAL_IP scores as
// forged: that rule counts 0 here.
const char k_spamassassin[] = "spamassassin -L --cf='score RCVD_ILLEGAL_IP 0'";

void spamassassin_scores()
{
    if (!spamassassin_present())
        return;
    mbox_write(mbox_path(), corpus().size());
    const std::string scored = mbox_path() + ".scored";
    if (std::system((std::string(k_spamassassin) + " -t --mbox < '" + mbox_path() + "' > '" + scored +
                     "' 2>/dev/null")
                        .c_str()) != 0)
        return;
    const std::string out = "\n" + read_file(scored);
    for (size_t at = out.find("\nFrom bench@example.test "); at != std::string::npos;) {
        const size_t next = out.find("\nFrom bench@example.test ", at + 1);
        const std::string one = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::string head = one.substr(0, one.find("\n\n"));
        const std::string id = message_id(head);
        const size_t status = head.find("\nX-Spam-Status: ");
        for (Message& m : corpus())
            if (status != std::string::npos && !id.empty() && message_id(m.text) == id) {
                m.sa_spam = head.compare(status + 16, 3, "Yes") == 0;
                const size_t s = head.find("score=", status);
                if (s != std::string::npos)
                    m.sa_score = std::atof(head.c_str() + s + 6);
                size_t tests = head.find("tests=", status);
                if (tests != std::string::npos) {
                    tests += 6;
                    const size_t end = head.find("autolearn", tests);
                    for (char c : head.substr(tests, end == std::string::npos ? std::string::npos : end - tests))
                        if (c != '\n' && c != '\t' && c != ' ')
                            m.sa_tests += c;
                }
                m.sa_known = true;
            }
        at = next;
    }
}

const char* verdict_name(int v) { return v == 1 ? "Spam" : v == 2 ? "Quarantine" : "Inbox"; }

void report()
{
    spamassassin_scores();
    std::printf("%-5s %-15s %-10s %5s  %-9s %s\n", "kind", "message", "ours", "score", "SA", "clauses fired (ours); SA's tests");
    int ours_fp = 0, ours_fn = 0, sa_fp = 0, sa_fn = 0, ham = 0, spam = 0;
    for (Message& m : corpus()) {
        (void)score_one(m, true);
        char sa[32] = "-";
        if (m.sa_known)
            std::snprintf(sa, sizeof sa, "%.1f %s", m.sa_score, m.sa_spam ? "spam" : "ham");
        std::printf("%-5s %-15s %-10s %5d  %-9s %s; %s\n", m.spam ? "spam" : "ham", m.name.c_str(),
                    verdict_name(m.verdict), m.score, sa, m.clauses.c_str(), m.sa_tests.c_str());
        (m.spam ? spam : ham)++;
        if (!m.spam && m.verdict != 0)
            ++ours_fp;
        if (m.spam && m.verdict == 0)
            ++ours_fn;
        if (m.sa_known && !m.spam && m.sa_spam)
            ++sa_fp;
        if (m.sa_known && m.spam && !m.sa_spam)
            ++sa_fn;
    }
    std::printf("ours: %d of %d ordinary messages to Spam or Quarantine, %d of %d spam messages to the Inbox\n",
                ours_fp, ham, ours_fn, spam);
    if (spamassassin_present())
        std::printf("spamassassin -L: %d of %d ordinary messages spam, %d of %d spam messages ham\n", sa_fp, ham,
                    sa_fn, spam);
    else
        std::printf("spamassassin: not installed\n");
}

double ours_time()
{
    return time_of([] {
        for (Message& m : corpus())
            benchmark::DoNotOptimize(score_one(m, false));
    });
}

double spamassassin_run(size_t count)
{
    const std::string path = mbox_path() + "." + std::to_string(count);
    mbox_write(path, count);
    const ProcessRun r = process_run({"/bin/sh", "-c", std::string("exec ") + k_spamassassin + " --mbox < '" + path + "'"});
    if (!r.ok())
        throw PairSkipped("spamassassin failed");
    return r.seconds;
}

// Its time for the corpus without its start: the whole mbox less the mbox
// of one message, scaled from n - 1 messages to n.
double spamassassin_time()
{
    const double n = static_cast<double>(corpus().size());
    return (spamassassin_run(corpus().size()) - spamassassin_run(1)) * n / (n - 1);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    if (corpus().size() < 2) {
        std::fprintf(stderr, "spam_verdict_bench: no corpus under tests/message/spam_corpus\n");
        return 1;
    }
    report();
    if (!spamassassin_present())
        return 0;
    register_pair("the corpus scored, one thread each (spamassassin's start left out)", ours_time, spamassassin_time,
                  3);
    return run_pairs(argc, argv, "scoring time / spamassassin -L on the same corpus (below 1: ours is faster)");
}
