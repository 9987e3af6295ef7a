// The screenshot tool in the real client, tried as a new user would: a
// user with two mailboxes and unread mail presses Ctrl+Alt+G and "Take
// screenshots" with the output folder set to a folder of the test's. At
// 96 dpi the whole run writes every picture, each decoded by ImageMagick's
// identify (the JPEGs at quality 95, the main window's first picture 0.75
// of the window's size at the display's scale), and the user's client.dat,
// contacts, mailbox.dat and message files are byte-equal before and after,
// with the user's window title back. At 144 dpi the program is killed
// after its fifth picture: the files are byte-equal still, and the client
// started again shows the user's own set-up.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

std::map<std::string, std::string> files_of(const std::string& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        // The desktop entry the registration writes is not the client's.
        if (it->path().string().find("/applications/") != std::string::npos)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

std::string shell(const std::string& command)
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

int count_files(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file() ? 1 : 0;
    return n;
}

const char* const k_pictures[] = {
    "ss37129-01.jpg", "ss37129-02.jpg", "ss37129-03.jpg", "ss37129-04.jpg", "ss37129-05.jpg",
    "ss37129-06.jpg", "ss37129-07.jpg", "ss37129-08.jpg", "ss37129-09.jpg", "ss37129-10.jpg",
    "ss37129-11.jpg", "ss37129-12.jpg", "ss37129-13.jpg", "ss37129-14.jpg", "ss37129-15.jpg",
    "ss37129-16.jpg", "ss37129-17.jpg", "ss37129-18.jpg", "ss37129-19.jpg", "ss37129-20.jpg",
    "37129/compose.bmp", "37129/mailbox_props.bmp", "37129/folder_props.bmp", "37129/create_folder.bmp",
    "37129/messages.bmp", "37129/messages2.bmp", "37129/email.bmp", "37129/massmail_preview.bmp",
    "37129/export.bmp", "37129/import.bmp", "37129/import_contacts_1.bmp", "37129/import_contacts_2.bmp",
    "37129/import_msg1.bmp", "37129/import_msg2.bmp", "37129/import_msg3.bmp", "37129/massmail1.bmp",
    "37129/massmail2.bmp", "37129/massmail_compose.bmp", "37129/massmail_progress.bmp",
    "37129/massmail_summary.bmp"};

class ScreenshotsDisplayTest : public x11_test::ProgramTest {
protected:
    char root[32] = "/tmp/ostrel-shots-XXXXXX";
    std::string data, config, log;
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        data = std::string(root) + "/data";
        config = std::string(root) + "/config";
        log = std::string(root) + "/seed.log";
        const std::string run = std::string(root) + "/run";
        for (const std::string& d : {data, config, run, config + "/Korvex"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ASSERT_TRUE(x11_test::mail_program_registered());
        // Home and Work, Work's Inbox with two unread messages: "[2] Ostrel".
        const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed-two '" + log + "'";
        ASSERT_EQ(std::system(seed.c_str()), 0);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::ProgramTest::TearDown();
    }
    // A user who has run the program before, the output folder set.
    void globals(const std::string& out)
    {
        std::ofstream f(config + "/Korvex/globals.ini");
        f << "[Korvex]\nVersion=15.0\n[Screenshots]\nFolder=" << out << "\n";
    }
    // Ctrl+Alt+G, then "Take screenshots" from the keys: the report
    // opens with OK focused, and the tool is the eighth button after it.
    void take(x11_test::WindowProgram& client)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
        x11_test::keys({"ctrl+alt+g"});
        std::string report;
        ASSERT_TRUE(x11_test::wait_until([&] {
            report = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex Debug Window$"});
            return !report.empty();
        })) << "Ctrl+Alt+G showed no report";
        ASSERT_TRUE(x11_test::focus_wait(observer, std::stoul(report.substr(0, report.find('\n')))));
        for (int i = 0; i < 8; ++i)
            x11_test::keys({"Tab"});
        x11_test::keys({"Return"});
    }
};

TEST_F(ScreenshotsDisplayTest, AWholeRunAndAKilledRunLeaveTheUsersFilesAsTheyWere)
{
    // --- 96 dpi: the whole run ---
    const std::string out = std::string(root) + "/shots";
    globals(out);
    const std::map<std::string, std::string> before = files_of(data);
    ASSERT_TRUE(before.count(data + "/Quorvanta/Email Client/client.dat"));
    ASSERT_TRUE(before.count(data + "/Quorvanta/Email Client/Home/mailbox.dat"));
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        take(client);
        // The last picture, then the user's title again (during the run
        // the demo mailbox's three unread messages count).
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return std::filesystem::exists(out + "/37129/massmail_summary.bmp"); }, nullptr,
            std::chrono::seconds(120)))
            << "the run did not reach its last picture";
        ASSERT_TRUE(x11_test::wait_until([&] {
            return !run_tool({"xdotool", "search", "--onlyvisible", "--name", "^\\[2\\] Ostrel$"}).empty();
        })) << "the client did not come back";
        for (const char* p : k_pictures) {
            const std::string path = out + "/" + p;
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            const std::string info = shell("identify -format '%m %Q' '" + path + "' 2>&1");
            if (std::string(p).find(".jpg") != std::string::npos)
                EXPECT_EQ(info, "JPEG 95") << path;
            else
                EXPECT_EQ(info.rfind("BMP", 0), 0u) << path << ": " << info;
        }
        // Those and nothing else.
        EXPECT_EQ(count_files(out), int(std::size(k_pictures)));
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(shell("identify -format '%w %h' '" + out + "/ss37129-01.jpg'").c_str(), "%d %d", &width,
                              &height),
                  2);
        EXPECT_NEAR(width, 980 * 3 / 4, 2);
        EXPECT_NEAR(height, 600 * 3 / 4, 2);
        EXPECT_EQ(files_of(data), before) << "the run wrote into the user's data";
        EXPECT_EQ(client.close(observer), 0);
    }

    // --- 144 dpi: killed after the fifth picture, then started again ---
    x11_test::ScreenDpi dpi(observer, 144);
    const std::string out2 = std::string(root) + "/shots2";
    globals(out2);
    const std::map<std::string, std::string> before2 = files_of(data);
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
        ASSERT_FALSE(client.id.empty());
        const std::string pid = run_tool({"xdotool", "getwindowpid", client.id.c_str()});
        ASSERT_FALSE(pid.empty());
        take(client);
        ASSERT_TRUE(x11_test::wait_until([&] { return count_files(out2) >= 5; }, nullptr, std::chrono::seconds(120)))
            << "no fifth picture";
        ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return run_tool({"xdotool", "search", "--name", "Ostrel$"}).empty(); }));
        (void)client.wait_exit();
    }
    EXPECT_EQ(files_of(data), before2) << "the killed run left something in the user's data";
    // The main window's picture (the second taken) at this display's scale.
    {
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(shell("identify -format '%w %h' '" + out2 + "/ss37129-01.jpg'").c_str(), "%d %d",
                              &width, &height),
                  2);
        EXPECT_NEAR(width, 1470 * 3 / 4, 2);
        EXPECT_NEAR(height, 900 * 3 / 4, 2);
    }
    {
        // The user's own set-up: the title counts the user's mail, not the
        // demo's.
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the client did not start on the user's set-up";
        EXPECT_EQ(files_of(data), before2);
        EXPECT_EQ(client.close(observer), 0);
    }
}

} // namespace
