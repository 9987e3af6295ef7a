// The fixed spam message tests on small messages: dates, empty messages,
// subject case, image spam, one-line HTML, hidden attachment extensions,
// HTML and plain-text links, foreign charsets, Return-Path, symbols, links
// to addresses, Base64 bodies, leading images and the To checks.

#include "message/kx_spam.h"

#include "message/kx_cracked_email.h"
#include "message/kx_spam_clause.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// Every weight at 0: a test sees only the weights its case switches on.
SpamSettings silent()
{
    SpamSettings w;
    w.bad_date_penalty = w.subject_same_case_penalty = w.image_spam_penalty = w.one_line_html_penalty = 0;
    w.long_link_penalty = w.illegal_link_penalty = w.misdirected_link_penalty = w.foreign_charset_penalty = 0;
    w.return_path_penalty = w.symbol_penalty = w.ip_hyperlink_penalty = w.base64_penalty = 0;
    w.leading_image_penalty = w.to_different_penalty = w.no_to_penalty = 0;
    w.route_blacklist_penalty = w.link_blacklist_penalty = w.unresolvable_link_penalty = 0;
    w.penalize_symbols = false;
    return w;
}

std::string plain(const std::string& headers, const std::string& body)
{
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

std::string html(const std::string& headers, const std::string& body)
{
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

// A multipart/mixed message: its first part, then attachments given as
// (name, type, body) in Base64-free form.
struct Attachment {
    std::string name, type, body;
};
std::string mixed(const std::string& headers, const std::string& first_part, const std::vector<Attachment>& parts)
{
    std::string out = headers + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mx\"\r\n\r\n--mx\r\n" +
                      first_part + "\r\n";
    for (const Attachment& a : parts)
        out += "--mx\r\nContent-Type: " + a.type + "; name=\"" + a.name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + a.name + "\"\r\n\r\n" + a.body + "\r\n";
    return out + "--mx--\r\n";
}

// A run on one message up to its field lists, with the given settings, as
// the scorer starts it.
struct Scored {
    CrackedEmail message;
    SpamFilter filter;
    SpamRun run;
    Scored(const std::string& text, const SpamSettings& w, int flags = 0)
    {
        message.crack(s8(text));
        filter.settings_set(w);
        filter.snapshot_take(run);
        run.message = &message;
        run.flags = flags;
        run.long_link_armed = w.long_link_penalty > 0;
        run.illegal_link_armed = w.illegal_link_penalty > 0;
        run.misdirection_armed = w.misdirected_link_penalty > 0;
        filter.fields_build(run);
    }
    std::string lines() const { return str(run.header_text); }
};

// A date header value for noon, local time, days from today.
std::string date_in(int days)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday += days;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    localtime_r(&t, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &local);
    return buf;
}

} // namespace

