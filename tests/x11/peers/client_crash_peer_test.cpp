// The e-mail client killed (SIGKILL) in the middle of receiving 500
// messages from Dovecot over POP3, deleting them on the server with a new
// login every 50 messages (so the server really drops the first ones while
// the receive goes on), then started again: its start-up finishes what the
// kill left half done and files the unchecked mail that waits. Then every
// message is in exactly one folder, each folder lists each of its files
// once, and every message the server no longer holds is stored.
//
// Then, over POP3 and IMAP, keeping the messages on the server and
// deleting them at once: killed in the middle of a receive, started again
// and told to receive again, the client stores every message exactly once
// in all (it knows what it stored from mailbox.dat and from the unchecked
// files the kill left). And killed after a receive has ended and its mail
// is filed (long before any autosave), then receiving again, it stores
// only the one message that came since.

#include "tests/x11/peers/peer_client.h"
#include "tests/support/store_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_world::names_in;
using test_world::listed_in;
using test_world::message_id_of;

using namespace peer_client;

using ClientCrashPeerTest = PeerClientTest;

constexpr int k_messages = 500;

// The user's Maildir filled at once (as the receive bench does it) with
// messages from..to-1; from 0 empties it first.
void maildir_fill(const std::string& user, int from = 0, int to = k_messages)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers().value("MAIL_DIR")) / user;
    if (from == 0)
        fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (int i = from; i < to; ++i) {
        std::ofstream(home / "Maildir" / "new" / ("1700000000.M" + std::to_string(i) + ".kill"), std::ios::binary)
            << "From: Alice <alice@example.test>\r\nTo: " << user << "@example.test\r\nSubject: Kill " << i
            << "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMessage-ID: <kill-" << i
            << "@example.test>\r\n\r\nMessage " << i << " of the killed receive.\r\n";
    }
    (void)run("chown -R " + peers().value("MAIL_UID") + ":" + peers().value("MAIL_GID") + " '" + home.string() +
              "'");
}

std::set<std::string> server_ids(const std::string& user)
{
    std::istringstream in(run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' -f flow fetch -u " + user +
                              " hdr.message-id mailbox INBOX all 2>&1"));
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find('<');
        const size_t end = line.find('>', at);
        if (at != std::string::npos && end != std::string::npos)
            out.insert(line.substr(at, end - at + 1));
    }
    return out;
}

TEST_F(ClientCrashPeerTest, KilledDuringAReceiveOf500LosesNothingAndStoresNothingTwice)
{
    maildir_fill(user);
    max_downloads = 50;
    const std::string inbox = mailbox_write("Killed", user, 0);
    const std::string folders[] = {inbox, inbox + "/Spam", inbox + "/Quarantine"};
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int x = 0, y = 0;
        ASSERT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
        const std::vector<long> pid = longs(observer, client.xid(), "_NET_WM_PID");
        ASSERT_EQ(pid.size(), 1u);
        run_tool({"xdotool", "windowfocus", "--sync", client.id.c_str()});
        run_tool({"xdotool", "key", "alt+c"});
        run_tool({"xdotool", "key", "r"});
        // Killed once more than three connections' worth is down: the
        // server has dropped what the first ones deleted.
        ASSERT_TRUE(x11_test::wait_until([&] { return names_in(inbox, ".EML.UNC").size() >= 170; }, nullptr,
                                         std::chrono::seconds(120)))
            << names_in(inbox, ".EML.UNC").size() << " unchecked file(s)";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid[0]), SIGKILL), 0);
        (void)client.wait_exit();
    }
    const std::set<std::string> after_kill = server_ids(user);
    EXPECT_LT(after_kill.size(), static_cast<size_t>(k_messages)) << "the server dropped none";
    EXPECT_GT(after_kill.size(), 0u) << "the receive ended before the kill";

    // Started again: nothing more is received (no check at start-up); the
    // waiting mail is filed and listed.
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear again";
    const auto settled = [&] {
        if (!names_in(inbox, ".EML.UNC").empty() || !names_in(inbox, ".filing").empty())
            return false;
        for (const std::string& dir : folders)
            if (listed_in(dir) != names_in(dir, ".eml"))
                return false;
        return true;
    };
    EXPECT_TRUE(x11_test::wait_until(settled, nullptr, std::chrono::seconds(120)))
        << names_in(inbox, ".EML.UNC").size() << " unchecked file(s) left";
    EXPECT_EQ(client.close(observer), 0);

    std::map<std::string, int> stored;
    for (const std::string& dir : folders) {
        EXPECT_EQ(listed_in(dir), names_in(dir, ".eml")) << dir << ": every file listed once";
        for (const std::string& f : names_in(dir, ".eml"))
            ++stored[message_id_of(file_bytes(dir + "/" + f))];
    }
    for (const auto& [id, n] : stored)
        EXPECT_EQ(n, 1) << id << " is stored once";
    const std::set<std::string> on_server = server_ids(user);
    EXPECT_EQ(on_server, after_kill) << "the restart received nothing";
    int gone = 0;
    for (int i = 0; i < k_messages; ++i) {
        const std::string id = "<kill-" + std::to_string(i) + "@example.test>";
        if (!on_server.count(id)) {
            ++gone;
            EXPECT_EQ(stored[id], 1) << id << " left the server, so it is stored";
        }
    }
    EXPECT_GT(gone, 0);
}

