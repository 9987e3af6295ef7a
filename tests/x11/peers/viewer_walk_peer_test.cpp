// The preview as a reader meets it, with the real program on the display
// against Dovecot and the logging HTTP server. Received with Receive all
// (F5): a long plain-text letter of even words, and a newsletter in HTML
// with a logo and a banner among its own parts (cid) and a picture on the
// web. The letter in the preview, with the window narrow and wide: every
// line of a paragraph but its last is about as long as the longest (a line
// broken twice, at the line length and again at the view's edge, leaves a
// short piece); in the narrow window they reach the view's edge, in the
// wide one (which holds the line length) they stop at the line length. The newsletter shows its logo and banner
// and not the web's picture, which is not asked for; "Click to trust >>>"
// brings the web's picture (one request reaches the server) and keeps the
// logo and the banner; after the letter is shown and the newsletter again,
// all three still show and no trust button does.
//
// The pictures are solid colours: the logo red, the banner blue, the web's
// picture green, each counted in the preview's pixels.
//
// A second walk sets the client's own settings before the start, as the
// settings window saves them: a line length of 60 and the newsletter's
// sender on the Trusted list. The letter's paragraphs break at 60 columns,
// and the newsletter shows the web's picture at once, with no click.
//
// With OSTREL_LOOK_DIR set, screenshots are written there.

#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

// Solid pictures (PNG, base64): 80x40 red, 320x40 blue, 80x40 green.
const char* const k_logo =
    "iVBORw0KGgoAAAANSUhEUgAAAFAAAAAoCAIAAADmAupWAAAAQ0lEQVR42u3PMQ0AAAgDsImYf2WIwQUPTWqgmfaVCAsLCwsLCwsLCwsLCwsLCwsL"
    "CwsLCwsLCwsLCwsLCwsLCwsL31pUebK1ZF5MhQAAAABJRU5ErkJggg==";
const char* const k_banner =
    "iVBORw0KGgoAAAANSUhEUgAAAUAAAAAoCAIAAAAAIrR+AAAAcklEQVR42u3TQQkAAAwDsYqof2UTMxP7DAJRcHBpB3gqEoCBAQMDBgYDAwYGDAwY"
    "GAwMGBgwMBgYMDBgYMDAYGDAwICBAQODgQEDAwYGAwMGBgwMGBgMDBgYMDBgYDAwYGDAwGBgwMCAgQEDg4EBAwMXFpVgyu//cJgXAAAAAElFTkSuQmCC";
const char* const k_remote =
    "iVBORw0KGgoAAAANSUhEUgAAAFAAAAAoCAIAAADmAupWAAAAQ0lEQVR42u3PMQ0AAAgDsImYfxUIxAUPTWqg6fSVCAsLCwsLCwsLCwsLCwsLCwsL"
    "CwsLCwsLCwsLCwsLCwsLCwsL31pYK76XKt2LfwAAAABJRU5ErkJggg==";

