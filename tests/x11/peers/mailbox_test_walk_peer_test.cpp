// Mailbox Properties' server tests on a real display against the real
// peers (tests/peers), as a user meets them: a field changed, then "Test
// Incoming Server" (or "Test Outgoing Server") pressed with the keys shows
// the test's result over the dialog, which stays open with the edit, and OK
// then saves it. A root put into the user's ROOT folder while the program
// runs counts at the next test: the first test fails (red), the CA is
// copied there, Repeat succeeds (green). With OSTREL_LOOK_DIR set,
// screenshots are written there.

#include "tests/support/test_world.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

class MailboxTestWalkPeerTest : public PeerClientTest {
protected:
    static std::string window_awaited(const std::string& pattern)
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            const size_t end = list.find('\n');
            id = list.substr(0, end);
            return !id.empty() && (end == std::string::npos || list.find('\n', end + 1) == std::string::npos);
        });
        return id;
    }
    static bool window_gone(const std::string& pattern)
    {
        return x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()}).empty();
        });
    }
    void key(const std::string& window, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, window)) << "no keys for " << window;
        run_tool({"xdotool", "key", "--clearmodifiers", k});
    }
    void keys(const std::string& window, const char* k, int n)
    {
        for (int i = 0; i < n; ++i)
            key(window, k);
    }
    void type(const std::string& window, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, window)) << "no keys for " << window;
        run_tool({"xdotool", "type", "--delay", "20", text.c_str()});
    }
    // The result window's tally as the user reads it: its banner's colour
    // at its left edge, green for success, red for a failure (0 until it
    // shows one of the two).
    int tally(const std::string& id)
    {
        int verdict = 0;
        (void)x11_test::wait_until([&] {
            const peer_screen::Shot s = peer_screen::shot(observer, ::Window(std::stoul(id)), 16, 24, 8, 40);
            for (int y = s.y0; y < s.y0 + s.height && s.width > 0; ++y) {
                const uint32_t p = s.at(s.x0 + 4, y);
                const int r = int((p >> 16) & 255), g = int((p >> 8) & 255);
                const int b = int(p & 255);
                if (g > r + 60)
                    verdict = 1;
                else if (r > g + 60)
                    verdict = -1;
                else if (r > 150 && g > 150 && b < 100)
                    verdict = 2; // mixed: some succeeded, some failed
                if (verdict)
                    return true;
            }
            return false;
        });
        return verdict;
    }
    // The program with the mailbox "Dovecot", its Mailbox > Properties open
    // on the Info tab with the keys (the tree starts on "Mailboxes": Down
    // selects the mailbox; Properties is the menu's fourth enabled entry).
    std::string properties_open(x11_test::WindowProgram& client)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
        key(client.id, "Down");
        const auto before_menu = x11_test::viewable_windows(observer);
        key(client.id, "alt+x");
        const ::Window menu = x11_test::wait_new_window(observer, before_menu);
        EXPECT_NE(menu, 0u) << "no Mailbox menu";
        if (!menu)
            return std::string();
        EXPECT_TRUE(x11_test::wait_painted(observer, menu));
        for (int i = 0; i < 4; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});
        const std::string dialog = window_awaited("^Mailbox Properties: Dovecot$");
        EXPECT_FALSE(dialog.empty()) << "Mailbox > Properties opened no dialog";
        if (!dialog.empty()) {
            EXPECT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(dialog))));
        }
        return dialog;
    }
    // Info tab: the signature name (the third field) typed in.
    void signature_type(const std::string& dialog, const std::string& text)
    {
        keys(dialog, "Tab", 2);
        key(dialog, "ctrl+a");
        type(dialog, text);
    }
    // The next tab, with the keys: done when the dialog has painted it and
    // holds still (keys sent while the tabs slide can be lost).
    void tab_next(const std::string& dialog)
    {
        const ::Window w = ::Window(std::stoul(dialog));
        const auto picture = [&] { return peer_screen::shot(observer, w, 0, 90, 600, 300).pixels; };
        const auto before = picture();
        key(dialog, "ctrl+Tab");
        std::vector<uint32_t> last;
        int same = 0;
        EXPECT_TRUE(x11_test::wait_until([&] {
            const auto now = picture();
            same = now != before && now == last ? same + 1 : 0;
            last = now;
            return same >= 5;
        })) << "the next tab did not show";
    }
    // The test's result over the dialog: found, painted, its tally read,
    // and the dialog still there.
    int result_read(const std::string& title, const char* picture)
    {
        const std::string result = window_awaited("^" + title + "$");
        EXPECT_FALSE(result.empty()) << "the test showed no result";
        if (result.empty())
            return 0;
        EXPECT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(result))));
        const int verdict = tally(result);
        look(result, picture);
        EXPECT_FALSE(window_awaited("^Mailbox Properties: Dovecot$").empty()) << "the test closed the dialog";
        return verdict;
    }
    void result_close(const std::string& title)
    {
        const std::string result = window_awaited("^" + title + "$");
        ASSERT_FALSE(result.empty());
        key(result, "Escape");
        EXPECT_TRUE(window_gone("^" + title + "$")) << "the result did not close";
    }
    // OK, and the saved mailbox holds the edit.
    void saved_with(const std::string& dialog, const std::string& folder, const std::string& text)
    {
        key(dialog, "Return");
        EXPECT_TRUE(window_gone("^Mailbox Properties: Dovecot$")) << "OK did not close the dialog";
        EXPECT_TRUE(x11_test::wait_until(
            [&] { return file_bytes(folder + "/mailbox.dat").find(text) != std::string::npos; }))
            << "the edit made before the test was not saved";
    }
};

