// The screenshot tool on the main window without a display: one whole run
// into a temporary output folder gives every picture under its name, each
// decoded by ImageMagick's identify (the JPEGs at quality 95, the website
// pictures at 0.75 of the help pictures' scale); the user's client.dat,
// contacts.dat, mailbox.dat and message files stay byte-equal, also at the
// fifth picture (what a kill there would leave) and after the run, which
// gives back the user's mailboxes, contacts and data folder; and an output
// folder that cannot be written gives the failure box for each picture and
// still ends with the client put back.

#include "client/main_window.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_window.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "controls/kx_controls.h"
#include "folvane/screenshots_output.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;

namespace {

std::vector<std::string> g_boxes;
int recording_box(const MessageBoxRequest& r)
{
    std::string t = r.text ? r.text : "";
    // A UTF-16 text: its ASCII is what the checks read.
    for (const char16_t* p = r.text_w; p && *p; ++p)
        t += *p < 0x80 ? char(*p) : '?';
    g_boxes.push_back(t);
    return 0;
}

class QuietUi : public MailboxUi {
public:
    bool lock_confirm(bool& always_ask) override
    {
        always_ask = true;
        return true;
    }
    bool password_ask(const char*, const char*, String&) override { return false; }
    void message_show(const char*, const char*) override {}
    void input_discard() override {}
};

// Every file under a folder with its bytes.
std::map<std::string, std::string> files_of(const std::string& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    (void)::pclose(p);
    return out;
}

struct Seen {
    std::vector<std::string> paths;
    std::vector<bool> saved;
    std::function<void(int)> at;
};
Seen* g_seen = nullptr;
void saved_hook(const char* path, bool ok)
{
    if (!g_seen)
        return;
    g_seen->paths.push_back(path);
    g_seen->saved.push_back(ok);
    if (g_seen->at)
        g_seen->at(int(g_seen->paths.size()));
}

const char* const k_website[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11",
                                 "12", "13", "14", "15", "16", "17", "18", "19", "20"};
const char* const k_help[] = {"messages.bmp",      "messages2.bmp",   "email.bmp",
                              "mailbox_props.bmp", "folder_props.bmp", "create_folder.bmp",
                              "compose.bmp",       "massmail_preview.bmp", "export.bmp",
                              "import.bmp",        "import_contacts_1.bmp", "import_contacts_2.bmp",
                              "import_msg1.bmp",   "import_msg2.bmp",       "import_msg3.bmp"};

class ScreenshotsTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    QuietUi ui;
    MessageBoxHook saved_box = nullptr;
    std::unique_ptr<MainWindow> w;
    std::string out;
    Mailbox* home = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        g_boxes.clear();
        saved_box = message_box_hook_set(recording_box);
        (void)mailbox_ui_set(&ui);
        out = world.root + "/shots";
    }
    void TearDown() override
    {
        (void)screenshot_saved_hook_set(nullptr);
        g_seen = nullptr;
        w.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        (void)mailbox_ui_set(nullptr);
        message_box_hook_set(saved_box);
    }

    // The user's own set-up: a mailbox with a message, a contact, and the
    // settings saved, so that every one of the user's files exists.
    void user_setup()
    {
        home = email_client().mailbox_add_by_name(make("Home"));
        const std::string dir = world.client + "/Home";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        home->folder_set(make(dir));
        home->stock_folders_add();
        home->email = make("me@example.net");
        {
            std::ofstream f(dir + "/1.eml", std::ios::binary);
            f << "From: Friend <friend@example.net>\r\nSubject: Hello\r\n\r\nHi there\r\n";
        }
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->create());
        (void)w->rect_set(Rect(0, 0, 1199, 899));
        w->shown_set(true);
        w->layout();
        AddressBook* book = client_dat().address_book;
        ASSERT_NE(book, nullptr);
        KXAB_Contact* k = book->add_new();
        k->extend(CONTACT_FIELD_COUNT);
        k->field_text_set(CONTACT_DISPLAY_NAME, make("Old Friend"));
        k->field_text_set(CONTACT_EMAIL, make("friend@example.net"));
        ASSERT_TRUE(client_settings_exchange(false, 0));
        ASSERT_EQ(email_client().mailboxes.count, 1);
    }
};

} // namespace