std::string base64_decoded(const std::string& in)
{
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const size_t v = abc.find(c);
        if (v == std::string::npos)
            continue;
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The HTTP server's /text answer carrying these bytes: each byte as the
// character of that code, UTF-8, escaped (it reads the query as UTF-8 and
// answers its characters as Latin-1 bytes).
std::string text_query(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    auto escaped = [&](unsigned char b) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
                out += char(b);
            else
                escaped(b);
        } else {
            escaped(static_cast<unsigned char>(0xC0 | b >> 6));
            escaped(static_cast<unsigned char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

size_t http_requests(const std::string& text)
{
    const std::string record = file_bytes(peers().value("HTTP_RECORD"));
    size_t n = 0;
    for (size_t at = record.find(text); at != std::string::npos; at = record.find(text, at)) {
        ++n;
        at = record.find('\n', at);
    }
    return n;
}

std::string save(const std::string& user, const std::string& name, const std::string& message)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + name + ".eml";
    std::ofstream(file, std::ios::binary) << message;
    return run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' save -u " + user + " -m INBOX < '" + file + "' 2>&1");
}

// Pixels of a colour's kind in a shot: red, blue or green well above the
// other two.
struct Colours {
    int red = 0, green = 0, blue = 0;
};
Colours colours(const Shot& s)
{
    Colours c;
    for (uint32_t p : s.pixels) {
        const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
        c.red += r > 180 && g < 60 && b < 60;
        c.blue += b > 180 && r < 60 && g < 60;
        c.green += g > 140 && r < 60 && b < 60;
    }
    return c;
}

class ViewerWalkPeerTest : public PeerClientTest {
protected:
    std::string client_id;
    ::Window client_window = 0;

    void click(int x, int y)
    {
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", client_id.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    // A row clicked until the preview passes the check: a click given
    // while the window still lays itself out after a resize may land on
    // nothing. Each try lands 6 pixels from the last, so that two never
    // make a double click.
    bool row_select(const std::pair<int, int>& point, const std::function<bool()>& check)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            click(point.first + (attempt % 2 == 0 ? -3 : 3), point.second);
            if (x11_test::wait_until(check, nullptr, std::chrono::seconds(8)))
                return true;
        }
        return false;
    }
    // The letter of three paragraphs of 90 five-letter words and the
    // newsletter (its own logo and banner, the web's picture at remote)
    // in the user's Dovecot INBOX.
    void seed_letter_and_news(const std::string& token, const std::string& remote)
    {
        (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        const std::string head = "Return-Path: <news@example.test>\r\nFrom: News Desk <news@example.test>\r\nTo: " +
                                 user + "@example.test\r\nMIME-Version: 1.0\r\n";
        std::string letter;
        for (int p = 0; p < 3; ++p) {
            for (int w = 0; w < 90; ++w)
                letter += std::string(1, char('a' + (w + p) % 26)) + "bcde ";
            letter += "\r\n\r\n";
        }
        ASSERT_EQ(save_message("letter", head + "Subject: A long letter\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\n"
                                                "Message-ID: <letter-" + token + "@example.test>\r\n"
                                                "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + letter),
                  "");
        ASSERT_EQ(save_message("news", head + "Subject: The newsletter\r\nDate: Tue, 15 Dec 2026 11:00:00 +0000\r\n"
                                              "Message-ID: <news-" + token + "@example.test>\r\n"
                                              "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                                              "--rel\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
                                              "<html><body><p><img src=\"cid:logo@news\" alt=\"LOGO\"></p>\r\n"
                                              "<p><img src=\"cid:banner@news\" alt=\"BANNER\"></p>\r\n"
                                              "<p>This week's news.</p>\r\n<p><img src=\"" + remote +
                                              "\" alt=\"REMOTE\"></p>\r\n</body></html>\r\n"
                                              "--rel\r\nContent-Type: image/png\r\nContent-ID: <logo@news>\r\n"
                                              "Content-Transfer-Encoding: base64\r\n\r\n" + std::string(k_logo) +
                                              "\r\n--rel\r\nContent-Type: image/png\r\nContent-ID: <banner@news>\r\n"
                                              "Content-Transfer-Encoding: base64\r\n\r\n" + std::string(k_banner) +
                                              "\r\n--rel--\r\n"),
                  "");
    }
    std::string save_message(const std::string& name, const std::string& message) { return save(user, name, message); }
    void keys(const char* key)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, client_window)) << "no keys for the main window";
        run_tool({"xdotool", "key", "--clearmodifiers", key});
    }
    // The splitters (tree | list | preview) and the list's subject lines'
    // points, once at least `rows` rows show.
    bool list_rows(const XWindowAttributes& a, int top, size_t rows, std::vector<int>& cuts,
                   std::vector<std::pair<int, int>>& points)
    {
        return x11_test::wait_until([&] {
            const Shot full = shot(observer, client_window, 0, 0, a.width, a.height);
            if (full.pixels.empty())
                return false;
            cuts = splitter_columns(full, a.height - 30);
            if (cuts.size() < 2)
                return false;
            const int list_top = std::max(top, splitter_top(full, cuts[1], a.height - 30) + 2);
            std::vector<std::pair<int, int>> lines;
            for (const auto& b : ink_bands(full, cuts[0] + 4, cuts[1] - 4, list_top, a.height - 8))
                if (b.second - b.first >= 6)
                    lines.push_back(b);
            points.clear();
            for (size_t k = 1; k < lines.size(); k += 2) {
                const auto [x0, x1] = ink_columns(full, cuts[0] + 4, cuts[1] - 4, lines[k].first, lines[k].second);
                if (x1 > x0)
                    points.emplace_back((x0 + x1) / 2, (lines[k].first + lines[k].second) / 2);
            }
            return points.size() >= rows;
        });
    }
};

