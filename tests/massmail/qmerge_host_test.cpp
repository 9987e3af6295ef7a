// The send operation as its templates' sending host outside a run: no
// mailing is under way, so the sending functions say so as before, and the
// server table and the message being merged are asked for nothing.

#include "massmail_test_support.h"

#include "message/kx_email.h"
#include "qmerge/qmerge_interpreter.h"

#include <gtest/gtest.h>

#include <string>

using namespace massmail_test;

namespace {

struct Outcome {
    int status;
    std::string message;
    std::string log;
};

Outcome merge_text(SendOperation& op, const std::string& tmpl)
{
    op.log.collected.free();
    op.last_error_message.free();
    kx::String text = mm_string(tmpl);
    Outcome out;
    out.status = op.merge_part(QM_PART_TEXT_BODY, text, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    out.message = mm_text(op.last_error_message);
    out.log = mm_text(op.log.collected);
    return out;
}

} // namespace

TEST(QMergeHost, OutsideARunTheSendingFunctionsSayThereIsNoMailing)
{
    SendOperation op;
    op.log.collect();
    kx::SMTP_Server server;
    server.set(mm_string("smtp.example.test"), 25, 0, kx::String(), kx::String());
    op.smtp_servers.add(server);
    EXPECT_FALSE(op.mailing_active());
    const struct {
        const char* tmpl;
        int status;
        const char* message;
        const char* log; // a part of the log
    } cases[] = {
        {"[[email_send(\"a@example.test\", \"b@example.test\", \"hi\")]]", 0, "",
         ">email_send() failed: no mail session\r\n"},
        {"[[smtp_select(\"smtp.example.test\")]]", 1, "smtp_select() requires a mass mailing.",
         "smtp_select() requires a mass mailing.\r\n"},
        {"[[send_delay_utc(date_build(2030, 1, 2))]][[send_delay_local(date_build(2030, 1, 2))]]", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        const Outcome got = merge_text(op, c.tmpl);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.message, c.message);
        EXPECT_NE(got.log.find(c.log), std::string::npos) << got.log;
        if (c.status == 0) {
            EXPECT_EQ(got.log, c.log);
        }
    }
}

TEST(QMergeHost, TheServerTableIgnoresCaseAndNoMessageIsMergedBetweenMerges)
{
    SendOperation op;
    kx::SMTP_Server server;
    server.set(mm_string("Second.Example.Test"), 25, 0, kx::String(), kx::String());
    op.smtp_servers.add(server);
    EXPECT_TRUE(op.smtp_server_exists(mm_string("second.example.TEST")));
    EXPECT_FALSE(op.smtp_server_exists(mm_string("second.example")));
    EXPECT_FALSE(op.smtp_server_exists(kx::String()));
    // A message built earlier may be on a worker: it is left alone.
    kx::Email* last = op.email_new();
    EXPECT_FALSE(op.message_server_set(mm_string("Second.Example.Test")));
    EXPECT_FALSE(op.message_send_time_set(kx::DateTime(kx::DateTime::now_utc)));
    EXPECT_EQ(last->server_name.length, 0);
    EXPECT_TRUE(last->retry_time.date.is_invalid());
}
