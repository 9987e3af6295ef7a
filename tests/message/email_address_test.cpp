/*
 * Takes mail addresses apart, checks them, writes them back, finds them in running text and splits
 * or joins lists of them. Most tests walk a table in which a row holds the input and what is
 * expected, with SCOPED_TRACE naming the row that fails. The parse is the reference: the validity
 * check and the shortcut for bare addresses are compared with its answers. The UTF-16 functions
 * are run beside the byte versions, in part on the same rows. The list tests build on the search
 * and splitting rules, and one of them hands a small counter to a callback.
 */
#include "message/kx_email_address.h"

#include "core/text/kx_codepage.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// One input and all the fields the parse should leave behind. Fields are expected for invalid
// texts too: "john@" is rejected and still gives the address "john@" and the local part "john".
struct ParseCase {
    const char* text;
    bool valid;
    const char* display_name;
    const char* first_name;
    const char* last_name;
    const char* address;
    const char* local_part;
    const char* domain;
    const char* comment;
};

// First and last name are derived from the display name. "Smith, John" is turned round at the
// comma, "Anna Maria Lee" gives its outer words, and a single word such as "Madonna" gives
// neither. Two different addresses make the text invalid, though the first one still fills the
// fields. A line break ends the text, which keeps a following "Bcc:" line out. A domain needs no
// dot: "x@localhost" passes.
TEST(EmailAddressParse, Fields)
{
    static const ParseCase k_cases[] = {
        {"\"John Smith\" <john.smith@example.com>", true, "John Smith", "John", "Smith", "john.smith@example.com",
         "john.smith", "example.com", ""},
        // Last name, comma, first name comes out in the right order.
        {"Smith, John <js@example.com>", true, "Smith, John", "John", "Smith", "js@example.com", "js", "example.com", ""},
        {"\"Doe, Jane\" <jd@example.com>", true, "Doe, Jane", "Jane", "Doe", "jd@example.com", "jd", "example.com", ""},
        // Titles and suffixes leave the name words; the display name keeps them.
        {"Dr. John Smith, PhD. <js@example.com>", true, "Dr. John Smith, PhD.", "John", "Smith", "js@example.com", "js",
         "example.com", ""},
        {"Mrs. Ann Lee <al@example.com>", true, "Mrs. Ann Lee", "Ann", "Lee", "al@example.com", "al", "example.com", ""},
        {"Madonna <m@example.com>", true, "Madonna", "", "", "m@example.com", "m", "example.com", ""},
        {"Anna Maria Lee <aml@example.com>", true, "Anna Maria Lee", "Anna", "Lee", "aml@example.com", "aml",
         "example.com", ""},
        // The same address twice is one address; two different ones are not.
        {"a@example.com <a@example.com>", true, "", "", "", "a@example.com", "a", "example.com", ""},
        {"a@example.com b@example.org", false, "", "", "", "a@example.com", "a", "example.com", ""},
        {"  <j@example.com>  ", true, "", "", "", "j@example.com", "j", "example.com", ""},
        {"'j@example.com'", true, "", "", "", "j@example.com", "j", "example.com", ""},
        {"mailto:j@example.com", true, "", "", "", "j@example.com", "j", "example.com", ""},
        {"j@example.com\r\nBcc: x@example.org", true, "", "", "", "j@example.com", "j", "example.com", ""},
        // Comments.
        {"john@example.com (John Doe)", true, "", "", "", "john@example.com", "john", "example.com", "John Doe"},
        {"John <j@example.com> (work) ", true, "John", "", "", "j@example.com", "j", "example.com", "work"},
        {"John (Johnny) Doe <j@example.com>", true, "John Doe", "John", "Doe", "j@example.com", "j", "example.com", ""},
        {"j@example.com(John)", true, "", "", "", "j@example.com", "j", "example.com", "John"},
        // Quotes are never split.
        {"\"a@b, c <d>\" <c@example.com>", true, "a@b, c <d>", "<d>", "a@b", "c@example.com", "c", "example.com", ""},
        {"\"John \\\"JJ\\\" Doe\" <j@example.com>", true, "John \"JJ\" Doe", "John", "Doe", "j@example.com", "j",
         "example.com", ""},
        {"\"(not a comment)\" <j@example.com>", true, "(not a comment)", "(not", "comment)", "j@example.com", "j",
         "example.com", ""},
        // Quoted local parts.
        {"\"john doe\"@example.com", true, "", "", "", "\"john doe\"@example.com", "\"john doe\"", "example.com", ""},
        {"John <\"j@d\"@example.com>", true, "John", "", "", "\"j@d\"@example.com", "\"j@d\"", "example.com", ""},
        // Groups: the group's name is not the display name.
        {"Friends: a@example.com;", true, "", "", "", "a@example.com", "a", "example.com", ""},
        {"Team: Ann Lee <al@example.com>;", true, "Ann Lee", "Ann", "Lee", "al@example.com", "al", "example.com", ""},
        {"undisclosed-recipients:;", false, "", "", "", "", "", "", ""},
        // Without the closing ';' a colon belongs to the name.
        {"Re: Ann <al@example.com>", true, "Re: Ann", "Re:", "Ann", "al@example.com", "al", "example.com", ""},
        // International domains, in UTF-8.
        {"J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC" "cher.de>", true, "J\xC3\xB6rg", "", "", "j\xC3\xB6rg@b\xC3\xBC" "cher.de",
         "j\xC3\xB6rg", "b\xC3\xBC" "cher.de", ""},
        {"user@\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", true, "", "", "",
         "user@\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "user",
         "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", ""},
        {"user@xn--bcher-kva.xn--p1ai", true, "", "", "", "user@xn--bcher-kva.xn--p1ai", "user", "xn--bcher-kva.xn--p1ai",
         ""},
        // Syntax.
        {"x@a.b", false, "", "", "", "x@a.b", "x", "a.b", ""},
        {"x@localhost", true, "", "", "", "x@localhost", "x", "localhost", ""},
        {".x@example.com", false, "", "", "", ".x@example.com", ".x", "example.com", ""},
        {"x..y@example.com", false, "", "", "", "x..y@example.com", "x..y", "example.com", ""},
        {"x,y@example.com", false, "", "", "", "x,y@example.com", "x,y", "example.com", ""},
        {"@example.com", false, "", "", "", "", "", "", ""},
        {"john@", false, "", "", "", "john@", "john", "", ""},
        {"no address here", false, "", "", "", "", "", "", ""},
        {"", false, "", "", "", "", "", "", ""},
    };
    for (const ParseCase& c : k_cases) {
        SCOPED_TRACE(c.text);
        // A new object for every row, so nothing left from an earlier row can satisfy an
        // expectation.
        EmailAddress a;
        EXPECT_EQ(a.parse(s8(c.text)), c.valid);
        EXPECT_EQ(str(a.display_name), c.display_name);
        EXPECT_EQ(str(a.first_name), c.first_name);
        EXPECT_EQ(str(a.last_name), c.last_name);
        EXPECT_EQ(str(a.address), c.address);
        EXPECT_EQ(str(a.local_part), c.local_part);
        EXPECT_EQ(str(a.domain), c.domain);
        EXPECT_EQ(str(a.comment), c.comment);
        // The short check must agree with the parse on every row, valid or not.
        EXPECT_EQ(email_address_is_valid(s8(c.text)), c.valid);
    }
}

