// The header table (header_block_parse and the record fields) and the raw
// header functions on message text.

#include "message/kx_email_header.h"

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// Holds what one call of header_block_parse gives back. position goes in as the start and comes
// out as the place where parsing stopped.
struct Parsed {
    EmailHeaderTable table;
    String errors;
    int position = 0;
    bool ok = false;
};

void parse(Parsed& p, const std::string& text, const char* boundary = nullptr, int start = 0)
{
    // The text is gone when this returns, so the tests look at the table's records after their
    // source has been destroyed.
    const String t = s8(text);
    p.position = start;
    p.ok = header_block_parse(p.table, t, p.position, boundary, &p.errors);
}

// The marker keeps a missing record apart from one whose raw text is empty, which a plain empty
// string could not do.
std::string raw_of(const Parsed& p, const char* name)
{
    const EmailHeader* h = p.table.find(name);
    return h ? str(h->raw) : std::string("<absent>");
}

TEST(HeaderBlockParse, EncodedSubjectGivesAllThreeForms)
{
    Parsed p;
    // "Grüße 日本" in UTF-8, Base64.
    parse(p, "Subject: =?Utf-8?B?R3LDvMOfZSDml6XmnKw=?=\r\nFrom: a@example.com\r\n\r\nbody");
    ASSERT_TRUE(p.ok);
    // Lookup ignores case while the stored name is lowercase. The raw text keeps the blank after
    // the colon and the encoded word as it was sent.
    const EmailHeader* h = p.table.find("SUBJECT");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(str(h->name), "subject");
    EXPECT_EQ(str(h->raw), " =?Utf-8?B?R3LDvMOfZSDml6XmnKw=?=");
    EXPECT_EQ(ustr(h->value_w), u"Gr\u00FC\u00DFe \u65E5\u672C");
    // value is Windows-1252, so the two German letters become single bytes and the two Japanese
    // characters, which that code page lacks, become one question mark each. value_w above loses
    // nothing.
    EXPECT_EQ(str(h->value), "Gr\xFC\xDF" "e ??");
    EXPECT_EQ(str(h->charset), "Utf-8");
    EXPECT_EQ(p.position, static_cast<int>(std::string("Subject: =?Utf-8?B?R3LDvMOfZSDml6XmnKw=?=\r\nFrom: a@example.com\r\n\r\n").size()));
    // A plain header: value is raw trimmed, value_w is raw read as Windows-1252.
    const EmailHeader* from = p.table.find("from");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(str(from->value), "a@example.com");
    EXPECT_EQ(ustr(from->value_w), u"a@example.com");
    // The charset is that of an encoded word. A header without one leaves it empty, although its
    // bytes are still read as Windows-1252.
    EXPECT_TRUE(from->charset.length == 0);
}

TEST(HeaderBlockParse, EightBitHeaderTextIsWindows1252)
{
    Parsed p;
    // Byte 80 is the euro sign in Windows-1252 and a control code in ISO 8859-1, so it shows which
    // of the two is used. The E9 is followed by a blank, which no UTF-8 sequence allows, so the
    // text cannot be taken for UTF-8.
    parse(p, "Subject: caf\xE9 \x80\r\n\r\n");
    ASSERT_TRUE(p.ok);
    const EmailHeader* h = p.table.find("subject");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(str(h->value), "caf\xE9 \x80");
    EXPECT_EQ(ustr(h->value_w), u"caf\u00E9 \u20AC");
}

// Raw 8-bit text that forms UTF-8 is read as UTF-8, as internationalized
// headers are sent today, beside encoded words too; bytes that do not form
// it stay windows-1252 (above).
TEST(HeaderBlockParse, EightBitHeaderTextThatFormsUtf8IsUtf8)
{
    const struct {
        const char* line;
        const char16_t* wanted;
    } cases[] = {
        {"Subject: \xE4\xBC\x9A\xE8\xAE\xAE \xF0\x9F\x8E\x89\r\n\r\n", u"\u4F1A\u8BAE \U0001F389"},
        {"Subject: \xD8\xA7\xD8\xAC\xD8\xAA\xD9\x85\xD8\xA7\xD8\xB9 =?utf-8?Q?caf=C3=A9?=\r\n\r\n",
         u"\u0627\u062C\u062A\u0645\u0627\u0639 caf\u00E9"},
        {"Subject: \xC3\xA9t\xE9\r\n\r\n", u"\u00C3\u00A9t\u00E9"},
    };
    // In the last case C3 A9 would be a valid UTF-8 letter, but the E9 at the end starts a
    // sequence that never finishes. The text is judged as a whole, so the first two bytes are read
    // as two Windows-1252 characters as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p;
        parse(p, c.line);
        ASSERT_TRUE(p.ok);
        const EmailHeader* h = p.table.find("subject");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ustr(h->value_w), std::u16string(c.wanted));
    }
}

