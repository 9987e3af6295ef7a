// The client at 144 dots per inch, tried as a new user with a high-resolution
// desktop meets it: Xft.dpi in the root's resources (as xrdb sets it)
// before the program starts, and a second time changed from 96 to 144 while
// it runs. An IMAP mailbox seeded with `doveadm save` is received with
// Receive all and its Inbox shown; the main window's size, its splitters
// and the width of the menu bar's text (the fonts) are read from the
// screen. Below, the Mass Mail boxes of a mailing cut short, looked at with
// long and CJK subjects at 96 and 144.
//
// With OSTREL_LOOK_DIR set, screenshots of each state are written there.

#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox_template.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

struct Sender {
    const char* from;
    const char* subject;
};

// Senders whose names a narrow column would cut to their first letter.
const Sender k_senders[] = {
    {"Isabella Lindqvist <isabella@example.test>", "Quarterly figures for the board"},
    {"Ignatius Montgomery <ignatius@example.test>", "Holiday photos from the lake"},
    {"Irene Oyelaran-Whitfield <irene@example.test>", "Team lunch on Friday"},
};

// The messages Dovecot holds for the user, one per sender.
std::string seed_senders(const std::string& user)
{
    const std::string conf = peers().value("DOVECOT_CONF");
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
    std::string said;
    int i = 0;
    for (const Sender& s : k_senders) {
        const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + std::to_string(i) + ".eml";
        std::ofstream(file, std::ios::binary)
            << "Return-Path: <x@example.test>\r\nFrom: " << s.from << "\r\nTo: " << user
            << "@example.test\r\nSubject: " << s.subject << "\r\nDate: Tue, 15 Dec 2026 10:0" << i
            << ":00 +0000\r\nMessage-ID: <dpi-" << i
            << "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
               "Hello,\r\nthis is message "
            << i + 1 << ".\r\n";
        said += run("doveadm -c '" + conf + "' save -u " + user + " -m INBOX < '" + file + "' 2>&1");
        ++i;
    }
    return said;
}

// The subjects of a folder's summaries file (ASCII ones).
std::set<std::string> summary_subjects(const std::string& folder)
{
    const std::string bytes = file_bytes(folder + "/email summaries.dat");
    std::set<std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432) {
        std::string s;
        for (size_t k = 0; k < 64; ++k) {
            const unsigned lo = uint8_t(bytes[at + 284 + 2 * k]), hi = uint8_t(bytes[at + 285 + 2 * k]);
            if (lo == 0 && hi == 0)
                break;
            s += hi == 0 && lo < 128 ? char(lo) : '?';
        }
        out.insert(s);
    }
    return out;
}

// The width of the menu bar's text ("File" to "Help"): the lowest band of
// ink above the toolbar (the frame's and the caption's above it).
int menu_text_width(Display* d, ::Window w)
{
    XWindowAttributes a{};
    int tx = 0, ty = 0;
    if (!XGetWindowAttributes(d, w, &a) || !toolbar_second_button(d, w, tx, ty) || ty < 16)
        return 0;
    const Shot top = shot(d, w, 0, 0, a.width, ty);
    if (top.pixels.empty())
        return 0;
    int width = 0;
    for (const auto& band : ink_bands(top, 4, a.width - 40, 0, ty - 1)) {
        if (band.second >= ty - 8)
            continue;
        const auto ink = ink_columns(top, 4, a.width - 40, band.first, band.second);
        width = ink.first >= 0 ? ink.second - ink.first + 1 : 0;
    }
    return width;
}

class DpiWalk : public PeerClientTest {
protected:
    static void look_window(::Window w, const std::string& name) { look(std::to_string(w), name.c_str()); }

    // What a start shows: the window's size, the menu bar's text height and
    // the columns of the splitters with the Inbox shown.
    struct Seen {
        int width = 0, height = 0, menu_text = 0; // menu_text: the menu bar text's width
        std::vector<int> splitters;
    };

