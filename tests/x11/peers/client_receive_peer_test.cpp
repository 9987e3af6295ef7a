// The e-mail client on a real display against the real peers (tests/peers):
// a new user's data folder holding one IMAP mailbox on Dovecot, its
// messages seeded with `doveadm save`. The program is started as the user
// starts it, Receive all is chosen from its Client menu, and what the user
// sees is awaited: the window's title counts the new mail, the window's
// icon animates while unread mail waits, and the messages lie in the
// Inbox's folder. A received message's file is then shown in the View
// Email window. The same receive is also started by a click on the
// toolbar's Receive All button.
//
// With OSTREL_LOOK_DIR set, screenshots of the main window before and
// after the receive are written there, and the received message file is
// copied there (for tests/look/view_email_look.sh).

#include "tests/x11/peers/peer_client.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

using ClientReceivePeerTest = PeerClientTest;

// Receive all on a new user's Dovecot mailbox: the title's count rises to
// the number of messages, the icon animates, the messages are in the
// Inbox's files; one of them, shown in the View Email window, shows its
// subject and body.
TEST_F(ClientReceivePeerTest, ReceiveAllCountsAnimatesAndFilesTheMessages)
{
    const std::vector<std::string> subjects = {"Welcome aboard", "Lunch on Friday", "The minutes"};
    ASSERT_EQ(seed(user, subjects), "");
    const std::string inbox = mailbox_write("Dovecot");

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    // No unread mail: the still icon.
    std::vector<long> still;
    ASSERT_TRUE(x11_test::wait_until([&] {
        still = longs(observer, client.xid(), "_NET_WM_ICON");
        return !still.empty();
    }));
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    look(client.id, "client_receive_before.png");

    // Client, Receive all: the menu by its letter, the option by its own
    // (the window has the keys: shown_with_keys gave them).
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});
    const std::string counted = "[" + std::to_string(subjects.size()) + "] Ostrel";
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == counted;
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;

    // With unread mail waiting the icon steps through its frames: more
    // than one picture other than the still one is published.
    std::set<std::vector<long>> frames;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::vector<long> now = longs(observer, client.xid(), "_NET_WM_ICON");
        if (!now.empty() && now != still)
            frames.insert(now);
        return frames.size() >= 2;
    })) << frames.size() << " frame(s) seen";
    look(client.id, "client_receive_after.png");

    // The messages are in the Inbox's folder, each with its subject.
    std::vector<std::string> files = message_files(inbox);
    std::set<std::string> found;
    std::string with_welcome;
    for (const std::string& f : files) {
        const std::string text = file_bytes(f);
        for (const std::string& s : subjects)
            if (text.find("Subject: " + s + "\r\n") != std::string::npos) {
                found.insert(s);
                if (s == subjects[0])
                    with_welcome = f;
            }
    }
    EXPECT_EQ(found, std::set<std::string>(subjects.begin(), subjects.end())) << files.size() << " file(s)";
    EXPECT_EQ(client.close(observer), 0);
    ASSERT_FALSE(with_welcome.empty());
    if (const char* dir = std::getenv("OSTREL_LOOK_DIR"))
        (void)std::system(("cp '" + with_welcome + "' '" + std::string(dir) + "/received.eml'").c_str());

    // The received file in the View Email window.
    x11_test::WindowProgram view({VIEW_EMAIL_PROGRAM, log.c_str(), with_welcome.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(view.id.empty()) << "the View Email window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("subject"), subjects[0]);
    // A plain-text message opens on the Text tab, which shows its body.
    EXPECT_EQ(last_state("tab"), "1");
    const std::string text = last_state("text");
    EXPECT_NE(text.find("this is message 1 from Dovecot."), std::string::npos) << text;
    look(view.id, "client_receive_view.png");
    EXPECT_EQ(view.close(observer), 0);
}

// The same receive started from the toolbar: the Receive All button
// clicked.
TEST_F(ClientReceivePeerTest, TheReceiveAllButtonReceivesToo)
{
    const std::vector<std::string> subjects = {"Clicked in", "Clicked in again"};
    ASSERT_EQ(seed(user, subjects), "");
    const std::string inbox = mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    look(client.id, "client_receive_toolbar.png");
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    run_tool({"xdotool", "mousemove", "--sync", "--window", client.id.c_str(), xs.c_str(), ys.c_str()});
    run_tool({"xdotool", "click", "1"});
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[2] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title << " after a click at " << xs << "," << ys;
    EXPECT_EQ(message_files(inbox).size(), subjects.size());
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