// raw is the expected text after the colon with its blanks kept, and note is what a failing case
// shows.
struct RawCase {
    const char* text;
    const char* name;
    const char* raw;
    const char* note;
};

TEST(HeaderBlockParse, RawTextOfRepeatsAndContinuations)
{
    static const RawCase k_cases[] = {
        {"Received: from a\r\nX: 1\r\nReceived: from b\r\n\r\n", "received", " from a\r\n from b",
         "repeats share one record, first first, joined by CR LF"},
        {"Subject: a\r\n\tb\r\n\r\n", "subject", " a b", "continuation: one blank plus the trimmed line"},
        {"Subject:\r\n\tb\r\n\r\n", "subject", "b", "empty value: the continuation is added without a blank"},
        {"Subject: a\r\n   \r\n\r\n", "subject", " a ", "a line of blanks continues, adding one blank"},
        {"subject: a\r\nSUBJECT: b\r\n\r\n", "Subject", " a\r\n b", "names of any case land in one record"},
        {"Subject: a\nX: b\n\n", "subject", " a", "bare LF line ends"},
        {"Subject: a\rX: b\r\r", "x", " b", "bare CR line ends"},
        {"Subject: a\n\rX: b\n\r\n\r", "x", " b", "LF CR is one line end"},
        {"X :a\r\n\r\n", "x ", "a", "a blank before the colon stays in the name"},
        {"Subject: a:b:c\r\n\r\n", "subject", " a:b:c", "split at the first colon only"},
    };
    for (const RawCase& c : k_cases) {
        SCOPED_TRACE(c.note);
        // A new table for each case: repeats are joined to an existing record, so a shared table
        // would carry text from one case into the next.
        Parsed p;
        parse(p, c.text);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(raw_of(p, c.name), c.raw);
    }
}

TEST(HeaderBlockParse, ValuesAreTrimmedAndRepeatsKeepTheirLines)
{
    Parsed p;
    parse(p, "Received: from a\r\nReceived: from b  \r\n\r\n");
    const EmailHeader* h = p.table.find("received");
    ASSERT_NE(h, nullptr);
    // Trimming works on the ends of the joined text only. The raw " from a\r\n from b  " loses its
    // first blank and its last two, and the blank that begins the second line stays.
    EXPECT_EQ(str(h->value), "from a\r\n from b");
    EXPECT_EQ(ustr(h->value_w), u"from a\r\n from b");
}

TEST(HeaderBlockParse, ParentBoundaryEndsTheBlock)
{
    // A child whose headers run straight into its parent's next boundary.
    const std::string text = "Content-Type: text/plain\r\n--XYZ\r\nrest";
    Parsed p;
    // The boundary is given without its two dashes. The position is left on the delimiter, here at
    // 26, behind the one header line, so that the caller can still read the delimiter itself. No
    // blank line is needed in this case.
    parse(p, text, "XYZ");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.position, static_cast<int>(text.find("--XYZ")));
    EXPECT_EQ(raw_of(p, "content-type"), " text/plain");
    EXPECT_TRUE(p.errors.length == 0);

    // The closing delimiter is not the end: it is a line without a colon.
    Parsed q;
    // The blank line that follows ends the block normally, so the missing colon is the only error
    // reported. Both the return value and the table's bad_header show it.
    parse(q, "Content-Type: text/plain\r\n--XYZ--\r\n\r\n", "XYZ");
    EXPECT_FALSE(q.ok);
    EXPECT_TRUE(q.table.bad_header);
    EXPECT_EQ(str(q.errors), "Illegal header has no colon: --XYZ--\r\n");

    // Without a boundary given, the line is just as bad.
    Parsed r;
    parse(r, "A: 1\r\n--XYZ\r\n\r\n");
    EXPECT_FALSE(r.ok);
}