TEST_F(ScreenshotsTest, AWholeRunSavesEveryPictureAndLeavesTheUsersFilesAlone)
{
    user_setup();
    ASSERT_TRUE(screenshots_output_folder_set(out.c_str()));
    // The program's compose window, as its main installs it.
    const ComposeOpenFn old_compose = compose_open_set(compose_window_run);
    const std::map<std::string, std::string> before = files_of(world.data);
    ASSERT_TRUE(before.count(world.client + "/client.dat"));
    ASSERT_TRUE(before.count(world.client + "/Home/mailbox.dat"));
    ASSERT_TRUE(before.count(world.client + "/Home/1.eml"));
    bool contacts = false;
    for (const auto& [path, bytes] : before)
        contacts = contacts || path.find("contacts.dat") != std::string::npos;
    ASSERT_TRUE(contacts);
    AddressBook* book = client_dat().address_book;
    const int contacts_before = book->count;
    const String user_folder = client_data_folder();

    Seen seen;
    // At the fifth picture, what a kill would leave: the user's files as
    // they were, the data folder elsewhere, and the redirection in memory
    // only (a new process finds the user's own folder).
    bool checked_fifth = false;
    seen.at = [&](int n) {
        if (n != 5)
            return;
        checked_fifth = true;
        EXPECT_EQ(files_of(world.data), before);
        EXPECT_TRUE(client_data_folder_redirected());
        EXPECT_NE(std::string(client_data_folder().data), std::string(user_folder.data));
    };
    g_seen = &seen;
    (void)screenshot_saved_hook_set(saved_hook);
    const std::string user_framework = framework_user_folder().data;
    ::testing::internal::CaptureStderr();
    w->screenshots_take();
    const std::string said = ::testing::internal::GetCapturedStderr();
    (void)compose_open_set(old_compose);
    EXPECT_TRUE(checked_fifth);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    // The MAPI page's names are the demo profile's, whose folder MAPI
    // opened; the framework's folder points at the user's again.
    EXPECT_EQ(said.find("demo MAPI"), std::string::npos) << said;
    EXPECT_EQ(std::string(framework_user_folder().data), user_framework);

    // Every picture, decoded.
    for (const char* n : k_website) {
        const std::string path = out + "/ss37129-" + n + ".jpg";
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const std::string info = run("identify -format '%m %Q %w %h' '" + path + "' 2>&1");
        EXPECT_EQ(info.substr(0, 7), "JPEG 95") << path << ": " << info;
    }
    for (const char* n : k_help) {
        const std::string path = out + "/37129/" + n;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const std::string info = run("identify -format '%m' '" + path + "' 2>&1");
        EXPECT_EQ(info.rfind("BMP", 0), 0u) << path << ": " << info;
    }
    // The website pictures are 0.75 of the window: the main window's first
    // one is 0.75 of the window's nominal size at this display's scale.
    {
        const std::string info = run("identify -format '%w %h' '" + out + "/ss37129-01.jpg'");
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(info.c_str(), "%d %d", &width, &height), 2);
        EXPECT_NEAR(width, screenshots_scaled(1960) * 3 / 4, 2);
        EXPECT_NEAR(height, screenshots_scaled(1200) * 3 / 4, 2);
    }
    // The mailbox properties: the help picture at full size, its tabs as
    // website pictures of 0.75 of it.
    {
        int hw = 0, hh = 0, ww = 0, wh = 0;
        ASSERT_EQ(std::sscanf(run("identify -format '%w %h' '" + out + "/37129/mailbox_props.bmp'").c_str(), "%d %d",
                              &hw, &hh),
                  2);
        ASSERT_EQ(std::sscanf(run("identify -format '%w %h' '" + out + "/ss37129-08.jpg'").c_str(), "%d %d", &ww,
                              &wh),
                  2);
        EXPECT_NEAR(ww, hw * 3 / 4, 2);
    }

    // The client as it was.
    EXPECT_EQ(files_of(world.data), before);
    EXPECT_FALSE(client_data_folder_redirected());
    ASSERT_EQ(email_client().mailboxes.count, 1);
    EXPECT_EQ(email_client().mailbox_at(0), home);
    EXPECT_EQ(book->count, contacts_before);
    EXPECT_EQ(std::string(book->at(0)->field_text(CONTACT_DISPLAY_NAME).data), "Old Friend");
    EXPECT_TRUE(w->is_maximized());
    // The throw-away folder is gone.
    for (const std::string& p : seen.paths)
        EXPECT_EQ(p.find(world.client), std::string::npos) << p;
    // A save after the run writes the user's own files again.
    EXPECT_TRUE(client_settings_exchange(false, 0));
    EXPECT_TRUE(std::filesystem::exists(world.client + "/client.dat"));
}

