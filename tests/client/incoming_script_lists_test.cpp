// The scripts' reach into the client's lists: trust_address() run on a
// worker reaches the trusted addresses only through the main window, on
// the thread that pumps it; trusted() answers from the trusted addresses;
// group_check2() answers from an address book read from its file, the
// compose merge from the book itself and the incoming script from the copy
// taken when its receive was queued.

#include "client/script/compose_script.h"
#include "client/script/incoming_script.h"
#include "client/script/script_contacts.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/main_string_messages.h"
#include "client/spam_lists.h"
#include "core/text/kx_codepage.h"
#include "platform/win/pf_win.h"
#include "window/kx_string_message.h"
#include "window/kx_window_proc.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace kx;
using namespace ostrel;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

String wide(const std::u16string& s)
{
    String w;
    w.set_w(s.data(), static_cast<int>(s.size()));
    return w;
}

// The main window's part: its string messages go to the client's receiver
// as the main window hands them on.
class PostTarget : public WindowBase {
public:
    ~PostTarget() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    LRESULT on_string_message(uint32_t command, const char* text) override
    {
        return main_string_message_dispatch(command, String::from_cstr(text ? text : "")) ? 1 : 0;
    }
};

void pump()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        (void)pf_dispatch_message(&m);
}

void trusted_added_ignored(bool) {}

const char k_message[] = "From: Ann Smith <ann@example.test>\r\nSubject: Hi\r\n\r\nBody\r\n";

class ScriptListsTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    ClientSettings settings;
    Mailbox box;
    SpamListsUi old_ui;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        settings.find("Friends")->text_set(s8(""));
        email_client().settings = &settings;
        SpamListsUi ui;
        ui.trusted_added = trusted_added_ignored;
        old_ui = spam_lists_ui_set(ui);
        box.name = s8("Box");
    }
    void TearDown() override
    {
        (void)spam_lists_ui_set(old_ui);
        email_client().settings = nullptr;
        client_dat().address_book = nullptr;
        script_contacts_take();
    }
    // The incoming script on the message; the "Mailbox" value it leaves.
    std::string incoming(const std::string& text, const std::string& script)
    {
        IncomingMessage message;
        message.mailbox_value = box.name;
        message.from = s8("Ann Smith <ann@example.test>");
        message.text = s8(text);
        box.error_text.clear();
        EXPECT_EQ(receive_incoming_script(&box, s8(script), message, nullptr), 0) << str(box.error_text);
        return str(message.mailbox_value);
    }
    static std::string composed(const std::string& source)
    {
        ComposeInterpreter interp;
        interp.constants_define();
        String text = s8(source);
        EXPECT_EQ(interp.merge_part(COMPOSE_PART_TEXT, text, 0, 0), QM_OK) << str(interp.last_error_message);
        return str(text);
    }
};

TEST_F(ScriptListsTest, TrustAddressFromTheWorkerIsAddedOnTheGuiThread)
{
    FrameworkWorld framework;
    spam_lists_install();
    ASSERT_TRUE(string_messages_register());
    PostTarget target;
    ASSERT_NE(native_attach(target), HWND(0));
    (void)trusted_post_window_set(&target);

    // The script runs where the receive runs it: on a worker.
    std::string left;
    std::thread worker([&] {
        left = incoming(k_message, "[[trust_address(\"New Friend <New.Friend@Example.test>\")]]"
                                   "[[let Mailbox = trusted()]]");
    });
    worker.join();
    EXPECT_EQ(left, "0") << "added by the main window, not yet during the run";
    EXPECT_EQ(str(settings.text("Friends")), "") << "the worker never changes the list itself";

    // The GUI thread handles the posted message; bounded, not timed.
    for (int round = 0; round < 1000 && str(settings.text("Friends")).empty(); ++round) {
        pump();
        std::this_thread::yield();
    }
    EXPECT_EQ(str(settings.text("Friends")), "new.friend@example.test\r\n");
    EXPECT_EQ(incoming("From: new.friend@example.test\r\n\r\nx\r\n", "[[let Mailbox = trusted()]]"), "1");

    // Text without an address adds nothing.
    (void)incoming(k_message, "[[trust_address(\"no address here\")]]");
    pump();
    EXPECT_EQ(str(settings.text("Friends")), "new.friend@example.test\r\n");
    (void)trusted_post_window_set(nullptr);
}

