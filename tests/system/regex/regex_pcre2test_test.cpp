// Regex against pcre2test, PCRE2's own test program, in both widths: the
// same table of patterns, subjects, options and replacements goes through
// our Regex and through `pcre2test` (8-bit) and `pcre2test -16`, run with the
// limits every match of ours has, and the printed results must agree line
// for line. Every group is printed with the rest of the subject after it, so
// agreeing lines pin each group's start and end; compile errors agree in
// code, offset and message. Skipped when pcre2test is not installed.

#include "core/string/kx_string.h"
#include "system/regex/kx_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <gtest/gtest.h>

#include "tests/support/test_world.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

// pcre2test's modifier names for the compile options the table uses.
struct Modifier {
    uint32_t option;
    const char* name;
};
const Modifier k_compile_modifiers[] = {
    {PCRE2_CASELESS, "caseless"}, {PCRE2_MULTILINE, "multiline"}, {PCRE2_DOTALL, "dotall"},
    {PCRE2_EXTENDED, "extended"}, {PCRE2_UTF, "utf"},             {PCRE2_UCP, "ucp"},
    {PCRE2_UNGREEDY, "ungreedy"}, {PCRE2_ANCHORED, "anchored"},   {PCRE2_DOLLAR_ENDONLY, "dollar_endonly"},
    {PCRE2_LITERAL, "literal"},
};
const Modifier k_substitute_modifiers[] = {
    {PCRE2_SUBSTITUTE_GLOBAL, "global"},
    {PCRE2_SUBSTITUTE_EXTENDED, "substitute_extended"},
    {PCRE2_SUBSTITUTE_UNSET_EMPTY, "substitute_unset_empty"},
    {PCRE2_SUBSTITUTE_LITERAL, "substitute_literal"},
    {PCRE2_SUBSTITUTE_UNKNOWN_UNSET, "substitute_unknown_unset"},
};

// The limits of kx_regex.cpp, as pcre2test's subject modifiers.
const char* const k_limits = "match_limit=1000000,depth_limit=100000,heap_limit=65536";

struct Case {
    const char* pattern; // ASCII; PCRE2's own escapes stand for the rest
    uint32_t options;
    const char16_t* subject; // code points; below 256 unless the case is UTF
    int offset;
    // Substitution: the replacement (ASCII, no comma, not starting with
    // '['), or null for a plain match.
    const char* replacement = nullptr;
    uint32_t substitute = 0;
};

