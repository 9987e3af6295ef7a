#pragma once
// The spam scorer: one SpamFilter holds the weights, thresholds and rule sets
// (trusted senders, curses, clauses, DNS block lists) and scores parsed
// messages with spam_score, which returns a verdict and the "X-Spam-*" lines
// that explain it.
//
// Threads. Any number of threads may score at once. A run takes a snapshot
// of the settings and of every rule set under the scoring lock (the rule
// sets are immutable objects shared by pointer, so the snapshot copies
// pointers only) and then works on its own state without a lock: setters
// build a new rule set and swap it in under that set's lock, and settings
// are replaced whole (settings_set) under the scoring lock, so no run ever
// reads a half-written value. The trusted table and the hit list are read
// and written under their own locks for a few instructions. No lock is held
// across a DNS look-up or a signature check.
//
// DNS. The link-host test resolves at most SpamSettings::link_hosts_max
// hosts per message, and all the DNS questions of one run share a time
// budget (SpamSettings::dns_budget_ms): a question the budget cannot cover
// is not asked and counts as "not listed" / "does not resolve".
//
// Files: kx_spam_filter.cpp (the object, its rule sets and settings),
// kx_spam_text.cpp (look-alike folding and the curse tree), kx_spam_score.cpp
// (the run, the verdict and the signature and sender steps),
// kx_spam_clause.cpp (clauses, field lists) and kx_spam_tests.cpp (the
// message tests).

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "net/kx_ip_address.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

namespace kx {

class CrackedEmail;
class CrackedEmailSection;
class DNS_Resolver;

// --- Run flags of spam_score ---
enum : int {
    SPAM_RUN_NO_QUARANTINE = 0x01, // no quarantine verdict (re-checks of quarantined mail)
    // A trusted sender is scored like any other and keeps the score; the DNS
    // tests run even when the score has reached the limit.
    SPAM_RUN_FULL_REPORT = 0x02,
    // The misdirection test stays armed after a hit; the DNS walks go on
    // after the limit.
    SPAM_RUN_REPORT_ALL = 0x04,
    SPAM_RUN_ALL_ILLEGAL_LINKS = 0x10, // the illegal-link test stays armed after a hit
    SPAM_RUN_NO_SMIME = 0x20,          // the caller has made the S/MIME check
};

// --- Verdicts ---
enum : int {
    SPAM_VERDICT_NOT_SPAM = 0,
    SPAM_VERDICT_SPAM = 1,
    SPAM_VERDICT_QUARANTINE = 2,
};

// The number of field lists a run builds (indexed by clause location code).
constexpr int SPAM_FIELD_LISTS = 15;
// Defaults of the DNS limits of one run.
constexpr int SPAM_LINK_HOSTS_MAX = 20;
constexpr int SPAM_DNS_BUDGET_MS = 8000;

// --- Text normalisation and the curse tree (kx_spam_text.cpp) ---

// The look-alike table's entry for c: a lower-case ASCII letter or a blank.
char lookalike_fold(char c);
// Folds text in place. keep_blanks false: every byte that folds to a blank
// is removed, so only a-z without 'l' remain; keep_blanks true: ASCII
// letters are lower-cased as they are, the rest folds, and runs of blanks
// collapse to one. A backslash before '/' and the slash become 'v'.
void spam_text_normalize(String& text, bool keep_blanks);

// One node of the curse tree: siblings ordered by their key as a signed
// 8-bit number; the equal child continues the phrase.
struct CurseNode {
    int8_t key = 0;
    std::unique_ptr<uint32_t> value; // set exactly where a phrase ends
    std::unique_ptr<CurseNode> low, equal, high;

    CurseNode() = default;
    explicit CurseNode(int8_t k) : key(k) {}
    ~CurseNode() { children_free(); }
    CurseNode(const CurseNode&) = delete;
    CurseNode& operator=(const CurseNode&) = delete;

