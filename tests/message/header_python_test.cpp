// Encoded words, addresses and file-name parameters against Debian's python3
// email package: the same headers must decode to the same text, the same
// addresses and the same file names, our encoded words must read back in
// python3, and python3's in ours.

#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"

#include "core/text/kx_codepage.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// The check in SetUp and the command line in run_python share this path, so a machine without the
// interpreter skips the tests and does not fail them.
const char* const k_python = "/usr/bin/python3";

// Items travel to python3 and back as hex, one a line, so that line breaks, zero bytes and bytes
// above 0x7F inside them cannot disturb the line format. The loop variable must be unsigned: with
// a signed char, 0xC3 would be negative and c >> 4 would index before the table. As written it
// gives "c3".
std::string hex(const std::string& bytes)
{
    static const char k_digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += k_digits[c >> 4];
        out += k_digits[c & 15];
    }
    return out;
}

// The reverse of hex(): "c3a9" gives the two bytes 0xC3 0xA9, and an empty line gives an empty
// string. A single digit left at the end is ignored, and std::stoi throws on a pair that does not
// start like a number, so the input has to be what Python's hex() wrote.
std::string unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Runs body (Python defining work(items) -> list of bytes) over the items;
// the results come back one per item. False when python3 failed.
bool run_python(const std::string& body, const std::vector<std::string>& items, std::vector<std::string>& results)
{
    // The folder carries all the traffic of a run: in.txt with the items, run.py with the script
    // and out.txt with the answers. The script gets the folder as its only argument.
    const std::string dir = test_world::temp_folder("header_python");
    if (dir.empty())
        return false;
    std::string in;
    // An empty item still writes its line break. Python's fromhex turns the empty line into empty
    // bytes, so the item keeps its place and later answers do not move up.
    for (const std::string& item : items)
        in += hex(item) + "\n";
    test_world::write_file(dir + "/in.txt", in);
    std::string script = "import sys\n";
    script += body;
    // This frame comes after body because it calls work(), which body has to define at the top
    // level. Each result must be bytes, as only r.hex() is applied to it; a str would raise an
    // exception and fail the run.
    script += "\nitems = [bytes.fromhex(l.strip()) for l in open(sys.argv[1] + '/in.txt')]\n"
              "with open(sys.argv[1] + '/out.txt', 'w') as f:\n"
              "    for r in work(items):\n"
              "        f.write(r.hex() + '\\n')\n";
    test_world::write_file(dir + "/run.py", script);
    std::string command = k_python;
    command += ' ';
    command += dir;
    command += "/run.py ";
    command += dir;
    // An uncaught Python exception ends the interpreter with a nonzero status, so an out.txt that
    // was only partly written is not read as an answer.
    if (std::system(command.c_str()) != 0)
        return false;
    std::istringstream out(test_world::read_all(dir + "/out.txt"));
    results.clear();
    // An empty answer arrives as an empty line, which std::getline still delivers, so it counts as
    // a result.
    for (std::string line; std::getline(out, line);)
        results.push_back(unhex(line));
    // Equal counts are what lets the callers use one index for their items and for the answers.
    // They stop with ASSERT_TRUE on false, since results may then be too short to index.
    return results.size() == items.size();
}

// EXPECT_TRUE and not ASSERT_TRUE, because the fatal form returns without a value and compiles
// only in functions returning void. After a failure the test goes on with whatever w holds.
String utf16_of(const std::string& utf8)
{
    String w;
    EXPECT_TRUE(multibyte_to_wide(utf8.data(), static_cast<int>(utf8.size()), w, CP_UTF8_CODEPAGE));
    return w;
}
// Comparisons with python3 are made in UTF-8, the form in which the scripts send their text back.
// The argument has to be UTF-16, so 8-bit strings need widening first.
std::string utf8_of(const String& wide)
{
    String out;
    EXPECT_TRUE(wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0));
    return str(out);
}

// Header text as we read it: encoded words decoded, the rest in
// Windows-1252, as UTF-8.
std::string our_decoding(const std::string& header)
{
    String s = s8(header);
    // Without an encoded word the decoder returns false and leaves s as 8-bit text. It is widened
    // here so that utf8_of gets UTF-16 on both paths; "Test of new header generator" takes this
    // one.
    if (!rfc2047_decode_1252(s, 0))
        string_to_wide_in_place(s, CP_WINDOWS_1252);
    return utf8_of(s);
}

