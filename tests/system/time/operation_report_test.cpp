#include "system/time/kx_operation_report.h"

#include "core/runtime/kx_product.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "platform/time/pf_clock.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"
#include "tests/system/support/fake_ticks.h"

#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace kx;
using namespace kx::string_test;

namespace {

int64_t morning() { return 1772874902250ll; } // 2026-03-07 09:15:02.250 UTC
int64_t evening() { return 1798761599000ll; } // 2026-12-31 23:59:59 UTC

using test_world::ustr;

// A fixed product, a fixed wall clock in UTC and the test's own ticks.
class OperationReport : public fake_ticks::Fixture {
protected:
    void SetUp() override
    {
        fake_ticks::Fixture::SetUp();
        saved_product_ = product_info;
        product_info.product_name = "Ostrel";
        product_info.version_text = "21.0";
        zone_.set("UTC0");
        pf_clock_source_set(morning);
    }
    void TearDown() override
    {
        pf_clock_source_set(nullptr);
        product_info = saved_product_;
        fake_ticks::Fixture::TearDown();
    }

private:
    ProductInfo saved_product_;
    test_support::TimeZoneKeeper zone_;
};

TEST_F(OperationReport, HeaderNamesProductOperationAndTime)
{
    static const struct {
        const char* name;
        const char* second_line;
    } rows[] = {
        {"Send Operation", "Send Operation performed on 3/7/2026 9:15:02 a.m.\r\n"},
        // A name that ends its own line is followed by a capital P.
        {"Send Operation\r\n", "Send Operation\r\nPerformed on 3/7/2026 9:15:02 a.m.\r\n"},
        {"Receive\n", "Receive\nPerformed on 3/7/2026 9:15:02 a.m.\r\n"},
        {"", "Performed on 3/7/2026 9:15:02 a.m.\r\n"},
        {nullptr, "Performed on 3/7/2026 9:15:02 a.m.\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name ? r.name : "(null)");
        MemoryStream out;
        EXPECT_TRUE(operation_header(r.name, out));
        EXPECT_EQ(text(out.data), std::string("Ostrel 21.0 \r\n") + r.second_line);
    }

    pf_clock_source_set(evening);
    product_info.product_name = nullptr; // a blank stands for what is missing
    product_info.version_text = "";
    MemoryStream out;
    EXPECT_TRUE(operation_header("Test", out));
    EXPECT_EQ(text(out.data), "  \r\nTest performed on 12/31/2026 11:59:59 p.m.\r\n");
}

TEST_F(OperationReport, WideHeaderFlags)
{
    static const struct {
        uint32_t flags;
        const char* first_part;
    } rows[] = {
        {0, "Ostrel 21.0 \r\n"},
        {OPERATION_HEADER_NO_APP_NAME, "21.0 \r\n"},
        {OPERATION_HEADER_NO_VERSION, "Ostrel \r\n"},
        {OPERATION_HEADER_NO_APP_NAME | OPERATION_HEADER_NO_VERSION, "\r\n"},
        {OPERATION_HEADER_NO_LINE_END, "Ostrel 21.0 "},
        {OPERATION_HEADER_NO_APP_NAME | OPERATION_HEADER_NO_VERSION | OPERATION_HEADER_NO_LINE_END, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        MemoryStream out;
        EXPECT_TRUE(operation_header_w(u"Send Operation\r\n", out, r.flags));
        EXPECT_EQ(ustr(out.data), widen(std::string(r.first_part) + "Send Operation\r\nPerformed on 3/7/2026 9:15:02 a.m.\r\n"));
    }
    MemoryStream out;
    EXPECT_TRUE(operation_header_w(u"Caf\u00e9", out, OPERATION_HEADER_NO_APP_NAME | OPERATION_HEADER_NO_VERSION));
    EXPECT_EQ(ustr(out.data), u"\r\nCaf\u00e9 performed on 3/7/2026 9:15:02 a.m.\r\n");
}

TEST_F(OperationReport, HeaderRestartsTheStartTickUnlessTold)
{
    fake_ticks::now = 0xFFFFFF00u;
    MemoryStream out;
    operation_header("Send", out);
    fake_ticks::now = 0x100u; // across the wrap
    EXPECT_EQ(operation_elapsed(), 512u);
    operation_header_w(u"Send", out, OPERATION_HEADER_KEEP_START);
    EXPECT_EQ(operation_elapsed(), 512u);
    operation_header_w(u"Send", out, 0);
    EXPECT_EQ(operation_elapsed(), 0u);
    fake_ticks::now = 0x100u + 1500;
    String log;
    operation_completed_since_start_w(log);
    EXPECT_EQ(ustr(log), u"Operation completed: 3/7/2026 9:15:02 a.m.\r\nElapsed time: 1.5 seconds");
    operation_start();
    EXPECT_EQ(operation_elapsed(), 0u);
}

TEST_F(OperationReport, FooterTexts)
{
    String log = make("Sent 3 messages. \t\r\n \r\n");
    operation_completed_text(log, 100000);
    EXPECT_EQ(text(log), "Sent 3 messages.\r\n\r\n\r\nOperation completed: 3/7/2026 9:15:02 a.m.\r\n"
                         "Elapsed time: 1 minute, 40 seconds");

    String wide = make_w(u"Sent \r\n");
    operation_completed_text_w(wide, 1);
    EXPECT_EQ(ustr(wide), u"Sent \r\nOperation completed: 3/7/2026 9:15:02 a.m.\r\nElapsed time: 1 millisecond");
}

class IdleThread : public Thread {
protected:
    void run() override {}
};

TEST_F(OperationReport, WorkersStatusTextsUseTheReports)
{
    operation_reports_install();
    auto* t = new IdleThread;
    t->start_tick = fake_ticks::now - 2500;
    t->log_append("Server Test");
    t->status_append_cstr("done  ");
    t->log_completed();
    thread_report_hooks_set(nullptr, nullptr);
    String out;
    t->status_get(out);
    EXPECT_EQ(text(out), "Ostrel 21.0 \r\nServer Test performed on 3/7/2026 9:15:02 a.m.\r\n\r\n"
                         "done\r\n\r\n\r\nOperation completed: 3/7/2026 9:15:02 a.m.\r\nElapsed time: 2.5 seconds");
    t->release();
}

} // namespace
