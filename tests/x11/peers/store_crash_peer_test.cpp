// The e-mail client killed (SIGKILL) in the middle of moving, and in the
// middle of deleting to the Trash, a large selection of its Inbox (every
// message, chosen with Folder > Select all), each time at another moment
// read from what the program has done so far: the number of copies in the
// target folder, or of the sources left in the Inbox. Then started again:
// its start-up finishes or undoes what the kill cut short. After every
// restart each message is in exactly one folder once, every file under a
// message's name holds the whole message, every folder's summaries list
// each of its files once and name no file that is gone, and nothing of the
// operation is left beside the files.

#include "tests/x11/peers/peer_client.h"
#include "tests/support/store_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using test_world::names_in;
using test_world::listed_in;

using namespace peer_client;

constexpr int k_messages = 2500;

int count_in(const std::string& dir, const std::string& suffix) { return int(names_in(dir, suffix).size()); }

std::string message_text(int i)
{
    std::string t = "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: Kept " + std::to_string(i) +
                    "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMessage-ID: <store-" + std::to_string(i) +
                    "@example.test>\r\n\r\n";
    // Longer than one write: a cut write would show.
    while (t.size() < 40000)
        t += "Line of message " + std::to_string(i) + ", long enough to take more than one write.\r\n";
    return t;
}

std::string token_of(const std::string& text)
{
    const size_t at = text.find("\nMessage-ID: <");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 13, text.find('>', at) - at - 12);
}

// The Inbox holds the messages as files alone: the start lists them.
void inbox_seed(const std::string& folder)
{
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory())
            fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "mailbox.dat")
            fs::remove(entry.path());
    for (int i = 0; i < k_messages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        std::ofstream(folder + name, std::ios::binary) << message_text(i);
    }
}

enum class Kind { move, delete_to_trash };

struct Moment {
    const char* name;
    bool from_source; // the count read is of the sources left, else of the copies made
    int count;
};

class StoreCrashPeerTest : public PeerClientTest {
protected:
    std::string inbox;
    std::string target;

