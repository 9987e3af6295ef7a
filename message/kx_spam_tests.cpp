// The fixed message tests of a spam scoring run: header checks (Date,
// Subject, Return-Path, To), content checks (no content, image spam,
// one-line HTML, symbol share, Base64 bodies, leading image, foreign
// character sets, disguised attachment names), the link checks (long,
// illegal and misdirected links, links to IP addresses), the curse test and
// the DNS checks of the relays and link hosts against block lists.
//
// Each test reads the run's snapshot of the settings and, when it fires,
// adds its weight to the run's score and writes one "X-Spam-Clause" line.
// Text the sender wrote goes into those lines with its line breaks made
// blanks, so no message can add header lines of its own. The DNS tests ask
// only through the run's helpers, which cap the link hosts and share one
// time budget; a walk ends when they answer "not asked".

#include "message/kx_spam.h"
#include "message/kx_spam_clause.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_tag.h"
#include "html/kx_html_text.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_links.h"
#include "net/kx_url_parser.h"
#include "platform/text/pf_unicode.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace kx {

namespace {

// Sender-written text made safe for one header line: every CR, LF and zero
// byte becomes a blank.
String one_line(const String& text)
{
    String out = text;
    for (int i = 0; i < out.length; ++i)
        if (out.data[i] == '\r' || out.data[i] == '\n' || out.data[i] == 0)
            out.data[i] = ' ';
    return out;
}

// A header line built by concatenation: pieces of any length, unlike
// formatting into a bounded buffer, which would cut off the line's end.
void put(String& s, const char* piece) { s.append_cstr(piece); }
void put(String& s, const String& piece) { s.append(piece); }
void put(String& s, int n) { s.append_int(n); }
template <class... Pieces>
String line_of(const Pieces&... pieces)
{
    String s;
    (put(s, pieces), ...);
    return s;
}

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// "http://", "https://" or "ftp://", in any case; browsers take a '\' for
// either slash of these schemes ("http:\\host" goes to host), so it counts
// as one here too.
bool starts_with_web_scheme(const String& s)
{
    for (const char* scheme : {"http:", "https:", "ftp:"}) {
        const int n = static_cast<int>(std::strlen(scheme));
        if (s.length >= n + 2 && s.compare_range(0, n, scheme, false) == 0 &&
            (s.data[n] == '/' || s.data[n] == '\\') && (s.data[n + 1] == '/' || s.data[n + 1] == '\\'))
            return true;
    }
    return false;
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

// Blanks of the symbol share: space, tab, CR, LF and the Unicode spaces
// (no-break, the typographic ones, the ideographic space).
bool is_symbol_blank(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A letter or a digit of any script, or a mark that belongs to one. The
// system's own tables answer (their letters hold the digits of the other
// scripts and most marks), whatever character hooks are installed.
bool is_letter_or_digit(char32_t c)
{
    if (c < 0x80)
        return is_alnum_ascii(static_cast<int>(c));
    if (c <= 0xFFFF)
        return pf_is_char_alpha_w(static_cast<char16_t>(c)) != 0 || wchar_is_combining_mark(static_cast<int>(c));
    return c >= 0x20000 && c <= 0x3FFFF;
}

// The text bodies other than HTML ones, as UTF-16, one after another on
// lines of their own (the parts list 2 is made of, before the ANSI code
// page would turn every letter it lacks into '?').
void text_bodies_wide(const CrackedEmailSection& section, String& out)
{
    if (section.is_text_body() && !section.decoded.is_blank() && !section.subtype.equals_cstr("html")) {
        String piece;
        if (!section.body_text_get(piece))
            (void)multibyte_to_wide(section.decoded.data, section.decoded.length, piece, CP_WINDOWS_1252);
        if (out.length > 0)
            out.append_bytes("\r\0\n\0", 4);
        out.append(piece);
    }
    for (int i = 0; i < section.children.count; ++i)
        text_bodies_wide(*section.children.at(i), out);
}

// Fires when the text holds at least 4 characters and its symbol share
// reaches the threshold.
void lines_of_symbols(SpamRun& run, const SpamSettings& w, const String& text, const char* what, bool& fired)
{
    fired = false;
    int characters = 0;
    const double ratio = spam_symbol_ratio_w(text, &characters);
    if (characters < 4)
        return;
    const int percent = static_cast<int>(ratio * 100.0);
    if (percent < w.symbol_threshold)
        return;
    fired = true;
    run.add(w.symbol_penalty, String::from_format("X-Spam-Clause: %d; %s symbol percentage %d%% exceeds %d%%\r\n",
                                                   w.symbol_penalty, what, percent, w.symbol_threshold));
}

// The extension of a valid link's path, without its dot, goes to list 13;
// a link longer than the threshold fires the long-link test once.
void valid_link(SpamRun& run, const SpamSettings& w, const ParsedUrl& url, const String& link)
{
    String extension;
    url.extension(extension);
    extension.strip_first_char('.');
    if (extension.length > 0)
        run.fields[SPAM_WHERE_LINK_EXTENSION].add(extension);
    if (run.long_link_armed && link.length > w.long_link_threshold) {
        run.long_link_armed = false;
        String shown = one_line(link);
        shown.ellipsize(100);
        run.add(w.long_link_penalty, String::from_format("X-Spam-Clause: %d; excessively long hyperlink (%s)\r\n",
                                                          w.long_link_penalty, cstr(shown)));
    }
}

void illegal_link(SpamRun& run, const SpamSettings& w, const String& link)
{
    if (!run.illegal_link_armed)
        return;
    run.add(w.illegal_link_penalty,
            line_of("X-Spam-Clause: ", w.illegal_link_penalty, "; illegal hyperlink (", one_line(link), ")\r\n"));
    run.illegal_link_armed = (run.flags & SPAM_RUN_ALL_ILLEGAL_LINKS) != 0;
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

// --- Header and content tests ---

void SpamFilter::test_date(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.bad_date_penalty <= 0)
        return;
    const DateTime dt = run.message->date_get();
    const int n = w.bad_date_penalty;
    if (dt.date.is_invalid()) {
        run.add(n, String::from_format("X-Spam-Clause: %d; illegal header (Date)\r\n", n));
        return;
    }
    const int days = days_from_today(dt);
    if (days >= 7)
        run.add(n, String::from_format("X-Spam-Clause: %d; Date header is more than 7 days in the future\r\n", n));
    else if (days <= -30)
        run.add(n, String::from_format("X-Spam-Clause: %d; Date header is more than 30 days in the past\r\n", n));
}

void SpamFilter::test_no_content(SpamRun& run)
{
    if (spam_field_text(run, SPAM_WHERE_BODY_TEXT).length == 0 &&
        spam_field_text(run, SPAM_WHERE_BODY_HTML).length == 0 &&
        !run.message->has_nonempty_attachment())
        run.add(100, String::from_format("X-Spam-Clause: 100; no content\r\n"));
}

void SpamFilter::test_subject_case(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.subject_same_case_penalty == 0)
        return;
    String subject = spam_field_text(run, SPAM_WHERE_SUBJECT);
    while (subject.strip_prefix_i("re:", 3) || subject.strip_prefix_i("fwd:", 4) || subject.strip_prefix_i("aw:", 3)) {
    }
    if (!subject.is_single_case())
        return;
    const int n = w.subject_same_case_penalty;
    run.add(n, String::from_format("X-Spam-Clause: %d; Subject header is all the same case\r\n", n));
}

void SpamFilter::test_image_spam(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.image_spam_penalty <= 0 || spam_field_text(run, SPAM_WHERE_BODY_HTML).is_blank())
        return;
    const String& text = run.html_text;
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
    run.add(n, String::from_format("X-Spam-Clause: %d; body is only %d characters and image is attached\r\n", n,
                                    text.length));
}

void SpamFilter::test_one_line_html(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    const String& text = run.html_text;
    if (w.one_line_html_penalty <= 0 || text.length == 0)
        return;
    if (text.find_any_of("\r\n") >= 0)
        return;
    const int n = w.one_line_html_penalty;
    run.add(n, String::from_format("X-Spam-Clause: %d; HTML body is just one line of text\r\n", n));
}

void SpamFilter::all_text_build(SpamRun& run)
{
    String& all = run.all_text;
    all = spam_field_text(run, SPAM_WHERE_SUBJECT);
    all.append_bytes("\r\n", 2);
    all.append(run.html_text);
    if (!run.text_from_html)
        all.append(spam_field_text(run, SPAM_WHERE_BODY_TEXT));
    spam_text_normalize(all, false);
}

void SpamFilter::test_attachment_hiding(SpamRun& run)
{
    const SpamSettings& w = run.settings;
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
            run.add(9999, String::from_format("X-Spam-Clause: 9999; attachment extension hiding detected\r\n"));
    }
}

