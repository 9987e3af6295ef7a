#pragma once
// What the client's cases on the display against the real peers share: a
// new user's world, Dovecot's mailboxes seeded with `doveadm save`, the
// mailboxes as the settings window saves them, the program's window found
// painted by its toolbar, and screenshots for a look.

#include "client/client_dat.h"
#include "client/mailbox.h"
#include "core/string/kx_string.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/x11/x11_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace peer_client {

using namespace kx;
using namespace ostrel;
using x11_test::run_tool;

inline String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

inline const test_peers::PeersEnv& peers() { return test_peers::env(); }

inline std::string run(const std::string& command)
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

inline std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages Dovecot holds for the user, one per subject; answers what
// doveadm said (nothing when every save went well).
inline std::string seed(const std::string& user, const std::vector<std::string>& subjects)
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
inline std::vector<long> longs(Display* d, ::Window w, const char* name)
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
inline std::string window_name(const std::string& id)
{
    std::string title = run_tool({"xdotool", "getwindowname", id.c_str()});
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
        title.pop_back();
    return title;
}

// The received message files of a folder (the store's ".eml" files).
inline std::vector<std::string> message_files(const std::string& folder)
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
// tree's lines), and the columns of a band that differ from its background
// (the colour at its left edge) form clusters (words, glyphs, whole
// pictures: a light part of a picture is still not the background). The
// toolbar is the first band at least 18 pixels tall whose clusters are all
// pictures, none wider than one and a half times the band is tall; its
// second cluster is the button. False until the toolbar has painted two
// buttons.
inline bool toolbar_button(Display* d, ::Window w, size_t index, int& x, int& y);
inline bool toolbar_second_button(Display* d, ::Window w, int& x, int& y) { return toolbar_button(d, w, 1, x, y); }