// Fixture for the tests that need python3. GTEST_SKIP in SetUp keeps the body of the test from
// running, so no test has to look for the interpreter itself.
class HeaderPython : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::ifstream(k_python).good())
            GTEST_SKIP() << "no " << k_python;
    }
};

// Random text from a few scripts: ASCII words, Latin-1, Greek, CJK and
// emoji, single blanks between the words.
std::string random_text(std::mt19937& rng, int max_words, bool latin1_only)
{
    static const char* const k_fragments[] = {
        "a",  "Hello", "re:", "x-1", "\xC3\xA9", "\xC3\xBC\xC3\x9F", "\xC3\x85", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2",
        "\xE4\xBD\xA0\xE5\xA5\xBD", "\xF0\x9F\x98\x80", "\xE2\x82\xAC", "na\xC3\xAFve", ",", "1.5",
    };
    // The first nine fragments, 0 to 8, serve for Latin-1 texts. Of these only 8 is Greek, and the
    // loop below replaces it by 0, so "a" comes up twice as often there. The comma has index 13
    // and therefore never appears in a Latin-1 text.
    const int fragments = latin1_only ? 9 : static_cast<int>(sizeof k_fragments / sizeof *k_fragments);
    std::uniform_int_distribution<int> words(1, max_words);
    std::uniform_int_distribution<int> fragment(0, fragments - 1);
    std::uniform_int_distribution<int> glue(0, 2);
    std::string text;
    const int n = words(rng);
    for (int w = 0; w < n; ++w) {
        if (w > 0)
            text += ' ';
        // One to three fragments are joined without a blank, so ASCII and other scripts meet
        // inside one word. As at least one word with one fragment is made and blanks go only
        // between words, the text is never empty and never starts or ends with a blank.
        const int parts = 1 + glue(rng);
        for (int p = 0; p < parts; ++p) {
            int k = fragment(rng);
            if (latin1_only && (k == 8))
                k = 0; // Greek is not Latin-1
            text += k_fragments[k];
        }
    }
    return text;
}

// The headers must be plain ASCII, since the script decodes them as such and any other byte would
// raise an exception and fail the whole run. The registry's str() of a Subject gives the decoded
// text, which is compared with our_decoding().
TEST_F(HeaderPython, DecodingAgreesOnRfc2047Examples)
{
    // RFC 2047, section 8 (folded lines unfolded, as header readers do),
    // and words of real mail.
    const std::vector<std::string> headers = {
        "=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>",
        "=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
        "=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
        "=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
        "=?ISO-8859-1?Q?Olle_J=E4rnefors?= <ojarnef@admin.kth.se>",
        "Test of new header generator",
        "Nathaniel Borenstein <nsb@thumper.bellcore.com> (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
        "(=?ISO-8859-1?Q?a?=)",
        "(=?ISO-8859-1?Q?a?= b)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=    =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a_b?=)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)",
        "=?utf-8?q?caf=C3=A9?= au lait",
        "=?UTF-8?B?8J+YgA==?= =?utf-8?B?5L2g5aW9?=",
        "=?windows-1252?q?=80_5?=",
        "=?koi8-r?b?8NLJ18XU?=",
        "=?iso-2022-jp?b?GyRCJEYkOSRIGyhC?=",
        "=?shift_jis?b?g2WDWINn?=",
        "=?utf-8?q?a?= plain =?utf-8?q?b?=",
    };
    std::vector<std::string> theirs;
    ASSERT_TRUE(run_python("from email.headerregistry import HeaderRegistry\n"
                           "reg = HeaderRegistry()\n"
                           "def work(items):\n"
                           "    return [str(reg('Subject', i.decode('ascii'))).encode('utf-8') for i in items]\n",
                           headers, theirs));
    for (size_t i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE(headers[i]);
        EXPECT_EQ(our_decoding(headers[i]), theirs[i]);
    }
}

