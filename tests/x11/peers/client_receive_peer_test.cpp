// The e-mail client on a real display against the real peers (tests/peers):
// a new user's data folder holding one IMAP mailbox on Dovecot, its
// messages seeded with `doveadm save`. The program is started as the user
// starts it, Receive all is chosen from its Client menu, and what the user
// sees is awaited: the window's title counts the new mail, the window's
// icon animates while unread mail waits, and the messages lie in the
// Inbox's folder. A received message's file is then shown in the View
// Email window. The same receive is also started by a click on the
// toolbar's Receive All button.
//
// With OSTREL_LOOK_DIR set, screenshots of the main window before and
// after the receive are written there, and the received message file is
// copied there (for tests/look/view_email_look.sh).

#include "client/client_dat.h"
#include "client/mailbox.h"
#include "core/string/kx_string.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/x11/x11_support.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kx;
using namespace ostrel;
using x11_test::run_tool;

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

const test_peers::PeersEnv& peers() { return test_peers::env(); }

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages Dovecot holds for the user, one per subject; answers what
// doveadm said (nothing when every save went well).
std::string seed(const std::string& user, const std::vector<std::string>& subjects)
{
    const std::string conf = peers().value("DOVECOT_CONF");
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
    std::string said;
    for (size_t i = 0; i < subjects.size(); ++i) {
        const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + std::to_string(i) + ".eml";
        std::ofstream(file, std::ios::binary)
            << "Return-Path: <alice@example.test>\r\nFrom: Alice Example <alice@example.test>\r\nTo: " << user
            << "@example.test\r\nSubject: " << subjects[i] << "\r\nDate: Tue, 15 Dec 2026 10:0" << i
            << ":00 +0000\r\nMessage-ID: <x11-" << i
            << "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
               "Hello,\r\nthis is message "
            << i + 1 << " from Dovecot.\r\n";
        said += run("doveadm -c '" + conf + "' save -u " + user + " -m INBOX < '" + file + "' 2>&1");
    }
    return said;
}

// The window property's 32-bit items (as Xlib hands them: longs).
std::vector<long> longs(Display* d, ::Window w, const char* name)
{
    std::vector<long> out;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &n, &after, &data) == Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        out.assign(items, items + n);
    }
    if (data)
        XFree(data);
    return out;
}

// The window's title as a user's tool reads it, without the line end.
std::string window_name(const std::string& id)
{
    std::string title = run_tool({"xdotool", "getwindowname", id.c_str()});
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
        title.pop_back();
    return title;
}

// The received message files of a folder (the store's ".eml" files).
std::vector<std::string> message_files(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0)
            out.push_back(folder + "/" + name);
    }
    ::closedir(d);
    return out;
}

// Where the toolbar's second button (Receive All, after Compose) shows, in
// the window's coordinates, as a user finds it by its picture: in the top
// quarter of the window's left quarter (left of the tree's splitter), the
// rows holding dark pixels form bands (caption, menu bar, toolbar, the
// tree's lines), and a band's dark columns form clusters (words, glyphs).
// The toolbar is the first band whose clusters are all pictures, none
// wider than one and a half times the band is tall; its second cluster is
// the button. False until the toolbar has painted two buttons.
bool toolbar_second_button(Display* d, ::Window w, int& x, int& y)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.width < 60 || a.height < 60)
        return false;
    const int width = a.width / 4, height = a.height / 4, left = 4;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    auto dark = [&](int px, int py) {
        const unsigned long v = XGetPixel(image, px, py);
        return ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 300;
    };
    auto clusters_of = [&](int top, int bottom) {
        std::vector<std::pair<int, int>> out;
        for (int col = left; col < width; ++col) {
            bool any = false;
            for (int row = top; row < bottom && !any; ++row)
                any = dark(col, row);
            if (!any)
                continue;
            if (!out.empty() && col - out.back().second <= 3)
                out.back().second = col;
            else
                out.emplace_back(col, col);
        }
        return out;
    };
    bool found = false;
    for (int row = 0, top = -1; row <= height && !found; ++row) {
        bool any = false;
        for (int col = left; row < height && col < width && !any; ++col)
            any = dark(col, row);
        if (any && top < 0)
            top = row;
        if (any || top < 0)
            continue;
        const std::vector<std::pair<int, int>> clusters = clusters_of(top, row);
        bool pictures = clusters.size() >= 2;
        for (const auto& c : clusters)
            pictures = pictures && (c.second - c.first + 1) * 2 <= (row - top) * 3;
        if (pictures) {
            x = (clusters[1].first + clusters[1].second) / 2;
            y = (top + row) / 2;
            found = true;
        }
        top = -1;
    }
    XDestroyImage(image);
    return found;
}

