// "Contact Us" against the harness's peers, through the dialog: what was
// typed goes out as the form post that the HTTP server keeps (read back
// with python3), an anonymous send thanks with the no-reply text, a failing
// post falls back to mail at the SMTP recorder with the internal header,
// and an aborted upload brings the form back with its text.

#include "dialogs/kx_system_service_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "core/runtime/kx_product.h"
#include "message/kx_email.h"
#include "net/kx_http_request.h"
#include "net/kx_mail_sender.h"
#include "net/kx_smtp.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_feedback.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/system/report/python_fields.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;
using report_test::Field;

String str(const std::string& s) { return String::from_cstr(s.c_str()); }

// The mail hook is handed nothing but the sender, so the recorder's port reaches it through this
// global; SetUp fills it before it sets the hook.
int g_smtp_port = 0;
void aim_at_recorder(MailSender& sender)
{
    // Direct delivery would go to the support domain's port 25: the
    // recorder stands in as the configured server.
    sender.options = 0;
    sender.message()->direct_delivery = false;
    sender.connection.server_add(str("127.0.0.1"), uint32_t(g_smtp_port), 0, String(), String());
    sender.connection.helo_domain = str("client.example.test");
    sender.connection.socket.timeout_ms = 10000;
}

// Plays two parts: its address is the non-null handle that the first call below returns, and its
// value is the answer of the two calls that return bool. It outlives a test, so the one that sets
// it puts it back to false.
bool g_cancel = false;
// Stands in for the upload's progress dialog without showing anything. Both calls with a bool
// result answer g_cancel, so the abort is reported whether the upload announces progress or just
// asks.
const HttpProgressDialogCalls k_cancelling_dialog = {
    [](WindowBase*, const char*, const char*, const Icon*, uint32_t) -> void* { return &g_cancel; },
    [](void*, const char*) {},
    [](void*, double) { return g_cancel; },
    [](void*) { return g_cancel; },
    [](void*) {},
};

// Lets the real dialog talk to the local HTTP and SMTP peers. Product texts, mail hook, form URL
// and support address are process-wide, so SetUp and TearDown bracket them, while a test sets just
// the URL or address it needs.
class ContactUsPeer : public PromptTest {
public:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        // The base comes first because the clock and sleep put back below are the ones it
        // replaced, held in previous_clock and previous_sleep.
        PromptTest::SetUp();
        // The server answers in real time: on the test clock each of the
        // request loop's short sleeps counts without waiting, and a loaded
        // machine's slow answer would pass the request's time-outs at once.
        pf_tick_source_set(previous_clock);
        pf_sleep_hook_set(previous_sleep);
        // A fatal failure in SetUp makes gtest skip the test body, so without peers no dialog is
        // run, and the message carries their error.
        ASSERT_TRUE(peers.ok()) << peers.error;
        saved = product_info;
        product_info.product_name = "Ostrel";
        product_info.company_name = "Quorvanta Corporation";
        product_info.maker_short_name = "Quorvanta";
        product_info.support_invitation = "If you need assistance or have a suggestion, please let us know!";
        product_info.feedback_header = "X-Quorvanta-Internal: 1";
        system_service_windows_install();
        g_smtp_port = peers.port("SMTP_PORT");
        old_hook = feedback_mail_hook_set(aim_at_recorder);
    }
    void TearDown() override
    {
        // Undone before the base's TearDown, so that no later test mails to the recorder or sees
        // the product texts of this one.
        feedback_mail_hook_set(old_hook);
        system_service_windows_uninstall();
        feedback_form_url_set(String());
        feedback_support_address_set(String());
        product_info = saved;
        PromptTest::TearDown();
    }

    std::string http(const std::string& path) const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path; }
    // The process id keeps runs apart on a server that holds earlier posts: in process 4321
    // "contact" becomes "contact-4321".
    static std::string key(const char* name) { return std::string(name) + "-" + std::to_string(::getpid()); }
    // Reads back under /posted/ what a test sent to /post/ with the same key. The parser is told
    // the boundary AaB03x, so the form has to be posted with that one for its fields to come
    // apart. The status check is an EXPECT because gtest's ASSERT cannot be used in a function
    // that returns a value; callers therefore assert the field count before they index.
    std::vector<Field> posted(const std::string& k) const
    {
        String form;
        EXPECT_EQ(http_request(&form, 0, str(http("/posted/" + k)), nullptr, nullptr), 200);
        return report_test::python_form("multipart/form-data; boundary=AaB03x", narrow(form));
    }

    // Runs the dialog: the first showing gets the texts and Send, a second
    // one (the dialog back) is read and cancelled.
    void send(const std::string& email, const std::string& body)
    {
        runs = 0;
        body_again.clear();
        g_on_shown = [&](WindowBase& win) {
            auto* d = dynamic_cast<FeedbackDialog*>(&win);
            ASSERT_NE(d, nullptr);
            // Counting here tells the showings apart: 1 presses Send (button 0), anything later
            // presses Cancel (button 4), which ends the dialog even if the form keeps coming back.
            if (++runs == 1) {
                d->email->text_set(email.c_str());
                d->body->text_set(body.c_str());
                d->control_command(d->buttons[0]);
            } else {
                const std::u16string u = d->body->units_get();
                // Each UTF-16 unit is cut to one char, which keeps the text intact as long as the
                // tests type plain ASCII.
                body_again.assign(u.begin(), u.end());
                d->control_command(d->buttons[4]);
            }
        };
        feedback_dialog(&w);
    }

    ProductInfo saved;
    FeedbackMailHook old_hook = nullptr;
    int runs = 0;
    std::string body_again;
};

