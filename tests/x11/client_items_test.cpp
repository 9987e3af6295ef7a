// The client's windows on a real display, used as a person uses them:
// the main window's Message menu and the tree's counts and title after a
// click, the Delete key, a click on a read mark and a move; the list's dates and
// right-to-left subjects as they stand on the screen; the View Email
// window's inline pictures, padded cells, Ctrl+wheel zoom, right-to-left
// paragraph and header at 800 x 560; and the compose window's close box,
// Alt+F4 and Escape with typed work.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fribidi_order.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

std::string base64(const std::string& in)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        for (int s : {18, 12, 6, 0})
            out += k[(v >> s) & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        out += std::string() + k[(v >> 18) & 63] + k[(v >> 12) & 63] + "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8;
        out += std::string() + k[(v >> 18) & 63] + k[(v >> 12) & 63] + k[(v >> 6) & 63] + "=";
    }
    return out;
}

// A subject header's value for any text: one UTF-8 encoded word.
std::string encoded(const std::u16string& text) { return "=?UTF-8?B?" + base64(test_support::utf8_of(text)) + "?="; }

// The screen's pixels in a rectangle, row by row (0x00RRGGBB).
struct Shot {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y - y0) * size_t(width) + size_t(x - x0)]; }
    bool empty() const { return pixels.empty(); }
};

Shot shot(Display* d, int x0, int y0, int width, int height)
{
    Shot s;
    if (width <= 0 || height <= 0)
        return s;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return s;
    s.x0 = x0, s.y0 = y0, s.width = width, s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return s;
}

int lum(uint32_t p) { return int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255); }

std::vector<int> numbers(const std::string& text)
{
    std::vector<int> out;
    std::istringstream in(text);
    int n;
    while (in >> n)
        out.push_back(n);
    return out;
}

class ClientItemsTest : public x11_test::LogProgramTest {
protected:
    char root[32] = "/tmp/ostrel-items-XXXXXX";
    std::string saved_tz;
    bool had_tz = false;

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(root), nullptr);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((std::string(root) + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (std::string(root) + "/run").c_str(), 1);
        // The program's "today" is the test's: both read the clock in UTC.
        if (const char* tz = std::getenv("TZ")) {
            had_tz = true;
            saved_tz = tz;
        }
        ::setenv("TZ", "UTC", 1);
        input_release_all();
    }
    void TearDown() override
    {
        dump_log_on_failure();
        if (had_tz)
            ::setenv("TZ", saved_tz.c_str(), 1);
        else
            ::unsetenv("TZ");
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            ::unsetenv(v);
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::LogProgramTest::TearDown();
    }

    // A message file in the test's folder; answers its path.
    std::string message(const std::string& name, const std::string& headers, const std::string& rest)
    {
        const std::string path = std::string(folder) + "/" + name + ".eml";
        std::ofstream(path, std::ios::binary) << "From: Alice Example <alice@example.test>\r\nTo: bob@example.net\r\n"
                                              << headers << rest;
        return path;
    }
    std::string plain(const std::string& name, const std::string& headers)
    {
        return message(name, headers, "\r\nHello.\r\n");
    }

    static std::string window_name(const std::string& id)
    {
        std::string title = run_tool({"xdotool", "getwindowname", id.c_str()});
        while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
            title.pop_back();
        return title;
    }

    // The rows the program listed last, by summary index: top, bottom,
    // left, right, line height, row, unread.
    std::map<int, std::vector<int>> rows()
    {
        std::map<int, std::vector<int>> out;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind("row ", 0) == 0) {
                const std::vector<int> n = numbers(l.substr(4));
                if (n.size() != 8)
                    continue;
                if (n[0] == 0)
                    out.clear();
                out[n[1]] = {n[2], n[3], n[4], n[5], n[6], n[0], n[7]};
            }
        return out;
    }
    // The latest "date ROW" text.
    std::string date_of(int row) { return last_state("date " + std::to_string(row)); }
    // The latest "rect TAG" line's numbers.
    std::vector<int> rect_of(const std::string& tag) { return numbers(last_state("rect " + tag)); }

    // Once the program reports the menu open: Escape, and again while the
    // bar keeps a highlighted title, until the bar has neither an open
    // menu nor a highlighted title.
    void menu_close()
    {
        ASSERT_TRUE(x11_test::wait_until([&] { return last_state("menubar").rfind("1 ", 0) == 0; }))
            << "the menu opened";
        std::string escaped;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const std::string now = last_state("menubar");
            if (now == "0 -1")
                return true;
            if (now != escaped) {
                escaped = now;
                run_tool({"xdotool", "key", "Escape"});
            }
            return false;
        })) << "the menu closed";
    }
    void click(const std::pair<int, int>& p)
    {
        move_to(p.first, p.second);
        run_tool({"xdotool", "click", "1"});
    }
};

