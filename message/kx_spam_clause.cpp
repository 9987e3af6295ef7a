// Spam clauses and the field lists of a message.

#include "message/kx_spam_clause.h"

#include "html/kx_html_strip.h"
#include "html/kx_html_text.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_links.h"

#include <cstring>

namespace kx {

namespace {

// Indexed by the SPAM_WHERE_ codes, so the order must follow the enum: entry 4, "Subject: header",
// belongs to SPAM_WHERE_SUBJECT. The names work both ways: read_code accepts them in a clause
// table and clause_test writes them into the header line, so a renamed entry no longer reads from
// tables that use the old name.
const char* const k_where_names[SPAM_WHERE_COUNT] = {
    "Anywhere",           "Body",         "Body-Text",           "Body-HTML",
    "Subject: header",    "From: header", "To: header",          "CC: header",
    "IP Address",         "Attachment Filename", "Attachment Extension", "Attachment Contents",
    "Header exists",      "Link extension", "Reply-To: header",
};

// Indexed by the SPAM_HOW_ codes and used in both directions like the location names.
const char* const k_how_names[SPAM_HOW_COUNT] = {
    "is exactly", "contains email address", "contains text", "has prefix", "has suffix", "contains domain",
};

// Lists to hold at most this many hosts: a message cannot make the clause
// test or the host walks quadratic in its link count.
constexpr int DOMAIN_LIST_MAX = 200;

// Folds A to Z only; other bytes pass unchanged, so an accented letter matches only in the same
// case.
inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both buffers must hold at least n bytes. There is no length check here, so callers compare
// lengths first.
bool bytes_equal(const char* a, const char* b, int n, bool exact)
{
    if (exact)
        return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return false;
    return true;
}

// Tries each start at which the needle still fits: a needle of 3 bytes in a text of 5 is tried at
// 0, 1 and 2. An empty needle matches nothing, otherwise a clause without text would fire on every
// message.
bool text_contains(const String& hay, const String& needle, bool exact)
{
    if (needle.length < 1 || needle.length > hay.length)
        return false;
    for (int i = 0; i + needle.length <= hay.length; ++i)
        if (bytes_equal(hay.data + i, needle.data, needle.length, exact))
            return true;
    return false;
}

bool text_prefix(const String& f, const String& t, bool exact)
{
    return t.length > 0 && t.length <= f.length && bytes_equal(f.data, t.data, t.length, exact);
}

bool text_suffix(const String& f, const String& t, bool exact)
{
    // The tail starts at f.length - t.length: for a text of 10 bytes and a suffix of 4 that is
    // offset 6. The length test before it keeps the offset from going negative.
    return t.length > 0 && t.length <= f.length && bytes_equal(f.data + f.length - t.length, t.data, t.length, exact);
}

// Trims blanks, tabs, CR and LF and, when nbsp, the byte 0xA0 from both ends.
void trim_text(String& s, bool nbsp)
{
    const char* set = nbsp ? " \t\r\n\xA0" : " \t\r\n";
    s.trim_left_of(set);
    s.trim_right_of(set);
}

// The hosts of f that a "contains domain" clause compares, for list l.
void hosts_of(const SpamRun& run, int l, const String& f, Vector<String>& scratch, const Vector<String>*& hosts)
{
    // The two body lists reuse the hosts that fields_build collected once for the run, so a domain
    // clause does not parse the body again; f is not read for them.
    if (l == SPAM_WHERE_BODY_TEXT) {
        hosts = &run.text_hosts;
        return;
    }
    if (l == SPAM_WHERE_BODY_HTML) {
        hosts = &run.html_hosts;
        return;
    }
    // Any other list is parsed on each call. The result then points at the caller's scratch, so it
    // is valid only while scratch lives unchanged.
    scratch.clear();
    domains_in_text(f, scratch, DOMAIN_LIST_MAX);
    domain_list_normalize(scratch);
    hosts = &scratch;
}

// Compares one text of list l with the clause. The exact, contains, prefix and suffix methods heed
// case_sensitive; the address and domain methods are not given it. An empty clause text gives
// false whatever the method.
bool field_matches(const SpamClause& c, const SpamRun& run, int l, const String& f)
{
    const bool exact = c.case_sensitive;
    switch (c.how) {
    case SPAM_HOW_EXACT:
        return c.text.length > 0 && f.length == c.text.length && bytes_equal(f.data, c.text.data, f.length, exact);
    case SPAM_HOW_ADDRESS:
        return c.text.length > 0 && address_text_contains(f.data, f.length, c.text);
    case SPAM_HOW_CONTAINS:
        return text_contains(f, c.text, exact);
    case SPAM_HOW_PREFIX:
        return text_prefix(f, c.text, exact);
    case SPAM_HOW_SUFFIX:
        return text_suffix(f, c.text, exact);
    case SPAM_HOW_DOMAIN: {
        if (c.text.length < 1)
            return false;
        Vector<String> scratch;
        const Vector<String>* hosts = nullptr;
        hosts_of(run, l, f, scratch, hosts);
        // The order of the arguments matters: the question is whether the message's host lies
        // under the clause's domain, not the reverse.
        for (int i = 0; i < hosts->count; ++i)
            if (domain_is_subdomain_of(hosts->at(i)->data, c.text.data))
                return true;
        return false;
    }
    // spam_clause_matches checks only the location code, so an unknown method code ends here as no
    // match.
    default:
        return false;
    }
}

// The plain-text URLs' hosts: every "http://", "https://" or "ftp://"
// address of the text, in order.
void text_hosts_collect(const String& text, Vector<String>& hosts)
{
    String url;
    // The search resumes behind the URL just found, and by at least one byte, so an empty url
    // cannot stall the loop. An empty host is added too; domain_list_normalize drops it later, but
    // it counts towards the limit here.
    for (int position = 0; hosts.count < DOMAIN_LIST_MAX && url_find(text, position, url, 0);
         position += url.length > 0 ? url.length : 1) {
        String host;
        host_from_url(url.data, host);
        hosts.add(host);
    }
}

String decoded_header(const CrackedEmail& message, const char* name)
{
    String value = message.header_get(name);
    // Decoded before it is stored, so that clauses compare with the readable text and not with its
    // encoded form.
    header_value_decode(value, nullptr);
    return value;
}

// The extension of a file name, without its dot; empty when it has none.
String name_extension(const String& name)
{
    // The last dot decides: "report.pdf.exe" gives "exe". In "v1.2/readme" the slash comes after
    // the dot, so the result is empty.
    const int dot = name.find_char_reverse('.');
    if (dot < 0)
        return String();
    // A dot before the last path separator belongs to a folder.
    const int slash = name.find_last_of("/\\");
    if (slash > dot)
        return String();
    return name.mid(dot + 1, KX_ALL);
}

// Reads a display name or a code number. A number is not checked against count, so "99" succeeds
// with 99 and the caller must test the range before using code as an index. On false, code is
// untouched.
bool read_code(const String& text, const char* const* names, int count, int& code)
{
    String t = text;
    trim_text(t, false);
    if (t.length < 1)
        return false;
    for (int i = 0; i < count; ++i)
        if (t.equals_cstr_i(names[i])) {
            code = i;
            return true;
        }
    int value = 0;
    for (int i = 0; i < t.length; ++i) {
        const char c = t.data[i];
        // The limit is tested before the next digit is added, so value stays at or below 10009 and
        // cannot overflow however long the text is.
        if (c < '0' || c > '9' || value > 1000)
            return false;
        value = value * 10 + (c - '0');
    }
    code = value;
    return true;
}

// Reads one optional sign and then digits only; "-15" gives -15, while "-", "1.5" and an empty
// text are refused.
bool read_score(const String& text, int& score)
{
    String t = text;
    trim_text(t, false);
    int i = 0;
    bool negative = false;
    if (i < t.length && (t.data[i] == '-' || t.data[i] == '+'))
        negative = t.data[i++] == '-';
    if (i >= t.length)
        return false;
    int64_t value = 0;
    for (; i < t.length; ++i) {
        const char c = t.data[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value never grows far beyond the limit. The limit
        // applies to the magnitude, which makes -2147483647 the lowest score that reads.
        if (value > 2147483647LL)
            return false;
    }
    score = static_cast<int>(negative ? -value : value);
    return true;
}

} // namespace

const String& spam_field_text(const SpamRun& run, int list)
{
    // Static, because the function returns a reference that must outlive the call. The list index
    // is not checked and must be a valid location code.
    static const String empty;
    const Vector<String>& l = run.fields[list];
    return l.count > 0 ? *l.at(0) : empty;
}

// Null for a code out of range, which spam_clause_check uses as its range test.
const char* spam_clause_where_name(int code)
{
    return code >= 0 && code < SPAM_WHERE_COUNT ? k_where_names[code] : nullptr;
}

const char* spam_clause_how_name(int code) { return code >= 0 && code < SPAM_HOW_COUNT ? k_how_names[code] : nullptr; }

bool spam_clause_check(const SpamClause& clause, String& error)
{
    if (!spam_clause_where_name(clause.where)) {
        error.format("Unknown clause location %d: the location must be 0 to %d.", clause.where, SPAM_WHERE_COUNT - 1);
        return false;
    }
    // The method is ignored for a header-exists clause, since spam_clause_matches never compares a
    // text for that location.
    if (clause.where != SPAM_WHERE_HEADER_EXISTS && !spam_clause_how_name(clause.how)) {
        error.format("Unknown clause method %d: the method must be 0 to %d.", clause.how, SPAM_HOW_COUNT - 1);
        return false;
    }
    // Only a copy is trimmed: a text of blanks alone is refused, but blanks around a real text
    // stay in the clause and take part in the comparison.
    String t = clause.text;
    trim_text(t, false);
    if (t.length < 1) {
        error.format("The clause \"%s\" has no text to look for.", spam_clause_where_name(clause.where));
        return false;
    }
    return true;
}

bool spam_clause_from_columns(const String& where, const String& how, const String& what, const String& score,
                              const String& case_flag, SpamClause& out, String& error)
{
    // The row is gathered in a local clause and copied to out only at the end, so a failure in a
    // later column leaves out as it was.
    SpamClause c;
    if (!read_code(where, k_where_names, SPAM_WHERE_COUNT, c.where) || c.where >= SPAM_WHERE_COUNT) {
        String shown = spam_clause_shown_text(where);
        error.format("Unknown clause location \"%s\".", shown.data ? shown.data : "");
        return false;
    }
    // This column must read even when the location is "Header exists", although the method is not
    // used there.
    if (!read_code(how, k_how_names, SPAM_HOW_COUNT, c.how) || c.how >= SPAM_HOW_COUNT) {
        String shown = spam_clause_shown_text(how);
        error.format("Unknown clause method \"%s\".", shown.data ? shown.data : "");
        return false;
    }
    if (!read_score(score, c.score)) {
        String shown = spam_clause_shown_text(score);
        error.format("The clause score \"%s\" is not a whole number.", shown.data ? shown.data : "");
        return false;
    }
    String flag = case_flag;
    trim_text(flag, false);
    if (flag.length == 0 || flag.equals_any_cstr_i("0", "no", "false", nullptr)) {
        c.case_sensitive = false;
    } else if (flag.equals_any_cstr_i("1", "yes", "true", nullptr)) {
        c.case_sensitive = true;
    } else {
        String shown = spam_clause_shown_text(case_flag);
        error.format("The clause's case flag \"%s\" is not yes or no.", shown.data ? shown.data : "");
        return false;
    }
    // Kept untrimmed, so " win " with its blanks does not match inside "winter".
    c.text = what;
    if (!spam_clause_check(c, error))
        return false;
    out = c;
    return true;
}

void domain_list_normalize(Vector<String>& list)
{
    // Cut first, so that the prune at the end has at most 200 entries to compare. Entries that
    // turn out empty below have already taken their place in that count.
    list.truncate(DOMAIN_LIST_MAX);
    for (int i = 0; i < list.count;) {
        String& s = *list.at(i);
        s.to_lower_ascii();
        s.trim_left_char('.');
        s.trim_right_char('.');
        // After a removal the next entry moves to index i, so i advances only when the entry
        // stays. A host of dots alone is trimmed to nothing and goes; ".Shop.Example.COM." becomes
        // "shop.example.com".
        if (s.length == 0)
            list.remove(i);
        else
            ++i;
    }
    // Last, so that the prune sees names already in lower case and without outer dots.
    domain_list_prune(list);
}

void SpamFilter::fields_build(SpamRun& run)
{
    // All results of an earlier message go first, so a reused run, or one without a message, never
    // shows stale fields.
    for (Vector<String>& l : run.fields)
        l.clear();
    run.html_text.clear();
    run.text_from_html = false;
    run.text_hosts.clear();
    run.html_hosts.clear();
    run.text_urls.clear();
    if (!run.message)
        return;
    const CrackedEmail& message = *run.message;

    String html;
    message.html_get(&html);
    if (html.length > 0) {
        // Built before the plain text below, which may need it as its substitute. Without
        // wrapping, no added line break can split a phrase that a clause looks for.
        html_to_text(html, run.html_text, -1, 0, HTML_TO_TEXT_NO_WRAP, HTML_TO_TEXT_NO_LINK_TARGETS);
        trim_text(run.html_text, true);
    }

    String body;
    message.all_text_get(body, ALL_TEXT_NO_HTML | ALL_TEXT_TO_ANSI, nullptr);
    // A message without usable plain text is judged by the text of its HTML part. The flag is set
    // even if there is no HTML either; body is then empty.
    if (body.is_blank()) {
        body = run.html_text;
        run.text_from_html = true;
    }
    trim_text(body, false);
    // The single-text lists get their one entry even when it is empty, which keeps them readable
    // through spam_field_text.
    run.fields[SPAM_WHERE_BODY_TEXT].add(body);
    run.fields[SPAM_WHERE_BODY_HTML].add(html);

    run.fields[SPAM_WHERE_SUBJECT].add(decoded_header(message, "Subject"));
    run.fields[SPAM_WHERE_FROM].add(decoded_header(message, "From"));
    run.fields[SPAM_WHERE_TO].add(decoded_header(message, "To"));
    run.fields[SPAM_WHERE_CC].add(decoded_header(message, "CC"));
    run.fields[SPAM_WHERE_IP_ADDRESS].add(message.received_ip_get());
    run.fields[SPAM_WHERE_REPLY_TO].add(decoded_header(message, "Reply-To"));

    // The three attachment lists grow in step, so the same index in each means the same
    // attachment.
    for (int i = 0; i < message.attachments.count; ++i) {
        const CrackedEmailSection* part = *message.attachments.at(i);
        run.fields[SPAM_WHERE_ATTACHMENT_NAME].add(part->name);
        run.fields[SPAM_WHERE_ATTACHMENT_EXTENSION].add(name_extension(part->name));
        run.fields[SPAM_WHERE_ATTACHMENT_CONTENTS].add(part->decoded);
    }

    if (html.length > 0) {
        // The collection itself is not held to 200 hosts; the normalizing after it cuts the list.
        html_link_hosts_collect(html, run.html_hosts, 0x7FFFFFFF);
        domain_list_normalize(run.html_hosts);
    }
    // Works on body after the fallback, so for a message with HTML only these hosts come from the
    // converted text.
    text_hosts_collect(body, run.text_hosts);
    domain_list_normalize(run.text_hosts);

    // The plain-text URLs the link test reads, as the sender typed them.
    String url;
    // Unlike the hosts, these URLs are neither limited in number nor normalized or pruned.
    for (int position = 0; link_find_next(body, position, &url, 0); position += url.length > 0 ? url.length : 1)
        run.text_urls.add(url);
}

String spam_clause_shown_text(const String& text)
{
    String shown = text;
    // Shortened before the trim, so line breaks at the start use up part of the 40 bytes. All
    // breaks must go, because the result is placed inside one header line.
    shown.ellipsize(40);
    shown.trim_left_of("\r\n");
    shown.trim_right_of("\r\n");
    String out;
    for (int i = 0; i < shown.length; ++i) {
        const char c = shown.data[i];
        if (c == '\r' || c == '\n') {
            // CR LF and LF CR are one line break.
            if (i + 1 < shown.length && (shown.data[i + 1] == '\r' || shown.data[i + 1] == '\n') &&
                shown.data[i + 1] != c)
                ++i;
            out.append_bytes(" ", 1);
        } else {
            out.append_bytes(&c, 1);
        }
    }
    return out;
}

bool spam_clause_matches(const SpamClause& clause, const SpamRun& run, int& found_list)
{
    // Must come before the lists are used, since the code becomes an index into run.fields.
    if (clause.where < 0 || clause.where >= SPAM_WHERE_COUNT)
        return false;
    if (clause.where == SPAM_WHERE_HEADER_EXISTS) {
        if (clause.text.length < 1 || !run.message || !run.message->header_exists(clause.text.data))
            return false;
        found_list = SPAM_WHERE_HEADER_EXISTS;
        return true;
    }
    int first = clause.where, last = clause.where;
    // Location codes double as list indexes, so a range of lists is a plain loop: "Body" walks
    // lists 2 to 3 and "Anywhere" 2 to 14. A list without entries is passed over.
    if (clause.where == SPAM_WHERE_ANYWHERE) {
        first = SPAM_WHERE_BODY_TEXT;
        last = SPAM_WHERE_REPLY_TO;
    } else if (clause.where == SPAM_WHERE_BODY) {
        first = SPAM_WHERE_BODY_TEXT;
        last = SPAM_WHERE_BODY_HTML;
    }
    for (int l = first; l <= last; ++l) {
        const Vector<String>& list = run.fields[l];
        for (int i = 0; i < list.count; ++i)
            if (field_matches(clause, run, l, *list.at(i))) {
                // The first match ends the search, so an "Anywhere" clause found in both body and
                // subject reports the body text, list 2.
                found_list = l;
                return true;
            }
    }
    return false;
}

// Tries each clause once and adds its score and line to the run. A clause for "Anywhere" with
// score 25 found in the subject writes: X-Spam-Clause: 25; Subject: header contains text "win".
void SpamFilter::clause_test(SpamRun& run)
{
    if (!run.clauses)
        return;
    const Vector<SpamClause>& clauses = *run.clauses;
    for (int i = 0; i < clauses.count; ++i) {
        const SpamClause& c = *clauses.at(i);
        int l = -1;
        if (!spam_clause_matches(c, run, l))
            continue;
        const String shown = spam_clause_shown_text(c.text);
        String line;
        if (l == SPAM_WHERE_HEADER_EXISTS)
            line.format("X-Spam-Clause: %d; Header exists \"%s\"\r\n", c.score, shown.data ? shown.data : "");
        else
            line.format("X-Spam-Clause: %d; %s %s \"%s\"\r\n", c.score, spam_clause_where_name(l),
                        spam_clause_how_name(c.how), shown.data ? shown.data : "");
        run.add(c.score, line);
        // The index refers to the clause list this run holds, which a setter may have replaced in
        // the filter since.
        hit_record(i);
    }
}

} // namespace kx