    // Starts the program (the mailbox received and its Inbox selected),
    // reads what it shows, changes the desktop's DPI to `live` when it
    // differs from the one it started at, and reads again.
    void walk(int at_start, int live, Seen& first, Seen& then)
    {
        const std::string tag = std::to_string(at_start) + (live != at_start ? "_to_" + std::to_string(live) : "");
        std::unique_ptr<x11_test::ScreenDpi> dpi;
        if (at_start != 96)
            dpi = std::make_unique<x11_test::ScreenDpi>(observer, at_start);
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[[0-9]+\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int bx = 0, by = 0;
        ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
        const ::Window w = client.xid();
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
        int ox = 0, oy = 0;
        ::Window child = 0;
        ASSERT_TRUE(XTranslateCoordinates(observer, w, DefaultRootWindow(observer), 0, 0, &ox, &oy, &child));
        // The mailbox's branch (the tree's third row) shows its Inbox.
        std::vector<std::pair<int, int>> tree;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const Shot left = shot(observer, w, 0, 0, a.width / 4, a.height / 2);
            tree.clear();
            if (left.pixels.empty())
                return false;
            for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height / 2 - 4))
                if (b.second - b.first >= 6)
                    tree.push_back(b);
            return tree.size() > 3;
        })) << "tree rows: " << tree.size();
        x11_test::move_to(ox + 60, oy + (tree[2].first + tree[2].second) / 2);
        run_tool({"xdotool", "click", "1"});
        auto read = [&](Seen& seen) {
            XWindowAttributes now{};
            if (!XGetWindowAttributes(observer, w, &now))
                return false;
            seen.width = now.width;
            seen.height = now.height;
            seen.menu_text = menu_text_width(observer, w);
            const Shot full = shot(observer, w, 0, 0, now.width, now.height);
            if (full.pixels.empty())
                return false;
            seen.splitters = splitter_columns(full, now.height - 30);
            // The tree's splitter and the list's (the preview's frame may
            // draw lines of its own further right).
            return seen.menu_text > 0 && seen.splitters.size() >= 2;
        };
        Seen last;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const Seen before = last;
            return read(last) && last.menu_text == before.menu_text && last.splitters == before.splitters;
        })) << "the Inbox's list and preview never held still";
        first = last;
        look_window(w, "dpi_walk_" + tag + ".png");
        if (live != at_start) {
            x11_test::ScreenDpi changed(observer, live);
            // The menu bar's text grows with the fonts; the layout follows.
            const int wanted = first.menu_text * 13 / 10;
            Seen now;
            EXPECT_TRUE(x11_test::wait_until([&] {
                const Seen before = now;
                return read(now) && now.menu_text >= wanted && now.menu_text == before.menu_text &&
                       now.splitters == before.splitters;
            })) << "the menu bar's text stayed " << now.menu_text << " pixels wide (" << first.menu_text
                << " before the change)";
            then = now;
            look_window(w, "dpi_walk_" + tag + "_live.png");
            EXPECT_EQ(client.close(observer), 0);
            return;
        }
        then = first;
        EXPECT_EQ(client.close(observer), 0);
    }

    void SetUp() override
    {
        PeerClientTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(seed_senders(user), "");
        inbox = mailbox_write("Dovecot IMAP", user, 1);
    }

    // Receives the mailbox once, at 96 dots per inch, so that every start
    // after it finds the messages in the Inbox.
    void receive()
    {
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int bx = 0, by = 0;
        ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
        run_tool({"xdotool", "key", "alt+c"});
        run_tool({"xdotool", "key", "r"});
        std::set<std::string> subjects;
        for (const Sender& s : k_senders)
            subjects.insert(s.subject);
        ASSERT_TRUE(x11_test::wait_until([&] { return summary_subjects(inbox) == subjects; }, nullptr,
                                         std::chrono::seconds(60)))
            << "the Inbox's summaries";
        EXPECT_EQ(client.close(observer), 0);
    }

    std::string inbox;
};

