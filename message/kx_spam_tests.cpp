// The fixed message tests of a spam scoring run.

#include "message/kx_spam_tests.h"

#include "core/time/kx_date.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_links.h"
#include "net/kx_url_parser.h"
#include "platform/time/pf_time.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kx {

namespace {

// Sender-written text made safe for one header line: every CR and LF
// becomes a blank.
String one_line(const String& text)
{
    String out = text;
    for (int i = 0; i < out.length; ++i)
        if (out.data[i] == '\r' || out.data[i] == '\n')
            out.data[i] = ' ';
    return out;
}

const char* cstr(const String& s) { return s.data ? s.data : ""; }

bool starts_with_web_scheme(const String& s)
{
    return s.starts_with_cstr_i("http://") || s.starts_with_cstr_i("https://") || s.starts_with_cstr_i("ftp://");
}

// The host of a URL for the misdirection test: the text after "://",
// leading slashes removed, any user part removed, cut at '/', '?' or ':',
// one trailing dot removed; then blanks, CR, LF and tabs removed and a
// leading "www." dropped.
String misdirection_host(const String& url)
{
    String host;
    host_from_url(url.data, host);
    host.remove_chars_of(" \r\n\t");
    host.strip_prefix_i("www.", 4);
    return host;
}

bool is_link_blank(unsigned char c) { return c <= 0x20 || c == 0x7F || c == 0xA0; }

// Whole days from today to the date.
int days_from_today(const DateTime& dt) { return dt.date.days_since_today(); }

void lines_of_symbols(SpamRun& run, const SpamTestWeights& w, const String& text, const char* what, bool& fired)
{
    fired = false;
    const int percent = static_cast<int>(text.symbol_ratio() * 100.0);
    if (percent < w.symbol_threshold)
        return;
    fired = true;
    run.fire(w.symbol_penalty, String::from_format("X-Spam-Clause: %d; %s symbol percentage %d%% exceeds %d%%\r\n",
                                                   w.symbol_penalty, what, percent, w.symbol_threshold));
}

// The extension of a valid link's path, without its dot, goes to list 13;
// a link longer than the threshold fires the long-link test once.
void valid_link(SpamRun& run, const SpamTestWeights& w, const ParsedUrl& url, const String& link)
{
    String extension;
    url.extension(extension);
    extension.strip_first_char('.');
    if (extension.length > 0)
        run.fields.lists[SPAM_WHERE_LINK_EXTENSION].add(extension);
    if (run.long_link_armed && link.length > w.long_link_threshold) {
        run.long_link_armed = false;
        String shown = one_line(link);
        shown.ellipsize(100);
        run.fire(w.long_link_penalty, String::from_format("X-Spam-Clause: %d; excessively long hyperlink (%s)\r\n",
                                                          w.long_link_penalty, cstr(shown)));
    }
}

void illegal_link(SpamRun& run, const SpamTestWeights& w, const String& link)
{
    if (!run.illegal_link_armed)
        return;
    run.fire(w.illegal_link_penalty, String::from_format("X-Spam-Clause: %d; illegal hyperlink (%s)\r\n",
                                                         w.illegal_link_penalty, cstr(one_line(link))));
    run.illegal_link_armed = (run.flags & SPAM_RUN_ALL_ILLEGAL) != 0;
}

const char* const k_native_charsets[] = {
    "windows-1252",        "cp1252",
    "us-ascii",            "us",
    "ascii",               "utf-7",
    "unicode-1-1-utf-7",   "unicode-2-0-utf-7",
    "x-unicode-1-1-utf-7", "x-unicode-2-0-utf-7",
    "csUnicode11UTF7",     "utf-8",
    "unicode-1-1-utf-8",   "unicode-2-0-utf-8",
    "x-unicode-1-1-utf-8", "x-unicode-2-0-utf-8",
    "iso-8859-1",          "cp819",
    "csiso",               "latin1",
    "ibm819",              "iso_8859-1",
    "iso_8859-1:1987",     "iso8859-1",
    "iso-ir-100",          "l1",
    "ansi_x3.4-1968",      "ansi_x3.4-1986",
    "cp367",               "csascii",
    "ibm367",              "iso_646.irv:1991",
    "iso646-us",           "iso-ir-6",
    "iso-ir-6us",
};

std::atomic<SpamDnsSetup> g_dns_setup{nullptr};
std::atomic<void*> g_dns_setup_data{nullptr};

int host_compare(const void* a, const void* b)
{
    const String& x = **static_cast<String* const*>(a);
    const String& y = **static_cast<String* const*>(b);
    const int c = x.compare_i(y);
    return c != 0 ? c : x.compare(y);
}

bool is_dotted_ipv4(const String& host) { return is_ipv4_text(host.data, true); }

bool route_holds(const SpamRun& run, const IP_Address& ip)
{
    for (int i = 0; i < run.route.count; ++i)
        if (run.route.at(i)->equals(ip))
            return true;
    return false;
}

bool limit_reached(const SpamRun& run, int limit) { return run.score >= limit && !(run.flags & SPAM_RUN_REPORT_ALL); }

} // namespace