// The messages stored in the folders, by Message-ID.
std::map<std::string, int> stored_in(const std::vector<std::string>& folders)
{
    std::map<std::string, int> stored;
    for (const std::string& dir : folders)
        for (const std::string& f : names_in(dir, ".eml"))
            ++stored[message_id_of(file_bytes(dir + "/" + f))];
    return stored;
}

int total_of(const std::map<std::string, int>& stored)
{
    int n = 0;
    for (const auto& [id, count] : stored)
        n += count;
    return n;
}

// Nothing waits: no unchecked file, no filing note, every file listed.
bool settled(const std::string& inbox, const std::vector<std::string>& folders)
{
    if (!names_in(inbox, ".EML.UNC").empty() || !names_in(inbox, ".filing").empty())
        return false;
    for (const std::string& dir : folders)
        if (listed_in(dir) != names_in(dir, ".eml"))
            return false;
    return true;
}

class ReceiveAgainTest : public PeerClientTest {
protected:
    // Starts the program (the title as given), waits for its toolbar and
    // asks for Receive All; answers its process id (0: it did not come).
    long start_and_receive(std::unique_ptr<x11_test::WindowProgram>& client, const char* title)
    {
        client.reset(new x11_test::WindowProgram({OSTREL_PROGRAM}, title));
        if (client->id.empty())
            return 0;
        int x = 0, y = 0;
        if (!painted(client->xid(), x, y))
            return 0;
        const std::vector<long> pid = longs(observer, client->xid(), "_NET_WM_PID");
        if (pid.size() != 1)
            return 0;
        run_tool({"xdotool", "windowfocus", "--sync", client->id.c_str()});
        run_tool({"xdotool", "key", "alt+c"});
        run_tool({"xdotool", "key", "r"});
        return pid[0];
    }

    // Killed while receiving, started again (which files what waits) and
    // told to receive again: every message is stored once in all, and
    // deleting at once leaves the server empty.
    void killed_during_receive(int32_t protocol, bool kept)
    {
        maildir_fill(user);
        max_downloads = 50;
        mailbox_edit = [kept](Mailbox& m) { m.delete_from_server = kept ? 0 : 1; };
        const std::string inbox = mailbox_write("Killed", user, protocol);
        const std::vector<std::string> folders = {inbox, inbox + "/Spam", inbox + "/Quarantine"};
        {
            std::unique_ptr<x11_test::WindowProgram> client;
            const long pid = start_and_receive(client, "^\\[0\\] Ostrel$");
            ASSERT_NE(pid, 0) << "the main window did not appear or paint";
            // Past three connections' worth: three batches of keys saved
            // (deleting at once, their messages deleted) and the fourth
            // batch's files written, its keys not yet saved.
            ASSERT_TRUE(x11_test::wait_until([&] { return names_in(inbox, ".EML.UNC").size() >= 170; }, nullptr,
                                             std::chrono::seconds(120)))
                << names_in(inbox, ".EML.UNC").size() << " unchecked file(s)";
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
            (void)client->wait_exit();
        }
        EXPECT_LT(names_in(inbox, ".EML.UNC").size(), static_cast<size_t>(k_messages)) << "the receive had ended";
        std::unique_ptr<x11_test::WindowProgram> client;
        ASSERT_NE(start_and_receive(client, "^\\[[0-9]+\\] Ostrel$"), 0) << "the main window did not come again";
        // The second receive's mail is filed only once it has ended: all
        // of the server's messages filed and nothing waiting says so.
        const auto done = [&] {
            return settled(inbox, folders) && total_of(stored_in(folders)) >= k_messages &&
                   (kept || server_ids(user).empty());
        };
        EXPECT_TRUE(x11_test::wait_until(done, nullptr, std::chrono::seconds(180)))
            << total_of(stored_in(folders)) << " stored, " << names_in(inbox, ".EML.UNC").size()
            << " unchecked file(s) left";
        EXPECT_EQ(client->close(observer), 0);
        const std::map<std::string, int> stored = stored_in(folders);
        for (const std::string& dir : folders)
            EXPECT_EQ(listed_in(dir), names_in(dir, ".eml")) << dir << ": every file listed once";
        EXPECT_EQ(stored.size(), static_cast<size_t>(k_messages));
        for (const auto& [id, n] : stored)
            EXPECT_EQ(n, 1) << id << " is stored once";
        EXPECT_EQ(server_ids(user).size(), kept ? static_cast<size_t>(k_messages) : 0u);
    }
};

