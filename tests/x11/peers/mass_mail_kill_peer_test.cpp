// The program killed (SIGKILL) in the middle of a mass mailing of 100
// contacts through the recording SMTP server, once the recorder holds a
// good part of them, then started again: its first word is a box titled
// "Mass Mail" that says the mailing was cut short; the same mailing sent
// again asks whether to skip the recipients it reached, the answer Yes
// (the default) sends only to the others, and then every contact has
// exactly one copy at the recorder. The record of the mailing is gone once
// that run ended.
//
// The recipient the kill may catch after its note was synced but before
// its message's end went out is the one the run loses rather than sending
// twice: it may have no copy, and only such a one.
//
// At 96 dots per inch only: the places clicked are the 96-dpi layout's.
// With OSTREL_LOOK_DIR set, screenshots are written there.

#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox_template.h"
#include "client/mass_mail/mass_mail_record.h"
#include "core/text/kx_codepage.h"
#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace peer_client;

constexpr int k_contacts = 100;

std::vector<std::string> windows_named(const std::string& pattern)
{
    std::vector<std::string> out;
    const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        if (end > at)
            out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The addresses of a list file, one a line (CR LF ended).
std::set<std::string> listed(const std::string& path)
{
    std::set<std::string> out;
    for (std::string line : x11_test::lines_of(path)) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.insert(line);
    }
    return out;
}

class MassMailKillPeerTest : public PeerClientTest {
protected:
    std::vector<std::string> addresses;

    void key(const std::string& window, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(window)))) << "no keys for " << window;
        run_tool({"xdotool", "key", "--clearmodifiers", k});
    }
    void type(const std::string& window, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(window)))) << "no keys for " << window;
        run_tool({"xdotool", "type", "--delay", "20", text.c_str()});
    }
    // The one shown window of the title that is none of those given.
    std::string window_awaited(const std::string& pattern, const std::vector<std::string>& not_these = {},
                               std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            std::vector<std::string> found;
            for (const std::string& w : windows_named(pattern))
                if (std::find(not_these.begin(), not_these.end(), w) == not_these.end())
                    found.push_back(w);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty() && x11_test::wait_painted(observer, ::Window(std::stoul(id)));
        }, nullptr, limit);
        return id;
    }
    std::pair<int, int> size_of(const std::string& window)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, ::Window(std::stoul(window)), &a))
            return {0, 0};
        return {a.width, a.height};
    }
    void click_at(const std::string& window, int x_at, int y_at)
    {
        const int x = x_at >= 0 ? x_at : size_of(window).first + x_at;
        const int y = y_at >= 0 ? y_at : size_of(window).second + y_at;
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", window.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    // Waits until that part of the window holds ink and the same pixels
    // twice running: painted, and no page sliding in.
    bool settled(const std::string& window, int x, int y, int width, int height)
    {
        std::vector<uint32_t> last;
        return x11_test::wait_until([&] {
            const peer_screen::Shot now = peer_screen::shot(observer, ::Window(std::stoul(window)), x, y, width, height);
            bool ink = false;
            for (uint32_t p : now.pixels)
                ink = ink || peer_screen::lum(p) < 1000;
            const bool same = !now.pixels.empty() && now.pixels == last;
            last = now.pixels;
            return ink && same;
        });
    }
    bool window_gone(const std::string& id)
    {
        return x11_test::wait_until([&] { return run_tool({"xdotool", "getwindowname", id.c_str()}).empty(); });
    }
    // How many messages the recorder holds for each contact.
    std::vector<size_t> copies()
    {
        std::vector<size_t> out;
        for (const std::string& a : addresses)
            out.push_back(test_support::recorded_messages(peers().value("SMTP_DIR"), a).size());
        return out;
    }
    size_t contacts_reached()
    {
        const std::vector<size_t> c = copies();
        return size_t(std::count_if(c.begin(), c.end(), [](size_t n) { return n > 0; }));
    }
    std::string record(const char* name) { return world.client + "/" + name; }

    // From the main window: Tools, Mass mail, the server dialog continued,
    // the subject typed and Send. Answers the compose window.
    void mailing_start(const std::string& main)
    {
        const auto before_menu = x11_test::viewable_windows(observer);
        key(main, "alt+t");
        const ::Window menu = x11_test::wait_new_window(observer, before_menu);
        ASSERT_NE(menu, 0u) << "no Tools menu";
        ASSERT_TRUE(x11_test::wait_painted(observer, menu));
        run_tool({"xdotool", "key", "Return"});
        const std::string server = window_awaited("^Mass Mail$");
        ASSERT_FALSE(server.empty()) << "no server dialog";
        ASSERT_TRUE(settled(server, 0, 0, size_of(server).first, size_of(server).second));
        key(server, "Return");
        ASSERT_TRUE(window_gone(server));
        const std::string compose = window_awaited("^Compose Mass Mail$");
        ASSERT_FALSE(compose.empty()) << "no compose window";
        ASSERT_TRUE(settled(compose, 10, 200, 400, 80)) << "the template never showed";
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(compose))));
        click_at(compose, 400, 160);
        type(compose, "News for [[FirstName]]");
        click_at(compose, -236, -27);
    }
    // The preview's Send Emails.
    void preview_send()
    {
        const std::string preview = window_awaited("^Preview$", {}, std::chrono::seconds(60));
        ASSERT_FALSE(preview.empty()) << "no preview";
        ASSERT_TRUE(settled(preview, 10, 62, 275, 60)) << "the list never showed";
        look(preview, "mass-mail-kill-preview.png");
        click_at(preview, 101, -24);
    }
};