    // The program started, every message selected, the operation begun and
    // the program killed once moment is reached. What the note said then.
    std::string killed_at(Kind kind, const Moment& moment)
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
        EXPECT_FALSE(client.id.empty()) << "the main window did not appear";
        if (client.id.empty())
            return "";
        int x = 0, y = 0;
        EXPECT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
        const std::vector<long> pid = longs(observer, client.xid(), "_NET_WM_PID");
        EXPECT_EQ(pid.size(), 1u);
        if (pid.size() != 1)
            return "";
        // Every message of the Inbox listed, and the summaries written.
        EXPECT_TRUE(x11_test::wait_until([&] { return int(listed_in(inbox).size()) == k_messages; }, nullptr,
                                         std::chrono::seconds(120)));
        EXPECT_TRUE(x11_test::focus_wait(observer, client.xid()));
        // The tree starts on "Mailboxes": Down shows the mailbox's Inbox.
        run_tool({"xdotool", "key", "Down"});
        // Folder > Select all (the menu's last entry).
        EXPECT_TRUE(menu_choose("alt+d", "End"));
        EXPECT_TRUE(x11_test::focus_wait(observer, client.xid()));
        if (kind == Kind::move) {
            // Message > Move to folder, the tree's third branch below the
            // mailbox (Outbox, Trash, Sent) chosen.
            const auto before = x11_test::viewable_windows(observer);
            EXPECT_TRUE(menu_choose("alt+m", "m"));
            ::Window chooser = 0;
            EXPECT_TRUE(x11_test::wait_until([&] {
                for (const ::Window w : x11_test::viewable_windows(observer))
                    if (!before.count(w) && window_name(std::to_string(w)) == "Move To Folder")
                        chooser = w;
                return chooser != 0;
            })) << "Move To Folder did not open";
            look(std::to_string(chooser), "chooser.png");
            EXPECT_TRUE(x11_test::wait_painted(observer, chooser));
            EXPECT_TRUE(x11_test::focus_wait(observer, chooser));
            for (int i = 0; i < 3; ++i)
                run_tool({"xdotool", "key", "Down"});
            run_tool({"xdotool", "key", "Return"});
        } else {
            // Message > Delete.
            EXPECT_TRUE(menu_choose("alt+m", "d"));
        }
        const auto reached = [&] {
            return moment.from_source ? count_in(inbox, ".eml") <= moment.count
                                      : count_in(target, ".eml") >= moment.count;
        };
        const bool hit = x11_test::wait_until(reached, nullptr, std::chrono::seconds(120));
        EXPECT_TRUE(hit) << moment.name << ": " << count_in(target, ".eml") << " copies, " << count_in(inbox, ".eml")
                         << " sources";
        EXPECT_EQ(::kill(static_cast<pid_t>(pid[0]), SIGKILL), 0);
        (void)client.wait_exit();
        std::string phase = "no note (the operation had ended)";
        for (const std::string& n : names_in(inbox, ".store-note")) {
            const std::string note = file_bytes(inbox + "/" + n);
            const size_t eol = note.find("\r\n");
            phase = eol == std::string::npos ? note : note.substr(eol + 2, note.find("\r\n", eol + 2) - eol - 2);
        }
        return phase;
    }

    // Started again until its window shows and the folders have settled;
    // closed; then the folders checked. Answers how many messages each
    // folder holds.
    std::map<std::string, int> restarted_and_checked(const std::string& where)
    {
        {
            x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
            EXPECT_FALSE(client.id.empty()) << where << ": the main window did not appear again";
            const auto settled = [&] {
                for (const std::string& dir : {inbox, target})
                    if (listed_in(dir) != names_in(dir, ".eml") || !names_in(dir, ".store-note").empty())
                        return false;
                return true;
            };
            EXPECT_TRUE(x11_test::wait_until(settled, nullptr, std::chrono::seconds(120))) << where;
            EXPECT_EQ(client.close(observer), 0) << where;
        }
        std::map<std::string, int> where_found;
        std::map<std::string, int> seen;
        for (const std::string& dir : {inbox, target, inbox + "/Trash", inbox + "/Sent"}) {
            if (where_found.count(dir))
                continue;
            where_found[dir] = 0;
            EXPECT_EQ(listed_in(dir), names_in(dir, ".eml")) << where << ": " << dir << " lists each file once";
            EXPECT_TRUE(names_in(dir, ".store-note").empty()) << where << ": a note is left in " << dir;
            for (const std::string& f : names_in(dir, ".eml")) {
                const std::string text = file_bytes(dir + "/" + f);
                const std::string token = token_of(text);
                const int i = token.size() > 8 ? std::atoi(token.c_str() + 7) : -1;
                EXPECT_TRUE(i >= 0 && text == message_text(i))
                    << where << ": " << dir << "/" << f << " is not a whole message (" << text.size() << " bytes)";
                ++seen[token];
                ++where_found[dir];
            }
        }
        for (int i = 0; i < k_messages; ++i) {
            const std::string token = "<store-" + std::to_string(i) + "@example.test>";
            EXPECT_EQ(seen[token], 1) << where << ": " << token;
        }
        return where_found;
    }

    void run_kills(Kind kind, const std::vector<Moment>& moments)
    {
        for (const Moment& m : moments) {
            inbox_seed(inbox);
            const std::string phase = killed_at(kind, m);
            std::printf("killed %s: the note said \"%s\"\n", m.name, phase.c_str());
            const std::map<std::string, int> held = restarted_and_checked(m.name);
            std::printf("  after the restart: %d in the Inbox, %d in the target\n",
                        held.count(inbox) ? held.at(inbox) : 0, held.count(target) ? held.at(target) : 0);
            if (HasFailure())
                return;
        }
    }

    bool menu_choose(const char* key, const char* entry)
    {
        const auto before = x11_test::viewable_windows(observer);
        x11_test::keys({key});
        const ::Window menu = x11_test::wait_new_window(observer, before);
        if (menu == 0 || !x11_test::wait_painted(observer, menu))
            return false;
        run_tool({"xdotool", "key", entry});
        run_tool({"xdotool", "key", "Return"});
        return true;
    }
};

} // namespace

TEST_F(StoreCrashPeerTest, KilledInTheMiddleOfAMoveOfTheWholeInboxEachMessageIsInOneFolderOnce)
{
    inbox = mailbox_write("Moves");
    target = inbox + "/Sent";
    run_kills(Kind::move,
              {{"early in the copies", false, 150},
               {"half way through the copies", false, k_messages / 2},
               {"as the last copies are written", false, k_messages - 50},
               {"as the sources go", true, k_messages - 1},
               {"half way through the sources", true, k_messages / 2}});
}

TEST_F(StoreCrashPeerTest, KilledInTheMiddleOfADeleteOfTheWholeInboxEachMessageIsInOneFolderOnce)
{
    inbox = mailbox_write("Deletes");
    target = inbox + "/Trash";
    run_kills(Kind::delete_to_trash,
              {{"early in the copies", false, 150},
               {"half way through the copies", false, k_messages / 2},
               {"as the last copies are written", false, k_messages - 50},
               {"as the sources go", true, k_messages - 1},
               {"half way through the sources", true, k_messages / 2}});
}