TEST_F(ContactUsPeer, SendPostsTheTypedMessageAndThanks)
{
    const std::string k = key("contact");
    feedback_form_url_set(str(http("/post/" + k)));
    send("me@example.test", "The filter lost my mail.");
    EXPECT_EQ(runs, 1) << "a delivered message closes the form";
    EXPECT_EQ(boxes(), std::vector<std::string>{"Contact Us|Your message was successfully delivered to Quorvanta "
                                                "Corporation.  We will respond soon.  Thank you!"});
    const std::vector<Field> fields = posted(k);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].value, "me@example.test");
    // Just the start is compared: 24 typed characters and two line breaks of 2 make 28. What the
    // program adds after the blank line is left open.
    EXPECT_EQ(fields[1].value.substr(0, 28), "The filter lost my mail.\r\n\r\n");
    EXPECT_EQ(fields[2].value.substr(0, 11), "Feedback - ");
    EXPECT_EQ(fields[3].name, "headers");
}

TEST_F(ContactUsPeer, AnAnonymousSendThanksWithTheNoReplyText)
{
    const std::string k = key("contact-anonymous");
    feedback_form_url_set(str(http("/post/" + k)));
    send("", "No reply needed.");
    // Kept in a variable because reading boxes() also empties the record, and two checks need the
    // result.
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("You will not receive a reply since no email address was entered."), std::string::npos);
    const std::vector<Field> fields = posted(k);
    // Still four fields: a missing address is posted as an empty first field, not left out, so the
    // positions of the others hold.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].value, "");
}

TEST_F(ContactUsPeer, AFailingPostFallsBackToMailWithTheInternalHeader)
{
    const std::string support = test_support::unique_address("contact-fallback");
    // The 500 answer is what makes the post fail; the message then goes by mail, where
    // aim_at_recorder turns the connection to the recorder.
    feedback_form_url_set(str(http("/status/500")));
    feedback_support_address_set(str(support));
    send("me@example.test", "Through the fallback.");
    // The address is unique to this run, so messages recorded for other tests do not count, and
    // exactly one shows that the fallback mailed once.
    const auto got = test_support::recorded_messages(peers.value("SMTP_DIR"), support);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("X-Quorvanta-Internal: 1\r\n"), std::string::npos) << got[0].data;
    EXPECT_NE(got[0].data.find("Through the fallback."), std::string::npos);
}

TEST_F(ContactUsPeer, AnAbortedUploadBringsTheFormBackWithItsText)
{
    const HttpProgressDialogCalls* old = http_progress_dialog_set(&k_cancelling_dialog);
    g_cancel = true;
    feedback_form_url_set(str(http("/trickle/200?ms=50")));
    send("me@example.test", "Keep this text.");
    // The dialog calls and the flag go back as soon as the dialog has ended, ahead of the checks,
    // since later uploads in this process would be cancelled too.
    http_progress_dialog_set(old);
    g_cancel = false;
    // The first showing sends and is aborted; the second one reads the text into body_again and
    // cancels.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(body_again, "Keep this text.");
}

TEST_F(ContactUsPeer, InformUsPostsTheReportWithTheTypedAddress)
{
    const std::string k = key("inform-us");
    // These three addresses are process-wide and not covered by the fixture's TearDown, so the
    // test keeps and restores them itself.
    const String saved_form = crash_report_form_address();
    const String saved_support = crash_report_support_address();
    const String saved_echo = crash_report_echo_url();
    crash_report_form_address_set(str(http("/post/" + k)));
    crash_report_support_address_set(str("support@quorvanta.example"));
    crash_report_echo_url_set(String());
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<CrashReportWindow*>(&win);
        ASSERT_NE(d, nullptr);
        d->email->text_set("me@example.test");
        d->comments->text_set("Opened the outbox.");
        d->control_command(d->inform);
    };
    const bool sent = crash_report_dialog(&w, str("Exception: Illegal memory access.\r\n"));
    // Restored before the checks: a failing ASSERT_EQ returns from the test at once and would
    // leave the addresses set.
    crash_report_form_address_set(saved_form);
    crash_report_support_address_set(saved_support);
    crash_report_echo_url_set(saved_echo);
    EXPECT_TRUE(sent);
    const std::vector<Field> fields = posted(k);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].value, "support@quorvanta.example");
    // rfind with position 0 can match at the very start alone, so this asks whether the report
    // text opens the field.
    EXPECT_EQ(fields[1].value.rfind("Exception: Illegal memory access.\r\n", 0), 0u);
    EXPECT_NE(fields[1].value.find("\r\nEmail: me@example.test\r\n"), std::string::npos);
    EXPECT_NE(fields[1].value.find("\r\nComments:\r\nOpened the outbox."), std::string::npos);
    EXPECT_EQ(fields[2].value.substr(0, 12), "Exception - ");
    // The typed address has to arrive twice: in the report's text, checked above, and in the
    // headers field, here and as Reply-To.
    EXPECT_NE(fields[3].value.find("X-Exception-Email: me@example.test\r\n"), std::string::npos) << fields[3].value;
    EXPECT_NE(fields[3].value.find("Reply-To: me@example.test\r\n"), std::string::npos);
}

} // namespace
} // namespace kx