// --- The run ---

void SpamRun::start(const CrackedEmail& parsed, const SpamTestWeights& weights, int run_flags, int initial_score)
{
    message = &parsed;
    spam_fields_build(parsed, fields);
    all_text.clear();
    score = initial_score;
    header_text.clear();
    flags = run_flags;
    long_link_armed = weights.long_link_penalty > 0;
    illegal_link_armed = weights.illegal_link_penalty > 0;
    misdirection_armed = weights.misdirected_link_penalty > 0;
    route.clear();
}

void SpamRun::fire(int n, const String& line)
{
    spam_score_add(score, n);
    header_text.append(line);
}

// --- Header and content tests ---

void spam_test_date(SpamRun& run, const SpamTestWeights& w)
{
    if (w.bad_date_penalty <= 0)
        return;
    const DateTime dt = run.message->date_get();
    const int n = w.bad_date_penalty;
    if (dt.date.is_invalid()) {
        run.fire(n, String::from_format("X-Spam-Clause: %d; illegal header (Date)\r\n", n));
        return;
    }
    const int days = days_from_today(dt);
    if (days >= 7)
        run.fire(n, String::from_format("X-Spam-Clause: %d; Date header is more than 7 days in the future\r\n", n));
    else if (days <= -30)
        run.fire(n, String::from_format("X-Spam-Clause: %d; Date header is more than 30 days in the past\r\n", n));
}

void spam_test_no_content(SpamRun& run)
{
    if (run.fields.text(SPAM_WHERE_BODY_TEXT).length == 0 && run.fields.text(SPAM_WHERE_BODY_HTML).length == 0 &&
        !run.message->has_nonempty_attachment())
        run.fire(100, String::from_format("X-Spam-Clause: 100; no content\r\n"));
}

void spam_test_subject_case(SpamRun& run, const SpamTestWeights& w)
{
    if (w.subject_same_case_penalty == 0)
        return;
    String subject = run.fields.text(SPAM_WHERE_SUBJECT);
    while (subject.strip_prefix_i("re:", 3) || subject.strip_prefix_i("fwd:", 4) || subject.strip_prefix_i("aw:", 3)) {
    }
    if (!subject.is_single_case())
        return;
    const int n = w.subject_same_case_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; Subject header is all the same case\r\n", n));
}

void spam_test_image_spam(SpamRun& run, const SpamTestWeights& w)
{
    if (w.image_spam_penalty <= 0 || run.fields.text(SPAM_WHERE_BODY_HTML).is_blank())
        return;
    const String& text = run.fields.html_text;
    if (text.length >= w.image_spam_threshold)
        return;
    bool attached = false;
    for (int i = 0; i < run.message->attachments.count && !attached; ++i) {
        const CrackedEmailSection* part = *run.message->attachments.at(i);
        attached = part->type.equals_cstr("image") ||
                   (part->type.equals_cstr("application") && part->subtype.equals_cstr("pdf")) ||
                   part->name.ends_with_cstr_i(".pdf");
    }
    if (!attached)
        return;
    const int n = w.image_spam_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; body is only %d characters and image is attached\r\n", n,
                                    text.length));
}