// Xft.dpi 144 before the start: the window keeps its share of the screen
// and the splitters their shares of it, while the text is half as high
// again as at 96.
TEST_F(DpiWalk, At144FromTheStart)
{
    ASSERT_NO_FATAL_FAILURE(receive());
    Seen at96, unused, at144;
    ASSERT_NO_FATAL_FAILURE(walk(96, 96, at96, unused));
    ASSERT_NO_FATAL_FAILURE(walk(144, 144, at144, unused));
    const int screen_w = DisplayWidth(observer, DefaultScreen(observer));
    const int screen_h = DisplayHeight(observer, DefaultScreen(observer));
    for (const Seen* s : {&at96, &at144}) {
        EXPECT_NEAR(s->width, screen_w * 8 / 10, 2);
        EXPECT_NEAR(s->height, screen_h * 8 / 10, 2);
    }
    EXPECT_GE(at144.menu_text * 10, at96.menu_text * 13) << at144.menu_text << " against " << at96.menu_text;
    // The tree's splitter at its share of the width (the tree's scrollbar,
    // which only the larger text needs, draws a line left of it).
    ASSERT_FALSE(at96.splitters.empty());
    EXPECT_TRUE(std::any_of(at144.splitters.begin(), at144.splitters.end(),
                            [&](int x) { return std::abs(x - at96.splitters[0]) <= 3; }))
        << "no splitter near column " << at96.splitters[0];
}

// 96 at the start, then 144 while the program runs: the fonts follow as the
// icons and the toolbar do, and the text is as high as when the program
// starts at 144.
TEST_F(DpiWalk, At96Then144Live)
{
    ASSERT_NO_FATAL_FAILURE(receive());
    Seen at96, live, at144, unused;
    ASSERT_NO_FATAL_FAILURE(walk(96, 144, at96, live));
    ASSERT_NO_FATAL_FAILURE(walk(144, 144, at144, unused));
    EXPECT_EQ(live.width, at96.width);
    EXPECT_EQ(live.height, at96.height);
    EXPECT_GE(live.menu_text * 10, at96.menu_text * 13);
    EXPECT_NEAR(live.menu_text, at144.menu_text, 1);
}

} // namespace

namespace {

using namespace peer_client;
using namespace peer_screen;

// The box a start shows for a mass mailing that was cut short (its record
// left by a run that ended before its last recipient), looked at with a
// long subject and a CJK one, at 96 and at 144 dots per inch: the box is
// whole on the screen, its text within it, and Enter closes it before the
// main window shows.
class MassMailNoticeLook : public PeerClientTest {
protected:
    std::vector<std::string> shown(const std::string& pattern)
    {
        std::vector<std::string> out;
        const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find('\n', at);
            if (end == std::string::npos)
                end = list.size();
            if (end > at)
                out.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    // The one shown window of the title that is none of those given,
    // painted.
    std::string awaited(const std::string& pattern, const std::vector<std::string>& not_these = {},
                        std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            std::vector<std::string> found;
            for (const std::string& w : shown(pattern))
                if (std::find(not_these.begin(), not_these.end(), w) == not_these.end())
                    found.push_back(w);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty() && x11_test::wait_painted(observer, ::Window(std::stoul(id)));
        }, nullptr, limit);
        return id;
    }
    // Waits until the window's pixels hold still: painted, nothing sliding.
    bool settled(const std::string& id)
    {
        std::vector<uint32_t> last;
        return x11_test::wait_until([&] {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(observer, ::Window(std::stoul(id)), &a))
                return false;
            const Shot now = shot(observer, ::Window(std::stoul(id)), 0, 0, a.width, a.height);
            const bool same = !now.pixels.empty() && now.pixels == last;
            last = now.pixels;
            return same;
        });
    }
    void key(const std::string& id, const char* k)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(id)))) << "no keys for " << id;
        run_tool({"xdotool", "key", "--clearmodifiers", k});
    }
    bool gone(const std::string& id)
    {
        return x11_test::wait_until([&] { return run_tool({"xdotool", "getwindowname", id.c_str()}).empty(); });
    }
    void records_write(const char* subject)
    {
        std::ofstream(world.client + "/massmail.mailing", std::ios::binary) << subject << "\r\n";
        std::ofstream sent(world.client + "/massmail.sent", std::ios::binary);
        for (int i = 0; i < 37; ++i)
            sent << "member" << i << "@example.test\r\n";
    }
};