    // Frees the value and the three subtrees without recursing (a long
    // phrase is a long chain of equal children).
    void children_free();
};

// A ternary search tree of byte strings with a 32-bit value each.
class CurseTree {
public:
    int32_t entry_count = 0; // phrases inserted; the empty phrase counts once
    CurseNode root;
    std::unique_ptr<uint32_t> empty_value; // the empty phrase's value

    // The first n bytes of text (KX_ALL: up to its zero) as a phrase. A new
    // phrase gets a copy of *value (0 when value is null); a phrase already
    // present keeps its value.
    void insert(const char* text, int n, const uint32_t* value);
    void add(const String& phrase, const uint32_t* value) { insert(phrase.data, phrase.length, value); }
    // The value of the shortest phrase that begins the n bytes at text, and
    // its length; null when none.
    uint32_t* match_at(const char* text, int n, int* length) const;
    // The first phrase occurrence at or after *position (0 when position is
    // null): its value, its bytes in matched and its start in *position;
    // null when there is none (an empty tree reads nothing).
    uint32_t* find_next(const char* text, int n, String* matched, int* position) const;
    // Every node and value freed; entry count 0.
    void clear();
};

// --- One user rule (data; its test and names are in kx_spam_clause.cpp) ---

struct SpamClause {
    int32_t where = 0;  // location code 0-14
    int32_t how = 0;    // method code 0-5
    String text;        // the "What" text
    int32_t score = 0;  // added when the clause is true; may be negative
    bool case_sensitive = false; // exact comparisons for methods 0, 2, 3 and 4
};

// Display names of the codes; null outside 0-14 and 0-5.
const char* spam_clause_where_name(int code);
const char* spam_clause_how_name(int code);
// Keeps the first 200 entries, lower-cases them, trims dots at both ends and
// drops every entry that equals another or is a subdomain of another.
void domain_list_normalize(Vector<String>& list);
// Whether a charset name is outside the Western and Unicode set.
bool charset_is_foreign(const String& name);
// The symbol share of the symbol test: among the characters of a UTF-16
// text that are not blanks (space, tab, CR, LF and the other Unicode
// spaces), the share (0.0 to 1.0) of those that are neither letters nor
// digits of any script nor marks that belong to a letter. Characters are
// counted, not bytes or units: a surrogate pair is one. Outside the basic
// plane only the ideographs of planes 2 and 3 count as letters. 0.0 for a
// text without such characters. characters, when not null, receives the
// number of characters from the first non-blank one to the last.
double spam_symbol_ratio_w(const String& text, int* characters = nullptr);

// --- Weights and thresholds ---

// Every value a run reads besides the rule sets, replaced whole by
// SpamFilter::settings_set. Weights are applied as they stand.
struct SpamSettings {
    int32_t spam_threshold = 100;       // "SpamThreshold"
    int32_t quarantine_threshold = 20;  // "QuarantineThreshold"
    bool penalize_symbols = true;       // "PenalizeSymbols"
    int32_t symbol_penalty = 60;        // "SymbolPenalty"
    int32_t symbol_threshold = 35;      // "SymbolThreshold", percent
    int32_t ip_hyperlink_penalty = 90;  // "IPHyperlinkPenalty"
    int32_t base64_penalty = 10;        // "Base64Penalty"
    int32_t bad_from_penalty = 100;     // "BadFromPenalty"
    int32_t unresolvable_link_penalty = 65; // "UnresolvableLinkPenalty"
    int32_t misdirected_link_penalty = 50;  // "MisdirectedLinkPenalty"
    int32_t illegal_link_penalty = 75;  // "IllegalLinkPenalty"
    int32_t to_different_penalty = 25;  // "ToDifferentPenalty"
    int32_t no_to_penalty = 25;         // "NoToPenalty"
    int32_t bad_date_penalty = 50;      // "BadDatePenalty"
    int32_t foreign_charset_penalty = 25; // "ForeignCharsetPenalty"
    int32_t leading_image_penalty = 20; // "LeadingImagePenalty"
    int32_t from_equals_to_penalty = 100; // "FromEqualsToPenalty"
    int32_t dk_award = 25;              // "DK_Award"
    int32_t dk_penalty = 25;            // "DK_Penalty"
    int32_t dkim_award = 25;            // "DKIM_Award"
    int32_t dkim_penalty = 25;          // "DKIM_Penalty"
    int32_t image_spam_penalty = 95;    // "ImageSpamPenalty"
    int32_t image_spam_threshold = 50;  // "ImageSpamThreshold", bytes of body text
    int32_t long_link_penalty = 20;     // "LongLinkPenalty"
    int32_t long_link_threshold = 100;  // "LongLinkThreshold", bytes of a link
    int32_t subject_same_case_penalty = 20; // "SubjectSameCasePenalty"
    int32_t one_line_html_penalty = 75; // "OneLineHTMLPenalty"
    int32_t return_path_penalty = 100;  // "ReturnPathPenalty"
    int32_t route_blacklist_penalty = 90; // "RouteBlacklistPenalty"
    int32_t link_blacklist_penalty = 90;  // "LinkBlacklistPenalty"
    String restricted_attachments;      // "RestrictedAttachments2": patterns such as *.EXE
    String own_address;                 // the scored mailbox's bare address, or empty
    // DNS limits of one run (see the file comment).
    int32_t link_hosts_max = SPAM_LINK_HOSTS_MAX;
    int32_t dns_budget_ms = SPAM_DNS_BUDGET_MS;
    // The name servers the DNS tests ask (empty: the configured ones) and
    // their port (0: the configured one).
    Vector<IP_Address> dns_servers;
    int32_t dns_port = 0;
};

// Reads the settings page's values into settings by the page's rules: a
// weight whose check box is off becomes 0, a spam threshold of 0 or less
// 100, a switched-off quarantine 2147483647, award and penalty of an
// untested signature kind 0 and never below 0. get answers one key
// ("SpamThreshold", "PenalizeBadDate", ...) with its text; false when the
// key is absent (the default then stands).
using SpamSettingGet = bool (*)(const char* key, String& out, void* data);
class SpamFilter;
void spam_settings_read(SpamSettings& settings, SpamSettingGet get, void* data);
// Loads the rule texts the page holds ("Blacklists", "Curses", "CurseScore",
// "Friends") into the scorer; a key get does not answer leaves its set as
// it is. The clause table ("SpamTable") reaches the scorer row by row
// (SpamFilter::clauses_clear, SpamFilter::clause_add).
void spam_rules_read(SpamFilter& scorer, SpamSettingGet get, void* data);

// --- The rule sets a run reads, each replaced whole by its setter ---

struct SpamCurses {
    std::shared_ptr<const CurseTree> tree; // never null
    Vector<int32_t> scores;                // never empty
};

// --- One run's state (built by spam_score, read and written by its steps) ---

class SpamFilter;

struct SpamRun {
    // The snapshot.
    SpamSettings settings;
    std::shared_ptr<const SpamCurses> curses;
    std::shared_ptr<const Vector<SpamClause>> clauses;
    std::shared_ptr<const Vector<String>> blacklists;

