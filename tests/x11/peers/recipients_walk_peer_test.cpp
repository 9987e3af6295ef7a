// A new user brings the address book of another mail program: the CSV file
// it exported (quoted fields and a header row, UTF-8 with a byte-order mark
// as Thunderbird and Outlook write it, or without one as Google does) is
// imported through File, Import contacts, its path typed into the wizard's
// File field; an empty File field first answers with the error and leaves
// the wizard open. Compose then offers the contacts: the To field's "Add
// Recipient" lists them by name, and the one checked is what goes out; the
// To field's drop-down lists them too, CJK and Cyrillic names as the file spells them,
// and a pick from it sends as the address typed by hand does. The recording
// SMTP server of the peers gets each message, and python's email parser
// reads its To header back to the names and addresses picked. With
// OSTREL_LOOK_DIR set, the wizard, the chooser and the drop-down are
// photographed there.

#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_walk.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

struct Person {
    std::string first, last, display, address;
};

class RecipientsWalk : public PeerWalkTest {
protected:
    // The bands of rows holding ink in the window's left strip (the
    // caption, the menu bar, the header labels, ...).
    std::vector<std::pair<int, int>> left_bands(::Window w, int x0, int width, int height, int min_rows)
    {
        std::vector<std::pair<int, int>> out;
        const Shot left = shot(observer, w, 0, 0, x0 + width, height);
        if (left.pixels.empty())
            return out;
        for (const auto& b : ink_bands(left, x0 + 2, x0 + width, 0, height, 2))
            if (b.second - b.first >= min_rows)
                out.push_back(b);
        return out;
    }
    static int middle(const std::pair<int, int>& b) { return (b.first + b.second) / 2; }
    // The focused text field's whole text, as a user copies it (Ctrl+A,
    // Ctrl+C) and another program pastes it.
    std::string field_copied(::Window w)
    {
        // A mark on the clipboard first: what the field copies is told from
        // what an earlier step left there, however late the copy comes.
        const std::string mark = "(nothing copied yet)";
        (void)run_tool({"sh", "-c", "printf %s '(nothing copied yet)' | xclip -selection clipboard >/dev/null 2>&1"});
        key(w, "ctrl+a");
        key(w, "ctrl+c");
        std::string text;
        (void)x11_test::wait_until([&] {
            text = run_tool({"timeout", "10", "xclip", "-o", "-selection", "clipboard"});
            return !text.empty() && text != mark;
        });
        return text;
    }

    // The file another program exported: a header row and one quoted
    // record per person, CR LF ends.
    std::string csv_write(const std::vector<Person>& people, bool bom)
    {
        const std::string path = world.root + "/exported contacts.csv";
        std::ofstream out(path, std::ios::binary);
        if (bom)
            out << "\xEF\xBB\xBF";
        out << "\"First Name\",\"Last Name\",\"Display Name\",\"Nickname\",\"Primary Email\",\"Work Phone\"\r\n";
        for (const Person& p : people)
            out << '"' << p.first << "\",\"" << p.last << "\",\"" << p.display << "\",\"\",\"" << p.address
                << "\",\"+1 555 0100\"\r\n";
        return path;
    }

    // File, Import contacts; the path typed into the wizard's File field
    // (an empty field first: the error, and the wizard stays); the field
    // map and the result answered with the keys.
    void contacts_import(::Window main, const std::string& csv, size_t count);

    // Compose from the toolbar, its window shown with the header labels
    // found (caption, menu bar, From, To, CC, BCC, Subject).
    ::Window compose_open(::Window main, XWindowAttributes& a, std::vector<std::pair<int, int>>& labels)
    {
        // The main window has the keys back (the box before it closed)
        // and its toolbar painted: a click before then only activates it.
        int cx = 0, cy = 0;
        if (!x11_test::focus_wait(observer, main) ||
            !x11_test::wait_until([&] { return toolbar_button(observer, main, 0, cx, cy); })) {
            ADD_FAILURE() << "the main window did not take the keys with its toolbar";
            return 0;
        }
        click(main, cx, cy);
        const ::Window compose = awaited("^Compose$");
        if (compose == 0 || !XGetWindowAttributes(observer, compose, &a)) {
            ADD_FAILURE() << "Compose opened no window; shown: " << x11_test::viewable_window_names(observer);
            return 0;
        }
        if (!editor_blinks(compose, a)) {
            ADD_FAILURE() << "no caret blinks in the editor";
            return 0;
        }
        if (!x11_test::wait_until([&] {
                labels = left_bands(compose, 0, a.width / 16, a.height / 3, 5);
                return labels.size() >= 7;
            })) {
            ADD_FAILURE() << labels.size() << " label band(s)";
            return 0;
        }
        return compose;
    }


