// The e-mail client ended every way a user or the system ends it (File >
// Exit, Ctrl+F4, Alt+F4, the window manager's close, SIGTERM, also while a
// compose window is open), each right
// after a receive from Dovecot with the mail kept on the server: each way
// saves what the session changed. The mailbox's mailbox.dat holds the ids
// of everything downloaded, so the next start's receive takes only the one
// new message and stores nothing twice; client.dat keeps the day the
// receive's contact reminders ran (a value only the closing writes); the
// "Temporary Files" folder is gone.

#include "tests/x11/peers/peer_client.h"
#include "tests/support/store_files.h"

#include "core/time/kx_date.h"
#include "core/values/kx_var.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using test_world::names_in;
using test_world::listed_in;
using test_world::message_id_of;
using test_world::path_exists;

using namespace peer_client;

constexpr int k_messages = 5;

// One message more for the user, beside what Dovecot holds.
std::string add_message(const std::string& user, int i)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + std::to_string(i) + ".eml";
    std::ofstream(file, std::ios::binary)
        << "Return-Path: <alice@example.test>\r\nFrom: Alice Example <alice@example.test>\r\nTo: " << user
        << "@example.test\r\nSubject: Exit " << i << "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMessage-ID: <exit-"
        << i << "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
        << "Hello,\r\nthis is message " << i + 1 << " from Dovecot.\r\n";
    return run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' save -u " + user + " -m INBOX < '" + file +
               "' 2>&1");
}

// One way of ending the program; the program is shown and has the keys.
struct ExitWay {
    const char* name;
    std::function<void(x11_test::WindowProgram&, Display*, long pid)> end;
};

const ExitWay k_exit_ways[] = {
    {"File > Exit", [](x11_test::WindowProgram&, Display*, long) { x11_test::keys({"alt+f", "x"}); }},
    {"Ctrl+F4", [](x11_test::WindowProgram&, Display*, long) { x11_test::keys({"ctrl+F4"}); }},
    {"Alt+F4", [](x11_test::WindowProgram&, Display*, long) { x11_test::keys({"alt+F4"}); }},
    {"the window manager's close",
     [](x11_test::WindowProgram& p, Display* observer, long) { x11_test::close_request(observer, p.xid()); }},
    {"SIGTERM", [](x11_test::WindowProgram&, Display*, long pid) { (void)::kill(pid_t(pid), SIGTERM); }},
    // The compose window runs modally: the end comes inside its loop, and
    // asks nothing (what was typed is not kept: nothing keeps a draft).
    {"SIGTERM over a compose window",
     [](x11_test::WindowProgram&, Display* observer, long pid) {
         x11_test::keys({"F4"});
         const ::Window compose = x11_test::wait_named_window(observer, "Compose");
         ASSERT_NE(compose, 0u) << "no compose window";
         ASSERT_TRUE(x11_test::focus_wait(observer, compose));
         x11_test::keys({"U", "n", "s", "e", "n", "t"});
         (void)::kill(pid_t(pid), SIGTERM);
     }},
};