TEST_F(HeaderPython, Utf16WordsAndWordsThatAreNoBase64)
{
    // A UTF-16 word's byte-order mark says how to read it and is no part of
    // the text; a B word whose text is not Base64 is no encoded word and
    // stays as it was written (python3 decodes what it can of some of
    // them, which gives text the sender never wrote).
    struct Row {
        // A null in ours means that python3's answer is the expected one. A text there overrides
        // it for this row, and note gives the reason.
        const char* header;
        const char* ours; // null: python3's reading; else ours on purpose
        const char* note;
    };
    static const Row k_rows[] = {
        {"=?utf-16?B?//5IAGkA?=", nullptr, "little-endian mark"},
        {"=?utf-16?B?/v8ASABp?=", nullptr, "big-endian mark"},
        {"=?utf-16?B?SABpAA==?=", nullptr, "no mark: little-endian"},
        {"=?utf-16?B?//5IAGkA?= =?utf-16?B?//4gAHQAaABlAHIAZQA=?=", nullptr, "a mark in each word"},
        {"=?utf-16le?B?SABpAA==?=", nullptr, "UTF-16LE"},
        {"=?utf-16be?B?AEgAaQ==?=", nullptr, "UTF-16BE"},
        {"=?utf-16?Q?=FF=FEH=00i=00?=", nullptr, "a Q word with a mark"},
        {"=?utf-8?B?SGVsbA?=", nullptr, "a missing padding is forgiven"},
        {"=?utf-8?B?SGVs bG8=?=", nullptr, "a blank left by folding inside the word"},
        {"=?utf-8?B?" "?=", nullptr, "an empty word"},
        {"a =?utf-8?B?w6k=?= b", nullptr, "text around a word"},
        {"=?utf-16le?B?//5IAGkA?=", "Hi", "a mark in a UTF-16LE word goes too (python3 keeps U+FEFF)"},
        {"=?utf-8?B?SGVsb?=", "=?utf-8?B?SGVsb?=", "a group of one letter"},
        {"=?utf-8?B?!!!notbase64?=", "=?utf-8?B?!!!notbase64?=", "letters outside the alphabet"},
        {"=?utf-8?B?SGVs=bG8=?=", "=?utf-8?B?SGVs=bG8=?=", "padding inside the text"},
        {"=?utf-8?B?SGVsbG8=x?=", "=?utf-8?B?SGVsbG8=x?=", "text after the padding"},
        {"x =?utf-8?B?***?= =?utf-8?B?w6k=?=", "x =?utf-8?B?***?= \xC3\xA9",
         "a bad word is text: the blank after it stays"},
    };
    std::vector<std::string> headers;
    for (const Row& row : k_rows)
        headers.push_back(row.header);
    std::vector<std::string> theirs;
    ASSERT_TRUE(run_python("from email.headerregistry import HeaderRegistry\n"
                           "reg = HeaderRegistry()\n"
                           "def work(items):\n"
                           "    return [str(reg('Subject', i.decode('ascii'))).encode('utf-8') for i in items]\n",
                           headers, theirs));
    for (size_t i = 0; i < headers.size(); ++i) {
        const Row& row = k_rows[i];
        SCOPED_TRACE(testing::Message() << row.note << ": " << row.header);
        const std::string ours = our_decoding(row.header);
        // An overridden row is checked twice: our text must be the stated one, and python3's must
        // still differ. The second check fails as soon as another python3 gives the same answer,
        // so a needless exception cannot stay in the table unnoticed.
        if (row.ours) {
            EXPECT_EQ(ours, row.ours);
            EXPECT_NE(ours, theirs[i]) << "python3 now agrees: drop the override";
        } else {
            EXPECT_EQ(ours, theirs[i]);
        }
    }
}