// ===== The main window: menus, counts and title =====

// The menu bar's Message menu offers the message commands exactly when a
// message is selected, as the list's context menu does; the tree's counts
// and the title follow the Delete key, a click on a read mark and a move
// through the menu's "Move to folder" at once.
TEST_F(ClientItemsTest, TheMessageMenuAndTheCountsFollowTheUser)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(plain("m" + std::to_string(i), "Subject: Message " + std::to_string(i) +
                                                          "\r\nDate: Tue, 15 Dec 2026 10:0" + std::to_string(i) +
                                                          ":00 +0000\r\n"));
    std::vector<const char*> argv = {CLIENT_ITEMS_PROGRAM, "main", log.c_str()};
    for (const std::string& f : files)
        argv.push_back(f.c_str());
    x11_test::WindowProgram p({argv[0], argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]}, " Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto labels = [&](const char* home, const char* trash) {
        return std::string("Home [") + home + "];Outbox [0];Trash [" + trash + "];Sent [0];Spam [0];Quarantine [0]";
    };
    EXPECT_TRUE(wait_line_is(0, "labels " + labels("5/5", "0")));
    EXPECT_TRUE(x11_test::wait_until([&] { return window_name(p.id) == "[5] Ostrel"; })) << window_name(p.id);
    ASSERT_EQ(last_state("current"), "-1") << "nothing is selected at first";
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});

    // The Message menu opened by its letter, with nothing selected: every
    // message command is off.
    const size_t menus = count_tagged("menu");
    x11_test::keys({"alt+m"});
    ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("menu") > menus; })) << "the Message menu opened";
    EXPECT_EQ(last_state("menu"), "16411=0 16416=0 16463=0 16493=0 16412=0");
    menu_close();

    // A click on a message: its commands are on, but Recompose, which the
    // Inbox does not offer.
    auto place = places();
    ASSERT_EQ(place.count("row1"), 1u);
    click(place["row1"]);
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("current") != "-1"; })) << "the click selected a message";
    const size_t menus2 = count_tagged("menu");
    x11_test::keys({"alt+m"});
    ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("menu") > menus2; })) << "the Message menu opened";
    EXPECT_EQ(last_state("menu"), "16411=1 16416=1 16463=1 16493=0 16412=1");
    menu_close();

    // Delete moves the selected message to the Trash: both counts and the
    // title follow.
    run_tool({"xdotool", "key", "Delete"});
    EXPECT_TRUE(wait_line_is(0, "labels " + labels("4/4", "1")));
    EXPECT_TRUE(x11_test::wait_until([&] { return window_name(p.id) == "[4] Ostrel"; })) << window_name(p.id);

    // A click on a row's read mark marks it read: one unread fewer.
    place = places();
    ASSERT_EQ(place.count("read0"), 1u);
    click(place["read0"]);
    EXPECT_TRUE(wait_line_is(0, "labels " + labels("3/4", "1")));
    EXPECT_TRUE(x11_test::wait_until([&] { return window_name(p.id) == "[3] Ostrel"; })) << window_name(p.id);

    // An unread message moved to the Spam folder through the Message
    // menu's "Move to folder" and the folder chooser: the Inbox has one
    // message and one unread fewer, the Spam folder one more.
    int unread_row = -1;
    ASSERT_TRUE(x11_test::wait_until([&] {
        for (const auto& r : rows())
            if (r.second[6] == 1 && r.second[5] > 0)
                unread_row = r.second[5];
        return unread_row > 0;
    })) << "an unread row below the first";
    place = places();
    click(place["row" + std::to_string(unread_row)]);
    const size_t hot = count_tagged("hot");
    x11_test::keys({"alt+m"});
    ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("hot") > hot; })) << "the Message menu opened";
    ASSERT_TRUE(x11_test::wait_until([&] {
        if (last_state("hot") == "16463")
            return true;
        const auto move = places()["c16463"];
        move_to(move.first + int(count_tagged("hot") % 2), move.second);
        return false;
    })) << "Move to folder made hot";
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(0, "chooser")) << "the folder chooser came up";
    place = places();
    click(place["spam"]);
    click(place["ok"]);
    EXPECT_TRUE(wait_line_is(0, "labels Home [2/3];Outbox [0];Trash [1];Sent [0];Spam [1];Quarantine [0]"));
    EXPECT_TRUE(x11_test::wait_until([&] { return window_name(p.id) == "[2] Ostrel"; })) << window_name(p.id);
    EXPECT_EQ(p.close(observer), 0);
}