    // The To row's ink in clusters (words, buttons) right of the middle.
    std::vector<std::pair<int, int>> to_row_clusters(::Window compose, const XWindowAttributes& a,
                                                     const std::pair<int, int>& row)
    {
        std::vector<std::pair<int, int>> words;
        const Shot s = shot(observer, compose, 0, row.first, a.width, row.second - row.first + 1);
        if (s.pixels.empty())
            return words;
        const int gap = 7;
        for (int x = a.width / 2; x < a.width - 4; ++x) {
            bool ink = false;
            for (int y = row.first; y <= row.second && !ink; ++y)
                ink = inked(s, a.width / 2, x, y);
            if (!ink)
                continue;
            if (!words.empty() && x - words.back().second <= gap)
                words.back().second = x;
            else
                words.emplace_back(x, x);
        }
        return words;
    }

    // The To field's drop-down (Alt+Down: a popup window of its own), each
    // row's ink the width of a name and an address, not of a quote; the
    // row at index picked (Home, then Down). Answers the field's text.
    std::string drop_down_pick(::Window compose, const XWindowAttributes& a, const std::pair<int, int>& to_row,
                               int index, const std::string& name, size_t* row_count = nullptr)
    {
        click(compose, a.width / 3, middle(to_row));
        x11_test::pointer_park();
        const auto before = x11_test::viewable_windows(observer);
        key(compose, "alt+Down");
        const ::Window list = x11_test::wait_new_window(observer, before);
        if (list == 0 || !x11_test::wait_painted(observer, list)) {
            ADD_FAILURE() << "no drop-down";
            return std::string();
        }
        XWindowAttributes la{};
        EXPECT_TRUE(XGetWindowAttributes(observer, list, &la));
        std::vector<std::pair<int, int>> rows;
        EXPECT_TRUE(x11_test::wait_until([&] {
            const Shot s = shot(observer, list, 0, 0, la.width, la.height);
            rows.clear();
            if (s.pixels.empty())
                return false;
            for (const auto& b : ink_bands(s, 2, la.width - 2, 0, la.height, 2))
                if (b.second - b.first >= 4)
                    rows.push_back(b);
            return rows.size() >= 3;
        })) << rows.size() << " row(s) in the drop-down";
        for (const auto& r : rows) {
            const Shot s = shot(observer, list, 0, r.first, la.width, r.second - r.first + 1);
            const auto ink = ink_columns(s, 1, la.width - 2, r.first, r.second);
            EXPECT_GT(ink.second - ink.first, 120) << "a row of " << ink.second - ink.first << " pixel(s)";
        }
        if (row_count)
            *row_count = rows.size();
        look(list, name + ".png");
        // The list opens at the field's last pick: Home goes to the first.
        run_tool({"xdotool", "key", "Home"});
        for (int i = 0; i < index; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(gone(list)) << "the drop-down stayed";
        EXPECT_TRUE(x11_test::focus_wait(observer, compose));
        return field_copied(compose);
    }

    // Send (Ctrl+Enter) puts it into the Outbox; Send all (F6) hands it
    // to the recorder. Answers the one message recorded for the address.
    std::string sent_through(::Window main, ::Window compose, const std::string& outbox, const std::string& to)
    {
        key(compose, "ctrl+Return");
        EXPECT_TRUE(gone(compose)) << "Send left the compose window open";
        EXPECT_TRUE(x11_test::wait_until([&] { return message_files(outbox).size() == 1; }))
            << "the message did not wait in the Outbox";
        key(main, "F6");
        std::vector<test_support::RecordedMessage> got;
        EXPECT_TRUE(x11_test::wait_until([&] {
            got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
            return !got.empty() && message_files(outbox).empty();
        }, nullptr, std::chrono::seconds(120))) << "Send all did not hand the message to the recorder";
        return got.size() == 1 ? got[0].data : std::string();
    }

    // The To header's addresses as python's email parser reads them: one
    // line "name <address>" each.
    std::string to_parsed(const std::string& data)
    {
        const std::string path = log + ".sent.eml";
        std::ofstream(path, std::ios::binary) << data;
        const std::string script = path + ".py";
        std::ofstream(script) << "import sys, email, email.policy\n"
                                 "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), "
                                 "policy=email.policy.default)\n"
                                 "for a in m['to'].addresses:\n"
                                 "    print('%s <%s>' % (a.display_name, a.addr_spec))\n";
        const std::string parsed = run_tool({"/usr/bin/python3", script.c_str(), path.c_str()});
        std::remove(script.c_str());
        std::remove(path.c_str());
        return parsed;
    }
};

void RecipientsWalk::contacts_import(::Window main, const std::string& csv, size_t count)
{
    const auto before_menu = x11_test::viewable_windows(observer);
    key(main, "alt+f");
    const ::Window menu = x11_test::wait_new_window(observer, before_menu);
    ASSERT_NE(menu, 0u) << "no File menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    for (int i = 0; i < 7; ++i)
        run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});
    const ::Window wizard = awaited("^Import Contacts$");
    ASSERT_NE(wizard, 0u) << "no import wizard";
    look(wizard, "recipients-walk-wizard.png");
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, wizard, &wa));
    // The rows of the wizard by their ink left of the middle: the
    // caption, the heading, the two choices, then "File: " and its field.
    std::vector<std::pair<int, int>> rows;
    ASSERT_TRUE(x11_test::wait_until([&] {
        rows = left_bands(wizard, 0, wa.width / 3, wa.height, 3);
        return rows.size() >= 5;
    })) << rows.size() << " row(s) in the wizard";
    // The field's row: the first band whose ink reaches right of the
    // indented "File: " label is the field's frame.
    const std::pair<int, int> file_row = rows[4];
    x11_test::pointer_park();
    click(wizard, wa.width / 2, middle(file_row));
    key(wizard, "ctrl+a");
    key(wizard, "BackSpace");
    x11_test::pointer_park();
    // Import with the field emptied: the error, then the wizard again,
    // still open.
    key(wizard, "Return");
    const ::Window error = awaited("^Error$");
    ASSERT_NE(error, 0u) << "an empty File field gave no error";
    look(error, "recipients-walk-empty-error.png");
    key(error, "Return");
    ASSERT_TRUE(gone(error));
    ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(wizard) == 1; }))
        << "the error closed the wizard";
    ASSERT_TRUE(x11_test::focus_wait(observer, wizard));
    click(wizard, wa.width / 2, middle(file_row));
    key(wizard, "ctrl+a");
    type(wizard, csv);
    EXPECT_EQ(field_copied(wizard), csv) << "the File field did not take the typed path";
    look(wizard, "recipients-walk-wizard-typed.png");
    x11_test::pointer_park();
    key(wizard, "Return");
    ASSERT_TRUE(gone(wizard)) << "Import left the wizard open";
    const ::Window map = awaited("Field Map$");
    ASSERT_NE(map, 0u) << "no field map";
    look(map, "recipients-walk-field-map.png");
    key(map, "Tab");
    key(map, "Return");
    ASSERT_TRUE(gone(map)) << "the field map did not close";
    const ::Window result = awaited("^Import Contacts$");
    ASSERT_NE(result, 0u) << "no result message";
    look(result, "recipients-walk-result.png");
    key(result, "Return");
    ASSERT_TRUE(gone(result));
    (void)count;
}

