#include "core/text/kx_transfer.h"

#include "core/text/kx_domain.h"
#include "core/string/kx_string.h"
#include "platform/runtime/pf_alloc.h"

#include "tests/core/support/stream_test_support.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

std::string encoded(const std::string& s, bool wrap)
{
    String t = make(s);
    EXPECT_TRUE(base64_encode(t, wrap));
    return text(t);
}

std::string decoded(const std::string& s)
{
    String t = make(s);
    EXPECT_TRUE(base64_decode(t));
    return text(t);
}

// "xxx" encodes as "eHh4".
std::string xs_encoded(int groups)
{
    std::string s;
    for (int i = 0; i < groups; ++i)
        s += "eHh4";
    return s;
}

TEST(Base64, Encode)
{
    const struct {
        std::string in;
        bool wrap;
        std::string out;
    } rows[] = {
        {"", false, ""},
        {"a", false, "YQ=="},
        {"ab", false, "YWI="},
        {"abc", false, "YWJj"},
        {std::string("\xff\xfe\x00", 3), false, "//4A"},
        {std::string(54, 'x'), true, xs_encoded(18) + "\r\n"},
        {std::string(57, 'x'), true, xs_encoded(18) + "\r\n" + "eHh4"},
        {std::string(57, 'x'), false, xs_encoded(19)},
        {std::string(108, 'x'), true, xs_encoded(18) + "\r\n" + xs_encoded(18) + "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.out);
        EXPECT_EQ(encoded(row.in, row.wrap), row.out);
    }
}

TEST(Base64, Decode)
{
    static const struct {
        std::string in, out;
    } rows[] = {
        {"YW\r\nJj", "abc"},
        {"YQ==YWJj", "a"},
        {"YWI=", "ab"},
        {"YWJj=YWJj", "abc"},
        {" Y*W-J.j ", "abc"},
        {"Y", ""},
        {"YW", "a"},
        {"", ""},
        {"=YWJj", ""},
        {"//4A", std::string("\xff\xfe\x00", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(decoded(row.in), row.out);
    }
}

TEST(Base64, RoundTripsRandomBytes)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 400; ++n) {
        std::string s(static_cast<size_t>(n), '\0');
        for (auto& c : s)
            c = static_cast<char>(rng());
        SCOPED_TRACE(n);
        EXPECT_EQ(decoded(encoded(s, false)), s);
        EXPECT_EQ(decoded(encoded(s, true)), s);
    }
}

// The streaming decoder gives the bytes of the whole text's decoding,
// however the text reaches it: the reader's pieces of 1 byte up to more than
// the decoder's own 64 KiB, groups, padding and line breaks cut anywhere.
TEST(Base64, StreamedDecodingIsTheWholeTextsDecoding)
{
    std::mt19937 rng(11);
    std::string big(200000, '\0');
    for (char& c : big)
        c = static_cast<char>(rng());
    const std::string big_wrapped = encoded(big, true);
    const struct {
        const char* note;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"groups across line breaks", "YW\r\nJj"},
        {"padding ends it", "YQ==YWJj"},
        {"a stop in a group", "YWJj=YWJj"},
        {"characters outside the alphabet", " Y*W-J.j "},
        {"an unfinished group", "YWJjY"},
        {"a stop first", "=YWJj"},
        {"200,000 random bytes in lines", big_wrapped},
        {"the same without its line breaks", encoded(big, false)},
        {"a stop past the first 64 KiB", big_wrapped.substr(0, 90001) + "=" + big_wrapped.substr(90001)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string want = decoded(row.text);
        for (const int piece : {1, 3, 7, 4096, 100000}) {
            SCOPED_TRACE(piece);
            stream_test::PieceReader in(row.text, piece, static_cast<unsigned>(piece));
            MemoryStream out;
            EXPECT_TRUE(base64_decode_stream(in, out));
            EXPECT_EQ(text(out.data), want);
        }
        // The decoder itself, given the text in random cuts.
        Base64Decoder d;
        std::string got;
        for (size_t at = 0; at < row.text.size();) {
            const size_t n = std::min(row.text.size() - at, static_cast<size_t>(1 + rng() % 9));
            std::string bytes(n * 3 / 4 + 3, '\0');
            int used = 0;
            const int w = d.decode(reinterpret_cast<const unsigned char*>(row.text.data() + at), static_cast<int>(n),
                                   reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), used);
            got.append(bytes.data(), static_cast<size_t>(w));
            at += n;
        }
        EXPECT_EQ(got, want);
    }
}