// The domain field keeps the brackets, and it is filled even when the literal is rejected.
TEST(EmailAddressParse, AddressLiteralsAreAddresses)
{
    // RFC 5321 (4.1.3): the domain may be an address literal, an IPv4
    // address in brackets or "IPv6:" and an IPv6 address in brackets. Mail
    // can be sent to them, so they are valid addresses; any other bracketed
    // text is not.
    const struct {
        const char* text;
        bool valid;
        const char* domain;
    } rows[] = {
        {"b@[127.0.0.1]", true, "[127.0.0.1]"},
        {"Bee <b@[192.0.2.7]>", true, "[192.0.2.7]"},
        {"b@[010.0.0.001]", true, "[010.0.0.001]"},
        {"b@[IPv6:::1]", true, "[IPv6:::1]"},
        {"b@[ipv6:2001:db8::8:800:200c:417a]", true, "[ipv6:2001:db8::8:800:200c:417a]"},
        {"b@[IPv6:2001:db8:0:0:8:800:200c:417a]", true, "[IPv6:2001:db8:0:0:8:800:200c:417a]"},
        {"b@[IPv6:::ffff:192.0.2.1]", true, "[IPv6:::ffff:192.0.2.1]"},
        {"b@[IPv6:1::]", true, "[IPv6:1::]"},
        {"b@[127.0.0.256]", false, "[127.0.0.256]"},
        {"b@[1.2.3]", false, "[1.2.3]"},
        {"b@[1.2.3.4.5]", false, "[1.2.3.4.5]"},
        {"b@[1234.2.3.4]", false, "[1234.2.3.4]"},
        {"b@[IPv6:1:2:3]", false, "[IPv6:1:2:3]"},
        {"b@[IPv6:1::2::3]", false, "[IPv6:1::2::3]"},
        {"b@[IPv6:12345::1]", false, "[IPv6:12345::1]"},
        {"b@[IPv6:1:2:3:4:5:6:7:8:9]", false, "[IPv6:1:2:3:4:5:6:7:8:9]"},
        {"b@[IPv6:1:2:3:4:5:6:7::8]", false, "[IPv6:1:2:3:4:5:6:7::8]"},
        {"b@[IPv6:::1.2.3]", false, "[IPv6:::1.2.3]"},
        {"b@[example.com]", false, "[example.com]"},
        {"b@[]", false, "[]"},
        {"b@[127.0.0.1", false, "[127.0.0.1"},
    };
    // In IPv4 literals leading zeros pass, while 256 and a four-digit number do not. In "IPv6:::1"
    // the first colon ends the tag and "::1" is the address. "::" may occur once and must stand
    // for something: "1:2:3:4:5:6:7::8" already has its eight groups, so it fails.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EmailAddress a;
        EXPECT_EQ(a.parse(s8(row.text)), row.valid);
        EXPECT_EQ(str(a.domain), row.domain);
        EXPECT_EQ(str(a.local_part), "b");
        // An invalid address gives an empty string, so the length alone tells whether it was
        // accepted.
        EXPECT_EQ(email_address_of(s8(row.text)).length > 0, row.valid);
        const std::string text = row.text;
        EmailAddress w;
        // Widens byte by byte, which is correct because the rows are plain ASCII.
        EXPECT_EQ(w.parse_w(s16(std::u16string(text.begin(), text.end()))), row.valid);
    }
}

