// Sending while a large receive runs, with the real program on the display
// against Dovecot and the SMTP recorder. One mailbox receives thousands of
// messages over POP3 (the Receive All button showing the receive's band); another, which Receive all leaves alone, has a
// message waiting in its Outbox. Send all (F6) pressed while the receive
// runs sends that message at once: the recorder holds it while the
// receiving mailbox's folder still fills, the Send All button shows the
// send's progress, and the message lands in its mailbox's Sent folder.
//
// A mailbox that is receiving sends nothing until its receive (and the
// spam check of what came) has ended, as one mailbox has one worker at a
// time; its Send All then goes on by itself.

#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "files/io/kx_file_info.h"
#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace peer_client;
using peer_screen::Shot;
using peer_screen::shot;

constexpr int k_messages = 4000;

// The user's Maildir filled at once with n small messages.
void maildir_fill(const std::string& user, int n)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers().value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (int i = 0; i < n; ++i)
        std::ofstream(home / "Maildir" / "new" / ("1700000000.M" + std::to_string(i) + ".big"), std::ios::binary)
            << "From: Alice <alice@example.test>\r\nTo: " << user << "@example.test\r\nSubject: Big " << i
            << "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMessage-ID: <big-" << i
            << "@example.test>\r\n\r\nMessage " << i << " of the large receive.\r\n";
    (void)run("chown -R " + peers().value("MAIL_UID") + ":" + peers().value("MAIL_GID") + " '" + home.string() +
              "'");
}

// How many message files, checked or not, a folder holds.
size_t stored_in(const std::string& dir)
{
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        auto ends = [&](const std::string& tail) {
            return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        n += ends(".eml") || ends(".EML.UNC");
    }
    return n;
}

// The unchecked files the receive leaves in the Inbox's folder for the spam
// check, which runs once the receive has ended: while the receive runs
// their number only grows, and it reaches the number of messages when the
// receive is through.
size_t unchecked_in(const std::string& dir)
{
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        n += name.size() > 8 && name.compare(name.size() - 8, 8, ".EML.UNC") == 0;
    }
    return n;
}

// A message put into a mailbox's Outbox as the compose window leaves it
// there when it is not sent at once.
void outbox_put(const std::string& folder, const std::string& text)
{
    Mailbox m;
    m.folder_set(s8(folder));
    m.stock_folders_add();
    MessageStore store;
    store.folder = s8(folder + "/Outbox");
    store.kind = FOLDER_KIND_OUTBOX;
    store.mailbox = &m;
    ASSERT_TRUE(create_folders(store.folder.data));
    (void)store.folder_refresh(false);
    String t = s8(text);
    ASSERT_EQ(store.message_add(t, SUMMARY_READ, nullptr, nullptr, 0), STORE_OK) << (store.error_text.data ? store.error_text.data : "");
}

std::string outgoing(const std::string& from, const std::string& to, const std::string& subject)
{
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: Sat, 26 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject.substr(0, 4) + "-" +
           std::to_string(::getpid()) + "@example.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           "Gr\xc3\xbc\xc3\x9f" "e while the mail comes in.\r\n";
}

// python's email parser on the recorded bytes: To, Subject and the body.
std::string parsed(const std::string& bytes, const std::string& scratch)
{
    const std::string path = scratch + ".sent.eml", script = scratch + ".sent.py";
    std::ofstream(path, std::ios::binary) << bytes;
    std::ofstream(script) << "import sys, email, email.policy\n"
                             "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
                             "print('to', m['to'])\n"
                             "print('subject', m['subject'])\n"
                             "print('body', m.get_body(('plain',)).get_content().strip())\n";
    const std::string out = run_tool({"/usr/bin/python3", script.c_str(), path.c_str()});
    std::remove(path.c_str());
    std::remove(script.c_str());
    return out;
}

class SendReceiveWalkPeerTest : public PeerClientTest {
protected:
    // The rows of the client pane's Receive All button, found by the band
    // it shows while a receive runs; the pane's left column holds Receive
    // All, its right Send All.
    std::vector<int> button_rows;
    static bool is_band(uint32_t pixel) { return (pixel & 0xFFFFFF) == 0xC6DDFF; }
    Shot pane(::Window w, XWindowAttributes& a)
    {
        if (!XGetWindowAttributes(observer, w, &a) || a.width < 200)
            return Shot();
        return shot(observer, w, 0, a.height / 3, a.width * 3 / 10, a.height * 2 / 3);
    }
    bool receive_band_rows(::Window w)
    {
        XWindowAttributes a{};
        const Shot s = pane(w, a);
        button_rows.clear();
        for (int y = s.y0; !s.pixels.empty() && y < s.y0 + s.height; ++y)
            if (is_band(s.at(a.width * 12 / 1000, y)))
                button_rows.push_back(y);
        return !button_rows.empty();
    }
    // Whether the Send All button shows a progress band, as a user sees it.
    bool send_all_band(::Window w)
    {
        XWindowAttributes a{};
        const Shot s = pane(w, a);
        if (s.pixels.empty())
            return false;
        const int from = a.width * 151 / 1000, to = std::min(a.width * 29 / 100, s.width);
        for (int y : button_rows)
            for (int x = from; y >= s.y0 && y < s.y0 + s.height && x < to; ++x)
                if (is_band(s.at(x, y)))
                    return true;
        return false;
    }
};