TEST(HeaderBlockParse, LineWithoutColonIsReportedAndParsingGoesOn)
{
    Parsed p;
    // The bad line adds no record and does not stop the parse. Because the blank line is reached,
    // the later To header gets its decoded value too, although the call returns false.
    parse(p, "From: a@example.com\r\nbroken line\r\nTo: b@example.com\r\n\r\nbody");
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.table.bad_header);
    EXPECT_EQ(str(p.errors), "Illegal header has no colon: broken line\r\n");
    EXPECT_EQ(raw_of(p, "to"), " b@example.com");
    EXPECT_EQ(str(p.table.find("to")->value), "b@example.com");
}

TEST(HeaderBlockParse, TextEndingInsideTheBlockKeepsRawOnly)
{
    Parsed p;
    // Text from before the call must be gone afterwards: the errors are replaced and not added to.
    p.errors = s8("earlier\r\n");
    parse(p, "Subject: =?utf-8?Q?x?=\r\nFrom: a");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(str(p.errors), "There is no blank line after the headers.\r\n");
    const EmailHeader* h = p.table.find("subject");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(str(h->raw), " =?utf-8?Q?x?=");
    // The values are filled in only once the end of the block has been found. When the text runs
    // out first, the records keep their raw text alone, even for headers that were complete.
    EXPECT_TRUE(h->value.length == 0 && h->value_w.length == 0);
    EXPECT_EQ(p.position, 31); // the end of the text
}

TEST(HeaderBlockParse, StartsAtPositionAndContinuationWithoutRecordIsIgnored)
{
    const std::string text = "junk\r\n\tcontinued\r\nA: 1\r\n\r\n";
    Parsed p;
    // Position 6 is just behind "junk\r\n", on the line that starts with a tab. With no record yet
    // to extend, that line is skipped without an error, so ok stays true and only "A" is counted.
    parse(p, text, nullptr, 6);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.table.count, 1);
    EXPECT_EQ(raw_of(p, "a"), " 1");
}

TEST(EmailHeaderTable, LookupsAndContentTypeSet)
{
    EmailHeaderTable t;
    // An empty table has to answer lookups before anything was added to it.
    EXPECT_EQ(t.find("x"), nullptr);
    String out = s8("stale");
    // A miss also clears the output, so an earlier value cannot be mistaken for the header's.
    EXPECT_FALSE(t.lookup("x", out));
    EXPECT_TRUE(out.length == 0);
    header_table_content_type_set(t, s8("text/html"));
    // The first record added brings the table to 8 buckets.
    EXPECT_EQ(t.buckets.count, 8);
    ASSERT_NE(t.find("content-TYPE"), nullptr);
    EXPECT_EQ(str(t.get("Content-Type")), "text/html");
    // The setter fills the value but not the raw text, so code that reads raw finds nothing for a
    // type set this way.
    EXPECT_TRUE(t.find("content-type")->raw.length == 0);
    EXPECT_TRUE(t.exists("CONTENT-TYPE"));
    EXPECT_EQ(str(t.get_or_add("X-New")->name), "x-new");
    // Content-Type and X-New. The lookups that missed added nothing.
    EXPECT_EQ(t.count, 2);
}

TEST(EmailHeaderTable, CopiesKeepEveryRecordAndTheFlag)
{
    Parsed p;
    parse(p, "A: 1\r\nbad\r\nB: =?iso-8859-1?q?=E9?=\r\n\r\n");
    EmailHeaderTable copy = p.table;
    copy.bad_header = p.table.bad_header;
    // The line without a colon made no record, so two remain, and decoded text is found through
    // the copy's own lookup.
    EXPECT_EQ(copy.count, 2);
    EXPECT_EQ(ustr(copy.get_decoded("b")), u"\u00E9");
}