// The toolbar's button at the index (0 Compose, 1 Receive All, ...), found
// as above.
inline bool toolbar_button(Display* d, ::Window w, size_t index, int& x, int& y)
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
    auto ink = [&](int px, int py) {
        const unsigned long v = XGetPixel(image, px, py), b = XGetPixel(image, left, py);
        int difference = 0;
        for (int shift : {16, 8, 0})
            difference += std::abs(int((v >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        return difference > 60;
    };
    auto clusters_of = [&](int top, int bottom) {
        std::vector<std::pair<int, int>> out;
        for (int col = left; col < width; ++col) {
            bool any = false;
            for (int row = top; row < bottom && !any; ++row)
                any = ink(col, row);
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
        bool pictures = clusters.size() >= 2 && clusters.size() > index && row - top >= 18;
        for (const auto& c : clusters)
            pictures = pictures && (c.second - c.first + 1) * 2 <= (row - top) * 3;
        if (pictures) {
            x = (clusters[index].first + clusters[index].second) / 2;
            y = (top + row) / 2;
            found = true;
        }
        top = -1;
    }
    XDestroyImage(image);
    return found;
}

// A user no other case has: "x11-" and a hash of the running case's suite
// and name. Short, as a login made of the longest case names received
// nothing, and in lower case, as Dovecot folds a login's name before it
// finds the user's mail.
inline std::string case_user()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return "x11-new-user";
    uint32_t hash = 2166136261u;
    for (const char* p : {info->test_suite_name(), ".", info->name()})
        for (; *p; ++p)
            hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    char name[16];
    std::snprintf(name, sizeof name, "x11-%08x", static_cast<unsigned>(hash));
    return name;
}

class PeerClientTest : public x11_test::LogProgramTest {
protected:
    client_test::ClientWorld world;
    std::string run_dir;
    // A Dovecot user of the case's own: display cases run side by side,
    // and each seeds and empties its user's mail.
    const std::string user = case_user();
    std::vector<std::string> mailbox_names;
    // Whether the mailboxes written next sign what they send with DKIM.
    bool dkim_signing = false;
    // Messages per connection of the mailboxes written next (0: no limit).
    int32_t max_downloads = 0;
    // What the user changed in the mailboxes written next, beyond the above.
    std::function<void(Mailbox&)> mailbox_edit;

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        ASSERT_TRUE(peers().ok()) << peers().error;
        // The single-instance lock lives in the runtime folder: the test's
        // own, so no client of the machine's user is in the way.
        run_dir = world.root + "/run";
        ASSERT_EQ(::mkdir(run_dir.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", run_dir.c_str(), 1);
        // A user who has run the program before: no first-run skin choice
        // stands in front of the main window.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        const std::string korvex = std::string(config) + "/Korvex";
        const std::string globals = korvex + "/globals.ini";
        ASSERT_EQ(std::system(("mkdir -p '" + korvex + "' && { [ -s '" + globals +
                               "' ] || printf '[Korvex]\\nVersion=15.0\\n' >'" + globals + "'; }")
                                  .c_str()),
                  0);
        // Who made it their mail program: no start asks about it.
        ASSERT_TRUE(x11_test::mail_program_registered());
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

    // The mailbox as the settings window saves it (the user's IMAP
    // mailbox unless told otherwise), and client.dat listing it after the
    // ones written before: what the program finds on its first start.
    std::string mailbox_write(const std::string& name) { return mailbox_write(name, user, 1); }
    std::string mailbox_write(const std::string& name, const std::string& login, int32_t protocol)
    {
        const std::string folder = world.client + "/" + name;
        EXPECT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        Mailbox m;
        m.name = s8(name);
        m.folder_set(s8(folder));
        m.stock_folders_add();
        m.email = s8(login + "@example.test");
        m.auto_detect_in = 0;
        m.server = s8("127.0.0.1");
        m.protocol_in = protocol;
        m.port = peers().port(protocol == 1 ? "IMAP_PORT" : "POP3_PORT");
        m.incoming_tls = TLS_REQUIRED;
        m.user = s8(login);
        m.password = s8(peers().value("MAIL_ANY_PASSWORD"));
        m.auto_detect_out = 0;
        m.smtp_name = s8("localhost");
        m.smtp_port = peers().port("SMTP_PORT");
        m.outgoing_tls = TLS_REQUIRED;
        if (dkim_signing) {
            // Signed with the key the test zone publishes as sel1.
            m.dkim_used = 1;
            m.dkim_domain = s8("example.test");
            m.dkim_selector = s8("sel1");
            m.dkim_key = s8(file_bytes(peers().value("DKIM_KEY")));
        }
        if (max_downloads > 0)
            m.max_downloads = max_downloads;
        if (mailbox_edit)
            mailbox_edit(m);
        (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        EXPECT_EQ(::access((folder + "/mailbox.dat").c_str(), F_OK), 0);
        GlobFile g;
        EXPECT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
        EXPECT_TRUE(g.record_select(0));
        mailbox_names.push_back(name);
        int n = int(mailbox_names.size());
        EXPECT_TRUE(g.exchange_int("NumInboxes", n));
        for (int i = 0; i < n; ++i) {
            String entry = s8(mailbox_names[size_t(i)]);
            EXPECT_TRUE(g.exchange_string(("Inbox" + std::to_string(i + 1)).c_str(), entry));
        }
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

    // Waits until the server shows the window and it has painted its
    // toolbar (its frames are whole: the first that shows the toolbar is
    // laid out), then gives it the keys and waits until the server says it
    // has them: clicks and keys sent from then on reach it. Answers the
    // Receive All button's place.
    bool shown_with_keys(::Window w, int& x, int& y)
    {
        return x11_test::wait_viewable(observer, w) &&
               x11_test::wait_until([&] { return toolbar_second_button(observer, w, x, y); }) &&
               x11_test::focus_wait(observer, w);
    }

    static void look(const std::string& id, const char* name)
    {
        if (const char* dir = std::getenv("OSTREL_LOOK_DIR")) {
            const std::string path = std::string(dir) + "/" + name;
            (void)run_tool({"import", "-window", id.c_str(), path.c_str()});
        }
    }
};

} // namespace peer_client
