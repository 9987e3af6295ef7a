// The screenshot tool's mass-mail pictures through the hook the program
// installs: each window is built over a demo mailbox and address book,
// saved under its help picture's name (a BMP ImageMagick's identify reads,
// the compose window at the tool's size) and closed without a box, a log
// line or a message; the data folder stays as it was. Without the compose window
// the compose picture reports that it could not be taken.

#include "client/mass_mail/mass_mail_screenshots.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_window.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/main_window.h"
#include "client/screenshots_mass_mail.h"
#include "controls/kx_controls.h"
#include "folvane/screenshots_output.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdio>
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

namespace {

// Drives the mass-mail screenshot hook over a demo mailbox in a temporary world and checks the
// bitmap files it leaves. SetUp swaps in a recording message box, installs the hook, names the
// output folder, then builds the mailbox, the main window and three contacts; the contacts come
// last because the address book exists once the window is created. The tests call the hook for a
// picture and look for it in the output folder's 37129 subfolder. The first also compares
// snapshots of the data folder from before and after. TearDown puts the two saved hooks back.
std::vector<std::string> g_boxes;
// Recording the text in place of showing a window lets the test run unattended. A null text is
// kept as an empty string, since a std::string cannot be built from a null pointer.
int recording_box(const MessageBoxRequest& r)
{
    g_boxes.push_back(r.text ? r.text : "");
    return 0;
}

// Maps a file's path to its whole content, so comparing two snapshots with == catches added,
// removed and changed files alike. A root that cannot be opened gives an empty map.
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

std::string identify(const std::string& path)
{
    std::string out;
    // The single quotes keep a path with spaces as one shell word. Error output is folded in, so a
    // failure's text reaches the caller's sscanf, which then finds fewer than three values and
    // fails the check.
    FILE* p = ::popen(("identify -format '%m %w %h' '" + path + "' 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    (void)::pclose(p);
    return out;
}

String text(const char* s) { return String::from_cstr(s); }

class MassMailScreenshotsTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    ScreenshotsMassMailFn saved_hook = nullptr;
    std::unique_ptr<MainWindow> w;
    // Points into the client's mailbox list and is not freed here; it is dead once TearDown has
    // emptied that list.
    Mailbox* demo = nullptr;
    std::string out;

    void SetUp() override
    {
        controls_register();
        // This state belongs to the process, so what an earlier test left is dropped before
        // anything is built.
        client_startup_forget();
        client_dat_reset();
        g_boxes.clear();
        saved_box = message_box_hook_set(recording_box);
        // Emptied first, so the pictures can come from nothing but what the install call below
        // registers.
        saved_hook = screenshots_mass_mail_hook_set(nullptr);
        mass_mail_screenshots_install();
        out = world.root + "/shots";
        ASSERT_TRUE(screenshots_output_folder_set(out.c_str()));
        demo = email_client().mailbox_add_by_name(text("Demo Mailbox"));
        const std::string dir = world.client + "/Demo Mailbox";
        // The folder is made on disk before the mailbox is pointed at it; the quotes are needed
        // because its name holds a space.
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        demo->folder_set(text(dir.c_str()));
        demo->stock_folders_add();
        demo->email = text("demo@example.com");
        demo->smtp_name = text("smtp.example.com");
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->create());
        (void)w->rect_set(Rect(0, 0, 1199, 899));
        w->shown_set(true);
        w->layout();
        // The address book stands once the main window does.
        AddressBook* book = client_dat().address_book;
        ASSERT_NE(book, nullptr);
        for (const char* name : {"Ana", "Bruno", "Chen"}) {
            KXAB_Contact* k = book->add_new();
            k->extend(CONTACT_FIELD_COUNT);
            k->field_text_set(CONTACT_DISPLAY_NAME, text(name));
            k->field_text_set(CONTACT_EMAIL, text((std::string(name) + "@example.com").c_str()));
            // The comma separates two group names, so the contact belongs to both Customers and
            // Newsletter.
            k->field_text_set(CONTACT_GROUPS, text("Customers,Newsletter"));
        }
    }
    void TearDown() override
    {
        // The window was built over the mailboxes, so it goes before they are removed.
        w.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        (void)screenshots_mass_mail_hook_set(saved_hook);
        message_box_hook_set(saved_box);
    }
};

} // namespace

TEST_F(MassMailScreenshotsTest, EachWindowIsSavedUnderItsNameAndClosedWithNothingWrittenOrSent)
{
    // The compose picture needs an opener for the compose window; the second test shows what
    // happens without one.
    const ComposeOpenFn old_compose = compose_open_set(compose_window_run);
    // Taken after SetUp, so files made by the mailbox and the window count as already there.
    const std::map<std::string, std::string> before = files_of(world.data);
    const struct {
        MassMailShot shot;
        const char* name;
    } shots[] = {
        {MassMailShot::compose, "massmail_compose.bmp"},   {MassMailShot::server, "massmail1.bmp"},
        {MassMailShot::recipients, "massmail2.bmp"},       {MassMailShot::progress, "massmail_progress.bmp"},
        {MassMailShot::summary, "massmail_summary.bmp"},
    };
    for (const auto& s : shots) {
        EXPECT_TRUE(screenshots_mass_mail(s.shot, *w, *demo)) << s.name;
        const std::string path = out + "/37129/" + s.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        int width = 0, height = 0;
        // Seven characters plus the terminator fill the buffer, which is why the format below
        // reads %7s.
        char format[8] = {};
        ASSERT_EQ(std::sscanf(identify(path).c_str(), "%7s %d %d", format, &width, &height), 3) << path;
        // rfind with position 0 is a prefix test, so a format such as BMP3 passes too.
        EXPECT_EQ(std::string(format).rfind("BMP", 0), 0u) << path << ": " << format;
        EXPECT_GT(width, 100) << path;
        EXPECT_GT(height, 100) << path;
        if (s.shot == MassMailShot::compose) {
            EXPECT_EQ(width, screenshots_scaled(1600));
            EXPECT_EQ(height, screenshots_scaled(1200));
        }
    }
    (void)compose_open_set(old_compose);
    // The front element is read when the check fails, that is when the list has one.
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    // No mailing list, no message, nothing logged: the data folder as it
    // was but for the mailing's log, which the operation opens (in the
    // tool's run that is the throw-away folder's) and which stays empty.
    std::map<std::string, std::string> after = files_of(world.data);
    // A log that exists must be empty; it is then taken out of the later snapshot so that the two
    // maps can be equal.
    const auto log = after.find(world.client + "/massmail.log");
    if (log != after.end()) {
        EXPECT_EQ(log->second, "");
        after.erase(log);
    }
    EXPECT_EQ(after, before);
}

TEST_F(MassMailScreenshotsTest, WithoutTheComposeWindowTheComposePictureIsNotTaken)
{
    const ComposeOpenFn old_compose = compose_open_set(nullptr);
    EXPECT_FALSE(screenshots_mass_mail(MassMailShot::compose, *w, *demo));
    (void)compose_open_set(old_compose);
    EXPECT_FALSE(std::filesystem::exists(out + "/37129/massmail_compose.bmp"));
}
