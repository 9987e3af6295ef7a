// Message fields of a section (dates, reply addresses, subjects, Received
// relays), the MIME type table, and attachment names.

#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"
#include "message/kx_mime_types.h"

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "net/kx_ip_address.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// A section whose header table holds the given header block.
void with_headers(CrackedEmailSection& s, const std::string& block)
{
    // Each caller's block ends its last header with CRLF, so the CRLF added here makes the blank
    // line that closes a header block. A block passed without its own final CRLF would end up with
    // no such line.
    const String text = s8(block + "\r\n");
    int position = 0;
    header_block_parse(s.headers, text, position, nullptr, nullptr);
}

// Takes the operation as a member pointer so the forward, reply and confirm tables share one path.
// The subject goes in as a raw header line, so the operation sees it after header parsing, encoded
// words included.
std::u16string subject_after(const char* subject, String (CrackedEmailSection::*op)() const)
{
    CrackedEmailSection s;
    with_headers(s, std::string("Subject: ") + subject + "\r\n");
    return ustr((s.*op)());
}

TEST(MessageFields, Dates)
{
    CrackedEmailSection s;
    with_headers(s, "Date: Tue, 1 Jul 2003 10:52:37 +0000\r\n"
                    "Received: from a by b; Wed, 2 Jul 2003 11:00:00 +0000\r\n"
                    "Received: from c by d; Thu, 3 Jul 2003 12:00:00 +0000\r\n");
    DateTime dt;
    // Header names match without regard to case: "DATE" finds the "Date" line here, and "date"
    // does in the next test.
    ASSERT_TRUE(s.header_date_get("DATE", dt));
    EXPECT_EQ(dt.date.year, 2003);
    EXPECT_EQ(s.date_get().date.month, 7);
    PackedDateTime packed;
    EXPECT_TRUE(s.date_sent_packed(packed));
    EXPECT_EQ(packed.date.year, 2003);
    // Date, first Received and second Received fall on 1, 2 and 3 July, so the day alone tells
    // which header was used.
    ASSERT_TRUE(s.received_date_get(dt));
    EXPECT_EQ(dt.date.day, 2); // the first Received header's date
    EXPECT_TRUE(s.received_date_packed(packed));
    EXPECT_EQ(packed.date.day, 2);
    EXPECT_FALSE(s.header_date_get("X-None", dt));
}

TEST(MessageFields, MissingDatesAndDownloadedDate)
{
    CrackedEmailSection s;
    with_headers(s, "X-Date-Downloaded: Fri, 4 Jul 2003 09:00:00 +0000\r\n");
    // date_get has no success flag. A missing Date shows as an invalid date together with hour -1,
    // while the packed getter reports it by returning false.
    const DateTime none = s.date_get();
    EXPECT_TRUE(none.date.is_invalid());
    EXPECT_EQ(none.time.hour, -1);
    PackedDateTime packed;
    EXPECT_FALSE(s.date_sent_packed(packed));
    DateTime dt;
    ASSERT_TRUE(s.received_date_get(dt)); // no ';': the whole value is the date
    EXPECT_EQ(dt.date.day, 4);

    // Without Received, the Date before the download time; an unreadable
    // Date gives way to the download time.
    CrackedEmailSection dated;
    // The download time stands first in the block, yet day 1 is expected: the choice goes by
    // header name, not by position.
    with_headers(dated, "X-Date-Downloaded: Fri, 4 Jul 2003 09:00:00 +0000\r\nDate: Tue, 1 Jul 2003 10:52:37 +0000\r\n");
    ASSERT_TRUE(dated.received_date_get(dt));
    EXPECT_EQ(dt.date.day, 1);
    CrackedEmailSection misdated;
    // Here Date comes first and is present but unreadable, so presence alone must not stop the
    // search for a usable date.
    with_headers(misdated, "Date: soon\r\nX-Date-Downloaded: Fri, 4 Jul 2003 09:00:00 +0000\r\n");
    ASSERT_TRUE(misdated.received_date_get(dt));
    EXPECT_EQ(dt.date.day, 4);

    // With no Received, Date or X-Date-Downloaded there is nothing to fall back on, and the getter
    // returns false.
    CrackedEmailSection empty;
    with_headers(empty, "Subject: x\r\n");
    EXPECT_FALSE(empty.received_date_get(dt));
    CrackedEmailSection bad;
    with_headers(bad, "Date: not a date\r\n");
    EXPECT_FALSE(bad.header_date_get("date", dt));
}

