// Many threads score at once while the settings and rule sets are replaced
// under them (also run under ThreadSanitizer, with the mail library's
// sources built into the test).

#include "message/kx_spam.h"

#include "core/time/kx_date_text.h"
#include "message/kx_cracked_email.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// glibc's tzset, which every local-time reading calls, guards its state with
// a lock of libc's own that ThreadSanitizer cannot see: two threads that read
// the local time at once are reported as racing inside it.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n";
}
#endif
#endif

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string message_from(const std::string& from)
{
    String d;
    rfc2822_date_now(d);
    return "Return-Path: <" + from + ">\r\n"
           "From: " + from + "\r\n"
           "To: bob@example.org\r\n"
           "Subject: Lunch on Friday\r\n"
           "Date: " + str(d) + "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n"
           "Shall we meet at noon by the fountain?\r\n";
}

struct Scored {
    int verdict = -1;
    int score = 0;
    std::string headers;
};

Scored score(SpamFilter& f, const std::string& message, int initial)
{
    const String text = s8(message);
    CrackedEmail parsed;
    parsed.crack(text);
    String headers;
    Scored out;
    out.verdict = spam_score(f, text, parsed, headers, 0, initial, &out.score);
    out.headers = str(headers);
    return out;
}

// Only the run's own steps count: every weight of the message tests 0.
SpamSettings run_only_settings()
{
    SpamSettings s;
    s.penalize_symbols = false;
    s.ip_hyperlink_penalty = s.base64_penalty = s.unresolvable_link_penalty = 0;
    s.misdirected_link_penalty = s.illegal_link_penalty = s.to_different_penalty = 0;
    s.no_to_penalty = s.bad_date_penalty = s.foreign_charset_penalty = s.leading_image_penalty = 0;
    s.image_spam_penalty = s.long_link_penalty = s.subject_same_case_penalty = 0;
    s.one_line_html_penalty = s.return_path_penalty = 0;
    s.route_blacklist_penalty = s.link_blacklist_penalty = 0;
    s.dk_award = s.dk_penalty = s.dkim_award = s.dkim_penalty = 0;
    return s;
}

// Many threads score while the settings and rule sets are replaced under
// them: every run reads one consistent snapshot, so each verdict is one of
// the two the two settings give, and the lines agree with the verdict.
TEST(SpamThreads, ManyScorersWhileSettingsChange)
{
    SpamFilter f;
    SpamSettings low = run_only_settings();
    low.spam_threshold = 50;
    low.quarantine_threshold = 2147483647;
    SpamSettings high = low;
    high.spam_threshold = 500;
    f.settings_set(low);
    f.trusted_set(s8("carol@example.com"));

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i++) {
            f.settings_set(i % 2 ? low : high);
            f.curses_set(s8(i % 2 ? "cash\r\nviagra" : "lottery"));
            f.curse_scores_set(s8(i % 2 ? "1 2 3" : "4"));
            f.blacklists_set(s8("a.example; b.example"));
            f.trusted_set(s8(i % 2 ? "carol@example.com" : "carol@example.com, dave@example.com"));
            SpamClause c;
            c.where = 4;
            c.text = s8("x");
            f.clauses_clear();
            f.clause_add(c);
            List<int> hits;
            f.hits_take(hits);
        }
    });
    const int threads = std::max(4u, std::thread::hardware_concurrency());
    std::atomic<int> wrong{0};
    std::vector<std::thread> scorers;
    for (int t = 0; t < threads; t++)
        scorers.emplace_back([&, t] {
            for (int i = 0; i < 40; i++) {
                const bool trusted_sender = (i + t) % 5 == 0;
                const std::string message =
                    message_from(trusted_sender ? "carol@example.com" : "eve@example.net");
                const Scored r = score(f, message, 100);
                const bool consistent =
                    trusted_sender ? r.verdict == 0 && r.headers.find("is trusted") != std::string::npos
                                   : (r.verdict == 1 && r.headers.find("exceeds the threshold of 50") != std::string::npos) ||
                                         (r.verdict == 0 && r.headers.find("is below the threshold of 500") != std::string::npos);
                if (!consistent || r.score != 100)
                    wrong++;
            }
        });
    for (std::thread& t : scorers)
        t.join();
    stop = true;
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
