#include "core/string/kx_format.h"

#include "core/string/kx_cstr.h"
#include "platform/text/pf_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string narrow(const char* fmt, ...)
{
    static char buf[1024];
    va_list args;
    va_start(args, fmt);
    const int n = format_vbounded(buf, sizeof buf, fmt, args);
    va_end(args);
    return std::string(buf, static_cast<size_t>(n));
}

std::u16string wide(const char16_t* fmt, ...)
{
    static char16_t buf[1024];
    va_list args;
    va_start(args, fmt);
    const int n = format_vbounded_w(buf, 1024, fmt, args);
    va_end(args);
    return std::u16string(buf, static_cast<size_t>(n));
}

// The Windows C run time's size prefixes in their C99 spelling, for glibc.
std::string c99(const char* fmt)
{
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
            out += "ll", p += 2;
        else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
            p += 2;
        else if (p[0] == 'I')
            out += 'z';
        else
            out += *p;
    }
    return out;
}

std::string glibc(const char* fmt, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(buf, sizeof buf, c99(fmt).c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    return std::string(buf, static_cast<size_t>(n));
}

// 8-bit text read as Windows-1252.
std::u16string widen(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out += pf_cp1252_to_unicode(c);
    return out;
}

// The argument kinds of the comparison table.
enum class Kind { none, i, u, ll, ull, z, d, ld, s, c, star_i, star_prec_d };

struct Row {
    const char* fmt;
    Kind kind;
    long long i = 0;
    double d = 0;
    const char* s = nullptr;
    int star = 0;
};

// Calls f(format, arguments...) with the row's arguments typed as its kind
// says; texts go through text() first, so that the UTF-16 run can widen them.
template <class F, class T>
auto call(const Row& r, const char* fmt, F f, T text)
{
    switch (r.kind) {
    case Kind::none:
        return f(fmt);
    case Kind::i:
        return f(fmt, static_cast<int>(r.i));
    case Kind::u:
        return f(fmt, static_cast<unsigned>(r.i));
    case Kind::ll:
        return f(fmt, r.i);
    case Kind::ull:
        return f(fmt, static_cast<unsigned long long>(r.i));
    case Kind::z:
        return f(fmt, static_cast<size_t>(r.i));
    case Kind::d:
        return f(fmt, r.d);
    case Kind::ld:
        return f(fmt, static_cast<long double>(r.d));
    case Kind::s:
        return f(fmt, text(r.s));
    case Kind::c:
        return f(fmt, static_cast<int>(r.i));
    case Kind::star_i:
        return f(fmt, r.star, static_cast<int>(r.i));
    case Kind::star_prec_d:
        return f(fmt, r.star, r.d);
    }
    return f(fmt);
}

const Row k_table[] = {
    {"plain text", Kind::none},
    {"%d", Kind::i, 0},
    {"%d", Kind::i, -42},
    {"%d", Kind::i, INT_MIN},
    {"[%5d]", Kind::i, 42},
    {"[%-5d]", Kind::i, 42},
    {"[%05d]", Kind::i, -42},
    {"%+d", Kind::i, 7},
    {"[% d]", Kind::i, 7},
    {"%.3d", Kind::i, 7},
    {"[%.0d]", Kind::i, 0},
    {"[%08.3d]", Kind::i, 7},
    {"%i", Kind::i, 123},
    {"%u", Kind::u, 4294967295LL},
    {"%x", Kind::i, 255},
    {"%X", Kind::i, -1},
    {"%#x", Kind::u, 255},
    {"%#X", Kind::u, 0},
    {"%o", Kind::u, 8},
    {"%#o", Kind::u, 8},
    {"%08x", Kind::u, 0xBEEF},
    {"%I64d", Kind::ll, INT64_MIN},
    {"%I64u", Kind::ull, -1},
    {"%I64x", Kind::ll, 0x123456789ABCDEFLL},
    {"%-20I64d|", Kind::ll, -5},
    {"%lld", Kind::ll, 9000000000LL},
    {"%llu", Kind::ull, -2},
    {"%I32d", Kind::i, -5},
    {"%I32X", Kind::u, 0xCAFEBABELL},
    {"%Iu", Kind::z, 1234567890123LL},
    {"%zu", Kind::z, 42},
    {"%Id", Kind::z, -3},
    {"%hd", Kind::i, 70000},
    {"%hu", Kind::i, -1},
    {"%hhd", Kind::i, 300},
    {"%hhx", Kind::i, -1},
    {"%f", Kind::d, 0, 3.14159},
    {"%.2f", Kind::d, 0, 2.675},
    {"[%10.3f]", Kind::d, 0, -1.5},
    {"[%-10.3f]", Kind::d, 0, 1.5},
    {"[%010.2f]", Kind::d, 0, -3.5},
    {"%+f", Kind::d, 0, 0.0},
    {"%e", Kind::d, 0, 12345.678},
    {"%E", Kind::d, 0, 1e-300},
    {"%.0e", Kind::d, 0, 5.5},
    {"%g", Kind::d, 0, 0.0001},
    {"%G", Kind::d, 0, 1e-10},
    {"%#g", Kind::d, 0, 2.0},
    {"%.15g", Kind::d, 0, 0.1},
    {"%5.1f", Kind::d, 0, 9.96},
    {"%f", Kind::d, 0, 1e300},
    {"%a", Kind::d, 0, 1.0},
    {"%A", Kind::d, 0, -0.75},
    {"%f", Kind::d, 0, INFINITY},
    {"%F", Kind::d, 0, INFINITY},
    {"[%8f]", Kind::d, 0, -INFINITY},
    {"%f", Kind::d, 0, NAN},
    {"%lf", Kind::d, 0, 2.5},
    {"%Lf", Kind::ld, 0, 2.5},
    {"%s", Kind::s, 0, 0, "abc"},
    {"[%10s]", Kind::s, 0, 0, "abc"},
    {"[%-10s]", Kind::s, 0, 0, "abc"},
    {"[%.2s]", Kind::s, 0, 0, "abc"},
    {"[%5.1s]", Kind::s, 0, 0, "abc"},
    {"%s", Kind::s, 0, 0, "caf\xE9 \x80 5"},
    {"%s", Kind::s, 0, 0, ""},
    {"[%*d]", Kind::star_i, 42, 0, nullptr, 6},
    {"[%-*d]", Kind::star_i, 42, 0, nullptr, 6},
    {"[%*d]", Kind::star_i, 42, 0, nullptr, -6},
    {"[%.*f]", Kind::star_prec_d, 0, 3.14159, nullptr, 3},
    {"[%.*f]", Kind::star_prec_d, 0, 3.14159, nullptr, -1},
    {"%c", Kind::c, 'x'},
    {"[%3c]", Kind::c, 'x'},
    {"[%-3c]", Kind::c, 'x'},
    {"%%", Kind::none},
    {"a%%b%%", Kind::none},
    {"100%% of %d", Kind::i, 5},
};

TEST(Format, NarrowMatchesGlibcAfterTheSizeTranslation)
{
    auto text = [](const char* s) { return s; };
    for (const Row& r : k_table) {
        SCOPED_TRACE(r.fmt);
        const std::string ours = call(r, r.fmt, [](const char* f, auto... a) { return narrow(f, a...); }, text);
        const std::string theirs = call(r, r.fmt, [](const char* f, auto... a) { return glibc(f, a...); }, text);
        EXPECT_EQ(ours, theirs);
    }
}

TEST(Format, WideMatchesNarrowOnTheSameTable)
{
    std::deque<std::u16string> store;
    auto text = [&store](const char* s) {
        store.push_back(widen(s));
        return store.back().c_str();
    };
    for (const Row& r : k_table) {
        SCOPED_TRACE(r.fmt);
        const std::string expected = call(r, r.fmt, [](const char* f, auto... a) { return narrow(f, a...); }, [](const char* s) { return s; });
        const std::u16string fmt16 = widen(r.fmt);
        const std::u16string got = call(r, r.fmt, [&](const char*, auto... a) { return wide(fmt16.c_str(), a...); }, text);
        EXPECT_TRUE(got == widen(expected)) << expected;
    }
}

TEST(Format, TextConventionsOfTheWindowsRunTime)
{
    // 8-bit formats: S, C and the l / w sizes take UTF-16, written in
    // Windows-1252 with '?' for what it cannot hold (a pair is one).
    static const struct {
        const char* fmt;
        const char16_t* arg;
        const char* expected;
    } narrow_rows[] = {
        {"%S", u"\u20ACx\u00E9", "\x80x\xE9"},
        {"%ls", u"ab", "ab"},
        {"%ws", u"ab", "ab"},
        {"%S", u"\u4E2D|\U0001F600|\xD800", "?|?|?"},
        {"[%5S]", u"ab", "[   ab]"},
        {"[%-5S]", u"ab", "[ab   ]"},
        {"[%.1S]", u"\U0001F600z", "[?]"},
        {"%S", nullptr, "(null)"},
    };
    for (const auto& r : narrow_rows) {
        SCOPED_TRACE(r.fmt);
        EXPECT_EQ(narrow(r.fmt, r.arg), r.expected);
    }
    EXPECT_EQ(narrow("%hs|%hS", "ab", "cd"), "ab|cd");
    EXPECT_EQ(narrow("%C%lc%wc%hc%c", 0x20AC, 0xE9, 0x4E2D, 'h', 'c'), "\x80\xE9?hc");

    // UTF-16 formats: s and c take UTF-16, S, C and h take 8-bit text read
    // as Windows-1252.
    EXPECT_TRUE(wide(u"%s|%ls|%ws", u"\u20AC", u"\U0001F600", u"w") == u"\u20AC|\U0001F600|w");
    EXPECT_TRUE(wide(u"%S|%hs|%hS", "\x80\xE9", "h", "H") == u"\u20AC\u00E9|h|H");
    EXPECT_TRUE(wide(u"%c%C%hc%lc", 0x4E2D, '\x80', 'h', 0x20AC) == u"\u4E2D\u20ACh\u20AC");
    EXPECT_TRUE(wide(u"[%6S][%-4hs]", "ab", "c") == u"[    ab][c   ]");
    EXPECT_TRUE(wide(u"%s %S %.3s", nullptr, nullptr, nullptr) == u"(null) (null) (nu");

    // A null text is "(null)", cut by the precision like any text; the '0'
    // flag pads texts and characters with '0' (unless '-').
    EXPECT_EQ(narrow("[%s][%.3s][%8s]", nullptr, nullptr, nullptr), "[(null)][(nu][  (null)]");
    EXPECT_EQ(narrow("[%05s][%-05s][%03c]", "ab", "ab", 'x'), "[000ab][ab   ][00x]");
    EXPECT_TRUE(wide(u"[%05s]", u"ab") == u"[000ab]");

    // A zero character is written and counted.
    char buf[8];
    EXPECT_EQ(cstr_format(buf, sizeof buf, "a%cb", 0), 3);
    EXPECT_EQ(std::string(buf, 4), std::string("a\0b\0", 4));
}

TEST(Format, NumbersAsTheWindowsRunTimeTookThem)
{
    // long is 32 bits: the low half of what was passed, int or long.
    EXPECT_EQ(narrow("%ld %ld %lu %lx", 0x100000005L, -7, -1, 0xFFFFFFFFFL), "5 -7 4294967295 ffffffff");
    EXPECT_TRUE(wide(u"%ld", 0x1FFFFFFFFL) == u"-1");
    // Pointers: 16 upper-case digits, with width and '-'.
    int x = 0;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&x)));
    EXPECT_EQ(narrow("%p", static_cast<void*>(&x)), expected);
    EXPECT_EQ(narrow("%p|%18p|%-18p|", nullptr, reinterpret_cast<void*>(0xAB), reinterpret_cast<void*>(0xAB)),
              "0000000000000000|  00000000000000AB|00000000000000AB  |");
    EXPECT_TRUE(wide(u"%p", reinterpret_cast<void*>(0x1234)) == u"0000000000001234");
    EXPECT_TRUE(wide(u"%I64d %I64u %Id", INT64_MIN, UINT64_MAX, static_cast<size_t>(7)) ==
                u"-9223372036854775808 18446744073709551615 7");
}