TEST(MessageFields, AddressesAndEncodedValues)
{
    CrackedEmailSection s;
    // The two encoded words use different charsets: C3 BC is a UTF-8 u-umlaut, while FC and DF are
    // u-umlaut and sharp s in ISO-8859-1. Both have to end up as the same kind of UTF-16 text.
    with_headers(s, "From: =?utf-8?q?J=C3=BCrgen?= <j@example.com>\r\n"
                    "To: a@example.com\r\n"
                    "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\n");
    EXPECT_EQ(str(s.from_address()), "j@example.com");
    // With no Reply-To the reply address comes from From, display name included, whereas
    // from_address gives the bare address.
    EXPECT_EQ(ustr(s.reply_address_get()), u"J\u00FCrgen <j@example.com>");
    // The narrow form holds u-umlaut as the single byte FC. The escape in the literal ends before
    // "r" because that is not a hex digit; a following letter from a to f would be swallowed into
    // it.
    EXPECT_EQ(str(s.reply_address_get_ansi()), "J\xFCrgen <j@example.com>");
    EXPECT_EQ(str(s.to_get_encoded()), "a@example.com");
    EXPECT_TRUE(s.cc_get_encoded().length == 0);
    // Encoded again for a header line, and read back the same.
    String subject = s.subject_get_encoded();
    // The subject arrived as ISO-8859-1 in Q encoding but leaves as UTF-8 in base64, so the check
    // compares decoded text rather than the original header bytes.
    EXPECT_TRUE(subject.starts_with_cstr("=?UTF-8?B?")) << str(subject);
    String back;
    header_decode_w(subject, back);
    EXPECT_EQ(ustr(back), u"Gr\u00FC\u00DFe");
    String from = s.from_get_encoded();
    header_decode_w(from, back);
    EXPECT_EQ(ustr(back), u"J\u00FCrgen <j@example.com>");

    CrackedEmailSection r;
    // Reply-To wins over From when both are present.
    with_headers(r, "From: a@example.com\r\nReply-To: b@example.com\r\n");
    EXPECT_EQ(ustr(r.reply_address_get()), u"b@example.com");
    EXPECT_EQ(str(r.reply_to_get_encoded()), "b@example.com");

    String joined = s16(u"Head");
    // Found values are appended to what the string already holds, with CRLF between them. An
    // absent header adds neither text nor an empty line. The argument list is variable, so the
    // closing nullptr is what ends it.
    s.headers_join_decoded(joined, "From", "X-Absent", "To", nullptr);
    EXPECT_EQ(ustr(joined), u"Head\r\nJ\u00FCrgen <j@example.com>\r\na@example.com");
    String fresh;
    // Starting from an empty string, no leading CRLF is written.
    EXPECT_EQ(ustr(s.headers_join_decoded(fresh, "to", nullptr)), u"a@example.com");
}

TEST(MessageFields, References)
{
    CrackedEmailSection s;
    // Covers uneven blanks, a folded line and an id without angle brackets. The empty <> yields no
    // entry, which leaves four ids, stored without their brackets.
    with_headers(s, "References: <a@x>  <b@x>\r\n\t<c@x> d@x <>\r\n");
    Vector<String> ids;
    s.references_get(ids);
    ASSERT_EQ(ids.count, 4);
    EXPECT_EQ(str(*ids.at(0)), "a@x");
    EXPECT_EQ(str(*ids.at(2)), "c@x");
    EXPECT_EQ(str(*ids.at(3)), "d@x");
}

TEST(MessageFields, ReplyAllRecipients)
{
    CrackedEmailSection s;
    // The comma inside the quoted "Doe, Jane" must not split the entry. Jane appears again in CC
    // in capitals; addresses compare without case, and the first form, with its display name, is
    // the one kept.
    with_headers(s, "To: Me <me@example.com>, \"Doe, Jane\" <jane@example.com>, bob@example.com\r\n"
                    "CC: JANE@EXAMPLE.COM, carol@example.com, Boss <boss@example.com>\r\n");
    const String me = s8("me@example.com");
    const String boss = s8("Boss <BOSS@example.com>");
    String out;
    // Exclusion goes by address alone: a bare "me" removes "Me <me@...>", and the boss is removed
    // although the case of the address differs.
    s.reply_all_recipients(out, &me, &boss);
    EXPECT_EQ(str(out), "\"Doe, Jane\" <jane@example.com>; bob@example.com; carol@example.com");
    // Null pointers exclude nobody, but Jane is still listed once. The earlier list in out is
    // replaced, not extended.
    s.reply_all_recipients(out, nullptr, nullptr);
    EXPECT_EQ(str(out),
              "Me <me@example.com>; \"Doe, Jane\" <jane@example.com>; bob@example.com; carol@example.com; "
              "Boss <boss@example.com>");
}