// The text lines of the preview's body: the white page below the header
// and the tabs (the rows up from the foot that keep the page's colour),
// each line's ink from its left to its right end.
struct BodyLines {
    int left = 0, right = 0; // the page's columns
    std::vector<std::pair<int, int>> extents;
    std::vector<int> tops;
};
BodyLines body_lines(const Shot& s, int x0, int x1, int foot)
{
    BodyLines out;
    const uint32_t paper = 0xFFFFFF;
    // From the foot up to the page's last row, then up to its first.
    while (foot > s.y0 + 1 && row_colour(s, x0, x1, foot) != paper)
        --foot;
    // The page's own columns: the longest run of paper on its last row
    // (frames and their light edges stand beside it).
    int left = x0, right = x0;
    for (int x = x0; x < x1;) {
        if (s.at(x, foot) != paper) {
            ++x;
            continue;
        }
        int end = x;
        while (end + 1 < x1 && s.at(end + 1, foot) == paper)
            ++end;
        if (end - x > right - left)
            left = x, right = end;
        x = end + 1;
    }
    out.left = left, out.right = right;
    // The page's first row: from there down its edges are paper (the
    // header and the tabs above it stand on the skin's colour).
    int top = foot;
    while (top > s.y0 + 1 && s.at(left, top - 1) == paper && s.at(right, top - 1) == paper)
        --top;
    for (const auto& band : ink_bands(s, left + 2, right - 2, top + 2, foot)) {
        if (band.second - band.first < 5)
            continue;
        out.extents.push_back(ink_columns(s, left + 2, right - 2, band.first, band.second));
        out.tops.push_back(band.first);
    }
    return out;
}