TEST_F(HeaderPython, EncodedWordsRoundTripBothWays)
{
    // The fixed seed repeats the same texts in each run with the same standard library, so a
    // failure can be reproduced. The distributions may draw other values under another library.
    std::mt19937 rng(2047);
    std::vector<std::string> texts;
    // The word limit climbs from 1 to 30 and starts again, so the texts reach from one short word
    // to lengths that need several encoded words. The 50 texts added below stay in Latin-1, which
    // guarantees input for the ISO-8859-1 form.
    for (int i = 0; i < 150; ++i)
        texts.push_back(random_text(rng, 1 + i % 30, false));
    for (int i = 0; i < 50; ++i)
        texts.push_back(random_text(rng, 1 + i % 20, true));

    // Ours read by python3.
    std::vector<std::string> ours;
    // The encoder takes UTF-16, so each text is converted first. Its output must be pure ASCII as
    // well as free of line breaks: the script decodes it as ASCII and would fail on any other
    // byte.
    for (const std::string& t : texts) {
        String header;
        rfc2047_encode(utf16_of(t), header);
        ours.push_back(str(header));
        EXPECT_EQ(ours.back().find_first_of("\r\n"), std::string::npos);
    }
    std::vector<std::string> read_by_python;
    ASSERT_TRUE(run_python("from email.headerregistry import HeaderRegistry\n"
                           "reg = HeaderRegistry()\n"
                           "def work(items):\n"
                           "    return [str(reg('Subject', i.decode('ascii'))).encode('utf-8') for i in items]\n",
                           ours, read_by_python));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(ours[i]);
        EXPECT_EQ(read_by_python[i], texts[i]);
    }

    // python3's read by us: email.header in UTF-8 Base64 and, for Latin-1
    // texts, ISO-8859-1 Q; the SMTP policy's folded Subject line, unfolded.
    // Each answer is the header, a zero byte and the text it must decode
    // to: the text itself, or for the policy's line python3's own reading
    // of it (its folding loses a blank between some words, which its own
    // decoder and ours then both lack).
    for (const char* form : {"header_utf8", "header_latin1", "policy"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> theirs;
        ASSERT_TRUE(run_python(std::string("from email.header import Header\n"
                                           "from email import policy\n"
                                           "form = '") +
                                   form +
                                   "'\n"
                                   "from email.headerregistry import HeaderRegistry\n"
                                   "reg = HeaderRegistry()\n"
                                   "def one(t):\n"
                                   "    if form == 'header_utf8':\n"
                                   "        return Header(t, 'utf-8').encode(), t\n"
                                   "    if form == 'header_latin1':\n"
                                   "        try: t.encode('iso-8859-1')\n"
                                   "        except UnicodeError: return Header(t, 'utf-8').encode(), t\n"
                                   "        return Header(t, 'iso-8859-1').encode(), t\n"
                                   "    h = policy.SMTP.header_factory('Subject', t).fold(policy=policy.SMTP)\n"
                                   "    h = h[len('Subject: '):].replace('\\r\\n', '')\n"
                                   "    return h, str(reg('Subject', h))\n"
                                   "def work(items):\n"
                                   "    out = []\n"
                                   "    for i in items:\n"
                                   "        h, t = one(i.decode('utf-8'))\n"
                                   "        out.append(h.encode('ascii') + b'\\0' + t.encode('utf-8'))\n"
                                   "    return out\n",
                               texts, theirs));
        for (size_t i = 0; i < texts.size(); ++i) {
            // The header part is ASCII made by the email package and the first zero byte ends it,
            // so the rest is the expected text. Without the separator substr would take the whole
            // answer as the header.
            const size_t zero = theirs[i].find('\0');
            ASSERT_NE(zero, std::string::npos);
            const std::string header = theirs[i].substr(0, zero);
            SCOPED_TRACE(header);
            EXPECT_EQ(our_decoding(header), theirs[i].substr(zero + 1));
            // For the two Header forms the expected text must also be the one we sent, which shows
            // that it survived the trip through the script. The policy form is left out because
            // its folding can lose a blank.
            if (std::string(form) != "policy") {
                EXPECT_EQ(theirs[i].substr(zero + 1), texts[i]);
            }
        }
    }
}

