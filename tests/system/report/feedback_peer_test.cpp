// The feedback form against the harness's HTTP server (tests/peers/httpd.py,
// /post/KEY keeps what was posted, /posted/KEY gives it back): the form that
// python3's e-mail parser reads back field by field, anonymous feedback,
// an aborted upload, and a failed post with no address to fall back on.
// The e-mail fallback against the harness's SMTP recorder (tests/peers/
// smtpd.py): the message python3 reads back, and a cancelled delivery.

#include "system/report/kx_feedback.h"

#include "message/kx_email.h"
#include "net/kx_http_request.h"
#include "net/kx_mail_sender.h"
#include "net/kx_smtp.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/net/net_windows_fake.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/system/report/feedback_support.h"
#include "tests/system/report/python_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace kx;
using namespace report_test;

namespace {

class FeedbackPeer : public ReportTest {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ReportTest::SetUp();
        ASSERT_TRUE(peers.ok()) << peers.error;
    }

    std::string http(const std::string& path) const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path; }
    static std::string key(const char* name) { return std::string(name) + "-" + std::to_string(::getpid()); }

    // The fields last posted under key, as python3 reads them.
    std::vector<Field> posted(const std::string& k) const
    {
        String form;
        const int code = http_request(&form, 0, str(http("/posted/" + k)), nullptr, nullptr);
        EXPECT_EQ(code, 200);
        // The type it was posted under comes back as the answer's; the
        // client's own form text names the same boundary.
        return python_form("multipart/form-data; boundary=AaB03x", text(form));
    }
};

std::string expected_report()
{
    String report;
    system_report_append(report);
    return text(report);
}

TEST_F(FeedbackPeer, ThePostIsAFormPythonReadsBack)
{
    const std::string k = key("signed");
    feedback_form_url_set(str(http("/post/" + k)));
    feedback_support_address_set(String()); // the post must carry it alone
    // The dialog hands the message over as UTF-16; it goes out as UTF-8, its
    // end trimmed and its line breaks CR LF.
    const std::u16string message = u"Caf\u00e9 \u20ac works.\nSecond line\r\n\n  \n";
    EXPECT_FALSE(feedback_button_run(owner(), FEEDBACK_BUTTON_SEND, str("me@example.test"), wide(message)));
    EXPECT_EQ(windows(), std::vector<std::string>{"message Contact Us|Your message was successfully delivered to "
                                                  "Quorvanta Corporation.  We will respond soon.  Thank you!"});

    const std::vector<Field> fields = posted(k);
    ASSERT_EQ(fields.size(), 4u) << (fields.empty() ? "" : fields[0].value);
    EXPECT_EQ(fields[0].name, "from");
    EXPECT_EQ(fields[0].value, "me@example.test");
    EXPECT_EQ(fields[1].name, "body");
    EXPECT_EQ(fields[1].value, "Caf\xC3\xA9 \xE2\x82\xAC works.\r\nSecond line\r\n\r\n" + expected_report());
    EXPECT_EQ(fields[2].name, "subject");
    EXPECT_EQ(fields[2].value, "Feedback - " + text(product_summary_line()));
    EXPECT_EQ(fields[3].name, "headers");
    EXPECT_EQ(fields[3].value, "Content-Type: text/plain;charset=\"utf-8\"\r\n");
    EXPECT_TRUE(opened().empty());
}

TEST_F(FeedbackPeer, AnonymousFeedbackHasAnEmptyFromAndTheNoReplyThanks)
{
    const std::string k = key("anonymous");
    EXPECT_FALSE(feedback_send(owner(), String(), str("   "), str(http("/post/" + k)), String()));
    EXPECT_EQ(windows(), std::vector<std::string>{
                             "message Contact Us|Your message was successfully delivered to Quorvanta Corporation.  "
                             "You will not receive a reply since no email address was entered.\r\n\r\nWe appreciate "
                             "the use of your time to send this feedback.  Keep it coming!"});
    const std::vector<Field> fields = posted(k);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].name, "from");
    EXPECT_EQ(fields[0].value, "");
    // A message of blanks is sent: its blanks trimmed away.
    EXPECT_EQ(fields[1].value, "\r\n\r\n" + expected_report());
}

bool g_cancel_next = false;

const HttpProgressDialogCalls k_cancelling_dialog = {
    [](WindowBase*, const char* title, const char* t, const Icon*, uint32_t flags) -> void* {
        shown().lines.push_back(std::string("progress ") + title + "|" + t + "|" + std::to_string(flags));
        return &g_cancel_next;
    },
    [](void*, const char*) {},
    [](void*, double) { return g_cancel_next; },
    [](void*) { return g_cancel_next; },
    [](void*) { shown().lines.push_back("progress closed"); },
};

TEST_F(FeedbackPeer, AnAbortedUploadShowsTheDialogAgain)
{
    const HttpProgressDialogCalls* old = http_progress_dialog_set(&k_cancelling_dialog);
    g_cancel_next = true;
    // The server trickles its answer, so the dialog's cancel comes first.
    const bool again = feedback_send(owner(), str("me@example.test"), str("hello"),
                                     str(http("/trickle/200?ms=50")), str("help@example.test"));
    http_progress_dialog_set(old);
    EXPECT_TRUE(again);
    // The dialog over the top (flags 0xC0), then nothing but its closing:
    // no thanks, no e-mail fallback.
    EXPECT_EQ(windows(), (std::vector<std::string>{"progress Contact Us|Sending Feedback...|192", "progress closed"}));
}

TEST_F(FeedbackPeer, AFailedPostWithoutSupportAddressClosesTheDialog)
{
    EXPECT_FALSE(feedback_send(owner(), str("me@example.test"), str("hello"), str(http("/status/500")), String()));
    EXPECT_TRUE(windows().empty());
}