TEST_F(ScriptListsTest, TrustedReadsTheSendersEntryOrItsDomainsEntry)
{
    settings.find("Friends")->text_set(s8("  Known@Example.com \r\n*@trusted.org\r\n"));
    const struct {
        const char* from; // the From line, or null for none
        const char* answer;
    } rows[] = {
        {"From: known@example.com", "1"},
        {"From: \"Known, K.\" <KNOWN@example.COM>", "1"},
        {"From: =?utf-8?Q?K=C3=A4the?= <known@example.com>", "1"},
        {"From: anyone@Trusted.org", "1"},
        {"From: x@sub.trusted.org", "0"},
        {"From: other@example.com", "0"},
        {"From: known@example.com.evil.test", "0"},
        {"From: not an address", "0"},
        {"From: ", "0"},
        {nullptr, "0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from ? r.from : "no From header");
        const std::string text = std::string(r.from ? std::string(r.from) + "\r\n" : "") + "Subject: s\r\n\r\nbody\r\n";
        EXPECT_EQ(incoming(text, "[[let Mailbox = trusted()]]"), r.answer);
    }
    // Without the client's settings nothing is trusted.
    email_client().settings = nullptr;
    EXPECT_EQ(incoming("From: known@example.com\r\n\r\nx\r\n", "[[let Mailbox = trusted()]]"), "0");
}

class ScriptGroupsTest : public ScriptListsTest {
protected:
    AddressBook book;

    void SetUp() override
    {
        ScriptListsTest::SetUp();
        // The book as the client has it: written to contacts.dat and read
        // back by the settings' load.
        AddressBook written;
        add(written, u"Ann Lee", u"Ann Lee <ann@example.test>", u"", u"Friends, Chess Club");
        add(written, u"Bob", u"bob@example.test", u"robert@example.net", u"Work");
        add(written, u"Ann Again", u"", u"ann@example.test", u"Work");
        add(written, u"Carol", u"carol@example.test", u"", u"");
        add(written, u"J\u00FCrgen", u"jurgen@example.test", u"", u"B\u00FCro, Friends");
        ASSERT_TRUE(written.save_own());
        client_dat().address_book = &book;
        ASSERT_TRUE(address_book_exchange(true));
        ASSERT_EQ(book.count, 5);
    }
    static void add(AddressBook& b, const char16_t* name, const char16_t* email, const char16_t* email2,
                    const char16_t* groups)
    {
        KXAB_Contact* c = b.add_new();
        c->field_set(CONTACT_DISPLAY_NAME, wide(name));
        c->field_set(CONTACT_EMAIL, wide(email));
        c->field_set(CONTACT_EMAIL2, wide(email2));
        c->field_set(CONTACT_GROUPS, wide(groups));
    }
    std::string both(const std::string& call)
    {
        const std::string in_compose = composed("[[" + call + "]]");
        const std::string in_incoming = incoming(k_message, "[[let Mailbox = " + call + "]]");
        EXPECT_EQ(in_compose, in_incoming) << "the compose merge and the incoming script agree";
        return in_incoming;
    }
};

TEST_F(ScriptGroupsTest, GroupCheck2FindsTheContactByAddressAndReadsItsGroups)
{
    // What a receive does when it is queued with a script.
    script_contacts_take();
    const struct {
        const char* call;
        const char* answer;
        const char* why;
    } rows[] = {
        {"group_check2(\"ann@example.test\", \"Friends\")", "1", "Email holds the address with a name"},
        {"group_check2(\"ANN@Example.TEST\", \"chess club\")", "1", "case ignored in both"},
        {"group_check2(\"Ann Smith <ann@example.test>\", \"Friends\")", "1", "the From form names the address"},
        {"group_check2(\"ann@example.test\", \"Work\")", "0", "the first contact with the address decides"},
        {"group_check2(\"robert@example.net\", \"Work\")", "1", "Email2"},
        {"group_check2(\"bob@example.test\", \"Friends\")", "0", "another group"},
        {"group_check2(\"carol@example.test\", \"Friends\")", "0", "no groups"},
        {"group_check2(\"ann@example.test\", \"Friend\")", "0", "a group is matched whole"},
        {"group_check2(\"nobody@example.test\", \"Friends\")", "0", "no such contact"},
        {"group_check2(\"\", \"Friends\")", "0", "no address: contacts without one are no match"},
        {"group_check2(\"ann@example.test\", \"\")", "0", "no group"},
        {"group_check2(\"jurgen@example.test\", \"friends\")", "1", "a contact with a non-ASCII group"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(both(r.call), r.answer) << r.call;
    }
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = group_check2(From, \"Friends\")]]"), "1")
        << "the sender's From variable names the contact";
}

TEST_F(ScriptGroupsTest, TheIncomingScriptSeesTheBookAsItWasWhenItsReceiveWasQueued)
{
    const std::string call = "group_check2(\"carol@example.test\", \"Friends\")";
    // Before any receive: no copy, no contact.
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = " + call + "]]"), "0");
    EXPECT_EQ(composed("[[" + call + "]]"), "0");
    script_contacts_take();
    // The GUI thread changes the book while the receive runs.
    book.at(3)->field_set(CONTACT_GROUPS, wide(u"Friends"));
    EXPECT_EQ(composed("[[" + call + "]]"), "1") << "the compose merge reads the book itself";
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = " + call + "]]"), "0") << "the receive's copy";
    book.clear();
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = group_check2(\"ann@example.test\", \"Friends\")]]"), "1");
    // The next receive takes the book as it is then.
    script_contacts_take();
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = group_check2(\"ann@example.test\", \"Friends\")]]"), "0");
    // Without an address book the copy is empty.
    client_dat().address_book = nullptr;
    script_contacts_take();
    EXPECT_EQ(incoming(k_message, "[[let Mailbox = " + call + "]]"), "0");
    EXPECT_EQ(composed("[[" + call + "]]"), "0");
}

} // namespace