const Case k_cases[] = {
    {"(a)|(b)(c)?", 0, u"xxbz", 0},
    {"(a)|(b)(c)?", 0, u"zzz", 0},
    {"(a)|(b)(c)?", 0, u"bcab", 1},
    {"(a)|(b)(c)?", 0, u"bcab", 3},
    {"(a)|(b)(c)?", 0, u"bcab", 4},
    {"^(\\w+)\\s*=\\s*(.*?)\\s*$", PCRE2_MULTILINE, u"[s]\nkey = some value  \nx=1", 0},
    {"^(\\w+)\\s*=\\s*(.*?)\\s*$", PCRE2_MULTILINE, u"[s]\nkey = some value  \nx=1", 10},
    {"HELLO (world)?", PCRE2_CASELESS, u"say hello World!", 0},
    {"a.c", 0, u"ab\ncabc", 0},
    {"a.c", PCRE2_DOTALL, u"ab\ncabc", 0},
    {"a b  c # comment", PCRE2_EXTENDED, u"xabcx", 0},
    {"a+?(b*)", PCRE2_UNGREEDY, u"aaabb", 0},
    {"b", PCRE2_ANCHORED, u"ab", 0},
    {"b", PCRE2_ANCHORED, u"ab", 1},
    {"x$", PCRE2_DOLLAR_ENDONLY, u"x\n", 0},
    {"x$", 0, u"x\n", 0},
    {"(?<year>\\d{4})-(?<month>\\d\\d)", 0, u"on 2024-05-17", 0},
    {"(\\d+)(?=px)", 0, u"12em 34px", 0},
    {"(?<=\\$)\\d+", 0, u"cost $45", 0},
    {"\\bfoo\\b", 0, u"foobar foo", 0},
    {"(a|ab)(c|bcd)(d*)", 0, u"abcd", 0},
    {"()()()()()()()()()()(a)", 0, u"xa\\b", 0},
    {"\\x{e9}(.)", 0, u"caf\u00e9s \u00e9t\u00e9", 0},
    {"\\x{e9}+", PCRE2_CASELESS, u"x\u00c9\u00e9y", 0},
    {"\\x{263a}(.)", PCRE2_UTF, u"a\u263a\u00e9z", 0},
    {"(\\w+)$", PCRE2_UTF | PCRE2_UCP, u"d\u00e9j\u00e0 vu \u00e9t\u00e9", 0},
    {"[\\x{1f600}-\\x{1f64f}]+(.)", PCRE2_UTF, u"hi \U0001f600\U0001f601!", 0},
    {"\\x{3b1}+", PCRE2_UTF | PCRE2_CASELESS, u"\u0391\u03b1\u0391x", 0},
    {"", 0, u"", 0},
    {"x*", 0, u"", 0},
    {"(a+)+$", 0, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 0},
    // Every compiled pattern starts with a callout of ours, after the
    // leading settings: none of this may change what a pattern does.
    {"(*LIMIT_MATCH=10)(a+)+$", 0, u"aaaaaaaaaaaab", 0},
    {"(*UTF)(*NO_AUTO_POSSESS)(*CRLF)a+b|(c)$", 0, u"xaab c", 0},
    {"(*NO_START_OPT)(*NOTEMPTY)x*|(y)", 0, u"aay", 0},
    {"x|(b)(c)|(a)", 0, u"zabc", 0},
    {"\\Gab|(c)", 0, u"xxcab", 2},
    {"(?i)ab|cd", 0, u"xCDab", 0},
    {"a.c(", PCRE2_LITERAL, u"xabc a.c(y", 0},
    {"^(?:(\\d+)|(\\w+))(?1)?$", 0, u"12ab", 0},
    // Compile errors.
    {"*a", 0, u"", 0},
    {"(*UTF)*a", 0, u"", 0},
    {"(*UTF)(*UCP)a)b", 0, u"", 0},
    {"(*LIMIT_MATCH=)a", 0, u"", 0},
    {"(*BOGUS)a", 0, u"", 0},
    {"(*UTF", 0, u"", 0},
    {"(*UTF)(?", 0, u"", 0},
    {"a(b", 0, u"", 0},
    {"a)b", 0, u"", 0},
    {"[z-a]", 0, u"", 0},
    {"x{2,1}", 0, u"", 0},
    {"(?<n>a)(?<n>b)", 0, u"", 0},
    {"\\k", 0, u"", 0},
    {"a**", 0, u"", 0},
    {"(?<=a+)b", 0, u"", 0},
    // Substitutions.
    {"(b)", 0, u"abcb", 0, "<$1$1>", 0},
    {"(b)", 0, u"abcb", 0, "<$1$1>", PCRE2_SUBSTITUTE_GLOBAL},
    {"(b)", 0, u"abcb", 2, "_", PCRE2_SUBSTITUTE_GLOBAL},
    {"(x)", 0, u"abcb", 0, "<$1>", PCRE2_SUBSTITUTE_GLOBAL},
    {"o*", 0, u"foo bar", 0, "-", PCRE2_SUBSTITUTE_GLOBAL},
    {"(?<w>\\w+) (?<v>\\w+)", 0, u"hello big world", 0, "${v} ${w}", 0},
    {"(a)|(b)", 0, u"ab", 0, "${1:+one:two}", PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_EXTENDED},
    {"(a)|(b)", 0, u"ab", 0, "<$1>", PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNSET_EMPTY},
    {"(a)|(b)", 0, u"ab", 0, "<$1>", PCRE2_SUBSTITUTE_GLOBAL},
    {"b", 0, u"abcb", 0, "$0$$", PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_GLOBAL},
    {"(b)", 0, u"abc", 0, "${9}", 0},
    {"(b)", 0, u"abc", 0, "${9}", PCRE2_SUBSTITUTE_UNKNOWN_UNSET | PCRE2_SUBSTITUTE_UNSET_EMPTY},
    {"(b)", 0, u"abc", 0, "$", 0},
    {"\\x{e9}", PCRE2_UTF, u"\u00e9t\u00e9", 0, "E", PCRE2_SUBSTITUTE_GLOBAL},
    {"(a+)+$", 0, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 0, "x", 0},
};

