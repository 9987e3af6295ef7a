// The spam scoring run: the signature and sender steps, the order of the
// message tests, the verdict and its header lines, and the run's DNS within
// its limits.

#include "message/kx_spam.h"

#include "core/time/kx_date_text.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"
#include "net/kx_dns.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

int64_t monotonic_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The resolver asks while a question waits: past the run's deadline the
// question ends (as aborted).
bool dns_budget_spent(int64_t, int64_t, int32_t, void* data)
{
    return monotonic_ms() >= *static_cast<const int64_t*>(data);
}

String number_text(int64_t n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    String s;
    s.append_cstr(buf);
    return s;
}

// A header of the message's root section, its value decoded once more.
String header_decoded(const CrackedEmailSection& root, const char* name)
{
    String v = root.header_get(name);
    header_value_decode(v, nullptr);
    return v;
}

} // namespace

// --- SpamRun ---

SpamRun::SpamRun() = default;
SpamRun::~SpamRun() = default;

void SpamRun::add(int points, const String& line)
{
    score += points;
    header_text.append(line);
}

void SpamRun::write(const char* line) { header_text.append_cstr(line); }

void SpamRun::write(const String& line) { header_text.append(line); }

void SpamRun::clause_line(int points, const char* what)
{
    score += points;
    header_text.append_cstr("X-Spam-Clause: ");
    header_text.append(number_text(points));
    header_text.append_cstr("; ");
    header_text.append_cstr(what);
    header_text.append_cstr("\r\n");
}

int SpamRun::dns_limit() const
{
    return static_cast<int>(static_cast<int64_t>(settings.spam_threshold) + settings.dk_award + settings.dkim_award);
}

int64_t SpamRun::dns_budget_left() const
{
    if (dns_deadline_ms == 0)
        return settings.dns_budget_ms > 0 ? settings.dns_budget_ms : 0;
    const int64_t left = dns_deadline_ms - monotonic_ms();
    return left > 0 ? left : 0;
}

// The run's resolver, made at the first question; it ends every question at
// the run's deadline. Null when the budget is spent.
static DNS_Resolver* run_resolver(SpamRun& run)
{
    if (run.dns_deadline_ms == 0)
        run.dns_deadline_ms = monotonic_ms() + (run.settings.dns_budget_ms > 0 ? run.settings.dns_budget_ms : 0);
    const int64_t left = run.dns_budget_left();
    if (left <= 0)
        return nullptr;
    if (!run.resolver) {
        run.resolver = std::make_unique<DNS_Resolver>();
        if (run.settings.dns_servers.count > 0) {
            run.resolver->set_servers(run.settings.dns_servers);
            run.resolver->mode = 0; // the given servers, not the system's
        }
        if (run.settings.dns_port > 0)
            run.resolver->set_port(run.settings.dns_port);
        run.resolver->abort_callback = dns_budget_spent;
        run.resolver->abort_data = &run.dns_deadline_ms;
    }
    // One question never outlasts the budget, whatever the configured
    // time-out (none configured: the budget alone).
    if (run.resolver->timeout_ms <= 0 || run.resolver->timeout_ms > left)
        run.resolver->timeout_ms = static_cast<int32_t>(left);
    return run.resolver.get();
}

int SpamRun::dns_host_resolve(const String& host, IP_Address& out)
{
    if (out.parse(host, true))
        return 1; // a dotted number asks nobody
    if (hosts_resolved >= settings.link_hosts_max)
        return -1;
    DNS_Resolver* r = run_resolver(*this);
    if (!r)
        return -1;
    // When the budget is shorter than the configured time-out, a question
    // that runs out of time ran out of our budget, not of the server's.
    const bool budget_bound = r->timeout_ms >= dns_budget_left();
    hosts_resolved++;
    dns_questions++;
    const int code = r->lookup_a(host, out, 0);
    if (code == DNS_SUCCESS)
        return 1;
    if (code == DNS_ERROR_ABORTED || (code == DNS_ERROR_TIMEOUT && budget_bound) || dns_budget_left() <= 0)
        return -1;
    return 0;
}

