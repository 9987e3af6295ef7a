/*
 * Drives the fatal-error reporting inside gtest death tests, since a report ends the process, and
 * checks the exit code and the text left on stderr. The product name, the installed boxes and the
 * registered callbacks are process-wide state, set up inside the statement block and so only in
 * the child; no test sees what another one installed. The callbacks write short markers to stderr,
 * which puts their order and number in the same output as the box.
 */
#include "system/errors/kx_fatal_box.h"

#include "core/runtime/kx_product.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

using namespace kx;

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

void first_callback(const char* m) { std::fprintf(stderr, "<first:%s>", m); }
void throwing_callback(const char*) { throw std::runtime_error("callback failed"); }
void second_callback(const char*) { std::fputs("<second>", stderr); }
void counting_callback(const char*) { std::fputc('.', stderr); }
void reporting_callback(const char*) { fatal_error("raised inside a callback"); }

TEST(FatalBoxDeathTest, BoxIsTitledWithTheProductName)
{
    // The message keeps its own \r\n between lines, while the title and the end of the message are
    // closed by a bare \n.
    EXPECT_EXIT(
        {
            product_info.product_name = "Ostrel";
            fatal_box_install();
            internal_fatal_error("kx_core", 12);
        },
        testing::ExitedWithCode(1),
        HasSubstr("FATAL ERROR - Ostrel\nInternal Fatal Error\r\nModule: kx_core\r\nLine: 12\n"));
}

TEST(FatalBoxDeathTest, BoxBeforeTheProgramNamedItselfStillReports)
{
    // The framework's product record is empty until the program fills it.
    EXPECT_EXIT(
        {
            product_info = ProductInfo{};
            fatal_box_install();
            fatal_error("too early");
        },
        testing::ExitedWithCode(1), HasSubstr("FATAL ERROR - \ntoo early\n"));
}

TEST(FatalBoxDeathTest, WideBoxIsTitledFatalError)
{
    // With both boxes installed a wide message takes the wide one, whose title leaves the product
    // name out although it is set. The text arrives as UTF-8: U+20AC becomes E2 82 AC.
    EXPECT_EXIT(
        {
            product_info.product_name = "Ostrel";
            fatal_box_install();
            fatal_box_install_w();
            fatal_error_w(u"caf\u00E9 %s", u"\u20AC");
        },
        testing::ExitedWithCode(1),
        AllOf(HasSubstr("FATAL ERROR\ncaf\xC3\xA9 \xE2\x82\xAC\n"), Not(HasSubstr("FATAL ERROR -"))));
}

TEST(FatalBoxDeathTest, WideMessageWithOnlyTheAnsiBoxIsConverted)
{
    // Without a wide box the text passes through the ANSI code page: U+00E9 survives, U+0416 has
    // no place there and turns into a question mark.
    EXPECT_EXIT(
        {
            product_info.product_name = "Ostrel";
            fatal_box_install();
            fatal_error_w(u"caf\u00E9 \u0416");
        },
        testing::ExitedWithCode(1), HasSubstr("FATAL ERROR - Ostrel\ncaf\xC3\xA9 ?\n"));
}

TEST(FatalBoxDeathTest, CallbacksRunInOrderAndAThrowingOneDoesNotStopTheReport)
{
    // The null callback leaves no trace, and the title ends after its dash because this child
    // never sets a product name.
    EXPECT_EXIT(
        {
            fatal_box_install();
            fatal_callback_add(first_callback);
            fatal_callback_add(throwing_callback);
            fatal_callback_add(nullptr);
            fatal_callback_add(second_callback);
            fatal_error("boom");
        },
        testing::ExitedWithCode(1), HasSubstr("<first:boom><second>FATAL ERROR - \nboom\n"));
}

TEST(FatalBoxDeathTest, AtMostAHundredCallbacksRunAndEachOnce)
{
    // A run uses up the callbacks it calls: of 150 the first run takes 100, the second the
    // remaining 50, and the third finds none.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 150; ++i)
                fatal_callback_add(counting_callback);
            fatal_callbacks_run("a");
            std::fputc('|', stderr);
            fatal_callbacks_run("b");
            std::fputc('|', stderr);
            fatal_callbacks_run("c");
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::MatchesRegex("^\\.{100}\\|\\.{50}\\|$"));
}

TEST(FatalBoxDeathTest, AFatalErrorInsideACallbackExitsWithoutABox)
{
    // The nested error ends the process at once with code 1, so neither message gets a box.
    EXPECT_EXIT(
        {
            fatal_box_install();
            fatal_callback_add(reporting_callback);
            fatal_error("first");
        },
        testing::ExitedWithCode(1), Not(HasSubstr("FATAL ERROR")));
}

} // namespace