TEST(HeaderValueDecode, AnsiAndWideForms)
{
    String t = s8("=?utf-8?q?=E2=82=AC_and_=E6=97=A5?=");
    String charset;
    // The text is decoded in place to Windows-1252: the euro sign becomes byte 80, the underscores
    // become blanks, as Q encoding writes them, and the Japanese character becomes a question
    // mark.
    EXPECT_TRUE(header_value_decode(t, &charset));
    EXPECT_EQ(str(t), "\x80 and ?");
    EXPECT_EQ(str(charset), "utf-8");

    String plain = s8("no words");
    // False means that no encoded word was found, and the text is left as it was.
    EXPECT_FALSE(header_value_decode_ansi(plain));
    EXPECT_EQ(str(plain), "no words");

    String w;
    EXPECT_TRUE(header_decode_w(s8("=?utf-8?b?w6k=?="), w));
    EXPECT_EQ(ustr(w), u"\u00E9");
    // False is not a failure here: it says that there was no encoded word, and w is filled all the
    // same, with the bytes read as Windows-1252.
    EXPECT_FALSE(header_decode_w(s8("caf\xE9"), w));
    EXPECT_EQ(ustr(w), u"caf\u00E9");
}

// --- Raw header text ---

const char k_message[] =
    "Received: from a\r\n"
    "\tby b\r\n"
    "Subject: Hello\r\n"
    "Subject : not this one\r\n"
    "Received: from c\r\n"
    "X-Count: 42 things\r\n"
    "\r\n"
    "Subject: in the body\r\n";

TEST(RawHeader, LineEndAndFind)
{
    const String t = s8(k_message);
    // "Received: from a" and its break take 18 bytes and the continuation line with its break 7,
    // so the next header starts at 25.
    EXPECT_EQ(raw_header_line_end(t, 0), 25); // past the continuation line
    EXPECT_EQ(raw_header_line_end(t, -1), -1);
    EXPECT_EQ(raw_header_line_end(t, 1000), -1);
    // The index of the empty line itself. No header line starts there, so the answer is -1, the
    // same as for an offset outside the text.
    const int blank = static_cast<int>(std::string(k_message).find("\r\n\r\n")) + 2;
    EXPECT_EQ(raw_header_line_end(t, blank), -1);

    int start = 0;
    int end = 0;
    // start goes in as the place to search from and comes out with end as the range of the header,
    // final line break included.
    ASSERT_TRUE(raw_header_find(t, "SUBJECT", start, end));
    EXPECT_EQ(start, 25);
    EXPECT_EQ(str(t.mid(start, end - start)), "Subject: Hello\r\n");
    // Not the one with a blank before the colon, nor the one in the body.
    start = end;
    EXPECT_FALSE(raw_header_find(t, "subject", start, end));
    EXPECT_FALSE(raw_header_exists(t, "X-Absent"));
    EXPECT_TRUE(raw_header_exists(t, "x-count"));
    // A name that only begins a longer name does not match.
    EXPECT_FALSE(raw_header_exists(t, "X-Coun"));
    // Breaks of every kind end lines; a zero byte ends the header text.
    const String lf = s8("A: 1\nB: 2\n c\rC: 3");
    // "B: 2" starts at 5. The LF at 9 is followed by a blank, so the line goes on to the CR at 12,
    // and the next header starts at 13.
    EXPECT_EQ(raw_header_line_end(lf, 5), 13);
    // The length is given because the constructor would otherwise stop at the zero byte. The line
    // then ends at 4, and what follows is not searched.
    const String z = s8(std::string("A: 1\0B: 2\r\n", 11));
    EXPECT_EQ(raw_header_line_end(z, 0), 4);
    EXPECT_FALSE(raw_header_exists(z, "B"));
}

// options are the RAW_GET flags, with 0 for the default behaviour, and out is the exact text
// expected for "received" in k_message, which has that header twice.
struct GetCase {
    int options;
    const char* out;
    const char* note;
};