TEST(EmailAddressParse, LocalPartOf64BytesPassesAnd65Fails)
{
    const std::string l64(64, 'a');
    EXPECT_TRUE(email_address_is_valid(s8(l64 + "@example.com")));
    EXPECT_FALSE(email_address_is_valid(s8(l64 + "a@example.com")));
    // In a quoted local part the two quotes count as well: 62 blanks and 2 quotes make the 64
    // bytes that are allowed, 63 blanks make 65.
    EXPECT_TRUE(email_address_is_valid(s8("\"" + std::string(62, ' ') + "\"@example.com")));
    EXPECT_FALSE(email_address_is_valid(s8("\"" + std::string(63, ' ') + "\"@example.com")));
}

// The query of a mailto link becomes named parameters. Names are looked up without regard to case,
// %20 and '+' both become blanks, and the query is not part of the address.
TEST(EmailAddressParse, MailtoQuery)
{
    EmailAddress a;
    ASSERT_TRUE(a.parse(s8("mailto:info@example.com?subject=Hello%20World&cc=boss@example.com&Body=a+b&=x&subject=Hi")));
    EXPECT_EQ(str(a.address), "info@example.com");
    ASSERT_NE(a.param_get("SUBJECT"), nullptr);
    EXPECT_EQ(str(*a.param_get("subject")), "Hi"); // a later key replaces an earlier one
    ASSERT_NE(a.param_get("cc"), nullptr);
    EXPECT_EQ(str(*a.param_get("cc")), "boss@example.com");
    ASSERT_NE(a.param_get("body"), nullptr);
    EXPECT_EQ(str(*a.param_get("body")), "a b");
    EXPECT_EQ(a.param_get("to"), nullptr);
    // Three are left of five pairs: the second subject replaces the first, and "=x" has no name
    // and is not stored.
    EXPECT_EQ(a.params.count, 3);

    // A pair without '=' ends the walk; the query ends at a blank or '>'.
    EmailAddress b;
    // The walk starts at 1, just past the '?', and returns where it stopped. Here that is 6, the
    // length of the text: "b" has been read but not stored.
    EXPECT_EQ(b.mailto_params_parse(s8("?a=1&b"), 1), 6);
    EXPECT_EQ(b.params.count, 1);
    EmailAddress c;
    // Stops at index 4, the blank itself, so "b=2" is left for whoever reads on.
    EXPECT_EQ(c.mailto_params_parse(s8("?a=1 b=2"), 1), 4);
    EXPECT_EQ(c.params.count, 1);

    // The UTF-16 form reads its escapes as UTF-8.
    EmailAddress w;
    ASSERT_TRUE(w.parse_w(s16(u"mailto:j@example.com?Subject=Gr%C3%BC%C3%9Fe")));
    // Both lookups are asserted before use, because a parameter that is missing gives a null
    // pointer.
    ASSERT_NE(w.param_get_w(u"subject"), nullptr);
    EXPECT_EQ(ustr(*w.param_get_w(u"subject")), u"Gr\u00FC\u00DFe");
}

