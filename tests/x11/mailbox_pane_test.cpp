// The mailbox pane on a real display, as a new user meets it: an Inbox
// holding three messages lists their subjects (in the summaries file, and
// as ink on the screen in three rows, none below), a click on a row shows
// its message in the preview, "Layout2" 4 hides the preview and gives the
// list the whole pane, 3 brings the preview back on the right, and in the
// table viewer a clicked row is previewed too. The toolbar's Reply follows
// the selection and sends its command, the search box finds a message by
// Enter, and the table's headers sort it.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

struct Sample {
    const char* subject;
    const char* date;
};
// Newest first is the list's default order: the rows follow this table.
const Sample k_samples[] = {
    {"Quarterly report", "Tue, 01 Dec 2026 09:30:00 +0000"},
    {"Lunch on Friday", "Sun, 01 Nov 2026 12:00:00 +0000"},
    {"Server maintenance", "Thu, 01 Oct 2026 18:15:00 +0000"},
};

class MailboxPaneTest : public x11_test::LogProgramTest {
protected:
    std::string box;
    std::vector<std::string> files;

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        box = std::string(folder) + "/box";
        int n = 0;
        for (const Sample& s : k_samples) {
            const std::string path = std::string(folder) + "/m" + std::to_string(n++) + ".eml";
            std::ofstream(path, std::ios::binary) << "From: Alice Example <alice@example.test>\r\n"
                                                  << "To: Bob <bob@example.net>\r\n"
                                                  << "Subject: " << s.subject << "\r\n"
                                                  << "Date: " << s.date << "\r\n"
                                                  << "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                                                  << "About " << s.subject << ".\r\n";
            files.push_back(path);
        }
    }

    // The subjects of the Inbox's summaries file: a 16-bit version word,
    // then 432-byte records with the subject (64 UTF-16 units) at 284.
    std::set<std::string> summary_subjects()
    {
        // The Inbox is the mailbox's own folder.
        std::ifstream in(box + "/email summaries.dat", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

    // Pixels of a band of the window (window coordinates, half-height h
    // around y, x from x0 to x1) that stand out from the band's most common
    // colour: text draws them, an empty band has (nearly) none.
    static int ink(Display* d, ::Window w, int x0, int x1, int y, int h)
    {
        XImage* im = XGetImage(d, w, x0, y - h, unsigned(x1 - x0 + 1), unsigned(2 * h + 1), AllPlanes, ZPixmap);
        if (!im)
            return -1;
        std::vector<unsigned long> pixels;
        for (int yy = 0; yy < 2 * h + 1; ++yy)
            for (int xx = 0; xx < x1 - x0 + 1; ++xx)
                pixels.push_back(XGetPixel(im, xx, yy) & 0xFFFFFF);
        XDestroyImage(im);
        std::vector<std::pair<unsigned long, int>> counts;
        for (unsigned long p : pixels) {
            bool found = false;
            for (auto& c : counts)
                if (c.first == p) {
                    ++c.second;
                    found = true;
                    break;
                }
            if (!found)
                counts.emplace_back(p, 1);
        }
        unsigned long bg = 0;
        int most = 0;
        for (auto& c : counts)
            if (c.second > most) {
                most = c.second;
                bg = c.first;
            }
        auto lum = [](unsigned long p) { return int((p >> 16) & 255) * 3 + int((p >> 8) & 255) * 6 + int(p & 255); };
        int n = 0;
        for (unsigned long p : pixels)
            n += std::abs(lum(p) - lum(bg)) > 300 ? 1 : 0;
        return n;
    }

    static std::vector<int> numbers(const std::string& text)
    {
        std::vector<int> out;
        std::string cur;
        for (char c : text + ",") {
            if ((c >= '0' && c <= '9') || c == '-')
                cur += c;
            else if (!cur.empty()) {
                out.push_back(std::stoi(cur));
                cur.clear();
            }
        }
        return out;
    }
};

TEST_F(MailboxPaneTest, ListsTheInboxPreviewsAClickedRowAndMovesThePreview)
{
    x11_test::WindowProgram p({MAILBOX_PANE_PROGRAM, log.c_str(), box.c_str(), files[0].c_str(), files[1].c_str(),
                               files[2].c_str()},
                              "^Mailbox Pane Test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    EXPECT_EQ(last_state("rows"), "3");
    EXPECT_EQ(summary_subjects(),
              (std::set<std::string>{"Quarterly report", "Lunch on Friday", "Server maintenance"}));

    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.count("row0") + place.count("row1") + place.count("row2"), 3u);
    // Clicks and keys once the server shows the window with the keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";

    // The screen: each row carries text, the band below the last is empty.
    const ::Window w = p.xid();
    int wx = 0, wy = 0;
    ::Window child = 0;
    const std::vector<int> viewer = numbers(state_field(last_state("layout"), "viewer"));
    ASSERT_EQ(viewer.size(), 4u);
    const int spacing = place["row1"].second - place["row0"].second;
    ASSERT_GT(spacing, 8);
    const int band = spacing / 2 - 2;
    ASSERT_TRUE(x11_test::wait_until([&] {
        XTranslateCoordinates(observer, w, DefaultRootWindow(observer), 0, 0, &wx, &wy, &child);
        for (int r = 0; r < 3; ++r)
            if (ink(observer, w, viewer[0] + 2, viewer[2] - 4, place["row" + std::to_string(r)].second - wy, band) <
                20)
                return false;
        return true;
    })) << "the rows show text";
    const int below = place["row2"].second + spacing - wy;
    EXPECT_LT(ink(observer, w, viewer[0] + 2, viewer[2] - 4, below, band), 5) << "nothing below the last row";

    // A click on the second row previews its message.
    const auto [x1, y1] = place["row1"];
    move_to(x1, y1);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("preview ", 0) == 0 && l.find("Lunch on Friday") != std::string::npos; }))
        << "the clicked row's message is previewed";

    // "Layout2" 4: no preview, the list takes the pane.
    const std::vector<int> before = viewer;
    // Each layout's line is waited for after its key: the pane started in
    // layout 3, whose line is already there.
    size_t from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "F4"});
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("layout 4 preview=0", 0) == 0; }))
        << "the preview hides";
    const std::vector<int> wide = numbers(state_field(last_state("layout"), "viewer"));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_GT(wide[2], before[2]) << "the list widens";

    // "Layout2" 3: the preview comes back to the right of the list.
    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "F3"});
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("layout 3 preview=1", 0) == 0; }))
        << "the preview shows again";
    const std::string state = last_state("layout");
    const std::vector<int> list = numbers(state_field(state, "viewer"));
    const std::vector<int> preview = numbers(state_field(state, "preview_at"));
    ASSERT_EQ(list.size(), 4u);
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_GT(preview[0], list[2]) << "the preview is on the right";
    EXPECT_EQ(list[2], before[2]);

    // The table viewer: a click on its third row previews that message
    // (the table keeps the summaries' order).
    run_tool({"xdotool", "key", "F2"});
    ASSERT_TRUE(wait_line_is(0, "viewer table"));
    place = places();
    ASSERT_EQ(place.count("trow2"), 1u);
    move_to(place["trow2"].first, place["trow2"].second);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l == "preview 2 Server maintenance"; }))
        << "the table's row is previewed";
    EXPECT_EQ(p.close(observer), 0);
}

