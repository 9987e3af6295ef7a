// A new user's first mailbox on a real display against the real peers
// (tests/peers): the program starts with no mailbox, Client, Create mailbox
// runs the wizard; the user types the name, an address of the test zone,
// the password, chooses IMAP4, types the Dovecot server and port, takes
// the other pages as they come (the SMTP server filled from the test
// zone's MX, which unbound answers: the user's DNS settings name it) and
// finishes; the properties review opens and is confirmed. The mailbox's branch shows with the
// welcome message in its Inbox, and Receive all fetches the message
// Dovecot holds. On the way, Escape on the open port list closes the list
// alone, and Test Incoming Server in the review shows its result and leaves
// the review to be confirmed. At 96 and at 144 dots per inch; with OSTREL_LOOK_DIR set,
// screenshots of the pages and of the main window are written there.

#include "tests/support/test_world.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

class CreateMailboxWalkPeerTest : public PeerClientTest {
protected:
    // Settings of the case's own, so that the DNS server it names stays
    // with it.
    test_world::ConfigFolder config{"walk-config-"};

    void SetUp() override
    {
        ASSERT_FALSE(config.path.empty());
        PeerClientTest::SetUp();
        if (HasFatalFailure())
            return;
        // The user's DNS settings name the peers' unbound, as one names a
        // company's server in the interface settings: the built-in skin's
        // settings (a settings file holds the look too, or it is not
        // taken) with the DNS keys after them, in its last section.
        std::ifstream skin(std::string(OSTREL_X11_TEST_SOURCE_DIR) + "/../../data/skins/builtin.skin");
        ASSERT_TRUE(skin.good());
        std::ofstream ini(config.path + "/Korvex/settings.ini");
        ini << skin.rdbuf();
        ini << "\nDNS_Address=127.0.0.1\nDNS_Port=" << peers().port("DNS_PORT")
            << "\nAutoDetectDNS=0\nUse_OS_DNS=0\n";
        ASSERT_TRUE(ini.good());
    }
    static std::string window_awaited(const std::string& pattern)
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            const std::string list =
                run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            const size_t end = list.find('\n');
            id = list.substr(0, end);
            return !id.empty() && (end == std::string::npos || list.find('\n', end + 1) == std::string::npos);
        });
        return id;
    }
    void key(const std::string& window, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, window)) << "no keys for " << window;
        run_tool({"xdotool", "key", "--clearmodifiers", k});
    }
    void type(const std::string& window, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, window)) << "no keys for " << window;
        run_tool({"xdotool", "type", "--delay", "20", text.c_str()});
    }
    // The wizard's page n, shown with the keys.
    std::string page(int n)
    {
        const std::string id = window_awaited("^Create Mailbox Wizard #" + std::to_string(n) + " of 10$");
        EXPECT_FALSE(id.empty()) << "page " << n << " did not show";
        if (!id.empty()) {
            EXPECT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(id))));
        }
        return id;
    }
    void walk(const std::string& dpi);
};