TEST_F(RecipientsWalk, CsvContactsArePickedInAddRecipientAndSent)
{
    const std::string box = mailbox_write("Recipients Walk", "x11-recipients-walk", 1);
    const std::vector<Person> people = {
        {"Frank", "Green", "Frank Green", test_support::unique_address("frank")},
        {"太郎", "山田", "山田 太郎", test_support::unique_address("yamada")},
        {"Иван", "Петров", "Иван Петров", test_support::unique_address("ivan")},
    };
    const std::string csv = csv_write(people, true);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
    contacts_import(client.xid(), csv, people.size());
    if (HasFatalFailure())
        return;

    XWindowAttributes a{};
    std::vector<std::pair<int, int>> labels;
    const ::Window compose = compose_open(client.xid(), a, labels);
    ASSERT_NE(compose, 0u) << "no compose window";
    const std::pair<int, int> to_row = labels[3];
    std::vector<std::pair<int, int>> words;
    ASSERT_TRUE(x11_test::wait_until([&] {
        words = to_row_clusters(compose, a, to_row);
        return words.size() >= 3 && words[words.size() - 2].second - words[words.size() - 2].first >
                                        words.back().second - words.back().first;
    })) << "no buttons at the To field's end";
    const auto add_recipient = words[words.size() - 2];
    click(compose, middle(add_recipient), middle(to_row));
    const ::Window chooser = awaited("^Add Recipient$");
    ASSERT_NE(chooser, 0u) << "no \"Add Recipient\" window";
    // Each contact by its name and address, one row each: no lone quote.
    XWindowAttributes ca{};
    ASSERT_TRUE(XGetWindowAttributes(observer, chooser, &ca));
    look(chooser, "recipients-walk-chooser.png");
    // Frank and Ivan checked: the first and the third row.
    key(chooser, "Down");
    key(chooser, "space");
    key(chooser, "Down");
    key(chooser, "Down");
    key(chooser, "space");
    look(chooser, "recipients-walk-chooser-checked.png");
    key(chooser, "Return");
    ASSERT_TRUE(gone(chooser)) << "the chooser stayed";
    ASSERT_TRUE(x11_test::focus_wait(observer, compose));
    EXPECT_EQ(field_copied(compose),
              "\"Frank Green\" <" + people[0].address + ">, \"Иван Петров\" <" + people[2].address + ">")
        << "the checked contacts did not reach the To field";
    click(compose, a.width / 2, middle(labels[6]));
    type(compose, "Picked from the address book");
    x11_test::pointer_park();
    const std::string data = sent_through(client.xid(), compose, box + "/Outbox", people[0].address);
    EXPECT_EQ(to_parsed(data),
              "Frank Green <" + people[0].address + ">\nИван Петров <" + people[2].address + ">\n");
    EXPECT_EQ(client.close(observer), 0);
}