class ClientReceivePeerTest : public x11_test::LogProgramTest {
protected:
    client_test::ClientWorld world;
    std::string run_dir;
    const std::string user = "x11-new-user";

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        ASSERT_TRUE(peers().ok()) << peers().error;
        // The single-instance lock lives in the runtime folder: the test's
        // own, so no client of the machine's user is in the way.
        run_dir = world.root + "/run";
        ASSERT_EQ(::mkdir(run_dir.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", run_dir.c_str(), 1);
        // The peers' certificates come from the test CA: the user has
        // added it to their own trusted roots, as one adds a company's.
        const std::string roots = world.data + "/korvex/certificates/ROOT";
        ASSERT_EQ(std::system(("mkdir -p -m 0700 '" + roots + "' && chmod 0700 '" + world.data + "/korvex' '" +
                               world.data + "/korvex/certificates' && cp '" + peers().value("PEERS_CA") + "' '" +
                               roots + "/test-ca.pem'")
                                  .c_str()),
                  0);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }

    // The mailbox as the settings window saves it, and client.dat listing
    // it: what the program finds on its first start.
    std::string mailbox_write(const std::string& name)
    {
        const std::string folder = world.client + "/" + name;
        EXPECT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        Mailbox m;
        m.name = s8(name);
        m.folder_set(s8(folder));
        m.stock_folders_add();
        m.email = s8(user + "@example.test");
        m.auto_detect_in = 0;
        m.server = s8("127.0.0.1");
        m.protocol_in = 1;
        m.port = peers().port("IMAP_PORT");
        m.incoming_tls = TLS_REQUIRED;
        m.user = s8(user);
        m.password = s8(peers().value("MAIL_ANY_PASSWORD"));
        m.auto_detect_out = 0;
        m.smtp_name = s8("localhost");
        m.smtp_port = peers().port("SMTP_PORT");
        m.outgoing_tls = TLS_REQUIRED;
        (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        EXPECT_EQ(::access((folder + "/mailbox.dat").c_str(), F_OK), 0);
        GlobFile g;
        EXPECT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
        EXPECT_TRUE(g.record_select(0));
        int n = 1;
        EXPECT_TRUE(g.exchange_int("NumInboxes", n));
        String entry = s8(name);
        EXPECT_TRUE(g.exchange_string("Inbox1", entry));
        EXPECT_TRUE(g.commit());
        EXPECT_TRUE(g.close());
        return folder;
    }

    // Waits until the window has painted its toolbar and holds still (the
    // Receive All button found at one place twice running): on a loaded
    // machine input sent before then can be lost. Answers the button's
    // place.
    bool painted(::Window w, int& x, int& y)
    {
        int last_x = -1, last_y = -1;
        return x11_test::wait_until([&] {
            if (!toolbar_second_button(observer, w, x, y))
                return false;
            const bool still = x == last_x && y == last_y;
            last_x = x, last_y = y;
            return still;
        });
    }

    static void look(const std::string& id, const char* name)
    {
        if (const char* dir = std::getenv("OSTREL_LOOK_DIR")) {
            const std::string path = std::string(dir) + "/" + name;
            (void)run_tool({"import", "-window", id.c_str(), path.c_str()});
        }
    }
};

// Receive all on a new user's Dovecot mailbox: the title's count rises to
// the number of messages, the icon animates, the messages are in the
// Inbox's files; one of them, shown in the View Email window, shows its
// subject and body.
TEST_F(ClientReceivePeerTest, ReceiveAllCountsAnimatesAndFilesTheMessages)
{
    const std::vector<std::string> subjects = {"Welcome aboard", "Lunch on Friday", "The minutes"};
    ASSERT_EQ(seed(user, subjects), "");
    const std::string inbox = mailbox_write("Dovecot");

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    // No unread mail: the still icon.
    std::vector<long> still;
    ASSERT_TRUE(x11_test::wait_until([&] {
        still = longs(observer, client.xid(), "_NET_WM_ICON");
        return !still.empty();
    }));
    int x = 0, y = 0;
    ASSERT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
    look(client.id, "client_receive_before.png");

    // Client, Receive all: the menu by its letter, the option by its own.
    run_tool({"xdotool", "windowfocus", "--sync", client.id.c_str()});
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});
    const std::string counted = "[" + std::to_string(subjects.size()) + "] Ostrel";
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == counted;
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;