// ===== The main window: what the list shows =====

// Two rows' bands of pixels as the screen holds them: equal when they
// paint the same, and inked (more than a few dark pixels).
struct Band {
    Shot pixels;
    int dark = 0;
};

Band band(Display* d, int top, int bottom, int left, int right)
{
    Band b;
    b.pixels = shot(d, left, top, right - left + 1, bottom - top + 1);
    for (uint32_t px : b.pixels.pixels)
        b.dark += lum(px) < 300 ? 1 : 0;
    return b;
}

// The date column shows when a message arrived: a message written in 1999
// that says nothing of its arrival shows its 1999 date, exactly as one
// that arrived in 1999, and not the "Today" of one that arrived today.
TEST_F(ClientItemsTest, TheListsDateIsWhenTheMessageArrived)
{
    char today[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
    const std::string written = "Date: Fri, 05 Mar 1999 10:00:00 +0000\r\n";
    const std::string files[] = {
        plain("written", written + "Subject: Message from 1999\r\n"),
        plain("arrived1999", "Received: from a by b; Fri, 05 Mar 1999 10:00:00 +0000\r\n" + written +
                                 "Subject: Arrived in 1999\r\n"),
        plain("arrivedtoday",
              "Received: from a by b; " + std::string(today) + "\r\n" + written + "Subject: Arrived today\r\n"),
    };
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "main", log.c_str(), files[0].c_str(), files[1].c_str(),
                               files[2].c_str()},
                              " Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<int, std::vector<int>> r = rows();
    ASSERT_EQ(r.size(), 3u);
    const std::string written_date = date_of(r[0][5]), today_date = date_of(r[2][5]);
    EXPECT_EQ(written_date.find("Today"), std::string::npos) << written_date;
    EXPECT_NE(written_date.find("1999"), std::string::npos) << written_date;
    EXPECT_EQ(date_of(r[1][5]), written_date);
    EXPECT_EQ(today_date.rfind("Today ", 0), 0u) << today_date;
    // On the screen: the first line (sender, then the date at its right)
    // of the message written in 1999 is that of the one that arrived in
    // 1999, not that of the one that arrived today.
    auto first_line = [&](int summary) {
        const std::vector<int>& e = r[summary];
        return band(observer, e[0], e[0] + e[4] - 1, e[2], e[3]);
    };
    Band written_line, arrived_line, today_line;
    EXPECT_TRUE(x11_test::wait_until([&] {
        written_line = first_line(0), arrived_line = first_line(1), today_line = first_line(2);
        return written_line.dark > 20 && written_line.pixels.pixels == arrived_line.pixels.pixels &&
               written_line.pixels.pixels != today_line.pixels.pixels;
    })) << "dark " << written_line.dark << ", same as 1999 "
        << (written_line.pixels.pixels == arrived_line.pixels.pixels) << ", same as today "
        << (written_line.pixels.pixels == today_line.pixels.pixels);
    EXPECT_EQ(p.close(observer), 0);
}

