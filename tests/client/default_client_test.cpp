// The program as the desktop's mail program, in a desktop of the test's
// own: what registering writes, what xdg-mime then answers, and what
// unregistering leaves.

#include "client/default_client.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "core/runtime/kx_product.h"
#include "platform/registry/pf_registry.h"
#include "platform/shell/pf_mail_client.h"
#include "system/registry/kx_registry_key.h"
#include "tests/support/desktop_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using namespace kx;
using test_world::DesktopWorld;
using testing::HasSubstr;

const char k_program[] = "/opt/mail tools/ostrel";

std::string utf8(const String& w)
{
    std::string out;
    const char16_t* p = w.data_w();
    for (int i = 0; p && i < w.length / 2; ++i)
        out.push_back(char(p[i] < 0x80 ? p[i] : '?'));
    return out;
}


// A value of the registry store: its UTF-16 text as ASCII, "<none>" when
// the key or value is missing.
std::string reg_text(HKEY root, const char* path, const char* value)
{
    RegistryKey key;
    if (key.open(root, path, REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
        return "<none>";
    Var v;
    const bool found = key.query_value(value ? value : "", v, REGKEY_WIDE);
    key.close();
    if (!found)
        return "<none>";
    return utf8(v.as_string());
}

bool reg_exists(HKEY root, const char* path)
{
    RegistryKey key;
    const bool open = key.open(root, path, REGKEY_EXISTING, REGKEY_ACCESS_READ) != 0;
    if (open)
        key.close();
    return open;
}

struct Box {
    std::string title, text;
    uint32_t flags;
};
std::vector<Box> g_boxes;
int g_choice = 0;
int g_yes = 1;
bool g_permanent = false;
int g_asked = 0;

int fake_choose(const char* title, const char* text, uint32_t flags, const char* const* buttons, const char* const*,
                int count)
{
    std::string shown = text;
    for (int i = 0; i < count; ++i)
        shown += std::string(" [") + buttons[i] + "]";
    g_boxes.push_back({title, shown, flags});
    return g_choice;
}
void fake_tell(const char* title, const char* text, uint32_t flags) { g_boxes.push_back({title, text, flags}); }
int fake_ask(const char* title, const char* text, uint32_t flags, bool* permanent)
{
    ++g_asked;
    g_boxes.push_back({title, text, flags});
    *permanent = g_permanent;
    return g_yes;
}

class DefaultClientTest : public testing::Test {
protected:
    DesktopWorld world;
    ClientSettings settings;
    DefaultClientUi saved{};
    const char* saved_name = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(world.ready());
        saved_name = product_info.product_name;
        product_info.product_name = "Ostrel";
        product_info.portable = 0;
        default_client_program_set(k_program);
        saved = default_client_ui_set({fake_choose, fake_tell, fake_ask});
        email_client().settings = &settings;
        g_boxes.clear();
        g_choice = 0;
        g_yes = 1;
        g_permanent = false;
        g_asked = 0;
    }
    void TearDown() override
    {
        email_client().settings = nullptr;
        default_client_ui_set(saved);
        default_client_program_set("");
        product_info.product_name = saved_name;
    }
    std::string entry() const { return world.data + "/applications/ostrel.desktop"; }
    static std::string mailto_default() { return DesktopWorld::default_of("x-scheme-handler/mailto"); }
};

// Mode 4 registers without becoming the default: the entry is there and
// valid, HKCR "mailto" and the default mail client stay untouched. Mode 0
// makes ours the handler of mailto links, with the Windows keys beside it.
TEST_F(DefaultClientTest, ModeFourRegistersModeZeroBecomesTheDefault)
{
    EXPECT_EQ(default_client_registration(4), 0u);
    EXPECT_EQ(DesktopWorld::validate(entry()), "");
    EXPECT_EQ(mailto_default(), "");
    EXPECT_EQ(default_client_registration(1), 0u);
    EXPECT_FALSE(reg_exists(PF_HKEY_CLASSES_ROOT, "mailto"));
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", nullptr), "<none>");
    // The program's own keys, as Windows has them.
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "Quorvanta.tovrana.URL.mailto\\shell\\open\\command", nullptr),
              "\"/opt/mail tools/ostrel\" /n \"%1\"");
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "Quorvanta.tovrana.URL.mailto\\DefaultIcon", nullptr),
              "\"/opt/mail tools/ostrel\",0");
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "Quorvanta.tovrana.file.email\\DefaultIcon", nullptr),
              "\"/opt/mail tools/ostrel\",-3");
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "Quorvanta.tovrana.file.email\\shell\\open\\command", nullptr),
              "\"/opt/mail tools/ostrel\" \"%1\"");
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Ostrel\\InstallInfo", "ReinstallCommand"),
              "\"/opt/mail tools/ostrel\" /reinstall");
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Ostrel\\Capabilities\\UrlAssociations",
                       "mailto"),
              "Quorvanta.tovrana.URL.mailto");
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Ostrel\\Capabilities\\FileAssociations",
                       ".eml"),
              "Quorvanta.tovrana.file.email");
    // The link comes as one argument after the program's path.
    const std::string text = DesktopWorld::read(entry());
    EXPECT_THAT(text, HasSubstr("Exec=\"/opt/mail tools/ostrel\" %u\n"));
    EXPECT_THAT(text, HasSubstr("MimeType=message/rfc822;\n"));

    EXPECT_EQ(default_client_registration(0), 0u);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");
    EXPECT_NE(default_client_registration(1), 0u);
    EXPECT_EQ(DesktopWorld::validate(entry()), "");
    EXPECT_THAT(DesktopWorld::read(entry()), HasSubstr("MimeType=x-scheme-handler/mailto;message/rfc822;\n"));
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", nullptr),
              "\"/opt/mail tools/ostrel\" /n \"%1\"");
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "mailto", "URL Protocol"), "");
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", nullptr), "Ostrel");
    // Registering again (mode 4) does not take the link back.
    EXPECT_EQ(default_client_registration(4), 0u);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");

    default_client_unregister();
    EXPECT_EQ(mailto_default(), "");
    EXPECT_FALSE(reg_exists(PF_HKEY_CLASSES_ROOT, "mailto"));
    EXPECT_FALSE(reg_exists(PF_HKEY_CLASSES_ROOT, "Quorvanta.tovrana.URL.mailto"));
    EXPECT_FALSE(reg_exists(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Ostrel"));
    EXPECT_EQ(reg_text(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", nullptr), "");
    EXPECT_EQ(DesktopWorld::read(entry()), "");
}

// Another program's mailto, in the registry and on the desktop, stays when
// ours is removed; a default ours replaced comes back.
TEST_F(DefaultClientTest, UnregisteringLeavesAnotherClientsMailtoAndGivesBackTheReplacedOne)
{
    world.add_application("other-mail.desktop", "Other Mail", "/usr/bin/other-mail", "x-scheme-handler/mailto;",
                          true);
    ASSERT_EQ(mailto_default(), "other-mail.desktop");
    // Registered only: the other program keeps the links and HKCR "mailto".
    {
        RegistryKey key;
        ASSERT_NE(key.open(PF_HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", 0, REGKEY_ACCESS_WRITE), 0);
        ASSERT_TRUE(key.set_default_string_w(u"\"/usr/bin/other-mail\" \"%1\""));
        key.close();
    }
    EXPECT_EQ(default_client_registration(4), 0u);
    default_client_unregister();
    EXPECT_EQ(mailto_default(), "other-mail.desktop");
    EXPECT_EQ(reg_text(PF_HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", nullptr),
              "\"/usr/bin/other-mail\" \"%1\"");

    // Made the default, ours replaces it; removed, the other one is back.
    EXPECT_EQ(default_client_registration(0), 0u);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");
    default_client_unregister();
    EXPECT_EQ(mailto_default(), "other-mail.desktop");
    EXPECT_FALSE(reg_exists(PF_HKEY_CLASSES_ROOT, "mailto"));

    // The user chose the other one again after ours: it stays.
    EXPECT_EQ(default_client_registration(0), 0u);
    DesktopWorld::run({"xdg-mime", "default", "other-mail.desktop", "x-scheme-handler/mailto"});
    default_client_unregister();
    EXPECT_EQ(mailto_default(), "other-mail.desktop");
}

TEST_F(DefaultClientTest, IconModesAnswerTwoWhenNeverRegistered)
{
    EXPECT_EQ(default_client_registration(2), 2u);
    EXPECT_EQ(default_client_registration(3), 2u);
    EXPECT_FALSE(reg_exists(PF_HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Ostrel"));
    EXPECT_EQ(DesktopWorld::read(entry()), "");

    ASSERT_EQ(default_client_registration(4), 0u);
    EXPECT_EQ(default_client_registration(2), 0u);
    EXPECT_THAT(DesktopWorld::read(entry()), HasSubstr("NoDisplay=true\n"));
    EXPECT_EQ(DesktopWorld::validate(entry()), "");
    // Hidden icons stay hidden when the program registers again.
    ASSERT_EQ(default_client_registration(4), 0u);
    EXPECT_THAT(DesktopWorld::read(entry()), HasSubstr("NoDisplay=true\n"));
    EXPECT_EQ(default_client_registration(3), 0u);
    EXPECT_THAT(DesktopWorld::read(entry()), HasSubstr("NoDisplay=false\n"));
}

// The command: asked, registered and told; "Register Manually" shows the
// command; from a removable drive only the refusal.
TEST_F(DefaultClientTest, TheCommandAsksRegistersAndTells)
{
    g_choice = 0;
    default_client_register_command(true);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].title, "Register Default Client");
    EXPECT_EQ(g_boxes[0].text, "This will make the system use Ostrel when an email hyperlink is clicked. "
                               "[Register `Automatically] [Register `Manually] [Cancel]");
    EXPECT_EQ(g_boxes[0].flags, 0x2001010u);
    EXPECT_EQ(g_boxes[1].text, "Success!  Clicking on an email hyperlink will now launch Ostrel.");
    EXPECT_EQ(g_boxes[1].flags, 0x3A00000u);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");
    default_client_unregister();

    g_boxes.clear();
    g_choice = 1;
    default_client_register_command(true);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_THAT(g_boxes[1].text, HasSubstr("xdg-mime default ostrel.desktop x-scheme-handler/mailto"));
    // The command shown works (with no other program for mailto links the
    // desktop took ours already, as the only one that offers them).
    DesktopWorld::run({"xdg-mime", "default", "ostrel.desktop", "x-scheme-handler/mailto"});
    EXPECT_THAT(DesktopWorld::read(world.config + "/mimeapps.list"),
                HasSubstr("x-scheme-handler/mailto=ostrel.desktop"));
    EXPECT_NE(default_client_registration(1), 0u);
    default_client_unregister();

    g_boxes.clear();
    g_choice = 2;
    default_client_register_command(true);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(mailto_default(), "");

    g_boxes.clear();
    product_info.portable = 1;
    default_client_register_command(true);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Ostrel cannot be the default email client when it is running from a USB drive.");
    g_boxes.clear();
    default_client_register_command(false);
    EXPECT_TRUE(g_boxes.empty());
    product_info.portable = 0;
    EXPECT_EQ(mailto_default(), "");

    // Without asking, success says nothing.
    default_client_register_command(false);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(mailto_default(), "ostrel.desktop");
}

// The start-up question as "RegisterClient" says; "My choice is permanent"
// stores the answer.
TEST_F(DefaultClientTest, TheStartUpQuestionFollowsTheChoice)
{
    SettingValue* choice = settings.find("RegisterClient");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->number(), 1);

    g_yes = 0;
    g_permanent = true;
    default_client_question();
    EXPECT_EQ(g_asked, 1);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes[0].title, "Register As Default Client?");
    EXPECT_EQ(g_boxes[0].text,
              "Ostrel is not registered as the default email client.  Would you like to register it now?");
    EXPECT_EQ(choice->number(), 0);
    default_client_question();
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(mailto_default(), "");

    // Always: registered without a word.
    choice->number_set(2);
    g_boxes.clear();
    default_client_question();
    EXPECT_EQ(g_asked, 1);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(mailto_default(), "ostrel.desktop");

    // Already the default: nothing asked.
    choice->number_set(1);
    default_client_question();
    EXPECT_EQ(g_asked, 1);

    // Yes, not permanent: registered, the choice stays "Prompt".
    default_client_unregister();
    g_yes = 1;
    g_permanent = false;
    default_client_question();
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(choice->number(), 1);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");

    // From a removable drive, never.
    default_client_unregister();
    product_info.portable = 1;
    default_client_question();
    EXPECT_EQ(g_asked, 2);
    product_info.portable = 0;
}

// The program's registration modes, run as a user runs them: "install"
// registers, "reinstall" makes ours the default, "uninstall" removes it.
TEST_F(DefaultClientTest, TheProgramsModesAgainstXdgMime)
{
    const std::string run = "env -u DISPLAY -u KORVEX_DISPLAY XDG_DATA_HOME='" + world.data + "' XDG_CONFIG_HOME='" +
                            world.config + "' '" OSTREL_PROGRAM "' ";
    auto mode = [&](const char* arg) {
        const int status = std::system((run + arg + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(mode("/install"), 0);
    EXPECT_EQ(mailto_default(), "");
    EXPECT_EQ(DesktopWorld::validate(entry()), "");
    ASSERT_EQ(mode("/reinstall"), 0);
    EXPECT_EQ(mailto_default(), "ostrel.desktop");
    EXPECT_THAT(DesktopWorld::read(entry()), HasSubstr("Exec=" OSTREL_PROGRAM " %u\n"));
    ASSERT_EQ(mode("/uninstall"), 0);
    EXPECT_EQ(mailto_default(), "");
    EXPECT_EQ(DesktopWorld::read(entry()), "");
}

} // namespace