class ClientExitsPeerTest : public PeerClientTest {
protected:
    // Receives, ends the program the way given, and checks what the end
    // saved; then starts it again and receives once more.
    void ends_and_saves(const ExitWay& way)
    {
        SCOPED_TRACE(way.name);
        // Mail kept on the server: its ids are what keeps it from coming
        // twice.
        mailbox_edit = [](Mailbox& m) { m.delete_from_server = 0; };
        (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        for (int i = 0; i < k_messages; ++i)
            ASSERT_EQ(add_message(user, i), "");
        const std::string inbox = mailbox_write("Kept");
        // The default inbox runs the contact reminders after its receive.
        {
            GlobFile g;
            ASSERT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
            ASSERT_TRUE(g.record_select(3));
            String version = s8("21.0"), name = s8("Kept");
            ASSERT_TRUE(g.exchange_string("Version", version));
            ASSERT_TRUE(g.exchange_string("DefaultInbox", name));
            ASSERT_TRUE(g.commit());
            ASSERT_TRUE(g.close());
        }
        const std::string temp = world.client + "/Temporary Files";
        {
            x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
            ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
            int x = 0, y = 0;
            ASSERT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
            ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
            const std::vector<long> pid = longs(observer, client.xid(), "_NET_WM_PID");
            ASSERT_EQ(pid.size(), 1u);
            x11_test::keys({"alt+c", "r"});
            const bool got = received(inbox, k_messages);
            look(client.id, "client_exits_received.png");
            ASSERT_TRUE(got) << stored_files(inbox).size() << " filed";
            // What the session leaves in the temporary folder (a shown
            // message's pictures).
            ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
            std::ofstream(temp + "/picture.png") << "x";
            ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
            way.end(client, observer, pid[0]);
            EXPECT_EQ(client.wait_exit(), 0) << "the program did not end by itself";
        }
        // mailbox.dat names every message downloaded.
        {
            Mailbox m;
            m.folder_set(s8(inbox));
            (void)m.mailbox_settings_exchange(true, 0);
            EXPECT_EQ(m.uid_table.count, k_messages) << "the downloaded ids were saved";
        }
        // client.dat: the reminders' day, which only the closing saves.
        {
            // The file the case wrote holds no record 7.
            GlobFile g;
            const bool saved = g.open((world.client + "/client.dat").c_str(), true) && g.record_select(7);
            EXPECT_TRUE(saved) << "client.dat was saved";
            Var v;
            EXPECT_TRUE(saved && g.value("ReminderDate", v));
            EXPECT_EQ(v.as_datetime().date.compare(Date::today()), 0) << "the changed value was saved";
            (void)g.close();
        }
        EXPECT_FALSE(path_exists(temp)) << "the temporary files were removed";

        // Started again, one more on the server: the receive takes it
        // alone.
        ASSERT_EQ(add_message(user, k_messages), "");
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear again";
        int x = 0, y = 0;
        ASSERT_TRUE(painted(client.xid(), x, y));
        ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
        x11_test::keys({"alt+c", "r"});
        EXPECT_TRUE(received(inbox, k_messages + 1)) << stored_files(inbox).size() << " filed";
        EXPECT_EQ(client.close(observer), 0);
        std::map<std::string, int> stored;
        for (const std::string& f : stored_files(inbox))
            ++stored[message_id_of(file_bytes(f))];
        EXPECT_EQ(stored.size(), size_t(k_messages + 1));
        for (const auto& [id, n] : stored)
            EXPECT_EQ(n, 1) << id << " is stored once";
    }

    // The folders the spam filter files into.
    static std::vector<std::string> folders_of(const std::string& inbox)
    {
        return {inbox, inbox + "/Spam", inbox + "/Quarantine"};
    }
    // The message files of the inbox and the folders it files into.
    static std::vector<std::string> stored_files(const std::string& inbox)
    {
        std::vector<std::string> out;
        for (const std::string& dir : folders_of(inbox))
            for (const std::string& f : names_in(dir, ".eml"))
                out.push_back(dir + "/" + f);
        return out;
    }
    // Waits until at least n messages are filed, each listed, and nothing
    // waits unchecked.
    bool received(const std::string& inbox, size_t n)
    {
        return x11_test::wait_until(
            [&] {
                if (stored_files(inbox).size() < n || !names_in(inbox, ".EML.UNC").empty())
                    return false;
                for (const std::string& dir : folders_of(inbox))
                    if (listed_in(dir) != names_in(dir, ".eml"))
                        return false;
                return true;
            },
            nullptr, std::chrono::seconds(120));
    }
};

TEST_F(ClientExitsPeerTest, FileExitSaves) { ends_and_saves(k_exit_ways[0]); }
TEST_F(ClientExitsPeerTest, CtrlF4Saves) { ends_and_saves(k_exit_ways[1]); }
TEST_F(ClientExitsPeerTest, AltF4Saves) { ends_and_saves(k_exit_ways[2]); }
TEST_F(ClientExitsPeerTest, WindowManagersCloseSaves) { ends_and_saves(k_exit_ways[3]); }
TEST_F(ClientExitsPeerTest, SigtermSaves) { ends_and_saves(k_exit_ways[4]); }
TEST_F(ClientExitsPeerTest, SigtermOverAComposeWindowSaves) { ends_and_saves(k_exit_ways[5]); }

} // namespace