void SpamFilter::test_html_links(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    const String& html = spam_field_text(run, SPAM_WHERE_BODY_HTML);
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
        run.add(n, line_of("X-Spam-Clause: ", n, "; hyperlink misdirection (", one_line(text_host), " >>> ",
                           one_line(link_host), ")\r\n"));
        run.misdirection_armed = (run.flags & SPAM_RUN_REPORT_ALL) != 0;
    }
}

void SpamFilter::test_text_links(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    for (int i = 0; i < run.text_urls.count; ++i) {
        const String& u = *run.text_urls.at(i);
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

// The first foreign charset of the section, its headers or (depth first) its
// children, as the message names it.
static bool section_foreign_charset(const CrackedEmailSection& section, String& name)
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

void SpamFilter::test_foreign_charset(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    String name;
    if (w.foreign_charset_penalty <= 0 || !section_foreign_charset(*run.message, name))
        return;
    const int n = w.foreign_charset_penalty;
    run.add(n, line_of("X-Spam-Clause: ", n, "; uses foreign character set ", one_line(name), "\r\n"));
}

void SpamFilter::test_return_path(SpamRun& run)
{
    const SpamSettings& w = run.settings;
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
    run.add(n, line_of("X-Spam-Clause: ", n, "; has invalid Return-Path: header \"", one_line(value), "\"\r\n"));
}

double spam_symbol_ratio_w(const String& text, int* characters)
{
    const char16_t* p = text.data_w();
    const int n = text.length / 2;
    int shown = 0, symbols = 0, counted = 0, first = -1, last = -1;
    for (int i = 0; i < n; ++counted) {
        char32_t c = p[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < n && p[i] >= 0xDC00 && p[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i++] - 0xDC00);
        if (is_symbol_blank(c))
            continue;
        if (first < 0)
            first = counted;
        last = counted;
        ++shown;
        if (!is_letter_or_digit(c))
            ++symbols;
    }
    if (characters)
        *characters = first < 0 ? 0 : last - first + 1;
    return shown == 0 ? 0.0 : static_cast<double>(symbols) / shown;
}

// The symbol share is of the characters the reader sees: the bodies and the
// subject decoded to UTF-16 by their charsets, so that a letter of Greek,
// Cyrillic, Hebrew, Arabic or CJK counts as a letter, not as the bytes of
// its encoding. The order and the rules of the test stay those of the
// ANSI fields: the text body unless it was taken from the HTML, else (or
// when it did not fire) the HTML text, then the subject.
void SpamFilter::test_symbols(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (!w.penalize_symbols || !run.message)
        return;
    const CrackedEmail& message = *run.message;
    bool fired = false;
    if (!run.text_from_html) {
        String body;
        text_bodies_wide(message, body);
        lines_of_symbols(run, w, body, "Text Body", fired);
    }
    if (!fired && run.html_text.length > 0) {
        String html, text;
        if (message.html_get_wide(html))
            html_to_text(html, text, CP_UTF16LE, CP_UTF16LE, HTML_TO_TEXT_NO_WRAP, HTML_TO_TEXT_NO_LINK_TARGETS);
        lines_of_symbols(run, w, text, "HTML Body", fired);
    }
    lines_of_symbols(run, w, message.header_get_decoded("Subject"), "Subject", fired);
}

void SpamFilter::test_ip_link(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.ip_hyperlink_penalty <= 0)
        return;
    const Vector<String>* lists[] = {&run.html_hosts, &run.text_hosts};
    for (const Vector<String>* hosts : lists)
        for (int i = 0; i < hosts->count; ++i)
            if (is_dotted_ipv4(*hosts->at(i))) {
                const int n = w.ip_hyperlink_penalty;
                run.add(n, String::from_format("X-Spam-Clause: %d; contains hyperlink to IP address\r\n", n));
                return;
            }
}

void SpamFilter::test_base64(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.base64_penalty <= 0)
        return;
    const int n = w.base64_penalty;
    if (run.message->text_part_base64())
        run.add(n, String::from_format("X-Spam-Clause: %d; text body is encoded in Base64.\r\n", n));
    else if (run.message->html_part_base64())
        run.add(n, String::from_format("X-Spam-Clause: %d; HTML body is encoded in Base64.\r\n", n));
}