// The same rules as for bytes: the comma swaps the names, and the comment is taken out of its
// parentheses.
TEST(EmailAddressParse, WideTwin)
{
    EmailAddress a;
    ASSERT_TRUE(a.parse_w(s16(u"\"M\u00FCller, J\u00F6rg\" <j@b\u00FCcher.de> (Arbeit)")));
    EXPECT_EQ(ustr(a.display_name), u"M\u00FCller, J\u00F6rg");
    EXPECT_EQ(ustr(a.first_name), u"J\u00F6rg");
    EXPECT_EQ(ustr(a.last_name), u"M\u00FCller");
    EXPECT_EQ(ustr(a.address), u"j@b\u00FCcher.de");
    EXPECT_EQ(ustr(a.domain), u"b\u00FCcher.de");
    EXPECT_EQ(ustr(a.comment), u"Arbeit");
    // Units above 255 are no address characters, in any label of a domain
    // they are.
    EXPECT_TRUE(email_address_is_valid_w(s16(u"user@\u4F8B\u3048.\u30C6\u30B9\u30C8")));
    EXPECT_FALSE(email_address_is_valid_w(s16(u"\u7528\u6237@example.com")));
    EXPECT_EQ(ustr(email_address_of_w(s16(u"Ann <ann@example.com>"))), u"ann@example.com");
    // The result is converted to a single-byte code page, in which U+00E5 is the one byte E5.
    EXPECT_EQ(str(email_address_of_w_ansi(s16(u"Ann <\u00E5se@example.com>"))), "\xE5se@example.com");
}

// A bare address of plain characters is checked without taking the text
// apart: the answer is the parse's own, valid or not.
TEST(EmailAddress, ABareAddressGivesWhatTheParseGives)
{
    // Each is one character over a limit: 63 for a label of a domain and 64 for a local part.
    const std::string long_label(64, 'l'), long_local(65, 'p');
    const std::string rows[] = {
        "member.7@list7.example.com", "Member.3@List3.Example.COM", "a+tag@example.com", "a_b-c@sub.example.co",
        "a@b", "a@b.c", "a..b@example.com", ".a@example.com", "a.@example.com", "a@example..com", "a@.example.com",
        "a@example.com.", "a@-example.com", "a@example-.com", "a@example.c", "a@example.123", "a@1.2.3.4",
        "a@" + long_label + ".com", long_local + "@example.com", "a@b@c.com", "@example.com", "a@", "ab",
        "a-@example.com", "-a@example.com", "a@exa_mple.com", "a@ex+ample.com", "1@2.com"};
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        EmailAddress r;
        // The expected value is whatever the parse says, an empty string for an invalid address.
        // The rows therefore need no column for validity, and a change of the rules in the parse
        // alone shows up here as a difference.
        const std::string parsed = r.parse(s8(text.c_str())) ? str(r.address) : std::string();
        EXPECT_EQ(str(email_address_of(s8(text.c_str()))), parsed);
    }
}

// A bare address has nothing around it, not even a blank. The other helpers accept a name with an
// address and pick the address out.
TEST(EmailAddress, SingleAddressHelpers)
{
    EXPECT_TRUE(is_bare_email_address(s8("a@example.com")));
    EXPECT_FALSE(is_bare_email_address(s8("<a@example.com>")));
    EXPECT_FALSE(is_bare_email_address(s8(" a@example.com")));
    EXPECT_EQ(str(email_address_of(s8("Ann <a@example.com>"))), "a@example.com");
    EXPECT_EQ(str(email_address_of(s8("Ann <a@b>"))), "");

    String t = s8("Ann <a@example.com>");
    // Replaces the text by its address when there is a valid one. On failure the text stays as it
    // was, so "Ann" survives the call below.
    EXPECT_TRUE(email_address_reduce(t));
    EXPECT_EQ(str(t), "a@example.com");
    String bad = s8("Ann");
    EXPECT_FALSE(email_address_reduce(bad));
    EXPECT_EQ(str(bad), "Ann");
    String w = s16(u"\u00C5sa <asa@example.com>");
    EXPECT_TRUE(email_address_reduce_w(w));
    EXPECT_EQ(ustr(w), u"asa@example.com");

    // Compares the addresses and ignores names and case. The sign of the result gives an order, so
    // it can serve for sorting.
    EXPECT_EQ(email_address_compare(s8("Ann <A@Example.COM>"), s8("a@example.com")), 0);
    EXPECT_LT(email_address_compare(s8("a@example.com"), s8("b@example.com")), 0);
    EXPECT_GT(email_address_compare(s8("b@example.com"), s8("a@example.com")), 0);

    // The '@' inside the quoted name is passed over, and the text behind the comma is not needed.
    // Underscores are accepted in the domain.
    EXPECT_EQ(str(email_address_domain(s8("\"x@y\" <a@mail_1.example.com>, more"))), "mail_1.example.com");
    EXPECT_EQ(str(email_address_domain(s8("nobody"))), "");
}

