// The e-mail client killed (SIGKILL) shortly after the user imported 100
// contacts from a CSV file (File, Import contacts; the wizard, the field
// map and the result message each answered with the keys): the case waits
// until the program has put contacts.dat in place holding them (what the
// program says it did, never a time), kills it and starts it again, and
// every contact imported is there; the clean exit after it keeps them all.

#include "client/contacts/address_book.h"
#include "tests/x11/peers/peer_client.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

using ContactsKillPeerTest = PeerClientTest;

constexpr int k_contacts = 100;

// The display names contacts.dat holds (empty when it cannot be read).
std::set<std::string> stored_names()
{
    AddressBook book;
    std::set<std::string> names;
    if (!book.load(book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0))
        return names;
    for (int i = 0; i < book.count; ++i) {
        const String n = book.at(i)->field_text(CONTACT_DISPLAY_NAME);
        names.insert(std::string(n.data ? n.data : "", size_t(n.length)));
    }
    return names;
}

std::set<std::string> imported_names()
{
    std::set<std::string> names;
    for (int i = 1; i <= k_contacts; ++i)
        names.insert("Friend " + std::to_string(i));
    return names;
}

TEST_F(ContactsKillPeerTest, ContactsImportedAreThereAfterAKill)
{
    // The file as another program exports it.
    const std::string csv = world.root + "/friends.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Name,E-mail Address,Home Phone\r\n";
        for (int i = 1; i <= k_contacts; ++i)
            out << "Friend " << i << ",friend" << i << "@example.test,555 01" << i << "\r\n";
    }
    (void)mailbox_write("Home");
    // The wizard's file box starts at the file, as after an earlier import
    // from it.
    {
        GlobFile g;
        ASSERT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
        ASSERT_TRUE(g.record_select(7));
        String path = s8(csv);
        ASSERT_TRUE(g.exchange_string("ImportFP", path));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    const std::string contacts = world.data + "/Quorvanta/Address Book/contacts.dat";
    ASSERT_NE(::access(contacts.c_str(), F_OK), 0) << "no address book before the import";

    const auto window_awaited = [&](const std::string& pattern) {
        std::string id;
        (void)x11_test::wait_until([&] {
            const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            id = list.substr(0, list.find('\n'));
            return !id.empty();
        });
        return id;
    };
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int x = 0, y = 0;
        ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
        const std::vector<long> pid = longs(observer, client.xid(), "_NET_WM_PID");
        ASSERT_EQ(pid.size(), 1u);

        // File, Import contacts (the menu's eighth option): the keys go
        // once the menu is up.
        const auto before_menu = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "--clearmodifiers", "alt+f"});
        const ::Window menu = x11_test::wait_new_window(observer, before_menu);
        ASSERT_NE(menu, 0u) << "no File menu";
        ASSERT_TRUE(x11_test::wait_painted(observer, menu));
        for (int i = 0; i < 7; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});

        // The wizard, at the file: Import.
        const std::string wizard = window_awaited("^Import Contacts$");
        ASSERT_FALSE(wizard.empty()) << "no import wizard";
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(wizard))));
        ASSERT_TRUE(x11_test::focus_wait(observer, wizard));
        look(wizard, "contacts-kill-wizard.png");
        run_tool({"xdotool", "key", "--clearmodifiers", "Return"});
        // The field map, the columns as matched: OK (after the table, the
        // first button).
        const std::string map = window_awaited("Field Map$");
        ASSERT_FALSE(map.empty()) << "no field map";
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(map))));
        ASSERT_TRUE(x11_test::focus_wait(observer, map));
        look(map, "contacts-kill-field-map.png");
        run_tool({"xdotool", "key", "--clearmodifiers", "Tab"});
        run_tool({"xdotool", "key", "--clearmodifiers", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", "Field Map$"}).empty();
        })) << "the field map did not close";
        // "100 contacts were successfully imported.": OK.
        const std::string result = window_awaited("^Import Contacts$");
        ASSERT_FALSE(result.empty()) << "no result message";
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(result))));
        ASSERT_TRUE(x11_test::focus_wait(observer, result));
        look(result, "contacts-kill-result.png");
        run_tool({"xdotool", "key", "--clearmodifiers", "Return"});

        // The program has put the address book in place, all of it; then
        // the kill.
        EXPECT_TRUE(x11_test::wait_until([&] { return stored_names() == imported_names(); }, nullptr,
                                         std::chrono::seconds(60)))
            << stored_names().size() << " contact(s) on disk";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid[0]), SIGKILL), 0);
        (void)client.wait_exit();
    }
    EXPECT_EQ(stored_names(), imported_names()) << "after the kill";

    // Started again: the contacts are read, and the clean exit keeps them
    // (a program that had lost them would write the book it holds).
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear again";
    int x = 0, y = 0;
    ASSERT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
    EXPECT_EQ(client.close(observer), 0);
    EXPECT_EQ(stored_names(), imported_names()) << "after the restart and a clean exit";
}

} // namespace