// The file name of a part from its Content-Type and Content-Disposition
// parameters, against python3's get_filename with the default policy: the
// RFC 2231 forms (extended values, continuations, both mixed) in either
// header, quoted values with backslash escapes, and which header wins.
TEST_F(HeaderPython, FileNameParametersReadAsPython)
{
    // The two headers can be given separately or together, so a row can test either one alone or
    // which of them wins. A null leaves out the parameters or the whole Content-Disposition line.
    struct Row {
        const char* type_params;        // after "Content-Type: application/octet-stream; ", or null
        const char* disposition;        // the Content-Disposition value, or null
        const char* ours;               // null: python3's answer; else ours on purpose
        const char* note;
    };
    // C++ escaping doubles each backslash: "a\\\\b.txt" stands for two in the header and one in
    // the name. In the split sequence row the pieces end in %C3 and start with %A9; the bytes have
    // to be joined before the conversion, or neither half gives a letter. In the row with a plain
    // second piece the result is an e with acute followed by the literal text %E9.txt, because
    // only pieces marked with a star are percent-decoded.
    static const Row k_rows[] = {
        {"name*=utf-8''report.pdf", nullptr, nullptr, "extended value in Content-Type"},
        {"name*=utf-8''r%C3%A9sum%C3%A9.pdf", nullptr, nullptr, "percent-encoded UTF-8"},
        {"name*=utf-8'en-us'r%C3%A9.txt", nullptr, nullptr, "a language between the apostrophes"},
        {"NAME*=UTF-8''upper.txt", nullptr, nullptr, "parameter names ignore case"},
        {"name*=''plain.txt", nullptr, nullptr, "no charset"},
        {"name*=utf-8''a+b.txt", nullptr, nullptr, "a '+' stays a '+'"},
        {"name*0*=utf-8''r%C3%A9; name*1*=sum%C3%A9.pdf", nullptr, nullptr, "encoded continuations"},
        {"name*0*=utf-8''r%C3; name*1*=%A9sum.pdf", nullptr, nullptr, "a UTF-8 sequence split between pieces"},
        {"name*0=\"long name \"; name*1=\"in two.txt\"", nullptr, nullptr, "plain continuations"},
        {"name*0*=utf-8''a%20b; name*1=\"c d.txt\"", nullptr, nullptr, "encoded and plain pieces mixed"},
        {"name*0*=iso-8859-1''%E9; name*1=\"%E9.txt\"", nullptr, nullptr,
         "a plain piece is not percent-decoded"},
        {"name=\"x;y.txt\"; charset=utf-8", nullptr, nullptr, "a ';' inside quotes"},
        {"name=\"a\\\\b.txt\"", nullptr, nullptr, "an escaped backslash"},
        // python3's default policy takes a backslash before any byte as an
        // escape (and ends an encoded piece at one); its compat32 policy, which
        // the corpus comparison uses, keeps it, as we do: such names come from
        // mailers that do not escape.
        {"name=\"back\\slash.txt\"", nullptr, "back\\slash.txt", "a backslash before a plain letter is kept"},
        {"name=back\\slash.txt", nullptr, "back\\slash.txt", "a backslash in a bare token"},
        {"name*=\"utf-8''back\\\\slash.txt\"", nullptr, "back\\slash.txt",
         "an escaped backslash in a quoted extended value"},
        {"name*0*=utf-8''back\\; name*1*=slash.txt", nullptr, "back\\slash.txt",
         "a raw backslash ending an encoded piece"},
        {nullptr, "attachment; filename*0=\"back\\sl\"; filename*1=\"ash.txt\"", "back\\slash.txt",
         "a backslash inside a quoted continuation"},
        {nullptr, "attachment; filename=\"=?utf-8?Q?back\\slash.txt?=\"", nullptr,
         "a backslash inside a quoted encoded word"},
        {nullptr, "attachment; filename*=utf-8''report.pdf", nullptr, "extended value in Content-Disposition"},
        {nullptr, "attachment; filename*=iso-8859-1'en'%E9t%E9.txt", nullptr, "a Latin-1 name"},
        {nullptr, "attachment; filename*0*=UTF-8''%E2%82%AC%20rate; filename*1*=%20+%20tax.txt", nullptr,
         "continuations in Content-Disposition"},
        {nullptr, "attachment; filename=\"x\\\"y.bin\"", nullptr, "an escaped quote"},
        {nullptr, "attachment; filename=\"a\\\"b;c.txt\"; size=3", nullptr,
         "an escaped quote does not end the quoted value"},
        {nullptr, "attachment; filename*0=\"a\\\"b\"; filename*1=\"c.txt\"", nullptr,
         "escapes inside quoted continuations"},
        {nullptr, "attachment; filename*=\"utf-8''quoted%20ext.txt\"", nullptr, "a quoted extended value"},
        {nullptr, "attachment; filename*=bad", nullptr, "an extended value without its charset is kept"},
        {"name=\"ct.txt\"", "attachment; filename*=utf-8''cd.txt", nullptr, "Content-Disposition wins"},
        {"name*=utf-8''ct.txt", "attachment; filename=\"cd.txt\"", nullptr, "a plain filename wins too"},
        {"name*=utf-8''ct.txt", "inline", nullptr, "a disposition without a name leaves Content-Type's"},
        // RFC 6266 (4.3) prefers the extended form when both are given;
        // python3 takes the first.
        {nullptr, "attachment; filename=\"plain.txt\"; filename*=utf-8''better.txt", "better.txt",
         "the extended form wins over the plain one"},
    };
    std::vector<std::string> messages;
    // Each row becomes a complete small message: the headers, an empty line and a one-letter body.
    // Both readers thus parse the same bytes from the start and do not get a parameter string
    // already cut out.
    for (const Row& row : k_rows) {
        std::string m = "Content-Type: application/octet-stream";
        if (row.type_params)
            m += std::string("; ") + row.type_params;
        m += "\r\n";
        if (row.disposition)
            m += std::string("Content-Disposition: ") + row.disposition + "\r\n";
        messages.push_back(m + "\r\nx\r\n");
    }
    std::vector<std::string> theirs;
    // get_filename() returns None when there is no name, and the script sends that as empty bytes.
    // The surrogateescape handler writes undecodable bytes back as they came, so that they do not
    // stop the whole run.
    ASSERT_TRUE(run_python("import email, email.policy\n"
                           "def work(items):\n"
                           "    out = []\n"
                           "    for i in items:\n"
                           "        m = email.message_from_bytes(i, policy=email.policy.default)\n"
                           "        out.append((m.get_filename() or '').encode('utf-8', 'surrogateescape'))\n"
                           "    return out\n",
                           messages, theirs));
    for (size_t i = 0; i < messages.size(); ++i) {
        const Row& row = k_rows[i];
        SCOPED_TRACE(testing::Message() << row.note << "\n" << messages[i]);
        // A new object for each message, so that no name from the row before can pass for an
        // answer.
        CrackedEmail email;
        email.crack(s8(messages[i]));
        const std::string ours = utf8_of(email.filename_w);
        if (row.ours) {
            EXPECT_EQ(ours, row.ours);
            EXPECT_NE(ours, theirs[i]) << "python3 now agrees: drop the override";
        } else {
            EXPECT_EQ(ours, theirs[i]);
        }
        // The 8-bit name is the same name.
        String ansi;
        // The expected 8-bit name is made here from the wide one, so the two fields cannot drift
        // apart, also for names with letters outside ASCII such as the one in the percent-encoded
        // row.
        wide_string_to_multibyte(email.filename_w, ansi, CP_ANSI_CODEPAGE, " ", 0);
        EXPECT_EQ(str(email.name), str(ansi));
    }
}