// A text without a usable name still gives something to show: the address when there is no name or
// an empty quoted one, and the whole text when the opening quote is never closed or no address
// follows.
TEST(EmailAddress, DisplayNameOf)
{
    static const struct {
        const char* text;
        const char* name;
    } k_cases[] = {
        {"\"Ann Lee\" <al@example.com>", "Ann Lee"},
        {"  Ann Lee <al@example.com>", "Ann Lee"},
        {"Ann Lee al@example.com", "Ann Lee"},
        {"al@example.com", "al@example.com"},
        {"<al@example.com>", "al@example.com"},
        {"\"\" al@example.com", "al@example.com"},
        {"\"Ann <al@example.com>", "\"Ann <al@example.com>"},
        {"just a name", "just a name"},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(display_name_of(s8(c.text))), c.name);
    }
    EXPECT_EQ(ustr(display_name_of_w(s16(u"\"J\u00F6rg\" <j@example.com>"))), u"J\u00F6rg");
}

// Two ways of writing an address. email_address_format() tidies loose pieces, format() writes a
// parsed object; they differ in how they treat quotes inside a name.
TEST(EmailAddress, Formatting)
{
    // Blanks, the outer quotes, the brackets and the ';' are taken off the pieces before new ones
    // are put on. Quotes inside the name become apostrophes, and a comment that already has its
    // parentheses does not get a second pair.
    EXPECT_EQ(str(email_address_format(s8(" \"Ann \"Q\" Lee\" "), s8(" \"<al@example.com>;\" "), s8("(home)\r\n"))),
              "\"Ann 'Q' Lee\" <al@example.com> (home)");
    // A missing piece leaves no trace: no empty quotes, no empty brackets and no stray blank.
    EXPECT_EQ(str(email_address_format(s8(""), s8("al@example.com"), s8(""))), "<al@example.com>");
    EXPECT_EQ(str(email_address_format(s8("Ann"), s8(""), s8(""))), "\"Ann\"");
    EXPECT_EQ(str(email_address_format(s8(""), s8(""), s8("x"))), "(x)");
    // A backslash in the name would quote the closing quote.
    EXPECT_EQ(str(email_address_format(s8("Ann\\"), s8("a@example.com"), s8(""))), "\"Ann\\\\\" <a@example.com>");
    EXPECT_EQ(ustr(email_address_format_w(s16(u"J\u00F6rg"), s16(u"j@example.com"), s16(u""))),
              u"\"J\u00F6rg\" <j@example.com>");

    EmailAddress a;
    // An object that has parsed nothing gives an empty string.
    EXPECT_EQ(str(a.format()), "");
    ASSERT_TRUE(a.parse(s8("Ann Lee <al@example.com> (home)")));
    EXPECT_EQ(str(a.format()), "\"Ann Lee\" <al@example.com> (home)");
    // The same object is parsed again. The name and the comment of the earlier address must be
    // gone, or they would show up in the result below.
    ASSERT_TRUE(a.parse(s8("al@example.com")));
    EXPECT_EQ(str(a.format()), "<al@example.com>");
    // A name holding quotes is quoted with escapes and parses back whole.
    ASSERT_TRUE(a.parse(s8("\"John \\\"JJ\\\" Doe\" <j@example.com>")));
    const String formatted = a.format();
    // Here the quotes are escaped and not replaced, so that parsing the result gives the same
    // display name again.
    EXPECT_EQ(str(formatted), "\"John \\\"JJ\\\" Doe\" <j@example.com>");
    EmailAddress b;
    ASSERT_TRUE(b.parse(formatted));
    EXPECT_EQ(str(b.display_name), "John \"JJ\" Doe");
    // Encoded words stay bare when their text holds a quote.
    ASSERT_TRUE(a.parse(s8("=?utf-8?q?=22Jo=22?= <j@example.com>")));
    // =22 is an encoded quote. This word is left without quotes around it, whereas the next one,
    // which holds none, is quoted as usual.
    EXPECT_EQ(str(a.format()), "=?utf-8?q?=22Jo=22?= <j@example.com>");
    ASSERT_TRUE(a.parse(s8("=?utf-8?q?J=C3=B6rg?= <j@example.com>")));
    EXPECT_EQ(str(a.format()), "\"=?utf-8?q?J=C3=B6rg?=\" <j@example.com>");
}

