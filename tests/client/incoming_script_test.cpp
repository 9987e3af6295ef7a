// The incoming script's host without a server: the variables it reads and
// writes back, the automatic response (job 16532, RFC 3834), the message
// tests, the window built-ins that answer Cancel, and the refusals. The
// functions that reach the client's lists are in
// incoming_script_lists_test.cpp.

#include "client/script/incoming_script.h"

#include "client/mailbox.h"
#include "client/ui_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::vector<std::string> autoresponses()
{
    std::vector<std::string> out;
    GenericCommand job;
    while (ui_queue.get(job))
        if (job.command == 16532)
            out.push_back(str(job.text));
    return out;
}

class IncomingScriptTest : public ::testing::Test {
protected:
    Mailbox box;
    IncomingMessage message;
    void SetUp() override
    {
        (void)autoresponses();
        box.name = s8("Box");
        message.mailbox_value = box.name;
        message.from = s8("Ann Smith <ann@example.test>");
    }
    void TearDown() override { (void)autoresponses(); }
    int run(const std::string& text, const std::string& script)
    {
        message.text = s8(text);
        return receive_incoming_script(&box, s8(script), message, nullptr);
    }
};

const char k_plain[] = "From: Ann Smith <ann@example.test>\r\nSubject: Hi\r\nMessage-ID: <m@example.test>\r\n\r\nBody\r\n";

TEST_F(IncomingScriptTest, VariablesGoInAndComeBack)
{
    ASSERT_EQ(run(k_plain, "[[let Mailbox = Domain + \"\\\" + FirstName]][[let Read = TRUE]][[let Color = 5]]"
                           "[[let SpamScore = 7]][[let SpamCheck = FALSE]][[let IncomingSave = FALSE]]"
                           "[[let IncomingDelete = TRUE]][[let Message = \"X: y\" + CR + CR + \"new\"]]"),
              0)
        << str(box.error_text);
    EXPECT_EQ(str(message.mailbox_value), "example.test\\Ann");
    EXPECT_TRUE(message.read);
    EXPECT_EQ(message.colour, 5);
    EXPECT_EQ(message.spam_score, 7);
    EXPECT_FALSE(message.spam_check);
    EXPECT_FALSE(message.save);
    EXPECT_TRUE(message.remove);
    EXPECT_EQ(str(message.text), "X: y\r\n\r\nnew");
}

TEST_F(IncomingScriptTest, AutorespondFollowsRfc3834)
{
    const std::string script = "[[autorespond(\"Me <me@example.test>\", \"Away\\r\\nBcc: evil@example.test\", \"Back soon\")]]";
    struct Row {
        const char* note;
        std::string message;
        bool answered;
    };
    const Row rows[] = {
        {"an ordinary message is answered", k_plain, true},
        {"Reply-To wins", std::string("Reply-To: other@example.test\r\n") + k_plain, true},
        {"auto-generated mail is not", std::string("Auto-Submitted: auto-generated\r\n") + k_plain, false},
        {"Auto-Submitted: no is answered", std::string("Auto-Submitted:  No\r\n") + k_plain, true},
        {"bulk mail is not", std::string("Precedence: bulk\r\n") + k_plain, false},
        {"list mail is not", std::string("List-Id: <list.example.test>\r\n") + k_plain, false},
        {"no sender: nothing", "Subject: x\r\n\r\nbody\r\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_EQ(run(r.message, script), 0) << str(box.error_text);
        const std::vector<std::string> sent = autoresponses();
        ASSERT_EQ(sent.size(), r.answered ? 1u : 0u);
        if (!r.answered)
            continue;
        const std::string& m = sent[0];
        EXPECT_NE(m.find("Auto-Submitted: auto-replied\r\n"), std::string::npos) << m;
        EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos) << "a line break in a value starts no header";
        EXPECT_NE(m.find(r.message.find("Reply-To") == 0 ? "To: other@example.test\r\n" : "To: Ann Smith"),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("\r\n\r\nBack soon"), std::string::npos);
    }
}

TEST_F(IncomingScriptTest, HostFunctionsAndRefusals)
{
    struct Row {
        const char* note;
        std::string message;
        const char* script;
        int code;
        const char* mailbox; // the Mailbox value afterwards, or a part of the error
    };
    const Row rows[] = {
        {"incoming_is_autoresponse", std::string("Auto-Submitted: auto-replied\r\n") + k_plain,
         "[[let Mailbox = incoming_is_autoresponse()]]", 0, "1"},
        {"not an autoresponse", k_plain, "[[let Mailbox = incoming_is_autoresponse()]]", 0, "0"},
        {"trusted() without the client's settings", k_plain, "[[let Mailbox = trusted()]]", 0, "0"},
        {"trust_address is accepted", k_plain, "[[trust_address(\"ann@example.test\")]][[let Mailbox = \"ok\"]]", 0,
         "ok"},
        {"a window answers Cancel", k_plain, "[[let Mailbox = mw_ok(\"t\", 0)]]", 0, "2"},
        {"incoming_get_ip", std::string("Received: from x ([203.0.113.9]) by y\r\n") + k_plain,
         "[[let Mailbox = incoming_get_ip()]]", 0, "203.0.113.9"},
        {"qmerge is refused", k_plain, "[[qmerge(\"[[let Read = TRUE]]\")]]", 16, "qmerge() is not allowed"},
        {"imap_move without a session", k_plain, "[[imap_move(\"x\")]]", 16,
         "imap_move() was called but there is no IMAP4 session"},
        {"a removed built-in", k_plain, "[[email_send(\"a\")]]", 16, "*** Incoming Script Error ***"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        message = IncomingMessage();
        message.mailbox_value = box.name;
        box.error_text.clear();
        const int code = run(r.message, r.script);
        EXPECT_EQ(code, r.code) << str(box.error_text);
        if (r.code == 0)
            EXPECT_EQ(str(message.mailbox_value), r.mailbox);
        else
            EXPECT_NE(str(box.error_text).find(r.mailbox), std::string::npos) << str(box.error_text);
    }
}

} // namespace
