/*
 * Pins down how RFC 2047 encoded words are read from and written to headers, with exact results
 * for short inputs and checked limits for long ones. Decoding turns 8-bit header text into UTF-16
 * in place; a table runs through decoded(), and separate tests cover refused input, the reported
 * charset and the default code page. Encoding is tested phrase by phrase, where addresses stay
 * outside the words, and for a whole text in one charset. Long results are cut apart by
 * words_of(), each word is measured and converted alone, and then the whole header goes back
 * through the decoder.
 */
#include "message/kx_encoded_words.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_transfer.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// The decoder works in place: s holds 8-bit text before the call and UTF-16 after it. ustr() fits
// only because a successful call widens the whole string, including the text outside the words.
std::u16string decoded(const std::string& text, int flags = 0)
{
    String s = s8(text);
    EXPECT_TRUE(rfc2047_decode_1252(s, flags)) << text;
    return ustr(s);
}

struct DecodeCase {
    const char* text;
    int flags;
    const char16_t* result;
};

// RFC 2047, section 8, and the edge cases of real headers.
TEST(Rfc2047Decode, Examples)
{
    static const DecodeCase k_cases[] = {
        {"(=?ISO-8859-1?Q?a?=)", 0, u"(a)"},
        {"(=?ISO-8859-1?Q?a?= b)", 0, u"(a b)"},
        {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", 0, u"(ab)"},
        {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", 0, u"(ab)"},
        {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", 0, u"(ab)"},
        {"(=?ISO-8859-1?Q?a_b?=)", 0, u"(a b)"},
        {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", 0, u"(a b)"},
        {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", 0, u"Keith Moore <moore@cs.utk.edu>"},
        {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>", 0, u"Keld J\u00F8rn Simonsen <keld@dkuug.dk>"},
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", 0, u"Andr\u00E9 Pirard <PIRARD@vm1.ulg.ac.be>"},
        {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
         0, u"If you can read this you understand the example."},
        {"Nathaniel Borenstein <nsb@thumper.bellcore.com> (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)", 0,
         u"Nathaniel Borenstein <nsb@thumper.bellcore.com> (\u05DD\u05D5\u05DC\u05E9 \u05DF\u05D1 "
         u"\u05D9\u05DC\u05D8\u05E4\u05E0)"},
        // Flag 1 keeps the blank between adjacent words.
        {"=?utf-8?q?a?= =?utf-8?q?b?=", 0, u"ab"},
        {"=?utf-8?q?a?= =?utf-8?q?b?=", RFC2047_KEEP_SPACE, u"a b"},
        {"=?iso-8859-1?q?caf=E9_noir?=", 0, u"caf\u00E9 noir"},
        {"=?utf-8?b?w6k=?=", 0, u"\u00E9"},
        {"=?UTF-7?Q?+AOk-t+AOk-?=", 0, u"\u00E9t\u00E9"},
        {"=?utf-8*en?q?caf=C3=A9?=", 0, u"caf\u00E9"},
        // An unknown charset widens each byte.
        {"=?x-unknown?q?=E9=80?=", 0, u"\u00E9\u0080"},
        // Base64 stops at a zero byte.
        {"=?utf-8?b?YQBi?=", 0, u"a"},
        // Text before a word is read in the default code page; after the
        // last word each byte is widened.
        {"\x80 =?utf-8?q?x?= \x80", 0, u"\u20AC x \u0080"},
        // A UTF-8 character split between two words comes out whole.
        {"=?utf-8?b?w6nw?= =?utf-8?b?n5iA?=", 0, u"\u00E9\U0001F600"},
        // A "=?" that starts no word does not hide the words after it.
        {"price =?x?Z?y?= =?utf-8?q?ok?=", 0, u"price =?x?Z?y?= ok"},
        {"a=?b c =?utf-8?q?ok?=", 0, u"a=?b c ok"},
        // Words in different charsets keep their own conversions.
        {"=?iso-8859-1?q?=E9?= =?iso-8859-7?q?=E1?=", 0, u"\u00E9\u03B1"},
        {"=?utf-8?q?" "?=x", 0, u"x"},
    };
    for (const DecodeCase& c : k_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decoded(c.text, c.flags), c.result);
    }
}

TEST(Rfc2047Decode, MalformedTextIsLeftUnchanged)
{
    static const char* const k_cases[] = {
        "plain text", "=?utf-8?x?abc?=", "=?utf-8?q?abc", "=?utf-8", "=?utf-8?q", "?= =?", "",
    };
    for (const char* c : k_cases) {
        SCOPED_TRACE(c);
        String s = s8(c);
        // The old content shows that a call that finds no word still empties the charset, so a
        // caller cannot take a leftover for an answer.
        String charset = s8("stale");
        EXPECT_FALSE(rfc2047_decode(s, 1252, &charset, 0));
        EXPECT_EQ(str(s), c);
        EXPECT_EQ(charset.length, 0);
    }
    // The word takes 13 characters, so this text has 16397 and is refused although its word is
    // well formed. Cut to 16384 below, it is accepted.
    std::string big = "=?utf-8?q?a?=" + std::string(16384, 'x');
    String s = s8(big);
    EXPECT_FALSE(rfc2047_decode_1252(s, 0));
    EXPECT_EQ(s.length, static_cast<int>(big.size()));
    big.resize(16384);
    s = s8(big);
    EXPECT_TRUE(rfc2047_decode_1252(s, 0));
}

TEST(Rfc2047Decode, ReportsTheFirstCharsetAsWritten)
{
    // The charset keeps its language suffix and its case, and the utf-8 of the second word must
    // not replace it. The blank after x stays, as it does not stand between two words.
    String s = s8("x =?ISO-8859-1*de?Q?a?= =?utf-8?q?b?=");
    String charset;
    ASSERT_TRUE(rfc2047_decode(s, 1252, &charset, 0));
    EXPECT_EQ(str(charset), "ISO-8859-1*de");
    EXPECT_EQ(ustr(s), u"x ab");
    // The default code page reads the text outside the words.
    String t = s8("\xE1 =?utf-8?q?b?=");
    ASSERT_TRUE(rfc2047_decode(t, 1253, nullptr, 0));
    EXPECT_EQ(ustr(t), u"\u03B1 b");
}

std::string encoded(const std::u16string& text)
{
    // Starting from a filled string checks that rfc2047_encode replaces the old content;
    // rfc2047_encode_to is the one that appends.
    String out = s8("stale");
    rfc2047_encode(s16(text), out);
    return str(out);
}

// Every encoded word of the text, each checked against the limits.
std::vector<std::string> words_of(const std::string& header)
{
    // Expects complete words with an upper-case B. The search for the closing mark starts behind
    // "?B?": in "=?utf-8?B?w6k=?=" that is at 7, the search starts at 10 and finds "?=" at 14,
    // which gives a word of 16 characters. The next search starts behind that mark.
    std::vector<std::string> words;
    for (size_t p = header.find("=?"); p != std::string::npos; p = header.find("=?", p + 2)) {
        const size_t q = header.find("?=", header.find("?B?", p) + 3);
        words.push_back(header.substr(p, q + 2 - p));
        p = q;
    }
    return words;
}

TEST(Rfc2047Encode, Phrases)
{
    // Quotes, parentheses, commas and the blank before an address stay outside the words, so a
    // reader can still split the header before it decodes anything.
    static const struct {
        const char16_t* text;
        const char* result;
    } k_cases[] = {
        {u"Ann Lee <al@example.com>", "Ann Lee <al@example.com>"},
        {u"Plain subject, nothing to do", "Plain subject, nothing to do"},
        {u"J\u00F6rg <j@example.com>", "=?UTF-8?B?SsO2cmc=?= <j@example.com>"},
        {u"\"J\u00F6rg M\u00FCller\" <j@example.com>", "\"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?=\" <j@example.com>"},
        {u"j@example.com (J\u00F6rg)", "j@example.com (=?UTF-8?B?SsO2cmc=?=)"},
        {u"J\u00F6rg <j@example.com>, Ann <a@example.com>; \u00C5sa <asa@example.com>",
         "=?UTF-8?B?SsO2cmc=?= <j@example.com>, Ann <a@example.com>; =?UTF-8?B?w4VzYQ==?= <asa@example.com>"},
        {u"Gr\u00FC\u00DFe, J\u00F6rg", "=?UTF-8?B?R3LDvMOfZQ==?=, =?UTF-8?B?SsO2cmc=?="},
        // Addresses keep the ANSI code page.
        {u"<\u00E5sa@example.com>", "<\xE5sa@example.com>"},
        {u"", ""},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(encoded(c.text), c.result);
    }
    String in_place = s16(u"J\u00F6rg <j@example.com>");
    rfc2047_encode_in_place(in_place);
    EXPECT_EQ(str(in_place), "=?UTF-8?B?SsO2cmc=?= <j@example.com>");
    String appended = s8("To: ");
    rfc2047_encode_to(s16(u"J\u00F6rg <j@example.com>"), appended);
    EXPECT_EQ(str(appended), "To: =?UTF-8?B?SsO2cmc=?= <j@example.com>");
}

TEST(Rfc2047Encode, LineBreaksInTheTextStartNoHeader)
{
    // A decoded header of a message being answered may hold CR LF; written
    // as they are they would start a header of their own.
    static const struct {
        // CR and LF each turn into one blank, which is why the results show two in a row.
        const char16_t* text;
        const char* result;
    } k_cases[] = {
        {u"Hi\r\nBcc: x@example.com", "Hi  Bcc: x@example.com"},
        {u"a@example.com\r\nBcc: b@example.com", "a@example.com  Bcc: b@example.com"},
        {u"J\u00F6rg\n <j@example.com>\r\n, Ann <a@example.com>",
         "=?UTF-8?B?SsO2cmc=?=  <j@example.com>  , Ann <a@example.com>"},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(encoded(c.text), c.result);
    }
}

TEST(Rfc2047Encode, LongPhrasesBecomeWordsOf75CharactersAtMostOnOneLine)
{
    std::u16string subject;
    // Each round adds 20 bytes of UTF-8, 600 in all. A word of 75 characters has 12 for its frame,
    // leaving room for 60 of Base64 or 45 bytes, so at least 14 words are needed and cuts fall at
    // many different places in the sequences.
    for (int i = 0; i < 30; ++i)
        subject += u"Gr\u00FC\u00DFe \U0001F600 \u4F60\u597D ";
    const std::string header = encoded(subject);
    EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
    const std::vector<std::string> words = words_of(header);
    ASSERT_GT(words.size(), 1u);
    std::string joined;
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        EXPECT_LE(w.size(), 75u);
        // Each word holds whole UTF-8 sequences: it converts alone.
        String bytes = s8(w.substr(10, w.size() - 12));
        base64_decode(bytes);
        String wide;
        ASSERT_TRUE(multibyte_to_wide(bytes.data, bytes.length, wide, CP_UTF8_CODEPAGE));
        EXPECT_FALSE(wide.contains_char_w(u'\uFFFD'));
        joined += str(bytes);
    }
    // The words decode back to the subject.
    String back = s8(header);
    ASSERT_TRUE(rfc2047_decode_1252(back, 0));
    std::u16string trimmed = subject;
    trimmed.pop_back(); // the last blank is not part of the phrase's words
    EXPECT_EQ(ustr(back).substr(0, trimmed.size()), trimmed);
}

TEST(HeaderEncodeWords, WholeTextInOneCharset)
{
    // The charset only labels bytes that are already in it: 0xE9 goes into the Base64 as it is.
    // Text that already holds an encoded word comes back unchanged, since a second wrapping would
    // show the reader the inner word as text.
    String t = s8("caf\xE9");
    header_encode_words(t, "iso-8859-1");
    EXPECT_EQ(str(t), "=?iso-8859-1?B?Y2Fm6Q==?=");
    String kept = s8("already =?utf-8?q?x?=");
    header_encode_words(kept, "utf-8");
    EXPECT_EQ(str(kept), "already =?utf-8?q?x?=");
    String empty;
    header_encode_words(empty, "utf-8");
    EXPECT_EQ(empty.length, 0);
    String w = s16(u"\u00E9t\u00E9");
    header_encode_words_utf8(w);
    EXPECT_EQ(str(w), "=?utf-8?B?w6l0w6k=?=");

    // A long text: words of at most 75 characters, never splitting a
    // sequence in UTF-8.
    std::u16string long_text;
    // Nine bytes a round make 360, which takes at least 8 words of 45 bytes.
    for (int i = 0; i < 40; ++i)
        long_text += u"\u00E9\u4F60\U0001F600";
    String l = s16(long_text);
    header_encode_words_utf8(l);
    const std::string header = str(l);
    for (const std::string& word : words_of(header)) {
        EXPECT_LE(word.size(), 75u);
        String bytes = s8(word.substr(10, word.size() - 12));
        base64_decode(bytes);
        String wide;
        ASSERT_TRUE(multibyte_to_wide(bytes.data, bytes.length, wide, CP_UTF8_CODEPAGE));
        EXPECT_FALSE(wide.contains_char_w(u'\uFFFD'));
    }
    String back = l;
    ASSERT_TRUE(rfc2047_decode_1252(back, 0));
    EXPECT_EQ(ustr(back), long_text);
}

} // namespace