// One search: the text, the option bits, the position to start from and the address that should be
// found first.
struct FindCase {
    const char* text;
    int options;
    int start;
    const char* found; // null: none
};

TEST(AddressFind, Tokens)
{
    static const FindCase k_cases[] = {
        {"Write to me at john@example.com.", 0, 0, "john@example.com"},
        {"a@@example.com", 0, 0, nullptr},
        {"@example.com", 0, 0, nullptr},
        {"x@a.c and y@example.org", 0, 0, "y@example.org"},
        {"x@ab.c", 0, 0, "x@ab.c"},
        {"see -.a.b@example.com...more", 0, 0, "a.b@example.com"},
        {"(ann@example.com)", 0, 0, "ann@example.com"},
        {"a@example.com b@example.org", 0, 1, "b@example.org"},
        {"Call \"John Doe\" <jd@example.com> now", ADDRESS_FIND_NAME, 0, "\"John Doe\" <jd@example.com>"},
        {"Call \"John Doe\" <jd@example.com> now", ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTED_NAME, 0,
         "\"John Doe\" <jd@example.com>"},
        {"x, John Doe <jd@example.com> (home), y", ADDRESS_FIND_NAME, 0, "John Doe <jd@example.com> (home)"},
        {"x, John Doe <jd@example.com>", ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTED_NAME, 0, "<jd@example.com>"},
        {"Ann\" <a@example.com>", ADDRESS_FIND_NAME, 0, "<a@example.com>"},
        {"mailto:a@example.com?subject=hi there", ADDRESS_FIND_QUERY, 0, "a@example.com?subject=hi"},
        {"mailto:a@example.com?subject=hi&nbsp;there", ADDRESS_FIND_QUERY, 0, "a@example.com?subject=hi"},
        {"mailto:a@example.com?subject=hi", 0, 0, "a@example.com"},
        {"\"ab@example.com\" real@example.org", ADDRESS_FIND_QUOTES, 0, "real@example.org"},
        {"\"ab@example.com\" real@example.org", 0, 0, "ab@example.com"},
    };
    for (const FindCase& c : k_cases) {
        SCOPED_TRACE(testing::Message() << c.text << " options " << c.options);
        const std::string t = c.text;
        // Goes in as the position to search from and comes back as the first character of the hit,
        // so it needs a fresh copy for every search.
        int start = c.start;
        int end = -1;
        const bool found = address_find(t.data(), static_cast<int>(t.size()), start, &end, c.options);
        ASSERT_EQ(found, c.found != nullptr);
        if (found) {
            EXPECT_EQ(t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)), c.found);
        }
        // The UTF-16 twin finds the same.
        const std::u16string w(t.begin(), t.end());
        int start_w = c.start;
        int end_w = -1;
        ASSERT_EQ(address_find_w(w.data(), static_cast<int>(w.size()), start_w, &end_w, c.options), found);
        if (found) {
            EXPECT_EQ(start_w, start);
            EXPECT_EQ(end_w, end);
        }
    }
}

// The last argument is the set of characters that cannot be part of an address. By default ':' is
// one of them and the hit starts at 5, behind "list:". With "<>" given instead, the colon belongs
// to the address and the hit starts at 0.
TEST(AddressFind, SpecialsReplaceTheDefaults)
{
    const std::string t = "list:ann@example.com";
    int start = 0;
    int end = 0;
    ASSERT_TRUE(address_find(t.data(), static_cast<int>(t.size()), start, &end, 0));
    EXPECT_EQ(start, 5);
    start = 0;
    ASSERT_TRUE(address_find(t.data(), static_cast<int>(t.size()), start, &end, 0, "<>"));
    EXPECT_EQ(start, 0);
    EXPECT_TRUE(address_text_contains(t.data(), static_cast<int>(t.size()), s8("ANN@example.com")));
    EXPECT_FALSE(address_text_contains(t.data(), static_cast<int>(t.size()), s8("nn@example.com")));
    EXPECT_TRUE(address_text_has_valid(s8("x@y, then ann@example.com")));
    EXPECT_FALSE(address_text_has_valid(s8("x@y.c")));
}

// Copies the list into standard strings, so that one comparison checks count, order and content,
// and a failure prints both lists.
std::vector<std::string> items(const Vector<String>& v)
{
    std::vector<std::string> out;
    for (int i = 0; i < v.count; ++i)
        out.push_back(str(*v.at(i)));
    return out;
}

