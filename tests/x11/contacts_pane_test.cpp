// The contacts pane on a real display, as a new user reaches it: a click on
// the "Contacts" branch asks for the address book's password, refuses a
// wrong one and with the right one shows the sorted list; Add Contact asks for a name,
// and the typed name appears in the list in its sorted place.

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built with the client's library only.
#ifdef CONTACTS_PANE_PROGRAM

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class ContactsPaneDisplayTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        const std::string root(folder);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }

    bool click_until(size_t from, const std::string& tag, const std::string& line)
    {
        const auto all = places();
        const auto it = all.find(tag);
        if (it == all.end()) {
            ADD_FAILURE() << "no place logged for " << tag;
            return false;
        }
        move_to(it->second.first, it->second.second);
        return x11_test::click() && wait_line_is(from, line);
    }
    // A click on "Contacts", then the password typed into the window it
    // brings and Enter.
    void password_typed(const char* password)
    {
        const auto all = places();
        ASSERT_EQ(all.count("contacts"), 1u);
        move_to(all.at("contacts").first, all.at("contacts").second);
        ASSERT_TRUE(x11_test::click());
        std::string ask;
        ASSERT_TRUE(x11_test::wait_until([&] {
            ask = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Address Book$"});
            return !ask.empty();
        })) << "no password window";
        ASSERT_TRUE(x11_test::focus_wait(observer, ask.substr(0, ask.find('\n'))));
        run_tool({"xdotool", "type", "--delay", "20", password});
        screenshot(std::string("contacts_password_") + (password[0] == 'o' ? "right" : "typed") + ".png");
        x11_test::keys({"Return"});
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
};

TEST_F(ContactsPaneDisplayTest, ContactsBranchAsksItsPasswordShowsTheListAndANewNameTakesItsSortedPlace)
{
    x11_test::WindowProgram p({CONTACTS_PANE_PROGRAM, log.c_str(), "locked"}, "Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(wait_line_is(0, "selected Settings"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";

    // The address book has a password: a click on "Contacts" asks for it.
    // A wrong one is answered "Password incorrect." and the branch stays
    // unselected; the right one shows the list.
    size_t from = x11_test::lines_of(log).size();
    ASSERT_NO_FATAL_FAILURE(password_typed("not it"));
    std::string box;
    ASSERT_TRUE(x11_test::wait_until([&] {
        box = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Error$"});
        return !box.empty();
    })) << "no \"Password incorrect.\" box";
    ASSERT_TRUE(x11_test::focus_wait(observer, box.substr(0, box.find('\n'))));
    screenshot("contacts_password_wrong.png");
    x11_test::keys({"Return"});
    ASSERT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Error$"}).empty();
    }));
    EXPECT_EQ(last_state("selected"), "Settings");
    EXPECT_EQ(count_tagged("contacts"), 0u) << "the list showed behind a wrong password";
    ASSERT_NO_FATAL_FAILURE(password_typed("open sesame"));
    ASSERT_TRUE(wait_line_is(from, "contacts Anna Apple|Mia Moss|Zed Zulu")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("selected") == "Contacts"; }));

    // Add Contact: the name window comes up; the typed name is listed.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("add") == 1; }));
    const auto add = places().at("add");
    move_to(add.first, add.second);
    ASSERT_TRUE(x11_test::click());
    std::string prompt;
    ASSERT_TRUE(x11_test::wait_until([&] {
        prompt = run_tool({"xdotool", "search", "--onlyvisible", "--name", "Add Contact$"});
        return !prompt.empty();
    })) << "the name window did not appear";
    prompt = prompt.substr(0, prompt.find('\n'));
    ASSERT_TRUE(x11_test::focus_wait(observer, prompt)) << "the name window never had the keys";
    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "type", "Bob Builder"});
    x11_test::keys({"Return"});
    ASSERT_TRUE(wait_line_is(from, "contacts Anna Apple|Bob Builder|Mia Moss|Zed Zulu"));
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // CONTACTS_PANE_PROGRAM