void SpamFilter::test_leading_image(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.leading_image_penalty <= 0)
        return;
    const String& html = spam_field_text(run, SPAM_WHERE_BODY_HTML);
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
            run.add(n, String::from_format("X-Spam-Clause: %d; HTML body contains leading image\r\n", n));
            return;
        }
    }
}

void SpamFilter::test_to_different(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.to_different_penalty <= 0 || w.own_address.length == 0)
        return;
    Vector<String> addresses;
    address_list_parse(run.message->header_get("To"), addresses, 0);
    address_list_parse(run.message->header_get("CC"), addresses, 0);
    if (addresses.count == 0 || string_list_contains_i(addresses, w.own_address))
        return;
    const int n = w.to_different_penalty;
    run.add(n, line_of("X-Spam-Clause: ", n, "; To: header contains address other than <", one_line(w.own_address),
                       ">\r\n"));
}

void SpamFilter::test_no_to(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.no_to_penalty <= 0)
        return;
    Vector<String> addresses;
    if (address_list_parse(run.message->header_get("To"), addresses, 0) > 0)
        return;
    const int n = w.no_to_penalty;
    run.add(n, String::from_format("X-Spam-Clause: %d; To: header has no email address\r\n", n));
}

void SpamFilter::test_curses(SpamRun& run)
{
    if (!run.curses || !run.curses->tree || run.curses->scores.count < 1)
        return;
    const CurseTree& tree = *run.curses->tree;
    const Vector<int32_t>& scores = *&run.curses->scores;
    run_mark_next();
    const String& text = run.all_text;
    String phrase;
    int position = 0;
    while (const uint32_t* value = tree.find_next(text.data, text.length, &phrase, &position)) {
        // Each curse counts once per message: the first one found adds the
        // first score, the next the second, every later one the last.
        if (run.curse_count_once(value)) {
            const int n = *scores.at(run.curse_index);
            run.add(n, line_of("X-Spam-Clause: ", n, "; curse \"", phrase, "\"\r\n"));
            if (run.curse_index < scores.count - 1)
                ++run.curse_index;
        }
        position += phrase.length > 0 ? phrase.length : 1;
    }
}