// The toolbar and the sort and search bar on the pane: the Reply button is
// disabled until a row is selected and then sends its command; the search
// box's text and Enter select the matching row; in the table viewer a click
// on a column's header sorts by it, a second click the other way.
TEST_F(MailboxPaneTest, TheToolbarTheSearchBoxAndTheTablesHeaders)
{
    x11_test::WindowProgram p({MAILBOX_PANE_PROGRAM, log.c_str(), box.c_str(), files[0].c_str(), files[1].c_str(),
                               files[2].c_str()},
                              "^Mailbox Pane Test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    ASSERT_TRUE(wait_line_is(0, "reply 0")) << "Reply waits for a selection";

    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.count("row1") + place.count("reply") + place.count("search"), 3u);
    move_to(place["row1"].first, place["row1"].second);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(0, "reply 1")) << "a selected row enables Reply";
    move_to(place["reply"].first, place["reply"].second);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line_is(0, "command 16411")) << "Reply sends its command";

    // The search box: typed text and Enter select the matching message.
    move_to(place["search"].first, place["search"].second);
    run_tool({"xdotool", "click", "1"});
    const size_t before = count_tagged("preview");
    run_tool({"xdotool", "type", "--delay", "40", "maint"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l == "preview 2 Server maintenance"; }))
        << "Enter in the search box finds the message";
    EXPECT_GT(count_tagged("preview"), before);

    // The table's headers sort it.
    run_tool({"xdotool", "key", "F2"});
    ASSERT_TRUE(wait_line_is(0, "viewer table"));
    place = places();
    const std::string subject = "header3"; // "Subject"
    ASSERT_EQ(place.count(subject), 1u);
    move_to(place[subject].first, place[subject].second);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line_is(0, "sorted 3 asc first=Lunch on Friday")) << "a header click sorts by the column";
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line_is(0, "sorted 3 desc first=Server maintenance")) << "a second click reverses it";
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