void spam_test_one_line_html(SpamRun& run, const SpamTestWeights& w)
{
    const String& text = run.fields.html_text;
    if (w.one_line_html_penalty <= 0 || text.length == 0)
        return;
    if (text.find_any_of("\r\n") >= 0)
        return;
    const int n = w.one_line_html_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; HTML body is just one line of text\r\n", n));
}

void spam_all_text_build(SpamRun& run)
{
    String& all = run.all_text;
    all = run.fields.text(SPAM_WHERE_SUBJECT);
    all.append_bytes("\r\n", 2);
    all.append(run.fields.html_text);
    if (!run.fields.text_from_html)
        all.append(run.fields.text(SPAM_WHERE_BODY_TEXT));
}

void spam_test_attachment_names(SpamRun& run, const SpamTestWeights& w)
{
    for (int i = 0; i < run.message->attachments.count; ++i) {
        const String& name = (*run.message->attachments.at(i))->name;
        if (name.length < 20 || !file_pattern_list_match(name, w.restricted_attachments))
            continue;
        const int dot = name.find_char_reverse('.');
        int end = dot >= 0 ? dot : name.length;
        int blanks = 0;
        while (end > 0 && is_link_blank(static_cast<unsigned char>(name.data[end - 1]))) {
            --end;
            ++blanks;
        }
        if (blanks >= 5)
            run.fire(9999, String::from_format("X-Spam-Clause: 9999; attachment extension hiding detected\r\n"));
    }
}

void spam_test_html_links(SpamRun& run, const SpamTestWeights& w)
{
    const String& html = run.fields.text(SPAM_WHERE_BODY_HTML);
    if (html.length == 0)
        return;
    int position = 0;
    String text;
    HtmlTag tag;
    bool have_tag = html_tag_next(html, position, text, tag);
    while (have_tag) {
        const bool is_a = tag.name.equals_cstr("a") && !tag.attribute_get("name");
        const bool is_area = tag.name.equals_cstr("area") && !tag.attribute_get("nohref");
        String h = tag.attribute_value("href");
        h.trim_left_of(" \r\n\t");
        h.trim_right_of(" \r\n\t");
        if ((!is_a && !is_area) || h.length == 0 || h.data[0] == '#') {
            have_tag = html_tag_next(html, position, text, tag);
            continue;
        }
        String decoded;
        html_entities_decode_ansi(decoded, h.data, h.length);
        int breaks = 0;
        for (int i = 0; i < decoded.length; ++i)
            if (decoded.data[i] == '\r' || decoded.data[i] == '\n') {
                decoded.data[i] = ' ';
                ++breaks;
            }
        h = decoded;

        ParsedUrl url;
        const bool valid = breaks == 0 && url.parse(h) && domain_name_is_valid(url.host, DOMAIN_NO_LOCALHOST);
        if (valid)
            valid_link(run, w, url, h);
        else if (!h.starts_with_cstr("tel:"))
            illegal_link(run, w, h);

        if (!is_a || !run.misdirection_armed) {
            have_tag = html_tag_next(html, position, text, tag);
            continue;
        }
        // The link text runs to the next tag other than "wbr". That tag is
        // then examined like any other, so no link can hide behind a link.
        String link_text;
        have_tag = html_tag_next(html, position, text, tag);
        link_text.append(text);
        while (have_tag && tag.name.equals_cstr("wbr")) {
            have_tag = html_tag_next(html, position, text, tag);
            link_text.append(text);
        }
        link_text.trim_left_of(" \r\n\t");
        link_text.trim_right_of(" \r\n\t");
        if (!starts_with_web_scheme(h) || !starts_with_web_scheme(link_text))
            continue;
        const String text_host = misdirection_host(link_text);
        const String link_host = misdirection_host(h);
        if (text_host.length == 0 || link_host.length == 0 || text_host.equals_i(link_host) ||
            domains_related(text_host.data, link_host.data))
            continue;
        const int n = w.misdirected_link_penalty;
        run.fire(n, String::from_format("X-Spam-Clause: %d; hyperlink misdirection (%s >>> %s)\r\n", n,
                                        cstr(text_host), cstr(link_host)));
        run.misdirection_armed = (run.flags & SPAM_RUN_REPORT_ALL) != 0;
    }
}