// --- the e-mail fallback ---------------------------------------------------------

// What the fallback's sender looked like before the test aimed it at the
// recorder: the mandatory-direct option and the message's own request for
// direct delivery.
struct MailSeen {
    int calls = 0;
    int32_t options = -1;
    bool direct_delivery = false;
    int recipients = 0;
    int smtp_port = 0;
};

MailSeen& mail_seen()
{
    static MailSeen s;
    return s;
}

// Direct delivery goes to port 25 of the support domain's mail servers; the
// recorder listens elsewhere, so the test hands the message to it as the
// configured server instead.
void aim_at_recorder(MailSender& sender)
{
    MailSeen& seen = mail_seen();
    seen.calls++;
    seen.options = sender.options;
    seen.direct_delivery = sender.message()->direct_delivery;
    seen.recipients = sender.message()->recipients.count;
    sender.options = 0;
    sender.message()->direct_delivery = false;
    sender.connection.server_add(str("127.0.0.1"), static_cast<uint32_t>(seen.smtp_port), 0, String(), String());
    sender.connection.helo_domain = str("client.example.test");
    sender.connection.socket.timeout_ms = 10000;
}

// python3's reading of a recorded message: "name value" lines of
// hexadecimal text for the headers asked, the body's charset and its
// decoded text.
std::vector<Field> python_message(const std::string& data)
{
    return python_fields("import sys, email, email.policy\n"
                         "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
                         "assert not m.defects, m.defects\n"
                         "for n in (\"From\", \"To\", \"Subject\", \"X-Quorvanta-Internal\"):\n"
                         "    print(n.encode().hex(), str(m[n] or \"\").encode().hex())\n"
                         "print(b\"charset\".hex(), m.get_content_charset().encode().hex())\n"
                         "print(b\"text\".hex(), m.get_content().encode().hex())\n",
                         data);
}

class FeedbackMailPeer : public FeedbackPeer {
protected:
    void SetUp() override
    {
        FeedbackPeer::SetUp();
        mail_seen() = MailSeen{};
        mail_seen().smtp_port = peers.port("SMTP_PORT");
        ASSERT_NE(mail_seen().smtp_port, 0);
        old_hook_ = feedback_mail_hook_set(aim_at_recorder);
    }
    void TearDown() override
    {
        feedback_mail_hook_set(old_hook_);
        FeedbackPeer::TearDown();
    }

private:
    FeedbackMailHook old_hook_ = nullptr;
};

TEST_F(FeedbackMailPeer, AFailedPostGoesByMailToTheSupportAddress)
{
    const struct {
        const char* sender;  // typed
        const char* from;    // null: the support address
        const char* thanks_start;
    } cases[] = {
        {"me@example.test", "me@example.test", "We will respond soon."},
        {"", nullptr, "You will not receive a reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        net_fake::FakeNetWindows boxes;
        const std::string support = test_support::unique_address("feedback");
        const std::string from = c.from ? c.from : support;
        // The endpoint fails with 500: the same text goes by mail.
        EXPECT_FALSE(feedback_send(owner(), str(c.sender), str("Caf\xC3\xA9 is broken.\nPlease help.\n"),
                                   str(http("/status/500")), str(support)));
        EXPECT_EQ(mail_seen().options, static_cast<int32_t>(DELIVER_DIRECT_ONLY));
        EXPECT_TRUE(mail_seen().direct_delivery);
        EXPECT_EQ(mail_seen().recipients, 1);

        const auto got = test_support::recorded_messages(peers.value("SMTP_DIR"), support);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].envelope.find("\"mail_from\": \"" + from + "\""), std::string::npos) << got[0].envelope;
        const std::vector<Field> fields = python_message(got[0].data);
        ASSERT_EQ(fields.size(), 6u) << (fields.empty() ? got[0].data : fields[0].value);
        EXPECT_EQ(fields[0].value, from);
        EXPECT_EQ(fields[1].value, support);
        EXPECT_EQ(fields[2].value, "Feedback - " + text(product_summary_line()));
        EXPECT_EQ(fields[3].value, "1");
        EXPECT_EQ(fields[4].value, "utf-8");
        std::string body = fields[5].value;
        for (size_t at; (at = body.find("\r\n")) != std::string::npos;)
            body.erase(at, 1);
        std::string report = expected_report();
        for (size_t at; (at = report.find("\r\n")) != std::string::npos;)
            report.erase(at, 1);
        EXPECT_EQ(body, "Caf\xC3\xA9 is broken.\nPlease help.\n\n" + report);

        // The sender's own success box, with the form's thanks.
        ASSERT_EQ(net_fake::state().boxes.size(), 1u);
        EXPECT_EQ(net_fake::state().boxes[0].kind, NET_BOX_SUCCESS);
        EXPECT_NE(net_fake::state().boxes[0].text.find(c.thanks_start), std::string::npos)
            << net_fake::state().boxes[0].text;
        EXPECT_TRUE(windows().empty());
    }
}

TEST_F(FeedbackMailPeer, ACancelledDeliveryShowsTheDialogAgain)
{
    net_fake::FakeNetWindows boxes;
    net_fake::state().cancel_progress = true;
    const std::string support = test_support::unique_address("feedback-cancel");
    // No endpoint: straight to the mail, which the user cancels.
    EXPECT_TRUE(feedback_send(owner(), str("me@example.test"), str("hello"), String(), str(support)));
    EXPECT_EQ(mail_seen().calls, 1);
    ASSERT_EQ(net_fake::state().boxes.size(), 1u);
    EXPECT_EQ(net_fake::state().boxes[0].kind, NET_BOX_ABORTED);
    EXPECT_TRUE(test_support::recorded_messages(peers.value("SMTP_DIR"), support).empty());
}

} // namespace