    SpamFilter* scorer = nullptr;
    const String* text = nullptr; // the raw message as handed in
    CrackedEmail* message = nullptr; // the message the tests see (the inner one after S/MIME)
    int flags = 0;
    int score = 0;
    String header_text; // every line written so far, each ended with CR LF
    bool signature_problem = false;
    bool trusted = false;

    // Decoded header values (step 5).
    String from, to, subject, cc, reply_to;

    // Field lists and host lists (kx_spam_clause.cpp).
    Vector<String> fields[SPAM_FIELD_LISTS];
    Vector<String> text_hosts, html_hosts;
    String html_text;            // the HTML body as text, trimmed
    bool text_from_html = false; // list 2 was taken from html_text
    String all_text;             // subject, HTML text, text body, normalised
    Vector<String> text_urls;    // the plain-text body's URLs as the sender typed them
    Vector<IP_Address> route;    // the relays gathered by the route test

    // Test state.
    bool long_link_armed = false;
    bool illegal_link_armed = false;
    bool misdirection_armed = false;
    int curse_index = 0;
    // The curses counted in this run (by their value slot), so that each
    // counts once per message without writing into the shared tree.
    std::unordered_set<const uint32_t*> curses_counted;

    // DNS of this run: questions asked so far, hosts resolved, and when the
    // budget runs out (milliseconds of the monotonic clock).
    int dns_questions = 0;
    int hosts_resolved = 0;
    int64_t dns_deadline_ms = 0;
    std::unique_ptr<DNS_Resolver> resolver;