TEST(AddressList, SplitKeepsQuotedNamesWhole)
{
    // Commas, semicolons and line breaks separate entries unless they stand within quotes. The
    // empty place between ";;" gives no entry, and "d" is kept because this split does not ask for
    // an address.
    Vector<String> list;
    EXPECT_EQ(address_list_split(s8("\"Doe, John\" <j@example.com>, b@example.com;; c@example.com\r\nd; \"x;y\"@example.com"),
                                 list),
              5);
    EXPECT_EQ(items(list), (std::vector<std::string>{"\"Doe, John\" <j@example.com>", "b@example.com", "c@example.com",
                                                       "d", "\"x;y\"@example.com"}));
    Vector<String> valid;
    // The variant that does ask for one: "nobody" and "c@x" are dropped, and "Team:" goes because
    // a ';' closes that group.
    EXPECT_EQ(address_list_split_valid(s8("a@example.com, nobody, Team: b@example.com;, c@x"), valid), 2);
    EXPECT_EQ(items(valid), (std::vector<std::string>{"a@example.com", "b@example.com"}));
    // Groups: the name goes when a ';' closes the group.
    Vector<String> group;
    // The empty group adds no entry at all, so three are left.
    EXPECT_EQ(address_list_split(s8("Friends: a@example.com, Ann <b@example.com>; undisclosed-recipients:;, c@example.com"),
                                 group),
              3);
    EXPECT_EQ(items(group), (std::vector<std::string>{"a@example.com", "Ann <b@example.com>", "c@example.com"}));
    Vector<String> no_group;
    address_list_split(s8("Re: Ann <b@example.com>, c@example.com"), no_group);
    EXPECT_EQ(items(no_group), (std::vector<std::string>{"Re: Ann <b@example.com>", "c@example.com"}));
}

TEST(AddressList, ParseFindsValidAddressesInText)
{
    Vector<String> list;
    EXPECT_EQ(address_list_parse(s8("From mailto:ann@example.com, to bob@example.org and x@y.z; done"), list, 0), 2);
    EXPECT_EQ(items(list), (std::vector<std::string>{"ann@example.com", "bob@example.org"}));
    Vector<String> named;
    // With names the comma ends one entry and the next name begins after it, so "Bob" does not
    // become part of the first.
    EXPECT_EQ(address_list_parse(s8("Ann Lee <al@example.com>, \"Bob\" <b@example.com>"), named, ADDRESS_FIND_NAME), 2);
    EXPECT_EQ(items(named), (std::vector<std::string>{"Ann Lee <al@example.com>", "\"Bob\" <b@example.com>"}));
    // With names: a quoted name and a comment, separators inside them
    // included, stay with their address; an address inside either is none.
    Vector<String> names;
    EXPECT_EQ(address_list_parse(s8("\"Doe, Jane <x@y.example>\" <jd@example.com>, John (Johnny, J.) Doe "
                                    "<j@example.com>, Team \"Ann\" <a@example.com>, Bee <b@[192.0.2.7]>"),
                                 names, ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES),
              4);
    EXPECT_EQ(items(names), (std::vector<std::string>{"\"Doe, Jane <x@y.example>\" <jd@example.com>",
                                                       "John (Johnny, J.) Doe <j@example.com>",
                                                       "\"Ann\" <a@example.com>", "Bee <b@[192.0.2.7]>"}));
    Vector<String> wide;
    EXPECT_EQ(address_list_parse_w(s16(u"an \u00E5sa@example.com, b@example.com"), wide, 0), 2);
    Vector<String> text;
    EXPECT_EQ(address_list_parse_text("a@example.com b@example.com", KX_ALL, text, 0), 2);
}

// What the callback records, and the answer it is to give. The test owns the object and passes its
// address as the user pointer.
struct Progress {
    int calls = 0;
    int last_position = 0;
    bool stop = false;
};

// The user pointer has to be a Progress, since the cast is not checked. Returning true ends the
// parse.
bool on_progress(int position, int length, void* user)
{
    auto* p = static_cast<Progress*>(user);
    ++p->calls;
    p->last_position = position;
    EXPECT_LE(position, length);
    return p->stop;
}

TEST(AddressList, ParseCallsBackEvery1024Addresses)
{
    std::string text;
    // 1100 addresses pass the step of 1024 once and stay below 2048, so exactly one call is due.
    for (int i = 0; i < 1100; ++i)
        text += "user" + std::to_string(i) + "@example.com, ";
    Progress go;
    Vector<String> all;
    EXPECT_EQ(address_list_parse(s8(text), all, 0, on_progress, &go), 1100);
    EXPECT_EQ(go.calls, 1);
    // The position reported is just past the 1024th address, which is user1023 because counting
    // starts at 0.
    EXPECT_EQ(text.substr(0, static_cast<size_t>(go.last_position)).size(),
              text.find("user1023@example.com") + std::string("user1023@example.com").size());
    Progress stop;
    stop.stop = true;
    Vector<String> some;
    // A stopped parse returns -1 and not a count. The addresses found up to then stay in the list.
    EXPECT_EQ(address_list_parse(s8(text), some, 0, on_progress, &stop), -1);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(some.count, 1024);
}