bool SpamRun::dns_listed(const IP_Address& address, String* zone)
{
    if (!blacklists)
        return false;
    for (int i = 0; i < blacklists->count; i++) {
        DNS_Resolver* r = run_resolver(*this);
        if (!r)
            return false;
        const String& name = *blacklists->at(i);
        dns_questions++;
        if (r->blocklist_check(name.data ? name.data : "", address) == DNS_SUCCESS) {
            if (zone)
                *zone = name;
            return true;
        }
    }
    return false;
}

// --- The signature and sender steps ---

void SpamFilter::smime_check(SpamRun& run, CrackedEmail& inner)
{
    String inner_text;
    const uint32_t code = smime_process(*run.message, *run.text, inner_text, nullptr, nullptr, nullptr);
    if (code != SMIME_NOT_SIGNED) {
        String line;
        line.append_cstr("X-Spam-Signature: 0; code ");
        line.append(number_text(code));
        line.append_cstr(", ");
        line.append_cstr(smime_status_text(code));
        line.append_cstr("\r\n");
        run.write(line);
        if (code != SMIME_OK)
            run.signature_problem = true;
    }
    if (inner_text.length > 0) {
        // Every later test sees the message that was signed or encrypted;
        // the DomainKeys and DKIM checks still read the text as handed in.
        inner.crack(inner_text);
        run.message = &inner;
    }
}

void SpamFilter::signatures_check(SpamRun& run)
{
    const SpamSettings& s = run.settings;
    // Each run verifies with verifiers of its own: a verifier serves one
    // thread at a time.
    if (s.dk_award > 0 || s.dk_penalty > 0) {
        DomainKeys_Signer verifier;
        const int r = verifier.verify(*run.text);
        if (r == DK_SUCCESS) {
            if (s.dk_award > 0)
                run.clause_line(-s.dk_award, "DomainKeys verify passed");
        } else if (s.dk_penalty > 0 && domainkeys_result_is_failure(r)) {
            run.signature_problem = true;
            String what("DomainKeys verify failure, code ", number_text(r));
            what.append_cstr(": ");
            what.append_cstr(domainkeys_error_text(r));
            run.clause_line(s.dk_penalty, what.data);
        }
    }
    if (s.dkim_award > 0 || s.dkim_penalty > 0) {
        DKIM_Signer verifier;
        const int r = verifier.verify(*run.text);
        if (r == DKIM_SUCCESS) {
            if (s.dkim_award > 0)
                run.clause_line(-s.dkim_award, "DKIM verify passed");
        } else if (s.dkim_penalty > 0 && dkim_result_is_failure(r)) {
            run.signature_problem = true;
            String what("DKIM verify failure, code ", number_text(r));
            what.append_cstr(": ");
            what.append_cstr(dkim_error_text(r));
            run.clause_line(s.dkim_penalty, what.data);
        }
    }
}

bool SpamFilter::sender_check(SpamRun& run)
{
    const SpamSettings& s = run.settings;
    bool from_is_to = false;
    if (s.from_equals_to_penalty > 0) {
        const String from = email_address_of(run.from);
        const String to = email_address_of(run.to);
        if (from.length > 0 && to.length > 0 && from.equals_i(to)) {
            run.clause_line(s.from_equals_to_penalty, "From=To");
            from_is_to = true;
        }
    }
    if (!email_address_is_valid(run.from)) {
        if (s.bad_from_penalty != 0)
            run.clause_line(s.bad_from_penalty, "illegal header (From)");
        return true;
    }
    if (from_is_to)
        return true;
    run.trusted = is_trusted(run.from.data ? run.from.data : "");
    if (!run.trusted)
        return true;
    String line("X-Spam-Result: ", email_address_of(run.from));
    line.append_cstr(" is trusted\r\n");
    run.write(line);
    // A sender is taken at its word only when no signature of the message
    // failed; otherwise it is scored like anyone else.
    return (run.flags & SPAM_RUN_FULL_REPORT) || run.signature_problem;
}

// --- The run ---

