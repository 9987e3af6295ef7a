// The mailbox pane against Dovecot, tried as a new user tries it: an IMAP
// and a POP3 mailbox, seeded with `doveadm save`, are received with
// Receive all from the Client menu; each Inbox's summaries file then holds
// the subjects, a click on a mailbox's branch in the navigation tree shows
// its Inbox in the pane with one row of text per message and nothing below
// the last, and a click on a row shows that message in the preview. Ctrl+T
// then scores the previewed message afresh: the "Spam Check Message"
// window shows the verdict in its coloured banner, and Escape closes it.
//
// With OSTREL_LOOK_DIR set, screenshots of the pane are written there.

#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

// The subjects of a folder's summaries file: a 16-bit version word, then
// 432-byte records with the subject (64 UTF-16 units) at 284.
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

using MailboxPanePeerTest = PeerClientTest;

TEST_F(MailboxPanePeerTest, ReceivedInboxesListTheirSubjectsAndPreviewAClickedRow)
{
    const std::string imap_user = "x11-pane-imap", pop_user = "x11-pane-pop";
    const std::vector<std::string> imap_subjects = {"Welcome aboard", "Lunch on Friday", "The minutes"};
    const std::vector<std::string> pop_subjects = {"Parcel delivered", "Invoice for December"};
    ASSERT_EQ(seed(imap_user, imap_subjects), "");
    ASSERT_EQ(seed(pop_user, pop_subjects), "");
    const std::string imap_inbox = mailbox_write("Dovecot IMAP", imap_user, 1);
    const std::string pop_inbox = mailbox_write("Dovecot POP3", pop_user, 0);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    look(client.id, "pane_peer_start.png");

    // Client, Receive all (the window has the keys: shown_with_keys gave them).
    run_tool({"xdotool", "key", "alt+c"});
    run_tool({"xdotool", "key", "r"});
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[5] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        return summary_subjects(imap_inbox) == std::set<std::string>(imap_subjects.begin(), imap_subjects.end()) &&
               summary_subjects(pop_inbox) == std::set<std::string>(pop_subjects.begin(), pop_subjects.end());
    })) << "the Inboxes' summaries";
    look(client.id, "pane_peer_received.png");

    // The navigation tree's rows, as the user reads them left of the
    // splitter below the toolbar: Contacts, Mailboxes, then each mailbox
    // with its stock folders under it.
    const ::Window w = client.xid();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
    Mailbox stock;
    stock.stock_folders_add();
    const int imap_row = 2, pop_row = imap_row + stock.folders.count;
    // Text rows stand at one pitch; a selected row's dotted frame adds
    // thin bands of its own, which are not rows. The tree fills in after
    // the receive: waited for until both mailboxes' rows show.
    std::vector<std::pair<int, int>> tree;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, w, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, y + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > size_t(pop_row);
    }));
    ASSERT_GT(tree.size(), size_t(imap_row + 1)) << "tree rows: " << tree.size();
    const int pitch = tree[size_t(imap_row) + 1].first - tree[size_t(imap_row)].first;
    ASSERT_GT(pitch, 8);
    auto row_y = [&](int row) { return tree[0].first + row * pitch + (tree[0].second - tree[0].first) / 2; };
    auto click = [&](int cx, int cy) {
        const std::string xs = std::to_string(cx), ys = std::to_string(cy);
        run_tool({"xdotool", "mousemove", "--sync", "--window", client.id.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
    };
    click(60, row_y(imap_row));
    // The pane shows the Inbox: list and preview between the splitters,
    // each message two lines of text in the list (sender, then subject),
    // nothing below the last.
    auto pane_check = [&](const std::vector<std::string>& subjects, const char* name, const char* picture) {
        SCOPED_TRACE(name);
        Shot full;
        std::vector<int> cuts;
        std::vector<std::pair<int, int>> rows;
        const bool listed = x11_test::wait_until([&] {
            full = shot(observer, w, 0, 0, a.width, a.height);
            if (full.pixels.empty())
                return false;
            cuts = splitter_columns(full, a.height - 30);
            if (cuts.size() < 2)
                return false;
            rows.clear();
            // The list's rows, below the pane's toolbar and its sort and
            // search bar.
            const int list_top = std::max(y + 14, splitter_top(full, cuts[1], a.height - 30) + 2);
            for (const auto& b : ink_bands(full, cuts[0] + 4, cuts[1] - 4, list_top, a.height - 8))
                if (b.second - b.first >= 6)
                    rows.push_back(b);
            return rows.size() == 2 * subjects.size();
        });
        look(client.id, picture);
        ASSERT_TRUE(listed) << cuts.size() << " splitter(s), " << rows.size() << " line(s) of text in the list";
        const int list0 = cuts[0] + 4, list1 = cuts[1] - 4, preview0 = cuts[1] + 4, preview1 = a.width - 8;
        // A click on each row's subject line brings another message into
        // the preview: its pixels change from what the last showed, and
        // below the header and tabs the message's text lines show. (The
        // preview draws its header in a smaller font than the list's, so
        // the subject's ink is not matched pixel for pixel.)
        std::vector<uint32_t> before = shot(observer, w, preview0, y + 14, preview1 - preview0, a.height / 2).pixels;
        for (size_t r = 0; r < subjects.size(); ++r) {
            const auto [sy0, sy1] = rows[2 * r + 1];
            const auto [sx0, sx1] = ink_columns(full, list0, list1, sy0, sy1);
            ASSERT_GT(sx1, sx0);
            click((sx0 + sx1) / 2, (sy0 + sy1) / 2);
            std::vector<uint32_t> now;
            size_t lines = 0;
            EXPECT_TRUE(x11_test::wait_until([&] {
                const Shot preview = shot(observer, w, preview0, y + 14, preview1 - preview0, a.height / 2);
                if (preview.pixels.empty() || preview.pixels == before)
                    return false;
                lines = 0;
                for (const auto& band : ink_bands(preview, preview0, preview1, y + 14 + a.height / 8, y + 14 + a.height / 2))
                    lines += band.second - band.first >= 6 ? 1 : 0;
                now = preview.pixels;
                return lines >= 2;
            })) << "the preview shows row " << r << "'s message (" << lines << " line(s) of text)";
            before = now;
            if (r == 1)
                look(client.id, (std::string("pane_peer_") + name + "_preview.png").c_str());
        }
    };
    pane_check(imap_subjects, "IMAP", "pane_peer_imap.png");
    click(60, row_y(pop_row));
    pane_check(pop_subjects, "POP3", "pane_peer_pop3.png");

    // Ctrl+T on the message the preview shows. The busy window bears the
    // same title while the worker scores; the result is the window whose
    // banner shows a verdict's colours (red, yellow or green).
    const auto spam_windows = [] {
        std::vector<std::string> ids;
        std::string out = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Spam Check Message$"});
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            const std::string id = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!id.empty())
                ids.push_back(id);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return ids;
    };
    run_tool({"xdotool", "key", "ctrl+t"});
    std::string result, verdict;
    EXPECT_TRUE(x11_test::wait_until([&] {
        for (const std::string& id : spam_windows()) {
            const ::Window sw = ::Window(std::stoul(id));
            XWindowAttributes sa{};
            if (!XGetWindowAttributes(observer, sw, &sa) || sa.width < 40 || sa.height < 40)
                continue;
            const Shot s = shot(observer, sw, 0, 0, sa.width, sa.height / 2);
            int red = 0, yellow = 0, green = 0;
            for (uint32_t p : s.pixels) {
                const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
                red += r > g + 80 && r > b + 80;
                yellow += r > 140 && g > 140 && b < 60;
                green += g > r + 60 && g > b + 60;
            }
            const int most = std::max({red, yellow, green});
            if (most >= 400) {
                result = id;
                verdict = most == red ? "Spam" : most == yellow ? "Quarantine" : "Clean";
                return true;
            }
        }
        return false;
    }, nullptr, std::chrono::seconds(60))) << "no spam check result showed";
    if (!result.empty()) {
        std::fprintf(stderr, "spam check verdict by colour: %s\n", verdict.c_str());
        look(result, "pane_peer_spam_check.png");
        ASSERT_TRUE(x11_test::focus_wait(observer, result)) << "the result never had the keys";
        x11_test::keys({"Escape"});
        EXPECT_TRUE(x11_test::wait_until([&] { return spam_windows().empty(); })) << "the result stayed open";
    }
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
