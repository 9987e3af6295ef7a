// Mass Mail in the client, tried as a new user tries it, on a real display
// against the real peers (tests/peers). The address book holds five
// contacts in two groups; the default mailbox sends through the recording
// SMTP server, and its mass-mail template greets each contact by
// [[FirstName]]. Tools, Mass mail: the server dialog's "Test SMTP Server"
// passes against the recorder (its transcript window closed, the run goes
// straight on), "Contacts in group:" is chosen with one group, the
// compose window's subject is typed with [[FirstName]] and the mailing
// started; the send preview lists that group's contacts. One message's
// subject is edited in the Headers folder; one message is test-sent to an
// address of its own (the recorder gets it there, its To header the
// contact's); Send Emails sends one merged message to each contact of the
// group, the edited subject where it was edited; "Operation Complete"
// shows and View Log opens the log's copy through the desktop's opener
// (a recording stand-in on PATH). A mailing to 101 contacts is refused
// over the preview limit and its compose window comes back with the work.
//
// At 96 dots per inch only: the places clicked are the 96-dpi layout's.
// With OSTREL_LOOK_DIR set, screenshots are written there.

#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"
#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

std::vector<std::string> windows_named(const std::string& pattern)
{
    std::vector<std::string> out;
    const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        if (end > at)
            out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A message's To and Subject as python3's email package decodes them.
std::string decoded(const std::string& message)
{
    char name[] = "/tmp/mass-mail-walk-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "";
    ::close(fd);
    std::ofstream(name, std::ios::binary) << message;
    const std::string out = run(
        "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c 'import email, email.header, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"))\n"
        "d = lambda v: str(email.header.make_header(email.header.decode_header(v)))\n"
        "print(\"To: \" + d(m[\"To\"]))\nprint(\"Subject: \" + d(m[\"Subject\"]))' " +
        std::string(name));
    std::remove(name);
    return out;
}

struct Contact {
    const char* first;
    const char* groups;
    std::string address;
};

class MassMailWalkPeerTest : public PeerClientTest {
protected:
    std::string opened_log; // what the recording opener was given
    std::string path_saved;

    void SetUp() override
    {
        PeerClientTest::SetUp();
        if (HasFatalFailure())
            return;
        // The desktop's opener: a stand-in that keeps what it was asked to
        // open, and a copy of it (the log's copy is deleted at the exit).
        const std::string bin = world.root + "/bin";
        opened_log = world.root + "/opened";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_log
                                         << "'\ncp \"$1\" '" << opened_log << ".copy'\n";
        ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
        const char* path = std::getenv("PATH");
        path_saved = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (bin + ":" + path_saved).c_str(), 1);
    }
    void TearDown() override
    {
        if (!path_saved.empty())
            ::setenv("PATH", path_saved.c_str(), 1);
        PeerClientTest::TearDown();
    }
    void key(const std::string& window, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(window)))) << "no keys for " << window;
        run_tool({"xdotool", "key", "--clearmodifiers", k});
    }
    void type(const std::string& window, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(window)))) << "no keys for " << window;
        run_tool({"xdotool", "type", "--delay", "20", text.c_str()});
    }
    // The one shown window of the title that is none of those given.
    std::string window_awaited(const std::string& pattern, const std::vector<std::string>& not_these = {},
                               std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            std::vector<std::string> found;
            for (const std::string& w : windows_named(pattern))
                if (std::find(not_these.begin(), not_these.end(), w) == not_these.end())
                    found.push_back(w);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty() && x11_test::wait_painted(observer, ::Window(std::stoul(id)));
        }, nullptr, limit);
        return id;
    }
    // A place in the window at 96 dots per inch (the windows' layouts do
    // not scale evenly at other densities); a negative one counts from the
    // window's right or bottom edge.
    int sx(const std::string& window, int x) { return x >= 0 ? x : size_of(window).first + x; }
    int sy(const std::string& window, int y) { return y >= 0 ? y : size_of(window).second + y; }
    void click_at(const std::string& window, int x_at, int y_at)
    {
        const int x = sx(window, x_at), y = sy(window, y_at);
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", window.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    std::pair<int, int> size_of(const std::string& window)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, ::Window(std::stoul(window)), &a))
            return {0, 0};
        return {a.width, a.height};
    }
    // Waits until that part of the window holds ink and the same pixels
    // twice running: painted, and no page sliding in.
    bool settled(const std::string& window, int x, int y, int width, int height)
    {
        std::vector<uint32_t> last;
        return x11_test::wait_until([&] {
            const peer_screen::Shot now = peer_screen::shot(observer, ::Window(std::stoul(window)), x, y, width, height);
            bool ink = false;
            for (uint32_t p : now.pixels)
                ink = ink || peer_screen::lum(p) < 1000;
            const bool same = !now.pixels.empty() && now.pixels == last;
            last = now.pixels;
            return ink && same;
        });
    }
    bool window_gone(const std::string& id)
    {
        return x11_test::wait_until([&] { return run_tool({"xdotool", "getwindowname", id.c_str()}).empty(); });
    }
    void book_write(const std::vector<Contact>& contacts)
    {
        AddressBook book;
        ASSERT_GT(book.contacts_path.length, 0);
        const std::string path(book.contacts_path.data, size_t(book.contacts_path.length));
        ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        for (const Contact& c : contacts) {
            book.add(KXAB_Contact());
            KXAB_Contact& k = *book.at(book.count - 1);
            k.field_set(CONTACT_FIRST_NAME, wide_from(c.first, kx::CP_UTF8_CODEPAGE));
            k.field_set(CONTACT_EMAIL, wide_from(c.address.c_str()));
            k.field_set(CONTACT_GROUPS, wide_from(c.groups, kx::CP_UTF8_CODEPAGE));
        }
        ASSERT_TRUE(book.save_own());
    }
    void walk(const std::string& dpi);
};