// Both fields are UTF-8, so that joined by a line break they have the form in which
// k_python_address reports an address.
struct Parsed {
    std::string name;
    std::string address;
};

// Our reading of one address header: encoded words decoded, then parsed.
Parsed our_address(const std::string& header)
{
    String text = s8(header);
    // Text without encoded words is read as UTF-8 here, not as Windows-1252 as in our_decoding(),
    // because one row holds raw UTF-8 in the name and the domain and the script decodes its items
    // that way too. The original header is converted anew into text, and parse_w gets UTF-16 on
    // both paths.
    if (!rfc2047_decode_1252(text, 0))
        string_to_wide(s8(header), text, CP_UTF8_CODEPAGE);
    EmailAddress a;
    a.parse_w(text);
    return {utf8_of(a.display_name), utf8_of(a.address)};
}

const char* const k_python_address =
    "from email.headerregistry import HeaderRegistry\n"
    "reg = HeaderRegistry()\n"
    "def work(items):\n"
    "    out = []\n"
    "    for i in items:\n"
    "        h = reg('To', i.decode('utf-8'))\n"
    "        a = h.addresses[0] if h.addresses else None\n"
    "        out.append(((a.display_name + '\\n' + a.addr_spec) if a else '\\n').encode('utf-8'))\n"
    "    return out\n";

TEST_F(HeaderPython, AddressesParseTheSame)
{
    // The raw UTF-8 domain is split after \xBC because a hex escape takes in all hex digits that
    // follow, and the c of "cher" is one.
    const std::vector<std::string> headers = {
        "\"John Smith\" <john.smith@example.com>",
        "John Smith <john.smith@example.com>",
        "john.smith@example.com",
        "<john.smith@example.com>",
        "\"Doe, Jane\" <jd@example.com>",
        "\"John \\\"JJ\\\" Doe\" <j@example.com>",
        "John (Johnny) Doe <j@example.com>",
        "\"john doe\"@example.com",
        "Ann <\"a b\"@example.com>",
        "Friends: ann@example.com;",
        "\"a@b\" <c@example.com>",
        "=?utf-8?q?J=C3=B6rg_M=C3=BCller?= <jm@example.com>",
        "=?iso-8859-1?q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
        "\"=?utf-8?b?SsO2cmc=?=\" <j@example.com>",
        "J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC" "cher.de>",
        "user@xn--bcher-kva.example",
    };
    std::vector<std::string> theirs;
    ASSERT_TRUE(run_python(k_python_address, headers, theirs));
    for (size_t i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE(headers[i]);
        const Parsed ours = our_address(headers[i]);
        EXPECT_EQ(ours.name + "\n" + ours.address, theirs[i]);
    }
}