struct SubjectCase {
    const char* subject;
    const char16_t* result;
};

TEST(MessageFields, ForwardReplyAndConfirmSubjects)
{
    // A counter in square or round brackets goes up by one and may grow a digit, as 9 to 10.
    // Twenty nines exceed the 64-bit range, so the count cannot pass through a machine integer. A
    // plain FW: or FWD: in any case is left alone, and an empty subject gets no prefix.
    static const SubjectCase k_forward[] = {
        {"Fwd[2] news", u"Fwd[3] news"},
        {"fwd(9) x", u"fwd(10) x"},
        {"Fwd[99999999999999999999]", u"Fwd[100000000000000000000]"},
        {"Fwd[] x", u"Fwd[] x1"},
        {"FW: hello", u"FW: hello"},
        {"fw: hello", u"fw: hello"},
        {"hello", u"Fwd:hello"},
        {"FWD: hello", u"FWD: hello"},
        {"", u""},
    };
    for (const SubjectCase& c : k_forward)
        EXPECT_EQ(subject_after(c.subject, &CrackedEmailSection::forward_subject), c.result) << c.subject;
    // A forward prefix does not count as a reply prefix, so "FW: hi" still gains "Re:". The added
    // "Re:" has no blank after it, unlike "Confirm: " below.
    static const SubjectCase k_reply[] = {
        {"re: hi", u"re: hi"}, {"Re[2]: hi", u"Re[3]: hi"}, {"hi", u"Re:hi"}, {"FW: hi", u"Re:FW: hi"},
    };
    for (const SubjectCase& c : k_reply)
        EXPECT_EQ(subject_after(c.subject, &CrackedEmailSection::reply_subject), c.result) << c.subject;
    static const SubjectCase k_confirm[] = {{"hi", u"Confirm: hi"}, {"confirm: hi", u"confirm: hi"}};
    for (const SubjectCase& c : k_confirm)
        EXPECT_EQ(subject_after(c.subject, &CrackedEmailSection::confirm_subject), c.result) << c.subject;
    // Non-ASCII subjects keep their text.
    EXPECT_EQ(subject_after("=?utf-8?q?=E6=97=A5?=", &CrackedEmailSection::reply_subject), u"Re:\u65E5");
    // A section with no Subject header at all behaves like the empty subject in the table.
    CrackedEmailSection none;
    with_headers(none, "X: 1\r\n");
    EXPECT_TRUE(none.forward_subject().length == 0);
}

TEST(MessageFields, ReceivedAddresses)
{
    CrackedEmailSection s;
    // Mixes the forms an address can take: bracketed inside parentheses, with a port, and in
    // doubled brackets or parentheses. The one after "helo" is not collected, since other text
    // precedes it within the parentheses.
    with_headers(s, "Received: from relay (relay.example [10.0.0.1]) by mx (1.2.3.4:25);\r\n"
                    "  Wed, 2 Jul 2003 11:00:00 +0000\r\n"
                    "Received: from other ([[10.0.0.1]]) by (helo 5.6.7.8) ((9.9.9.9))\r\n");
    EXPECT_EQ(str(s.received_ip_get()), "10.0.0.1");
    Vector<IP_Address> list;
    // Seeding the list shows that collecting appends, and that entries already there count as
    // duplicates. The result is the number added, 2, not the final size, 3.
    list.add(IP_Address(9, 9, 9, 9));
    // Found: 10.0.0.1 (inside the host's parentheses), 1.2.3.4, 10.0.0.1
    // again, 9.9.9.9 (already listed); the two repeats go.
    EXPECT_EQ(s.received_ips_collect(list), 2);
    ASSERT_EQ(list.count, 3);
    EXPECT_TRUE(list.at(0)->equals(IP_Address(9, 9, 9, 9)));
    EXPECT_TRUE(list.at(1)->equals(IP_Address(10, 0, 0, 1)));
    EXPECT_TRUE(list.at(2)->equals(IP_Address(1, 2, 3, 4)));

    // Postfix's and Sendmail's form.
    CrackedEmailSection postfix;
    // The parenthesised "(Postfix)" and the id hold no address, so the relay's bracketed one is
    // the sole result.
    with_headers(postfix, "Received: from mail.example.org (mail.example.org [192.0.2.7])\r\n"
                          "\tby mx.example.com (Postfix) with ESMTPS id 4F1;\r\n"
                          "\tWed, 2 Jul 2003 11:00:00 +0000\r\n");
    Vector<IP_Address> relays;
    EXPECT_EQ(postfix.received_ips_collect(relays), 1);
    ASSERT_EQ(relays.count, 1);
    EXPECT_TRUE(relays.at(0)->equals(IP_Address(192, 0, 2, 7)));

    CrackedEmailSection none;
    with_headers(none, "Received: from localhost (0.0.0.0) by x\r\n");
    EXPECT_TRUE(none.received_ip_get().length == 0);
    CrackedEmailSection first;
    // Five dotted groups are rejected whole, not cut down to 1.2.3.4. The search then goes on to
    // the next address and stops there.
    with_headers(first, "Received: from a 1.2.3.4.5 then 11.22.33.44 and 55.66.77.88\r\n");
    EXPECT_EQ(str(first.received_ip_get()), "11.22.33.44");
}

