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

// A new user's walk: Contacts, Import through the wizard (the field map
// shown and confirmed, the result message), the imported contact chosen, a
// phone number typed on the Contact page, a picture that another program
// put on the clipboard pasted as the portrait (the crop window confirmed),
// and a double click on the contact composing to its address.
TEST_F(ContactsPaneDisplayTest, ImportTypeAPhonePasteAPortraitAndComposeAsANewUser)
{
    const std::string root(folder);
    const std::string csv = root + "/people.csv";
    ASSERT_EQ(::mkdir((root + "/mail").c_str(), 0700), 0);
    // The file as another program writes it: python3's csv module.
    ASSERT_EQ(std::system(("python3 -c \"import csv,sys; w=csv.writer(open(sys.argv[1],'w',newline='')); "
                           "w.writerow(['First Name','Last Name','E-mail Address','Hobby']); "
                           "w.writerow(['Kim','Lee','kim@lee.example','chess'])\" '" +
                           csv + "'")
                              .c_str()),
              0);
    const std::string png = root + "/face.png";
    ASSERT_EQ(std::system(("convert -size 640x480 xc:'#3366cc' '" + png + "'").c_str()), 0);

    x11_test::WindowProgram p({CONTACTS_PANE_PROGRAM, log.c_str(), "walk", csv.c_str(), (root + "/mail").c_str()},
                              "Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    size_t from = x11_test::lines_of(log).size();
    ASSERT_TRUE(click_until(from, "contacts", "contacts Anna Apple|Mia Moss|Zed Zulu"));

    // Import: the wizard starts at the file; Enter imports it.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("import") == 1; }));
    move_to(places().at("import").first, places().at("import").second);
    ASSERT_TRUE(x11_test::click());
    const auto window_named = [&](const char* pattern) {
        std::string id;
        EXPECT_TRUE(x11_test::wait_until([&] {
            id = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern});
            return !id.empty();
        })) << "no window " << pattern;
        return id.substr(0, id.find('\n'));
    };
    const std::string wizard = window_named("^Import Contacts$");
    ASSERT_FALSE(wizard.empty());
    ASSERT_TRUE(x11_test::focus_wait(observer, wizard));
    screenshot("contacts_walk_wizard.png");
    x11_test::keys({"Return"});
    const std::string map = window_named("Field Map$");
    ASSERT_FALSE(map.empty());
    ASSERT_TRUE(x11_test::focus_wait(observer, map));
    screenshot("contacts_walk_field_map.png");
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("map_ok") == 1; }));
    move_to(places().at("map_ok").first, places().at("map_ok").second);
    ASSERT_TRUE(x11_test::click());
    // The result message ("1 contacts were successfully imported.").
    ASSERT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "Field Map$"}).empty();
    }));
    const std::string result = window_named("^Import Contacts$");
    ASSERT_FALSE(result.empty());
    ASSERT_TRUE(x11_test::focus_wait(observer, result));
    from = x11_test::lines_of(log).size();
    x11_test::keys({"Return"});
    ASSERT_TRUE(wait_line_is(0, "contacts Anna Apple|Kim Lee|Mia Moss|Zed Zulu"));

    // The new contact chosen; a phone number typed on the Contact page.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("entry:Kim_Lee") == 1; }));
    move_to(places().at("entry:Kim_Lee").first, places().at("entry:Kim_Lee").second);
    ASSERT_TRUE(x11_test::click());
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("tab1") == 1; }));
    move_to(places().at("tab1").first, places().at("tab1").second);
    ASSERT_TRUE(x11_test::click());
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("phone") == 1; }));
    move_to(places().at("phone").first + 40, places().at("phone").second);
    ASSERT_TRUE(x11_test::click());
    run_tool({"xdotool", "type", "--delay", "20", "555 0199"});
    ASSERT_TRUE(wait_line_is(from, "phone 555 0199"));
    screenshot("contacts_walk_phone.png");

    // A picture on the clipboard from xclip, pasted on the Name page; the
    // crop window confirmed as it opens; the portrait cut to 300 x 300.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + png + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).find("image/png") !=
               std::string::npos;
    }));
    move_to(places().at("tab0").first, places().at("tab0").second);
    ASSERT_TRUE(x11_test::click());
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("paste") == 1; }));
    move_to(places().at("paste").first, places().at("paste").second);
    ASSERT_TRUE(x11_test::click());
    const std::string crop = window_named("^Crop Portrait$");
    ASSERT_FALSE(crop.empty());
    ASSERT_TRUE(x11_test::focus_wait(observer, crop));
    screenshot("contacts_walk_crop.png");
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("crop_ok") == 1; }));
    move_to(places().at("crop_ok").first, places().at("crop_ok").second);
    ASSERT_TRUE(x11_test::click());
    ASSERT_TRUE(wait_line_is(from, "portrait 300x300"));
    screenshot("contacts_walk_portrait.png");

    // A double click on the contact composes to it.
    move_to(places().at("entry:Kim_Lee").first, places().at("entry:Kim_Lee").second);
    ASSERT_TRUE(x11_test::double_click());
    ASSERT_TRUE(wait_line_is(from, "compose to=\"Kim Lee\" <kim@lee.example>")) << (dump_log_on_failure(), "");
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // CONTACTS_PANE_PROGRAM