void MassMailWalkPeerTest::walk(const std::string& dpi)
{
    const std::vector<Contact> contacts = {
        {"Kenji", "Friends", test_support::unique_address("walk-kenji")},
        {"\xD8\xA3\xD9\x85\xD9\x84", "Friends, Work", test_support::unique_address("walk-amal")},
        {"\xE5\x81\xA5\xE4\xBA\x8C", "Friends", test_support::unique_address("walk-ken")},
        {"Otto", "Work", test_support::unique_address("walk-otto")},
        {"Lena", "Work", test_support::unique_address("walk-lena")},
    };
    book_write(contacts);
    mailbox_edit = [](Mailbox& m) {
        ASSERT_GT(m.templates.count, TEMPLATE_MASS_MAIL);
        MailboxTemplate& t = *m.templates.at(TEMPLATE_MASS_MAIL);
        t.flags &= ~TEMPLATE_FLAG_HTML;
        t.text = s8("Dear [[FirstName]],\r\n\r\nthe news of the week.\r\n");
    };
    (void)mailbox_write("Work");
    mailbox_edit = nullptr;

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";

    // Tools, Mass mail (the menu's first entry), once the menu is up.
    const auto before_menu = x11_test::viewable_windows(observer);
    key(client.id, "alt+t");
    const ::Window menu = x11_test::wait_new_window(observer, before_menu);
    ASSERT_NE(menu, 0u) << "no Tools menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    run_tool({"xdotool", "key", "Return"});

    // The server dialog names the mailbox's server; its test button (the
    // row above the divider) runs the SMTP test, whose transcript shows in
    // a window of the same title ("Success" on its tally). Closed, the run
    // goes on to the groups.
    const std::string server = window_awaited("^Mass Mail$");
    ASSERT_FALSE(server.empty()) << "no server dialog";
    ASSERT_TRUE(settled(server, 0, 0, size_of(server).first, size_of(server).second));
    look(server, ("mass-mail-server-" + dpi + ".png").c_str());
    click_at(server, 300, 152);
    ASSERT_TRUE(window_gone(server)) << "the test button did not end the dialog";
    const std::string tested = window_awaited("^Mass Mail$", {server});
    ASSERT_FALSE(tested.empty()) << "no server test window";
    ASSERT_TRUE(settled(tested, 0, 0, size_of(tested).first, size_of(tested).second));
    look(tested, ("mass-mail-server-test-" + dpi + ".png").c_str());
    // Its Exit button, the fourth of the row at its foot.
    click_at(tested, -120, -24);
    ASSERT_TRUE(window_gone(tested));

    // "Contacts in group:" and the group typed into its field.
    const std::string recipients = window_awaited("^Mass Mail$", {server, tested});
    ASSERT_FALSE(recipients.empty()) << "no recipients dialog after the passed test";
    ASSERT_TRUE(settled(recipients, 0, 0, size_of(recipients).first, size_of(recipients).second));
    click_at(recipients, 60, 124);
    click_at(recipients, 400, 124);
    type(recipients, "Friends");
    look(recipients, ("mass-mail-recipients-" + dpi + ".png").c_str());
    key(recipients, "Return");
    ASSERT_TRUE(window_gone(recipients));

    // The compose window opens on the mailbox's mass-mail template; the
    // subject is typed with the contact's first name in it, and Send starts
    // the mailing.
    const std::string compose = window_awaited("^Compose Mass Mail$");
    ASSERT_FALSE(compose.empty()) << "no compose window";
    ASSERT_TRUE(settled(compose, 10, 200, 400, 80)) << "the template never showed";
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(compose))));
    click_at(compose, 400, 160);
    type(compose, "Hello [[FirstName]]");
    look(compose, ("mass-mail-compose-" + dpi + ".png").c_str());
    click_at(compose, -236, -27);

    // The preview lists the group's three contacts; nothing is sent yet.
    const std::string preview = window_awaited("^Preview$", {}, std::chrono::seconds(60));
    ASSERT_FALSE(preview.empty()) << "no preview";
    ASSERT_TRUE(settled(preview, 10, 62, 275, 60)) << "the list never showed";
    look(preview, ("mass-mail-preview-" + dpi + ".png").c_str());
    const std::string dir = peers().value("SMTP_DIR");
    for (const Contact& c : contacts)
        EXPECT_TRUE(test_support::recorded_messages(dir, c.address).empty()) << "sent before Send Emails";
    // The second message's Headers folder: its subject replaced.
    click_at(preview, 100, 92);
    click_at(preview, 461, 76);
    // The folder slides in: it is in place when the From field's grey
    // reaches the window's right part, below the page's white above it.
    ASSERT_TRUE(x11_test::wait_until([&] {
        const peer_screen::Shot s = peer_screen::shot(observer, ::Window(std::stoul(preview)), 0, 0,
                                                      size_of(preview).first, size_of(preview).second);
        if (s.pixels.empty())
            return false;
        const int right = s.width - 25;
        return s.at(right, 142) == s.at(600, 142) && s.at(right, 120) != s.at(right, 142);
    })) << "the Headers folder never came into place";
    look(preview, ("mass-mail-headers-" + dpi + ".png").c_str());
    click_at(preview, 650, 277);
    key(preview, "ctrl+a");
    type(preview, "A word for you alone");
    // The first message, test-sent with the list's Test button.
    click_at(preview, 100, 72);
    click_at(preview, 240, -62);
    const std::string ask = window_awaited("^Test Send$");
    ASSERT_FALSE(ask.empty()) << "no test send question";
    const std::string tester = test_support::unique_address("walk-tester");
    key(ask, "ctrl+a");
    type(ask, tester);
    look(ask, ("mass-mail-test-send-" + dpi + ".png").c_str());
    key(ask, "Return");
    std::vector<test_support::RecordedMessage> test_sent;
    EXPECT_TRUE(x11_test::wait_until([&] {
        test_sent = test_support::recorded_messages(dir, tester);
        return !test_sent.empty();
    }, nullptr, std::chrono::seconds(60))) << "the test send did not arrive\n"
                                                << file_bytes(world.client + "/massmail.log");
    ASSERT_EQ(test_sent.size(), 1u);
    EXPECT_EQ(decoded(test_sent[0].data), "To: " + contacts[0].address + "\nSubject: Hello Kenji\n");
    EXPECT_NE(test_sent[0].envelope.find("\"rcpt_tos\": [\"" + tester + "\"]"), std::string::npos)
        << test_sent[0].envelope;
    EXPECT_TRUE(test_support::recorded_messages(dir, contacts[0].address).empty()) << "the test went to the contact";

    // Send Emails: one merged message to each contact of the group.
    click_at(preview, 101, -24);
    const std::string report = window_awaited("^Operation Complete$", {}, std::chrono::seconds(120));
    ASSERT_FALSE(report.empty()) << "no report";
    look(report, ("mass-mail-report-" + dpi + ".png").c_str());
    const std::vector<std::string> subjects = {"Hello Kenji", "A word for you alone",
                                               "Hello \xE5\x81\xA5\xE4\xBA\x8C"};
    for (size_t i = 0; i < contacts.size(); ++i) {
        const auto got = test_support::recorded_messages(dir, contacts[i].address);
        if (i >= 3) {
            EXPECT_TRUE(got.empty()) << contacts[i].address << " is in no chosen group";
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << contacts[i].address;
        EXPECT_EQ(decoded(got[0].data), "To: " + contacts[i].address + "\nSubject: " + subjects[i] + "\n");
        EXPECT_NE(got[0].data.find("Dear "), std::string::npos);
    }
    // View Log (F6) opens the log's copy through the desktop's opener.
    key(report, "F6");
    EXPECT_TRUE(x11_test::wait_until([&] { return !file_bytes(opened_log + ".copy").empty(); }))
        << "View Log opened nothing";
    const std::string opened = file_bytes(opened_log);
    EXPECT_NE(opened.find("TempLog.TXT"), std::string::npos) << opened;
    const std::string copy = file_bytes(opened_log + ".copy");
    EXPECT_NE(copy.find(contacts[1].address), std::string::npos) << copy;
    key(report, "Return");
    EXPECT_TRUE(window_gone(report));
}