// --- MIME types ---

TEST(MimeTypes, ExtensionLookups)
{
    struct Case {
        const char* extension;
        const char* type;
    };
    // Lookup ignores case and one leading dot. In "..jpg" the second dot stays part of the
    // extension, so nothing matches.
    static const Case k_cases[] = {
        {".JPG", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"}, {"eml", "message/rfc822"},
        {"Mime", "message/rfc822"}, {"xlw", "application/vnd.ms-excel"}, {"unknownext", nullptr},
        {"", nullptr}, {".", nullptr}, {"..jpg", nullptr},
    };
    for (const Case& c : k_cases) {
        const char* t = mime_type_of_extension(s8(c.extension));
        // A null result is turned into the text "<null>" because building a std::string from a
        // null pointer is undefined.
        EXPECT_EQ(t ? std::string(t) : std::string("<null>"), c.type ? c.type : "<null>") << c.extension;
    }
    struct Reverse {
        const char* type;
        const char* extension;
    };
    // Several extensions can share a type, so the reverse lookup settles on one: eml rather than
    // mime for message/rfc822. Unlike the extension lookup it is case-sensitive, as image/JPEG
    // shows, and it accepts null.
    static const Reverse k_reverse[] = {
        {"message/rfc822", "eml"}, {"text/plain", "txt"}, {"audio/mpeg", "mp3"}, {"image/JPEG", nullptr},
        {"application/octet-stream", nullptr}, {nullptr, nullptr}, {"text/html", "htm"},
    };
    for (const Reverse& c : k_reverse) {
        const char* e = extension_of_mime_type(c.type);
        EXPECT_EQ(e ? std::string(e) : std::string("<null>"), c.extension ? c.extension : "<null>")
            << (c.type ? c.type : "null");
    }
    EXPECT_EQ(ustr(extension_of_mime_type_w("image/png")), u"png");
    // The wide variant reports an unknown type as an empty string, not as null.
    EXPECT_TRUE(extension_of_mime_type_w("nothing/here").length == 0);
}

TEST(MimeTypes, TableRowsAreWholeAndUnique)
{
    int n = 0;
    // The table is walked by index until a null row marks its end; a negative index gives null as
    // well.
    while (mime_type_table_row(n))
        ++n;
    // Pins the table size, so adding or removing a row means changing this number too.
    EXPECT_EQ(n, 116);
    EXPECT_EQ(mime_type_table_row(-1), nullptr);
    for (int i = 0; i < n; ++i) {
        const MimeTypeRow* row = mime_type_table_row(i);
        EXPECT_TRUE(is_mime_type_syntax(row->mime_type)) << row->mime_type;
        // Comparing each row with the later ones covers every pair once. A repeated extension
        // would leave one of its two rows out of reach for lookups by extension.
        for (int j = i + 1; j < n; ++j)
            EXPECT_STRNE(row->extension, mime_type_table_row(j)->extension);
        // Every extension finds its own type.
        EXPECT_STREQ(mime_type_of_extension(s8(row->extension)), row->mime_type);
    }
}

TEST(MimeTypes, Syntax)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // The halves follow different rules: a hyphen is refused in the type but allowed in the
    // subtype, along with dot and plus. A subtype may start with a digit, as "1b", yet "123"
    // fails.
    static const Case k_cases[] = {
        {"text/html", true},     {"application/vnd.ms-excel", true}, {"image/svg+xml", true},
        {"text/", false},        {"/html", false},                   {"audio/123", false},
        {"text/ html", false},   {"te xt/html", false},              {"text", false},
        {"", false},             {"x-y/z", false},                   {"a/1b", true},
    };
    for (const Case& c : k_cases)
        EXPECT_EQ(is_mime_type_syntax(c.text), c.ok) << c.text;
    EXPECT_FALSE(is_mime_type_syntax(nullptr));
}

