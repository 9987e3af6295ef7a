// Messages dragged with the mouse in the client against Dovecot, tried as a
// new user tries it: an IMAP mailbox seeded with `doveadm save` is received
// with Receive all from the Client menu and its Inbox shown by a click on
// its branch; then the list's top message is dragged (xdotool's mouse)
// onto a GTK 3 program's window (gtk_dnd_peer.py), which receives its file
// as a file:// URI while the message stays in the Inbox; or onto the
// Trash's branch of the navigation tree, and its file moves there (both
// summaries files say so). While the drag runs, the picture of a stack of
// envelopes follows the pointer in a window of its own (64 pixels at 96
// dots per inch, 96 at 144); over the Trash the pointer shows the move
// cursor.
//
// Each at 96 and at 144 dots per inch (Xft.dpi in the root's resources).
// With OSTREL_LOOK_DIR set, screenshots of the screen during each drag (the
// pointer's cursor painted in) are written there.

#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// The message file among the folder's that holds the subject; "" none.
std::string file_with_subject(const std::string& folder, const std::string& subject)
{
    for (const std::string& f : message_files(folder))
        if (file_bytes(f).find("Subject: " + subject + "\r\n") != std::string::npos)
            return f;
    return "";
}

// A file:// URI's path, percent-decoded.
std::string uri_path(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return "";
    std::string out;
    for (size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// The drag image: a viewable override-redirect window of the side given,
// square; 0 while none shows.
::Window drag_image_window(Display* d, int side, int& x, int& y)
{
    ::Window root_return = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    ::Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !a.override_redirect ||
            a.width != side || a.height != side)
            continue;
        found = children[i];
        x = a.x;
        y = a.y;
    }
    if (children)
        XFree(children);
    return found;
}

// The GTK 3 drop target (gtk_dnd_peer.py) as a child of the test's, its
// lines in a file.
class GtkTarget {
public:
    explicit GtkTarget(const std::string& out) : out_(out)
    {
        const std::string script = std::string(OSTREL_X11_TEST_SOURCE_DIR) + "/gtk_dnd_peer.py";
        const std::string pid = run("/usr/bin/python3 '" + script + "' target > '" + out + "' 2>&1 & echo $!");
        pid_ = std::atoi(pid.c_str());
    }
    ~GtkTarget()
    {
        if (pid_ > 0)
            ::kill(pid_t(pid_), SIGTERM);
    }
    GtkTarget(const GtkTarget&) = delete;
    GtkTarget& operator=(const GtkTarget&) = delete;
    // The first line that starts with the prefix, without it; "" none yet.
    std::string line(const std::string& prefix) const
    {
        for (const std::string& l : x11_test::lines_of(out_))
            if (l.compare(0, prefix.size(), prefix) == 0)
                return l.substr(prefix.size());
        return "";
    }

private:
    std::string out_;
    int pid_ = 0;
};

class MessageDragPeerTest : public PeerClientTest {
protected:
    // The screen with the pointer's cursor painted in where it is.
    void look_screen(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_LOOK_DIR");
        if (!dir)
            return;
        const std::string shot_path = std::string(dir) + "/" + name;
        (void)run_tool({"import", "-window", "root", shot_path.c_str()});
        XFixesCursorImage* c = XFixesGetCursorImage(observer);
        if (!c)
            return;
        const std::string cursor = std::string(dir) + "/cursor.pam";
        {
            std::ofstream out(cursor, std::ios::binary);
            out << "P7\nWIDTH " << c->width << "\nHEIGHT " << c->height
                << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
            for (size_t i = 0; i < size_t(c->width) * c->height; ++i) {
                const uint32_t p = uint32_t(c->pixels[i]);
                const uint32_t a = p >> 24;
                // Premultiplied: back to straight colour.
                auto channel = [&](int shift) {
                    const uint32_t v = (p >> shift) & 0xFF;
                    return char(a ? std::min<uint32_t>(255, v * 255 / a) : 0);
                };
                out << channel(16) << channel(8) << channel(0) << char(a);
            }
        }
        const std::string at = "+" + std::to_string(c->x - c->xhot) + "+" + std::to_string(c->y - c->yhot);
        (void)run_tool({"convert", shot_path.c_str(), cursor.c_str(), "-geometry", at.c_str(), "-composite",
                        shot_path.c_str()});
        std::remove(cursor.c_str());
        XFree(c);
    }