void spam_test_text_links(SpamRun& run, const SpamTestWeights& w)
{
    const String& body = run.fields.text(SPAM_WHERE_BODY_TEXT);
    String u;
    for (int position = 0; link_find_next(body, position, &u, 0); position += u.length > 0 ? u.length : 1) {
        ParsedUrl url;
        if (url.parse(u) && domain_name_is_valid(url.host, DOMAIN_NO_LOCALHOST | DOMAIN_TRAILING_DOT))
            valid_link(run, w, url, u);
        else
            illegal_link(run, w, u);
    }
}

bool charset_is_foreign(const String& name)
{
    String t = name;
    t.trim_left_of(" \r\n\t");
    t.trim_right_of(" \r\n\t");
    if (t.length == 0)
        return false;
    for (const char* native : k_native_charsets)
        if (t.equals_cstr_i(native))
            return false;
    return true;
}

bool section_foreign_charset(const CrackedEmailSection& section, String& name)
{
    if (charset_is_foreign(section.charset)) {
        name = section.charset;
        return true;
    }
    IterState s;
    for (EmailHeader* h = section.headers.iter_first(s); h; h = section.headers.iter_next(s))
        if (charset_is_foreign(h->charset)) {
            name = h->charset;
            return true;
        }
    for (int i = 0; i < section.children.count; ++i)
        if (section_foreign_charset(*section.children.at(i), name))
            return true;
    return false;
}

void spam_test_foreign_charset(SpamRun& run, const SpamTestWeights& w)
{
    String name;
    if (w.foreign_charset_penalty <= 0 || !section_foreign_charset(*run.message, name))
        return;
    const int n = w.foreign_charset_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; uses foreign character set %s\r\n", n, cstr(one_line(name))));
}

void spam_test_return_path(SpamRun& run, const SpamTestWeights& w)
{
    if (w.return_path_penalty <= 0)
        return;
    const String value = run.message->header_get("Return-Path");
    String address = value;
    address.trim_left_of(" \r\n\t");
    address.trim_right_of(" \r\n\t");
    address.strip_first_char('<');
    address.strip_last_char('>');
    address.trim_left_of(" \r\n\t");
    address.trim_right_of(" \r\n\t");
    if (address.length > 0 && is_bare_email_address(address))
        return;
    const int n = w.return_path_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; has invalid Return-Path: header \"%s\"\r\n", n,
                                    cstr(one_line(value))));
}

void spam_test_symbols(SpamRun& run, const SpamTestWeights& w)
{
    if (!w.penalize_symbols)
        return;
    const String& body = run.fields.text(SPAM_WHERE_BODY_TEXT);
    bool fired = false;
    if (!run.fields.text_from_html && body.length >= 4)
        lines_of_symbols(run, w, body, "Text Body", fired);
    if (!fired && run.fields.html_text.length >= 4)
        lines_of_symbols(run, w, run.fields.html_text, "HTML Body", fired);
    const String& subject = run.fields.text(SPAM_WHERE_SUBJECT);
    if (subject.length >= 4)
        lines_of_symbols(run, w, subject, "Subject", fired);
}

void spam_test_ip_links(SpamRun& run, const SpamTestWeights& w)
{
    if (w.ip_hyperlink_penalty <= 0)
        return;
    const Vector<String>* lists[] = {&run.fields.html_hosts, &run.fields.text_hosts};
    for (const Vector<String>* hosts : lists)
        for (int i = 0; i < hosts->count; ++i)
            if (is_dotted_ipv4(*hosts->at(i))) {
                const int n = w.ip_hyperlink_penalty;
                run.fire(n, String::from_format("X-Spam-Clause: %d; contains hyperlink to IP address\r\n", n));
                return;
            }
}

void spam_test_base64(SpamRun& run, const SpamTestWeights& w)
{
    if (w.base64_penalty <= 0)
        return;
    const int n = w.base64_penalty;
    if (run.message->text_part_base64())
        run.fire(n, String::from_format("X-Spam-Clause: %d; text body is encoded in Base64.\r\n", n));
    else if (run.message->html_part_base64())
        run.fire(n, String::from_format("X-Spam-Clause: %d; HTML body is encoded in Base64.\r\n", n));
}