    // With unread mail waiting the icon steps through its frames: more
    // than one picture other than the still one is published.
    std::set<std::vector<long>> frames;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::vector<long> now = longs(observer, client.xid(), "_NET_WM_ICON");
        if (!now.empty() && now != still)
            frames.insert(now);
        return frames.size() >= 2;
    })) << frames.size() << " frame(s) seen";
    look(client.id, "client_receive_after.png");

    // The messages are in the Inbox's folder, each with its subject.
    std::vector<std::string> files = message_files(inbox);
    std::set<std::string> found;
    std::string with_welcome;
    for (const std::string& f : files) {
        const std::string text = file_bytes(f);
        for (const std::string& s : subjects)
            if (text.find("Subject: " + s + "\r\n") != std::string::npos) {
                found.insert(s);
                if (s == subjects[0])
                    with_welcome = f;
            }
    }
    EXPECT_EQ(found, std::set<std::string>(subjects.begin(), subjects.end())) << files.size() << " file(s)";
    EXPECT_EQ(client.close(observer), 0);
    ASSERT_FALSE(with_welcome.empty());
    if (const char* dir = std::getenv("OSTREL_LOOK_DIR"))
        (void)std::system(("cp '" + with_welcome + "' '" + std::string(dir) + "/received.eml'").c_str());

    // The received file in the View Email window.
    x11_test::WindowProgram view({VIEW_EMAIL_PROGRAM, log.c_str(), with_welcome.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(view.id.empty()) << "the View Email window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("subject"), subjects[0]);
    // A plain-text message opens on the Text tab, which shows its body.
    EXPECT_EQ(last_state("tab"), "1");
    const std::string text = last_state("text");
    EXPECT_NE(text.find("this is message 1 from Dovecot."), std::string::npos) << text;
    look(view.id, "client_receive_view.png");
    EXPECT_EQ(view.close(observer), 0);
}

// The same receive started from the toolbar: the Receive All button
// clicked.
TEST_F(ClientReceivePeerTest, TheReceiveAllButtonReceivesToo)
{
    const std::vector<std::string> subjects = {"Clicked in", "Clicked in again"};
    ASSERT_EQ(seed(user, subjects), "");
    const std::string inbox = mailbox_write("Dovecot");
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(painted(client.xid(), x, y)) << "no toolbar painted";
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    run_tool({"xdotool", "mousemove", "--sync", "--window", client.id.c_str(), xs.c_str(), ys.c_str()});
    run_tool({"xdotool", "click", "1"});
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[2] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title << " after a click at " << xs << "," << ys;
    EXPECT_EQ(message_files(inbox).size(), subjects.size());
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
