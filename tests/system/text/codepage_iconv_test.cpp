// Every byte of every single-byte code page the name table lists, read and
// written by our conversions, against glibc's iconv(3) reading the same
// byte. The one difference is Windows': Windows-1252 (and so the ANSI code
// page and US-ASCII, which read as 1252) maps the five bytes that code page
// leaves out to the C1 controls of the same number, where iconv refuses them.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "platform/text/pf_codepage.h"
#include "system/text/kx_codepage_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>
#include <vector>

using namespace kx;

namespace {

// iconv's reading of each byte alone: its unit, or U+FFFD when iconv
// refuses it. False when the code page is not single-byte (a byte begins a
// longer character, gives none, or more than one unit).
bool iconv_bytes(const char* name, char16_t table[256])
{
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool single = true;
    for (int b = 0; b < 256 && single; ++b) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char byte = static_cast<char>(b);
        char* in = &byte;
        size_t in_left = 1;
        char16_t out[4];
        char* o = reinterpret_cast<char*>(out);
        size_t o_left = sizeof out;
        if (iconv(cd, &in, &in_left, &o, &o_left) == static_cast<size_t>(-1)) {
            table[b] = 0xFFFD;
            single = errno == EILSEQ;
            continue;
        }
        iconv(cd, nullptr, nullptr, &o, &o_left);
        single = o_left == sizeof out - 2;
        table[b] = out[0];
    }
    iconv_close(cd);
    return single;
}

// iconv's bytes for one unit; empty when it refuses the unit.
std::string iconv_unit(const char* name, char16_t unit)
{
    iconv_t cd = iconv_open(name, "UTF-16LE");
    char* in = reinterpret_cast<char*>(&unit);
    size_t in_left = 2;
    char out[16];
    char* o = out;
    size_t o_left = sizeof out;
    std::string bytes;
    if (iconv(cd, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1))
        bytes.assign(out, sizeof out - o_left);
    iconv_close(cd);
    return bytes;
}

bool windows_1252_difference(int codepage, int byte)
{
    const bool reads_as_1252 = codepage == 1252 || codepage == 20127 || codepage == 0;
    return reads_as_1252 && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D);
}

TEST(CodePagesAgainstIconv, EverySingleByteCodePageByteByByte)
{
    std::vector<int> codepages{0};
    for (int i = 0; const CodepageName* e = codepage_name_entry(i); ++i)
        codepages.push_back(e->codepage);
    int checked = 0;
    for (const int codepage : codepages) {
        int real = codepage;
        codepage_resolve(real);
        const char* name = real == 1252 || real == 20127 ? "CP1252" : pf_codepage_iconv_name(real);
        char16_t expected[256];
        if (!name || !iconv_bytes(name, expected))
            continue; // multi-byte or unknown here: not a table
        SCOPED_TRACE(codepage);
        ++checked;
        std::string all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        String w;
        ASSERT_TRUE(multibyte_to_wide(all.data(), 256, w, codepage));
        ASSERT_EQ(w.length, 512);
        for (int b = 0; b < 256; ++b) {
            const char16_t ours = w.data_w()[b];
            if (windows_1252_difference(codepage, b)) {
                EXPECT_EQ(ours, static_cast<char16_t>(b)) << b;
                continue;
            }
            EXPECT_EQ(ours, expected[b]) << "byte " << b;
            if (ours == 0xFFFD)
                continue;
            // Writing the character gives iconv's byte for it (the lower
            // byte where a code page has two for one character).
            String out;
            ASSERT_TRUE(wide_to_multibyte(&ours, 1, out, codepage, "?", 0));
            ASSERT_EQ(out.length, 1) << b;
            const std::string theirs = iconv_unit(name, ours);
            ASSERT_EQ(theirs.size(), 1u) << b;
            EXPECT_EQ(out.data[0], codepage == 20127 && ours >= 0x80 ? '?' : theirs[0]) << "byte " << b;
        }
    }
    // The table holds 60 or more single-byte code pages glibc converts
    // (EBCDIC, DOS, Windows, ISO, KOI8, Macintosh).
    EXPECT_GE(checked, 60);
}

} // namespace