void spam_test_leading_image(SpamRun& run, const SpamTestWeights& w)
{
    if (w.leading_image_penalty <= 0)
        return;
    const String& html = run.fields.text(SPAM_WHERE_BODY_HTML);
    int position = 0;
    String text;
    HtmlTag tag;
    bool in_body = false;
    while (html_tag_next(html, position, text, tag)) {
        if (!in_body) {
            in_body = tag.name.equals_cstr("body");
            continue;
        }
        for (int i = 0; i < text.length; ++i) {
            // "&nbsp;" in any case counts as a blank.
            if (text.length - i >= 6 && text.data[i] == '&' && text.mid(i, 6).equals_cstr_i("&nbsp;")) {
                i += 5;
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(text.data[i]);
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0xA0)
                return;
        }
        if (tag.name.equals_cstr("img")) {
            const int n = w.leading_image_penalty;
            run.fire(n, String::from_format("X-Spam-Clause: %d; HTML body contains leading image\r\n", n));
            return;
        }
    }
}

void spam_test_to_different(SpamRun& run, const SpamTestWeights& w)
{
    if (w.to_different_penalty <= 0 || w.own_address.length == 0)
        return;
    Vector<String> addresses;
    address_list_parse(run.message->header_get("To"), addresses, 0);
    address_list_parse(run.message->header_get("CC"), addresses, 0);
    if (addresses.count == 0 || string_list_contains_i(addresses, w.own_address))
        return;
    const int n = w.to_different_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; To: header contains address other than <%s>\r\n", n,
                                    cstr(one_line(w.own_address))));
}

void spam_test_no_to(SpamRun& run, const SpamTestWeights& w)
{
    if (w.no_to_penalty <= 0)
        return;
    Vector<String> addresses;
    if (address_list_parse(run.message->header_get("To"), addresses, 0) > 0)
        return;
    const int n = w.no_to_penalty;
    run.fire(n, String::from_format("X-Spam-Clause: %d; To: header has no email address\r\n", n));
}

void spam_tests_before_curses(SpamRun& run, const SpamTestWeights& w)
{
    spam_test_date(run, w);
    spam_test_no_content(run);
    spam_test_subject_case(run, w);
    spam_test_image_spam(run, w);
    spam_test_one_line_html(run, w);
    spam_all_text_build(run);
    spam_test_attachment_names(run, w);
    spam_test_html_links(run, w);
    spam_test_text_links(run, w);
}

void spam_tests_after_clauses(SpamRun& run, const SpamTestWeights& w)
{
    spam_test_foreign_charset(run, w);
    spam_test_return_path(run, w);
    spam_test_symbols(run, w);
    spam_test_ip_links(run, w);
    spam_test_base64(run, w);
    spam_test_leading_image(run, w);
    spam_test_to_different(run, w);
    spam_test_no_to(run, w);
}

// --- DNS ---

void spam_dns_setup_set(SpamDnsSetup setup, void* data)
{
    g_dns_setup_data.store(data);
    g_dns_setup.store(setup);
}

SpamDns::SpamDns(int budget_ms) : resolver_(new DNS_Resolver), start_tick_(pf_tick_count()), budget_ms_(budget_ms)
{
    if (const SpamDnsSetup setup = g_dns_setup.load())
        setup(*resolver_, g_dns_setup_data.load());
    configured_timeout_ms_ = resolver_->timeout_ms;
}

SpamDns::~SpamDns() { delete resolver_; }

bool SpamDns::budget_spent() const
{
    return static_cast<int64_t>(pf_tick_count() - start_tick_) >= budget_ms_;
}

bool SpamDns::arm()
{
    const int64_t left = budget_ms_ - static_cast<int64_t>(pf_tick_count() - start_tick_);
    if (left <= 0)
        return false;
    // Each query gets the configured time-out, cut to what is left.
    resolver_->timeout_ms = configured_timeout_ms_ > 0 && configured_timeout_ms_ < left
                                ? configured_timeout_ms_
                                : static_cast<int32_t>(left);
    return true;
}

int SpamDns::resolve(const String& host, IP_Address& out)
{
    if (!arm())
        return DNS_ERROR_TIMEOUT;
    return resolver_->lookup_a(host, out, 0);
}