TEST_F(MassMailNoticeLook, TheCutShortBoxHoldsLongAndCjkSubjectsAt96And144)
{
    const struct {
        const char* tag;
        const char* subject;
    } subjects[] = {
        {"long", "Quarterly newsletter for every member of the association: the spring meeting, the new board, "
                 "the accounts of the year and the summer programme"},
        {"cjk", "\xE6\x98\xA5\xE5\xAD\xA3\xE4\xBC\x9A\xE5\x91\x98\xE9\x80\x9A\xE8\xAE\xAF\xEF\xBC\x9A\xE5\xB9\xB4"
                "\xE5\xBA\xA6\xE5\xA4\xA7\xE4\xBC\x9A\xE4\xB8\x8E\xE6\x96\xB0\xE7\x90\x86\xE4\xBA\x8B\xE4\xBC\x9A"},
    };
    (void)mailbox_write("Work");
    const int screen_w = DisplayWidth(observer, DefaultScreen(observer));
    const int screen_h = DisplayHeight(observer, DefaultScreen(observer));
    for (int dpi : {96, 144})
        for (const auto& s : subjects) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + s.tag);
            std::unique_ptr<x11_test::ScreenDpi> screen_dpi;
            if (dpi != 96)
                screen_dpi = std::make_unique<x11_test::ScreenDpi>(observer, dpi);
            std::ofstream(world.client + "/massmail.mailing", std::ios::binary) << s.subject << "\r\n";
            {
                std::ofstream sent(world.client + "/massmail.sent", std::ios::binary);
                for (int i = 0; i < 37; ++i)
                    sent << "member" << i << "@example.test\r\n";
            }
            x11_test::WindowProgram client({OSTREL_PROGRAM}, "^Mass Mail$");
            ASSERT_FALSE(client.id.empty()) << "no word of the mailing cut short";
            const ::Window box = client.xid();
            ASSERT_TRUE(x11_test::wait_painted(observer, box));
            XWindowAttributes a{};
            std::vector<uint32_t> last;
            Shot now;
            ASSERT_TRUE(x11_test::wait_until([&] {
                if (!XGetWindowAttributes(observer, box, &a))
                    return false;
                now = shot(observer, box, 0, 0, a.width, a.height);
                const bool same = !now.pixels.empty() && now.pixels == last;
                last = now.pixels;
                return same;
            })) << "the box never held still";
            look(client.id, ("mass_mail_cut_short_" + std::to_string(dpi) + "_" + s.tag + ".png").c_str());
            int bx = 0, by = 0;
            ::Window child = 0;
            ASSERT_TRUE(XTranslateCoordinates(observer, box, DefaultRootWindow(observer), 0, 0, &bx, &by, &child));
            EXPECT_GE(bx, 0);
            EXPECT_GE(by, 0);
            EXPECT_LE(bx + a.width, screen_w);
            EXPECT_LE(by + a.height, screen_h);
            ASSERT_TRUE(x11_test::focus_wait(observer, box));
            run_tool({"xdotool", "key", "--clearmodifiers", "Return"});
            EXPECT_TRUE(x11_test::wait_until(
                [&] { return run_tool({"xdotool", "getwindowname", client.id.c_str()}).empty(); }))
                << "Enter left the box open";
            // The main window after it, closed as a user closes it.
            std::string main;
            ASSERT_TRUE(x11_test::wait_until([&] {
                const std::string out = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^\\[[0-9]+\\] Ostrel$"});
                main = out.substr(0, out.find_first_of("\r\n "));
                return !main.empty();
            }, nullptr, std::chrono::seconds(60))) << "the main window did not appear";
            x11_test::close_request(observer, ::Window(std::stoul(main)));
            EXPECT_EQ(client.wait_exit(), 0);
        }
}