// Code points from UTF-16 units (surrogate pairs joined).
std::vector<uint32_t> code_points(const char16_t* s, size_t n)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

std::vector<uint32_t> code_points_utf8(const char* s, size_t n)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string utf8(const std::vector<uint32_t>& cps)
{
    std::string out;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string hex(uint32_t c, bool braces)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, braces ? "\\x{%x}" : "\\x%02x", c);
    return buf;
}

// A text as pcre2test prints it.
std::string printed(const std::vector<uint32_t>& cps, bool utf)
{
    std::string out;
    for (uint32_t c : cps) {
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += hex(c, utf || c > 0xFF);
    }
    return out;
}

// A subject as a pcre2test data line: escapes for all but plain characters.
std::string data_line(const std::vector<uint32_t>& cps)
{
    std::string out;
    for (uint32_t c : cps) {
        if (c == '\\')
            out += "\\\\";
        else if (c > 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += hex(c, true);
    }
    return out;
}

std::string pattern_line(const Case& c)
{
    std::string out = std::string("/") + c.pattern + "/allaftertext";
    for (const Modifier& m : k_compile_modifiers)
        if (c.options & m.option)
            out += std::string(",") + m.name;
    return out;
}

std::string subject_line(const Case& c)
{
    std::string out = "    " + data_line(code_points(c.subject, std::char_traits<char16_t>::length(c.subject)));
    out += "\\=" + std::string(k_limits) + ",offset=" + std::to_string(c.offset);
    if (c.replacement) {
        out += std::string(",replace=") + c.replacement;
        for (const Modifier& m : k_substitute_modifiers)
            if (c.substitute & m.option)
                out += std::string(",") + m.name;
    }
    return out;
}

// pcre2test's result lines for each case, in table order; empty when it could
// not be run.
std::vector<std::vector<std::string>> run_pcre2test(bool wide)
{
    const std::string dir = test_world::temp_folder("pcre2test");
    if (dir.empty())
        return {};
    const std::string in = dir + "/cases.txt";
    const std::string out = dir + "/results.txt";
    {
        std::ofstream f(in);
        for (const Case& c : k_cases)
            f << pattern_line(c) << "\n" << subject_line(c) << "\n\n";
    }
    const std::string cmd = std::string("pcre2test -q ") + (wide ? "-16 " : "") + "'" + in + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream f(out);
    std::vector<std::vector<std::string>> results;
    std::vector<std::string> block;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty()) {
            if (!block.empty())
                results.push_back(block);
            block.clear();
            continue;
        }
        // The echoed pattern and subject lines are not results.
        if (line[0] == '/' || line.rfind("    ", 0) == 0)
            continue;
        block.push_back(line);
    }
    if (!block.empty())
        results.push_back(block);
    std::system(("rm -rf '" + dir + "'").c_str());
    return results;
}

std::string failure(int result, bool replacing)
{
    const std::string message = [&] {
        const String m = regex_error_message(result);
        return std::string(m.data ? m.data : "", static_cast<size_t>(m.length));
    }();
    // pcre2test names a replacement's errors with their place in the
    // replacement, which our output does not keep: only the code is compared.
    if (replacing && result != PCRE2_ERROR_MATCHLIMIT)
        return "Failed: error " + std::to_string(result);
    return "Failed: error " + std::to_string(result) + ": " + message;
}