TEST_F(MailboxTestWalkPeerTest, TestIncomingServerShowsItsResultAndKeepsTheEdit)
{
    const std::string folder = mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    const std::string dialog = properties_open(client);
    ASSERT_FALSE(dialog.empty());
    signature_type(dialog, "Walk Signature");
    // Incoming: from the protocol, Tab nine times reaches the button (the
    // auto-detect box, server, port, user, password, encryption, secure
    // authentication, receive only unseen).
    tab_next(dialog);
    keys(dialog, "Tab", 9);
    look(dialog, "test-incoming-button.png");
    key(dialog, "space");
    EXPECT_EQ(result_read("Test Incoming Server", "test-incoming-result.png"), 1) << "the test did not succeed";
    result_close("Test Incoming Server");
    saved_with(dialog, folder, "Walk Signature");
}

TEST_F(MailboxTestWalkPeerTest, TestOutgoingServerShowsItsResultAndKeepsTheEdit)
{
    const std::string folder = mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    const std::string dialog = properties_open(client);
    ASSERT_FALSE(dialog.empty());
    signature_type(dialog, "Outgoing Walk");
    // Outgoing: from the auto-detect box, Tab reaches the server, Lookup,
    // the port, "Login required" (its two fields off), the encryption, the
    // button.
    tab_next(dialog);
    tab_next(dialog);
    keys(dialog, "Tab", 6);
    look(dialog, "test-outgoing-button.png");
    key(dialog, "space");
    EXPECT_EQ(result_read("Test Outgoing Server", "test-outgoing-result.png"), 1) << "the test did not succeed";
    result_close("Test Outgoing Server");
    saved_with(dialog, folder, "Outgoing Walk");
}

TEST_F(MailboxTestWalkPeerTest, ARootAddedWhileRunningCountsAtTheNextTest)
{
    // The user has not yet trusted the test CA.
    const std::string roots = world.data + "/korvex/certificates/ROOT";
    ASSERT_EQ(std::system(("rm -f '" + roots + "/test-ca.pem'").c_str()), 0);
    mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    const std::string dialog = properties_open(client);
    ASSERT_FALSE(dialog.empty());
    tab_next(dialog);
    keys(dialog, "Tab", 9);
    key(dialog, "space");
    EXPECT_EQ(result_read("Test Incoming Server", "root-refused.png"), -1) << "an unknown issuer was trusted";
    // The CA copied into the folder while the result shows; Repeat (a
    // click on the tally) runs the test again, which now trusts it: the
    // tally counts both runs, one failed and one succeeded.
    ASSERT_EQ(std::system(("cp '" + peers().value("PEERS_CA") + "' '" + roots + "/test-ca.pem'").c_str()), 0);
    const std::string result = window_awaited("^Test Incoming Server$");
    ASSERT_FALSE(result.empty());
    run_tool({"xdotool", "mousemove", "--sync", "--window", result.c_str(), "40", "40"});
    run_tool({"xdotool", "click", "1"});
    x11_test::pointer_park();
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::string r = window_awaited("^Test Incoming Server$");
        return !r.empty() && tally(r) == 2;
    })) << "the root added while running was not used";
    look(window_awaited("^Test Incoming Server$"), "root-trusted.png");
    result_close("Test Incoming Server");
}

// A server whose IMAP speaks TLS at once on a port of its own (Dovecot's
// imaps listener, moved off 993): with "Required" the test connects and
// logs in instead of waiting for a plain greeting that never comes, and
// Receive all fetches the message Dovecot holds.
TEST_F(MailboxTestWalkPeerTest, ImplicitTlsOnACustomPortConnects)
{
    ASSERT_EQ(seed(user, {"Hello over implicit TLS"}), "");
    mailbox_edit = [&](Mailbox& m) { m.port = peers().port("IMAPS_PORT"); };
    const std::string folder = mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    const std::string dialog = properties_open(client);
    ASSERT_FALSE(dialog.empty());
    tab_next(dialog);
    keys(dialog, "Tab", 9);
    key(dialog, "space");
    EXPECT_EQ(result_read("Test Incoming Server", "implicit-tls-result.png"), 1)
        << "implicit TLS on port " << peers().port("IMAPS_PORT") << " did not connect";
    result_close("Test Incoming Server");
    key(dialog, "Escape");
    EXPECT_TRUE(window_gone("^Mailbox Properties: Dovecot$"));
    key(client.id, "F5");
    const auto received = [&] {
        for (const char* sub : {"", "/Quarantine", "/Spam"})
            for (const std::string& f : message_files(folder + sub))
                if (file_bytes(f).find("Hello over implicit TLS") != std::string::npos)
                    return true;
        return false;
    };
    EXPECT_TRUE(x11_test::wait_until(received, nullptr, std::chrono::seconds(60)))
        << "the message was not received over implicit TLS";
}

} // namespace