// A Hebrew and an Arabic subject stand in the list in the order the
// fribidi command gives: their rows paint what the same characters put in
// that order and held left to right paint.
TEST_F(ClientItemsTest, RightToLeftSubjectsStandInFribidisOrder)
{
    const std::u16string subjects[] = {
        u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD.",
        u"\u0645\u0631\u062D\u0628\u0627 Ostrel 2026 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
    };
    std::vector<std::string> files;
    int n = 0;
    for (const std::u16string& s : subjects) {
        const std::vector<int> order = test_support::fribidi_visual_to_logical(s);
        ASSERT_EQ(order.size(), s.size()) << "the fribidi command (package libfribidi-bin) answers";
        std::u16string shown = u"\u202D";
        for (int i : order)
            shown += s[size_t(i)];
        for (const std::u16string& t : {s, shown})
            files.push_back(plain("s" + std::to_string(n++),
                                  "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nSubject: " + encoded(t) + "\r\n"));
    }
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "main", log.c_str(), files[0].c_str(), files[1].c_str(),
                               files[2].c_str(), files[3].c_str()},
                              " Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<int, std::vector<int>> r = rows();
    ASSERT_EQ(r.size(), 4u);
    // The subject's line: the row's second line.
    auto subject_line = [&](int summary) {
        const std::vector<int>& e = r[summary];
        return band(observer, e[0] + e[4], e[1], e[2], e[3]);
    };
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(test_support::utf8_of(subjects[k]));
        Band drawn, expected;
        EXPECT_TRUE(x11_test::wait_until([&] {
            drawn = subject_line(2 * k), expected = subject_line(2 * k + 1);
            return drawn.dark > 20 && drawn.pixels.pixels == expected.pixels.pixels;
        })) << "dark " << drawn.dark;
    }
    // And the two subjects differ: the bands hold the text.
    EXPECT_NE(subject_line(0).pixels.pixels, subject_line(2).pixels.pixels);
    EXPECT_EQ(p.close(observer), 0);
}

// ===== The View Email window =====

const char* const k_png_2x2_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC";

std::string html_message(const std::string& subject, const std::string& body)
{
    return "Subject: " + subject + "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body +
           "\r\n";
}

// Pictures the message carries, named by their Content-ID (as mail
// programs write them) or Content-Location, are drawn where the document
// puts them: each 20 x 20 picture's top left quarter red, its bottom right
// white.
TEST_F(ClientItemsTest, InlinePicturesByContentIdAreDrawnInPlace)
{
    const char* const ids[] = {"part1.06090408.01090707@example.com", "logo", "0123abcd", "Banner.PNG"};
    std::string m = "Subject: Pictures\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                    "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                    "<html><body style=\"margin:0\">"
                    "<img src=\"cid:part1.06090408.01090707@example.com\" width=20 height=20>"
                    "<img src=\"cid:logo\" width=20 height=20>"
                    "<img src=\"CID:0123ABCD\" width=20 height=20>"
                    "<img src=\"banner.png\" width=20 height=20>"
                    "</body></html>\r\n";
    for (int i = 0; i < 4; i++) {
        m += "--rel\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n";
        m += i < 3 ? std::string("Content-ID: <") + ids[i] + ">\r\n"
                   : std::string("Content-Location: ") + ids[i] + "\r\n";
        m += std::string("\r\n") + k_png_2x2_base64 + "\r\n";
    }
    m += "--rel--\r\n";
    const std::string file = message("pictures", "", m);
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "viewer", log.c_str(), file.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    const std::vector<int> view = rect_of("view");
    ASSERT_EQ(view.size(), 4u);
    Shot s;
    std::string wrong;
    EXPECT_TRUE(x11_test::wait_until([&] {
        s = shot(observer, view[0], view[1], 100, 30);
        if (s.empty())
            return false;
        wrong.clear();
        for (int i = 0; i < 4; i++) {
            const int x = view[0] + 20 * i, y = view[1];
            if (s.at(x + 2, y + 2) != 0xFF0000u || s.at(x + 3, y + 3) != 0xFF0000u || s.at(x + 14, y + 14) != 0xFFFFFFu)
                wrong += std::string(" ") + ids[i];
        }
        return wrong.empty();
    })) << "not drawn in place:" << wrong;
    EXPECT_EQ(p.close(observer), 0);
}