// --- DNS ---

namespace {

bool blacklists_set_in(const SpamRun& run) { return run.blacklists && run.blacklists->count > 0; }

} // namespace

void SpamFilter::test_route_blacklists(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    // With no block list set there is nothing to be listed on: no relay may
    // be reported as "not blacklisted" after no question at all.
    if (w.route_blacklist_penalty == 0 || !blacklists_set_in(run))
        return;
    run.route.clear();
    run.message->received_ips_collect(run.route);
    const int limit = run.dns_limit();
    for (int i = 0; i < run.route.count && run.dns_budget_left() > 0; ++i) {
        const IP_Address a = *run.route.at(i);
        if (a.is_private())
            continue;
        String dotted;
        a.to_text(dotted);
        if (run.dns_listed(a, nullptr)) {
            const int n = w.route_blacklist_penalty;
            run.add(n, String::from_format("X-Spam-Clause: %d; routed through blacklisted server %s\r\n", n,
                                           cstr(dotted)));
        } else if (run.dns_budget_left() > 0) {
            run.write(String::from_format("X-Spam-Clause: route thru %s not blacklisted\r\n", cstr(dotted)));
        } else {
            break; // the time ran out, not the lists' answer
        }
        if (limit_reached(run, limit))
            return;
    }
}

void SpamFilter::test_link_hosts(SpamRun& run)
{
    const SpamSettings& w = run.settings;
    if (w.link_blacklist_penalty == 0 && w.unresolvable_link_penalty == 0)
        return;
    // The text hosts, then the HTML hosts, sorted ignoring case (ties in
    // byte order), each once.
    Vector<String> hosts;
    const Vector<String>* sources[] = {&run.text_hosts, &run.html_hosts};
    for (const Vector<String>* source : sources)
        for (int i = 0; i < source->count; ++i)
            hosts.add(*source->at(i));
    hosts.sort(host_compare);
    for (int i = hosts.count - 1; i > 0; --i)
        if (hosts.at(i)->equals(*hosts.at(i - 1)))
            hosts.remove(i);

    const int limit = run.dns_limit();
    for (int i = 0; i < hosts.count; ++i) {
        const String& d = *hosts.at(i);
        const String shown = one_line(d);
        IP_Address ip;
        const int resolved = run.dns_host_resolve(d, ip);
        if (resolved < 0)
            break; // past the host cap or the time budget: the walk ends
        if (resolved == 0 || ip.is_null()) {
            if (w.unresolvable_link_penalty != 0) {
                const int n = w.unresolvable_link_penalty;
                run.add(n, line_of("X-Spam-Clause: ", n, "; hyperlink to ", shown,
                                   " does not resolve to an IP address\r\n"));
            }
        } else if (w.link_blacklist_penalty != 0 && blacklists_set_in(run)) {
            String dotted;
            ip.to_text(dotted);
            String ip_part;
            if (!is_dotted_ipv4(d))
                ip_part = line_of(" (", dotted, ")");
            if (route_holds(run, ip)) {
                run.write(line_of("X-Spam-Clause: 0; hyperlink to ", shown, ip_part,
                                  " was already tested as a route\r\n"));
            } else if (run.dns_listed(ip, nullptr)) {
                const int n = w.link_blacklist_penalty;
                run.add(n, line_of("X-Spam-Clause: ", n, "; hyperlink to blacklisted domain ", shown, ip_part, "\r\n"));
            } else if (run.dns_budget_left() > 0) {
                run.write(line_of("X-Spam-Clause: hyperlink to ", shown, ip_part, " not blacklisted\r\n"));
            } else {
                break;
            }
        }
        if (limit_reached(run, limit))
            return;
    }
}

} // namespace kx