TEST(SpamMessageTests, Date)
{
    SpamSettings w = silent();
    w.bad_date_penalty = 50;
    const struct {
        std::string header; // empty: no Date header
        const char* line;
    } rows[] = {
        {"Date: " + date_in(7) + "\r\n", "X-Spam-Clause: 50; Date header is more than 7 days in the future\r\n"},
        {"Date: " + date_in(6) + "\r\n", ""},
        {"Date: " + date_in(-30) + "\r\n", "X-Spam-Clause: 50; Date header is more than 30 days in the past\r\n"},
        {"Date: " + date_in(-29) + "\r\n", ""},
        {"Date: " + date_in(0) + "\r\n", ""},
        {"", "X-Spam-Clause: 50; illegal header (Date)\r\n"},
        {"Date: sometime soon\r\n", "X-Spam-Clause: 50; illegal header (Date)\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        Scored s(plain(row.header + "Subject: x\r\n", "body"), w);
        s.filter.test_date(s.run);
        EXPECT_EQ(s.lines(), row.line);
        EXPECT_EQ(s.run.score, row.line[0] ? 50 : 0);
    }
    // Switched off, nothing is looked at.
    Scored off(plain("Subject: x\r\n", "body"), silent());
    off.filter.test_date(off.run);
    EXPECT_EQ(off.lines(), "");
}

TEST(SpamMessageTests, NoContent)
{
    const struct {
        std::string text;
        bool fires;
    } rows[] = {
        {plain("Subject: x\r\n", ""), true},
        {plain("Subject: x\r\n", "  \r\n\t"), true},
        {plain("Subject: x\r\n", "hi"), false},
        {mixed("Subject: x\r\n", "Content-Type: text/plain\r\n\r\n", {{"a.bin", "application/octet-stream", "data"}}),
         false},
        {mixed("Subject: x\r\n", "Content-Type: text/plain\r\n\r\n", {{"a.bin", "application/octet-stream", ""}}),
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scored s(row.text, silent());
        s.filter.test_no_content(s.run);
        EXPECT_EQ(s.lines(), row.fires ? "X-Spam-Clause: 100; no content\r\n" : "");
    }
}

TEST(SpamMessageTests, SubjectSameCase)
{
    SpamSettings w = silent();
    w.subject_same_case_penalty = 20;
    const struct {
        const char* subject;
        bool fires;
    } rows[] = {
        {"RE: FW: SALE", true},          // FW: is not a prefix that goes
        {"re: hello", true},             // the blank stays, the word is lower case
        {"Re: Hello", false},
        {"Fwd:RE:aw:Re:LOUD", true},
        {"RE: Fwd: ", false},            // no letters left
        {"12345 !!!", false},
        {"hello World", false},
        {"=?utf-8?q?BIG=20DEAL?=", true}, // decoded first
    };
    for (const auto& row : rows) {
        Scored s(plain(std::string("Subject: ") + row.subject + "\r\n", "b"), w);
        s.filter.test_subject_case(s.run);
        EXPECT_EQ(s.lines(), row.fires ? "X-Spam-Clause: 20; Subject header is all the same case\r\n" : "")
            << row.subject;
    }
    // A negative weight is a weight too.
    w.subject_same_case_penalty = -5;
    Scored s(plain("Subject: quiet\r\n", "b"), w);
    s.filter.test_subject_case(s.run);
    EXPECT_EQ(s.run.score, -5);
}

TEST(SpamMessageTests, ImageSpamAndOneLineHtml)
{
    SpamSettings w = silent();
    w.image_spam_penalty = 95;
    w.image_spam_threshold = 50;
    w.one_line_html_penalty = 75;
    const std::string ten_chars = "Content-Type: text/html\r\n\r\n<html><body><img src=\"cid:a\"><p>Buy now!!!</p></body></html>";
    const struct {
        std::string text;
        const char* lines;
    } rows[] = {
        {mixed("Subject: x\r\n", ten_chars, {{"pic.jpg", "image/jpeg", "JPEGDATA"}}),
         "X-Spam-Clause: 95; body is only 10 characters and image is attached\r\n"
         "X-Spam-Clause: 75; HTML body is just one line of text\r\n"},
        {mixed("Subject: x\r\n", ten_chars, {{"offer.PDF", "application/octet-stream", "%PDF"}}),
         "X-Spam-Clause: 95; body is only 10 characters and image is attached\r\n"
         "X-Spam-Clause: 75; HTML body is just one line of text\r\n"},
        {mixed("Subject: x\r\n", ten_chars, {{"notes.txt", "text/plain", "notes"}}),
         "X-Spam-Clause: 75; HTML body is just one line of text\r\n"},
        {html("Subject: x\r\n", "<p>First paragraph of a longer letter.</p><p>Second one.</p>"), ""},
        {plain("Subject: x\r\n", "plain only"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scored s(row.text, w);
        s.filter.test_image_spam(s.run);
        s.filter.test_one_line_html(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
}

TEST(SpamMessageTests, HiddenAttachmentExtensions)
{
    SpamSettings w = silent();
    w.restricted_attachments = s8("*.exe; *.scr,\r\n*.pif");
    const std::string first = "Content-Type: text/plain\r\n\r\nsee attached";
    const std::string fired = "X-Spam-Clause: 9999; attachment extension hiding detected\r\n";
    const struct {
        std::vector<Attachment> parts;
        int hits;
    } rows[] = {
        {{{"invoice_2024_final     .exe", "application/octet-stream", "MZ"}}, 1},
        {{{"invoice_2024_final    .exe", "application/octet-stream", "MZ"}}, 0},   // four blanks
        {{{"abcdefghij     .exe", "application/octet-stream", "MZ"}}, 0},          // 19 bytes
        {{{"invoice_2024_final     .pdf", "application/pdf", "%PDF"}}, 0},         // not restricted
        {{{"Holiday photos       .SCR", "application/octet-stream", "MZ"},
          {"more holiday photos       .pif", "application/octet-stream", "MZ"}},
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.parts[0].name);
        Scored s(mixed("Subject: x\r\n", first, row.parts), w);
        s.filter.test_attachment_hiding(s.run);
        std::string expected;
        for (int i = 0; i < row.hits; ++i)
            expected += fired;
        EXPECT_EQ(s.lines(), expected);
        EXPECT_EQ(s.run.score, 9999 * row.hits);
    }
}

TEST(SpamMessageTests, HtmlLinks)
{
    SpamSettings w = silent();
    w.long_link_penalty = 20;
    w.long_link_threshold = 40;
    w.illegal_link_penalty = 75;
    w.misdirected_link_penalty = 50;
    const std::string long1 = "http://www.example.test/" + std::string(30, 'a');
    const std::string long2 = "http://www.example.test/" + std::string(130, 'b');
    const struct {
        std::string body;
        int flags;
        const char* lines;
    } rows[] = {
        {"<a href=\"" + long1 + "\">one</a> <a href=\"" + long2 + "\">two</a>", 0,
         "X-Spam-Clause: 20; excessively long hyperlink (http://www.example.test/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)\r\n"},
        {"<a href=\"http://bad host/\">x</a><a href=\"http://localhost/\">y</a>", 0,
         "X-Spam-Clause: 75; illegal hyperlink (http://bad host/)\r\n"},
        {"<a href=\"http://bad host/\">x</a><a href=\"http://localhost/\">y</a>", SPAM_RUN_ALL_ILLEGAL_LINKS,
         "X-Spam-Clause: 75; illegal hyperlink (http://bad host/)\r\n"
         "X-Spam-Clause: 75; illegal hyperlink (http://localhost/)\r\n"},
        // A line break in the target (even as a reference) makes it illegal,
        // and the line shows it as a blank.
        {"<a href=\"http://ok.example/&#13;&#10;X-Spam-Result: 0\">x</a>", 0,
         "X-Spam-Clause: 75; illegal hyperlink (http://ok.example/  X-Spam-Result: 0)\r\n"},
        {"<a href=\"mailto:sales@shop.example?subject=Hi\">mail us</a><a href=\"HTTPS://Shop.Example:8443/a.PHP?x=1\">s</a>", 0, ""},
        {"<a href=\"tel:+15551234\">call</a><a href=\"#top\">top</a><a name=\"n\" href=\"bad host\">n</a>"
         "<area nohref href=\"bad host\">",
         0, ""},
        {"<a href=\"http://evil.example/login\">http://www.bank.example/login</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http://evil.example/\">http://www.bank.<wbr>example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http://login.bank.example/\">https://bank.example/</a>"
         "<a href=\"HTTPS://WWW.BANK.EXAMPLE\">http://bank.example</a>"
         "<a href=\"http://evil.example/\">click here</a>",
         0, ""},
        {"<a href=\"http://bank.example@evil.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        // The host ends where a browser ends it: at '#' or '?', whatever '@'
        // follows.
        {"<a href=\"http://evil.example#@bank.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http://evil.example?@bank.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http://a@bank.example@evil.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        // A '\' ends the host as '/' does: browsers go to evil.example.
        {"<a href=\"http://evil.example\\@bank.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"https://evil.example\\.bank.example/\">https://www.bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http:\\\\evil.example\\@bank.example/\">http://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"HTTPS:/\\evil.example/\">https://bank.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (bank.example >>> evil.example)\r\n"},
        {"<a href=\"http://a.example/\">http://b.example/</a><a href=\"http://c.example/\">http://d.example/</a>", 0,
         "X-Spam-Clause: 50; hyperlink misdirection (b.example >>> a.example)\r\n"},
        {"<a href=\"http://a.example/\">http://b.example/</a><a href=\"http://c.example/\">http://d.example/</a>",
         SPAM_RUN_REPORT_ALL,
         "X-Spam-Clause: 50; hyperlink misdirection (b.example >>> a.example)\r\n"
         "X-Spam-Clause: 50; hyperlink misdirection (d.example >>> c.example)\r\n"},
        // The tag that ends a link's text is still looked at as a link.
        {"<a href=\"http://a.example/\">http://a.example/<a href=\"http://bad host/\">x</a>", 0,
         "X-Spam-Clause: 75; illegal hyperlink (http://bad host/)\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Scored s(html("Subject: x\r\n", "<html><body>" + row.body + "</body></html>"), w, row.flags);
        s.filter.test_html_links(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
}

TEST(SpamMessageTests, PlainTextLinksAndLinkExtensions)
{
    SpamSettings w = silent();
    w.long_link_penalty = 20;
    w.long_link_threshold = 60;
    w.illegal_link_penalty = 75;
    const struct {
        std::string body;
        const char* lines;
        std::vector<std::string> extensions;
    } rows[] = {
        {"Get it at HTTP://files.example/setup.EXE or ftp://files.example/pub/readme.txt", "", {"EXE", "txt"}},
        {"See http://localhost/a and https://host_without_tld/ too", "X-Spam-Clause: 75; illegal hyperlink (http://localhost/a)\r\n",
         {}},
        {"tel:+15551234 is no link here", "", {}},
        {"One trailing dot is allowed: http://example.com./x", "", {}},
        {"http://www.example.test/" + std::string(50, 'z') + ".html",
         "X-Spam-Clause: 20; excessively long hyperlink (http://www.example.test/zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz.html)\r\n",
         {"html"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Scored s(plain("Subject: x\r\n", row.body), w);
        s.filter.test_text_links(s.run);
        EXPECT_EQ(s.lines(), row.lines);
        std::vector<std::string> extensions;
        const Vector<String>& list = s.run.fields[SPAM_WHERE_LINK_EXTENSION];
        for (int i = 0; i < list.count; ++i)
            extensions.push_back(str(*list.at(i)));
        EXPECT_EQ(extensions, row.extensions);
    }
    // HTML links share the armed flag with the plain text's: one long-link
    // line for the message.
    Scored both(mixed("Subject: x\r\n",
                      "Content-Type: text/plain\r\n\r\nhttp://www.example.test/" + std::string(60, 'p'),
                      {}),
                w);
    both.run.fields[SPAM_WHERE_BODY_HTML].clear();
    both.run.fields[SPAM_WHERE_BODY_HTML].add(
        s8("<a href=\"http://www.example.test/" + std::string(60, 'h') + "\">x</a>"));
    both.filter.test_html_links(both.run);
    both.filter.test_text_links(both.run);
    EXPECT_EQ(both.run.score, 20);
}

TEST(SpamMessageTests, ForeignCharset)
{
    SpamSettings w = silent();
    w.foreign_charset_penalty = 25;
    const struct {
        std::string text;
        const char* name; // null: not foreign
    } rows[] = {
        {"Subject: x\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\nbody\r\n", nullptr},
        {"Subject: x\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\nbody\r\n", "koi8-r"},
        {"Subject: x\r\nContent-Type: text/plain; charset=CSUNICODE11UTF7\r\n\r\nbody\r\n", nullptr},
        {"Subject: =?windows-1251?B?7/Du4uXw6uA=?=\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n",
         "windows-1251"},
        {mixed("Subject: x\r\n", "Content-Type: text/plain; charset=us-ascii\r\n\r\nhi",
               {{"a.txt", "text/plain; charset=\"big5\"", "x"}}),
         "big5"},
        {"Subject: x\r\nContent-Type: text/plain; charset=\" \"\r\n\r\nbody\r\n", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scored s(row.text, w);
        s.filter.test_foreign_charset(s.run);
        EXPECT_EQ(s.lines(), row.name ? std::string("X-Spam-Clause: 25; uses foreign character set ") + row.name + "\r\n"
                                      : std::string());
    }
    const struct {
        const char* name;
        bool foreign;
    } names[] = {
        {"", false},         {" \t", false},       {"UTF-8", false},     {"Windows-1252", false},
        {"iso-ir-6us", false}, {"L1", false},      {"iso-8859-2", true}, {"shift_jis", true},
        {" utf-8 ", false},  {"utf8", true},
    };
    for (const auto& n : names)
        EXPECT_EQ(charset_is_foreign(s8(n.name)), n.foreign) << n.name;
}

TEST(SpamMessageTests, ReturnPath)
{
    SpamSettings w = silent();
    w.return_path_penalty = 100;
    const struct {
        std::string header;
        const char* lines;
    } rows[] = {
        {"Return-Path: <bounce@lists.example>\r\n", ""},
        {"Return-Path:  bounce@lists.example \r\n", ""},
        {"", "X-Spam-Clause: 100; has invalid Return-Path: header \"\"\r\n"},
        {"Return-Path: <>\r\n", "X-Spam-Clause: 100; has invalid Return-Path: header \"<>\"\r\n"},
        {"Return-Path: Bounce Handler <b@lists.example>\r\n",
         "X-Spam-Clause: 100; has invalid Return-Path: header \"Bounce Handler <b@lists.example>\"\r\n"},
        // Two headers: the line shows both values on one line.
        {"Return-Path: <a@x.example>\r\nReturn-Path: X-Spam-Result: forged\r\n",
         "X-Spam-Clause: 100; has invalid Return-Path: header \"<a@x.example>   X-Spam-Result: forged\"\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        Scored s(plain(row.header + "Subject: x\r\n", "b"), w);
        s.filter.test_return_path(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
}

TEST(SpamMessageTests, Symbols)
{
    SpamSettings w = silent();
    w.penalize_symbols = true;
    w.symbol_penalty = 60;
    w.symbol_threshold = 35;
    const struct {
        std::string text;
        const char* lines;
    } rows[] = {
        {plain("Subject: Hello there\r\n", "Plain words, with a comma."), ""},
        {plain("Subject: Hello there\r\n", "$$$ !!! *** win"),
         "X-Spam-Clause: 60; Text Body symbol percentage 75% exceeds 35%\r\n"},
        {plain("Subject: $$$$ !!!!\r\n", "$$$ !!! *** win"),
         "X-Spam-Clause: 60; Text Body symbol percentage 75% exceeds 35%\r\n"
         "X-Spam-Clause: 60; Subject symbol percentage 100% exceeds 35%\r\n"},
        {html("Subject: ok subject\r\n", "<p>$$$ $$$ ab</p>"),
         "X-Spam-Clause: 60; HTML Body symbol percentage 75% exceeds 35%\r\n"},
        {plain("Subject: $$$\r\n", "$$$"), ""}, // fewer than 4 bytes each
        // 35 of 100 bytes exactly.
        {plain("Subject: x\r\n", std::string(35, '#') + std::string(65, 'a')),
         "X-Spam-Clause: 60; Text Body symbol percentage 35% exceeds 35%\r\n"},
        {plain("Subject: x\r\n", std::string(34, '#') + std::string(66, 'a')), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scored s(row.text, w);
        s.filter.test_symbols(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
}

TEST(SpamMessageTests, IpLinksBase64LeadingImage)
{
    SpamSettings w = silent();
    w.ip_hyperlink_penalty = 90;
    w.base64_penalty = 10;
    w.leading_image_penalty = 20;
    const struct {
        std::string text;
        const char* lines;
    } rows[] = {
        {html("Subject: x\r\n", "<body><a href=\"http://192.0.2.1/x\">a</a> http://192.0.2.2/</body>"),
         "X-Spam-Clause: 90; contains hyperlink to IP address\r\n"},
        {plain("Subject: x\r\n", "go http://198.51.100.9:8080/"), "X-Spam-Clause: 90; contains hyperlink to IP address\r\n"},
        {plain("Subject: x\r\n", "go http://1.2.3.4.example/"), ""},
        {"Subject: x\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8gd29ybGQ=\r\n",
         "X-Spam-Clause: 10; text body is encoded in Base64.\r\n"},
        {"Subject: x\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: BASE64\r\n\r\n"
         "PGJvZHk+PHA+aGk8L3A+PC9ib2R5Pg==\r\n",
         "X-Spam-Clause: 10; HTML body is encoded in Base64.\r\n"},
        {html("Subject: x\r\n", "<html><head><title>t</title></head><body>&nbsp;&NBSP; \r\n<div><img src=x>words</div>"),
         "X-Spam-Clause: 20; HTML body contains leading image\r\n"},
        {html("Subject: x\r\n", "<html><body>Hi <img src=x></body>"), ""},
        {html("Subject: x\r\n", "<img src=x> no body tag"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scored s(row.text, w);
        s.filter.test_ip_link(s.run);
        s.filter.test_base64(s.run);
        s.filter.test_leading_image(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
}

TEST(SpamMessageTests, ToHeaders)
{
    SpamSettings w = silent();
    w.to_different_penalty = 25;
    w.no_to_penalty = 25;
    w.own_address = s8("Me@Example.test");
    const struct {
        std::string headers;
        const char* lines;
    } rows[] = {
        {"To: me@example.TEST\r\n", ""},
        {"To: Someone <other@example.test>\r\nCC: me@example.test\r\n", ""},
        {"To: other@example.test, third@example.test\r\n",
         "X-Spam-Clause: 25; To: header contains address other than <Me@Example.test>\r\n"},
        {"To: undisclosed-recipients:;\r\n", "X-Spam-Clause: 25; To: header has no email address\r\n"},
        {"CC: other@example.test\r\n",
         "X-Spam-Clause: 25; To: header contains address other than <Me@Example.test>\r\n"
         "X-Spam-Clause: 25; To: header has no email address\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.headers);
        Scored s(plain(row.headers + "Subject: x\r\n", "b"), w);
        s.filter.test_to_different(s.run);
        s.filter.test_no_to(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
    // Without an own address the To-different test has nothing to compare.
    w.own_address = String();
    Scored s(plain("To: other@example.test\r\nSubject: x\r\n", "b"), w);
    s.filter.test_to_different(s.run);
    EXPECT_EQ(s.lines(), "");
}

TEST(SpamMessageTests, Curses)
{
    const struct {
        std::string subject, body;
        const char* lines;
    } rows[] = {
        // One curse three times, disguised differently: counted once.
        {"Ca$h now", "cash and C A S H", "X-Spam-Clause: 25; curse \"cash\"\r\n"},
        // Three different curses: the scores in order.
        {"Hello", "cheap V1agra, free money and Ca$h",
         "X-Spam-Clause: 25; curse \"viagra\"\r\n"
         "X-Spam-Clause: 30; curse \"freemoney\"\r\n"
         "X-Spam-Clause: 45; curse \"cash\"\r\n"},
        {"Hello", "nothing to see", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Scored s(plain("Subject: " + row.subject + "\r\n", row.body), silent());
        s.filter.curses_set(s8("cash\r\nv i a g r a\nFree Money\nab"));
        s.filter.snapshot_take(s.run);
        s.filter.all_text_build(s.run);
        s.filter.test_curses(s.run);
        EXPECT_EQ(s.lines(), row.lines);
    }
    // A fourth and fifth curse get the last score; the same scorer counts
    // a curse again in the next message.
    Scored s(plain("Subject: x\r\n", "aaa bbb ccc ddd eee"), silent());
    s.filter.curses_set(s8("aaa\nbbb\nccc\nddd\neee"));
    s.filter.curse_scores_set(s8("1, 2"));
    s.filter.snapshot_take(s.run);
    s.filter.all_text_build(s.run);
    s.filter.test_curses(s.run);
    EXPECT_EQ(s.run.score, 1 + 2 + 2 + 2 + 2);
    SpamRun next;
    s.filter.snapshot_take(next);
    next.message = &s.message;
    s.filter.fields_build(next);
    s.filter.all_text_build(next);
    s.filter.test_curses(next);
    EXPECT_EQ(next.score, 9);
}

TEST(SpamMessageTests, LongSenderTextKeepsItsLineWhole)
{
    // A line longer than any formatting buffer still ends with its CR LF,
    // so the next line cannot run into it.
    SpamSettings w = silent();
    w.illegal_link_penalty = 75;
    w.return_path_penalty = 100;
    const std::string link = "http://bad host/" + std::string(70000, 'q');
    Scored s(html("Return-Path: " + std::string(70000, 'r') + "\r\nSubject: x\r\n",
                  "<body><a href=\"" + link + "\">x</a></body>"),
             w);
    s.filter.test_html_links(s.run);
    s.filter.test_return_path(s.run);
    const std::string lines = s.lines();
    const std::string first = "X-Spam-Clause: 75; illegal hyperlink (" + link + ")\r\n";
    ASSERT_EQ(lines.compare(0, first.size(), first), 0);
    EXPECT_EQ(lines.substr(first.size(), 48), "X-Spam-Clause: 100; has invalid Return-Path: hea");
    EXPECT_EQ(lines.substr(lines.size() - 3), "\"\r\n");
}

// With no block list set, nothing is asked and no relay or link is reported
// as "not blacklisted".
TEST(SpamMessageTests, NoBlockListsNoBlockListLines)
{
    SpamSettings w = silent();
    w.route_blacklist_penalty = 90;
    w.link_blacklist_penalty = 80;
    Scored s(plain("Received: from a (a.example [198.51.100.7]) by b\r\nSubject: x\r\n", "see http://192.0.2.9/x"), w);
    s.filter.test_route_blacklists(s.run);
    s.filter.test_link_hosts(s.run);
    EXPECT_EQ(s.lines(), "");
    EXPECT_EQ(s.run.route.count, 0);
}