TEST_F(ReceiveAgainTest, KilledReceivingOverPop3KeptOnTheServerThenReceivingAgainStoresEachOnce)
{
    killed_during_receive(0, true);
}

TEST_F(ReceiveAgainTest, KilledReceivingOverPop3DeletingAtOnceThenReceivingAgainStoresEachOnce)
{
    killed_during_receive(0, false);
}

TEST_F(ReceiveAgainTest, KilledReceivingOverImapKeptOnTheServerThenReceivingAgainStoresEachOnce)
{
    killed_during_receive(1, true);
}

TEST_F(ReceiveAgainTest, KilledReceivingOverImapDeletingAtOnceThenReceivingAgainStoresEachOnce)
{
    killed_during_receive(1, false);
}

// The receive ended and its mail filed, nothing saved the settings since
// (the autosave waits half an hour): killed then, started again and told to
// receive, the client stores only the message that came meanwhile.
TEST_F(ReceiveAgainTest, KilledAfterAReceiveEndedThenReceivingAgainStoresOnlyWhatIsNew)
{
    maildir_fill(user);
    mailbox_edit = [](Mailbox& m) { m.delete_from_server = 0; };
    const std::string inbox = mailbox_write("Kept", user, 1);
    const std::vector<std::string> folders = {inbox, inbox + "/Spam", inbox + "/Quarantine"};
    {
        std::unique_ptr<x11_test::WindowProgram> client;
        const long pid = start_and_receive(client, "^\\[0\\] Ostrel$");
        ASSERT_NE(pid, 0) << "the main window did not appear or paint";
        // Filed: the receive has ended.
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return settled(inbox, folders) && total_of(stored_in(folders)) >= k_messages; }, nullptr,
            std::chrono::seconds(120)))
            << total_of(stored_in(folders)) << " stored";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        (void)client->wait_exit();
    }
    EXPECT_EQ(total_of(stored_in(folders)), k_messages);
    maildir_fill(user, k_messages, k_messages + 1);
    std::unique_ptr<x11_test::WindowProgram> client;
    ASSERT_NE(start_and_receive(client, "^\\[[0-9]+\\] Ostrel$"), 0) << "the main window did not come again";
    // The new message is filed only once the receive has ended.
    const std::string newest = "<kill-" + std::to_string(k_messages) + "@example.test>";
    EXPECT_TRUE(x11_test::wait_until(
        [&] { return settled(inbox, folders) && stored_in(folders).count(newest) > 0; }, nullptr,
        std::chrono::seconds(120)))
        << total_of(stored_in(folders)) << " stored";
    EXPECT_EQ(client->close(observer), 0);
    const std::map<std::string, int> stored = stored_in(folders);
    EXPECT_EQ(total_of(stored), k_messages + 1) << "stored again what the first receive stored";
    for (const auto& [id, n] : stored)
        EXPECT_EQ(n, 1) << id << " is stored once";
}

} // namespace