// --- Attachment names ---

struct NameCase {
    const char* type;
    const char* subtype;
    const char16_t* filename;
    const char16_t* result;
    // Printed through SCOPED_TRACE when a row fails, to tell which rule broke.
    const char* note;
};

TEST(AttachmentNames, SafeBaseNames)
{
    // Without a usable filename the name is built as type.subtype, with "txt" standing in for a
    // missing subtype and "Unnamed" for a missing type. Both slash and backslash separate path
    // components, and each forbidden character becomes one underscore.
    static const NameCase k_cases[] = {
        {"application", "pdf", u"", u"application.pdf", "a nameless part is named by its type"},
        {"", "", u"", u"Unnamed.txt", "a part without Content-Type"},
        {"image", "", u"", u"image.txt", "no subtype"},
        {"", "", u"C:\\Users\\x\\report.doc", u"report.doc", "drive path: last component"},
        {"", "", u"\\\\server\\share\\a.txt", u"a.txt", "network path: last component"},
        {"", "", u"../../etc/passwd", u"passwd", "no way out of the folder"},
        {"", "", u"  report .pdf  ", u"report.pdf", "blanks at the ends and at the dot"},
        {"", "", u"a\u0001b?c.txt", u"a_b_c.txt", "controls and reserved characters"},
        {"text", "plain", u"..", u"text.plain", "a name of dots falls back to the type's"},
        {"", "", u"\u65E5\u672C.txt", u"\u65E5\u672C.txt", "UTF-16 names stay whole"},
    };
    for (const NameCase& c : k_cases) {
        SCOPED_TRACE(c.note);
        CrackedEmailSection s;
        // The fields are set directly, so header parsing and decoding play no part in these
        // results.
        s.type = s8(c.type);
        s.subtype = s8(c.subtype);
        s.filename_w = s16(c.filename);
        EXPECT_EQ(ustr(s.attachment_filename()), c.result);
    }
}

TEST(AttachmentNames, Extensions)
{
    CrackedEmailSection s;
    s.name = s8("photo.JPG");
    EXPECT_EQ(str(s.attachment_extension_dot()), ".JPG");
    EXPECT_EQ(str(s.attachment_extension()), "JPG");
    // With the name gone, the dotted getter has nothing to return, while attachment_extension
    // falls back to the MIME table, where audio/mpeg gives mp3.
    s.name.clear();
    s.type = s8("audio");
    s.subtype = s8("mpeg");
    EXPECT_TRUE(s.attachment_extension_dot().length == 0);
    EXPECT_EQ(str(s.attachment_extension()), "mp3");
    s.subtype = s8("x-unknown");
    EXPECT_TRUE(s.attachment_extension().length == 0);

    struct Case {
        const char* type;
        const char* subtype;
        const char* ext;
    };
    // Covers a fixed set of image subtypes: webp is refused, and so is png under a type other than
    // image.
    static const Case k_images[] = {
        {"image", "jpeg", "jpg"}, {"image", "gif", "gif"}, {"image", "png", "png"}, {"image", "tiff", "tif"},
        {"image", "bmp", "bmp"},  {"image", "svg+xml", "svg"}, {"image", "webp", nullptr}, {"text", "png", nullptr},
    };
    for (const Case& c : k_images) {
        CrackedEmailSection img;
        img.type = s8(c.type);
        img.subtype = s8(c.subtype);
        String out;
        EXPECT_EQ(img.image_extension_get(out), c.ext != nullptr) << c.subtype;
        EXPECT_EQ(str(out), c.ext ? c.ext : "");
    }
    CrackedEmailSection img;
    img.type = s8("image");
    img.subtype = s8("png");
    // The same image/png succeeded above with an empty out. A string that already holds text makes
    // the call return false and is left unchanged.
    String out = s8("keep");
    EXPECT_FALSE(img.image_extension_get(out));
    EXPECT_EQ(str(out), "keep");
}

} // namespace