    // The pointer's cursor's name (as its theme named it), "" unnamed.
    std::string cursor_name()
    {
        XFixesCursorImage* c = XFixesGetCursorImage(observer);
        const std::string name = c && c->name ? c->name : "";
        if (c)
            XFree(c);
        return name;
    }

    // Presses on (x, y) of the screen and moves off the row to the left,
    // out of the list to away_x, until the drag image shows; then to `to`
    // until the image's middle follows the pointer there. Leaves the button
    // held. False when either never came.
    bool drag_to(int x, int y, int away_x, int to_x, int to_y, int side)
    {
        x11_test::move_to(x, y);
        run_tool({"xdotool", "mousedown", "1"});
        int step = 0, ix = 0, iy = 0;
        // The hand keeps moving (the drag waits for a move after its delay).
        const bool began = x11_test::wait_until([&] {
            ++step;
            x11_test::move_to(away_x - step % 3, y + step % 2);
            return drag_image_window(observer, side, ix, iy) != 0;
        });
        if (!began)
            return false;
        return x11_test::wait_until([&] {
            ++step;
            x11_test::move_to(to_x + step % 2, to_y);
            return drag_image_window(observer, side, ix, iy) != 0 && std::abs(ix + side / 2 - to_x) <= 3 &&
                   std::abs(iy + side / 2 - to_y) <= 3;
        });
    }

    enum class Onto { trash, gtk };