int SpamFilter::evaluate(SpamRun& run, const String& text, CrackedEmail& message, String& headers, int flags,
                         int initial_score)
{
    const SpamSettings& s = run.settings;
    run.scorer = this;
    run.text = &text;
    run.message = &message;
    run.flags = flags;
    run.score = initial_score;
    run.header_text.clear();
    CrackedEmail inner;

    auto finish = [&](int verdict) {
        headers = run.header_text;
        return verdict;
    };

    // 1. The score the message came with.
    if (initial_score != 0) {
        String line("X-Spam-Initial: ", number_text(initial_score));
        line.append_cstr("\r\n");
        run.write(line);
    }
    // 2 to 4. Signatures.
    if (!(flags & SPAM_RUN_NO_SMIME))
        smime_check(run, inner);
    signatures_check(run);

    // 5. The header values every later step reads.
    const CrackedEmailSection& root = *run.message;
    run.from = header_decoded(root, "From");
    run.to = header_decoded(root, "To");
    run.subject = header_decoded(root, "Subject");
    run.cc = header_decoded(root, "CC");
    run.reply_to = header_decoded(root, "Reply-To");

    // 6 and 7. From equals To; the sender.
    if (!sender_check(run))
        return finish(SPAM_VERDICT_NOT_SPAM);

    // 8 to 13. The field lists and the message tests.
    run.long_link_armed = s.long_link_penalty > 0;
    run.illegal_link_armed = s.illegal_link_penalty > 0;
    run.misdirection_armed = s.misdirected_link_penalty > 0;
    run.curse_index = 0;
    fields_build(run);
    test_date(run);
    test_no_content(run);
    test_subject_case(run);
    test_image_spam(run);
    test_one_line_html(run);
    all_text_build(run);
    test_attachment_hiding(run);
    test_html_links(run);
    test_text_links(run);
    test_curses(run);
    clause_test(run);
    test_foreign_charset(run);
    test_return_path(run);
    test_symbols(run);
    test_ip_link(run);
    test_base64(run);
    test_leading_image(run);
    test_to_different(run);
    test_no_to(run);

    // 14. The DNS tests come last, and not at all once the score has
    // reached the limit.
    auto gate_open = [&run] { return (run.flags & SPAM_RUN_FULL_REPORT) || run.score < run.dns_limit(); };
    if (gate_open())
        test_route_blacklists(run);
    if (gate_open())
        test_link_hosts(run);

    // A trusted sender gets here only with the full-report flag or after a
    // signature failed (sender_check ends the run otherwise), and neither
    // lets the sender's word zero the score: a forged From of a friend
    // whose signature does not hold is scored like any other message.

    // 16. Quarantine.
    if (!(flags & SPAM_RUN_NO_QUARANTINE) && run.score >= s.quarantine_threshold && run.score < s.spam_threshold) {
        String line("X-Spam-Quarantine: Score of ", number_text(run.score));
        line.append_cstr(" exceeds the quarantine threshold of ");
        line.append(number_text(s.quarantine_threshold));
        line.append_cstr("; ");
        String date;
        rfc2822_date_now(date);
        line.append(date);
        line.append_cstr("\r\n");
        run.write(line);
        return finish(SPAM_VERDICT_QUARANTINE);
    }
    // 17. The verdict.
    const bool spam = run.score >= s.spam_threshold;
    String line("X-Spam-Result: Score of ", number_text(run.score));
    line.append_cstr(spam ? " exceeds" : " is below");
    line.append_cstr(" the threshold of ");
    line.append(number_text(s.spam_threshold));
    line.append_cstr("\r\n");
    run.write(line);
    return finish(spam ? SPAM_VERDICT_SPAM : SPAM_VERDICT_NOT_SPAM);
}

int spam_score(SpamFilter& scorer, const String& text, CrackedEmail& message, String& headers, int flags,
               int initial_score, int* final_score)
{
    SpamRun run;
    scorer.snapshot_take(run);
    const int verdict = scorer.evaluate(run, text, message, headers, flags, initial_score);
    scorer.score_store(run.score);
    if (final_score)
        *final_score = run.score;
    return verdict;
}

void spam_headers_remove(String& text)
{
    raw_headers_remove(text, "X-Spam-Clause", "X-Spam-Result", "X-Spam-Quarantine", nullptr);
}

} // namespace kx
