#include "message/kx_transfer_coding.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"

#include "tests/core/support/stream_test_support.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

using namespace std::string_literals;

std::string encoded(bool (*coder)(String&), const std::string& in)
{
    String s = s8(in);
    EXPECT_TRUE(coder(s));
    return str(s);
}

bool qp_decode_all(String& s) { return qp_decode(s); }
bool uudecode_all(String& s) { return uudecode(s); }
bool base64_wrapped(String& s) { return base64_encode(s, true); }

// ---------------------------------------------------------------------------
// Edge cases

TEST(TransferCoding, QuotedPrintableEncodes)
{
    const std::string letters80(80, 'a');
    const std::string line75(75, 'b');
    static const struct {
        std::string in, out;
    } rows[] = {
        {"a=b", "a=3Db"},
        {"x \r\n", "x=20\r\n"},
        {"x \t", "x=20=09"},
        {"x  \ny", "x=20=20\ny"},
        {".dot\r\n.", "=2Edot\r\n=2E"},
        {"a.b", "a.b"},
        {"\x7F\xE9\x01\tx", "=7F=E9=01\tx"},
        {letters80, std::string(75, 'a') + "=\r\naaaaa"},
        // Exactly 75: a soft break at its end, an empty line after it.
        {line75 + "\r\nz", line75 + "=\r\n\r\nz"},
        // An escape is never split: it moves whole to the next line.
        {std::string(73, 'c') + "=", std::string(73, 'c') + "=\r\n=3D"},
        {std::string(74, 'c') + "\xFF", std::string(74, 'c') + "=\r\n=FF"},
        {std::string(72, 'c') + "\xFF" + "dd", std::string(72, 'c') + "=FF=\r\ndd"},
        // A leading dot counts three characters, also after a soft break.
        {"." + std::string(73, 'e'), "=2E" + std::string(72, 'e') + "=\r\ne"},
        {std::string(75, 'f') + "." + std::string(3, 'g'), std::string(75, 'f') + "=\r\n=2Eggg"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(encoded(qp_encode, row.in), row.out);
    }
}

TEST(TransferCoding, QuotedPrintableDecodesBrokenMail)
{
    static const struct {
        std::string in, out;
    } rows[] = {
        {"a=3Db=\r\nc", "a=bc"},  {"a=ZZ", "a=ZZ"},      {"a=3db", "a=b"},       {"soft=\nbreak", "softbreak"},
        {"soft=\n\rbreak", "softbreak"}, {"a= \r\nb", "a= \r\nb"}, {"end=", "end="}, {"end=4", "end=4"},
        {"==41", "=A"},           {"=\r", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(encoded(qp_decode_all, row.in), row.out);
    }
}

TEST(TransferCoding, UuencodeAndBack)
{
    EXPECT_EQ(encoded(uuencode, "abc"), "#86)C");
    EXPECT_EQ(encoded(uuencode, ""), " ");
    EXPECT_EQ(encoded(uuencode, "\0\0\0"s), "#    ");
    const std::string line45(45, 'x');
    const std::string two = encoded(uuencode, line45 + "y");
    EXPECT_EQ(two.substr(0, 1), "M");
    EXPECT_EQ(two.substr(61, 2), "\r\n");
    EXPECT_EQ(two.substr(63), "!>0  "); // count 1, then one padded group

    EXPECT_EQ(encoded(uudecode_all, "#86)C"), "abc");
    EXPECT_EQ(encoded(uudecode_all, "#86)C\r\n`"), "abc");     // a back quote counts as 0
    EXPECT_EQ(encoded(uudecode_all, "#86)C\n#86)C\r"), "abcabc"); // LF and CR end lines too
    EXPECT_EQ(encoded(uudecode_all, "#86)C\r\n\r\n"), "abc");   // ends inside a group: no failure
    EXPECT_EQ(encoded(uudecode_all, "#86"), "");                // the text ends inside the first group
    String s = s8("#86)Cx");
    EXPECT_FALSE(uudecode(s));
    EXPECT_EQ(str(s), "#86)Cx");
}

TEST(TransferCoding, Base64EdgeCases)
{
    EXPECT_EQ(encoded([](String& s) { return base64_encode(s, false); }, "abc"), "YWJj");
    EXPECT_EQ(encoded([](String& s) { return base64_encode(s, false); }, "ab"), "YWI=");
    EXPECT_EQ(encoded([](String& s) { return base64_encode(s, false); }, "a"), "YQ==");
    const std::string w54 = encoded(base64_wrapped, std::string(54, 'z'));
    EXPECT_EQ(w54.size(), 74u);
    EXPECT_EQ(w54.substr(72), "\r\n");
    const std::string w57 = encoded(base64_wrapped, std::string(57, 'z'));
    EXPECT_EQ(w57.size(), 78u);
    EXPECT_EQ(w57.substr(72, 2), "\r\n");
    EXPECT_EQ(encoded([](String& s) { return base64_decode(s); }, "YW\r\nJj"), "abc");
    EXPECT_EQ(encoded([](String& s) { return base64_decode(s); }, "YQ==YWJj"), "a");
}

// Every decoder stops at its output limit and says so; below the limit it
// is as without one.
TEST(TransferCoding, DecodersKeepTheirOutputLimit)
{
    struct Case {
        const char* name;
        bool (*decode)(String&, int);
        std::string in, full;
    };
    const Case cases[] = {
        {"base64", base64_decode, "YWJjZGVm", "abcdef"},
        {"qp", qp_decode, "a=3Db=\r\ncde", "a=bcde"},
        {"septet", septet_decode, "\xB0\xD8\xCC\xB6\xA3\x95\xCC\xE7", "abcdefg"},
        {"uu", uudecode, "&86)C9&5F", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String all = s8(c.in);
        EXPECT_TRUE(c.decode(all, static_cast<int>(c.full.size())));
        EXPECT_EQ(str(all), c.full);
        String cut = s8(c.in);
        const bool ok = c.decode(cut, 3);
        EXPECT_FALSE(ok);
        // uudecode refuses the whole text, as it does a malformed one.
        EXPECT_EQ(str(cut), std::string(c.name) == "uu" ? c.in : c.full.substr(0, 3));
        String none = s8(c.in);
        EXPECT_FALSE(c.decode(none, 0));
    }
}

TEST(TransferCoding, SeptetDecode)
{
    // "abcdefg" packed by seven bits, each septet with its top bit set.
    String s = s8("\xB0\xD8\xCC\xB6\xA3\x95\xCC\xE7");
    EXPECT_TRUE(septet_decode(s));
    EXPECT_EQ(str(s), "abcdefg");
    // Other bytes are skipped, '=' ends the data, an incomplete group keeps
    // its complete bytes.
    String t = s8("\xB0 \r\n\xD8\xC0=\x96\x8B");
    EXPECT_TRUE(septet_decode(t));
    EXPECT_EQ(str(t), "ab");
    String u = s8("\xB0");
    EXPECT_TRUE(septet_decode(u));
    EXPECT_EQ(str(u), "");
}

TEST(TransferCoding, CharsetFamilies)
{
    EXPECT_TRUE(charset_is_utf16le("UTF-16"));
    EXPECT_FALSE(charset_is_utf16be("utf-16"));
    EXPECT_TRUE(charset_is_utf16be("unicodefffe"));
    EXPECT_TRUE(charset_is_utf8("Utf-8"));
    EXPECT_TRUE(charset_is_utf8("cp65001"));
    EXPECT_FALSE(charset_is_utf8(" utf-8"));
    EXPECT_FALSE(charset_is_utf8(""));
    EXPECT_FALSE(charset_is_utf8(nullptr));
    EXPECT_TRUE(charset_is_utf7("CSUNICODE11UTF7"));
    EXPECT_FALSE(charset_is_utf7("utf-8"));
    EXPECT_TRUE(charset_is_utf16le("iso-10646-ucs-2"));
}

TEST(TransferCoding, Utf8SequenceLengthCoversFourByteLeads)
{
    String s = s8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F");
    int columns = 0;
    EXPECT_EQ(utf8_sequence_length(s, 0, columns), 0);
    EXPECT_EQ(utf8_sequence_length(s, 1, columns), 2);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(utf8_sequence_length(s, 2, columns), 0); // a continuation byte
    EXPECT_EQ(utf8_sequence_length(s, 3, columns), 3);
    EXPECT_EQ(utf8_sequence_length(s, 6, columns), 4);
    EXPECT_EQ(utf8_sequence_length(s, 10, columns), 2); // cut at the end of the text
    EXPECT_EQ(utf8_sequence_length(s, 12, columns), 0);
    // The wrapper never breaks a line inside an emoji.
    String line = s8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    int pos = 0;
    EXPECT_TRUE(line.find_wrap_point(pos, 2, 0, utf8_sequence_length));
    EXPECT_EQ(pos % 4, 0);
}

TEST(TransferCoding, Utf7Conversions)
{
    String w;
    ASSERT_TRUE(utf7_to_wide(s8("Hi Mom -+Jjo--!"), w));
    EXPECT_EQ(std::u16string(w.data_w(), static_cast<size_t>(w.length / 2)), u"Hi Mom -\u263A-!");
    String t = s8("A+ImIDkQ.");
    ASSERT_TRUE(utf7_to_codepage(t, 1253)); // Greek: the not-equal sign is missing
    EXPECT_EQ(str(t), "A?\xC1.");
    String c = s8("caf\xE9 +1");
    ASSERT_TRUE(codepage_to_utf7(c, 1252));
    EXPECT_EQ(str(c), "caf+AOk +-1"); // a run ends without '-' before a blank
    String z;
    ASSERT_TRUE(wide_to_utf7(z, s16(u"a\0b"s)));
    EXPECT_EQ(str(z), "ab"); // zero bytes removed
}

TEST(TransferCoding, Base64ToAWriterMatchesInPlace)
{
    std::mt19937 rng(7);
    for (int n : {0, 1, 53, 54, 55, 54 * 256, 54 * 256 + 1, 54 * 700 + 13}) {
        SCOPED_TRACE(n);
        std::string data(static_cast<size_t>(n), '\0');
        for (char& c : data)
            c = static_cast<char>(rng());
        for (bool wrap : {false, true}) {
            MemoryStream m;
            ASSERT_TRUE(base64_encode_to(s8(data), m, wrap));
            String s = s8(data);
            base64_encode(s, wrap);
            EXPECT_EQ(str(m.data), str(s));
        }
    }
}

// The streaming decoder gives the bytes of the whole text's decoding,
// however the text reaches it: an '=' with its two hexadecimal digits or
// its soft break (and the break's partner) cut at any place, an '=' that
// ends the text, and texts longer than the decoder's own 64 KiB pieces.
TEST(TransferCoding, QuotedPrintableStreamedIsTheWholeTextsDecoding)
{
    std::mt19937 rng(5);
    std::string plain;
    while (plain.size() < 150000)
        plain += "caf\xE9 a=b \x80uro .dot x\t\r\n"[rng() % 24];
    const std::string big = encoded(qp_encode, plain);
    const struct {
        const char* note;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"escapes and a soft break", "a=3Db=\r\nc"},
        {"LF CR soft break", "a=\n\rb"},
        {"soft breaks of one byte", "a=\rb=\nc"},
        {"a break pair after a soft break's partner", "a=\r\n\r\nb"},
        {"not an escape", "a=ZZ=4x="},
        {"lower-case digits", "=e9=3d"},
        {"an '=' ends the text", "abc="},
        {"an '=' and one digit end the text", "abc=4"},
        {"a soft break ends the text", "abc=\r"},
        {"'=' runs", "==41===\r\n=="},
        {"150,000 bytes encoded", big},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string want = encoded(qp_decode_all, row.text);
        for (const int piece : {1, 2, 3, 5, 4096, 100000}) {
            SCOPED_TRACE(piece);
            stream_test::PieceReader in(row.text, piece, static_cast<unsigned>(piece));
            MemoryStream out;
            EXPECT_TRUE(qp_decode_stream(in, out));
            EXPECT_EQ(str(out.data), want);
        }
    }
    EXPECT_EQ(encoded(qp_decode_all, big), plain);
}

// A read that fails before the end and a write that is refused are
// failures.
TEST(TransferCoding, QuotedPrintableStreamedReportsFailures)
{
    const std::string text = encoded(qp_encode, std::string(100000, '\xE9'));
    {
        SCOPED_TRACE("the read fails part of the way");
        stream_test::PieceReader in(text, 5000, 1, 40001);
        MemoryStream out;
        EXPECT_FALSE(qp_decode_stream(in, out));
        // What was read, decoded as a text of its own.
        EXPECT_EQ(str(out.data), encoded(qp_decode_all, text.substr(0, 40001)));
    }
    {
        SCOPED_TRACE("the writer refuses");
        stream_test::PieceReader in(text, 70000, 2);
        stream_test::LimitedWriter out(1000);
        EXPECT_FALSE(qp_decode_stream(in, out));
        EXPECT_LE(out.taken.size(), 1000u);
    }
}

TEST(TransferCoding, WriteWstr2SkipsNullTexts)
{
    MemoryStream m;
    EXPECT_TRUE(m.write_wstr2(u"ab", nullptr));
    EXPECT_TRUE(m.write_wstr2(nullptr, u"c"));
    EXPECT_TRUE(m.write_wstr2(u"d", u"e"));
    EXPECT_EQ(std::u16string(m.data.data_w(), static_cast<size_t>(m.data.length / 2)), u"abcde");
}

// ---------------------------------------------------------------------------
// Against python3's binascii, both directions, on random data

std::vector<std::string> random_samples(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> samples;
    for (int n : {0, 1, 2, 3, 44, 45, 46, 74, 75, 76, 77, 150, 1000, 4096, 20000}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::string s(static_cast<size_t>(n), '\0');
            for (char& c : s) {
                const unsigned r = rng();
                // Binary, text-like with blanks and line ends, and dots at
                // line starts.
                static const char text_like[] = "abc xyz.\t=\r\n";
                c = kind == 0 ? static_cast<char>(r) : kind == 1 ? text_like[r % 12] : static_cast<char>(r % 3 == 0 ? '.' : r % 5 == 0 ? '\n' : 'a' + r % 26);
            }
            samples.push_back(s);
        }
    }
    return samples;
}

std::string from_hex(const std::string& h)
{
    std::string r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return r;
}

std::vector<std::string> run_lines(const std::string& script, const std::vector<std::string>& inputs)
{
    std::string in;
    for (const std::string& s : inputs)
        in += python_pipe::hex(s) + "\n";
    std::string out;
    if (!python_pipe::run(script, in, out))
        return {};
    std::vector<std::string> lines;
    std::istringstream is(out);
    std::string line;
    while (std::getline(is, line))
        lines.push_back(from_hex(line));
    return lines;
}

const char k_py_prelude[] = "import sys, binascii, base64\n"
                            "for l in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
                            "    d = bytes.fromhex(l)\n";

TEST(TransferCoding, AgreesWithPythonBinascii)
{
    const std::vector<std::string> samples = random_samples(2024);
    // Python encodes, we decode.
    const std::vector<std::string> b64 = run_lines(std::string(k_py_prelude) + "    print(base64.encodebytes(d).hex())\n", samples);
    if (b64.empty())
        GTEST_SKIP() << "python3 is not available";
    const std::vector<std::string> qp = run_lines(std::string(k_py_prelude) + "    print(binascii.b2a_qp(d, istext=False).hex())\n", samples);
    const std::vector<std::string> uu = run_lines(std::string(k_py_prelude) +
        "    print(b''.join(binascii.b2a_uu(d[i:i+45], backtick=False) for i in range(0, len(d), 45)).hex())\n", samples);
    ASSERT_EQ(b64.size(), samples.size());
    ASSERT_EQ(qp.size(), samples.size());
    ASSERT_EQ(uu.size(), samples.size());
    std::vector<std::string> ours_b64, ours_qp, ours_uu;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        String s = s8(b64[i]);
        base64_decode(s);
        EXPECT_EQ(str(s), samples[i]);
        s = s8(qp[i]);
        qp_decode(s);
        EXPECT_EQ(str(s), samples[i]);
        s = s8(uu[i]);
        EXPECT_TRUE(uudecode(s));
        EXPECT_EQ(str(s), samples[i]);
        ours_b64.push_back(encoded(base64_wrapped, samples[i]));
        ours_qp.push_back(encoded(qp_encode, samples[i]));
        ours_uu.push_back(samples[i].empty() ? "" : encoded(uuencode, samples[i]));
    }
    // We encode, python decodes.
    const std::vector<std::string> back_b64 = run_lines(std::string(k_py_prelude) + "    print(base64.b64decode(d).hex())\n", ours_b64);
    const std::vector<std::string> back_qp = run_lines(std::string(k_py_prelude) + "    print(binascii.a2b_qp(d).hex())\n", ours_qp);
    const std::vector<std::string> back_uu = run_lines(std::string(k_py_prelude) +
        "    print(b''.join(binascii.a2b_uu(x) for x in d.split(b'\\r\\n') if x).hex())\n", ours_uu);
    ASSERT_EQ(back_b64.size(), samples.size());
    ASSERT_EQ(back_qp.size(), samples.size());
    ASSERT_EQ(back_uu.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back_b64[i], samples[i]);
        EXPECT_EQ(back_qp[i], samples[i]);
        EXPECT_EQ(back_uu[i], samples[i]);
        // No quoted-printable line passes 76 characters.
        size_t start = 0;
        const std::string& q = ours_qp[i];
        for (size_t p = 0; p <= q.size(); ++p)
            if (p == q.size() || q[p] == '\r' || q[p] == '\n') {
                EXPECT_LE(p - start, 76u);
                start = p + 1;
            }
    }
}

} // namespace