bool SpamDns::listed(const String& zone, const IP_Address& address)
{
    if (!arm())
        return false;
    return resolver_->blocklist_check(zone.data ? zone.data : "", address) == 0;
}

void spam_tests_dns(SpamRun& run, const SpamTestWeights& w, SpamDns& dns)
{
    const int64_t wide_limit = static_cast<int64_t>(w.spam_threshold) + w.dk_award + w.dkim_award;
    const int limit = wide_limit > 2147483647LL ? 2147483647 : wide_limit < -2147483647LL ? -2147483647
                                                                                           : static_cast<int>(wide_limit);
    if (run.score >= limit && !(run.flags & SPAM_RUN_FULL_REPORT))
        return;

    // Test 18: the relays.
    if (w.route_blacklist_penalty != 0) {
        run.message->received_ips_collect(run.route);
        for (int i = 0; i < run.route.count && !dns.budget_spent(); ++i) {
            const IP_Address a = *run.route.at(i);
            if (a.is_private())
                continue;
            String dotted;
            a.to_text(dotted);
            bool listed = false;
            for (int b = 0; b < w.blacklists.count && !listed; ++b)
                listed = dns.listed(*w.blacklists.at(b), a);
            if (listed) {
                const int n = w.route_blacklist_penalty;
                run.fire(n, String::from_format("X-Spam-Clause: %d; routed through blacklisted server %s\r\n", n,
                                                cstr(dotted)));
            } else {
                run.header_text.append_format("X-Spam-Clause: route thru %s not blacklisted\r\n", cstr(dotted));
            }
            if (limit_reached(run, limit))
                return;
        }
    }

    // Test 19: the link hosts, each once, at most SPAM_LINK_HOSTS_MAX of
    // them in the order the message names them.
    if (w.link_blacklist_penalty == 0 && w.unresolvable_link_penalty == 0)
        return;
    Vector<String> hosts;
    const Vector<String>* sources[] = {&run.fields.text_hosts, &run.fields.html_hosts};
    for (const Vector<String>* source : sources)
        for (int i = 0; i < source->count && hosts.count < SPAM_LINK_HOSTS_MAX; ++i) {
            const String& h = *source->at(i);
            bool seen = false;
            for (int j = 0; j < hosts.count && !seen; ++j)
                seen = hosts.at(j)->equals(h);
            if (!seen)
                hosts.add(h);
        }
    hosts.sort(host_compare);

    for (int i = 0; i < hosts.count && !dns.budget_spent(); ++i) {
        const String& d = *hosts.at(i);
        const String shown = one_line(d);
        IP_Address ip;
        if (dns.resolve(d, ip) != 0 || ip.is_null()) {
            if (dns.budget_spent())
                break; // not the host's fault: the time ran out
            if (w.unresolvable_link_penalty != 0) {
                const int n = w.unresolvable_link_penalty;
                run.fire(n, String::from_format("X-Spam-Clause: %d; hyperlink to %s does not resolve to an IP address\r\n",
                                                n, cstr(shown)));
            }
        } else if (w.link_blacklist_penalty != 0) {
            String dotted;
            ip.to_text(dotted);
            String ip_part;
            if (!is_dotted_ipv4(d))
                ip_part = String::from_format(" (%s)", cstr(dotted));
            if (route_holds(run, ip)) {
                run.header_text.append_format("X-Spam-Clause: 0; hyperlink to %s%s was already tested as a route\r\n",
                                              cstr(shown), cstr(ip_part));
            } else {
                bool listed = false;
                for (int b = 0; b < w.blacklists.count && !listed; ++b)
                    listed = dns.listed(*w.blacklists.at(b), ip);
                if (listed) {
                    const int n = w.link_blacklist_penalty;
                    run.fire(n, String::from_format("X-Spam-Clause: %d; hyperlink to blacklisted domain %s%s\r\n", n,
                                                    cstr(shown), cstr(ip_part)));
                } else {
                    run.header_text.append_format("X-Spam-Clause: hyperlink to %s%s not blacklisted\r\n", cstr(shown),
                                                  cstr(ip_part));
                }
            }
        }
        if (limit_reached(run, limit))
            return;
    }
}

} // namespace kx
