#pragma once
// The fixed message tests of a spam scoring run: header checks (Date,
// Subject, Return-Path, To), content checks (no content, image spam,
// one-line HTML, symbol share, Base64 bodies, leading image, foreign
// character sets, disguised attachment names), the link checks (long,
// illegal and misdirected links, links to IP addresses), the curse test
// and the DNS checks of the relays and link hosts against block lists.
//
// Each test is a step of the run: it reads the run's message, field lists
// and weights and, when it fires, adds its weight to the run's score and
// appends one "X-Spam-Clause" line to the run's header text. Text that the
// sender wrote goes into those lines with its line breaks made blanks, so
// no message can add header lines of its own.
//
// The DNS tests come last and are bounded: at most SPAM_LINK_HOSTS_MAX link
// hosts per message, and one time budget for every look-up of the run. They
// work on copies of the block lists, so no lock is held while DNS answers.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "message/kx_spam_clause.h"
#include "net/kx_ip_address.h"

#include <cstdint>

namespace kx {

class CrackedEmail;
class CrackedEmailSection;
class DNS_Resolver;

// Run flags the tests read.
enum : int {
    SPAM_RUN_FULL_REPORT = 0x02,     // the DNS tests run even past the limit
    SPAM_RUN_REPORT_ALL = 0x04,      // misdirection stays armed; DNS walks go on past the limit
    SPAM_RUN_ALL_ILLEGAL = 0x10,     // the illegal-link test stays armed after a hit
};

// Link hosts one message may have resolved and looked up.
constexpr int SPAM_LINK_HOSTS_MAX = 20;
// Milliseconds all DNS look-ups of one message may take together.
constexpr int SPAM_DNS_BUDGET_MS = 15000;

// The weights and thresholds the message tests read, by settings key; the
// scorer copies them from its settings once per run.
struct SpamTestWeights {
    int spam_threshold = 100;              // "SpamThreshold"
    int dk_award = 25;                     // "DK_Award"
    int dkim_award = 25;                   // "DKIM_Award"
    int bad_date_penalty = 50;             // "BadDatePenalty"
    int subject_same_case_penalty = 20;    // "SubjectSameCasePenalty"
    int image_spam_penalty = 95;           // "ImageSpamPenalty"
    int image_spam_threshold = 50;         // "ImageSpamThreshold"
    int one_line_html_penalty = 75;        // "OneLineHTMLPenalty"
    int long_link_penalty = 20;            // "LongLinkPenalty"
    int long_link_threshold = 100;         // "LongLinkThreshold"
    int illegal_link_penalty = 75;         // "IllegalLinkPenalty"
    int misdirected_link_penalty = 50;     // "MisdirectedLinkPenalty"
    int foreign_charset_penalty = 25;      // "ForeignCharsetPenalty"
    int return_path_penalty = 100;         // "ReturnPathPenalty"
    bool penalize_symbols = true;          // "PenalizeSymbols"
    int symbol_penalty = 60;               // "SymbolPenalty"
    int symbol_threshold = 35;             // "SymbolThreshold"
    int ip_hyperlink_penalty = 90;         // "IPHyperlinkPenalty"
    int base64_penalty = 10;               // "Base64Penalty"
    int leading_image_penalty = 20;        // "LeadingImagePenalty"
    int to_different_penalty = 25;         // "ToDifferentPenalty"
    int no_to_penalty = 25;                // "NoToPenalty"
    int route_blacklist_penalty = 90;      // "RouteBlacklistPenalty"
    int link_blacklist_penalty = 90;       // "LinkBlacklistPenalty"
    int unresolvable_link_penalty = 65;    // "UnresolvableLinkPenalty"
    String restricted_attachments;         // "RestrictedAttachments2"
    String own_address;                    // the mailbox being scored; may be empty
    Vector<String> blacklists;             // "Blacklists": block-list zones, in order
};

// The state of one scoring run that the message tests share.
struct SpamRun {
    const CrackedEmail* message = nullptr;
    SpamFields fields;
    // The decoded subject, the HTML text and (unless it is the HTML text)
    // the plain text, folded for the curse test.
    String all_text;
    int score = 0;
    String header_text; // the lines written so far, each ending in CR LF
    int flags = 0;      // SPAM_RUN_* and the run's other bits
    // Armed at the start when their weight is above 0; a hit disarms them
    // unless a run flag keeps them armed.
    bool long_link_armed = false;
    bool illegal_link_armed = false;
    bool misdirection_armed = false;
    // The relays of the message as the route test gathered them (empty when
    // it did not run).
    Vector<IP_Address> route;