TEST_F(HeaderPython, AddressListsReadAsPython)
{
    // The recipients of a list, as the list reader (with and without names)
    // and the list splitter give them, against python3's headerregistry:
    // display names, quoted strings and comments are never addresses, a
    // separator inside them separates nothing, a quoted local part and an
    // address literal are addresses.
    struct Row {
        // The addresses are compared as one text with a line for each, so their order and their
        // number are checked too.
        const char* list;
        const char* ours; // null: python3's addresses; else ours on purpose, one a line
        const char* note;
    };
    // For the group row all three addresses are expected, two from inside the group and one after
    // it, while the group's name must not appear. The empty group expects an empty text.
    static const Row k_rows[] = {
        {"\"x <y@z.example>\" <john@example.com>", nullptr, "an address inside a quoted name"},
        {"\"a@b.example\" <c@example.com>", nullptr, "a quoted name that looks like an address"},
        {"Jane (x@y.example) <j@example.com>", nullptr, "an address inside a comment"},
        {"x@example.com (old: y@example.org)", nullptr, "an address in a comment after the address"},
        {"\"john doe\"@example.com", nullptr, "a quoted local part"},
        {"Ann <\"a b\"@example.com>, \"j@d\"@example.com", nullptr, "quoted local parts in a list"},
        {"x@example.com (Doe, Jane)", nullptr, "a comma inside a comment"},
        {"John (Johnny, J.) Doe <j@example.com>, k@example.com", nullptr, "a comma inside a comment in the name"},
        {"(c, d) a@example.com", nullptr, "a comment first"},
        {"x@example.com (nested (a, b) c), y@example.com", nullptr, "nested comments"},
        {"x@example.com (a\\) b, c) , d@example.com", nullptr, "an escaped parenthesis"},
        {"\"Doe \\\"J, x\\\" y\" <jd@example.com>, e@example.com", nullptr, "escaped quotes in a name"},
        {"a@example.com, \"Doe, Jane\" <jd@example.com>, c@example.com", nullptr, "a comma inside a quoted name"},
        {"Friends: a@example.com, b@example.com;, c@example.com", nullptr, "a group"},
        {"b@[127.0.0.1], a@example.net", nullptr, "an address literal"},
        {"Bee <b@[IPv6:::1]>", nullptr, "an IPv6 address literal"},
        {"a@example.com,b@example.com", nullptr, "no blank after the comma"},
        {"\"\" <e@example.com>", nullptr, "an empty quoted name"},
        {"undisclosed-recipients:;", nullptr, "an empty group"},
        // Users separate addresses with ';' as with ','.
        {"a@example.com; b@example.com", "a@example.com\nb@example.com", "';' separates entries"},
    };
    std::vector<std::string> lists;
    for (const Row& row : k_rows)
        lists.push_back(row.list);
    std::vector<std::string> theirs;
    ASSERT_TRUE(run_python("from email.headerregistry import HeaderRegistry\n"
                           "reg = HeaderRegistry()\n"
                           "def work(items):\n"
                           "    return ['\\n'.join(a.addr_spec for a in reg('To', i.decode('utf-8')).addresses)"
                           ".encode('utf-8') for i in items]\n",
                           lists, theirs));
    // The addresses of the entries, one a line; an entry without one gives
    // an empty line.
    const auto addresses_of = [](const Vector<String>& entries) {
        // No entries at all and a single entry without an address both give an empty text, as
        // joining no addresses does in Python. Among other entries, one without an address adds a
        // line and makes the comparison fail.
        std::string out;
        for (int i = 0; i < entries.count; ++i)
            out += (i ? "\n" : "") + str(email_address_of(*entries.at(i)));
        return out;
    };
    for (size_t i = 0; i < lists.size(); ++i) {
        const Row& row = k_rows[i];
        SCOPED_TRACE(testing::Message() << row.note << ": " << row.list);
        const std::string expected = row.ours ? row.ours : theirs[i];
        if (row.ours) {
            EXPECT_NE(expected, theirs[i]) << "python3 now agrees: drop the override";
        }
        // The options decide how names are treated, and the expected addresses are the same for
        // the three combinations. Each gets its own vector, so that entries cannot pile up from
        // one call to the next.
        for (const int options : {0, int(ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES), int(ADDRESS_FIND_NAME)}) {
            Vector<String> found;
            address_list_parse(s8(row.list), found, options);
            EXPECT_EQ(addresses_of(found), expected) << "address_list_parse, options " << options;
        }
        Vector<String> entries;
        // The splitter is held to the same expectation as the parser, so the two cannot disagree
        // about where an entry ends.
        address_list_split(s8(row.list), entries);
        EXPECT_EQ(addresses_of(entries), expected) << "address_list_split";
    }
}