void CreateMailboxWalkPeerTest::walk(const std::string& dpi)
{
    // Dovecot keeps the mail of user@domain in user's home.
    const std::string address = user + "@example.test";
    ASSERT_EQ(seed(user, {"Hello from Dovecot"}), "");

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    // A first start: the welcome window, closed, then the block-list
    // question, answered No (the program is already the mail program, so
    // nothing more is asked).
    const std::string welcome = window_awaited("^Welcome$");
    ASSERT_FALSE(welcome.empty()) << "no welcome window on the first start";
    ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(welcome))));
    x11_test::close_request(observer, ::Window(std::stoul(welcome)));
    const std::string dnsbl = window_awaited("^Enable DNSBL\\?$");
    ASSERT_FALSE(dnsbl.empty()) << "no block-list question after the welcome window";
    key(dnsbl, "n");
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";

    // Client, Create mailbox (the menu's ninth enabled option): the keys
    // go once the menu is up, or a loaded program takes the Downs before
    // it and the Return opens the menu's first entry.
    const auto before_menu = x11_test::viewable_windows(observer);
    key(client.id, "alt+c");
    const ::Window menu = x11_test::wait_new_window(observer, before_menu);
    ASSERT_NE(menu, 0u) << "no Client menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    for (int i = 0; i < 8; ++i)
        run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});

    std::string p = page(1);
    ASSERT_FALSE(p.empty());
    type(p, "Dovecot");
    look(p, ("create-mailbox-name-" + dpi + ".png").c_str());
    key(p, "Return");
    p = page(2);
    key(p, "Return");
    p = page(3);
    type(p, address);
    key(p, "Return");
    p = page(4);
    type(p, peers().value("MAIL_ANY_PASSWORD"));
    key(p, "Return");
    p = page(5);
    key(p, "Up"); // IMAP4
    key(p, "Return");
    p = page(6);
    type(p, "127.0.0.1");
    key(p, "Tab");
    key(p, "ctrl+a");
    type(p, std::to_string(peers().port("IMAP_PORT")));
    // The port's list opened with Down and closed with Escape: the list
    // alone closes, the page stays with what was typed.
    {
        const auto before = x11_test::viewable_windows(observer);
        key(p, "Down");
        const ::Window list = x11_test::wait_new_window(observer, before);
        ASSERT_NE(list, 0u) << "the port's list did not open";
        key(p, "Escape");
        EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(list); }))
            << "Escape left the port's list open";
        EXPECT_EQ(page(6), p) << "Escape on the open list closed the wizard";
    }
    look(p, ("create-mailbox-incoming-" + dpi + ".png").c_str());
    key(p, "Return");
    p = page(7);
    // The SMTP server field shows the first MX host.
    look(p, ("create-mailbox-outgoing-" + dpi + ".png").c_str());
    key(p, "Return");
    for (int n = 8; n <= 9; ++n) {
        p = page(n);
        key(p, "Return");
    }
    p = page(10);
    // Finish: the third of the four buttons in the window's bottom row,
    // the second from the right (Next, the default, is off on the last
    // page).
    {
        const ::Window w = ::Window(std::stoul(p));
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
        const double scale = dpi == "144dpi" ? 1.5 : 1.0;
        const std::string fx = std::to_string(a.width - int(172 * scale));
        const std::string fy = std::to_string(a.height - int(24 * scale));
        run_tool({"xdotool", "mousemove", "--sync", "--window", p.c_str(), fx.c_str(), fy.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    const std::string review = window_awaited("^Mailbox Properties: Dovecot$");
    ASSERT_FALSE(review.empty()) << "the review did not open";
    ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(review))));
    look(review, ("create-mailbox-review-" + dpi + ".png").c_str());
    // Test Incoming Server pressed in the review (Incoming tab, Tab nine
    // times from the protocol to the button): its result shows over the
    // review, which stays; OK then creates the mailbox.
    {
        const ::Window w = ::Window(std::stoul(review));
        const auto picture = [&] { return peer_screen::shot(observer, w, 0, 90, 600, 300).pixels; };
        const auto before = picture();
        key(review, "ctrl+Tab");
        std::vector<uint32_t> last;
        int same = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const auto now = picture();
            same = now != before && now == last ? same + 1 : 0;
            last = now;
            return same >= 5;
        })) << "the Incoming tab did not show";
        for (int i = 0; i < 9; ++i)
            key(review, "Tab");
        key(review, "space");
        const std::string result = window_awaited("^Test Incoming Server$");
        ASSERT_FALSE(result.empty()) << "the test in the review showed no result";
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(result))));
        look(result, ("create-mailbox-review-test-" + dpi + ".png").c_str());
        key(result, "Escape");
        EXPECT_EQ(window_awaited("^Mailbox Properties: Dovecot$"), review) << "the test closed the review";
    }
    key(review, "Return"); // OK

    // The mailbox, on disk and in the tree, with the welcome message.
    const std::string inbox = world.client + "/Dovecot";
    EXPECT_TRUE(x11_test::wait_until([&] { return message_files(inbox).size() == 1; })) << "no welcome message";
    EXPECT_NE(file_bytes(message_files(inbox)[0]).find("Subject: Welcome to Ostrel"), std::string::npos);
    const std::string dat = file_bytes(inbox + "/mailbox.dat");
    EXPECT_FALSE(dat.empty());
    EXPECT_EQ(dat.find(peers().value("MAIL_ANY_PASSWORD")), std::string::npos) << "the password is stored in clear";
    // The SMTP server the wizard took from the zone's first MX host.
    EXPECT_NE(dat.find("mail.example.test"), std::string::npos) << "the SMTP server was not filled from the MX";
    look(client.id, ("create-mailbox-created-" + dpi + ".png").c_str());

    // Receive all (F5) fetches Dovecot's message over TLS; the spam filter
    // files it where it judges (the Inbox or one of its two folders).
    key(client.id, "F5");
    const auto received = [&] {
        for (const char* sub : {"", "/Quarantine", "/Spam"})
            for (const std::string& f : message_files(inbox + sub))
                if (file_bytes(f).find("Hello from Dovecot") != std::string::npos)
                    return true;
        return false;
    };
    EXPECT_TRUE(x11_test::wait_until(received, nullptr, std::chrono::seconds(60)))
        << "Dovecot's message was not received";
    look(client.id, ("create-mailbox-received-" + dpi + ".png").c_str());
}

TEST_F(CreateMailboxWalkPeerTest, ANewUserCreatesAMailboxAndReceivesAt96Dpi) { walk("96dpi"); }

TEST_F(CreateMailboxWalkPeerTest, ANewUserCreatesAMailboxAndReceivesAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
