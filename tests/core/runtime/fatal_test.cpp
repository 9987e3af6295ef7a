/*
 * Checks the text and exit code of the fatal-error routines, in narrow and UTF-16 form. Each call
 * runs in a death-test child process, where a handler prints the finished message to stderr for
 * the parent to match. Installing the handler inside the child leaves the parent's handler
 * untouched.
 */
#include "core/runtime/kx_fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using testing::HasSubstr;

void print_report(const char* message)
{
    // The length is printed too, so tests can detect a cut without matching the whole text.
    std::fprintf(stderr, "[report:%zu]%s[/report]", std::strlen(message), message);
}

void print_report_w(const char16_t* message)
{
    std::string ascii;
    for (; *message; ++message)
        ascii += *message < 0x80 ? static_cast<char>(*message) : '#';
    std::fprintf(stderr, "[wide]%s[/wide]", ascii.c_str());
}

TEST(FatalDeathTest, InternalFatalErrorNamesModuleAndLine)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            internal_fatal_error("kx_core", 12);
        },
        testing::ExitedWithCode(1), HasSubstr("[report:47]Internal Fatal Error\r\nModule: kx_core\r\nLine: 12[/report]"));
}

TEST(FatalDeathTest, LongMessagesAreCutAt4095Characters)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            std::string big(5000, 'x');
            fatal_error("%s", big.c_str());
        },
        testing::ExitedWithCode(1), HasSubstr("[report:4095]xxx"));
}

TEST(FatalDeathTest, TheI64SizePrefixIsUnderstood)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            fatal_error("Vector<%s>[%d]\r\nmax_index = %d; %I64d %I64u %I32d%%", "Var", 7, 6, -5000000000ll,
                        18000000000000000000ull, 42);
        },
        testing::ExitedWithCode(1),
        HasSubstr("Vector<Var>[7]\r\nmax_index = 6; -5000000000 18000000000000000000 42%[/report]"));
}

TEST(FatalDeathTest, WideFormatTakesWideAndNarrowTexts)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_w_set(print_report_w);
            fatal_error_w(u"Invalid command line switch:\r\n%s|%hs|%5d|%-4s|%.2s|%I64d|%x|%c|%3.1f", u"/zz", "narrow", 42,
                          u"ab", u"xyz", -7ll, 255u, u'Q', 2.25);
        },
        testing::ExitedWithCode(1),
        HasSubstr("[wide]Invalid command line switch:\r\n/zz|narrow|   42|ab  |xy|-7|ff|Q|2.2[/wide]"));
}

TEST(FatalDeathTest, WideMessagesAreCutToo)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_w_set(
                [](const char16_t* m) {
                    // Counted by hand because wcslen() expects wchar_t, which is wider than
                    // char16_t on Linux.
                    size_t n = 0;
                    while (m[n])
                        ++n;
                    std::fprintf(stderr, "[units:%zu]", n);
                });
            std::u16string big(5000, u'y');
            fatal_error_w(u"%s", big.c_str());
        },
        testing::ExitedWithCode(1), HasSubstr("[units:4095]"));
}

} // namespace