// The To field's drop-down after an import of a file without a byte-order
// mark: the contacts' names as the file spells them; each pick sends (Frank's and
// Yamada's, one message each), and an address that is really not one is
// refused with the balloon that says so, the window left open.
TEST_F(RecipientsWalk, ToDropDownPicksSendLikeTypedAddresses)
{
    const std::string box = mailbox_write("Drop Down Walk", "x11-drop-down-walk", 1);
    const std::vector<Person> people = {
        {"Frank", "Green", "Frank Green", test_support::unique_address("frank")},
        {"太郎", "山田", "山田 太郎", test_support::unique_address("yamada")},
        {"Иван", "Петров", "Иван Петров", test_support::unique_address("ivan")},
    };
    const std::string csv = csv_write(people, false);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
    contacts_import(client.xid(), csv, people.size());
    if (HasFatalFailure())
        return;

    const std::string shown[3] = {
        "\"Frank Green\" <" + people[0].address + ">",
        "\"太郎 山田\" <" + people[1].address + ">",
        "\"Иван Петров\" <" + people[2].address + ">",
    };
    const std::string parsed[3] = {
        "Frank Green <" + people[0].address + ">\n",
        "太郎 山田 <" + people[1].address + ">\n",
        "Иван Петров <" + people[2].address + ">\n",
    };
    for (int pick : {1, 0}) {
        SCOPED_TRACE(shown[pick]);
        XWindowAttributes a{};
        std::vector<std::pair<int, int>> labels;
        const ::Window compose = compose_open(client.xid(), a, labels);
        ASSERT_NE(compose, 0u) << "no compose window";
        EXPECT_EQ(drop_down_pick(compose, a, labels[3], pick, "recipients-walk-drop-down-" + std::to_string(pick)),
                  shown[pick])
            << "the pick did not reach the To field as shown";
        click(compose, a.width / 2, middle(labels[6]));
        type(compose, "Picked from the drop-down");
        x11_test::pointer_park();
        const std::string data = sent_through(client.xid(), compose, box + "/Outbox", people[size_t(pick)].address);
        EXPECT_EQ(to_parsed(data), parsed[pick]);
        if (HasFatalFailure())
            return;
    }

    // Ivan's address typed by hand sends the same.
    const std::string typed = "Иван Петров <" + people[2].address + ">";
    {
        const x11_test::SpareKeys cyrillic(observer, "Иван Петров");
        XWindowAttributes a{};
        std::vector<std::pair<int, int>> labels;
        const ::Window compose = compose_open(client.xid(), a, labels);
        ASSERT_NE(compose, 0u) << "no compose window";
        // A new message starts at the address on the clipboard (the pick
        // copied above): typed over.
        click(compose, a.width / 3, middle(labels[3]));
        key(compose, "ctrl+a");
        type(compose, typed);
        EXPECT_EQ(field_copied(compose), typed);
        click(compose, a.width / 2, middle(labels[6]));
        type(compose, "Typed by hand");
        x11_test::pointer_park();
        const std::string data = sent_through(client.xid(), compose, box + "/Outbox", people[2].address);
        EXPECT_EQ(to_parsed(data), parsed[2]);
        if (HasFatalFailure())
            return;
    }

    // Started again: the drop-down lists what the sends remembered beside
    // the contacts, every row as the file spells it (each row picked in turn).
    EXPECT_EQ(client.close(observer), 0);
    x11_test::WindowProgram again({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
    ASSERT_FALSE(again.id.empty()) << "the main window did not appear again";
    ASSERT_TRUE(painted(again.xid(), bx, by)) << "no toolbar painted";
    XWindowAttributes a{};
    std::vector<std::pair<int, int>> labels;
    const ::Window compose = compose_open(again.xid(), a, labels);
    ASSERT_NE(compose, 0u) << "no compose window after the restart";
    const std::set<std::string> written = {shown[0], shown[1], shown[2], typed};
    size_t rows = 0;
    const std::string first = drop_down_pick(compose, a, labels[3], 0, "recipients-walk-drop-down-again", &rows);
    EXPECT_EQ(written.count(first), 1u) << first;
    for (size_t i = 1; i < rows && !HasFailure(); ++i) {
        const std::string picked = drop_down_pick(compose, a, labels[3], int(i), "recipients-walk-drop-down-again");
        EXPECT_EQ(written.count(picked), 1u) << "row " << i << ": " << picked;
    }

    // A To text that is no address: Send says so at the field, and the
    // window stays with the text.
    click(compose, a.width / 3, middle(labels[3]));
    key(compose, "ctrl+a");
    type(compose, "Frank Green <frank@>");
    EXPECT_EQ(field_copied(compose), "Frank Green <frank@>");
    click(compose, a.width / 2, middle(labels[6]));
    type(compose, "Not sent");
    x11_test::pointer_park();
    const auto before = x11_test::viewable_windows(observer);
    key(compose, "ctrl+Return");
    const ::Window balloon = x11_test::wait_new_window(observer, before);
    EXPECT_NE(balloon, 0u) << "Send said nothing";
    if (balloon != 0) {
        EXPECT_TRUE(x11_test::wait_painted(observer, balloon));
        look(balloon, "recipients-walk-invalid-balloon.png");
    }
    EXPECT_EQ(x11_test::viewable_windows(observer).count(compose), 1u) << "the compose window closed";
    EXPECT_TRUE(message_files(box + "/Outbox").empty()) << "an invalid address went to the Outbox";
    key(compose, "Escape");
    key(compose, "Escape");
}

} // namespace