    // At the resolution, the top row of the Inbox dragged onto the Trash's
    // branch or onto the GTK program's window.
    // The row (its point on screen, and where left of the list the drag
    // begins) onto the GTK program: it gets the message's file; the message
    // stays.
    void onto_gtk(const std::string& tag, const std::string& inbox, const std::set<std::string>& all, int side,
                  const std::function<std::pair<std::pair<int, int>, int>()>& row)
    {
        GtkTarget gtk(world.root + "/gtk-" + tag + ".out");
        std::string ready;
        ASSERT_TRUE(x11_test::wait_until([&] { return !(ready = gtk.line("ready ")).empty(); }))
            << "the GTK window did not show";
        int gx = 0, gy = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "%d %d", &gx, &gy), 2);
        {
            const auto from = row();
            const bool over = drag_to(from.first.first, from.first.second, from.second, gx, gy, side);
            look_screen("message_drag_peer_gtk_" + tag + ".png");
            run_tool({"xdotool", "mouseup", "1"});
            ASSERT_TRUE(over) << "the drag image never followed the pointer onto the GTK window";
        }
        std::string uris;
        EXPECT_TRUE(x11_test::wait_until([&] { return !(uris = gtk.line("uris: ")).empty(); }))
            << "the GTK window received no URI list";
        const std::vector<std::string> files = message_files(inbox);
        EXPECT_NE(std::find(files.begin(), files.end(), uri_path(uris)), files.end())
            << "a message file of the Inbox: " << uris;
        EXPECT_EQ(summary_subjects(inbox), all) << "copied out, the message stays";
        EXPECT_EQ(files.size(), all.size());
    }

    void run_at(int dpi, Onto onto)
    {
        const std::string tag = std::to_string(dpi) + "dpi";
        const ::Window root = DefaultRootWindow(observer);
        const Atom resources = XInternAtom(observer, "RESOURCE_MANAGER", False);
        if (dpi != 96) {
            const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
            XChangeProperty(observer, root, resources, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            XSync(observer, False);
        }
        struct Reset {
            Display* d;
            ::Window root;
            Atom resources;
            ~Reset()
            {
                XDeleteProperty(d, root, resources);
                XSync(d, False);
            }
        } reset{observer, root, resources};
        const int side = (64 * dpi + 48) / 96;

        // Each case its own user: the cases run side by side.
        const std::string drag_user = "x11-drag-" + tag + (onto == Onto::gtk ? "-gtk" : "-trash");
        const std::vector<std::string> subjects = {"Quarterly figures", "Holiday photos", "Team lunch"};
        ASSERT_EQ(seed(drag_user, subjects), "");
        const std::string inbox = mailbox_write("Dovecot IMAP", drag_user, 1);
        Mailbox stock;
        stock.folder_set(s8(inbox));
        stock.stock_folders_add();
        const String trash_w = stock.folders.at(FOLDER_KIND_TRASH)->folder_absolute();
        const std::string trash(trash_w.data, size_t(trash_w.length));

        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        int bx = 0, by = 0;
        ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
        // Client, Receive all.
        run_tool({"xdotool", "key", "alt+c"});
        run_tool({"xdotool", "key", "r"});
        ASSERT_TRUE(x11_test::wait_until([&] {
            return summary_subjects(inbox) == std::set<std::string>(subjects.begin(), subjects.end());
        }, nullptr, std::chrono::seconds(60)))
            << "the Inbox's summaries";

        // The navigation tree's rows left of the splitter below the
        // toolbar: Contacts, Mailboxes, the mailbox (its Inbox), then its
        // folders in order (the Trash the second).
        const ::Window w = client.xid();
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
        int ox = 0, oy = 0;
        ::Window child = 0;
        ASSERT_TRUE(XTranslateCoordinates(observer, w, root, 0, 0, &ox, &oy, &child));
        const int mailbox_row = 2, trash_row = mailbox_row + FOLDER_KIND_TRASH;
        std::vector<std::pair<int, int>> tree;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const Shot left = shot(observer, w, 0, 0, a.width / 4, a.height);
            tree.clear();
            if (left.pixels.empty())
                return false;
            for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
                if (b.second - b.first >= 6)
                    tree.push_back(b);
            return tree.size() > size_t(trash_row);
        })) << "tree rows: " << tree.size();
        const int pitch = tree[size_t(mailbox_row) + 1].first - tree[size_t(mailbox_row)].first;
        ASSERT_GT(pitch, 8);
        auto row_y = [&](int row) { return tree[0].first + row * pitch + (tree[0].second - tree[0].first) / 2; };
        x11_test::move_to(ox + 60, oy + row_y(mailbox_row));
        run_tool({"xdotool", "click", "1"});

        // The list's rows: two lines of text each (sender, then subject),
        // between two neighbouring upright lines: the rightmost such pair
        // that holds them (the tree's and the overview's scrollbars, and the
        // preview's frame right of the list, draw lines of their own).
        Shot full;
        std::vector<int> cuts;
        std::vector<std::pair<int, int>> rows;
        int list_left = 0, list_right = 0;
        const bool listed = x11_test::wait_until([&] {
            full = shot(observer, w, 0, 0, a.width, a.height);
            if (full.pixels.empty())
                return false;
            cuts = splitter_columns(full, a.height - 30);
            for (size_t k = cuts.size(); k >= 2; --k) {
                list_left = cuts[k - 2];
                list_right = cuts[k - 1];
                rows.clear();
                const int list_top = std::max(by + 14, splitter_top(full, list_right, a.height - 30) + 2);
                for (const auto& b : ink_bands(full, list_left + 4, list_right - 4, list_top, a.height - 8))
                    if (b.second - b.first >= 6)
                        rows.push_back(b);
                if (rows.size() == 2 * subjects.size())
                    return true;
            }
            return false;
        });
        look_screen("message_drag_peer_listed_" + tag + ".png");
        ASSERT_TRUE(listed) << cuts.size() << " splitter(s), " << rows.size() << " line(s) of text in the list";
        auto subject_line = [&](size_t r) {
            const auto line = rows[2 * r + 1];
            const auto ink = ink_columns(full, list_left + 4, list_right - 4, line.first, line.second);
            // Just right of the subject's text: clear of the row's icons and
            // its portrait, which take their own presses.
            const int x = std::min(ink.second + 20, list_right - 10);
            return std::make_pair(ox + x, oy + (line.first + line.second) / 2);
        };
        const std::set<std::string> all(subjects.begin(), subjects.end());

        if (onto == Onto::gtk) {
            ASSERT_NO_FATAL_FAILURE(onto_gtk(tag, inbox, all, side, [&] {
                return std::make_pair(subject_line(0), ox + list_left - 40);
            }));
            EXPECT_EQ(client.close(observer), 0);
            return;
        }

        // The top row onto the Trash: its message moves there.
        {
            const auto from = subject_line(0);
            const bool over =
                drag_to(from.first, from.second, ox + list_left - 40, ox + 60, oy + row_y(trash_row), side);
            look_screen("message_drag_peer_tree_" + tag + ".png");
            // The pointer shows the answer to the last position once the
            // target has given it: until then it may show the one before.
            std::string cursor;
            (void)x11_test::wait_until([&] {
                cursor = cursor_name();
                return cursor.empty() || cursor.find("move") != std::string::npos || cursor == "grabbing" ||
                       cursor == "fleur";
            });
            run_tool({"xdotool", "mouseup", "1"});
            ASSERT_TRUE(over) << "the drag image never followed the pointer onto the Trash";
            EXPECT_TRUE(cursor.empty() || cursor.find("move") != std::string::npos || cursor == "grabbing" ||
                        cursor == "fleur")
                << "the pointer over the Trash: " << cursor;
        }
        std::set<std::string> in_trash, in_inbox;
        EXPECT_TRUE(x11_test::wait_until([&] {
            in_trash = summary_subjects(trash);
            in_inbox = summary_subjects(inbox);
            return in_trash.size() == 1 && in_inbox.size() == 2 && message_files(inbox).size() == 2;
        })) << "the summaries files and the Inbox's files after the move";
        ASSERT_EQ(in_trash.size(), 1u);
        const std::string moved = *in_trash.begin();
        EXPECT_EQ(in_inbox.count(moved), 0u);
        EXPECT_EQ(in_inbox.size() + 1, all.size());
        EXPECT_FALSE(file_with_subject(trash, moved).empty()) << "its file is in the Trash";
        EXPECT_TRUE(file_with_subject(inbox, moved).empty()) << "and no longer in the Inbox";

        // The list has drawn itself again without the moved row.
        const bool redrawn = x11_test::wait_until([&] {
            full = shot(observer, w, 0, 0, a.width, a.height);
            if (full.pixels.empty())
                return false;
            rows.clear();
            const int list_top = std::max(by + 14, splitter_top(full, list_right, a.height - 30) + 2);
            for (const auto& b : ink_bands(full, list_left + 4, list_right - 4, list_top, a.height - 8))
                if (b.second - b.first >= 6)
                    rows.push_back(b);
            return rows.size() == 4;
        });
        look_screen("message_drag_peer_moved_" + tag + ".png");
        ASSERT_TRUE(redrawn) << rows.size() << " line(s) of text in the list";

        EXPECT_EQ(client.close(observer), 0);
    }
};

TEST_F(MessageDragPeerTest, AMessageDraggedOntoAGtkProgramReachesItAsAFileAt96Dpi) { run_at(96, Onto::gtk); }

TEST_F(MessageDragPeerTest, AMessageDraggedOntoAGtkProgramReachesItAsAFileAt144Dpi) { run_at(144, Onto::gtk); }

// A target of ours under our own XDND drag is offered every effect the
// drag allows (XdndPosition names one action only), so the folder's move
// wins over the copy the drag suggests.
TEST_F(MessageDragPeerTest, AMessageDraggedOntoTheTrashMovesThereAt96Dpi) { run_at(96, Onto::trash); }

TEST_F(MessageDragPeerTest, AMessageDraggedOntoTheTrashMovesThereAt144Dpi) { run_at(144, Onto::trash); }

} // namespace