    SpamRun();
    ~SpamRun();
    SpamRun(const SpamRun&) = delete;
    SpamRun& operator=(const SpamRun&) = delete;

    // Adds points to the score and writes line (ended with CR LF by the
    // caller) to the header text.
    void add(int points, const String& line);
    void write(const char* line);
    void write(const String& line);
    // "X-Spam-Clause: " + points + "; " + what + "\r\n", with the points
    // added to the score.
    void clause_line(int points, const char* what);

    // True the first time a curse (its value slot) is counted in this run.
    bool curse_count_once(const uint32_t* value) { return curses_counted.insert(value).second; }

    // DNS within the run's limits. dns_host_resolve: 1 resolved into out;
    // 0 the name does not resolve (or the question failed or timed out on
    // its own); -1 not asked, or cut short by this run's budget, because
    // link_hosts_max hosts have been asked already or the DNS time budget is
    // spent: the caller stops its walk then, and the host counts as neither
    // resolved nor unresolvable. dns_listed: whether the address is listed
    // by one of the block lists, asked in order (the first zone that lists
    // it goes into zone when not null); false when no list could tell or the
    // budget is spent.
    int dns_host_resolve(const String& host, IP_Address& out);
    bool dns_listed(const IP_Address& address, String* zone);
    // Milliseconds of the budget left (0 when spent).
    int64_t dns_budget_left() const;
    // The score limit of the DNS tests: the spam threshold plus both awards.
    int dns_limit() const;
};

// --- The scorer ---

class SpamFilter {
public:
    SpamFilter();
    ~SpamFilter();
    SpamFilter(const SpamFilter&) = delete;
    SpamFilter& operator=(const SpamFilter&) = delete;

    // --- Settings (whole, under the scoring lock) ---
    void settings_set(const SpamSettings& settings);
    SpamSettings settings_get() const;
    // The own address alone (the bare address, or empty).
    void own_address_set(const String& address);

    // --- Rule sets ---
    // Every rule set emptied (trusted, curses, clauses, hits, block lists).
    void rules_clear();
    // Zone names split at ',', ';', line breaks and zero bytes, trimmed,
    // empty parts and repeats dropped.
    void blacklists_set(const String& text);
    void blacklists_clear();
    // Every signed decimal number of the text; the single score 10 when it
    // holds none.
    void curse_scores_set(const String& text);
    // One curse per line, normalised; lines of 2 bytes or fewer afterwards
    // are ignored.
    void curses_set(const String& text);
    void curses_clear();
    void clauses_clear();
    void clause_add(const SpamClause& clause);
    // The index of a clause that fired (the clause test calls it).
    void hit_record(int index);
    // out takes every recorded index in order; the list is left empty.
    void hits_take(List<int>& out);
    void hits_clear();
    // The addresses of the text become the trusted table (domain entries
    // added before are lost unless the text holds them).
    void trusted_set(const String& text);
    void trusted_clear();
    // Trusts the domain of the address ("*@" + domain); false when the text
    // holds no address or the domain is trusted already.
    bool trusted_domain_add(const char* address);
    // Whether the sender's address, or its domain or a parent domain of it
    // (two labels at least), is trusted.
    bool is_trusted(const char* address);

    // Copies of the current rule sets (for the settings page and tests).
    Vector<String> blacklists_get() const;
    Vector<int32_t> curse_scores_get() const;
    int curse_count() const;
    int clause_count() const;
    int trusted_count() const;