TEST_F(HeaderPython, AddressesRoundTripBothWays)
{
    std::mt19937 rng(5322);
    // The bounds take in the last of the 36 letters and digits. The array has a 37th element, the
    // closing zero, which must not get into an address.
    std::uniform_int_distribution<int> pick(0, 35);
    static const char k_local[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> names;
    std::vector<std::string> addresses;
    for (int i = 0; i < 120; ++i) {
        std::string name = random_text(rng, 3, i % 3 == 0);
        // One encoded word: python3 keeps the blank between two adjacent
        // words of a name, which RFC 2047 drops.
        while (name.size() > 40)
            name.resize(name.rfind(' ') == std::string::npos ? 40 : name.rfind(' '));
        // A comma at either end is enclosed in letters, so that it lies inside the name: ","
        // becomes "N,n". front() and back() are valid here because random_text never returns an
        // empty string.
        if (name.back() == ',' || name.front() == ',')
            name = "N" + name + "n";
        std::string local;
        // Gives one to nine characters, and every fourth address gets a dot in its local part as
        // well. The row number in the domain keeps the addresses distinct even when two local
        // parts come out alike.
        for (int k = 0; k < 1 + i % 9; ++k)
            local += k_local[pick(rng)];
        if (i % 4 == 1)
            local += ".x";
        names.push_back(name);
        addresses.push_back(local + "@mail" + std::to_string(i) + ".example.org");
    }

    // Ours read by python3.
    std::vector<std::string> ours;
    for (size_t i = 0; i < names.size(); ++i) {
        String header;
        // Name and address are put together first, in UTF-16, and then encoded as one header. The
        // encoder therefore has to find the name by itself and leave the address as it is.
        rfc2047_encode(email_address_format_w(utf16_of(names[i]), utf16_of(addresses[i]), String()), header);
        ours.push_back(str(header));
    }
    std::vector<std::string> theirs;
    ASSERT_TRUE(run_python(k_python_address, ours, theirs));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(ours[i]);
        EXPECT_EQ(theirs[i], names[i] + "\n" + addresses[i]);
    }

    // python3's (the SMTP policy's To line) read by us.
    std::vector<std::string> pairs;
    // The line break separates the two halves for the script, which unpacks exactly two values.
    // Neither half may contain one, or the split would raise an exception.
    for (size_t i = 0; i < names.size(); ++i)
        pairs.push_back(names[i] + "\n" + addresses[i]);
    std::vector<std::string> folded;
    // fold() returns the whole header line with its name and line ends. The script cuts off "To: "
    // and removes each CR LF, but keeps the blank that starts a continuation line, which unfolds
    // the header to a single line.
    ASSERT_TRUE(run_python("from email.headerregistry import Address\n"
                           "from email import policy\n"
                           "def work(items):\n"
                           "    out = []\n"
                           "    for i in items:\n"
                           "        name, spec = i.decode('utf-8').split('\\n')\n"
                           "        a = Address(display_name=name, addr_spec=spec)\n"
                           "        h = policy.SMTP.header_factory('To', [a]).fold(policy=policy.SMTP)\n"
                           "        out.append(h[len('To: '):].replace('\\r\\n', '').encode('ascii'))\n"
                           "    return out\n",
                           pairs, folded));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(folded[i]);
        // Encoded words are decoded before the address is parsed, so this checks both steps on
        // text that our own encoder did not write.
        const Parsed p = our_address(folded[i]);
        EXPECT_EQ(p.name, names[i]);
        EXPECT_EQ(p.address, addresses[i]);
    }
}

} // namespace
