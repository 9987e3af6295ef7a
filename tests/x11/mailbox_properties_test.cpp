// The Mailbox Properties dialog on a real display, tried as a new user
// tries it: a bad friendly name typed and OK pressed (refused: the dialog
// stays), the name mended and OK pressed, the dialog opened again showing
// what was saved, then closed with Escape. And in the client itself, at 96
// and at 144 dpi: Mailbox > Properties, every tab in turn, the incoming
// protocol switched with the keys (its port follows), templates created,
// renamed in place and deleted, OK, and mailbox.dat read back as the client
// reads it.
// With OSTREL_SCREENSHOT_DIR set, the tabs are photographed there.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class MailboxPropertiesX11 : public x11_test::LogProgramTest {};

TEST_F(MailboxPropertiesX11, EditRefuseMendSaveAndReopen)
{
    x11_test::WindowProgram p({MAILBOX_PROPERTIES_PROGRAM, log.c_str()}, "^Mailbox Properties: Home$");
    ASSERT_FALSE(p.id.empty()) << "the dialog did not appear";
    ASSERT_TRUE(wait_line_is(0, "shown name=Home port=110"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    // A colon is not allowed: OK leaves the dialog open with its balloon.
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "0", "Bad:Name"});
    run_tool({"xdotool", "key", "Return"});
    // Mended: the second OK closes it with the new name saved.
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "0", "Work"});
    run_tool({"xdotool", "key", "Return"});
    std::string saved;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("saved", 0) == 0 || l == "cancelled"; },
                          &saved));
    EXPECT_EQ(saved, "saved name=Work port=110");
    // Reopened: the saved name is shown; Escape cancels.
    ASSERT_TRUE(wait_line_is(0, "shown name=Work port=110"));
    std::string second;
    ASSERT_TRUE(x11_test::wait_until([&] {
        second = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Mailbox Properties: Work$"});
        second = second.substr(0, second.find('\n'));
        return !second.empty();
    })) << "the dialog did not open again";
    ASSERT_TRUE(x11_test::focus_wait(observer, second));
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(0, "cancelled"));
    EXPECT_EQ(p.wait_exit(), 0);
}

#if defined(OSTREL_PROGRAM) && defined(CLIENT_ITEMS_PROGRAM)

class MailboxPropertiesWalk : public x11_test::LogProgramTest {
protected:
    std::string root;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        root = folder;
    }
    void TearDown() override
    {
        input_release_all();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }
    // A user who has run the program before (no first-run skin choice),
    // with the mailbox "Home", in a data folder of its own.
    void user_make(const std::string& at)
    {
        for (const std::string& d : {at, at + "/data", at + "/config", at + "/config/Korvex", at + "/run"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0) << d;
        std::ofstream(at + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        ::setenv("XDG_DATA_HOME", (at + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (at + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (at + "/run").c_str(), 1);
        const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed '" + log + "'";
        ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    }
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static ::Window window_titled(const char* pattern)
    {
        const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
        const std::string id = out.substr(0, out.find_first_of("\r\n "));
        return id.empty() ? 0 : ::Window(std::stoul(id));
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    // A window that opens with the keys: found, painted and focused.
    ::Window opened(const char* pattern)
    {
        ::Window w = 0;
        EXPECT_TRUE(x11_test::wait_until([&] { return (w = window_titled(pattern)) != 0; })) << pattern;
        if (w) {
            EXPECT_TRUE(x11_test::wait_painted(observer, w)) << pattern;
            EXPECT_TRUE(x11_test::focus_wait(observer, w)) << pattern << " never had the keys";
        }
        return w;
    }
    void closed(const char* pattern)
    {
        EXPECT_TRUE(x11_test::wait_until([&] { return window_titled(pattern) == 0; })) << pattern << " stayed";
    }
    // A template command from the list's context menu (Shift+F10, which
    // opens it on its first entry): its entries begin Create, Delete,
    // Rename.
    void list_menu(int entry)
    {
        // The menu's window first: keys sent before it shows go to the list.
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "shift+F10"});
        ::Window menu = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w))
                    menu = w;
            return menu != 0;
        })) << "Shift+F10 opened no menu";
        for (int i = 0; i < entry; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(menu); }));
    }
    void create(::Window dialog, const char* name)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, dialog));
        list_menu(0);
        const ::Window ask = opened("^Create Template$");
        ASSERT_NE(ask, ::Window(0));
        run_tool({"xdotool", "type", "--delay", "20", name});
        look(ask, std::string("create-template-") + name + ".png");
        run_tool({"xdotool", "key", "Return"});
        closed("^Create Template$");
    }
    void walk(const std::string& dpi);
};

