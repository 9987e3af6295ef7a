#include "platform/runtime/pf_fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

void print_box(const char* message) { std::fprintf(stderr, "[box]%s[/box]\n", message); }
void print_box_w(const char16_t* message)
{
    std::fputs("[wide]", stderr);
    for (; *message; ++message)
        std::fprintf(stderr, "%04X ", static_cast<unsigned>(*message));
    std::fputs("[/wide]\n", stderr);
}
void run_callbacks(const char* message) { std::fprintf(stderr, "[callbacks]%s\n", message); }

// A handler that raises a second report while the first is shown.
void reentrant_box(const char* message)
{
    print_box(message);
    fatal_report("second");
}

// While its box is open, another thread raises a report of its own.
void box_then_worker_report(const char* message)
{
    print_box(message);
    std::thread([] { fatal_report("from the worker"); }).join();
}

TEST(PfFatalDeathTest, ReportRunsCallbacksThenShowsTheBoxAndExitsWithOne)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_box);
            pf_fatal_callbacks_runner_set(run_callbacks);
            fatal_report("broken");
        },
        testing::ExitedWithCode(1), HasSubstr("[callbacks]broken\n[box]broken[/box]"));
}

TEST(PfFatalDeathTest, WithoutHandlerNothingIsShown)
{
    EXPECT_EXIT(fatal_report("quiet"), testing::ExitedWithCode(1), Not(HasSubstr("quiet")));
}

TEST(PfFatalDeathTest, ReportDuringReportExitsWithoutASecondBox)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(reentrant_box);
            fatal_report("first");
        },
        testing::ExitedWithCode(1), testing::AllOf(HasSubstr("[box]first"), Not(HasSubstr("second"))));
}

TEST(PfFatalDeathTest, ReportOnAnotherThreadWhileTheBoxIsOpenOnlyExits)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(box_then_worker_report);
            fatal_report("first");
        },
        testing::ExitedWithCode(1), testing::AllOf(HasSubstr("[box]first"), Not(HasSubstr("from the worker"))));
}

TEST(PfFatalDeathTest, WideReportGoesToTheWideHandler)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_box);
            pf_fatal_handler_w_set(print_box_w);
            pf_fatal_callbacks_runner_set(run_callbacks);
            fatal_report_w(u"\u20ACx");
        },
        testing::ExitedWithCode(1), testing::AllOf(HasSubstr("[wide]20AC 0078 [/wide]"), Not(HasSubstr("[callbacks]"))));
}

TEST(PfFatalDeathTest, WideReportFallsBackToTheAnsiHandler)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_box);
            fatal_report_w(u"caf\u00E9 \u0416");
        },
        testing::ExitedWithCode(1), HasSubstr("[box]caf\xE9 ?[/box]"));
}

TEST(PfFatal, FlagsStartClearAndRunning)
{
    EXPECT_FALSE(fatal_in_progress());
    EXPECT_TRUE(running_flag_get());
}

} // namespace