TEST(AddressList, NextEntry)
{
    const std::string t = "  \"Doe, J\" <j@example.com> ; next";
    String entry;
    int consumed = 0;
    // The entry comes without the blanks around it, and consumed counts past the separator too, so
    // a caller can go on directly from there.
    ASSERT_TRUE(address_list_next_entry(t.data(), static_cast<int>(t.size()), entry, consumed));
    EXPECT_EQ(str(entry), "\"Doe, J\" <j@example.com>");
    EXPECT_EQ(t.substr(static_cast<size_t>(consumed)), " next");
    // An empty entry gives false but still consumes its separator. A loop has to move on by
    // consumed even then, or it would stay at the same place.
    EXPECT_FALSE(address_list_next_entry(",x", 2, entry, consumed));
    EXPECT_EQ(consumed, 1);
}

// Whatever the encoding of the input, the result is UTF-8 with "; " between the entries, and
// entries without a valid address, such as "bad", are dropped.
TEST(AddressList, NormalizeReadsEveryEncoding)
{
    struct Case {
        // A std::string, because the UTF-16 rows contain zero bytes.
        std::string bytes;
        const char* out;
    };
    const std::u16string wide = u"\u00C5sa <asa@example.com>, bad, b@example.com";
    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    // Writes each unit in both byte orders behind its byte order mark: U+00C5 becomes C5 00 in the
    // one and 00 C5 in the other. Both must come out as C3 85.
    for (char16_t u : wide) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    const Case k_cases[] = {
        {le, "\xC3\x85sa <asa@example.com>; b@example.com"},
        {be, "\xC3\x85sa <asa@example.com>; b@example.com"},
        {"\xEF\xBB\xBF\xC3\x85sa <asa@example.com>", "\xC3\x85sa <asa@example.com>"},
        {"\xC5sa <asa@example.com>", "?sa <asa@example.com>"}, // not UTF-8
        // Empty entries do not end the list.
        {"a@example.com,, ;b@example.com\r\n\r\nc@example.com", "a@example.com; b@example.com; c@example.com"},
        {"", ""},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.out);
        String out;
        // In the row without a mark, C5 followed by 's' is no UTF-8 sequence. That byte becomes a
        // question mark and the address is still kept.
        address_list_normalize(s8(c.bytes), out);
        EXPECT_EQ(str(out), c.out);
    }
}

TEST(AddressList, AddUniqueJoinAndContains)
{
    // The list ends in a separator with extra blanks. The new entry uses that ';' with a single
    // blank after it; when no separator is there, as in the later call, ", " is added.
    String list = s8("Ann <a@example.com>;  ");
    EXPECT_TRUE(address_list_add_unique(list, s8("Bob <b@example.com>")));
    EXPECT_EQ(str(list), "Ann <a@example.com>; Bob <b@example.com>");
    // An entry is compared by its address, without name or case, so this one counts as present. A
    // text without an address is refused as well.
    EXPECT_FALSE(address_list_add_unique(list, s8("B@EXAMPLE.com")));
    EXPECT_FALSE(address_list_add_unique(list, s8("nobody")));
    EXPECT_TRUE(address_list_add_unique(list, s8("c@example.com")));
    EXPECT_EQ(str(list), "Ann <a@example.com>; Bob <b@example.com>, c@example.com");
    String empty;
    // The first entry of an empty list gets no separator in front.
    EXPECT_TRUE(address_list_add_unique(empty, s8("c@example.com")));
    EXPECT_EQ(str(empty), "c@example.com");

    Vector<String> entries;
    entries.add(s8("a@example.com"));
    entries.add(s8("nobody"));
    entries.add(s8("Bob <b@example.com>"));
    String joined;
    // Skips the entry without an address and leaves no gap or double separator in its place.
    address_list_join_valid(entries, joined);
    EXPECT_EQ(str(joined), "a@example.com; Bob <b@example.com>");
    // Compares whole strings without regard to case and does not ask for an address, so "NOBODY"
    // is found and the shorter "nobod" is not.
    EXPECT_TRUE(string_list_contains_i(entries, s8("NOBODY")));
    EXPECT_FALSE(string_list_contains_i(entries, s8("nobod")));
}

} // namespace