TEST(RawHeader, GetOptions)
{
    const String t = s8(k_message);
    static const GetCase k_cases[] = {
        {0, "from a by b\r\nfrom c", "all occurrences, unfolded, one per line"},
        {RAW_GET_FIRST, "from a by b", "first only"},
        {RAW_GET_LAST, "from c", "each later one replaces"},
        {RAW_GET_KEEP_FOLDING, " from a\r\n\tby b\r\n from c", "folding kept, final break dropped"},
    };
    for (const GetCase& c : k_cases) {
        SCOPED_TRACE(c.note);
        String out;
        EXPECT_TRUE(raw_header_get(t, "received", out, c.options));
        EXPECT_EQ(str(out), c.out);
    }
    // The output starts with text in it to show that failed calls leave it empty. An empty name is
    // a miss like an absent one.
    String out = s8("x");
    EXPECT_FALSE(raw_header_get(t, "", out, 0));
    EXPECT_FALSE(raw_header_get(t, "absent", out, 0));
    EXPECT_TRUE(out.length == 0);
    EXPECT_EQ(str(raw_header_value(t, "subject")), "Hello");

    const String enc = s8("Subject: =?iso-8859-1?q?caf=E9?=\r\nX: caf\xE9\r\n\r\n");
    // With RAW_GET_DECODE the output is UTF-16, which is why it is read through ustr, while the
    // other calls give 8-bit text. The raw E9 in "X" is read as Windows-1252.
    EXPECT_TRUE(raw_header_get(enc, "subject", out, RAW_GET_DECODE));
    EXPECT_EQ(ustr(out), u"caf\u00E9");
    EXPECT_TRUE(raw_header_get(enc, "x", out, RAW_GET_DECODE));
    EXPECT_EQ(ustr(out), u"caf\u00E9");

    // Tabs become blanks; a line break next to a blank adds none.
    const String tabs = s8("X: a\tb\r\n c\r\n\r\n");
    EXPECT_EQ(str(raw_header_value(tabs, "x")), "a b c");
}

TEST(RawHeader, IntAndDate)
{
    const String t = s8("Date: Tue, 1 Jul 2003 10:52:37 +0000\r\nX-Count: 42 things\r\n\r\n");
    int n = 0;
    // Reading stops behind the leading digits, so "42 things" gives 42.
    EXPECT_TRUE(raw_header_int_get(t, "x-count", n));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(raw_header_int_get(t, "x-none", n));
    DateTime dt;
    ASSERT_TRUE(raw_header_date_get(t, "date", dt, 2));
    EXPECT_EQ(dt.date.year, 2003);
    EXPECT_EQ(dt.date.month, 7);
    EXPECT_EQ(dt.time.hour, 10);
    // The header is there but holds no date, which must fail in the same way as a header that is
    // absent.
    EXPECT_FALSE(raw_header_date_get(t, "x-count", dt, 2));
    EXPECT_FALSE(raw_header_date_get(t, "x-none", dt, 2));

    String s = s8("A: 1\r\n\r\nbody");
    // The number is written as text, sign included, and an absent header goes in front of the
    // block, so the body is not touched.
    raw_header_int_set(s, "X-Count", -7);
    EXPECT_EQ(str(s), "X-Count: -7\r\nA: 1\r\n\r\nbody");
    // No date is passed in, so the test can only require that the written line is found and parsed
    // again as a valid date.
    raw_header_date_set(s, "Date");
    ASSERT_TRUE(raw_header_date_get(s, "date", dt, 0));
    EXPECT_FALSE(dt.is_invalid());
}

// For RAW_SET_RENAME the value field holds the new name and not a header value. Where result
// equals text, the call must have changed nothing.
struct SetCase {
    const char* text;
    const char* name;
    const char* value;
    int options;
    const char* result;
    const char* note;
};