TEST_F(MassMailKillPeerTest, KilledInTheMiddleOfAHundredTheMailingIsNamedAndSentAgainReachesEachContactOnce)
{
    {
        AddressBook book;
        ASSERT_GT(book.contacts_path.length, 0);
        const std::string path(book.contacts_path.data, size_t(book.contacts_path.length));
        ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        for (int i = 0; i < k_contacts; ++i) {
            addresses.push_back(test_support::unique_address("kill-mass"));
            book.add(KXAB_Contact());
            KXAB_Contact& k = *book.at(book.count - 1);
            k.field_set(CONTACT_FIRST_NAME, wide_from(("Member " + std::to_string(i)).c_str()));
            k.field_set(CONTACT_EMAIL, wide_from(addresses.back().c_str()));
        }
        ASSERT_TRUE(book.save_own());
    }
    mailbox_edit = [](Mailbox& m) {
        ASSERT_GT(m.templates.count, TEMPLATE_MASS_MAIL);
        MailboxTemplate& t = *m.templates.at(TEMPLATE_MASS_MAIL);
        t.flags &= ~TEMPLATE_FLAG_HTML;
        t.text = s8("Dear [[FirstName]],\r\n\r\nthe news of the week.\r\n");
    };
    (void)mailbox_write("Work");
    mailbox_edit = nullptr;

    size_t at_kill = 0;
    std::set<std::string> sent_at_kill, noted_at_kill;
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int bx = 0, by = 0;
        ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
        const std::vector<long> pid = longs(observer, client.xid(), "_NET_WM_PID");
        ASSERT_EQ(pid.size(), 1u);
        mailing_start(client.id);
        if (HasFatalFailure())
            return;
        preview_send();
        if (HasFatalFailure())
            return;
        // Killed once the recorder holds a part of the mailing, from a
        // fifth to four fifths of it, a different part each time.
        const size_t part = 20 + std::random_device{}() % 61;
        ::testing::Test::RecordProperty("killed_after", int(part));
        ASSERT_TRUE(x11_test::wait_until([&] { return contacts_reached() >= part; }, nullptr, std::chrono::seconds(120)))
            << contacts_reached() << " reached";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid[0]), SIGKILL), 0);
        (void)client.wait_exit();
        at_kill = contacts_reached();
        sent_at_kill = listed(record(MASS_MAIL_SENT_NAME));
        noted_at_kill = listed(record(MASS_MAIL_SENDING_NAME));
    }
    EXPECT_LT(at_kill, size_t(k_contacts)) << "the mailing ended before the kill";
    std::printf("killed with %zu of %d contacts reached, %zu listed, %zu noted\n", at_kill, k_contacts,
                sent_at_kill.size(), noted_at_kill.size());
    const std::vector<size_t> after_kill = copies();
    for (size_t i = 0; i < addresses.size(); ++i)
        EXPECT_LE(after_kill[i], 1u) << addresses[i];
    // The record: the mailing's subject, and each contact the recorder has
    // listed or noted.
    EXPECT_EQ(file_bytes(record(MASS_MAIL_RECORD_NAME)), "News for [[FirstName]]\r\n");
    std::set<std::string> reached = sent_at_kill;
    reached.insert(noted_at_kill.begin(), noted_at_kill.end());
    for (size_t i = 0; i < addresses.size(); ++i)
        if (after_kill[i] > 0) {
            EXPECT_TRUE(reached.count(addresses[i])) << addresses[i] << " was sent but is in no list";
        }

    // Started again: the box that says the mailing was cut short comes
    // first; the main window after it.
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^Mass Mail$");
    ASSERT_FALSE(client.id.empty()) << "no word of the mailing cut short";
    ASSERT_TRUE(settled(client.id, 0, 0, size_of(client.id).first, size_of(client.id).second));
    look(client.id, "mass-mail-cut-short.png");
    key(client.id, "Return");
    ASSERT_TRUE(window_gone(client.id));
    const std::string main = window_awaited("^\\[[0-9]+\\] Ostrel$", {}, std::chrono::seconds(60));
    ASSERT_FALSE(main.empty()) << "the main window did not appear again";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(::Window(std::stoul(main)), bx, by)) << "no toolbar painted";

    // The same mailing again: the question, Yes (skip those reached).
    mailing_start(main);
    if (HasFatalFailure())
        return;
    const std::string ask = window_awaited("^Mass Mail$");
    ASSERT_FALSE(ask.empty()) << "no question about the mailing cut short";
    ASSERT_TRUE(settled(ask, 0, 0, size_of(ask).first, size_of(ask).second));
    look(ask, "mass-mail-skip-question.png");
    key(ask, "Return");
    ASSERT_TRUE(window_gone(ask));
    preview_send();
    if (HasFatalFailure())
        return;
    const std::string report = window_awaited("^Operation Complete$", {}, std::chrono::seconds(120));
    ASSERT_FALSE(report.empty()) << "no report\n" << file_bytes(world.client + "/massmail.log").substr(0, 4000);

    const std::vector<size_t> after = copies();
    int lost = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (after[i] == 0 && noted_at_kill.count(addresses[i]) && !sent_at_kill.count(addresses[i])) {
            ++lost; // noted, and its end never went out
            continue;
        }
        EXPECT_EQ(after[i], 1u) << addresses[i];
    }
    EXPECT_LE(lost, 1);
    for (const char* name : {MASS_MAIL_RECORD_NAME, MASS_MAIL_SENT_NAME, MASS_MAIL_SENDING_NAME, MASS_MAIL_FAILED_NAME})
        EXPECT_NE(::access(record(name).c_str(), F_OK), 0) << name << " is left";
    key(report, "Return");
    EXPECT_TRUE(window_gone(report));
}

} // namespace
