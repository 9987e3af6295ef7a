// Locking and unlocking a mailbox on a real display, as a user does it: the
// mailbox's branch is chosen in the tree with the keyboard, "Lock/unlock"
// is chosen from the Mailbox menu, the lock question is answered, and the
// unlock prompt takes a password in the wrong case (refused) and then the
// right one. Each state is read where the user sees it: the windows the
// command opens, by their titles.

#include "tests/x11/peers/peer_client.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

namespace {

using namespace peer_client;

using MailboxLockPeerTest = PeerClientTest;

// The mapped top-level windows other than those given.
std::set<::Window> mapped_windows(Display* d)
{
    std::set<::Window> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                out.insert(children[i]);
        }
        if (children)
            XFree(children);
    }
    return out;
}

// A window whose title is exactly title, as xdotool finds it; "" when none
// appears.
std::string window_titled(const char* title, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    std::string id;
    const std::string pattern = std::string("^") + title + "$";
    (void)x11_test::wait_until([&] {
        id = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        if (id.find('\n') != std::string::npos)
            id = id.substr(0, id.find('\n'));
        return !id.empty();
    }, nullptr, limit);
    return id;
}

bool window_gone(const std::string& id, const char* title)
{
    return x11_test::wait_until([&] { return window_name(id) != title; });
}

// Answers the box titled title with key and waits for it to go. A key sent
// before the box takes the keyboard is lost on a slow run: it is pressed
// again every two seconds while the box stays.
bool box_answered(const std::string& id, const char* title, const char* key)
{
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    return x11_test::wait_until([&] {
        if (window_name(id) != title)
            return true;
        if (std::chrono::steady_clock::now() - last > std::chrono::seconds(2)) {
            run_tool({"xdotool", "windowfocus", "--sync", id.c_str()});
            run_tool({"xdotool", "key", key});
            last = std::chrono::steady_clock::now();
        }
        return false;
    });
}

// Whether the program typed the window as a popup menu's: its own word
// that the window is a menu, not a box or a balloon that came up meanwhile.
bool is_menu(Display* d, ::Window w)
{
    const Atom menu = XInternAtom(d, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    for (long type : longs(d, w, "_NET_WM_WINDOW_TYPE"))
        if (Atom(type) == menu)
            return true;
    return false;
}

class MailboxMenu {
public:
    // Opens the Mailbox menu (Alt+X), waits until the program shows it (a
    // new window it types as a menu) and it stands at its size, and
    // chooses the option whose label begins with letter: the letter makes
    // that option hot (the Mailbox menu has one option a letter for "L")
    // and Return chooses it. No pointer is involved, so nothing depends on
    // where the rows lie or on the pointer having made an option hot.
    // Answers whether the menu took the choice: it goes once it has, and
    // only then is the option's window to be awaited (a slow one is not
    // given up on, and no key meant for a retry meets it). A menu that
    // stays had no such option to choose (the keys before it went astray).
    enum class Choice { no_menu, stayed, taken };
    static Choice choose(Display* d, const std::string& client, const char* letter)
    {
        const std::set<::Window> before = mapped_windows(d);
        run_tool({"xdotool", "windowfocus", "--sync", client.c_str()});
        run_tool({"xdotool", "key", "alt+x"});
        ::Window menu = 0;
        XWindowAttributes a{};
        if (!x11_test::wait_until([&] {
                for (::Window w : mapped_windows(d))
                    if (!before.count(w) && is_menu(d, w) && XGetWindowAttributes(d, w, &a)) {
                        menu = w;
                        return true;
                    }
                return false;
            }))
            return Choice::no_menu;
        // The menu grows to its size as it opens: its place held still.
        int last_height = -1;
        if (!x11_test::wait_until([&] {
                const bool still = XGetWindowAttributes(d, menu, &a) && a.height >= MAILBOX_MENU_ROWS * 20 &&
                                   a.height == last_height;
                last_height = a.height;
                return still;
            }))
            return Choice::no_menu;
        run_tool({"xdotool", "key", letter});
        run_tool({"xdotool", "key", "Return"});
        return x11_test::wait_until([&] { return !mapped_windows(d).count(menu); }) ? Choice::taken
                                                                                     : Choice::stayed;
    }

private:
    static constexpr int MAILBOX_MENU_ROWS = 10;
};

// The names of every window shown, for a failure's message.
std::string shown_window_names()
{
    std::string names;
    const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", "."});
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find('\n', at);
        const std::string id = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (!id.empty())
            names += "[" + window_name(id) + "] ";
    }
    return names;
}

