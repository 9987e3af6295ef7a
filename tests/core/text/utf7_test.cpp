// UTF-7 (code page 65000) against RFC 2152's examples, and against Debian's
// Python utf-7 codec on random text: each side reads what the other wrote.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf7.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace kx;

namespace {

std::u16string from_utf7(const std::string& bytes)
{
    String w;
    EXPECT_TRUE(multibyte_to_wide(bytes.data(), static_cast<int>(bytes.size()), w, CP_UTF7_CODEPAGE));
    return std::u16string(w.data_w() ? w.data_w() : u"", static_cast<size_t>(w.length / 2));
}

std::string to_utf7(const std::u16string& text)
{
    String out;
    EXPECT_TRUE(wide_to_multibyte(text.data(), static_cast<int>(text.size()), out, CP_UTF7_CODEPAGE, "?", 0));
    return out.data ? std::string(out.data, static_cast<size_t>(out.length)) : std::string();
}

TEST(Utf7, ReadsTheExamplesOfRfc2152)
{
    static const struct {
        const char* utf7;
        std::u16string text;
    } rows[] = {
        {"A+ImIDkQ.", u"A\u2262\u0391."},
        {"Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},
        {"+ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
        {"Item 3 is +AKM-1.", u"Item 3 is \u00A31."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.utf7);
        EXPECT_EQ(from_utf7(r.utf7), r.text);
    }
}

TEST(Utf7, WritesSetDDirectlyAndTheRestInBase64)
{
    static const struct {
        std::u16string text;
        const char* utf7;
    } rows[] = {
        // RFC 2152's examples; '!' (set O) goes into base64, as Windows writes it.
        {u"A\u2262\u0391.", "A+ImIDkQ."},
        {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
        {u"Item 3 is \u00A31.", "Item 3 is +AKM-1."},
        {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},
        {u"1+1", "1+-1"},
        {u"a\tb\r\n(c), 'd'/e:f?", "a\tb\r\n(c), 'd'/e:f?"},
        {u"\u00E9", "+AOk-"},             // the end of the text closes the run
        {u"\u00E9 x", "+AOk x"},           // a blank needs no mark
        {u"\U0001F600", "+2D3eAA-"},       // a pair is two units in the run
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.utf7);
        EXPECT_EQ(to_utf7(r.text), r.utf7);
        EXPECT_EQ(from_utf7(r.utf7), r.text);
    }
}

TEST(Utf7, ReadsLeniently)
{
    static const struct {
        std::string utf7;
        std::u16string text;
    } rows[] = {
        {"+-", u"+"},
        {"+", u""},                           // an empty run at the end
        {"+AOk", u"\u00E9"},                  // a run the text ends
        {"+AOl-", u"\u00E9"},                 // bits left over are dropped
        {"a+AOk!b", u"a\u00E9!b"},            // a run ends at any other byte
        {"x\xE9y", u"x\uFFFDy"},              // 8-bit bytes are no characters
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"#[]~\\", u"#[]~\\"},                 // ASCII outside set D as itself
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.utf7);
        EXPECT_EQ(from_utf7(r.utf7), r.text);
    }
}

// Random text across ASCII (with set O and '+'), Latin, Greek, CJK and
// characters beyond the BMP.
std::u16string random_text(std::mt19937& rng, int chars)
{
    static const char32_t ranges[][2] = {{0x20, 0x7E}, {0x09, 0x0A}, {0xA0, 0x17F}, {0x391, 0x3C9},
                                         {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0x1F300, 0x1F64F}};
    std::uniform_int_distribution<int> pick(0, 6);
    std::u16string s;
    for (int i = 0; i < chars; ++i) {
        const auto& r = ranges[pick(rng)];
        const char32_t c = std::uniform_int_distribution<char32_t>(r[0], r[1])(rng);
        if (c >= 0x10000) {
            s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            s += static_cast<char16_t>(c);
        }
    }
    return s;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Utf7, RoundTripsWithDebiansPythonCodec)
{
    const char* python = "/usr/bin/python3";
    if (!std::ifstream(python).good())
        GTEST_SKIP() << "no " << python;
    const std::string dir = test_world::temp_folder("utf7");
    ASSERT_FALSE(dir.empty());
    std::mt19937 rng(2152);
    // Our UTF-7 of each text, and the text as UTF-16 LE, one pair of files
    // per text; Python checks ours and writes its own for us to read.
    constexpr int k_texts = 40;
    std::u16string texts[k_texts];
    for (int t = 0; t < k_texts; ++t) {
        texts[t] = random_text(rng, 1 + t * 7);
        const std::string base = dir + "/" + std::to_string(t);
        write_file(base + ".ours", to_utf7(texts[t]));
        write_file(base + ".utf16", std::string(reinterpret_cast<const char*>(texts[t].data()), texts[t].size() * 2));
    }
    const std::string script =
        "import sys\n"
        "d, n = sys.argv[1], int(sys.argv[2])\n"
        "bad = 0\n"
        "for t in range(n):\n"
        "    text = open(f'{d}/{t}.utf16', 'rb').read().decode('utf-16-le')\n"
        "    if open(f'{d}/{t}.ours', 'rb').read().decode('utf-7') != text:\n"
        "        bad += 1; print('python reads ours differently:', t)\n"
        "    open(f'{d}/{t}.python', 'wb').write(text.encode('utf-7'))\n"
        "sys.exit(1 if bad else 0)\n";
    write_file(dir + "/check.py", script);
    const std::string command = std::string(python) + " " + dir + "/check.py " + dir + " " + std::to_string(k_texts);
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (int t = 0; t < k_texts; ++t) {
        SCOPED_TRACE(t);
        const std::string theirs = read_file(dir + "/" + std::to_string(t) + ".python");
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(from_utf7(theirs), texts[t]);
    }
}

} // namespace