    // The final score of the last run that ended (any thread's); a caller
    // that scores on several threads reads its own from spam_score.
    int score() const { return score_.load(std::memory_order_relaxed); }
    // Increased by one at every curse test.
    uint32_t run_mark() const { return run_mark_.load(std::memory_order_relaxed); }

    // --- The run (kx_spam_score.cpp) ---
    // Takes the snapshot into run under the scoring lock.
    void snapshot_take(SpamRun& run) const;
    // The run itself, on its snapshot; returns the verdict.
    int evaluate(SpamRun& run, const String& text, CrackedEmail& message, String& headers, int flags,
                 int initial_score);

    // --- The steps of a run, in order ---
    // Signature and sender steps (kx_spam_score.cpp): false when the run
    // ends at step 7 (a trusted sender).
    void smime_check(SpamRun& run, CrackedEmail& inner);
    void signatures_check(SpamRun& run);
    bool sender_check(SpamRun& run);
    // Field lists and host lists (kx_spam_clause.cpp).
    void fields_build(SpamRun& run);
    // The message tests (kx_spam_tests.cpp), in run order.
    void test_date(SpamRun& run);
    void test_no_content(SpamRun& run);
    void test_subject_case(SpamRun& run);
    void test_image_spam(SpamRun& run);
    void test_one_line_html(SpamRun& run);
    void all_text_build(SpamRun& run);
    void test_attachment_hiding(SpamRun& run);
    void test_html_links(SpamRun& run);
    void test_text_links(SpamRun& run);
    void test_curses(SpamRun& run);
    // The clause test (kx_spam_clause.cpp).
    void clause_test(SpamRun& run);
    void test_foreign_charset(SpamRun& run);
    void test_return_path(SpamRun& run);
    void test_symbols(SpamRun& run);
    void test_ip_link(SpamRun& run);
    void test_base64(SpamRun& run);
    void test_leading_image(SpamRun& run);
    void test_to_different(SpamRun& run);
    void test_no_to(SpamRun& run);
    // Tests 18 and 19 (kx_spam_tests.cpp). The gate before each (score at
    // or above SpamRun::dns_limit without SPAM_RUN_FULL_REPORT) is the run's
    // (evaluate): a test called runs. DNS only through the SpamRun helpers.
    void test_route_blacklists(SpamRun& run);
    void test_link_hosts(SpamRun& run);

    // Adds one to the run mark (the curse test).
    uint32_t run_mark_next() { return run_mark_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The final score of a run.
    void score_store(int score) { score_.store(score, std::memory_order_relaxed); }

private:
    mutable CriticalSection scoring_lock_;
    SpamSettings settings_;

    mutable CriticalSection curse_lock_;
    std::shared_ptr<const SpamCurses> curses_;
    mutable CriticalSection trusted_lock_;
    HashTable<bool, String> trusted_;
    mutable CriticalSection clause_lock_;
    std::shared_ptr<const Vector<SpamClause>> clauses_;
    mutable CriticalSection hit_lock_;
    List<int> hits_;
    mutable CriticalSection blacklist_lock_;
    std::shared_ptr<const Vector<String>> blacklists_;

    std::atomic<int> score_{0};
    std::atomic<uint32_t> run_mark_{1};
};

// Scores one message: the snapshot under the scoring lock, then the run
// (SpamFilter::evaluate) without it. headers receives the "X-Spam-*" lines
// (its old content replaced); final_score, when not null, the message's
// final score. Returns the verdict.
int spam_score(SpamFilter& scorer, const String& text, CrackedEmail& message, String& headers, int flags,
               int initial_score, int* final_score = nullptr);

// Removes every "X-Spam-Clause", "X-Spam-Result" and "X-Spam-Quarantine"
// line (with its continuation lines) from the header block of a raw
// message; "X-Spam-Initial" and "X-Spam-Signature" lines stay.
void spam_headers_remove(String& text);

} // namespace kx