void MailboxPropertiesWalk::walk(const std::string& dpi)
{
    const std::string at = root + "/" + dpi;
    user_make(at);
    // Who made it their mail program: the start asks nothing.
    ASSERT_TRUE(x11_test::mail_program_registered());
    const std::string home = at + "/data/Quorvanta/Email Client/Home";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    // The tree starts on "Mailboxes": Down selects "Home". The Mailbox
    // menu's enabled entries: Create folder, Delete mailbox, Lock/unlock,
    // Properties (one mailbox: it moves neither up nor down).
    run_tool({"xdotool", "key", "Down"});
    x11_test::keys({"alt+x"});
    run_tool({"xdotool", "key", "Down", "Down", "Down", "Down", "Return"});
    const ::Window dialog = opened("^Mailbox Properties: Home$");
    ASSERT_NE(dialog, ::Window(0)) << "Mailbox > Properties opened no dialog";
    look(dialog, "mailbox-properties-info-" + dpi + ".png");
    // Incoming: its first field, the protocol: Down opens its list, Down
    // again and Return choose IMAP4, and the port 110 becomes 143 by
    // itself.
    run_tool({"xdotool", "key", "ctrl+Tab"});
    {
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "Down"});
        ::Window list = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w))
                    list = w;
            return list != 0;
        })) << "the protocol's list did not open";
        run_tool({"xdotool", "key", "Down", "Return"});
        EXPECT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(list); }));
    }
    look(dialog, "mailbox-properties-incoming-" + dpi + ".png");
    for (const char* tab : {"outgoing", "options"}) {
        run_tool({"xdotool", "key", "ctrl+Tab"});
        look(dialog, std::string("mailbox-properties-") + tab + "-" + dpi + ".png");
    }
    // Templates: the list has the keys. "Weekly" created and renamed in
    // place, "Scratch" created and deleted.
    run_tool({"xdotool", "key", "ctrl+Tab"});
    create(dialog, "Weekly");
    ASSERT_TRUE(x11_test::focus_wait(observer, dialog));
    list_menu(2);
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "20", "Weekly report"});
    run_tool({"xdotool", "key", "Return"});
    create(dialog, "Scratch");
    ASSERT_TRUE(x11_test::focus_wait(observer, dialog));
    list_menu(1);
    const ::Window question = opened("^Delete Template$");
    ASSERT_NE(question, ::Window(0)) << "Delete asked nothing";
    run_tool({"xdotool", "key", "Return"}); // Yes
    closed("^Delete Template$");
    ASSERT_TRUE(x11_test::focus_wait(observer, dialog));
    look(dialog, "mailbox-properties-templates-" + dpi + ".png");
    for (const char* tab : {"attachments", "security"}) {
        run_tool({"xdotool", "key", "ctrl+Tab"});
        look(dialog, std::string("mailbox-properties-") + tab + "-" + dpi + ".png");
    }
    // File > Save changes & exit: the menu opens on it, its first entry.
    {
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        x11_test::keys({"alt+f"});
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w))
                    return true;
            return false;
        })) << "the File menu did not open";
        run_tool({"xdotool", "key", "Return"});
    }
    closed("^Mailbox Properties: Home$");
    EXPECT_TRUE(x11_test::wait_until([&] { return bytes(home + "/mailbox.dat").find("Weekly report") != std::string::npos; }))
        << "the renamed template was not saved";
    EXPECT_EQ(client.close(observer), 0);
    // Read back as the client reads it.
    const std::string read = std::string("'") + MAILBOX_PROPERTIES_PROGRAM + "' read '" + log + "' '" + home + "'";
    const size_t from = x11_test::lines_of(log).size();
    ASSERT_EQ(std::system(read.c_str()), 0);
    EXPECT_TRUE(wait_line_is(from, "read protocol=1 port=143 custom=Weekly report")) << (dump_log_on_failure(), "");
}

TEST_F(MailboxPropertiesWalk, EveryTabTheProtocolSwitchAndTheTemplatesAt96And144Dpi)
{
    walk("96dpi");
    if (HasFatalFailure())
        return;
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

#endif

} // namespace