// Our result lines for a case, printed as pcre2test prints them.
std::vector<std::string> ours(const Case& c, bool wide)
{
    const bool utf = (c.options & PCRE2_UTF) != 0;
    const std::vector<uint32_t> cps = code_points(c.subject, std::char_traits<char16_t>::length(c.subject));
    std::string narrow;
    for (uint32_t cp : cps)
        narrow += static_cast<char>(cp);
    if (utf)
        narrow = utf8(cps);
    const std::u16string wide_subject(c.subject);

    Regex re;
    std::string pattern = c.pattern;
    std::u16string pattern_w(pattern.begin(), pattern.end());
    const bool compiled = wide ? re.compile_w(pattern_w.c_str(), c.options) : re.compile(pattern.c_str(), c.options);
    if (!pattern.empty() && !compiled) {
        const String m = regex_error_message(re.error_code);
        return {"Failed: error " + std::to_string(re.error_code) + " at offset " + std::to_string(re.error_offset) +
                ": " + std::string(m.data, static_cast<size_t>(m.length))};
    }
    // pcre2test compiles an empty pattern like any other; Regex refuses it,
    // so the empty case is run as the equivalent "(?:)".
    if (pattern.empty()) {
        EXPECT_FALSE(compiled);
        EXPECT_EQ(re.error_code, 0);
        wide ? re.compile_w(u"(?:)", c.options) : re.compile("(?:)", c.options);
    }

    auto piece = [&](int start, int end) {
        if (wide)
            return printed(code_points(wide_subject.data() + start, static_cast<size_t>(end - start)), utf);
        if (utf)
            return printed(code_points_utf8(narrow.data() + start, static_cast<size_t>(end - start)), utf);
        std::vector<uint32_t> bytes;
        for (int i = start; i < end; ++i)
            bytes.push_back(static_cast<unsigned char>(narrow[static_cast<size_t>(i)]));
        return printed(bytes, utf);
    };
    const int total = wide ? static_cast<int>(wide_subject.size()) : static_cast<int>(narrow.size());

    if (c.replacement) {
        String out;
        const std::string r = c.replacement;
        const std::u16string rw(r.begin(), r.end());
        const int n = wide ? re.replace_w(nullptr, wide_subject.c_str(), KX_ALL, rw.c_str(), KX_ALL, out, c.offset,
                                          c.substitute)
                           : re.replace(nullptr, narrow.c_str(), KX_ALL, r.c_str(), KX_ALL, out, c.offset,
                                        c.substitute);
        if (n < 0)
            return {failure(n, true)};
        std::string text;
        if (wide)
            text = printed(code_points(out.data ? out.data_w() : u"", static_cast<size_t>(out.length / 2)), utf);
        else if (utf)
            text = printed(code_points_utf8(out.data ? out.data : "", static_cast<size_t>(out.length)), utf);
        else
            text = printed(std::vector<uint32_t>(reinterpret_cast<unsigned char*>(out.data),
                                                 reinterpret_cast<unsigned char*>(out.data) + out.length),
                           utf);
        return {std::string(n < 10 ? " " : "") + std::to_string(n) + ": " + text};
    }

    RegexMatch m;
    const int n = wide ? re.match_w(m, wide_subject.c_str(), KX_ALL, c.offset)
                       : re.match(m, narrow.c_str(), KX_ALL, c.offset);
    if (n == PCRE2_ERROR_NOMATCH)
        return {"No match"};
    if (n < 0)
        return {failure(n, false)};
    std::vector<std::string> lines;
    for (int g = 0; g < n; ++g) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d", g);
        const int start = m.start(g);
        if (start < 0) {
            lines.push_back(std::string(num) + ": <unset>");
            continue;
        }
        const int end = start + m.length(g);
        lines.push_back(std::string(num) + ": " + piece(start, end));
        lines.push_back(std::string(num) + "+ " + piece(end, total));
    }
    return lines;
}

bool pcre2test_present() { return std::system("command -v pcre2test >/dev/null 2>&1") == 0; }

void compare(bool wide)
{
    if (!pcre2test_present())
        GTEST_SKIP() << "pcre2test is not installed";
    const auto reference = run_pcre2test(wide);
    ASSERT_EQ(reference.size(), std::size(k_cases));
    for (size_t i = 0; i < std::size(k_cases); ++i) {
        const Case& c = k_cases[i];
        std::vector<std::string> expect = reference[i];
        // pcre2test answers a replacement's error with its place in the
        // replacement; keep the code alone, as ours carries it.
        if (c.replacement && expect.size() == 1 && expect[0].rfind("Failed: error ", 0) == 0 &&
            expect[0].find(" in replacement") != std::string::npos)
            expect[0] = expect[0].substr(0, expect[0].find(" at offset"));
        EXPECT_EQ(ours(c, wide), expect) << "case " << i << ": " << pattern_line(c) << "\n" << subject_line(c);
    }
}

TEST(RegexAgainstPcre2test, EightBit) { compare(false); }

TEST(RegexAgainstPcre2test, SixteenBit) { compare(true); }

} // namespace