TEST_F(MassMailWalkPeerTest, OneGroupGetsItsMergedMessagesWithAnEditAndATestSendAt96Dpi) { walk("96dpi"); }

// 101 contacts, no groups: Tools, Mass mail, Continue, a subject typed and
// Send. The mailing is refused over the preview limit ("The limit of 100
// recipients was exceeded."), nothing is sent, and after the box the
// compose window comes back holding the subject as typed (copied from its
// field, xclip reads it), not the template's empty one.
TEST_F(MassMailWalkPeerTest, AMailingOverTheLimitComesBackToItsComposeWindowAt96Dpi)
{
    std::vector<Contact> contacts;
    for (int i = 1; i <= 101; ++i)
        contacts.push_back({"Member", "", test_support::unique_address("walk-limit")});
    book_write(contacts);
    mailbox_edit = [](Mailbox& m) {
        ASSERT_GT(m.templates.count, TEMPLATE_MASS_MAIL);
        MailboxTemplate& t = *m.templates.at(TEMPLATE_MASS_MAIL);
        t.flags &= ~TEMPLATE_FLAG_HTML;
        t.text = s8("Dear [[FirstName]],\r\n\r\nthe news of the week.\r\n");
    };
    (void)mailbox_write("Work");
    mailbox_edit = nullptr;

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
    const auto before_menu = x11_test::viewable_windows(observer);
    key(client.id, "alt+t");
    const ::Window menu = x11_test::wait_new_window(observer, before_menu);
    ASSERT_NE(menu, 0u) << "no Tools menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    run_tool({"xdotool", "key", "Return"});

    // The server dialog: Continue (its default button).
    const std::string server = window_awaited("^Mass Mail$");
    ASSERT_FALSE(server.empty()) << "no server dialog";
    ASSERT_TRUE(settled(server, 0, 0, size_of(server).first, size_of(server).second));
    key(server, "Return");
    ASSERT_TRUE(window_gone(server));

    const std::string compose = window_awaited("^Compose Mass Mail$");
    ASSERT_FALSE(compose.empty()) << "no compose window";
    ASSERT_TRUE(settled(compose, 10, 200, 400, 80)) << "the template never showed";
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(compose))));
    const std::string subject = "Over the limit [[FirstName]]";
    click_at(compose, 400, 160);
    type(compose, subject);
    look(compose, "mass-mail-limit-compose-96dpi.png");
    click_at(compose, -236, -27);

    // The limit box, answered.
    const std::string box = window_awaited("^Mass Mail$", {}, std::chrono::seconds(60));
    ASSERT_FALSE(box.empty()) << "no limit box\n" << file_bytes(world.client + "/massmail.log");
    ASSERT_TRUE(settled(box, 0, 0, size_of(box).first, size_of(box).second));
    look(box, "mass-mail-limit-box-96dpi.png");
    key(box, "Return");
    ASSERT_TRUE(window_gone(box));

    // The compose window again, with the work in it.
    const std::string again = window_awaited("^Compose Mass Mail$", {}, std::chrono::seconds(60));
    ASSERT_FALSE(again.empty()) << "the compose window did not come back";
    ASSERT_TRUE(settled(again, 10, 200, 400, 80));
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(again))));
    look(again, "mass-mail-limit-again-96dpi.png");
    click_at(again, 400, 160);
    key(again, "ctrl+a");
    key(again, "ctrl+c");
    std::string copied;
    EXPECT_TRUE(x11_test::wait_until([&] {
        copied = run_tool({"timeout", "5", "xclip", "-o", "-selection", "clipboard"});
        return copied == subject;
    })) << copied;
    const std::string dir = peers().value("SMTP_DIR");
    for (const Contact& c : contacts)
        ASSERT_TRUE(test_support::recorded_messages(dir, c.address).empty()) << c.address << " was sent to";
}

} // namespace