TEST_F(ScreenshotsTest, AnUnwritableOutputFolderGivesTheBoxForEachPictureAndTheClientComesBack)
{
    user_setup();
    // A folder below a plain file can be made by nobody, root included.
    const std::string blocker = world.root + "/blocker";
    std::ofstream(blocker) << "a file";
    ASSERT_TRUE(screenshots_output_folder_set((blocker + "/shots").c_str()));
    const std::map<std::string, std::string> before = files_of(world.data);
    Seen seen;
    g_seen = &seen;
    (void)screenshot_saved_hook_set(saved_hook);
    w->screenshots_take();
    ASSERT_FALSE(seen.paths.empty());
    // No compose window is installed here: its pictures are left out with
    // their box, and the tool goes on.
    int window_failures = 0, control_failures = 0, compose_failures = 0;
    for (size_t i = 0; i < seen.saved.size(); ++i)
        EXPECT_FALSE(seen.saved[i]) << seen.paths[i];
    for (const std::string& b : g_boxes) {
        if (b.rfind("Failed to save window image to \"", 0) == 0)
            ++window_failures;
        else if (b.rfind("Failed to save control image to \"", 0) == 0)
            ++control_failures;
        else if (b == "Unable to load compose screenshot")
            ++compose_failures;
        else
            ADD_FAILURE() << "another box: " << b;
    }
    EXPECT_EQ(window_failures + control_failures, int(seen.paths.size()));
    EXPECT_EQ(control_failures, 3);
    EXPECT_EQ(compose_failures, 1);
    EXPECT_EQ(files_of(world.data), before);
    EXPECT_FALSE(client_data_folder_redirected());
    ASSERT_EQ(email_client().mailboxes.count, 1);
    EXPECT_EQ(email_client().mailbox_at(0), home);
}

// While a worker holds a mailbox busy the mailbox list may not change:
// the tool says so and takes nothing.
TEST_F(ScreenshotsTest, ABusyMailboxStopsTheToolBeforeAnything)
{
    user_setup();
    ASSERT_TRUE(screenshots_output_folder_set(out.c_str()));
    const std::map<std::string, std::string> before = files_of(world.data);
    ASSERT_TRUE(home->mailbox_state_set(MAILBOX_BUSY));
    Seen seen;
    g_seen = &seen;
    (void)screenshot_saved_hook_set(saved_hook);
    w->screenshots_take();
    (void)home->mailbox_state_set(MAILBOX_IDLE);
    EXPECT_TRUE(seen.paths.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "The screenshots cannot be taken while a mailbox is receiving or sending.");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(files_of(world.data), before);
    ASSERT_EQ(email_client().mailboxes.count, 1);
    EXPECT_FALSE(client_data_folder_redirected());
}