TEST_F(SendReceiveWalkPeerTest, SendAllDuringALargeReceiveSendsBeforeTheReceiveEnds)
{
    const std::string big_user = user + "b";
    maildir_fill(big_user, k_messages);
    const std::string big = mailbox_write("Big", big_user, 0);
    // The sending mailbox is left out of Receive all: it is not busy.
    const std::string sender_user = user + "s";
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + sender_user + "'");
    mailbox_edit = [](Mailbox& m) { m.ignore_receive_all = 1; };
    const std::string sender = mailbox_write("Sender", sender_user, 1);
    mailbox_edit = nullptr;
    // The recorder answers the message two seconds after it has it: the
    // send is seen under way.
    const std::string to = test_support::unique_address("dot-slow");
    outbox_put(sender, outgoing(sender_user + "@example.test", to, "Sent during the receive"));

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";

    // Client, Receive all; the big mailbox's folder starts to fill.
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});
    ASSERT_TRUE(x11_test::wait_until([&] { return stored_in(big) >= 100; }, nullptr, std::chrono::seconds(120)))
        << stored_in(big) << " stored";
    ASSERT_TRUE(x11_test::wait_until([&] { return receive_band_rows(client.xid()); })) << "no receive band";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    look(client.id, "send_receive_before_f6.png");
    run_tool({"xdotool", "key", "--clearmodifiers", "F6"});

    // The recorder holds the message while the receive still stores; the
    // Send All button shows the send's band until the server has answered.
    std::vector<test_support::RecordedMessage> got;
    bool button_changed = false;
    size_t received = 0, received_when_recorded = 0;
    EXPECT_TRUE(x11_test::wait_until([&] {
        received = std::max(received, unchecked_in(big));
        for (int i = 0; i < 20 && !button_changed; ++i)
            button_changed = send_all_band(client.xid());
        if (got.empty()) {
            got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
            received_when_recorded = received;
        }
        return !got.empty() && (button_changed || message_files(sender + "/Outbox").empty());
    }, nullptr, std::chrono::seconds(120)));
    received = received_when_recorded;
    EXPECT_LT(received, size_t(k_messages)) << "sent only once the receive had ended";
    EXPECT_TRUE(button_changed) << "the Send All button showed no progress";
    ASSERT_EQ(got.size(), 1u);
    const std::string verdict = parsed(got[0].data, log);
    EXPECT_NE(verdict.find("to " + to + "\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Sent during the receive\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("body Gr\xc3\xbc\xc3\x9f" "e while the mail comes in."), std::string::npos) << verdict;
    // Filed: out of the Outbox, into Sent.
    EXPECT_TRUE(x11_test::wait_until([&] {
        return message_files(sender + "/Outbox").empty() && message_files(sender + "/Sent").size() == 1;
    }));
    // The receive ends with every message stored.
    EXPECT_TRUE(x11_test::wait_until([&] { return stored_in(big) + stored_in(big + "/Spam") +
                                                      stored_in(big + "/Quarantine") >= size_t(k_messages); },
                                     nullptr, std::chrono::seconds(300)));
    EXPECT_EQ(client.close(observer), 0);
}


class SendReceiveSameWalkPeerTest : public SendReceiveWalkPeerTest {};

// The receiving mailbox's own Outbox: Send all pressed during the receive
// sends it once the receive and the spam check of what came have ended
// (the mailbox is busy till then), by itself, with its progress shown.
TEST_F(SendReceiveSameWalkPeerTest, SendAllOfTheReceivingMailboxGoesWhenItsReceiveEnds)
{
    maildir_fill(user, k_messages);
    const std::string big = mailbox_write("Big", user, 0);
    const std::string to = test_support::unique_address("dot-slow");
    outbox_put(big, outgoing(user + "@example.test", to, "Sent after the receive"));
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});
    ASSERT_TRUE(x11_test::wait_until([&] { return unchecked_in(big) >= 100; }, nullptr, std::chrono::seconds(120)));
    ASSERT_TRUE(x11_test::wait_until([&] { return receive_band_rows(client.xid()); })) << "no receive band";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    run_tool({"xdotool", "key", "--clearmodifiers", "F6"});
    size_t received = 0;
    bool band = false;
    std::vector<test_support::RecordedMessage> got;
    EXPECT_TRUE(x11_test::wait_until([&] {
        received = std::max(received, unchecked_in(big));
        for (int i = 0; i < 20 && !band && received >= size_t(k_messages); ++i)
            band = send_all_band(client.xid());
        if (got.empty())
            got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
        return !got.empty() && (band || message_files(big + "/Outbox").empty());
    }, nullptr, std::chrono::seconds(300)));
    EXPECT_EQ(received, size_t(k_messages)) << "sent while its own receive ran";
    EXPECT_TRUE(band) << "the Send All button showed no progress";
    ASSERT_EQ(got.size(), 1u);
    const std::string verdict = parsed(got[0].data, log);
    EXPECT_NE(verdict.find("subject Sent after the receive\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("body Gr\xc3\xbc\xc3\x9f" "e while the mail comes in."), std::string::npos) << verdict;
    EXPECT_TRUE(x11_test::wait_until([&] {
        return message_files(big + "/Outbox").empty() && message_files(big + "/Sent").size() == 1;
    }));
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