// The mailbox's branch chosen with the tree's keys (Ctrl+Home the first
// row, "Contacts", then "Mailboxes", then the mailbox below it), then the
// Mailbox menu's option by its letter: the window titled title it opens.
// Home alone is no start: it goes to the selected branch's first sibling,
// and from there to its parent, so where it lands depends on what the
// last command left selected (locking a mailbox selects its branch).
// Keys sent before the tree has the focus are lost on a busy machine, and
// so is an Alt+X sent as the main window takes the keys back from a box
// that just closed: the choice is made again until the window shows (a
// menu that came late is closed by the retry's Escape); "" when it never
// does.
// The window is awaited once the menu has taken the choice, within the
// whole bound: a question still coming must not meet the Escape of a
// retry, which answers it No.
std::string question_of_option(Display* d, x11_test::WindowProgram& client, const char* letter, const char* title)
{
    std::string id;
    for (int attempt = 0; attempt < 5 && id.empty(); ++attempt) {
        run_tool({"xdotool", "windowfocus", "--sync", client.id.c_str()});
        // A click on the tree's empty lower part gives it the keys.
        XWindowAttributes a{};
        int rx = 0, ry = 0;
        ::Window child = 0;
        if (XGetWindowAttributes(d, client.xid(), &a) &&
            XTranslateCoordinates(d, client.xid(), DefaultRootWindow(d), a.width / 8, a.height * 9 / 10, &rx, &ry,
                                  &child)) {
            x11_test::move_to(rx, ry);
            run_tool({"xdotool", "click", "1"});
        }
        for (const char* key : {"ctrl+Home", "Down", "Down"})
            run_tool({"xdotool", "key", key});
        const MailboxMenu::Choice choice = MailboxMenu::choose(d, client.id, letter);
        if (choice == MailboxMenu::Choice::taken)
            id = window_titled(title);
        if (id.empty())
            run_tool({"xdotool", "key", "Escape"});
    }
    return id;
}

TEST_F(MailboxLockPeerTest, LockAndUnlockTheDefaultMailbox)
{
    const std::string folder = mailbox_write("Dovecot");
    {
        // The mailbox written to disk, with a lock password.
        Mailbox m;
        m.name = s8("Dovecot");
        m.folder_set(s8(folder));
        m.stock_folders_add();
        m.email = s8(user + "@example.test");
        m.mailbox_password = s8("Secret");
        (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    }
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(painted(client.xid(), bx, by)) << "no toolbar painted";
    auto lock_chosen = [&](const char* answer) { return question_of_option(observer, client, "l", answer); };
    std::string question = lock_chosen("Lock Mailbox");
    ASSERT_FALSE(question.empty()) << "no lock question; the windows shown: " << shown_window_names();
    look(question, "lock_mailbox.png");
    ASSERT_TRUE(box_answered(question, "Lock Mailbox", "Return"));

    // Locked: the same option asks for the password now.
    std::string prompt = lock_chosen("Unlock Mailbox");
    ASSERT_FALSE(prompt.empty()) << "the mailbox was not locked; the windows shown: " << shown_window_names();
    run_tool({"xdotool", "windowfocus", "--sync", prompt.c_str()});
    run_tool({"xdotool", "type", "--delay", "30", "secret"});
    run_tool({"xdotool", "key", "Return"});
    const std::string wrong = window_titled("Password Incorrect");
    ASSERT_FALSE(wrong.empty()) << "a password in another case was taken";
    ASSERT_TRUE(box_answered(wrong, "Password Incorrect", "Return"));
    // The right password, typed as soon as the prompt asks again: every key
    // reaches it (a refusal would stand in the way of the option below).
    prompt = window_titled("Unlock Mailbox");
    ASSERT_FALSE(prompt.empty()) << "the prompt did not ask again; the windows shown: " << shown_window_names();
    run_tool({"xdotool", "windowfocus", "--sync", prompt.c_str()});
    run_tool({"xdotool", "type", "--delay", "30", "Secret"});
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(window_gone(prompt, "Unlock Mailbox"));

    // Unlocked: the option offers locking again; No keeps it unlocked.
    question = lock_chosen("Lock Mailbox");
    ASSERT_FALSE(question.empty()) << "the mailbox stayed locked; the windows shown: " << shown_window_names();
    // Escape answers No.
    ASSERT_TRUE(box_answered(question, "Lock Mailbox", "Escape")) << "Escape did not close the question";
    EXPECT_EQ(client.close(observer), 0);
}

// The delete question on the display: Escape keeps the mailbox (the
// question comes again); OK with neither box checked keeps every file and
// the saved settings.
TEST_F(MailboxLockPeerTest, DeleteQuestionWithNeitherBoxKeepsTheFiles)
{
    const std::string folder = mailbox_write("Dovecot");
    {
        std::ofstream out(folder + "/kept.eml");
        out << "Subject: kept\r\n\r\nbody\r\n";
    }
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(painted(client.xid(), bx, by)) << "no toolbar painted";
    std::string question = question_of_option(observer, client, "d", "Delete Mailbox");
    ASSERT_FALSE(question.empty()) << "no delete question";
    look(question, "delete_mailbox.png");
    ASSERT_TRUE(box_answered(question, "Delete Mailbox", "Escape"));
    // Still there: the question comes again.
    question = question_of_option(observer, client, "d", "Delete Mailbox");
    ASSERT_FALSE(question.empty()) << "the mailbox went on Escape";
    ASSERT_TRUE(box_answered(question, "Delete Mailbox", "Return"));
    EXPECT_EQ(client.close(observer), 0);
    std::ifstream kept(folder + "/kept.eml");
    EXPECT_TRUE(kept.good()) << "a message file went with neither box checked";
    std::ifstream settings_file(folder + "/mailbox.dat");
    EXPECT_TRUE(settings_file.good()) << "the settings were not kept";
}

} // namespace