TEST(RawHeader, Set)
{
    static const SetCase k_cases[] = {
        {"A: 1\r\n\r\nbody", "B", "2", 0, "B: 2\r\nA: 1\r\n\r\nbody", "an absent header goes first"},
        {"A: 1\r\n\tmore\r\nC: 3\r\n\r\n", "a", "9", 0, "A: 9\r\nC: 3\r\n\r\n",
         "the value and its continuation lines are replaced; the name keeps its spelling"},
        {"A: 1\r\n\r\n", "A", "9", RAW_SET_KEEP, "A: 1\r\n\r\n", "keep an existing header"},
        {"A: 1\r\n\r\n", "B", "9", RAW_SET_KEEP, "B: 9\r\nA: 1\r\n\r\n", "keep adds an absent one"},
        {"A: 1\r\n\r\n", "B", "9", RAW_SET_EXISTING, "A: 1\r\n\r\n", "existing-only never adds"},
        {"A: 1\r\n\r\n", "a", "Renamed", RAW_SET_RENAME, "Renamed: 1\r\n\r\n", "rename keeps the value"},
        {"A: 1\r\n\r\n", "B", "Renamed", RAW_SET_RENAME, "A: 1\r\n\r\n", "rename never adds"},
        {"A: 1\r\n\r\n", "A", "2", RAW_SET_PREPEND, "A: 2\r\nA: 1\r\n\r\n", "prepend without searching"},
        {"", "A", "1", 0, "A: 1\r\n", "an empty text becomes the line"},
        {"", "A", "1", RAW_SET_EXISTING, "", "nothing to change in an empty text"},
        {"A: 1\r\n\r\n", " ", "1", 0, "A: 1\r\n\r\n", "a blank name does nothing"},
        {"A: 1\r\n\r\nA: body\r\n", "A", "2", 0, "A: 2\r\n\r\nA: body\r\n", "the body is never touched"},
        // Values that hold line breaks stay one header.
        {"A: 1\r\n\r\n", "B", "x\r\nBcc: victim@example.com", 0, "B: x\r\n\tBcc: victim@example.com\r\nA: 1\r\n\r\n",
         "a break inside the value is folded"},
        {"A: 1\r\n\r\n", "B", "x\r\n\r\nbody", 0, "B: x\r\n\t\r\n\tbody\r\nA: 1\r\n\r\n",
         "an empty line inside the value cannot end the block"},
        {"A: 1\r\n\r\n", "B", "x\r\n", 0, "B: x\r\nA: 1\r\n\r\n", "final breaks are dropped"},
        {"A: 1\r\n\r\n", "B", "x\r\n y", 0, "B: x\r\n y\r\nA: 1\r\n\r\n", "an already folded value stays"},
        {"A: 1\r\n\r\n", "B: x\r\nC", "1", 0, "A: 1\r\n\r\n", "a name with a colon or a break is refused"},
        {"A: 1\r\n\r\n", "A", "New\r\nName", RAW_SET_RENAME, "A: 1\r\n\r\n", "a new name with a break is refused"},
    };
    for (const SetCase& c : k_cases) {
        SCOPED_TRACE(c.note);
        String t = s8(c.text);
        // The text is edited in place. A folded value gets a tab only on lines that do not begin
        // with a blank already, so setting it again does not push it further in.
        raw_header_set(t, c.name, c.value, c.options);
        EXPECT_EQ(str(t), c.result);
    }
}

TEST(RawHeader, ToSetEncodesRecipients)
{
    String t = s8("Subject: x\r\n\r\n");
    raw_header_to_set_w(t, s16(u"J\u00FCrgen <j@example.com>"));
    String to;
    ASSERT_TRUE(raw_header_get(t, "to", to, 0));
    // Only the name needs encoding. The address stays outside the encoded word, where mail
    // software expects to read it plainly, and the decoded form below gives back what was set.
    EXPECT_TRUE(to.starts_with_cstr("=?UTF-8?B?")) << str(to);
    EXPECT_TRUE(to.ends_with_cstr(" <j@example.com>")) << str(to);
    EXPECT_TRUE(raw_header_get(t, "to", to, RAW_GET_DECODE));
    EXPECT_EQ(ustr(to), u"J\u00FCrgen <j@example.com>");
}