// A table's cellpadding gives way to the cell's own CSS padding: on the
// screen the text of a cell padded by 2px stands 2 pixels in from its
// yellow background's edges, that of a cell with cellpadding alone 20.
TEST_F(ClientItemsTest, CellpaddingGivesWayToTheCellsOwnPadding)
{
    const std::string cell = "background-color:#ffff00;color:#000000;font-size:20px";
    const std::string body =
        "<html><body style=\"margin:0\">"
        "<table cellpadding=20 style=\"border-spacing:0\"><tr><td style=\"padding:2px;" + cell +
        "\">HHHH</td></tr></table>"
        "<div style=\"height:12px\"></div>"
        "<table cellpadding=20 style=\"border-spacing:0\"><tr><td style=\"" + cell +
        "\">HHHH</td></tr></table></body></html>";
    const std::string file = message("padding", html_message("Padding", body), "");
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "viewer", log.c_str(), file.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    const std::vector<int> view = rect_of("view");
    ASSERT_EQ(view.size(), 4u);
    // Each yellow block from top to bottom: its edges and its ink's.
    struct Block {
        int top = -1, bottom = -1, left = 1 << 20, ink_left = 1 << 20, ink_top = -1;
    };
    std::vector<Block> blocks;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const Shot s = shot(observer, view[0], view[1], std::min(300, view[2] - view[0]), std::min(200, view[3] - view[1]));
        if (s.empty())
            return false;
        blocks.clear();
        bool inside = false;
        for (int y = s.y0; y < s.y0 + s.height; ++y) {
            int yellow = 0;
            for (int x = s.x0; x < s.x0 + s.width; ++x)
                yellow += s.at(x, y) == 0xFFFF00u ? 1 : 0;
            if (yellow > 10 && !inside)
                blocks.push_back(Block{y, y});
            inside = yellow > 10;
            if (!inside)
                continue;
            Block& b = blocks.back();
            b.bottom = y;
            for (int x = s.x0; x < s.x0 + s.width; ++x) {
                if (s.at(x, y) == 0xFFFF00u)
                    b.left = std::min(b.left, x);
                else if (lum(s.at(x, y)) < 200 && x > b.left) {
                    b.ink_left = std::min(b.ink_left, x);
                    if (b.ink_top < 0)
                        b.ink_top = y;
                }
            }
        }
        return blocks.size() == 2 && blocks[0].ink_top >= 0 && blocks[1].ink_top >= 0;
    })) << blocks.size() << " yellow block(s)";
    ASSERT_EQ(blocks.size(), 2u);
    const int css_left = blocks[0].ink_left - blocks[0].left, css_top = blocks[0].ink_top - blocks[0].top;
    const int hint_left = blocks[1].ink_left - blocks[1].left, hint_top = blocks[1].ink_top - blocks[1].top;
    // The glyphs stand a pixel or two inside their line: the difference
    // is the padding's.
    EXPECT_GE(css_left, 2);
    EXPECT_LE(css_left, 6);
    EXPECT_NEAR(hint_left - css_left, 18, 1);
    EXPECT_NEAR(hint_top - css_top, 18, 1);
    EXPECT_EQ(p.close(observer), 0);
}

