// The fixed spam message tests on small messages: dates, empty messages,
// subject case, image spam, one-line HTML, hidden attachment extensions,
// HTML and plain-text links, foreign charsets, Return-Path, symbols, links
// to addresses, Base64 bodies, leading images and the To checks.

#include "message/kx_spam.h"

#include "message/kx_cracked_email.h"
#include "message/kx_spam_clause.h"

#include "core/text/kx_codepage.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstring>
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

// The symbol share counts characters, and letters, digits and marks of
// every script are not symbols (the share used to count every byte from
// 0x80 up as one, so all Greek, Cyrillic, Hebrew, Arabic and CJK text was
// nothing but symbols).
TEST(SpamMessageTests, SymbolShareOfEveryScript)
{
    const struct {
        const char* script;
        const char* utf8;
        int percent;
        int characters;
    } rows[] = {
        {"Latin with accents", "Voil\u00e0, \u00e7a co\u00fbte trop cher \u00e0 Z\u00fcrich ou M\u00e1laga.", 5, 45},
        {"Latin, accents as combining marks", "Cafe\u0301 re\u0301sume\u0301 na\u0303o", 0, 19},
        {"Greek", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03c3\u03b1\u03c2, \u03c4\u03b1 \u03bb\u03ad\u03bc\u03b5 "
                  "\u03b1\u03cd\u03c1\u03b9\u03bf \u03c3\u03c4\u03bf \u03b3\u03c1\u03b1\u03c6\u03b5\u03af\u03bf.", 5, 40},
        {"Cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442! \u0412\u0441\u0442\u0440\u0435\u0447\u0430\u0435\u043c\u0441\u044f "
                     "\u0437\u0430\u0432\u0442\u0440\u0430 \u0432 \u0434\u0435\u0441\u044f\u0442\u044c \u0443\u0442\u0440\u0430.", 5, 41},
        {"Hebrew with points", "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd, \u05e0\u05ea\u05e8\u05d0\u05d4 \u05de\u05d7\u05e8 "
                               "\u05d1\u05d1\u05d5\u05e7\u05e8 \u05d1\u05de\u05e9\u05e8\u05d3.", 7, 31},
        {"Arabic with its digits", "\u0645\u0631\u062d\u0628\u0627\u064b\u060c \u0646\u0644\u062a\u0642\u064a "
                                   "\u063a\u062f\u0627\u064b \u0627\u0644\u0633\u0627\u0639\u0629 \u0661\u0660 "
                                   "\u0641\u064a \u0627\u0644\u0645\u0643\u062a\u0628.", 6, 39},
        {"Chinese", "\u660e\u5929\u4e0a\u5348\u5341\u70b9\u5728\u529e\u516c\u5ba4\u89c1\uff0c\u522b\u8fdf\u5230\u3002", 12, 16},
        {"Japanese with full-width digits", "\u660e\u65e5\u306e\u4f1a\u8b70\u306f\uff11\uff10\u6642\u304b\u3089\u3067\u3059"
                                            "\u3002\u3088\u308d\u3057\u304f\u304a\u9858\u3044\u3057\u307e\u3059\u3002", 8, 25},
        {"CJK beyond the basic plane", "\U00020000\U00020001\U0002A700 \u597d", 0, 5},
        {"a few emoji among words", "Happy birthday \U0001F389\U0001F382 see you soon \U0001F600", 11, 32},
        {"emoji alone", "\U0001F389\U0001F382\U0001F600\U0001F381", 100, 4},
        {"symbol spam", "$$$ F.R.E.E !!! >>> C|l|i|c|k <<< $$$", 70, 37},
        {"no-break and ideographic spaces are blanks", "\u00a0a\u00a0b\u3000c \u2014 d\u3000", 20, 9},
        {"blanks only", " \t\r\n\u00a0", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        String wide;
        ASSERT_TRUE(multibyte_to_wide(row.utf8, static_cast<int>(std::strlen(row.utf8)), wide, CP_UTF8_CODEPAGE));
        int characters = -1;
        const double ratio = spam_symbol_ratio_w(wide, &characters);
        EXPECT_EQ(static_cast<int>(ratio * 100.0), row.percent);
        EXPECT_EQ(characters, row.characters);
    }
}

// Ordinary mail in the scripts' own charsets, as plain text and as HTML
// (its charset named only by the Content-Type), with its subject in an
// encoded word of the same charset: no symbol line. The symbol spam of
// the same shapes still fires.
TEST(SpamMessageTests, SymbolsOfMailInEveryScript)
{
    SpamSettings w = silent();
    w.penalize_symbols = true;
    w.symbol_penalty = 60;
    w.symbol_threshold = 35;
    const struct {
        const char* label;
        const char* charset;
        const char* subject; // an encoded word
        const char* body;    // in the charset
    } rows[] = {
        {"Greek, ISO-8859-7", "iso-8859-7", "=?iso-8859-7?B?0/Xt3O305/PnIOH98env?=",
         "\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1 \xf3\xe1\xf2,\r\n\xf4\xe1 \xeb\xdd\xec\xe5 \xe1\xfd\xf1\xe9\xef \xf3\xf4\xef \xe3\xf1\xe1\xf6\xe5\xdf\xef \xe3\xe9\xe1 \xf4\xef \xed\xdd\xef \xdd\xf1\xe3\xef."},
        {"Greek, UTF-8", "utf-8", "=?utf-8?B?zqPPhc69zqzOvc+EzrfPg863IM6xz43Pgc65zr8=?=",
         "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xcf\x83\xce\xb1\xcf\x82,\r\n\xcf\x84\xce\xb1 \xce\xbb\xce\xad\xce\xbc\xce\xb5 \xce\xb1\xcf\x8d\xcf\x81\xce\xb9\xce\xbf \xcf\x83\xcf\x84\xce\xbf \xce\xb3\xcf\x81\xce\xb1\xcf\x86\xce\xb5\xce\xaf\xce\xbf \xce\xb3\xce\xb9\xce\xb1 \xcf\x84\xce\xbf \xce\xbd\xce\xad\xce\xbf \xce\xad\xcf\x81\xce\xb3\xce\xbf."},
        {"Russian, KOI8-R", "koi8-r", "=?koi8-r?B?99PU0sXewSDawdfU0sE=?=",
         "\xf0\xd2\xc9\xd7\xc5\xd4!\r\n\xf7\xd3\xd4\xd2\xc5\xde\xc1\xc5\xcd\xd3\xd1 \xda\xc1\xd7\xd4\xd2\xc1 \xd7 \xc4\xc5\xd3\xd1\xd4\xd8 \xd5\xd4\xd2\xc1 \xd5 \xd7\xc8\xcf\xc4\xc1."},
        {"Russian, Windows-1251", "windows-1251", "=?windows-1251?B?wvHy8OX34CDn4OLy8OA=?=",
         "\xcf\xf0\xe8\xe2\xe5\xf2!\r\n\xc2\xf1\xf2\xf0\xe5\xf7\xe0\xe5\xec\xf1\xff \xe7\xe0\xe2\xf2\xf0\xe0 \xe2 \xe4\xe5\xf1\xff\xf2\xfc \xf3\xf2\xf0\xe0 \xf3 \xe2\xf5\xee\xe4\xe0."},
        {"Hebrew, Windows-1255", "windows-1255", "=?windows-1255?B?9OLp+eQg7uf4?=",
         "\xf9\xec\xe5\xed,\r\n\xf0\xfa\xf8\xe0\xe4 \xee\xe7\xf8 \xe1\xe1\xe5\xf7\xf8 \xe1\xee\xf9\xf8\xe3 \xec\xe9\xe3 \xe4\xe7\xec\xe5\xef."},
        {"Arabic, Windows-1256", "windows-1256", "=?windows-1256?B?x8zK48faIMfh288=?=",
         "\xe3\xd1\xcd\xc8\xc7\xf0\xa1\r\n\xe4\xe1\xca\xde\xed \xdb\xcf\xc7\xf0 \xdd\xed \xc7\xe1\xe3\xdf\xca\xc8 \xc7\xe1\xd3\xc7\xda\xc9 \xc7\xe1\xda\xc7\xd4\xd1\xc9."},
        {"Chinese, GB2312", "gb2312", "=?gb2312?B?w/fM7L+qu+E=?=",
         "\xc4\xe3\xba\xc3\xa3\xac\r\n\xc3\xf7\xcc\xec\xc9\xcf\xce\xe7\xca\xae\xb5\xe3\xd4\xda\xb0\xec\xb9\xab\xca\xd2\xbc\xfb\xa3\xac\xb1\xf0\xb3\xd9\xb5\xbd\xa1\xa3"},
        {"Chinese, Big5", "big5", "=?big5?B?qfqk0bZ9t3w=?=",
         "\xa7""A\xa6n\xa1""A\r\n\xa9\xfa\xa4\xd1\xa4W\xa4\xc8\xa4Q\xc2I\xa6""b\xbf\xec\xa4\xbd\xab\xc7\xa8\xa3\xa1""A\xa7O\xbf\xf0\xa8\xec\xa1""C"},
        {"Japanese, ISO-2022-JP", "iso-2022-jp", "=?iso-2022-jp?B?GyRCTEBGfCROMnE1RBsoQg==?=",
         "\x1b$B$3$s$K$A$O!#\x1b(B\r\n\x1b$BL@F|$N2q5D$O==;~$+$i$G$9!#$h$m$7$/$*4j$$$7$^$9!#\x1b(B"},
        {"Japanese, Shift_JIS", "shift_jis", "=?shift_jis?B?lr6T+oLMie+LYw==?=",
         "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81""B\r\n\x96\xbe\x93\xfa\x82\xcc\x89\xef\x8b""c\x82\xcd\x8f\x5c\x8e\x9e\x82\xa9\x82\xe7\x82\xc5\x82\xb7\x81""B\x82\xe6\x82\xeb\x82\xb5\x82\xad\x82\xa8\x8a\xe8\x82\xa2\x82\xb5\x82\xdc\x82\xb7\x81""B"},
    };
    for (const auto& row : rows) {
        const std::string headers = std::string("From: a@example.test\r\nSubject: ") + row.subject +
                                    "\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: 8bit\r\n";
        const std::string type = std::string("; charset=") + row.charset + "\r\n\r\n";
        const std::string forms[] = {
            headers + "Content-Type: text/plain" + type + row.body + "\r\n",
            headers + "Content-Type: text/html" + type + "<html><body><p>" + row.body + "</p></body></html>\r\n",
        };
        for (const std::string& text : forms) {
            SCOPED_TRACE(std::string(row.label) + "\n" + text);
            Scored s(text, w);
            s.filter.test_symbols(s.run);
            EXPECT_EQ(s.lines(), "");
        }
    }
    const std::string spam = "From: a@example.test\r\nSubject: =?utf-8?B?4piFJCQkIOKYhSEhIQ==?=\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                             "\xe2\x98\x85\xe2\x98\x85 $$$ !!! >>> 100% \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac <<< "
                             "\xe2\x98\x85\xe2\x98\x85 win\r\n";
    Scored s(spam, w);
    s.filter.test_symbols(s.run);
    EXPECT_EQ(s.lines(), "X-Spam-Clause: 60; Text Body symbol percentage 76% exceeds 35%\r\n"
                         "X-Spam-Clause: 60; Subject symbol percentage 100% exceeds 35%\r\n");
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