// A read that fails before the end and a write that is refused are
// failures; what was decoded before them has been written.
TEST(Base64, StreamedDecodingReportsFailures)
{
    std::string data(100000, 'x');
    const std::string text64 = encoded(data, true);
    {
        SCOPED_TRACE("the read fails part of the way");
        stream_test::PieceReader in(text64, 5000, 1, 40000);
        MemoryStream out;
        EXPECT_FALSE(base64_decode_stream(in, out));
        EXPECT_EQ(text(out.data), decoded(text64.substr(0, 40000)));
    }
    {
        SCOPED_TRACE("the writer refuses");
        stream_test::PieceReader in(text64, 70000, 2);
        stream_test::LimitedWriter out(1000);
        EXPECT_FALSE(base64_decode_stream(in, out));
        EXPECT_LE(out.taken.size(), 1000u);
    }
    {
        SCOPED_TRACE("a stop ends the reading, not as a failure");
        stream_test::PieceReader in("YWJj=" + text64, 3, 3);
        MemoryStream out;
        EXPECT_TRUE(base64_decode_stream(in, out));
        EXPECT_EQ(text(out.data), "abc");
    }
}

TEST(TextToUtf8, ConvertsFromTheCodePage)
{
    String s = make("gr\xfc\xdf \x80");
    EXPECT_TRUE(text_to_utf8(s, 1252));
    EXPECT_EQ(text(s), "gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
    String ansi = make("\xe9");
    EXPECT_TRUE(text_to_utf8(ansi, 0));
    EXPECT_EQ(text(ansi), "\xc3\xa9");
    // UTF-8 is left as it is, even when it is not valid.
    String same = make("\xc3\xa9\xff");
    EXPECT_TRUE(text_to_utf8(same, 65001));
    EXPECT_EQ(text(same), "\xc3\xa9\xff");
}

TEST(TextToUtf8, KeepsToTheLimit)
{
    // Six bytes of Windows-1252 give ten of UTF-8.
    static const struct {
        int codepage;
        std::string in;
        int max_out;
        bool ok;
        const char* note;
    } rows[] = {
        {1252, "gr\xfc\xdf \x80", 10, true, "exactly at the limit"},
        {1252, "gr\xfc\xdf \x80", 9, false, "one byte over"},
        {1252, std::string(100000, '\x80'), 300000, true, "three bytes a character"},
        {1252, std::string(100000, '\x80'), 100000, false, "more characters than the limit"},
        {1200, std::string("\xac\x20\xac\x20", 4), 5, false, "UTF-16 source"},
        {65001, "caf\xc3\xa9", 5, true, "UTF-8 as it is"},
        {65001, "caf\xc3\xa9", 4, false, "UTF-8 already too long"},
        {4711, "abc", KX_ALL, false, "a refused code page"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        String s = make(row.in);
        EXPECT_EQ(text_to_utf8(s, row.codepage, row.max_out), row.ok);
        if (!row.ok)
            EXPECT_EQ(text(s), row.in); // a failure leaves the text as it came
        else
            EXPECT_LE(s.length, row.max_out);
    }
}

// Decoding needs no memory, or fails with false when it cannot have it;
// it never ends the program.
void* always_fail(void*, size_t) { return nullptr; }

TEST(Transfer, DecodingWithoutMemory)
{
    // Large enough that the decoded text would give memory back.
    std::string bytes(6000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    String b64 = make(bytes);
    ASSERT_TRUE(base64_encode(b64, true));
    String cp = make(std::string(3000, '\xe9'));

    pf_realloc_hook_set(always_fail);
    const bool decoded = base64_decode(b64);
    const bool converted = text_to_utf8(cp, 1252);
    pf_realloc_hook_set(nullptr);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(text(b64), bytes);
    EXPECT_FALSE(converted);
    EXPECT_EQ(text(cp), std::string(3000, '\xe9'));
}

TEST(Domains, Related)
{
    static const struct {
        const char* a;
        const char* b;
        bool related;
    } rows[] = {
        {"mail.example.com", "example.com", true},
        {"example.com", "MAIL.Example.COM", true},
        {"Example.com", "example.COM", true},
        {"xexample.com", "example.com", false},
        {"example.com", "example.org", false},
        {"", "example.com", false},
        {"example.com", "", false},
        {nullptr, "example.com", false},
        {"a.b.example.com", "b.example.com", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a ? row.a : "(null)") + " / " + row.b);
        EXPECT_EQ(domains_related(row.a, row.b), row.related);
    }
}

} // namespace