std::string tall_message()
{
    std::string b = "<html><body>";
    for (int i = 0; i < 300; i++)
        b += "<p>Paragraph " + std::to_string(i) + " of the long letter, with a few words.</p>";
    return html_message("Long letter", b + "<p>THE LAST LINE</p></body></html>");
}

// The wheel with Ctrl held zooms the message by 5 % a notch (in as the
// wheel turns away from the user) and leaves the page where it is; the
// wheel alone scrolls it.
TEST_F(ClientItemsTest, CtrlWheelZoomsTheMessageAndThePlainWheelScrollsIt)
{
    const std::string file = message("tall", tall_message(), "");
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "viewer", log.c_str(), file.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_EQ(last_state("zoom"), "1.00");
    ASSERT_EQ(last_state("scroll"), "0");
    const std::vector<int> view = rect_of("view");
    ASSERT_EQ(view.size(), 4u);
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});
    move_to((view[0] + view[2]) / 2, (view[1] + view[3]) / 2);
    auto ctrl_wheel = [&](const char* button) {
        run_tool({"xdotool", "keydown", "ctrl"});
        run_tool({"xdotool", "click", button});
        run_tool({"xdotool", "keyup", "ctrl"});
    };
    ctrl_wheel("4");
    EXPECT_TRUE(wait_line_is(0, "zoom 1.05"));
    ctrl_wheel("4");
    EXPECT_TRUE(wait_line_is(0, "zoom 1.10"));
    EXPECT_EQ(last_state("scroll"), "0") << "a zoom does not scroll";
    run_tool({"xdotool", "click", "5"});
    EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("scroll ", 0) == 0 && l != "scroll 0"; }))
        << "the plain wheel scrolls";
    EXPECT_EQ(last_state("zoom"), "1.10") << "the plain wheel does not zoom";
    ctrl_wheel("5");
    EXPECT_TRUE(wait_count("zoom 1.05", 2)) << "out again";
    EXPECT_EQ(p.close(observer), 0);
}

// A paragraph of Hebrew with Latin inside stands in the view word by word
// as fribidi orders the same line.
TEST_F(ClientItemsTest, ARightToLeftParagraphStandsInFribidisOrder)
{
    const std::u16string line = u"\u05E9\u05DC\u05D5\u05DD Hello World \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1";
    const std::vector<std::u16string> expected = test_support::fribidi_visual_words(line);
    ASSERT_FALSE(expected.empty()) << "the fribidi command (package libfribidi-bin) answers";
    std::string want;
    for (size_t i = 0; i < expected.size(); ++i)
        want += (i ? "|" : "") + test_support::utf8_of(expected[i]);
    const std::string file = message(
        "rtl", html_message("RTL", "<html><body><p>" + test_support::utf8_of(line) + "</p></body></html>"), "");
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "viewer", log.c_str(), file.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("words"), want);
    EXPECT_EQ(p.close(observer), 0);
}

bool apart(const std::vector<int>& a, const std::vector<int>& b)
{
    return a[2] < b[0] || b[2] < a[0] || a[3] < b[1] || b[3] < a[1];
}

// At 800 x 560 the header's long subject keeps clear of the size beside
// it, and the trust button (shown for the picture from the web) covers no
// tab.
TEST_F(ClientItemsTest, TheHeaderAt800x560KeepsItsPartsApart)
{
    const std::string subject = "A rather long subject line that goes on about the quarterly figures, the budget "
                                "and the plans for the coming year in some detail";
    const std::string file =
        message("header",
                html_message(subject, "<html><body><p>Look <b>here</b></p>"
                                      "<img src=\"http://127.0.0.1:9/look.png\" alt=\"\"></body></html>"),
                "");
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "viewer", log.c_str(), file.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, p.xid(), &a));
    const std::vector<int> subject_rect = rect_of("subject"), size = rect_of("size"), trust = rect_of("trust");
    ASSERT_EQ(subject_rect.size(), 4u);
    ASSERT_EQ(size.size(), 4u);
    ASSERT_EQ(trust.size(), 4u) << "an HTML message shows the trust button";
    EXPECT_TRUE(apart(subject_rect, size)) << last_state("rect subject") << " / " << last_state("rect size");
    for (int i = 0; i < 5; ++i) {
        const std::vector<int> tab = rect_of("tab" + std::to_string(i));
        ASSERT_EQ(tab.size(), 4u);
        EXPECT_TRUE(apart(trust, tab)) << "tab " << i;
    }
    EXPECT_EQ(p.close(observer), 0);
}