TEST(RawHeader, RemoveAndTake)
{
    String t = s8(k_message);
    EXPECT_TRUE(raw_header_remove(t, "received"));
    // Only the first of the two was removed, together with its continuation line; otherwise "from
    // a" or a stray "by b" would still be there.
    EXPECT_EQ(str(raw_header_value(t, "received")), "from c");
    EXPECT_FALSE(raw_header_remove(t, "absent"));

    // These functions edit the text in place, so each group of checks starts from a new copy of
    // k_message.
    t = s8(k_message);
    EXPECT_TRUE(raw_header_remove_all(t, "RECEIVED"));
    EXPECT_FALSE(raw_header_exists(t, "received"));
    EXPECT_FALSE(raw_header_remove_all(t, "received"));
    EXPECT_EQ(str(t), "Subject: Hello\r\nSubject : not this one\r\nX-Count: 42 things\r\n\r\nSubject: in the body\r\n");

    t = s8(k_message);
    // The names are a variable argument list, and the nullptr marks its end; a call without it
    // would read past its arguments. Both "Received" headers go, not just the first.
    raw_headers_remove(t, "x-count", "Received", nullptr);
    EXPECT_EQ(str(t), "Subject: Hello\r\nSubject : not this one\r\n\r\nSubject: in the body\r\n");

    t = s8(k_message);
    int offset = -1;
    // The whole line is returned with its break and cut from the text. The offset is where it
    // stood, 25, so a caller can put something else in the same place.
    EXPECT_EQ(str(raw_header_line_take(t, "subject", &offset)), "Subject: Hello\r\n");
    EXPECT_EQ(offset, 25);
    EXPECT_TRUE(raw_header_line_take(t, "absent", &offset).length == 0);

    String d = s8("A: 1\r\nx-dsn :  5.1.1 user unknown \r\n\r\n");
    EXPECT_TRUE(dsn_header_get(d).length == 0); // a blank before the colon: not the header
    d = s8("A: 1\r\nX-DSN:  5.1.1 user unknown \r\n\r\n");
    EXPECT_EQ(str(dsn_header_get(d)), "5.1.1 user unknown");
    // Reading this header also removes it, so a second call on the same text would not find it.
    EXPECT_EQ(str(d), "A: 1\r\n\r\n");
    d = s8("x-dsn: lower\r\n\r\n");
    EXPECT_EQ(str(dsn_header_get(d)), "lower");
}

TEST(RawHeader, HeaderLineTests)
{
    struct Case {
        const char* line;
        bool header;
    };
    // An empty name before the colon counts as a header, while a blank or a byte of 80 in the name
    // does not.
    static const Case k_lines[] = {
        {":starts with colon", true}, {"Name: value", true}, {"Na me: value", false},
        {"no colon", false},          {"", false},           {"N\x80: v", false},
    };
    for (const Case& c : k_lines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(is_header_line(s8(c.line)), c.header);
    }
    // A zero byte makes the line no header even when it comes after the colon. The length 4 keeps
    // the string from ending at that byte.
    EXPECT_FALSE(is_header_line(s8(std::string("A:\0b", 4))));

    EXPECT_EQ(header_lines_count(s8("")), -1);
    // Running out of text without a blank line gives -1, although both lines are headers. Below, a
    // continuation line is not counted, and a line that is no header ends the count at once with
    // what was found so far, here 1.
    EXPECT_EQ(header_lines_count(s8("A: 1\r\nB: 2\r\n")), -1);
    EXPECT_EQ(header_lines_count(s8("A: 1\r\n\tcont\r\nB: 2\r\n\r\nbody")), 2);
    EXPECT_EQ(header_lines_count(s8("A: 1\r\nnot a header\r\nB: 2\r\n")), 1);

    EXPECT_TRUE(text_starts_with_header(s8("From: x\r\nbody")));
    // A header at the start counts only if its line is ended by a break; the same text without one
    // is refused.
    EXPECT_FALSE(text_starts_with_header(s8("From: x")));
    EXPECT_FALSE(text_starts_with_header(s8("Hello there\r\n")));
}

TEST(RawHeader, AngleBracketsAndFold)
{
    // Blanks are trimmed first, then at most one bracket is taken from each end, and either may be
    // missing: "<<x>>" keeps its inner pair.
    static const char* const k_strip[][2] = {
        {"  <id@host>  ", "id@host"}, {"<id@host", "id@host"}, {"id@host>", "id@host"}, {"<<x>>", "<x>"}, {"", ""},
    };
    for (const auto& c : k_strip) {
        String s = s8(c[0]);
        angle_brackets_strip(s);
        EXPECT_EQ(str(s), c[1]) << c[0];
    }
    // Blanks in front and breaks at the end are dropped. The second line gets a tab so that it
    // continues the header; the third begins with a blank already and stays as it is, bare LF
    // included.
    String f = s8("  <a@x>\r\n<b@x>\n <c@x>\r\n\r\n");
    header_value_fold(f);
    EXPECT_EQ(str(f), "<a@x>\r\n\t<b@x>\n <c@x>");
}

} // namespace