TEST(Format, InvalidFormatsGiveAnEmptyText)
{
    static const char* const rows[] = {"%n", "ab%ncd", "%I64n", "%y", "%k", "abc%", "%5", "%-", "%1$d", "%Z", "%\xE9"};
    for (const char* f : rows) {
        SCOPED_TRACE(f);
        char buf[16] = "untouched";
        int sink = 0;
        EXPECT_EQ(cstr_format(buf, sizeof buf, f, &sink, 1), 0);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(sink, 0);
        char16_t wbuf[16] = u"untouched";
        const std::u16string wf = widen(f);
        EXPECT_EQ(wcstr_format_to(wbuf, 16, wf.c_str(), &sink, 1), 0);
        EXPECT_EQ(wbuf[0], 0);
        EXPECT_EQ(sink, 0);
    }
    char buf[4] = "xyz";
    EXPECT_EQ(cstr_format(buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
}

// Every cut keeps the start of the whole result and writes nothing past
// the buffer, also where a number or a text straddles the limit.
TEST(Format, CutResultsStayInsideTheBuffer)
{
    const char* fmt = "%s|%d|%.3f|%-6s|%08X|%S|%c%e";
    const std::u16string fmt16 = widen(fmt);
    const std::string full = narrow(fmt, "abc", -12345, 2.5, "xy", 0xBEEFu, u"wide", 'z', 1e100);
    const std::u16string full16 = wide(fmt16.c_str(), u"abc", -12345, 2.5, u"xy", 0xBEEFu, "wide", u'z', 1e100);
    ASSERT_TRUE(full16 == widen(full));
    for (int size = 1; size <= static_cast<int>(full.size()) + 2; ++size) {
        SCOPED_TRACE(size);
        std::vector<char> buf(static_cast<size_t>(size) + 8, '#');
        const int n = cstr_format(buf.data(), size, fmt, "abc", -12345, 2.5, "xy", 0xBEEFu, u"wide", 'z', 1e100);
        const size_t expected = std::min(full.size(), static_cast<size_t>(size) - 1);
        ASSERT_EQ(n, static_cast<int>(expected));
        EXPECT_EQ(std::string(buf.data(), expected), full.substr(0, expected));
        EXPECT_EQ(buf[expected], 0);
        EXPECT_EQ(std::string(buf.data() + size, 8), "########");

        std::vector<char16_t> wbuf(static_cast<size_t>(size) + 8, u'#');
        const int w = wcstr_format_to(wbuf.data(), size, fmt16.c_str(), u"abc", -12345, 2.5, u"xy", 0xBEEFu, "wide", u'z', 1e100);
        ASSERT_EQ(w, static_cast<int>(expected));
        EXPECT_TRUE(std::u16string(wbuf.data(), expected) == full16.substr(0, expected));
        EXPECT_EQ(wbuf[expected], 0);
        EXPECT_TRUE(std::u16string(wbuf.data() + size, 8) == u"########");
    }
}

TEST(Format, HugeWidthsAndPrecisionsAreCutNotFailed)
{
    static char buf[65536];
    static char16_t wbuf[65536];
    EXPECT_EQ(cstr_format(buf, 65536, "%70000d", 5), 65535);
    EXPECT_EQ(buf[0], ' ');
    EXPECT_EQ(cstr_format(buf, 65536, "%2147483647d|", 5), 65535);
    EXPECT_EQ(cstr_format(buf, 65536, "%-*d|", INT_MIN, 5), 65535);
    EXPECT_EQ(std::string(buf, 3), "5  ");
    EXPECT_EQ(cstr_format(buf, 65536, "%.100000f", 1.0), 65535);
    EXPECT_EQ(std::string(buf, 4), "1.00");
    EXPECT_EQ(cstr_format(buf, 65536, "%.*s", INT_MAX, "ab"), 2);
    EXPECT_EQ(wcstr_format_to(wbuf, 65536, u"%99999999s", u"x"), 65535);
    EXPECT_EQ(wcstr_format_to(wbuf, 65536, u"%.70000e", 3.0), 65535);
    EXPECT_TRUE(std::u16string(wbuf, 5) == u"3.000");
}

} // namespace