// The question the same mailing started again asks ("Skip the recipients
// already sent?"), with a long and a CJK subject, at 96 and 144 dots per
// inch: reached from the main window as a user reaches it (Tools, Mass
// Mail, the server dialog, the subject typed and Send), whole on the
// screen.
TEST_F(MassMailNoticeLook, TheSkipQuestionHoldsLongAndCjkSubjectsAt96And144)
{
    {
        AddressBook book;
        ASSERT_GT(book.contacts_path.length, 0);
        const std::string path(book.contacts_path.data, size_t(book.contacts_path.length));
        ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        for (int i = 0; i < 3; ++i) {
            book.add(KXAB_Contact());
            KXAB_Contact& k = *book.at(book.count - 1);
            k.field_set(CONTACT_FIRST_NAME, wide_from(("Member " + std::to_string(i)).c_str()));
            k.field_set(CONTACT_EMAIL, wide_from(("member" + std::to_string(i) + "@example.test").c_str()));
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
    const struct {
        const char* tag;
        const char* subject;
    } subjects[] = {
        {"long", "Quarterly newsletter for every member of the association: the spring meeting, the new board, "
                 "the accounts of the year and the summer programme"},
        {"cjk", "\xE6\x98\xA5\xE5\xAD\xA3\xE4\xBC\x9A\xE5\x91\x98\xE9\x80\x9A\xE8\xAE\xAF"},
    };
    const int screen_w = DisplayWidth(observer, DefaultScreen(observer));
    const int screen_h = DisplayHeight(observer, DefaultScreen(observer));
    for (int dpi : {96, 144})
        for (const auto& s : subjects) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + s.tag);
            const std::string tag = std::to_string(dpi) + "_" + s.tag;
            std::unique_ptr<x11_test::ScreenDpi> screen_dpi;
            if (dpi != 96)
                screen_dpi = std::make_unique<x11_test::ScreenDpi>(observer, dpi);
            records_write(s.subject);
            x11_test::WindowProgram client({OSTREL_PROGRAM}, "^Mass Mail$");
            ASSERT_FALSE(client.id.empty()) << "no word of the mailing cut short";
            ASSERT_TRUE(settled(client.id));
            key(client.id, "Return");
            ASSERT_TRUE(gone(client.id));
            const std::string main = awaited("^\\[[0-9]+\\] Ostrel$", {}, std::chrono::seconds(60));
            ASSERT_FALSE(main.empty()) << "the main window did not appear";
            int bx = 0, by = 0;
            ASSERT_TRUE(shown_with_keys(::Window(std::stoul(main)), bx, by)) << "no toolbar painted";
            const auto before_menu = x11_test::viewable_windows(observer);
            key(main, "alt+t");
            const ::Window menu = x11_test::wait_new_window(observer, before_menu);
            ASSERT_NE(menu, 0u) << "no Tools menu";
            ASSERT_TRUE(x11_test::wait_painted(observer, menu));
            run_tool({"xdotool", "key", "Return"});
            const std::string server = awaited("^Mass Mail$");
            ASSERT_FALSE(server.empty()) << "no server dialog";
            ASSERT_TRUE(settled(server));
            key(server, "Return");
            ASSERT_TRUE(gone(server));
            const std::string compose = awaited("^Compose Mass Mail$");
            ASSERT_FALSE(compose.empty()) << "no compose window";
            ASSERT_TRUE(settled(compose));
            look(compose, ("mass_mail_compose_" + tag + ".png").c_str());
            // The subject field and Send, where the 96-dpi layout has them,
            // scaled.
            XWindowAttributes ca{};
            ASSERT_TRUE(XGetWindowAttributes(observer, ::Window(std::stoul(compose)), &ca));
            auto click = [&](int x, int y) {
                const int px = x >= 0 ? x * dpi / 96 : ca.width + x * dpi / 96;
                const int py = y >= 0 ? y * dpi / 96 : ca.height + y * dpi / 96;
                const std::string xs = std::to_string(px), ys = std::to_string(py);
                run_tool({"xdotool", "mousemove", "--sync", "--window", compose.c_str(), xs.c_str(), ys.c_str()});
                run_tool({"xdotool", "click", "1"});
                x11_test::pointer_park();
            };
            ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(compose))));
            click(400, 160);
            run_tool({"xdotool", "type", "--delay", "20", "News"});
            click(-236, -27);
            const std::string ask = awaited("^Mass Mail$");
            ASSERT_FALSE(ask.empty()) << "no question about the mailing cut short";
            ASSERT_TRUE(settled(ask));
            look(ask, ("mass_mail_skip_question_" + tag + ".png").c_str());
            XWindowAttributes a{};
            ASSERT_TRUE(XGetWindowAttributes(observer, ::Window(std::stoul(ask)), &a));
            int ax = 0, ay = 0;
            ::Window child = 0;
            ASSERT_TRUE(XTranslateCoordinates(observer, ::Window(std::stoul(ask)), DefaultRootWindow(observer), 0, 0,
                                              &ax, &ay, &child));
            EXPECT_GE(ax, 0);
            EXPECT_GE(ay, 0);
            EXPECT_LE(ax + a.width, screen_w);
            EXPECT_LE(ay + a.height, screen_h);
            // The program ends with the case: the mailing is not sent.
        }
}

} // namespace