    // Builds the field lists from the message and arms the link tests.
    void start(const CrackedEmail& parsed, const SpamTestWeights& weights, int run_flags, int initial_score);
    // score += n and the line appended.
    void fire(int n, const String& line);
};

// --- The tests, in run order ---

// 1, 1b, 1c: the Date header absent or unreadable, 7 or more days ahead, 30
// or more days back.
void spam_test_date(SpamRun& run, const SpamTestWeights& w);
// 2: no text, no HTML, no attachment with content: 100.
void spam_test_no_content(SpamRun& run);
// 3: the subject without its "re:", "fwd:" and "aw:" prefixes is all one case.
void spam_test_subject_case(SpamRun& run, const SpamTestWeights& w);
// 4: little HTML text and an image or PDF attached.
void spam_test_image_spam(SpamRun& run, const SpamTestWeights& w);
// 5: the HTML text is one line.
void spam_test_one_line_html(SpamRun& run, const SpamTestWeights& w);
// The all-text: subject, HTML text and plain text; normalised by the
// caller's folding (the curse test's).
void spam_all_text_build(SpamRun& run);
// 6: a restricted attachment whose name hides its extension behind five
// or more blanks: 9999 per attachment.
void spam_test_attachment_names(SpamRun& run, const SpamTestWeights& w);
// 7: the links of the HTML body (long, illegal, misdirected); fills list 13.
void spam_test_html_links(SpamRun& run, const SpamTestWeights& w);
// 8: the plain-text links (long, illegal); fills list 13.
void spam_test_text_links(SpamRun& run, const SpamTestWeights& w);
// 10: a charset outside the Western and Unicode ones.
void spam_test_foreign_charset(SpamRun& run, const SpamTestWeights& w);
// 11: Return-Path is not one bare address.
void spam_test_return_path(SpamRun& run, const SpamTestWeights& w);
// 12: the share of symbols in the text, the HTML text and the subject.
void spam_test_symbols(SpamRun& run, const SpamTestWeights& w);
// 13: a link host is a dotted IPv4 address.
void spam_test_ip_links(SpamRun& run, const SpamTestWeights& w);
// 14: the text (else the HTML) body is Base64-encoded.
void spam_test_base64(SpamRun& run, const SpamTestWeights& w);
// 15: the HTML body begins with an image.
void spam_test_leading_image(SpamRun& run, const SpamTestWeights& w);
// 16: To and CC hold addresses, none of them the mailbox's own.
void spam_test_to_different(SpamRun& run, const SpamTestWeights& w);
// 17: To holds no address.
void spam_test_no_to(SpamRun& run, const SpamTestWeights& w);

// Tests 1 to 5, the all-text (not yet normalised), then 6 to 8: the part
// of the run before the curse test.
void spam_tests_before_curses(SpamRun& run, const SpamTestWeights& w);
// Tests 10 to 17: the part after the clause test.
void spam_tests_after_clauses(SpamRun& run, const SpamTestWeights& w);

// The DNS side of tests 18 and 19: one resolver for the run and the run's
// time budget. Every look-up made after the budget is spent fails at once.
class SpamDns {
public:
    explicit SpamDns(int budget_ms = SPAM_DNS_BUDGET_MS);
    ~SpamDns();
    SpamDns(const SpamDns&) = delete;
    SpamDns& operator=(const SpamDns&) = delete;

    // 0 and the address, else the resolver's error code.
    int resolve(const String& host, IP_Address& out);
    // The zone lists the address; a failed or late answer does not.
    bool listed(const String& zone, const IP_Address& address);
    bool budget_spent() const;
    DNS_Resolver& resolver() { return *resolver_; }

private:
    // Gives the next query the time left, or false when none is.
    bool arm();

    DNS_Resolver* resolver_;
    uint32_t start_tick_;
    int budget_ms_;
    int32_t configured_timeout_ms_ = 0;
};

// Called on the resolver of every SpamDns as it is made, when set: tests
// aim it at their own DNS server. Set it before runs start.
using SpamDnsSetup = void (*)(DNS_Resolver& resolver, void* data);
void spam_dns_setup_set(SpamDnsSetup setup, void* data);

// The gate, then test 18 (relays on block lists) and test 19 (link hosts:
// resolution and block lists), with the weights' block lists.
void spam_tests_dns(SpamRun& run, const SpamTestWeights& w, SpamDns& dns);

// Foreign character sets: not empty once trimmed, and none of the
// Western-European, ASCII, UTF-7 and UTF-8 names (ASCII case ignored).
bool charset_is_foreign(const String& name);
// The first foreign charset of the section, its headers or (depth first)
// its children, as the message names it; false when there is none.
bool section_foreign_charset(const CrackedEmailSection& section, String& name);

} // namespace kx