// ===== The compose window =====

class ComposeItemsTest : public ClientItemsTest {
protected:
    // The window titled "Shutdown" ("" none).
    static std::string shutdown_window()
    {
        std::string id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Shutdown$"});
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        return id.substr(0, id.find('\n'));
    }
    // The question's text, as Ctrl+C in its window copies it. A Ctrl+C
    // that comes before the box reads the keyboard is lost on a loaded
    // machine; copying again changes nothing, so it is pressed again every
    // two seconds until the clipboard holds the text.
    static std::string question_text(const std::string& id)
    {
        std::string text;
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(5);
        x11_test::wait_until([&] {
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(2)) {
                run_tool({"xdotool", "windowfocus", "--sync", id.c_str()});
                x11_test::keys({"ctrl+c"});
                last = std::chrono::steady_clock::now();
            }
            text = run_tool({"xclip", "-o", "-selection", "clipboard"});
            return text.find("What should be done") != std::string::npos;
        });
        return text;
    }
};

// With a typed message, the close box and Alt+F4 ask what to do with it:
// the question titled "Shutdown", its text about the message alone (the
// program is not shutting down); Cancel keeps the
// window and its text, Discard closes it without sending. Escape neither
// closes the window nor asks.
TEST_F(ComposeItemsTest, ClosingWithTypedWorkAsksTheShutdownQuestion)
{
    x11_test::WindowProgram p({CLIENT_ITEMS_PROGRAM, "compose", log.c_str()}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto place = places();
    ASSERT_EQ(place.count("body"), 1u);
    click(place["body"]);
    run_tool({"xdotool", "type", "--delay", "30", "Hello Bob"});
    ASSERT_TRUE(wait_line_is(0, "body Hello Bob"));

    // Escape, then a key more: the key reaches the body, no question came.
    run_tool({"xdotool", "key", "Escape"});
    run_tool({"xdotool", "type", "!"});
    ASSERT_TRUE(wait_line_is(0, "body Hello Bob!")) << "the window took the keys after Escape";
    EXPECT_EQ(shutdown_window(), "") << "Escape asked the question";

    // The close box: the question, answered Cancel (the fourth button).
    x11_test::close_request(observer, p.xid());
    std::string question;
    ASSERT_TRUE(x11_test::wait_until([&] { return !(question = shutdown_window()).empty(); })) << "no question";
    // Only this window closes: nothing is shutting down.
    EXPECT_EQ(question_text(question), "What should be done with this message?");
    run_tool({"xdotool", "key", "Right", "Right", "Right", "Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return shutdown_window().empty(); })) << "the question stayed";
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});
    run_tool({"xdotool", "type", "?"});
    ASSERT_TRUE(wait_line_is(0, "body Hello Bob!?")) << "the window and its text stayed";

    // Alt+F4: asked again; Discard (the third button) closes the window
    // without sending.
    x11_test::keys({"alt+F4"});
    ASSERT_TRUE(x11_test::wait_until([&] { return !(question = shutdown_window()).empty(); })) << "no question";
    // The box takes the keys itself as it shows; keys typed before it holds
    // them would go to the disabled compose window.
    ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(question)))
        << "the question never had the keys";
    run_tool({"xdotool", "key", "Right", "Right", "Return"});
    EXPECT_EQ(p.wait_exit(), 1) << "closed without sending";
}

} // namespace
