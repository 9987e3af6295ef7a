// The e-mail client killed (SIGKILL) in the middle of receiving 500
// messages from Dovecot over POP3, deleting them on the server with a new
// login every 50 messages (so the server really drops the first ones while
// the receive goes on), then started again: its start-up finishes what the
// kill left half done and files the unchecked mail that waits. Then every
// message is in exactly one folder, each folder lists each of its files
// once, and every message the server no longer holds is stored.

#include "tests/x11/peers/peer_client.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

using ClientCrashPeerTest = PeerClientTest;

constexpr int k_messages = 500;

// The names in dir ending with suffix, sorted.
std::vector<std::string> names_in(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The file names a folder's summaries file lists, sorted.
std::vector<std::string> listed_in(const std::string& dir)
{
    const std::string bytes = file_bytes(dir + "/email summaries.dat");
    std::vector<std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432)
        out.push_back(std::string(bytes.c_str() + at + 412));
    std::sort(out.begin(), out.end());
    return out;
}

std::string message_id_of(const std::string& text)
{
    const size_t at = text.find("\nMessage-ID: <");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 13, text.find('>', at) - at - 12);
}

// The user's Maildir filled at once (as the receive bench does it).
void maildir_fill(const std::string& user)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::path(peers().value("MAIL_DIR")) / user;
    fs::remove_all(home);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(home / "Maildir" / sub);
    for (int i = 0; i < k_messages; ++i) {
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

} // namespace