TEST_F(ViewerWalkPeerTest, PlainTextBreaksOnceAndTrustedPicturesStayTrusted)
{
    const std::string token = "viewer-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
    const std::string remote = "http://127.0.0.1:" + peers().value("HTTP_PORT") + "/text?text=" +
                               text_query(base64_decoded(k_remote)) + "&t=" + token;
    seed_letter_and_news(token, remote);
    if (HasFatalFailure())
        return;
    // The mailbox is left out of the spam check: what the check files
    // away is another walk's; this one reads the Inbox.
    mailbox_edit = [](Mailbox& m) { m.exclude_from_spam = 1; };
    (void)mailbox_write("Viewer IMAP", user, 1);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    keys("F5");
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[2] Ostrel";
    }, nullptr, std::chrono::seconds(60))) << "title: " << title;

    // The mailbox's branch (the tree's third row) shows its Inbox.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &a));
    std::vector<std::pair<int, int>> tree;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, client_window, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > 3;
    }));
    click(60, (tree[2].first + tree[2].second) / 2);
    std::vector<int> cuts;
    std::vector<std::pair<int, int>> rows;
    ASSERT_TRUE(list_rows(a, by + 14, 2, cuts, rows)) << rows.size() << " row(s) in the list";
    look(client.id, "viewer_walk_inbox.png");

    // Which row is which: the preview of each, by what it shows (the
    // newsletter's logo is red).
    auto preview = [&] {
        ::XWindowAttributes now{};
        (void)XGetWindowAttributes(observer, client_window, &now);
        return shot(observer, client_window, cuts[1] + 4, by + 14, now.width - cuts[1] - 12, now.height - by - 24);
    };
    click(rows[0].first, rows[0].second);
    Shot first;
    ASSERT_TRUE(x11_test::wait_until([&] {
        first = preview();
        return !first.pixels.empty() && body_lines(first, first.x0, first.x0 + first.width, first.y0 + first.height - 4)
                                                .extents.size() >= 2;
    })) << "the first row's message shows no body";
    // The newest (the newsletter) is listed first unless the list says
    // otherwise: told apart by its red logo once shown.
    bool first_is_news = false;
    (void)x11_test::wait_until([&] {
        first_is_news = colours(preview()).red > 1500;
        return first_is_news;
    }, nullptr, std::chrono::seconds(5));
    const std::pair<int, int> letter_row = first_is_news ? rows[1] : rows[0], news_row = first_is_news ? rows[0] : rows[1];

    // The letter, in a narrow and in a wide window.
    auto letter_check = [&](int width, bool wide, const char* picture) {
        SCOPED_TRACE(picture);
        XWindowAttributes was{};
        ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &was));
        const int common = std::min(was.width, width);
        const std::vector<uint32_t> before = shot(observer, client_window, 0, 0, common, a.height).pixels;
        // At the screen's left edge, so that the whole window shows.
        run_tool({"xdotool", "windowmove", "--sync", client.id.c_str(), "0", "0"});
        run_tool({"xdotool", "windowsize", "--sync", client.id.c_str(), std::to_string(width).c_str(),
                  std::to_string(a.height).c_str()});
        XWindowAttributes now{};
        ASSERT_TRUE(x11_test::wait_until([&] {
            return XGetWindowAttributes(observer, client_window, &now) && now.width == width;
        })) << "the window kept its width";
        // Painted anew at its new width (what it showed before has gone)
        // and holding still, before its splitters and rows are read.
        // The preview's frame stands at the new right edge: a dark column
        // near it running up from the foot.
        auto framed = [&] {
            const Shot edge = shot(observer, client_window, width - 14, a.height - 100, 14, 80);
            if (edge.pixels.empty())
                return false;
            for (int x = edge.x0; x < edge.x0 + edge.width; ++x) {
                bool line = true;
                for (int y = edge.y0; y < edge.y0 + edge.height && line; ++y)
                    line = lum(edge.at(x, y)) < 1500;
                if (line)
                    return true;
            }
            return false;
        };
        std::vector<uint32_t> last;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const std::vector<uint32_t> pixels = shot(observer, client_window, 0, 0, common, a.height).pixels;
            const bool still = !pixels.empty() && pixels != before && pixels == last;
            last = pixels;
            return still && framed();
        })) << "the window was not painted anew at " << width;
        ASSERT_TRUE(list_rows(now, by + 14, 2, cuts, rows));
        const std::pair<int, int> row = first_is_news ? rows[1] : rows[0];
        BodyLines lines;
        Shot s;
        // Three paragraphs of 450 characters: at 72 characters or fewer a
        // line, at least seven lines each, and the page still.
        std::vector<std::pair<int, int>> last_lines;
        const bool shown = row_select(row, [&] {
            s = shot(observer, client_window, cuts[1] + 4, by + 14, now.width - cuts[1] - 12, now.height - by - 24);
            if (s.pixels.empty())
                return false;
            lines = body_lines(s, s.x0, s.x0 + s.width, s.y0 + s.height - 4);
            const bool still = lines.extents == last_lines;
            last_lines = lines.extents;
            return still && lines.extents.size() >= 12 && colours(s).red < 100;
        });
        look(client.id, picture);
        ASSERT_TRUE(shown) << lines.extents.size() << " line(s) of text, red " << colours(s).red << ", page "
                           << lines.left << ".." << lines.right;
        // Paragraphs: a gap taller than a line between two lines.
        int pitch = 1 << 30;
        for (size_t k = 1; k < lines.tops.size(); ++k)
            pitch = std::min(pitch, lines.tops[k] - lines.tops[k - 1]);
        int widest = 0;
        for (const auto& e : lines.extents)
            widest = std::max(widest, e.second - e.first);
        std::vector<int> paragraph_lines(1, 0);
        for (size_t k = 0; k < lines.extents.size(); ++k) {
            ++paragraph_lines.back();
            const bool paragraph_end = k + 1 < lines.extents.size() && lines.tops[k + 1] - lines.tops[k] > pitch * 3 / 2;
            if (paragraph_end)
                paragraph_lines.push_back(0);
            if (paragraph_end || k + 1 == lines.extents.size())
                continue;
            const int w = lines.extents[k].second - lines.extents[k].first;
            EXPECT_GE(w * 100, widest * 85) << "line " << k << " is a short piece: " << w << " of " << widest;
        }
        const int room = lines.right - lines.left;
        if (wide) {
            // Wrapped at the client's line length (72 characters, the
            // setting's default), which the wide view holds: twelve words
            // a line, so that 90 words make eight lines a paragraph. (That
            // a view much wider than the line length keeps it is the
            // headless view's case.)
            EXPECT_EQ(paragraph_lines, std::vector<int>({8, 8, 8})) << "widest " << widest << " of " << room;
            EXPECT_LE(widest, room);
        } else {
            EXPECT_GT(widest * 100, room * 70) << "the lines stop short of a narrow page's edge: " << widest << " of "
                                               << room;
        }
    };
    letter_check(900, false, "viewer_walk_letter_narrow.png");
    letter_check(1840, true, "viewer_walk_letter_wide.png");

    // The newsletter: its own pictures show, the web's neither shows nor is
    // asked for.
    XWindowAttributes now{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &now));
    ASSERT_TRUE(list_rows(now, by + 14, 2, cuts, rows));
    const std::pair<int, int> news = first_is_news ? rows[0] : rows[1];
    const std::pair<int, int> plain = first_is_news ? rows[1] : rows[0];
    (void)letter_row;
    (void)news_row;
    Colours c;
    EXPECT_TRUE(row_select(news, [&] {
        c = colours(preview());
        return c.red > 2400 && c.blue > 9600;
    })) << "logo " << c.red << ", banner " << c.blue;
    EXPECT_LT(c.green, 100) << "the web's picture showed untrusted";
    EXPECT_EQ(http_requests(token), 0u) << "the web's picture was asked for untrusted";
    look(client.id, "viewer_walk_news.png");

    // The trust button: the lowest text at the window's right edge above
    // the body, in the preview's upper part.
    auto trust_button = [&](int& tx, int& ty) {
        const Shot top = shot(observer, client_window, now.width - 170, by + 14, 160, now.height / 3);
        if (top.pixels.empty())
            return false;
        // Its caption, on the tab strip's row, right of the tabs.
        std::vector<std::pair<int, int>> right = ink_bands(top, now.width - 170, now.width - 12, by + 14,
                                                           by + 14 + now.height / 3);
        for (auto it = right.rbegin(); it != right.rend(); ++it) {
            const auto [x0, x1] = ink_columns(top, now.width - 170, now.width - 12, it->first, it->second);
            if (x1 - x0 > 60) {
                tx = (x0 + x1) / 2;
                ty = (it->first + it->second) / 2;
                return true;
            }
        }
        return false;
    };
    int tx = 0, ty = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return trust_button(tx, ty); })) << "no trust button";
    const std::vector<uint32_t> before_trust = preview().pixels;
    click(tx, ty);
    EXPECT_TRUE(x11_test::wait_until([&] {
        c = colours(preview());
        return c.green > 2400;
    }, nullptr, std::chrono::seconds(60))) << "the web's picture did not come: " << c.green;
    EXPECT_GT(c.red, 2400) << "the logo went";
    EXPECT_GT(c.blue, 9600) << "the banner went";
    EXPECT_EQ(http_requests(token), 1u);
    look(client.id, "viewer_walk_news_trusted.png");

    // Another message, then the newsletter again: still trusted.
    EXPECT_TRUE(row_select(plain, [&] {
        const Colours p = colours(preview());
        return p.red < 100 && p.green < 100;
    })) << "the letter did not show";
    EXPECT_TRUE(row_select(news, [&] {
        c = colours(preview());
        return c.red > 2400 && c.blue > 9600 && c.green > 2400;
    })) << "logo " << c.red << ", banner " << c.blue << ", web " << c.green;
    look(client.id, "viewer_walk_news_again.png");
    // No trust button: the preview's upper right holds the tabs only, as
    // after the click. (The window's text is its pixels: the button's
    // caption is the widest ink right of the tabs.)
    const Shot again = preview();
    EXPECT_TRUE(x11_test::wait_until([&] {
        int ax = 0, ay = 0;
        return !trust_button(ax, ay) || std::abs(ay - ty) > 4;
    }, nullptr, std::chrono::seconds(5))) << "the trust button showed again";
    (void)before_trust;
    (void)again;

    // A folder with no message selected (the Outbox, the row under the
    // mailbox's) shows no message: the newsletter's pictures go.
    click(60, (tree[3].first + tree[3].second) / 2);
    EXPECT_TRUE(x11_test::wait_until([&] {
        const Shot all = shot(observer, client_window, cuts[0] + 4, by + 14, now.width - cuts[0] - 12,
                              now.height - by - 24);
        const Colours p = colours(all);
        return !all.pixels.empty() && p.red < 100 && p.blue < 100 && p.green < 100;
    })) << "the Outbox shows the newsletter";
    look(client.id, "viewer_walk_outbox.png");
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(ViewerWalkPeerTest, TheClientsLineLengthAndTrustedSenderReachThePreview)
{
    const std::string token = "viewer-set-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
    const std::string remote = "http://127.0.0.1:" + peers().value("HTTP_PORT") + "/text?text=" +
                               text_query(base64_decoded(k_remote)) + "&t=" + token;
    seed_letter_and_news(token, remote);
    if (HasFatalFailure())
        return;
    mailbox_edit = [](Mailbox& m) { m.exclude_from_spam = 1; };
    (void)mailbox_write("Viewer Settings", user, 1);
    {
        // What the settings window saves: Display's line length, and the
        // newsletter's sender typed into the Trusted Addresses.
        GlobFile g;
        ASSERT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
        ASSERT_TRUE(g.record_select(3));
        String version = s8("21.0"), length = s8("60"), friends = s8("news@example.test");
        ASSERT_TRUE(g.exchange_string("Version", version));
        ASSERT_TRUE(g.exchange_string("LineLength", length));
        ASSERT_TRUE(g.exchange_string("Friends", friends));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    keys("F5");
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[2] Ostrel";
    }, nullptr, std::chrono::seconds(60))) << "title: " << title;
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &a));
    std::vector<std::pair<int, int>> tree;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, client_window, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > 3;
    }));
    click(60, (tree[2].first + tree[2].second) / 2);
    std::vector<int> cuts;
    std::vector<std::pair<int, int>> rows;
    ASSERT_TRUE(list_rows(a, by + 14, 2, cuts, rows)) << rows.size() << " row(s) in the list";
    auto preview = [&] {
        return shot(observer, client_window, cuts[1] + 4, by + 14, a.width - cuts[1] - 12, a.height - by - 24);
    };

    // The newsletter, from a trusted sender: its own pictures and the
    // web's show with no click, and the web's was asked for once.
    std::pair<int, int> news{}, letter{};
    Colours c;
    for (size_t k = 0; k < 2 && news.second == 0; ++k)
        if (row_select(rows[k], [&] {
                c = colours(preview());
                return c.red > 2400 && c.blue > 9600;
            }))
            news = rows[k], letter = rows[1 - k];
    ASSERT_NE(news.second, 0) << "no row shows the newsletter";
    EXPECT_TRUE(x11_test::wait_until([&] {
        c = colours(preview());
        return c.green > 2400;
    }, nullptr, std::chrono::seconds(60))) << "the trusted sender's web picture did not come: " << c.green;
    EXPECT_EQ(http_requests(token), 1u);
    look(client.id, "viewer_walk_settings_news.png");

    // The letter: its first paragraph broken at 60 columns, ten words a
    // line (eleven make 65), nine lines for 90 words; the three paragraphs
    // fit the page.
    BodyLines lines;
    std::vector<std::pair<int, int>> last_lines;
    const bool shown = row_select(letter, [&] {
        const Shot s = preview();
        if (s.pixels.empty() || colours(s).red > 100)
            return false;
        lines = body_lines(s, s.x0, s.x0 + s.width, s.y0 + s.height - 4);
        const bool still = lines.extents == last_lines;
        last_lines = lines.extents;
        return still && lines.extents.size() >= 27;
    });
    look(client.id, "viewer_walk_settings_letter.png");
    ASSERT_TRUE(shown) << lines.extents.size() << " line(s) of text";
    int pitch = 1 << 30;
    for (size_t k = 1; k < lines.tops.size(); ++k)
        pitch = std::min(pitch, lines.tops[k] - lines.tops[k - 1]);
    size_t first_paragraph = 1;
    while (first_paragraph < lines.tops.size() &&
           lines.tops[first_paragraph] - lines.tops[first_paragraph - 1] <= pitch * 3 / 2)
        ++first_paragraph;
    EXPECT_EQ(first_paragraph, 9u) << "pitch " << pitch;
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
